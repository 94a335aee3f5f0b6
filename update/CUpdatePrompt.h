#pragma once

#include <cstdint>

#include "panes/CPromptBase.h"

enum : int32_t
{
    kUpdatePromptID = 61000,
    kUpdatePromptTextID = 61005,
    kUpdatePromptAcceptID = 61015,
    kUpdatePromptDeclineID = 61016,
    // Moved 7 pixels down in the Japanese interface, where present.
    kUpdatePromptJapaneseShift1 = 61017,
    kUpdatePromptJapaneseShift2 = 61018,
};

// A small modal question about an update: one message (widget 61005, its text the
// layout's or the caller's) over an accept and a decline button. It sizes itself to
// the message on each showing: at least 240 × 64; a message wider than the window
// less 40 wraps to that width and the prompt grows in height. Return and Enter
// accept (hide result 61015), Escape declines (0), a button hides with its id.
// Accepting tells the interface root (kMsgUpdatePromptAccepted). Sounds: 2 when
// shown, 0 on a button.
class CUpdatePrompt : public CPromptBase
{
public:
    CUpdatePrompt();

    // The keys and the buttons: 22 for a missing button, 24 when a fade cannot be made.
    error Setup() override;
    // Sizes the prompt to its message, draws the background (24 without image 4151)
    // and readies the glows; plays sound 2.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    error OnHideResult(int64_t arg) override;
    error OnShowComplete() override { return kNoErr; }

    static error RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);

protected:
    int32_t HideAnimatedFor(int32_t) override { return 0; }
};
