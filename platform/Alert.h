#pragma once

#include <string_view>

namespace platform {

// Shows a modal alert with a title, which is also its main message, and a text below
// it, with one default button; returns when the user has dismissed it. Without a graphical display the alert
// is written to standard error instead.
void ShowAlert(std::u16string_view title, std::u16string_view text);

// Tests route alerts to a function of their own in place of the modal alert. A null
// hook shows alerts again.
using AlertHook = void (*)(std::u16string_view title, std::u16string_view text, void* user);
void SetAlertHook(AlertHook hook, void* user);

} // namespace platform
