/*
 * Builds an about box whose texts, font sizes and offsets depend on the interface language, and
 * runs it as a modal pane over the whole window. Setup reads the language code first, since the
 * panel helpers choose by it, then records the panels in column order and adds the provider's
 * logo. OnShowing stacks the recorded panels around the window's centre and pushes the root on the
 * modal stack; OnHiding takes it off again. The close panel works through its own procs: a
 * heartbeat fades its glow and a button proc waits for the release before hiding the pane.
 */
#include "panes/CVL2About.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "painting/view/CViewInputState.h"
#include "panes/BlurredBackdrop.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Control.h"

namespace {

constexpr uint32_t kStrProductVersion = 102; // "<generation>|<version>"
constexpr uint32_t kStrAppName = 104;
constexpr uint32_t kStrVersionSuffix = 1151;
constexpr uint32_t kStrCredit = 3000010004u;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
constexpr float kGlowTarget = 80.0f;

constexpr char16_t kProviderStringFile[] = u"provider.fsf";
constexpr char16_t kProviderResourceFile[] = u"provider.frf";
constexpr char16_t kResourcesFolder[] = u"Resources";
constexpr char16_t kLogoPaneName[] = u"OEM_LogoPane";
constexpr char16_t kLogoTextName[] = u"OEM_Text";
constexpr char16_t kLogoStringKey[] = u"OEM_LogoString";
constexpr char16_t kLogoFont[] = u"VL2_Kabel";

CRandomState ClockPairState()
{
    CRandomState state;
    state.SeedFromTime();
    state.Step();
    return state;
}

// Shared by every about box in the program, not kept per object; null means the clock.
constinit CVL2About::PairStateSource gPairStateSource = nullptr;

// Two percent signs at the start mark a missing entry; a text with a single one counts as present.
bool IsMissing(const fCString& text)
{
    return text.Left(2) == u"%%";
}

// Without a string table the same marker is returned as for a missing entry, so callers need the
// one test, IsMissing.
fCString TableText(uint32_t id, int32_t field)
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    return table ? table->GetString(id, field) : fCString(u"%%");
}

bool Is(const fCString& code, std::initializer_list<const char16_t*> codes)
{
    for (const char16_t* c : codes)
        if (code == c)
            return true;
    return false;
}

// Every code the language table knows; another code is "outside the list".
bool IsListedCode(const fCString& code)
{
    return Is(code, {u"EN", u"FR", u"DE", u"NL", u"IT", u"ES", u"JA", u"RU", u"CN", u"SCN", u"CH", u"SCH",
                     u"PT", u"TR", u"EL", u"PB", u"ESLA", u"KO"});
}

bool IsChinese(const fCString& code)
{
    return Is(code, {u"CN", u"SCN", u"CH", u"SCH"});
}

CTxWidget* TextWidget(CWidget* parent, int32_t id)
{
    return parent ? dynamic_cast<CTxWidget*>(parent->FindWidgetByID(id)) : nullptr;
}

// A null widget is accepted, so a lookup can be passed on without a test; a layout that lacks the
// text is simply left as it is.
void SetPoints(CTxWidget* text, float points)
{
    if (text)
        text->SetFontPointHeight(points, 1, 0);
}

void SetY(CWidget* widget, int32_t y)
{
    if (widget)
        widget->SetYPosition(y, 0);
}

// The frame image stretched over an image widget with its corners kept.
void Frame(CWidget* widget, CImage* frame)
{
    auto* panel = dynamic_cast<CImWidget*>(widget);
    if (!panel || !panel->Image() || !frame)
        return;
    // The stretch writes into the panel's own image, so the image is decompressed first, and the
    // effects are refreshed only if the stretch succeeded.
    panel->Decompress();
    if (StretchImage9Slice(panel->Image(), frame, 0) == kNoErr)
        panel->RefreshEffects(0);
}

// A provider file in the language folder, else in Resources beside the program.
bool FindProviderFile(const fCFolderRef& language, const char16_t* name, fCFRef& file)
{
    // Getting a reference does not prove the file is there, so Exists is asked as well before the
    // language folder's file is preferred.
    if (language.GetFileRef(fCString(name), file) == kNoErr && file.Exists())
        return true;
    fCFolderRef resources;
    return resources.SetFolderReference(fCString(kResourcesFolder), 0) == kNoErr &&
           resources.GetFileRef(fCString(name), file) == kNoErr && file.Exists();
}

} // namespace

CVL2About::CVL2About()
{
    mResourceID = kAboutPaneID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

CVL2About::~CVL2About() = default;

void CVL2About::SetPairStateSource(PairStateSource source)
{
    gPairStateSource = source;
}

error CVL2About::Setup()
{
    mRootWidget->SetKeyDownProc(KeyDownProc, this);
    // The helpers compare against upper-case codes, so the code is converted once here, before any
    // panel is set up.
    mLanguageCode = PaneHost::LanguageCode();
    mLanguageCode.MakeUpper();
    CImage* frame = CImage::CreateFromRes(kAboutFrameImageID);
    if (!frame)
        return kErrObjectCreation;

    // Cleared so that running Setup again does not append a second column.
    mPanels.clear();
    // This order is the order of mPanels and so the column from top to bottom. OnShowing also
    // takes entry 0 to be the title panel, so a new panel must not be put before it.
    for (int32_t id : {kAboutTitlePanelID, kAboutInfoPanelID, kAboutTextPanelID, kAboutVersionPanelID,
                       kAboutClosePanelID}) {
        CWidget* panel = mRootWidget->FindWidgetByID(id);
        if (panel) {
            Frame(panel, frame);
            switch (id) {
            case kAboutTitlePanelID:
                SetUpTitle(panel);
                break;
            case kAboutInfoPanelID:
                SetUpInformation(panel);
                break;
            case kAboutTextPanelID:
                SetUpTexts(panel);
                break;
            case kAboutVersionPanelID:
                SetUpVersion(panel);
                break;
            default:
                // The close panel is the one whose set-up can fail; the other helpers skip the
                // widgets they do not find.
                if (error err = SetUpClosePanel(panel))
                    return err;
                break;
            }
            panel->SetUserData(4, panel->Width());
        }
        // A missing panel is stored as null, which keeps the positions of the others fixed; every
        // user of the list has to test for it.
        mPanels.push_back(panel);
    }
    return LoadProviderBranding();
}

void CVL2About::SetUpTitle(CWidget* panel)
{
    CTxWidget* title = TextWidget(panel, kAboutTitleID);
    if (!title)
        return;
    const fCString name = TableText(kStrAppName, 0);
    const fCString generation = TableText(kStrProductVersion, 0);
    // Both parts are needed; if either is missing, the title keeps the text of its layout.
    if (!IsMissing(name) && !IsMissing(generation))
        title->SetString(name + fCString(u" ") + generation, 1, 0);
    // The two cases change size and position together: 24 points at y 15, or 34 points at y 8.
    const bool eastAsian = mLanguageCode == u"JA" || IsChinese(mLanguageCode);
    SetPoints(title, eastAsian ? 24.0f : 34.0f);
    SetY(title, eastAsian ? 15 : 8);
}

void CVL2About::SetUpInformation(CWidget* panel)
{
    const bool larger = Is(mLanguageCode, {u"NL", u"IT", u"ES", u"RU", u"PT", u"EL", u"PB", u"ESLA"});
    const bool japanese = mLanguageCode == u"JA";
    // The same index joins a label to its value: i = 2 gives label 1123 and value 1127. The font
    // sizes are set in this first pass because the widths read below are meant to be those of the
    // final fonts.
    for (int32_t i = 0; i < 4; ++i) {
        CTxWidget* label = TextWidget(panel, kAboutFirstLabelID + i);
        CTxWidget* value = TextWidget(panel, kAboutFirstValueID + i);
        if (larger) {
            SetPoints(label, 13.0f);
            SetPoints(value, 13.0f);
        } else if (japanese) {
            SetPoints(value, 12.0f);
            SetPoints(label, 10.0f);
            if (label)
                label->SetYPosition(label->GetRect().top + 2, 0);
        }
    }
    // The values right-aligned as one column; each label ends 10 pixels before it.
    int32_t widest = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (CTxWidget* value = TextWidget(panel, kAboutFirstValueID + i))
            widest = std::max(widest, value->Width());
    // With a panel 400 wide and a widest value of 120, column is 270. A label 80 wide then starts
    // at 180 and ends at 260, 10 short of the values.
    const int32_t column = panel->Width() - widest - 10;
    for (int32_t i = 0; i < 4; ++i) {
        if (CTxWidget* value = TextWidget(panel, kAboutFirstValueID + i))
            value->SetXPosition(column, 0);
        if (CTxWidget* label = TextWidget(panel, kAboutFirstLabelID + i))
            label->SetXPosition(column - 10 - label->Width(), 0);
    }
}

void CVL2About::SetUpTexts(CWidget* panel)
{
    if (mLanguageCode != u"JA")
        return;
    // Children that are not text widgets become null in the cast and are ignored by SetPoints.
    for (int32_t i = 0; i < panel->GetChildCount(); ++i)
        SetPoints(dynamic_cast<CTxWidget*>(panel->GetChild(i)), 12.0f);
}

void CVL2About::SetUpVersion(CWidget* panel)
{
    if (CTxWidget* version = TextWidget(panel, kAboutVersionID)) {
        const fCString name = TableText(kStrAppName, 0);
        const fCString number = TableText(kStrProductVersion, 1);
        const fCString suffix = TableText(kStrVersionSuffix, 1);
        // The suffix is optional and is joined without a space. A missing name or number leaves
        // the layout's text in place.
        if (!IsMissing(name) && !IsMissing(number))
            version->SetString(name + fCString(u" ") + number + (IsMissing(suffix) ? fCString() : suffix), 1,
                               0);
        if (mLanguageCode == u"JA" || IsChinese(mLanguageCode))
            SetPoints(version, 10.0f);
    }
    if (mLanguageCode == u"FR")
        SetY(panel->FindWidgetByID(kAboutVersionNoteID), 21);
    if (CTxWidget* credit = TextWidget(panel, kAboutCreditID)) {
        const fCString text = TableText(kStrCredit, 0);
        if (!IsMissing(text))
            credit->SetString(text, 1, 0);
    }
    CTxWidget* text = TextWidget(panel, kAboutLongTextID);
    if (!text)
        return;
    // The first matching branch decides. Listed codes without a branch, such as EN, PT, TR, KO and
    // the Chinese ones, keep the layout's size and position, while a code outside the list is
    // treated like Spanish.
    const fCString& code = mLanguageCode;
    if (code == u"FR") {
        SetY(text, 5);
    } else if (Is(code, {u"DE", u"NL", u"IT", u"RU"})) {
        SetPoints(text, 12.0f);
    } else if (Is(code, {u"ES", u"ESLA"}) || !IsListedCode(code)) {
        SetPoints(text, 13.0f);
    } else if (code == u"JA") {
        SetY(text, 0);
        SetPoints(text, 11.0f);
    } else if (code == u"EL") {
        SetY(text, 0);
        SetPoints(text, 12.0f);
    }
    // As wide as the column allows and as high as its text wrapped there.
    text->SetAutoSizeImage(0);
    // Measured after the branches above, because the font size changes where the text wraps. The
    // height is kept at 1 or more, so an empty text still gives a valid size.
    const int32_t height = text->TextRenderer().GetTextHeight(text->String(), kAboutLongTextWidth);
    text->SetSize(kAboutLongTextWidth, std::max(height, 1), 0);
    text->RenderText(0, 0);
}

// The glow is checked before the procs are installed, so a panel without it gets neither proc. The
// pane itself is the procs' user pointer, which PanelButtonDown needs in order to hide it.
error CVL2About::SetUpClosePanel(CWidget* panel)
{
    CWidgetEffectBase* glow = panel->GetEffectLayer2(1);
    if (!glow)
        return kErrResourceNotFound;
    panel->UpdateEffect(glow, 0);
    panel->SetHeartbeatProc(PanelHeartbeat, this);
    panel->SetLButtonDownProc(PanelButtonDown, this);
    auto* animator = new CTimeStep(0.0f, 0.0f, 2.0f, 1.0f, 0);
    if (!animator)
        return kErrObjectCreation;
    animator->mMode = kEaseLinear;
    // Slot 0 is where PanelHeartbeat looks for the animator.
    panel->SetUserObject(0, animator);
    return kNoErr;
}

// Branding is optional: every way out returns kNoErr, so nothing that goes wrong here makes Setup
// fail.
error CVL2About::LoadProviderBranding()
{
    fCFolderRef language;
    if (PaneHost::LanguageFolder(language) != kNoErr || !language.Exists())
        return kNoErr;
    fCFRef stringRef, resourceRef;
    const bool hasStrings = FindProviderFile(language, kProviderStringFile, stringRef);
    const bool hasResources = FindProviderFile(language, kProviderResourceFile, resourceRef);
    if (!hasStrings && !hasResources)
        return kNoErr;
    fCFile stringFile, resourceFile;
    const bool stringsOpen = hasStrings && stringFile.Open(stringRef, fCFile::kRead) == kNoErr;
    const bool resourcesOpen = hasResources && resourceFile.Open(resourceRef, fCFile::kRead) == kNoErr;
    // The provider's table keeps its names: its texts are found by key.
    fCStringTable provider(1);
    const bool hasTable = stringsOpen && provider.Load(&stringFile, fCStringTable::kFirstWins) == kNoErr;
    // Read afresh from the host and not taken from mLanguageCode, so the key below uses the host's
    // own spelling, without the upper-case conversion.
    fCString code = PaneHost::LanguageCode();
    if (code == u"??")
        code = fCString(u"EN");
    // The logo pane's layout comes from the resource file, so a string file alone shows nothing.
    if (!resourcesOpen)
        return kNoErr;

    CImWidget* logo = CImWidget::NewFromResName(fCString(kLogoPaneName), &resourceFile, nullptr);
    if (!logo)
        return kNoErr;
    if (mRootWidget->AddChild(logo, 0) != kNoErr) {
        // A layout error leaves the child in the tree; a full array does not take it.
        if (mRootWidget->IndexOfChild(logo) >= 0)
            mRootWidget->DeleteChild(logo, 0);
        else
            delete logo;
        return kNoErr;
    }
    // Set only once the root has taken the pane, so GetLogoPane never returns one that was deleted
    // above.
    mLogoPane = logo;
    if (auto* text = dynamic_cast<CTxWidget*>(logo->FindWidgetByName(fCString(kLogoTextName)))) {
        // For the code FR the key OEM_LogoString_FR is tried first, then plain OEM_LogoString. If
        // both are missing, or there is no table, the pane keeps its layout's text and height.
        fCString shown = hasTable ? provider.GetString(fCString(kLogoStringKey) + fCString(u"_") + code, 0)
                                  : fCString(u"%%");
        if (IsMissing(shown) && hasTable)
            shown = provider.GetString(fCString(kLogoStringKey), 0);
        if (!IsMissing(shown)) {
            text->SetFontName(fCString(kLogoFont), 0, 0);
            text->SetString(shown, 0, 0);
            text->SetAutoSizeImage(0);
            const int32_t height =
                std::max(text->TextRenderer().GetTextHeight(shown, kAboutLogoTextWidth), 1);
            text->SetSize(kAboutLogoTextWidth, height, 0);
            text->RenderText(0, 0);
            // A text 40 high gives a pane 141 high. This has to come before the framing and
            // placing below, which both use the pane's final size.
            logo->SetHeight(height + kAboutLogoRoom, 0);
        }
    }
    if (CImage* frame = CImage::CreateFromRes(kAboutFrameImageID))
        Frame(logo, frame);
    // Centred on a quarter of the width and half of the height: in a root of 1200 x 800, a pane of
    // 320 x 141 goes to x = 300 - 160 = 140 and y = 400 - 70 = 330.
    logo->SetPosition(mRootWidget->Width() / 4 - logo->Width() / 2,
                      mRootWidget->Height() / 2 - logo->Height() / 2, 0);
    return kNoErr;
}

error CVL2About::HandleMessage(MessageID, void*, int64_t, int32_t)
{
    return kNoErr;
}

error CVL2About::OnShowing(int32_t, int32_t redraw, int64_t)
{
    CBackdrop* window = PaneHost::Backdrop();
    // The root takes its parent's size first, since the blurred picture and all the positions
    // below are worked out from it.
    if (CWidget* parent = mRootWidget->GetParent())
        mRootWidget->SetSize(parent->Width(), parent->Height(), 0);
    const int32_t w = mRootWidget->Width();
    const int32_t h = mRootWidget->Height();

    // The window behind, strongly blurred, is the box's background.
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    if (window && root && root->Image() && window->GetBackingImage()) {
        if (DrawBlurredBackdrop(root->Image(), window->GetBackingImage()) == kNoErr)
            root->RefreshEffects(0);
    }

    if (CWidget* picture = mRootWidget->FindWidgetByID(kAboutPictureID)) {
        // In a window 1200 wide, a picture 300 wide starts at 600 - 300 - 40 = 260 and so ends 40
        // before the centre; the panels start 40 after it, at 640.
        picture->SetXPosition(w / 2 - picture->Width() - kAboutCentreGap, 0);
        picture->SetVisible(1, 0);
    }
    if (CWidget* hidden = mRootWidget->FindWidgetByID(kAboutHiddenID))
        hidden->SetVisible(0, 0);

    // The panel column: centred on the window's height, right of the centre.
    int32_t total = kAboutPanelGap * (int32_t(mPanels.size()) - 1);
    for (CWidget* panel : mPanels)
        if (panel)
            total += panel->Height();
    int32_t y = h / 2 - total / 2;
    for (CWidget* panel : mPanels) {
        if (panel) {
            panel->SetPosition(w / 2 + kAboutCentreGap, y, 0);
            y += panel->Height();
        }
        // The gap is added for a missing panel too, because the total above counts a gap for every
        // entry.
        y += kAboutPanelGap;
    }

    if (CWidget* first = mRootWidget->FindWidgetByID(kAboutPairFirstID)) {
        // Decided anew on each showing. State words 0x1B and 0x11 differ by 0x0A in the low four
        // bits, which is 10, so the pair is shown.
        const CRandomState state = gPairStateSource ? gPairStateSource() : ClockPairState();
        const int32_t shown = PairShows(state) ? 1 : 0;
        CWidget* title = mPanels.empty() ? nullptr : mPanels[0];
        // The title panel has its final place by now, which this relies on. With its right edge at
        // 1020 and its top at 180, the first picture goes to (966, 113) and the second, placed
        // from the first, to (1003, 174). Without a title panel the first stays where it is.
        if (title)
            first->SetPosition(title->GetRect().right - 54, title->GetRect().top - 67, 0);
        first->SetVisible(shown, 0);
        if (CWidget* second = mRootWidget->FindWidgetByID(kAboutPairSecondID)) {
            second->SetPosition(first->GetRect().left + 37, first->GetRect().top + 61, 0);
            second->SetVisible(shown, 0);
        }
    }

    mRootWidget->BringToFront(0);
    mRootWidget->SetVisible(1, 0);
    mRootWidget->SetFocus(0);
    if (window)
        window->PushModal(mRootWidget);
    if (redraw)
        mRootWidget->Update();
    return kErrHandled;
}

error CVL2About::OnHiding(int32_t, int32_t redraw, int64_t)
{
    CBackdrop* window = PaneHost::Backdrop();
    // Popped only while the root is on top, so that another widget's entry is not removed by
    // mistake.
    if (window && window->GetTopModal() == mRootWidget)
        window->PopModal();
    if (window)
        window->SetFocus(0);
    mRootWidget->SetVisible(0, 0);
    mRootWidget->SetSize(1, 1, 0);
    if (redraw) {
        // The area that was covered belongs to the window, so the window is redrawn; the root is
        // updated only when there is no window.
        if (window)
            window->Update();
        else
            mRootWidget->Update();
    }
    return kErrHandled;
}

// The widget is reported as the taker before the key is looked at, so keys that do nothing here
// are taken as well.
error CVL2About::KeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    out = widget;
    if (key == kKeyReturn || key == kKeyEscape)
        static_cast<CVL2About*>(user)->Hide(1, 1, 0);
    return kNoErr;
}

error CVL2About::PanelButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    out = widget;
    CBackdrop* window = PaneHost::Backdrop();
    // Remembered because only an entry that was really pushed may be popped after the loop.
    const bool pushed = window && window->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    // Ticks keep running while the button is held, so this call does not return before the
    // release.
    while (input.IsButtonDown())
        input.RunOneTick();
    // This must happen before Hide: OnHiding pops the root only if it is on top, and with the
    // panel still above it the root would stay on the stack.
    if (pushed && window->GetTopModal() == widget)
        window->PopModal();
    // Looked up after the release, so dragging off the panel and letting go cancels the click. A
    // child of the panel, such as its text, counts as the panel.
    CWidget* under = PaneHost::WidgetUnderPointer();
    if (under && (under == widget || under->IsDescendantOf(widget)))
        static_cast<CVL2About*>(user)->Hide(1, 1, 0);
    return kNoErr;
}

error CVL2About::PanelHeartbeat(void*, CWidget* widget)
{
    auto* animator = dynamic_cast<CTimeStep*>(widget->GetUserObject(0));
    CWidgetEffectBase* glow = widget->GetEffectLayer2(1);
    if (!animator || !glow)
        return kNoErr;
    CWidget* under = PaneHost::WidgetUnderPointer();
    const float target = under && (under == widget || under->IsDescendantOf(widget)) ? kGlowTarget : 0.0f;
    // Retargeted only when the target changes, so a fade already under way is not started again on
    // every beat.
    if (animator->mTarget != target)
        CVL2Control::Retarget(animator, target);
    // A fade value of 79.6 becomes 80. The clamp keeps the result within the range 0 to 255, and
    // the effect is touched only when the whole number changes.
    const int32_t opacity = std::clamp(CVL2Control::RoundHalfAway(CVL2Control::FadeValue(animator)), 0, 255);
    if (opacity != glow->GetOpacity())
        glow->SetOpacity(opacity, 1);
    return kNoErr;
}
