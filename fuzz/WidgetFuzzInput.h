#pragma once

// The input step of the widget layout fuzzers.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Images/ImageFiles.h"
#include "fuzz/FuzzInput.h"
#include "platform/Alert.h"

// Silences alerts and holds pictures to 2^20 pixels (once), then fills the block with
// an input of up to 64 KiB; false when there is nothing to do.
inline bool TakeWidgetInput(CMemBlock& block, const uint8_t* data, size_t size)
{
    static const bool once = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        SetImagePixelLimit(int64_t(1) << 20);
        return true;
    }();
    (void)once;
    return TakeInput(block, data, size, size_t(1) << 16);
}
