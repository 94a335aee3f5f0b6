// The main window root's messages: its own ids, the forwarding to its receivers in
// their fixed order, the save prompt's round trip, the manual and web pages, and its
// heartbeat.
#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fFileSystem.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/DocumentText.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2PopupManager.h"
#include "platform/Alert.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"

#include "panes/CVL2PopupManager.h"
#include "shell/ShellMessages.h"
#include "tools/CToolBase.h"

namespace {

// The receivers that are no pane slot.
enum : int32_t
{
    kToStencilManager = -1,
    kToPopupManager = -2,
    kToCursorManager = -3,
};

// Every message reaches these in this order: a later receiver sees what an earlier
// one answered into a query's argument. The busy pane, the progress pane, the
// prompts, the paper controls, the grain picker, the floating colour and the about
// box are not among them.
constexpr int32_t kForwardOrder[] = {
    kPaneCleanBrush,     kPaneLayerStack,   kPaneToolbox,     kToStencilManager, kPaneFrisketPicker,
    kPaneLayerTransform, kPaneColourPicker, kToPopupManager,  kPaneMenuBar,      kPaneTraceControls,
    kPaneToolPicker,     kPaneToolControls, kPaneNewFile,     kPaneLayerInfo,    kPaneLayerInfoAlt,
    kPaneUpdate,         kPaneSwatches,     kToCursorManager,
};

// The texts of the manual and the web pages.
constexpr uint32_t kStrManualName = 3000000405;
constexpr uint32_t kStrHelpFile = 3000000406;
constexpr uint32_t kStrWebPage = 3000000028;
constexpr uint32_t kStrWebLink = 3000000523;
constexpr uint32_t kStrCannotOpenHelp = 3000000305;
constexpr uint32_t kStrNoManualViewer = 3000002400;
constexpr uint32_t kStrManualNotShown = 3000002404;
constexpr uint32_t kStrCannotOpenWebPage = 3000000307;
constexpr const char16_t* kFixedManual = u"Resources:Velmora 2 Manual.pdf";

std::u16string_view View(const fCString& text)
{
    return std::u16string_view(text.data ? text.data : u"", size_t(text.length));
}

// A string-table text that is empty or begins with "%%" is missing.
bool IsMissing(const fCString& text)
{
    return text.IsEmpty() || (text.GetLength() >= 2 && text[0] == u'%' && text[1] == u'%');
}

void ShowError(error code, const fCString& text)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, text);
}

// The folder of the interface language's string file, relative to the program:
// "Resources:Languages:EN".
fCString LanguageFolder()
{
    CAppBase* app = GetAppBase();
    if (!app)
        return fCString();
    fCString folder(app->GetResourcesFolderName());
    const fCString& file = app->GetStringFileName();
    int32_t end = file.GetLength();
    while (end > 0 && file[end - 1] != u':')
        --end;
    if (end <= 1)
        return folder;
    folder.AppendUnit(u':');
    folder.Append(file.Left(end - 1));
    return folder;
}

} // namespace

error CQLRBackdrop::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgStrokePoint:
        if (const auto* point = MessageArgPointer<const CStrokePoint>(arg))
            HidePanesUnderPoint(fCPoint(RoundHalfAway(point->x), RoundHalfAway(point->y)));
        break;
    case kMsgStrokeStarting:
        RecalcPaneRects();
        break;
    case kMsgStrokeEnded:
        RestoreAutoHiddenPanes();
        break;
    case kMsgTogglePanes:
        ToggleInterface(1);
        break;
    case kMsgHideInterface:
        HideInterface(1);
        break;
    case kMsgShowInterface:
        ShowInterface(1);
        break;
    case kMsgShowAbout:
        ShowAbout();
        break;
    case kMsgAskToSave:
        return AskToSave(arg);
    case kMsgSaveAnswer:
        return SaveAnswer(int32_t(arg));
    case kMsgDontSaveAnswer:
        return DontSaveAnswer(int32_t(arg));
    case kMsgCancelAnswer:
        if (int32_t(arg) == kSaveReasonNew)
            mCommandPending = 0;
        return kNoErr;
    case kMsgOpenManual:
        OpenManual();
        return kNoErr;
    case kMsgPlaySound:
        return mSounds.HandleMessage(id, sender, arg, perform);
    case kMsgShowPanes:
        if (perform) {
            const auto* show = MessageArgPointer<const int32_t>(arg);
            return ShowPanes(show ? *show : 1, 1, 1);
        }
        if (auto* answer = MessageArgPointer<int32_t>(arg))
            *answer = mClosedPanes.count > 0 ? 1 : 0;
        break;
    case kMsgTabletInput:
        if (int32_t* value = MessageArgPointer<int32_t>(arg)) {
            if (perform)
                mTabletInput = *value;
            else
                *value = mTabletInput;
        }
        break;
    case kMsgOpenWebPage:
        OpenWebPage();
        return kNoErr;
    case kMsgOpenHelpFile:
        OpenHelpFile();
        return kNoErr;
    case kMsgDocumentStateChanged:
        UpdateWindowTitle();
        break;
    case kMsgCountInterfaceSteps:
        if (int32_t* count = MessageArgPointer<int32_t>(arg))
            *count = mWordList.count;
        break;
    case kMsgSetInterfaceStep:
        if (const int32_t* pair = MessageArgPointer<const int32_t>(arg)) {
            if (pair[0] >= 0 && pair[0] < mWordList.count)
                mWordList[pair[0]] = pair[1];
        }
        break;
    case kMsgLayerNotPaintable:
        ShowLayerNotice();
        break;
    default:
        break;
    }
    ForwardToReceivers(id, sender, arg, perform);
    return kNoErr;
}

void CQLRBackdrop::ForwardToReceivers(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    // The receivers' answers are not used: a query's answer is in its argument.
    for (int32_t receiver : kForwardOrder) {
        switch (receiver) {
        case kToStencilManager:
            mFrisketManager.HandleMessage(id, sender, arg, perform);
            break;
        case kToPopupManager:
            if (mPopupManager)
                mPopupManager->HandleMessage(id, sender, arg, perform);
            break;
        case kToCursorManager:
            mCursorManager.HandleMessage(id, sender, arg, perform);
            break;
        default:
            if (CVL2Pane* pane = mPanes[size_t(receiver)])
                pane->ProcessMessage(id, sender, arg, perform);
            break;
        }
    }
}

error CQLRBackdrop::OnHeartbeat()
{
    CWidget* widget = GetRolloverWidget();
    // A stencil that answers 0 takes the canvas view's cursor.
    int64_t cursor = -100;
    mFrisketManager.HandleMessage(kMsgCursorQuery, widget, MessageArg(&cursor), 0);
    if (int32_t(cursor) == 0 && mCanvasView)
        widget = mCanvasView;
    mCursorManager.UpdateCursor(widget, nullptr, 1);
    if (mFootprintState != 0)
        DrawFootprints();
    // The cursor follows the mouse, whose moves wake the loop; footprints animate.
    CTickDue::NowIf(mFootprintState != 0);
    return kNoErr;
}

// ---- the save prompt ---------------------------------------------------------------------------

error CQLRBackdrop::QueryModified(int32_t& modified)
{
    modified = 0;
    return QueryDocumentTarget(kMsgModified, this, MessageArg(&modified));
}

error CQLRBackdrop::AskToSave(int64_t reason)
{
    if (error err = QueryModified(mSavedModified))
        return err;
    return RaiseSavePrompt(reason);
}

error CQLRBackdrop::RaiseSavePrompt(int64_t reason)
{
    // The save prompt pane asks and answers with kMsgSaveAnswer, kMsgDontSaveAnswer or
    // kMsgCancelAnswer and the reason.
    if (CVL2Pane* prompt = GetPaneBuilt(kPaneSavePrompt))
        return prompt->Show(1, 1, reason, nullptr);

    // Until that pane exists, the platform asks and its answer comes back the same way.
    fCString name;
    if (CQLRBackbone* backbone = GetBackbone())
        name = PaintingName(backbone->GetProjectInfo());
    fCString title(u"Do you want to save the changes to \u201C");
    title.Append(name);
    title.AppendText(u"\u201D?");
    const fCString text(u"Your changes will be lost if you don\u2019t save them.");
    MessageID answer = 0;
    switch (platform::AskSaveChanges(View(title), View(text))) {
    case platform::SaveChoice::kSave:
        answer = kMsgSaveAnswer;
        break;
    case platform::SaveChoice::kDontSave:
        answer = kMsgDontSaveAnswer;
        break;
    case platform::SaveChoice::kCancel:
        answer = kMsgCancelAnswer;
        break;
    case platform::SaveChoice::kUnavailable:
        // Nothing could be asked: the command must not go on as if it had been.
        return kErrObjectCreation;
    }
    return SendToInterfaceTarget(answer, this, reason);
}

void CQLRBackdrop::Quit()
{
    if (CAppBase* app = GetAppBase())
        app->DoSystemQuit();
}

error CQLRBackdrop::SaveAnswer(int32_t reason)
{
    if (error err = SavePainting(0, nullptr, 0))
        return err;
    switch (reason) {
    case kSaveReasonQuit: {
        // A save cancelled in its dialog leaves the painting modified: the quit stops
        // rather than losing the changes.
        int32_t modified = 0;
        if (!QueryModified(modified) && !modified)
            Quit();
        return kNoErr;
    }
    case kSaveReasonOpen:
        return OpenPainting(nullptr, 0);
    case kSaveReasonNew:
        mCommandPending = 0;
        return NewPainting(0);
    case kSaveReasonOpenImage:
        mCommandPending = 0;
        return OpenImageAsPainting(0);
    case kSaveReasonUpdateQuit: {
        mCommandPending = 0;
        int32_t modified = 0;
        if (QueryModified(modified) || modified)
            return kNoErr;
        SendToInterfaceTarget(kMsgUpdateInstall, this, 0);
        Quit();
        return kNoErr;
    }
    default:
        return kNoErr;
    }
}

error CQLRBackdrop::DontSaveAnswer(int32_t reason)
{
    switch (reason) {
    case kSaveReasonUpdateQuit:
        mCommandPending = 0;
        SendToInterfaceTarget(kMsgUpdateInstall, this, 0);
        [[fallthrough]];
    case kSaveReasonQuit: {
        int32_t unmodified = 0;
        if (error err = SendToDocumentTarget(kMsgModified, this, MessageArg(&unmodified)))
            return err;
        Quit();
        return kNoErr;
    }
    case kSaveReasonOpen:
        return OpenPainting(nullptr, 1);
    case kSaveReasonNew:
        return NewPainting(1);
    case kSaveReasonOpenImage:
        return OpenImageAsPainting(1);
    default:
        return kNoErr;
    }
}

// ---- the manual and the web pages --------------------------------------------------------------

void CQLRBackdrop::OpenManual()
{
    const fCString name = TableText(kStrManualName);
    const fCString languageFolder = LanguageFolder();
    if (IsMissing(name) || languageFolder.IsEmpty() || !fCFRelative(languageFolder, 0).Exists()) {
        ShowError(kErrStreamReadWrite, DocumentText(kStrCannotOpenHelp, u"The help could not be opened."));
        return;
    }
    auto candidate = [&](const fCString& folder) {
        fCString path(folder);
        path.AppendUnit(u':');
        path.Append(name);
        return fCFRelative(path, 0);
    };
    fCFRelative manual = candidate(languageFolder);
    if (!manual.Exists()) {
        CAppBase* app = GetAppBase();
        manual = candidate(app ? app->GetResourcesFolderName() : fCString(u"Resources"));
    }
    if (!manual.Exists()) {
        manual = fCFRelative(fCString(kFixedManual), 0);
        if (!manual.Exists()) {
            ShowError(kErrStreamReadWrite, manual.GetPath());
            return;
        }
    }
    // The manual is there: a failure is the viewer's, and the path lets the user open
    // it some other way.
    if (LaunchDocument(manual, fCString())) {
        fCString text;
        text.Format(DocumentText(kStrNoManualViewer, u"No program could open the manual. It is at %1$s"),
                    manual.GetPath());
        if (CAppBase* app = GetAppBase())
            app->ShowHeadedMessage(DocumentText(kStrManualNotShown, u"The manual could not be shown."), text);
    }
}

void CQLRBackdrop::OpenHelpFile()
{
    const fCFRelative help(TableText(kStrHelpFile), 0);
    if (error err = LaunchDocument(help, fCString()))
        ShowError(err, DocumentText(kStrCannotOpenHelp, u"The help could not be opened."));
}

void CQLRBackdrop::OpenWebPage()
{
    if (error err = OpenURL(TableText(kStrWebPage)))
        ShowError(err, DocumentText(kStrCannotOpenWebPage, u"The web page could not be opened."));
}

void CQLRBackdrop::OpenWebLink()
{
    OpenURL(TableText(kStrWebLink));
}
