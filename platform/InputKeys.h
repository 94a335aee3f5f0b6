#pragma once

#include <cstdint>

namespace platform {

// Inside platform/ only: the framework's virtual key code of a Qt key (Qt::Key
// value; keypad for keys of the numeric keypad), or kNoVirtualKey.
int32_t VirtualKeyForQtKey(int32_t qtKey, bool keypad);
// The button bits of Input.h for a set of Qt::MouseButtons.
uint32_t ButtonBitsForQtButtons(uint32_t qtButtons);

} // namespace platform
