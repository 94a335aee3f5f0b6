/*
 * Routes platform alerts into the living object, passed to the hook as its user pointer, until the
 * destructor clears the hook.
 */
#include "tests/support/CapturedAlerts.h"

#include "platform/Alert.h"

CapturedAlerts::CapturedAlerts()
{
    platform::SetAlertHook(
        [](std::u16string_view title, std::u16string_view text, void* user) {
            auto* self = static_cast<CapturedAlerts*>(user);
            self->titles.emplace_back(title);
            self->texts.emplace_back(text);
            // Counted last, so a thread that sees the new count finds title and text stored.
            ++self->raised;
        },
        this);
}

CapturedAlerts::~CapturedAlerts()
{
    platform::SetAlertHook(nullptr, nullptr);
}

bool CapturedAlerts::Saw(const std::u16string& part) const
{
    for (const std::u16string& text : texts)
        if (text.find(part) != std::u16string::npos)
            return true;
    return false;
}
