#pragma once

#include <string>
#include <string_view>

namespace platform {

// Unicode services on UTF-16 text. Case mapping is the full, locale-independent
// mapping (a character may map to several, as the German sharp s upper-cases to
// "SS"); nothing here looks at the user's locale.

// The text composed to Unicode Normalization Form C.
std::u16string ComposeNFC(std::u16string_view text);

// The text lower-cased, then composed to Normalization Form C.
std::u16string LowerCaseNFC(std::u16string_view text);

// The text upper-cased, then composed to Normalization Form C.
std::u16string UpperCaseNFC(std::u16string_view text);

} // namespace platform
