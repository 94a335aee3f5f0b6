/*
 * Sizes and fills a modal one-line text prompt each time it is shown, and hands the typed text to
 * its owner when the user confirms. Setup installs the key procs and attaches the text control,
 * whose edit widget the later steps then use. OnShowing reads the caller's record, measures the
 * title, sizes the prompt around it and then draws what depends on that size. Keys end in Hide
 * with a button id or 0, and OnHideResult turns that value into a message or into nothing.
 */
#include "panes/CStringPrompt.h"

#include <algorithm>

#include "Fennik/Files/TableText.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2TextEdit.h"

namespace {

constexpr int32_t kMinWidth = 240;
constexpr int32_t kHeight = 96;
constexpr int32_t kMaxWidth = 400;
// Room beside the title, and below a wrapped title for the field and the buttons.
constexpr int32_t kMargin = 20;
constexpr int32_t kBelowTitle = 76;
constexpr int32_t kJapaneseShift = 7;

// The title of the record: its own text, else the title id's (empty for -1 or a
// missing entry).
fCString TitleOf(const CStringPrompt::CStringPromptSetup& setup)
{
    // The record's own text is returned unchecked, so it may begin with a percent sign. Only a
    // text from the table is tested for one, which marks a missing entry here.
    if (!setup.mTitleText.IsEmpty() || setup.mTitleID == -1)
        return setup.mTitleText;
    fCString text = TableText(uint32_t(setup.mTitleID));
    if (!text.IsEmpty() && text[0] == u'%')
        return fCString();
    return text;
}

} // namespace

CStringPrompt::CStringPrompt()
{
    mResourceID = kStringPromptID;
    mRootKind = FourCC("imwg");
    mModal = 1;
    mHighlightOpacity = 80.0f;
}

// The control takes its callbacks back while the tree still lives; a tree already
// gone took them with it.
CStringPrompt::~CStringPrompt() = default;

CTxWidget* CStringPrompt::GetTitleWidget() const
{
    return mRootWidget ? dynamic_cast<CTxWidget*>(mRootWidget->FindWidgetByID(kStringPromptTitleID))
                       : nullptr;
}

error CStringPrompt::Setup()
{
    mRootWidget->SetKeyDownProc(RootKeyDown, this);
    if (error err = SetupButtons({kStringPromptOKID, kStringPromptCancelID}))
        return err;
    if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
        for (int32_t id : {kStringPromptJapaneseShift1, kStringPromptJapaneseShift2})
            if (CWidget* widget = mRootWidget->FindWidgetByID(id))
                widget->SetYPosition(widget->GetRect().top + kJapaneseShift, 0);
    }
    mTextEdit = std::make_unique<CVL2TextEdit>();
    CWidget* field = mRootWidget->FindWidgetByID(kStringPromptFieldID);
    if (!field)
        return kErrResourceNotFound;
    if (error err = mTextEdit->Attach(field, this, nullptr, -1))
        return err;
    if (CTxEdWidget* edit = mTextEdit->GetEditWidget())
        edit->SetKeyDownProc(FieldKeyDown, this);
    // OnShowing measures the title and sets its size explicitly, so automatic sizing is turned off
    // once here.
    if (CTxWidget* title = GetTitleWidget())
        title->SetAutoSizeImage(0);
    return kNoErr;
}

error CStringPrompt::OnShowing(int32_t, int32_t, int64_t arg)
{
    CTxWidget* title = GetTitleWidget();
    if (!title)
        return kErrResourceNotFound;
    const auto* setup = MessageArgPointer<const CStringPromptSetup>(arg);
    if (!setup)
        return kErrBadParam;
    ResetHighlights();

    const fCString text = TitleOf(*setup);
    // Both coordinates must be given: (-1, 50) leaves the prompt where it is.
    if (setup->mPosition.x != -1 && setup->mPosition.y != -1)
        mRootWidget->SetPosition(setup->mPosition, 0);

    // The size follows the title: one line up to the limit, wrapped beyond it.
    CBackdrop* window = PaneHost::Backdrop();
    // A window 300 wide gives a limit of 280. Without a window the margin cancels out and the
    // limit is 400.
    const int32_t limit = std::min(kMaxWidth, (window ? window->Width() : kMaxWidth + kMargin) - kMargin);
    CTextRenderer& renderer = title->TextRenderer();
    // The width of 1 << 20 is far beyond what two letters need, so this is the height of a single
    // line.
    const int32_t lineHeight = renderer.GetTextHeight(fCString(u"Xg"), 1 << 20);
    const int32_t w = renderer.GetTextExtent(text) + kMargin;
    int32_t rootWidth = w, rootHeight = kHeight, titleWidth = w, titleHeight = lineHeight;
    title->SetWordWrap(0, 0, 0);
    // The minimum is tested before the limit and so wins in a narrow window. A title 180 wide
    // gives w = 200, a prompt of 240 and a title widget of 220; one 300 wide gives w = 320, used
    // as it is when the limit is 400.
    if (w < kMinWidth + 1) {
        rootWidth = kMinWidth;
        titleWidth = kMinWidth - kMargin;
    } else if (w > limit) {
        // A title 500 wide with a limit of 400 is measured again at 380, and the prompt's height
        // follows from the wrapped height.
        title->SetWordWrap(1, 0, 0);
        titleWidth = limit - kMargin;
        titleHeight = renderer.GetTextHeight(text, titleWidth);
        rootWidth = limit;
        rootHeight = titleHeight + title->GetRect().top + kBelowTitle;
    }
    mRootWidget->SetSize(rootWidth, rootHeight, 0);
    title->SetString(text, 0, 0);
    title->SetSize(titleWidth, titleHeight, 0);

    if (error err = DrawBackground(mRootWidget))
        return err;

    // Each highlight shows over its button's corner of the prompt: OK's from its left
    // edge to the right side, Cancel's from the left side to its right edge.
    const fCRect& all = mRootWidget->GetRect();
    // Read after SetSize, because the highlights must match the final size. The two rectangles
    // given for each button are the parts outside its corner: the strip above it and the area
    // beside it.
    const int32_t W = all.Width(), H = all.Height();
    if (CWidget* ok = GetButton(0)) {
        const fCRect& r = ok->GetRect();
        PrepareHighlight(0, {fCRect(0, 0, W, r.top), fCRect(0, r.top, r.left, H)});
    }
    if (CWidget* cancel = GetButton(1)) {
        const fCRect& r = cancel->GetRect();
        PrepareHighlight(1, {fCRect(0, 0, W, r.top), fCRect(r.right, r.top, W, H)});
    }

    if (CTxEdWidget* edit = mTextEdit->GetEditWidget()) {
        // The two flags are always opposite, and they are set again on every show because the same
        // field serves both kinds of request.
        edit->SetNumeric(setup->mIntegerOnly != 0, setup->mIntegerOnly == 0);
        mTextEdit->GetWidget()->SetWidth(W - kMargin, 0);
        mTextEdit->BuildImages(0);
        edit->SetString(setup->mInitialText, 1, 0);
    }
    PlaySound(kPromptSoundShown);
    return kNoErr;
}

error CStringPrompt::OnShowComplete()
{
    if (CTxEdWidget* edit = mTextEdit ? mTextEdit->GetEditWidget() : nullptr)
        edit->SetFocus(1);
    return kNoErr;
}

error CStringPrompt::OnHideResult(int64_t arg)
{
    if (arg != kStringPromptOKID || !mOwner)
        return kNoErr;
    CTxEdWidget* edit = mTextEdit ? mTextEdit->GetEditWidget() : nullptr;
    // The message carries a pointer to this local string, so a receiver that wants to keep the
    // text must copy it before returning.
    fCString text = edit ? edit->String() : fCString();
    if (auto* pane = dynamic_cast<CVL2Pane*>(mOwner))
        pane->ProcessMessage(kMsgStringEntered, this, MessageArg(&text), 1);
    else
        mOwner->HandleMessage(kMsgStringEntered, this, MessageArg(&text), 1);
    return kNoErr;
}

// Hide's last argument comes back as OnHideResult's argument: the OK id sends the text, 0 sends
// nothing.
bool CStringPrompt::AnswerKey(int32_t key)
{
    if (key == 13 || key == 3) {
        Hide(1, 1, kStringPromptOKID);
        return true;
    }
    if (key == 27) {
        Hide(1, 1, 0);
        return true;
    }
    return false;
}

error CStringPrompt::RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    if (auto* prompt = static_cast<CStringPrompt*>(user))
        prompt->AnswerKey(key);
    return kNoErr;
}

error CStringPrompt::FieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* prompt = static_cast<CStringPrompt*>(user);
    if (prompt && prompt->AnswerKey(key)) {
        out = widget;
        return kNoErr;
    }
    // Reached for keys that AnswerKey did not take, and also when no prompt was given.
    return widget->OnKeyDown(out, key);
}
