#include "Fennik/App/CAppBase.h"

#include <cstdio>
#include <string>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/WindowLists.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/fSinCos.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFTypeList.h"
#include "platform/AppLocation.h"
#include "platform/FontLibrary.h"

CAppBase::CAppBase()
{
    gApp = this;
    gResources = this;
    gPipeHost = this;
    BuildSinCosTable();
    // Without a font library the program still starts; text then draws nothing.
    StartFontLibrary();
    std::u16string folder = platform::AppFolder();
    BuildFolderPaths(folder, mContentsPath, mAppFolderPath);
}

CAppBase::~CAppBase()
{
    // The quit sequence has closed the windows before main returned.
    mMainWindow = nullptr;
    DeleteAllSockets();
    if (gPipeHost == this)
        gPipeHost = nullptr;
    // Resource objects go while the application they may call still exists.
    for (CResourcePool& pool : mResourcePools)
        pool.DeleteAll();
    mStringTable.Clear();
    StopFontLibrary();
    fCFTypeList::FreeCustomTypes();
    if (gResources == this)
        gResources = nullptr;
    if (gApp == this)
        gApp = nullptr;
}

int32_t CAppBase::SendMessage(MessageID id, void* sender, int64_t arg)
{
    if (int32_t answer = Broadcast(id, sender, arg))
        return answer;
    if (int32_t answer = BroadcastToListeners(id, sender, arg))
        return answer;
    if (mMainWindow && mMainWindow->GetRootWidget())
        return mMainWindow->GetRootWidget()->DispatchMessage(id, sender, arg);
    return 0;
}

CAppBase* GetAppBase()
{
    return dynamic_cast<CAppBase*>(gApp);
}

int32_t QuitApplication()
{
    if (CAppBase* app = GetAppBase())
        app->DoSystemQuit();
    return 0;
}

const uint8_t* DebugAssert(const char* file, int32_t line)
{
    // The text is formatted with its bound and cut to what one length byte can count.
    thread_local uint8_t buffer[300];
    int written = std::snprintf(reinterpret_cast<char*>(buffer + 1), sizeof buffer - 1,
                                "Debug Assert: File:  %s   Line: %d\n", file ? file : "(null)", int(line));
    size_t length = written < 0 ? 0 : size_t(written);
    if (length > 255)
        length = 255;
    buffer[0] = uint8_t(length);
    return buffer;
}

error CAppBase::StartFontLibrary()
{
    return platform::StartFontLibrary() ? kNoErr : kErrObjectCreation;
}

void CAppBase::StopFontLibrary()
{
    platform::StopFontLibrary();
}

error CAppBase::RegisterNamedValue(const char* name, int32_t value)
{
    sNamedValue entry;
    entry.value = value;
    if (error err = entry.name.Assign(name))
        return err;
    return mNamedValues.Add(entry);
}

// ---- tick and window registry ----------------------------------------------------------

namespace {

// A registry walk of one tick: it reaches at most the windows registered when the
// tick began and reads the registry again before every window, so a window that
// closes during the walk is never touched again (later ones may then be skipped until
// the next tick).
template <typename Visit>
error ForEachWindow(int32_t limit, Visit visit)
{
    for (int32_t i = 0; i < limit && i < gWindowRegistry->GetCount(); ++i) {
        if (error err = visit((*gWindowRegistry)[i]))
            return err;
    }
    return kNoErr;
}

} // namespace

error CAppBase::OnTick(int32_t /*unused*/)
{
    // Each step says when it next needs a tick (see CTickDue). The cursor and the
    // rollover follow the mouse, whose moves wake the loop, so they ask for nothing.
    CTickDue::Begin();
    UpdateCustomCursor();
    if ((++mTickCounter & 0xFF) == 0)
        CleanUpFinishedSounds();
    // Playing sounds are cleaned up on the tick count: keep counting while any is listed.
    if (mAudioManager.GetInstanceCount() > 0)
        CTickDue::Now();
    int32_t windows = gWindowRegistry->GetCount();
    if (IsUpdatePending() && mMainWindow && windows > 0) {
        ForEachWindow(windows, [](CWindowBase* window) {
            window->OnPaint();
            return kNoErr;
        });
    }
    if (mClosing)
        return kNoErr;
    if (mSocketPolling) {
        PollSockets();
        CTickDue::Now();
    }
    if (!mHeartbeatActive)
        return kErrHandled;
    // An application heartbeat that does not say when it next needs a tick needs the next one.
    const uint32_t answers = CTickDue::Answers();
    const error beat = Heartbeat();
    if (CTickDue::Answers() == answers)
        CTickDue::Now();
    if (beat)
        return beat;
    // The application's heartbeat may have closed the main window or windows.
    if (!mMainWindow || windows == 0)
        return kNoErr;
    if (error err = ForEachWindow(windows, [](CWindowBase* window) { return window->RefreshRollover(); }))
        return err;
    return ForEachWindow(windows, [](CWindowBase* window) {
        // A window whose heartbeat does not say when it next needs a tick needs the next one.
        const uint32_t before = CTickDue::Answers();
        const error err = window->OnHeartbeat();
        if (CTickDue::Answers() == before)
            CTickDue::Now();
        return err;
    });
}

error CAppBase::RunOneTick()
{
    RunEventLoopOnce();
    error err = OnTick(0);
    return err == kErrHandled ? kNoErr : err;
}

error CAppBase::RegisterWindow(CWindowBase* window, int32_t add)
{
    fCArray<CWindowBase*>& registry = *gWindowRegistry;
    if (add)
        return registry.Add(window);
    for (int32_t i = registry.GetCount() - 1; i >= 0; --i) {
        if (registry[i] == window)
            registry.RemoveAt(i);
    }
    return kNoErr;
}

// ---- main window ---------------------------------------------------------------------------

CAppWindow* CAppBase::CreateAppWindow()
{
    return new CAppWindow();
}

namespace {

// The title a main window gets: the given 8-bit text, else the root's name.
fCString WindowTitleFor(const char* title, fCWindowRoot* root)
{
    if (title)
        return fCString(title);
    return root ? root->GetRootName() : fCString();
}

// The steps after the platform window exists: the interface, then the window shown.
// The root is the caller's or, when it gave none, the one the window made; on failure
// the caller's root is detached (the caller keeps it), a made one stays the window's.
error FinishMainWindow(CAppWindow* window, fCWindowRoot* given)
{
    fCWindowRoot* root = window->GetRootWidget();
    error err = root ? root->SetupInterface() : kNoErr;
    if (!err) {
        if (root)
            root->EnableBlit();
        err = window->Show(1);
    }
    if (err && given)
        window->SetRootWidget(nullptr, 0);
    return err;
}

} // namespace

error CAppBase::CreateMainWindow(fCWindowRoot* root, int32_t /*extra*/, int32_t width, int32_t height,
                                 const char* title, int32_t windowed)
{
    CAppWindow* window = CreateAppWindow();
    if (!window)
        return kErrOutOfMemory;
    mMainWindow = window;
    if (width == 0 && height == 0 && root) {
        float layoutWidth = 0.0f, layoutHeight = 0.0f;
        root->GetLayoutSize(layoutWidth, layoutHeight);
        width = int32_t(layoutWidth);
        height = int32_t(layoutHeight);
    }
    fCString text = WindowTitleFor(title, root);
    if (!windowed)
        window->SetFullScreenMode(1);
    window->SetRootWidget(root, 1);
    if (!window->MakeWindow(width, height, text)) {
        if (root)
            window->SetRootWidget(nullptr, 0);
        return kErrGeneric;
    }
    return FinishMainWindow(window, root);
}

error CAppBase::CreateMainWindow(fCWindowRoot* root, int32_t /*extra*/, int32_t placement,
                                 const fCRPoint& size, const fCRPoint& position, const char* title,
                                 int32_t windowed)
{
    CAppWindow* window = CreateAppWindow();
    if (!window)
        return kErrOutOfMemory;
    mMainWindow = window;
    fCString text = WindowTitleFor(title, root);
    if (!windowed)
        window->SetFullScreenMode(1);
    window->SetRootWidget(root, 1);
    if (!window->MakeWindow(placement, size, position, text)) {
        if (root)
            window->SetRootWidget(nullptr, 0);
        return kErrGeneric;
    }
    return FinishMainWindow(window, root);
}

// ---- cursors ---------------------------------------------------------------------------------

fCWindowRoot* CAppBase::MainRoot() const
{
    return mMainWindow ? mMainWindow->GetRootWidget() : nullptr;
}

int32_t CAppBase::IsCustomCursorShowing()
{
    fCWindowRoot* root = MainRoot();
    return root && root->IsSoftwareCursorShowing() && !mSystemCursorVisible ? 1 : 0;
}

void CAppBase::HideCustomCursor()
{
    if (fCWindowRoot* root = MainRoot())
        root->HideSoftwareCursor();
}

void CAppBase::ShowCustomCursor()
{
    if (fCWindowRoot* root = MainRoot()) {
        HideSystemCursor();
        root->ShowSoftwareCursor();
    }
}

void CAppBase::HideAllCursors()
{
    HideSystemCursor();
    HideCustomCursor();
}

void CAppBase::UpdateCustomCursor()
{
    if (!mCustomCursorUpdates)
        return;
    if (fCWindowRoot* root = MainRoot())
        root->UpdateSoftwareCursorPosition();
}

void CAppBase::PushSystemCursor()
{
    if (mCursorStateSaved)
        return;
    mSavedSystemCursorVisible = mSystemCursorVisible;
    mSavedCustomCursorShowing = IsCustomCursorShowing();
    mCursorStateSaved = 1;
    if (!mSavedSystemCursorVisible)
        ShowSystemCursor();
}

void CAppBase::PopSystemCursor()
{
    if (!mCursorStateSaved)
        return;
    mCursorStateSaved = 0;
    if (mSavedSystemCursorVisible)
        ShowSystemCursor();
    else if (mSavedCustomCursorShowing)
        ShowCustomCursor();
}

void CAppBase::BuildFolderPaths(std::u16string_view folder, fCString& contents, fCString& holding)
{
    if (!folder.empty() && folder.back() == u'/')
        folder.remove_suffix(1);
    if (folder.empty()) {
        contents.Empty();
        holding.Empty();
        return;
    }
    std::u16string text(folder);
    text += u'/';
    contents = text.c_str();
    // The holding folder: everything up to the last '/' of the folder's own path.
    size_t slash = folder.rfind(u'/');
    if (slash == std::u16string_view::npos)
        holding.Empty();
    else
        holding = std::u16string(folder.substr(0, slash + 1)).c_str();
}

// ---- resource files, string table and resource pools ------------------------------------

namespace {

// folder + ':' + name: the program's own relative text (base 0). 0 or 5.
error ResourceText(const fCString& folder, const fCString& name, fCString& text)
{
    error err = text.Assign(folder);
    if (!err)
        err = text.AppendUnit(u':');
    return err ? err : text.Append(name);
}

// Opens the named file of the resources folder for reading and reads its index; a
// file that does not open is left closed and answers 0.
error OpenResourceFile(const fCString& folder, const fCString& name, fCFile& file, CResourceIndex& index,
                       bool& opened)
{
    fCString text;
    error err = ResourceText(folder, name, text);
    if (err)
        return err;
    opened = file.OpenRelative(fCFRelative(text, 0), fCFile::kRead) == kNoErr;
    if (!opened)
        return kNoErr;
    // Every resource lookup asks the length; the file does not change while open.
    file.HoldLength();
    return ReadResourceIndex(&index, &file);
}

} // namespace

error CAppBase::LoadResourceFiles()
{
    // The image formats are listed at their first use: listing them loads every
    // image plug-in, which start-up does not need.
    DeferImageFormatListing();
    return OpenResourceFiles();
}

error CAppBase::OpenResourceFiles()
{
    // Without the program's folder a relative path would name a file of the working
    // folder: nothing is opened.
    if (mContentsPath.IsEmpty())
        return kNoErr;
    bool opened = false;
    error err = OpenResourceFile(mResourcesFolderName, mSystemResourceFileName, mResourceFile, mResourceIndex,
                                 opened);
    if (err || !opened)
        return err;

    fCString stringFile;
    if ((err = ResourceText(mResourcesFolderName, mStringFileName, stringFile)))
        return err;
    if (fCFRelative(stringFile, 0).Exists() && (err = mStringTable.ReloadFile(stringFile)))
        return err;

    // With no name of its own the second file is the system file, opened again.
    if (mSecondResourceFileName.IsEmpty() && (err = mSecondResourceFileName.Assign(mSystemResourceFileName)))
        return err;
    return OpenResourceFile(mResourcesFolderName, mSecondResourceFileName, mSecondResourceFile,
                            mSecondResourceIndex, opened);
}

fCStream* CAppBase::GetResourceStream()
{
    return mResourceFile.IsOpen() ? &mResourceFile : nullptr;
}

fCStream* CAppBase::GetSecondResourceStream()
{
    return mSecondResourceFile.IsOpen() ? &mSecondResourceFile : nullptr;
}

CResourcePool* CAppBase::GetResourcePool(int32_t pool)
{
    return pool >= 0 && pool < kResourcePoolCount ? &mResourcePools[pool] : nullptr;
}

fCResourceObject* CAppBase::FindResourceByID(int32_t pool, int32_t id)
{
    if (pool != -1) {
        CResourcePool* one = GetResourcePool(pool);
        return one ? one->FindByID(id) : nullptr;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (fCResourceObject* found = mResourcePools[i].FindByID(id))
            return found;
    }
    return nullptr;
}

fCResourceObject* CAppBase::FindResourceByName(int32_t pool, const fCString& name)
{
    if (pool != -1) {
        CResourcePool* one = GetResourcePool(pool);
        return one ? one->FindByName(name) : nullptr;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (fCResourceObject* found = mResourcePools[i].FindByName(name))
            return found;
    }
    return nullptr;
}
