#pragma once

#include <cstdint>

#include "panes/CPromptBase.h"

enum : int32_t
{
    kSavePromptID = 1000,
    kSavePromptText1ID = 1005,
    kSavePromptText2ID = 1007,
    kSavePromptSaveID = 1031,
    kSavePromptDontSaveID = 1032,
    kSavePromptCancelID = 1033,
};

// The modal question whether to save the painting's changes before a command goes
// on. The interface root shows it with the command's reason as the argument; the
// answer goes back to the root with that reason, exactly once per show:
//   Save (1031), Return, "y"     kMsgSaveAnswer, closing at once
//   Do not save (1032), "n"      kMsgDontSaveAnswer, closing at once
//   Cancel (1033), Escape        kMsgCancelAnswer, closing with the transition
// Sounds: 2 when shown, 0 on a button click, 3 with the answer.
class CSavePrompt : public CPromptBase
{
public:
    CSavePrompt();

    // The keys, the background (once), the texts' sizes and places by language, the
    // buttons and their highlights: 24 without the background image or when an
    // animator cannot be made, 22 for a missing button, the stretch's error.
    error Setup() override;
    // Stores the argument's low 32 bits as the reason; resets the highlights.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Sends the answer of the hide argument (a button id) to the interface root:
    // kErrCompleted when the root answered 0 or 3, else the root's answer.
    error OnHideResult(int64_t arg) override;

    int32_t GetReason() const { return mReason; }

    static error RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);

protected:
    int32_t HideAnimatedFor(int32_t buttonID) override { return buttonID == kSavePromptCancelID; }

private:
    int32_t mReason = -1;
};
