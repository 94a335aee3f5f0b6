/*
 * Shows a modal question sized to its text and reports an acceptance. Setup wires the keys and
 * buttons; each OnShowing measures the message, resizes the root and the text, then draws the
 * background and cuts the glows to the new size. A key ends in Hide with a result, and
 * OnHideResult acts on the result.
 */
#include "update/CUpdatePrompt.h"

#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CPaneHost.h"
#include "update/UpdateMessages.h"

namespace {

constexpr int32_t kMinWidth = 240;
constexpr int32_t kHeight = 64;
constexpr int32_t kMargin = 20;
constexpr int32_t kBelowText = 34;
constexpr int32_t kJapaneseShift = 7;

} // namespace

CUpdatePrompt::CUpdatePrompt()
{
    mResourceID = kUpdatePromptID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

error CUpdatePrompt::Setup()
{
    mRootWidget->SetKeyDownProc(RootKeyDown, this);
    if (error err = SetupButtons({kUpdatePromptAcceptID, kUpdatePromptDeclineID}))
        return err;
    if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
        // A layout without these widgets is accepted; those found move down by 7.
        for (int32_t id : {kUpdatePromptJapaneseShift1, kUpdatePromptJapaneseShift2})
            if (CWidget* widget = mRootWidget->FindWidgetByID(id))
                widget->OffsetPosition(0, kJapaneseShift, 0);
    }
    return kNoErr;
}

error CUpdatePrompt::OnShowing(int32_t, int32_t, int64_t)
{
    ResetHighlights();
    auto* message = dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kUpdatePromptTextID));
    if (!message)
        return kNoErr;

    // One line while it fits, else wrapped to the window's width less 40.
    CBackdrop* window = PaneHost::Backdrop();
    const int32_t limit = (window ? window->Width() : 800) - kMargin;
    CTextRenderer& renderer = message->TextRenderer();
    const fCString text = message->String();
    const int32_t t = renderer.GetTextExtent(text);
    const int32_t w = t + kMargin;
    int32_t rootWidth = w, rootHeight = kHeight, textWidth = w, wrapWidth = t;
    // An earlier showing may have left wrapping on, so it is turned off before the width is
    // chosen.
    message->SetWordWrap(0, 0, 0);
    // In a window 800 wide the limit is 780: text 150 wide gives a root of 240 and a text box of
    // 220, text 400 wide gives 420 for both, and text 900 wide gives 780 and wraps at 760.
    if (w < kMinWidth + 1) {
        rootWidth = kMinWidth;
        textWidth = kMinWidth - kMargin;
    } else if (w > limit) {
        message->SetWordWrap(1, 0, 0);
        textWidth = wrapWidth = limit - kMargin;
        rootWidth = limit;
    }
    const int32_t textHeight = renderer.GetTextHeight(text, wrapWidth > 0 ? wrapWidth : 1);
    // Only wrapped text changes the height from 64: it becomes the text's height, its top offset
    // and 34 below it.
    if (w > limit)
        rootHeight = textHeight + message->GetRect().top + kBelowText;
    mRootWidget->SetSize(rootWidth, rootHeight, 0);
    message->SetSize(textWidth, textHeight, 0);
    message->RenderText(0, 0);

    // Drawn after the resize, so that the background is made for the root's final size.
    if (error err = DrawBackground(mRootWidget))
        return err;

    // Each glow shows over its own button's side of the bottom row.
    const fCRect& all = mRootWidget->GetRect();
    const int32_t W = all.Width(), H = all.Height();
    if (CWidget* accept = GetButton(0)) {
        const fCRect& r = accept->GetRect();
        PrepareHighlight(0, {fCRect(0, 0, W, r.top), fCRect(0, r.top, r.left, H)});
    }
    if (CWidget* decline = GetButton(1)) {
        const fCRect& r = decline->GetRect();
        PrepareHighlight(1, {fCRect(0, 0, W, r.top), fCRect(r.right, r.top, W, H)});
    }
    PlaySound(kPromptSoundShown);
    return kNoErr;
}

error CUpdatePrompt::OnHideResult(int64_t arg)
{
    // Any other result, such as Escape's 0, sends nothing.
    if (arg == kUpdatePromptAcceptID)
        SendToInterfaceTarget(kMsgUpdatePromptAccepted, this, 0);
    return kNoErr;
}

error CUpdatePrompt::RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    auto* prompt = static_cast<CUpdatePrompt*>(user);
    if (!prompt)
        return kNoErr;
    switch (key) {
    case 13:
    case 3:
        return prompt->Hide(0, 1, kUpdatePromptAcceptID);
    case 27:
        return prompt->Hide(1, 1, 0);
    default:
        return kNoErr;
    }
}
