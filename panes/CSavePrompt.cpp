/*
 * Asks whether to save, and turns a click or a key into one of three messages to the interface
 * target. Setup draws the background, adjusts text sizes to the interface language, wires the
 * buttons and limits each highlight to its own button. OnShowing keeps the caller's reason, which
 * goes back unchanged with the answer. Clicks and keys both end in Hide with a button id, and
 * OnHideResult alone translates that id, so the two routes cannot give different answers.
 */
#include "panes/CSavePrompt.h"

#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "panes/CPaneHost.h"

namespace {

constexpr int32_t kSoundAnswered = 3;

// The languages whose texts need other sizes (string ids of CPaneHost).
constexpr int32_t kLanguageFrench = int32_t(3000000039);
constexpr int32_t kLanguageGerman = int32_t(3000000040);
constexpr int32_t kLanguageDutch = int32_t(3000000041);
constexpr int32_t kLanguageRussian = int32_t(3000000045);
constexpr int32_t kLanguagePortuguese = int32_t(3000000047);
constexpr int32_t kLanguageGreek = int32_t(3000000049);
constexpr int32_t kLanguageSpanishLatin = int32_t(3000000051);

struct sTextLook
{
    float size;
    fCPoint first, second;
};

// The two texts' font size and places for a language; false: the layout's.
bool TextLookFor(int32_t language, sTextLook& look)
{
    switch (language) {
    case kLanguageFrench:
    case kLanguageJapanese:
    case kLanguageGreek:
        look = {16.0f, fCPoint(8, 18), fCPoint(8, 44)};
        return true;
    case kLanguageGerman:
    case kLanguageRussian:
    case kLanguagePortuguese:
    case kLanguageSpanishLatin:
        look = {18.0f, fCPoint(15, 15), fCPoint(15, 43)};
        return true;
    default:
        return false;
    }
}

// An id other than Save or Do not save counts as Cancel, so an unexpected hide argument neither
// saves nor discards.
MessageID AnswerFor(int64_t buttonID)
{
    switch (buttonID) {
    case kSavePromptSaveID:
        return kMsgSaveAnswer;
    case kSavePromptDontSaveID:
        return kMsgDontSaveAnswer;
    default:
        return kMsgCancelAnswer;
    }
}

} // namespace

CSavePrompt::CSavePrompt()
{
    mResourceID = kSavePromptID;
    mRootKind = FourCC("imwg");
    mModal = 1;
    // ButtonHeartbeat fades to this value, so hovering is fainter here than with the base's 80.
    mHighlightOpacity = 50.0f;
}

error CSavePrompt::Setup()
{
    mRootWidget->SetKeyDownProc(RootKeyDown, this);
    if (error err = DrawBackground(mRootWidget))
        return err;

    // The string ids exceed the int32_t range; the constants are cast to the same type, so
    // 3000000040 compares as -1294967256.
    const int32_t language = PaneHost::LanguageResourceID();
    sTextLook look;
    // When the function returns false it has not filled look, so look is read only inside this
    // branch.
    if (TextLookFor(language, look)) {
        const fCPoint places[2] = {look.first, look.second};
        const int32_t ids[2] = {kSavePromptText1ID, kSavePromptText2ID};
        for (int32_t i = 0; i < 2; ++i) {
            if (auto* text = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(ids[i]))) {
                text->SetFontPointHeight(look.size, 1, 0);
                text->SetPosition(places[i], 0);
            }
        }
    }

    if (error err = SetupButtons({kSavePromptSaveID, kSavePromptDontSaveID, kSavePromptCancelID}))
        return err;
    float labelSize = 0.0f;
    int32_t labelY = 0;
    // These languages differ from those in TextLookFor: Dutch changes only the button labels,
    // French and Greek only the two texts. A size left at 0 skips the loop below and keeps the
    // layout's labels.
    if (language == kLanguageGerman || language == kLanguageDutch || language == kLanguageRussian) {
        labelSize = 30.0f;
        labelY = 3;
    } else if (language == kLanguageJapanese) {
        labelSize = 22.0f;
        labelY = 7;
    }
    for (int32_t i = 0; i < 3 && labelSize > 0.0f; ++i) {
        if (auto* label = dynamic_cast<CTxWidget*>(GetButton(i)->GetChild(0))) {
            label->SetFontPointHeight(labelSize, 1, 0);
            label->SetYPosition(labelY, 0);
        }
    }

    // Each highlight shows over its own button only: Save at the bottom left, Do not
    // save in the middle, Cancel at the bottom right.
    const int32_t W = mRootWidget->Width(), H = mRootWidget->Height();
    // The rectangles cover all of the root but one button. With W = 300, H = 200 and buttons of
    // 100 by 40, the areas left are x 0-100, 100-200 and 200-300, each at y 160-200. The middle
    // case uses its own width as both side margins, so it fits when three equal buttons fill the
    // root's width.
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t w = GetButton(i)->Width(), h = GetButton(i)->Height();
        if (i == 0)
            PrepareHighlight(i, {fCRect(0, 0, w, H - h), fCRect(w, 0, W, H)});
        else if (i == 1)
            PrepareHighlight(i, {fCRect(0, 0, w, H), fCRect(W - w, 0, W, H), fCRect(w, 0, W - w, H - h)});
        else
            PrepareHighlight(i, {fCRect(W - w, 0, W, H - h), fCRect(0, 0, W - w, H)});
    }
    ResetHighlights();
    return kNoErr;
}

error CSavePrompt::OnShowing(int32_t, int32_t, int64_t arg)
{
    // Only the low 32 bits are kept: 0x100000005 is stored as 5.
    mReason = int32_t(uint32_t(uint64_t(arg)));
    ResetHighlights();
    PlaySound(kPromptSoundShown);
    return kNoErr;
}

error CSavePrompt::OnHideResult(int64_t arg)
{
    PlaySound(kSoundAnswered);
    const error answer = SendToInterfaceTarget(AnswerFor(arg), this, mReason);
    // Success is reported as kErrCompleted too; only other errors from the target pass through
    // unchanged.
    return answer == kNoErr || answer == kErrCompleted ? kErrCompleted : answer;
}

error CSavePrompt::RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* prompt = static_cast<CSavePrompt*>(user);
    if (!prompt)
        return kNoErr;
    // The first argument of Hide selects the transition: the save and don't-save keys close the
    // prompt at once, while Escape (27) lets it play.
    switch (key) {
    case 13:
    case 'Y':
    case 'y':
        return prompt->Hide(0, 1, kSavePromptSaveID);
    case 'N':
    case 'n':
        return prompt->Hide(0, 1, kSavePromptDontSaveID);
    case 27:
        return prompt->Hide(1, 1, kSavePromptCancelID);
    default:
        return kNoErr;
    }
}
