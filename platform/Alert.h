#pragma once

#include <string_view>

namespace platform {

// Shows a modal alert with a title, which is also its main message, and a text below
// it, with one default button; returns when the user has dismissed it. It is also
// written to standard error as one line ("alert: title | text", the text's line
// breaks as spaces), so that the program's log tells what the user was told. Without
// a graphical display the alert is written to standard error instead.
void ShowAlert(std::u16string_view title, std::u16string_view text);
// The same with a window title of its own, for a main message too long to title the
// window. The hook receives the main message and the text, as above.
void ShowAlert(std::u16string_view title, std::u16string_view text, std::u16string_view windowTitle);

// Tests route alerts to a function of their own in place of the modal alert. A null
// hook shows alerts again.
using AlertHook = void (*)(std::u16string_view title, std::u16string_view text, void* user);
void SetAlertHook(AlertHook hook, void* user);

// The answers of the question whether to save changes first.
enum class SaveChoice
{
    kSave,
    kDontSave,
    kCancel,
    kUnavailable, // no graphical display: nothing could be asked
};

// Asks, in a modal alert with Save, Don't Save and Cancel buttons, whether changes
// are to be saved first; returns when the user has answered.
SaveChoice AskSaveChanges(std::u16string_view title, std::u16string_view text);

// Tests answer the question themselves; a null hook asks the user again.
using SaveQuestionHook = SaveChoice (*)(std::u16string_view title, std::u16string_view text, void* user);
void SetSaveQuestionHook(SaveQuestionHook hook, void* user);

} // namespace platform
