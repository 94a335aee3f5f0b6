/*
 * Runs the painting program from its start-up to its quit. Initialize guards StartUp, which loads
 * provider texts, makes the backdrop and backbone, shows a splash, opens the first painting and
 * then frees the heartbeat. The document target and the interface target are the shared state:
 * work on the painting goes as messages to the first, and MainRoot finds the window's root through
 * the second. Quits pass through DoSystemQuit, which waits for start-up and for the save question.
 * When the program is terminated, unsaved work goes to a recovery copy, and a notice file tells of
 * it at the next start.
 */
#include "shell/CQLRApp.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/App/WindowLists.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Text/fCFont.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CSplashScreen.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2MenuBar.h"
#include "panes/PaneMessages.h"
#include "platform/EventLoop.h"
#include "platform/Translations.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

CQLRApp::CQLRApp()
{
    SetCreatorCode(FourCC("VELM"));
    SetResourcesFolderName(fCString(u"Resources"));
}

CQLRApp::~CQLRApp()
{
    // The target is cleared only if it still is this backbone, so another target stays in place.
    // It has to happen before the delete, or the target would point to a freed object.
    if (fCCmdTarget::GetDocumentTarget() == mBackbone)
        fCCmdTarget::SetDocumentTarget(nullptr);
    delete mBackbone;
    mBackbone = nullptr;
    DeleteLanguageFolders();
    delete mTabletState;
    mTabletState = nullptr;
}

error CQLRApp::Heartbeat()
{
    // The backbone gets the beat once it exists; until then the idle call is made directly. The
    // answer is kNoErr in both cases.
    if (mBackbone)
        mBackbone->PollUpdate();
    else
        CTickDue::Idle();
    return kNoErr;
}

// Gives the program's own data folder and creates it on first use. The result is built in a local
// reference, so the caller's folder is left as it was on failure.
error GetAppSupportFolder(fCFolderRef& folder)
{
    fCFolderRef data;
    // Errors are non-zero, so the || stops at the first failing call: the subfolder is appended
    // only to a folder that was found.
    if (GetApplicationSupportFolder(data) || data.AppendFolder(fCString(u"Velmora 2")))
        return kErrObjectCreation;
    if (!FolderExists(data) && data.Create())
        return kErrObjectCreation;
    folder = data;
    return kNoErr;
}

namespace {

// Strings of the start-up.
constexpr uint32_t kStrLanguageName = 3000000037;
constexpr uint32_t kStrExtraFontFile = 4054;
constexpr int32_t kExtraFontID = 4050;
constexpr char16_t kTextSupportFile[] = u"TextSupport.frf";
constexpr char16_t kTextSupportFont[] = u"VL2_Kabel";

bool IsMissingText(const fCString& text)
{
    // A text counts as missing when it starts with two percent signs: "%%12" does, "%5" does not.
    // An empty text does not count as missing, so callers that care test for it as well.
    return text.length >= 2 && text.data[0] == u'%' && text.data[1] == u'%';
}

// "Resources/<name>" of the program.
bool ResourceFile(const fCString& resources, const char16_t* name, fCFRef& file)
{
    // Only builds the reference; true does not mean that the file is there. Callers test Exists()
    // themselves.
    fCFolderRef folder;
    return !folder.SetFolderReference(resources, 0) && !folder.GetFileRef(fCString(name), file);
}

} // namespace

bool CQLRApp::FindLanguageOrResourceFile(const fCString& name, fCFRef& file) const
{
    fCFolderRef language;
    // The language's file wins over the one in the resources folder. A language folder with an
    // empty path is passed over, so the name is never looked up without a folder. The file
    // argument may hold a reference even when the answer is false, so use it only after true.
    if (!GetLanguageFolder(&language) && !language.GetPath().IsEmpty() && !language.GetFileRef(name, file) &&
        file.Exists())
        return true;
    fCFolderRef resources;
    return !resources.SetFolderReference(mResourcesFolderName, 0) && !resources.GetFileRef(name, file) &&
           file.Exists();
}

error CQLRApp::LoadTextSupportFonts()
{
    // Both fonts are optional: a file that is not there is skipped without an error. A file that
    // is there but cannot be opened or read stops the loading, and LoadResourceFiles passes that
    // error on.
    fCFRef support;
    if (FindLanguageOrResourceFile(fCString(kTextSupportFile), support)) {
        fCFile file;
        if (error err = file.Open(support, fCFile::kRead))
            return err;
        if (error err = fCFont::CreateFromResName(fCString(kTextSupportFont), &file, nullptr))
            return err;
    }
    const fCString extra = GetStringTable()->GetString(kStrExtraFontFile, 0);
    // The file name comes from the string table, so it must be a single name without folders
    // before it is joined to the resources folder.
    if (!IsMissingText(extra) && IsSingleComponentName(extra)) {
        fCFRef fontFile;
        if (ResourceFile(mResourcesFolderName, extra.data, fontFile) && fontFile.Exists()) {
            fCFile file;
            if (error err = file.Open(fontFile, fCFile::kRead))
                return err;
            if (error err = fCFont::CreateFromRes(kExtraFontID, &file, nullptr))
                return err;
        }
    }
    return kNoErr;
}

error CQLRApp::LoadResourceFiles()
{
    if (FindLanguages())
        return kErrObjectCreation;
    if (error err = CApp::LoadResourceFiles())
        return err;
    if (error err = LoadTextSupportFonts())
        return err;
    // A missing language list is not an error: the list is just not built.
    if (CTextList* languages = CTextList::CreateFromRes(kLanguageListID))
        BuildLanguageList(languages);
    return kNoErr;
}

error CQLRApp::NewMainBackdrop(CBackdrop*& root)
{
    // On success the caller owns the root, also when its resource was not found. On any other
    // failure the root is deleted and the caller's pointer set to null, so there is nothing left
    // to free.
    root = new CQLRBackdrop;
    if (!root)
        return kErrOutOfMemory;
    fCStream* stream = nullptr;
    CResourceIndex* index = nullptr;
    error err = LocateResourceChunkByName(root, kBackdropTypeID, fCString(kMainBackdropName), stream, index);
    // Without its resource the window keeps the plain background.
    if (err == kErrResourceNotFound)
        return kNoErr;
    if (!err)
        err = root->ReadData(stream);
    if (err) {
        delete root;
        root = nullptr;
    }
    return err;
}

namespace {

// The splash's resource file and layout, its title and note, and the provider's files.
constexpr char16_t kSplashFile[] = u"splash.frf";
constexpr int32_t kSplashLayoutID = 108201;
constexpr int32_t kSplashNoteID = 108202;
constexpr int32_t kSplashStatusID = 108203;
constexpr char16_t kProviderStringFile[] = u"provider.fsf";
constexpr char16_t kProviderResourceFile[] = u"provider.frf";
// The maker's addresses that a provider's texts replace.
constexpr uint32_t kStrMakerSupportEmail = 3000000530;
constexpr uint32_t kStrMakerSupportPage = 3000000531;
constexpr uint32_t kStrMakerWebAddress = 3000000532;
// The name of a new painting.
constexpr uint32_t kStrNewPaintingName = 3000000006;
// Shown when a painting to open is not there, and when it cannot be opened for a
// reason that the open has not told.
constexpr uint32_t kStrPaintingNotFound = 3000000020;
constexpr uint32_t kStrCannotOpenPainting = 3000000013;
// Shown when the quit cannot ask whether to save the changes.
constexpr uint32_t kStrCannotAskToSave = 3000000303;
// The title of the notice of the recovery copies a terminating signal left.
constexpr uint32_t kStrRecoveredWork = 3000001340;
// The notice's window title.
constexpr uint32_t kStrRecoveredTitle = 3000002500;
constexpr char16_t kRecoveryFolder[] = u"Recovered";
constexpr char16_t kRecoveryNoticeFile[] = u"recovered.prs";
// The notice file is a few paths: a longer one is not the program's.
constexpr int64_t kMaxNoticeBytes = 1 << 20;

// The paths the notice file holds: UTF-16LE texts, each ended by a zero unit.
std::vector<fCString> ReadNotice(const fCString& path)
{
    // Every failure (no path, no file, a size out of range, a failed read) gives an empty list.
    // Callers therefore treat an unreadable notice like none at all.
    std::vector<fCString> paths;
    fCFile file;
    if (path.IsEmpty() || file.Open(fCFRef(path), fCFile::kRead))
        return paths;
    const int64_t size = file.GetEOF();
    if (size <= 0 || size > kMaxNoticeBytes)
        return paths;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (file.ReadBytes(bytes.data(), size))
        return paths;
    fCString text;
    // Two bytes make one unit, low byte first: 0x41 0x00 gives 0x0041, "A". The test on i + 1
    // drops an odd last byte, and a last text without its zero unit is dropped too.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit) {
            text.AppendUnit(unit);
            continue;
        }
        // Two zero units in a row would give an empty path, which is left out.
        if (!text.IsEmpty())
            paths.push_back(text);
        text = fCString();
    }
    return paths;
}

error WriteNotice(const fCString& path, const std::vector<fCString>& paths)
{
    // The file is written whole, so the list must already hold the older entries that are to stay.
    // The layout has to match what ReadNotice takes apart, and the first failed write ends the
    // save with its error.
    return SaveFileDurably(path, false, [&](fCStream& stream) -> error {
        for (const fCString& entry : paths) {
            for (int32_t j = 0; j < entry.length; ++j) {
                if (error err = stream.WriteUShort(uint16_t(entry.data[j])))
                    return err;
            }
            if (error err = stream.WriteUShort(0))
                return err;
        }
        return kNoErr;
    });
}

// A free name for the painting's recovery copy in the folder: its name, then with
// " 2", " 3" ... before the extension.
fCString RecoveryCopyPath(const fCFolderRef& folder, const fCString& name)
{
    // A name that is empty or is not a single path component becomes "Untitled", so the copy stays
    // directly in the given folder.
    const fCString base = !name.IsEmpty() && IsSingleComponentName(name) ? name : fCString(u"Untitled");
    // For "Cat" the tries are "Cat.vlm", "Cat 2.vlm" and so on up to "Cat 999.vlm". If all are
    // taken the answer is an empty path, which the caller reads as no copy. The name is joined
    // straight to the folder's path, which must therefore end in a separator.
    for (int32_t n = 1; n < 1000; ++n) {
        fCString path = folder.GetPath();
        path.Append(base);
        if (n > 1) {
            path.AppendUnit(u' ');
            path.Append(fCString(std::to_string(n).c_str()));
        }
        path.AppendText(u".vlm");
        if (!fCFRef(path).Exists())
            return path;
    }
    return fCString();
}

} // namespace

CQLRBackdrop* CQLRApp::MainRoot() const
{
    // Null when there is no interface target or it is of another type. Ask again after anything
    // that runs events instead of keeping the pointer, since the window and its root can go away
    // meanwhile.
    return dynamic_cast<CQLRBackdrop*>(fCCmdTarget::GetInterfaceTarget());
}

error CQLRApp::Initialize(const fCString& documentPath)
{
    // A quit asked for while the windows are being made and shown (the window system
    // runs events inside a show) would delete them under the start-up: it waits.
    mStarting = 1;
    const error err = StartUp(documentPath);
    mStarting = 0;
    // mStarting must be back at 0 here, or DoSystemQuit would only put the quit off again. The
    // recovery notice is shown after a start that succeeded with no quit waiting; otherwise its
    // file stays for the next start.
    if (mQuitAfterStart) {
        mQuitAfterStart = 0;
        DoSystemQuit();
    } else if (!err) {
        ShowRecoveryNotice();
    }
    return err;
}

fCString CQLRApp::RecoveryNoticePath()
{
    fCFolderRef folder;
    // An empty path stands for no folder; ReadNotice answers it with an empty list.
    if (GetAppSupportFolder(folder))
        return fCString();
    fCString path = folder.GetPath();
    path.AppendText(kRecoveryNoticeFile);
    return path;
}

void CQLRApp::KeepWorkForTermination()
{
    if (mTerminating)
        return;
    // Set before the work, so a second call does nothing. DoSystemQuit also reads it to avoid
    // saving the preferences twice.
    mTerminating = 1;
    int32_t modified = 0;
    CProjectInfo* project = nullptr;
    // The queries return an error code, so the negated call means that the document answered.
    // Without a backbone, an answer or changes, no copy is made.
    if (mBackbone && !fCCmdTarget::QueryDocumentTarget(kMsgModified, this, MessageArg(&modified)) &&
        modified) {
        fCCmdTarget::QueryDocumentTarget(kMsgProjectInfo, this, MessageArg(&project));
        fCFolderRef folder;
        fCString copy;
        // The recovery folder is created only if it does not exist yet. Any failure in this chain
        // leaves the copy's path empty, and the save below is skipped.
        if (!GetAppSupportFolder(folder) && !folder.AppendFolder(fCString(kRecoveryFolder)) &&
            (folder.Exists() || !CreateFolder(folder)))
            copy = RecoveryCopyPath(folder, project ? project->name : fCString());
        // The notice is written only after the copy was saved, so it does not name a painting that
        // was never kept.
        if (!copy.IsEmpty() && !SaveDocumentCopy(mBackbone->GetDocumentHost(), copy)) {
            const fCString notice = RecoveryNoticePath();
            // Older entries are read first and written back with the new one, because a notice
            // from an earlier termination may not have been shown yet.
            std::vector<fCString> paths = ReadNotice(notice);
            paths.push_back(copy);
            WriteNotice(notice, paths);
        }
    }
    // Preferences are saved whether or not there was a painting to keep.
    if (CQLRBackdrop* root = MainRoot())
        root->SavePreferences();
}

void CQLRApp::ShowRecoveryNotice()
{
    const fCString notice = RecoveryNoticePath();
    const std::vector<fCString> paths = ReadNotice(notice);
    // The paths are already in memory, so the file can go before the alert opens. The notice is
    // thus shown once, even if the program ends while the alert is up.
    if (!notice.IsEmpty())
        DeleteFile(fCFRef(notice));
    if (paths.empty())
        return;
    fCString detail;
    for (const fCString& entry : paths) {
        if (!detail.IsEmpty())
            detail.AppendUnit(u'\n');
        detail.Append(entry);
    }
    const fCString title =
        DocumentText(kStrRecoveredWork, u"Velmora was ended with unsaved changes. They were kept in:");
    // These guards last until the function returns, so they cover the whole time the alert is
    // open.
    CHideAllCursors hidden;
    CShowSystemCursor shown;
    CSuspendHeartbeat suspended;
    ShowStandardAlert(detail, title, DocumentText(kStrRecoveredTitle, u"Recovered Painting"));
}

error CQLRApp::StartUp(const fCString& documentPath)
{
    if (error err = mPendingDocument.Assign(documentPath))
        return err;
    // The table's own language name picks its language's string id.
    const fCString own = GetStringTable()->GetString(kStrLanguageName, 0);
    // The loop does not stop at a match, so of several equal names the last id wins. With a
    // missing own name it does not run at all and mLanguageResourceID keeps its value.
    for (uint32_t id = kFirstLanguageStringID; id <= kLastLanguageStringID && !IsMissingText(own); ++id) {
        if (GetStringTable()->GetString(id, 0) == own)
            mLanguageResourceID = id;
    }
    // Must come before the splash is made, since the splash takes its texts from the string table
    // that this call changes.
    LoadProviderStrings();
    // The toolkit's dialogs and shortcut names in the interface's language.
    platform::LoadToolkitTranslations(
        std::u16string_view(mRunLanguage.GetText(), size_t(mRunLanguage.GetLength())));

    CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
    CBackdrop* root = nullptr;
    if (error err = NewMainBackdrop(root)) {
        ShowErrorMessage(err, fCString(u"Error getting Velmora Backdrop from resources."));
        return err;
    }
    if (!mBackbone) {
        mBackbone = new CQLRBackbone;
        if (!mBackbone) {
            delete root;
            return kErrObjectCreation;
        }
    }
    // From here MainRoot finds the new root. The failure paths below therefore clear the interface
    // target before they delete the root.
    fCCmdTarget::SetDocumentTarget(mBackbone);
    fCCmdTarget::SetInterfaceTarget(root);

    CImWidget* content = nullptr;
    if (error err = MakeSplashContent(content)) {
        fCCmdTarget::SetInterfaceTarget(nullptr);
        delete root;
        return err;
    }
    mSplash = CSplashScreen::Open(content, nullptr, nullptr, 1, 1);
    if (mSplash) {
        // The window's address is kept apart from the splash object so that SplashIsOpen can look
        // it up without touching a splash that may already be gone.
        mSplashWindow = mSplash->GetWindow();
        mSplash->ShowWindow(1);
    } else {
        // No splash was opened, so the content still belongs to this function. Start-up goes on
        // without it.
        delete content;
    }

    if (error err = CreateMainWindow(root, -1, 6, fCRPoint(1024, 768), fCRPoint(-1, -1), nullptr, 1)) {
        ShowErrorMessage(err, fCString(u"Error creating a new Velmora window."));
        fCCmdTarget::SetInterfaceTarget(nullptr);
        CloseSplash();
        // On failure the window has handed its given root back.
        delete root;
        return err;
    }
    if (CAppWindow* window = GetMainWindow())
        window->SetSysKeyOverride(1);
    // The splash stays in front of the main window while it shows.
    if (SplashIsOpen())
        mSplash->ShowWindow(1);
    // The window's menu bar takes its height once the window is shown: the first
    // painting is made for the view as it then is.
    // A quit can come in that pass and close the window with its root.
    RunEventLoopOnce();
    // The local root may be freed by now, so it is not used again below; each later step asks
    // MainRoot. Ending here is not an error.
    if (IsClosing() || !MainRoot()) {
        CloseSplash();
        return kNoErr;
    }
    // The error is held back until the splash is closed and the main window shown; it does not
    // make start-up fail.
    const error opened = OpenFirstDocument(documentPath);
    if (CQLRBackdrop* ready = MainRoot())
        ready->Update();
    RunEventLoopOnce();
    // The timer starts after the painting was opened, so the splash stays for the full time on top
    // of however long the opening took.
    CTimer shown;
    WaitShowingWindows(shown, kSplashMilliseconds);
    CloseSplash();
    if (CAppWindow* window = GetMainWindow())
        window->Show(1);
    ResumeHeartbeat();
    // A painting that is not there or did not open is told of as File > Open tells
    // of it, over the finished window and the painting made in its place; not when
    // a terminating signal came meanwhile, which ends the program once start-up is
    // over (an alert would hold it).
    if (opened && !IsClosing() && MainRoot() && !mTerminateAfterStart)
        CQLRBackdrop::ShowOpenError(opened, documentPath);
    return kNoErr;
}

bool CQLRApp::SplashIsOpen() const
{
    // Only addresses are compared with the registered windows; mSplashWindow is not dereferenced,
    // so a stale pointer does no harm here.
    for (int32_t i = 0; mSplash && mSplashWindow && i < gWindowRegistry->GetCount(); ++i) {
        if ((*gWindowRegistry)[i] == mSplashWindow)
            return true;
    }
    return false;
}

void CQLRApp::CloseSplash()
{
    // A quit during start-up closes every window, the splash's too.
    if (SplashIsOpen())
        mSplash->CloseWindow();
    // Both pointers are cleared even if the window was already closed, which makes a second call
    // do nothing.
    mSplash = nullptr;
    mSplashWindow = nullptr;
}

namespace {

// When set, it replaces the event handling in WaitShowingWindows. The loop there still ends by the
// timer alone, so a step has to return.
CQLRApp::WaitStep gWaitStep = nullptr;

} // namespace

void CQLRApp::SetWaitStep(WaitStep step)
{
    gWaitStep = step;
}

void CQLRApp::WaitShowingWindows(const CTimer& timer, uint32_t ms)
{
    // The windows are drawn while the program waits; clicks and keys wait their turn.
    while (timer.GetElapsed() < ms) {
        // Each pass waits at most 10 ms, and less near the end: with 1000 ms asked and 995 gone it
        // is 5. If the time runs out between the test and the subtraction, the unsigned difference
        // wraps to a huge number, which the minimum cuts to 10.
        if (gWaitStep)
            gWaitStep();
        else
            platform::ProcessPendingEventsWithoutInput(
                int32_t(std::min<uint32_t>(ms - timer.GetElapsed(), 10)));
    }
}

error CQLRApp::MakeSplashContent(CImWidget*& content)
{
    // Stays null until all is built, so on an error the caller has nothing to free. On success the
    // caller owns the content.
    content = nullptr;
    fCFRef splashFile;
    if (!ResourceFile(mResourcesFolderName, kSplashFile, splashFile) || !splashFile.Exists())
        return kErrResourceNotFound;
    fCFile file;
    if (error err = file.Open(splashFile, fCFile::kRead))
        return err;
    CImWidget* splash = CImWidget::NewFromRes(kSplashLayoutID, &file, nullptr);
    if (!splash)
        return kErrResourceNotFound;
    // The texts in the language, sized for its words.
    const int32_t language = GetLanguageResourceID();
    // Zero means that the layout's own text height is kept.
    int32_t pixels = 0;
    if (language == int32_t(3000000039) || language == int32_t(3000000040))
        pixels = 16;
    else if (language == int32_t(3000000044))
        pixels = 14;
    for (int32_t id : {kSplashNoteID, kSplashStatusID}) {
        auto* text = dynamic_cast<CTxWidget*>(splash->FindWidgetByID(id));
        if (!text)
            continue;
        // Each text is handled by itself: one the layout lacks is skipped, and one missing from
        // the table keeps the layout's words but still gets the height.
        const fCString own = GetStringTable()->GetString(uint32_t(id), 0);
        if (!IsMissingText(own))
            text->SetString(own, 1, 0);
        if (pixels)
            text->SetFontPixelHeight(pixels, 1, 0);
    }
    // The logo is an extra: whatever goes wrong with it, the splash is still used.
    AddProviderLogo(splash);
    content = splash;
    return kNoErr;
}

void CQLRApp::AddProviderLogo(CWidget* content)
{
    fCFRef providerFile;
    if (!content || !ResourceFile(mResourcesFolderName, kProviderResourceFile, providerFile) ||
        !providerFile.Exists())
        return;
    fCFile file;
    if (file.Open(providerFile, fCFile::kRead))
        return;
    std::unique_ptr<CImage> logo(CImage::NewFromRes(fCString(u"OEM_LogoIm"), &file, nullptr));
    if (!logo || logo->GetWidth() <= 0 || logo->GetHeight() <= 0)
        return;
    // Fitted into 155 × 55, keeping its aspect.
    const double scale = std::max(logo->GetWidth() / 155.0, logo->GetHeight() / 55.0);
    // The larger ratio rules. A logo of 310 × 55 has ratios 2 and 1, so the scale is 2 and the
    // size 155 × 28 (27.5 rounded up). Smaller logos are enlarged the same way: 31 × 11 becomes
    // 155 × 55. The lower limit of 1 keeps a very flat or narrow logo from losing a dimension.
    const int32_t width = std::max(1, int32_t(logo->GetWidth() / scale + 0.5));
    const int32_t height = std::max(1, int32_t(logo->GetHeight() / scale + 0.5));
    auto* widget = new CImWidget;
    if (!widget)
        return;
    widget->SetSize(width, height, 0);
    // Centres the logo on the height 38, whatever its own height: 28 high starts at 24, 55 high at
    // 11.
    widget->SetPosition(11, 38 - height / 2, 0);
    // The widget is deleted here only if it could not be added; after that the content owns it.
    if (content->AddChild(widget, 0)) {
        delete widget;
        return;
    }
    auto* scaled = new CImage(width, height);
    // The checks run in order and stop at the first failure, after which the image is still ours
    // to delete. Once SetImage succeeds the widget holds it.
    if (scaled &&
        (!scaled->GetWidth() || ScaleImage(scaled, logo.get(), 1) || widget->SetImage(scaled, 0, 0)))
        delete scaled;
    widget->SetVisible(1, 0);
    if (auto* shadow = new CWidgetEffectShadow) {
        shadow->SetOffset(fCPoint(2, 2), 0);
        shadow->SetRadius(5.0f, 0);
        shadow->SetOpacity(140, 0);
        if (widget->AttachEffect(shadow, 0, 0))
            delete shadow;
    }
}

// ---- provider texts ----------------------------------------------------------------------

bool CQLRApp::ApplyProviderText(fCString& text, const fCString& defaultText, const fCString& providerText)
{
    // Returns true only if the text was changed. An empty provider text is not refused: it cuts
    // the default out of the text.
    if (IsMissingText(text) || text.IsEmpty() || IsMissingText(providerText))
        return false;
    // With no default to look for, the provider's text takes the place of the whole text.
    if (defaultText.IsEmpty()) {
        text = providerText;
        return true;
    }
    const int32_t at = text.Find(0, defaultText);
    if (at < 0)
        return false;
    // Only the first occurrence is replaced. "Ask X now" with default "X" and provider "Yz": found
    // at 4, so "Ask " + "Yz" + the 9 - 4 - 1 = 4 units " now" give "Ask Yz now".
    fCString replaced = text.Left(at);
    replaced.Append(providerText);
    replaced.Append(text.Mid(at + defaultText.length, text.length - at - defaultText.length));
    text = replaced;
    return true;
}

void CQLRApp::ReplaceProviderText(uint32_t id, const fCString& defaultText, const fCString& providerText)
{
    fCString text = GetStringTable()->GetText(id);
    // The table is written only when something was replaced, so an untouched string keeps its
    // entry.
    if (ApplyProviderText(text, defaultText, providerText))
        GetStringTable()->SetString(id, text);
}

void CQLRApp::LoadProviderStrings()
{
    fCFRef providerFile;
    // Having no provider file is the plain case: the maker's texts stay as they are. A file that
    // cannot be opened or loaded ends the same way, without a message.
    if (!FindLanguageOrResourceFile(fCString(kProviderStringFile), providerFile))
        return;
    fCFile file;
    if (file.Open(providerFile, fCFile::kRead))
        return;
    fCStringTable provider(1);
    if (provider.Load(&file, fCStringTable::kFirstWins))
        return;
    // One replacement: the provider's text under key takes the place of the text defaultID inside
    // the string id. An id may stand in several rows, as 3000000307 does, since each row works on
    // what the rows before it left.
    struct Row
    {
        const char16_t* key;
        uint32_t defaultID;
        uint32_t id;
    };
    // The maker's support address in every text that names it, its support page and
    // its web address.
    static constexpr Row kRows[] = {
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000279},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000278},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000026},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000307},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000480},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000485},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000486},
        {u"OEM_SupportEmail", kStrMakerSupportEmail, 3000000508},
        {u"OEM_SupportPage", kStrMakerSupportPage, 3000000028},
        {u"OEM_SupportPage", kStrMakerWebAddress, 3000000307},
    };
    for (const Row& row : kRows) {
        // The default is read from the table again for each row. This works because no row changes
        // a string that serves as a default; a new row has to keep to that.
        const fCString defaultText = GetStringTable()->GetText(row.defaultID);
        if (IsMissingText(defaultText))
            continue;
        ReplaceProviderText(row.id, defaultText, provider.GetString(fCString(row.key), 0));
    }
}

error CQLRApp::OpenFirstDocument(const fCString& path)
{
    CQLRBackdrop* root = MainRoot();
    error err = kNoErr;
    // The error is remembered, but a new painting is still made below, so the window has a
    // document either way.
    if (!path.IsEmpty() && !fCFRef(path).Exists()) {
        err = kErrFileNotFound;
    } else if (!path.IsEmpty()) {
        CProjectInfo info;
        info.filePath = path;
        info.name = fCFRef(path).GetFileTitle();
        {
            CHideAllCursors hidden;
            err = fCCmdTarget::SendToDocumentTarget(kMsgOpenDocument, root, MessageArg(&info));
        }
        if (!err)
            return kNoErr;
    }
    CProjectInfo info;
    // The new painting is as large as the canvas view: edges at 200 and 1000 give a width of 800.
    // Without a root or view, the size that CProjectInfo starts with is used.
    if (CWidget* view = root ? root->GetCanvasView() : nullptr) {
        info.width = view->GetRect().right - view->GetRect().left;
        info.height = view->GetRect().bottom - view->GetRect().top;
    }
    info.name = DocumentText(kStrNewPaintingName, u"Untitled");
    fCCmdTarget::SendToDocumentTarget(kMsgNewProject, root, MessageArg(&info));
    // Tells only how the asked-for path fared; the result of making the new painting is not passed
    // on.
    return err;
}

int32_t CQLRApp::ShowErrorMessage(error code, const fCString& detail)
{
    // The heading's string id is 110000 plus the error code, so code 5 would use 110005. An error
    // without such a string shows nothing. The result is 0 either way and does not tell whether an
    // alert appeared.
    const fCString title = GetStringTable()->GetString(uint32_t(110000 + code), 0);
    if (IsMissingText(title))
        return 0;
    return ShowHeadedMessage(title, detail);
}

int32_t CQLRApp::ShowHeadedMessage(const fCString& heading, const fCString& detail)
{
    CHideAllCursors hidden;
    CShowSystemCursor shown;
    CSuspendHeartbeat suspended;
    ShowStandardAlert(detail, heading);
    return 0;
}

bool CQLRApp::MayQuit()
{
    int32_t modified = 0;
    // A query that fails counts as nothing to save, for example when there is no painting to
    // answer it. True therefore means that the quit may go on at once.
    if (fCCmdTarget::QueryDocumentTarget(kMsgModified, this, MessageArg(&modified)) || !modified)
        return true;
    // The save question needs the window's root. Without it the quit is refused rather than
    // dropping the changes.
    if (!MainRoot()) {
        ShowErrorMessage(kErrBadParam, DocumentText(kStrCannotAskToSave, u"The changes could not be saved."));
        return false;
    }
    if (error err = fCCmdTarget::SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonQuit)) {
        ShowErrorMessage(err, DocumentText(kStrCannotAskToSave, u"The changes could not be saved."));
        return false;
    }
    // The prompt has taken over; its answer quits when the changes are dealt with.
    return false;
}

error CQLRApp::ExitApp()
{
    return MayQuit() ? 2 : 0;
}

void CQLRApp::DoSystemQuit()
{
    // Initialize makes the call again once start-up is over.
    if (mStarting) {
        mQuitAfterStart = 1;
        return;
    }
    // MayQuit can run events and bring another quit in here. With mQuitting set, that inner call
    // skips the question and goes on with the quit. The flag is cleared right after, so a refused
    // quit is asked about afresh next time.
    if (!IsClosing() && !mQuitting) {
        mQuitting = 1;
        const bool quit = MayQuit();
        mQuitting = 0;
        if (!quit)
            return;
    }
    // The settings are kept for the next start whenever the quit goes on (a
    // terminating signal has saved them already).
    if (CQLRBackdrop* root = MainRoot(); root && !mTerminating)
        root->SavePreferences();
    CApp::DoSystemQuit();
}

int32_t CQLRApp::PlatformMessage(const sAppEvent& event)
{
    if (!COSMenuManager::IsMenuEvent(event))
        return 0;
    CQLRBackdrop* root = MainRoot();
    COSMenuManager* manager = root && root->GetMenuBar() ? root->GetMenuBar()->GetOSMenuManager() : nullptr;
    // A menu's event with no menu bar behind it is taken, so nothing else acts on it.
    return manager ? manager->HandleEvent(event) : 2;
}

error CQLRApp::OSFilesDropped(const fCArray<fCString>& paths)
{
    // Only the first dropped path that exists is opened and the rest are ignored. If none exists,
    // or the list is empty, the message is shown, and the drop still counts as handled.
    for (int32_t i = 0; i < paths.count; ++i) {
        if (fCFRef(paths[i]).Exists()) {
            OpenInMainWindow(paths[i]);
            return kNoErr;
        }
    }
    ShowErrorMessage(kErrBadParam, DocumentText(kStrPaintingNotFound, u"The painting could not be found."));
    return kNoErr;
}

void CQLRApp::OpenInMainWindow(const fCString& path)
{
    if (!fCFRef(path).Exists()) {
        ShowErrorMessage(kErrBadParam,
                         DocumentText(kStrPaintingNotFound, u"The painting could not be found."));
        return;
    }
    // The root tells what went wrong with the painting itself, once; it answers what
    // kept it from trying (the save question that could not be asked).
    CQLRBackdrop* root = MainRoot();
    // Having no root is treated as an error of its own, so the user gets a message instead of
    // silence.
    if (const error err = root ? root->OpenPainting(&path, 0) : kErrObjectCreation)
        ShowErrorMessage(err, DocumentText(kStrCannotOpenPainting, u"The painting could not be opened."));
}

error CQLRApp::CreateTabletState()
{
    // The state is made once; later calls return at once and send nothing.
    if (mTabletState)
        return kNoErr;
    mTabletState = new CTabletState();
    if (!mTabletState)
        return kErrOutOfMemory;
    const error err = mTabletState->Open();
    // The document is told even when Open failed. It gets 1 only if mTabletFlag is set, otherwise
    // 0, and the error is returned afterwards.
    int32_t tablet = mTabletState && mTabletFlag ? 1 : 0;
    fCCmdTarget::SendToDocumentTarget(kMsgTabletInput, this, MessageArg(&tablet));
    return err;
}

error CQLRApp::Broadcast(MessageID id, void* sender, int64_t arg)
{
    if (id == kMsgDocumentsOpened && arg) {
        // For this message the argument carries the address of an fCString, which is read during
        // the call.
        const fCString& path = *MessageArgPointer<fCString>(arg);
        // The path is recorded in any case but opened only if the main root exists. The answer 1
        // ends the handling here, so the base class does not see the message.
        mPendingDocument.Assign(path);
        if (MainRoot() && !path.IsEmpty())
            OpenInMainWindow(path);
        return 1;
    }
    return CApp::Broadcast(id, sender, arg);
}
