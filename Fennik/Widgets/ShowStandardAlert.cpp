/*
 * Passes an alert's three texts to the platform as views with explicit lengths, falling back to
 * the title for the window, and reports success whatever happens.
 */
#include "Fennik/Widgets/ShowStandardAlert.h"

#include <string_view>

#include "platform/Alert.h"

error ShowStandardAlert(const fCString& text, const fCString& title, const fCString& windowTitle)
{
    const fCString& window = windowTitle.IsEmpty() ? title : windowTitle;
    platform::ShowAlert(std::u16string_view(title.GetText(), size_t(title.length)),
                        std::u16string_view(text.GetText(), size_t(text.length)),
                        std::u16string_view(window.GetText(), size_t(window.length)));
    return kNoErr;
}
