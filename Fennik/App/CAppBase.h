#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "Fennik/App/CMessageHub.h"
#include "Fennik/App/CPlatformAudioManager.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Network/CPipeHost.h"

class CAppWindow;
class CImage;
class CTCPAppSocket;
class fCMemFile;
class CTabletState;
class CWindowBase;
class fCWindowRoot;

// The application object: exactly one exists, a static instance of the program's
// application class (CAppBase <- CAppMac <- CApp <- the program's class), built
// before main runs; it makes no platform object until main has made the platform
// application. CAppBase holds the platform-independent state and logic and declares
// the platform operations, which CAppMac fills; every lower layer reaches it through
// gApp (fCAppServices), and the resource readers reach its resource files, string
// table and pools through gResources (fCResourceServices), and the data pipes reach
// it through gPipeHost (CPipeHost). It takes part in the command traffic as an
// fCCmdTarget.
class CAppBase : public fCCmdTarget, public fCAppServices, public fCResourceServices, public CPipeHost
{
public:
    // Publishes the object as gApp, fills the sine and cosine table and finds the
    // program's folders (both stay empty when the program cannot find itself).
    CAppBase();
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // ---- life cycle ----------------------------------------------------------------------
    // The start states: not started, running Initialize, running.
    static constexpr int32_t kNotStarted = 0;
    static constexpr int32_t kInitialising = 1;
    static constexpr int32_t kRunning = 2;
    int32_t GetStartState() const { return mStartState; }
    void SetStartState(int32_t state) { mStartState = state; }

    // The application is about to close (the quit command runs it before DoSystemQuit).
    virtual void AppClosing() = 0;
    virtual int32_t IsClosing() { return mClosing; }
    virtual void EmptyHook() {}
    // Sets the closing flag: the tick then stops after its repaint step. The platform
    // class also closes the windows and ends the event loop.
    virtual void DoSystemQuit() { mClosing = 1; }
    virtual error ExitApp() { return 2; }
    // The program's start-up once the resources are loaded; the document path is empty
    // when none was given. 0 lets the program run.
    virtual error Initialize(const fCString& /*documentPath*/) { return kNoErr; }
    // Called after a failed Initialize, once the main window is closed.
    virtual error CleanupAfterFailedStart() { return kNoErr; }
    // Files dropped on a window of the program.
    virtual error OSFilesDropped(const fCArray<fCString>& /*paths*/) { return kNoErr; }
    // Shows an error of the program's own; 0 when it showed nothing.
    virtual int32_t ShowErrorMessage(error /*code*/, const fCString& /*detail*/) { return 0; }
    // The same under a heading of the caller's, for an error its code names wrongly.
    virtual int32_t ShowHeadedMessage(const fCString& /*heading*/, const fCString& /*detail*/) { return 0; }
    virtual error ForceShutdown(int32_t /*reason*/) { return kNoErr; }
    virtual error RecoverFromShutdown(int32_t /*reason*/) { return kNoErr; }

    // ---- creator code ----------------------------------------------------------------
    uint32_t GetCreatorCode() override { return mCreatorCode; }
    void SetCreatorCode(uint32_t code) override { mCreatorCode = code; }

    // ---- cursors -----------------------------------------------------------------------
    int32_t IsSystemCursorVisible() override { return mSystemCursorVisible; }
    // Platform operations: the platform class keeps mSystemCursorVisible in step.
    void HideSystemCursor() override = 0;
    void ShowSystemCursor() override = 0;
    // The custom (software) cursor is drawn by the main window's root widget; without
    // a main window with a root these do nothing and no custom cursor shows.
    // Showing it hides the system cursor; it counts as showing only while the system
    // cursor is hidden.
    int32_t IsCustomCursorShowing() override;
    void HideCustomCursor() override;
    void ShowCustomCursor() override;
    // Hides the system cursor, then the custom cursor.
    void HideAllCursors() override;
    // Saves the cursor state and shows the system cursor; puts the saved state back.
    // One level: a second push before the pop changes nothing.
    virtual void PushSystemCursor();
    virtual void PopSystemCursor();

    // The software cursor follows the mouse only while cursor updates are enabled.
    virtual void DisableCursorUpdates() { mCustomCursorUpdates = 0; }
    virtual void EnableCursorUpdates() { mCustomCursorUpdates = 1; }
    int32_t AreCursorUpdatesEnabled() const { return mCustomCursorUpdates; }
    // Keeps the main window's software cursor at the mouse (every tick).
    virtual void UpdateCustomCursor();

    // ---- heartbeat, tick and window registry -----------------------------------------
    int32_t IsHeartbeatActive() override { return mHeartbeatActive; }
    void SuspendHeartbeat() override { mHeartbeatActive = 0; }
    void ResumeHeartbeat() override
    {
        mHeartbeatActive = 1;
        CTickDue::Wake();
    }

    // One tick, in this order: the software cursor; the tick counter, with the sound
    // clean-up every 256th tick; the windows' repaint when the system asked for one;
    // then, unless closing: the socket poll, and while the heartbeat is active the
    // application's Heartbeat, each window's rollover refresh and each window's
    // heartbeat. Answers 2 while the heartbeat is inactive, the first non-zero
    // answer of those steps, else 0. A window closed during the tick is skipped, never
    // reached; one made during the tick is reached from the next tick on.
    virtual error OnTick(int32_t unused);
    // Lets the platform deliver the input that is waiting (so that a loop polling the
    // mouse sees the button come up), then runs one tick; 2 counts as 0.
    virtual error RunOneTick();
    // The platform's event loop once, without waiting; 0.
    virtual error RunEventLoopOnce() = 0;
    // The same without user input, which waits for the next pass that takes it: for
    // a window that must paint while an operation runs, so that no click, key or
    // menu command starts a second operation inside the first; 0.
    virtual error RunEventLoopOnceWithoutInput() = 0;
    // Runs the event loop once at a time until the closing flag is set, then
    // AppClosing; a non-zero answer of the loop ends it and is returned.
    virtual error RunUntilClosing() = 0;
    // Takes one repaint request of the system when there is one.
    virtual bool IsUpdatePending() = 0;
    // The application's own work of each tick while the heartbeat is active. It says
    // when it next needs a tick (CTickDue); saying nothing asks for the next one.
    virtual error Heartbeat()
    {
        CTickDue::Idle();
        return kNoErr;
    }
    uint32_t GetTickCount() const { return mTickCounter; }
    // Adds the window at the end of the registry (add non-zero; 5 when the registry
    // cannot grow, unchanged), or removes every entry of it (add 0). A window may be
    // registered more than once.
    static error RegisterWindow(CWindowBase* window, int32_t add);

    // ---- main window and tablet -----------------------------------------------------------
    // Creates the window (CreateAppWindow), makes it the main window, attaches the
    // root widget and makes the platform window; then sets up the interface and shows
    // the window. Width and height both 0 take the root's layout size, a null title
    // the root's name; windowed 0 asks for full screen. 5 without a window object, 1
    // when the platform window cannot be made (the root is detached), else the
    // answer of the interface set-up or of showing the window (the root detached when
    // it is not 0). On failure the window stays the main window.
    virtual error CreateMainWindow(fCWindowRoot* root, int32_t extra, int32_t width, int32_t height,
                                   const char* title, int32_t windowed);
    // The same with the placement form of the platform window: placement flags (2 and
    // 4 centre it), size and position (-1 keeps).
    virtual error CreateMainWindow(fCWindowRoot* root, int32_t extra, int32_t placement, const fCRPoint& size,
                                   const fCRPoint& position, const char* title, int32_t windowed);
    // A new application window, or null when memory runs out.
    virtual CAppWindow* CreateAppWindow();
    CAppWindow* GetMainWindow() const { return mMainWindow; }
    void SetMainWindow(CAppWindow* window) { mMainWindow = window; }
    int32_t HasMainWindow() override { return mMainWindow != nullptr; }
    // The tablet state is made and owned by the program's class.
    virtual error CreateTabletState() { return kNoErr; }
    CTabletState* GetTabletState() const { return mTabletState; }

    // ---- font library ------------------------------------------------------------------------
    // Starts the font library once: 0, or kErrObjectCreation when it cannot start.
    static error StartFontLibrary();
    static void StopFontLibrary();

    // ---- named values -----------------------------------------------------------------------
    struct sNamedValue
    {
        fCString name;
        int32_t value = 0;
    };
    // Appends (name from 8-bit text, value); 5 when the list cannot grow.
    error RegisterNamedValue(const char* name, int32_t value);
    const fCArray<sNamedValue>& GetNamedValues() const { return mNamedValues; }

    // ---- folders and text conversion ---------------------------------------------------
    const fCString& ContentsPath() const override { return mContentsPath; }
    // Takes folder (with or without a trailing '/') as the program's own folder in
    // place of the one found from the executable, as a test program does.
    void SetProgramFolder(std::u16string_view folder)
    {
        BuildFolderPaths(folder, mContentsPath, mAppFolderPath);
    }
    const fCString& AppFolderPath() const override { return mAppFolderPath; }
    void LockTextConversion() override { mTextConversionMutex.lock(); }
    void UnlockTextConversion() override { mTextConversionMutex.unlock(); }

    // ---- messages ------------------------------------------------------------------------
    // The broadcast road: the application's own Broadcast, then the hub's listeners,
    // then, while the main window exists, its widgets. The first non-zero answer, else 0.
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override;
    virtual error AddListener(fCCmdTarget* listener) { return mMessageHub.AddListener(listener); }
    virtual void RemoveListener(fCCmdTarget* listener) { mMessageHub.RemoveListener(listener); }
    virtual int32_t BroadcastToListeners(MessageID id, void* sender, int64_t arg)
    {
        return mMessageHub.Broadcast(id, sender, arg);
    }

    // ---- clipboard -----------------------------------------------------------------------
    // Platform operations. Text: 0, or 5 when it cannot be put or a buffer cannot be
    // had; a clipboard without text leaves the text unchanged (0). Images: 0, or 2
    // for every failure; GetClipboardImage resizes the image to the clipboard's picture.
    virtual error SetClipboardText(const fCString& text) = 0;
    virtual error GetClipboardText(fCString& text) = 0;
    virtual error SetClipboardImage(CImage* image) = 0;
    virtual error GetClipboardImage(CImage* image) = 0;

    // ---- sound ------------------------------------------------------------------------------
    CPlatformAudioManager* GetAudioManager() { return &mAudioManager; }

    // ---- resource files, string table and resource pools ---------------------------------
    static constexpr int32_t kResourcePoolCount = 6;
    // The start-up resource set-up, from the Resources folder of the contents folder:
    // opens the system resource file and reads its index, reloads the string table
    // from the string file when it exists, then opens the second resource file (the
    // system file again when no other is named) and reads its index. Without a
    // contents folder or a system resource file nothing is loaded and the answer is
    // 0; a missing string file or second file is no error. Otherwise the first
    // failure of an index or of the string table. Then lists the platform's image
    // formats as custom file types, once, whatever the files answered.
    virtual error LoadResourceFiles();
    fCStream* GetResourceStream() override;
    CResourceIndex* GetResourceIndex() override { return &mResourceIndex; }
    // The second resource file (null while not open) and its index.
    fCStream* GetSecondResourceStream();
    CResourceIndex* GetSecondResourceIndex() { return &mSecondResourceIndex; }
    // The second file holds the fonts.
    fCStream* GetFontResourceStream() override { return GetSecondResourceStream(); }
    CResourceIndex* GetFontResourceIndex() override { return &mSecondResourceIndex; }
    fCStringTable* GetStringTable() override { return &mStringTable; }
    CResourcePool* GetResourcePool(int32_t pool) override;
    // In the given pool, or with -1 in pools 0 to 4 (pool 5, the fonts, is searched
    // only when asked for by its number); null when nothing matches or the pool does
    // not exist.
    fCResourceObject* FindResourceByID(int32_t pool, int32_t id) override;
    fCResourceObject* FindResourceByName(int32_t pool, const fCString& name) override;

    // The names LoadResourceFiles builds its paths from, each relative to the
    // resources folder, ':' separating folders ("Languages:EN:system.fsf"). The
    // program's class sets them before the set-up runs. Setters answer 0 or kErrOutOfMemory.
    const fCString& GetResourcesFolderName() const { return mResourcesFolderName; }
    error SetResourcesFolderName(const fCString& name) { return mResourcesFolderName.Assign(name); }
    const fCString& GetSystemResourceFileName() const { return mSystemResourceFileName; }
    error SetSystemResourceFileName(const fCString& name) { return mSystemResourceFileName.Assign(name); }
    const fCString& GetStringFileName() const { return mStringFileName; }
    error SetStringFileName(const fCString& name) { return mStringFileName.Assign(name); }
    const fCString& GetSecondResourceFileName() const { return mSecondResourceFileName; }
    error SetSecondResourceFileName(const fCString& name) { return mSecondResourceFileName.Assign(name); }

    // ---- network connections (data pipes) ---------------------------------------------
    // The application owns its listening pipes and its connections (opened or accepted),
    // polls them from the tick and deletes those that have finished. Nothing of the
    // program opens one yet; they are the framework's pipe between processes.
    static constexpr uint32_t kLoopbackHost = 0x7F000001;

    // Socket polling on; the network layer started once.
    void EnableNetworking();
    // Listens on port at host (by default the loopback address only; 0 for every
    // local address; port 0 for a free port, which the listener then keeps). A
    // listener already on the port is closed, marked finished and given port 0 (the
    // next poll deletes it). kErrObjectCreation without memory for the pipe,
    // kErrOutOfMemory when the list cannot grow, else the first error of opening or
    // binding, unchanged (the pipe is then deleted).
    error ListenOnPort(uint16_t port, uint32_t host = kLoopbackHost);
    // 0 when a listener of that port was closed (as ListenOnPort does), 1 when there
    // was none.
    int32_t StopListening(uint16_t port);
    // Gives the socket the next serial number (process-wide, from 1) and appends it
    // to the connections: 0, or kErrOutOfMemory (the socket is then not the
    // application's; the caller keeps it).
    error AddConnection(CTCPAppSocket* socket);
    // A listener's accepted socket: added, then offered to OnConnectionAccepted; a
    // refusal (1) marks it finished. A socket that cannot be added is deleted.
    void AddIncomingConnection(CTCPAppSocket* socket) override;
    // A new unconnected pipe, numbered and added; null without memory.
    CTCPAppSocket* NewConnection();
    // Open a connection and put its serial number in *serial. kErrObjectCreation
    // without memory, else the pipe's answer; a pipe whose connect could not start is
    // marked finished.
    error ConnectToAddress(int32_t* serial, uint32_t address, uint16_t port);
    error ConnectToHost(int32_t* serial, const fCString& host);
    // Append the records of every connection, of those opened here, of those
    // accepted by a listener, in list order (a record that cannot be added is
    // skipped). 0.
    error ListConnections(fCArray<PipeConnection>& records);
    error ListOpenedConnections(fCArray<PipeConnection>& records);
    error ListAcceptedConnections(fCArray<PipeConnection>& records);
    // An accepted connection; 1 refuses it. The base accepts (0).
    virtual int32_t OnConnectionAccepted(PipeConnection* /*record*/) { return 0; }
    // Queues a message on the connection with that serial number: its answer, or
    // kErrBadParam when there is none.
    error SendPipeMessage(int32_t serial, uint32_t id, fCMemFile* payload);
    // A message that arrived on a connection; the base takes nothing (0).
    error OnPipeMessage(const PipeConnection& /*connection*/, uint32_t /*id*/,
                        CASMemFile* /*payload*/) override
    {
        return kNoErr;
    }
    // One poll of every listener, then every connection (those added meanwhile too);
    // then deletes the finished ones. The tick calls it while socket polling is on.
    virtual void PollSockets();
    // Deletes every listener and connection.
    void DeleteAllSockets();
    const fCArray<CTCPAppSocket*>& GetListeners() const { return mListeners; }
    const fCArray<CTCPAppSocket*>& GetConnections() const { return mConnections; }

protected:
    // The sound clean-up of the tick (every 256th tick).
    virtual void CleanUpFinishedSounds() { mAudioManager.CleanUp(); }

    // The contents path (the program's folder with one trailing '/') and the path of
    // the folder that holds it (ending with '/') for the program's folder given with
    // or without a trailing '/'. Both empty for an empty folder.
    static void BuildFolderPaths(std::u16string_view folder, fCString& contents, fCString& holding);

    uint32_t mCreatorCode = kUnsetFourCC;
    int32_t mHeartbeatActive = 0;
    int32_t mClosing = 0;
    int32_t mStartState = kNotStarted;
    int32_t mSavedSystemCursorVisible = 1;
    int32_t mSavedCustomCursorShowing = 0;
    int32_t mSystemCursorVisible = 1;
    int32_t mCursorStateSaved = 0;
    int32_t mCustomCursorUpdates = 1;
    fCString mContentsPath;
    fCString mAppFolderPath;

    fCString mResourcesFolderName{u"Resources"};
    fCString mSystemResourceFileName{u"system.frf"};
    fCString mStringFileName{u"system.fsf"};
    fCString mSecondResourceFileName;
    fCFile mResourceFile;
    fCFile mSecondResourceFile;
    CResourceIndex mResourceIndex;
    CResourceIndex mSecondResourceIndex;
    fCStringTable mStringTable; // names not kept
    CResourcePool mResourcePools[kResourcePoolCount];
    uint32_t mTickCounter = 0;
    CTabletState* mTabletState = nullptr; // owned by the program's class
    int32_t mNetworkStarted = 0;
    int32_t mSocketPolling = 0;
    fCArray<CTCPAppSocket*> mConnections; // owned
    fCArray<CTCPAppSocket*> mListeners;   // owned

    // The main window's root widget, or null.
    fCWindowRoot* MainRoot() const;

private:
    error OpenResourceFiles();
    std::mutex mTextConversionMutex;
    CMessageHub mMessageHub;
    CPlatformAudioManager mAudioManager;
    CAppWindow* mMainWindow = nullptr;
    fCArray<sNamedValue> mNamedValues;
};

// The application object as a CAppBase; null while there is none (or when the
// application services are another class's, as in the lower layers' tests).
CAppBase* GetAppBase();

// Formats "Debug Assert: File:  <file>   Line: <line>\n", cut to 255 bytes, into one
// buffer of the calling thread and answers it as a length-prefixed string (length
// byte first). A null file reads as "(null)".
const uint8_t* DebugAssert(const char* file, int32_t line);

// DoSystemQuit of the application object when there is one; 0.
int32_t QuitApplication();
