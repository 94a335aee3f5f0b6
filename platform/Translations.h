#pragma once

#include <string>
#include <string_view>

namespace platform {

// The toolkit's own texts (its file and print dialogs, the key names of the menu
// bar's shortcuts such as "Strg+Umschalt+S") in the language of the interface: code
// is the language folder's name ("DE", "FR", "PB" ...). Loaded once for the
// application object, after it exists; false when the toolkit has no translation of
// that language installed (its texts stay English) or code names none.
bool LoadToolkitTranslations(std::u16string_view code);

// The shortcut Ctrl+Shift plus key as the menu bar shows it, for tests.
std::u16string ShownShortcut(char16_t key);

} // namespace platform
