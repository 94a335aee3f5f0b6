#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fennik/Core/fTypes.h"

// Builds widget data blocks for tests and fuzz seeds: a 32-bit byte count, then
// chunks of a tag and its value, little-endian; texts are UTF-16 with the extra
// final unit the readers drop, then a 0 unit.
class WidgetDataWriter
{
public:
    WidgetDataWriter& Tag(const char (&code)[5]) { return Long(int32_t(FourCC(code))); }
    WidgetDataWriter& Long(int32_t value)
    {
        const uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            mBody.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    WidgetDataWriter& Float(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return Long(bits);
    }
    WidgetDataWriter& Text(const std::string& text)
    {
        for (char c : text + "_") {
            mBody.push_back(uint8_t(c));
            mBody.push_back(0);
        }
        mBody.push_back(0);
        mBody.push_back(0);
        return *this;
    }
    WidgetDataWriter& LongItem(const char (&code)[5], int32_t value) { return Tag(code).Long(value); }
    WidgetDataWriter& FloatItem(const char (&code)[5], float value) { return Tag(code).Float(value); }
    WidgetDataWriter& TextItem(const char (&code)[5], const std::string& text)
    {
        return Tag(code).Text(text);
    }
    WidgetDataWriter& Raw(std::initializer_list<uint8_t> bytes)
    {
        mBody.insert(mBody.end(), bytes);
        return *this;
    }

    // The block: the byte count (the real one unless one is given), then the chunks.
    std::vector<uint8_t> Block(int64_t count = -1) const
    {
        std::vector<uint8_t> out;
        const uint32_t n = count < 0 ? uint32_t(mBody.size()) : uint32_t(count);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(n >> (8 * i)));
        out.insert(out.end(), mBody.begin(), mBody.end());
        return out;
    }

private:
    std::vector<uint8_t> mBody;
};
