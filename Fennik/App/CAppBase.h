#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "Fennik/App/CMessageHub.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"

// The application object: exactly one exists, a static instance of the program's
// application class, built before main runs. CAppBase holds the platform-independent
// state and logic and declares the platform operations, which the platform class
// fills; every lower layer reaches it through gApp (fCAppServices), and the resource
// readers reach its resource files, string table and pools through gResources
// (fCResourceServices). It takes part in the command traffic as an fCCmdTarget.
class CAppBase : public fCCmdTarget, public fCAppServices, public fCResourceServices
{
public:
    // Publishes the object as gApp, fills the sine and cosine table and finds the
    // program's folders (both stay empty when the program cannot find itself).
    CAppBase();
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // ---- creator code ----------------------------------------------------------------
    uint32_t GetCreatorCode() override { return mCreatorCode; }
    void SetCreatorCode(uint32_t code) override { mCreatorCode = code; }

    // ---- cursors -----------------------------------------------------------------------
    int32_t IsSystemCursorVisible() override { return mSystemCursorVisible; }
    // Platform operations: the platform class keeps mSystemCursorVisible in step.
    void HideSystemCursor() override = 0;
    void ShowSystemCursor() override = 0;
    // The custom cursor is drawn by the main window's root widget; without a main
    // window these do nothing and no custom cursor shows.
    int32_t IsCustomCursorShowing() override { return 0; }
    void HideCustomCursor() override {}
    void ShowCustomCursor() override {}
    // Hides the system cursor, then the custom cursor.
    void HideAllCursors() override;

    // ---- heartbeat ---------------------------------------------------------------------
    int32_t IsHeartbeatActive() override { return mHeartbeatActive; }
    void SuspendHeartbeat() override { mHeartbeatActive = 0; }
    void ResumeHeartbeat() override { mHeartbeatActive = 1; }

    // ---- folders and text conversion ---------------------------------------------------
    const fCString& ContentsPath() const override { return mContentsPath; }
    const fCString& AppFolderPath() const override { return mAppFolderPath; }
    void LockTextConversion() override { mTextConversionMutex.lock(); }
    void UnlockTextConversion() override { mTextConversionMutex.unlock(); }

    // ---- messages ------------------------------------------------------------------------
    // The broadcast road: the application's own Broadcast, then the hub's listeners,
    // then, while the main window exists, its widgets. The first non-zero answer, else 0.
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override;
    error AddListener(fCCmdTarget* listener) { return mMessageHub.AddListener(listener); }
    void RemoveListener(fCCmdTarget* listener) { mMessageHub.RemoveListener(listener); }
    int32_t BroadcastToListeners(MessageID id, void* sender, int64_t arg)
    {
        return mMessageHub.Broadcast(id, sender, arg);
    }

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
    fCStringTable* GetStringTable() override { return &mStringTable; }
    CResourcePool* GetResourcePool(int32_t pool) override;
    // In the given pool, or with -1 in pools 0 to 4 (pool 5, the fonts, is searched
    // only when asked for by its number); null when nothing matches or the pool does
    // not exist.
    fCResourceObject* FindResourceByID(int32_t pool, int32_t id) override;
    fCResourceObject* FindResourceByName(int32_t pool, const fCString& name) override;

    // The names LoadResourceFiles builds its paths from, each relative to the
    // resources folder, ':' separating folders ("Languages:EN:system.fsf"). The
    // program's class sets them before the set-up runs. Setters answer 0 or 5.
    const fCString& GetResourcesFolderName() const { return mResourcesFolderName; }
    error SetResourcesFolderName(const fCString& name) { return mResourcesFolderName.Assign(name); }
    const fCString& GetSystemResourceFileName() const { return mSystemResourceFileName; }
    error SetSystemResourceFileName(const fCString& name) { return mSystemResourceFileName.Assign(name); }
    const fCString& GetStringFileName() const { return mStringFileName; }
    error SetStringFileName(const fCString& name) { return mStringFileName.Assign(name); }
    const fCString& GetSecondResourceFileName() const { return mSecondResourceFileName; }
    error SetSecondResourceFileName(const fCString& name) { return mSecondResourceFileName.Assign(name); }

protected:
    // Hands a message to the main window's root widget; the window code fills it.
    virtual int32_t DispatchToMainWindow(MessageID /*id*/, void* /*sender*/, int64_t /*arg*/) { return 0; }

    // The contents path (the program's folder with one trailing '/') and the path of
    // the folder that holds it (ending with '/') for the program's folder given with
    // or without a trailing '/'. Both empty for an empty folder.
    static void BuildFolderPaths(std::u16string_view folder, fCString& contents, fCString& holding);

    uint32_t mCreatorCode = kUnsetFourCC;
    int32_t mHeartbeatActive = 0;
    int32_t mSystemCursorVisible = 1;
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

private:
    error OpenResourceFiles();
    std::mutex mTextConversionMutex;
    CMessageHub mMessageHub;
};
