#pragma once

#include <cstddef>
#include <cstdint>

// The framework's result code: 0 is success, 1..31 are the codes of fErrors.h.
using error = int32_t;

// Four-character codes: the big-endian value of four characters, so 'imag' reads
// 0x696D6167. Built with FourCC("imag"); multi-character literals are not used.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The type or creator code that is not set.
constexpr uint32_t kUnsetFourCC = FourCC("????");
