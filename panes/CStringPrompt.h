#pragma once

#include <cstdint>
#include <memory>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "panes/CPromptBase.h"

class CTxWidget;
class CVL2TextEdit;

enum : int32_t
{
    kStringPromptID = 101000,
    kStringPromptTitleID = 101005,
    kStringPromptFieldID = 101006,
    kStringPromptOKID = 101015,
    kStringPromptCancelID = 101016,
    // Moved 7 pixels down in the Japanese interface, where present.
    kStringPromptJapaneseShift1 = 100517,
    kStringPromptJapaneseShift2 = 100518,
};

// The modal prompt that asks for one line of text: a title, a text field, OK and
// Cancel. The asking object shows it with a set-up record (Show's argument, a
// pointer to a CStringPromptSetup on the caller's stack; the prompt becomes its
// owner's) and gets kMsgStringEntered with the typed text when the user confirms
// (OK, Return or Enter); Cancel and Escape send nothing. The prompt sizes itself to
// its title: at least 240 × 96, and a title wider than the smaller of 400 and the
// window width less 20 wraps, the prompt growing in height instead.
class CStringPrompt : public CPromptBase
{
public:
    class CStringPromptSetup : public fCBaseObject
    {
    public:
        CStringPromptSetup(int32_t titleID, const fCPoint& position, const fCString& initialText,
                           int32_t integerOnly, const fCString& titleText)
            : mTitleID(titleID), mPosition(position), mInitialText(initialText), mIntegerOnly(integerOnly),
              mTitleText(titleText)
        {
        }
        virtual ~CStringPromptSetup() = default;

        // The string id of the title; -1: no title text.
        int32_t mTitleID;
        // Where the prompt's root goes; either coordinate -1 keeps its place.
        fCPoint mPosition;
        fCString mInitialText;
        // Non-zero: only an optional minus sign and decimal digits can be typed.
        int32_t mIntegerOnly;
        // When not empty, the title instead of the title id's text.
        fCString mTitleText;
    };

    CStringPrompt();
    ~CStringPrompt() override;

    // The buttons, the text entry control over widget 101006 and the keys: 22 for a
    // missing button or field, 24 when an animator or the control cannot be made.
    error Setup() override;
    // With the record: the title, the size, the background, the highlights, the
    // field. 22 without the title widget, 6 without a record, 24 without the
    // background image; the prompt then stays hidden.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // The field takes the keyboard focus.
    error OnShowComplete() override;
    // OK (argument 101015) sends the text to the owner; 0 always.
    error OnHideResult(int64_t arg) override;

    CVL2TextEdit* GetTextEdit() const { return mTextEdit.get(); }
    CTxWidget* GetTitleWidget() const;

    // Return and Enter confirm, Escape cancels; the root's proc takes every key, the
    // field's passes the others on to the field, so typing edits the text.
    static error RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);
    static error FieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key);

private:
    // The answer to a key of the table; false for any other key.
    bool AnswerKey(int32_t key);

    std::unique_ptr<CVL2TextEdit> mTextEdit;
};
