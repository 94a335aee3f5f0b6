#pragma once

#include "Fennik/App/CApp.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Files/fCFolderRef.h"

class CBackdrop;
class CImWidget;
class CQLRBackbone;
class CQLRBackdrop;
class CSplashScreen;
class CTextList;
class CWindowBase;
class CTimer;
class CWidget;
class fCFile;
class fCFRef;
class fCStream;

// The main window's backdrop resource ('bkdp'): its background, and by its name the
// window's title.
inline constexpr char16_t kMainBackdropName[] = u"Velmora";

// The interface languages' string ids: 3000000038 English to 3000000052 Korean.
inline constexpr uint32_t kFirstLanguageStringID = 3000000038;
inline constexpr uint32_t kLastLanguageStringID = 3000000052;
// The language menu's text list, filled at start-up with the language folders.
inline constexpr int32_t kLanguageListID = 54200;
// The language menu's first item: follow the system's language.
inline constexpr int32_t kSystemLanguageItem = int32_t(3000000519);
// The saved language choice that follows the system's language.
inline constexpr char16_t kSystemLanguageCode[] = u"??";

// The program's folder in the user's data folder ($XDG_DATA_HOME/Velmora 2), made
// when missing: 0, or kErrObjectCreation when the data folder cannot be found or the
// folder not made (folder unchanged). It holds "language.prs".
error GetAppSupportFolder(fCFolderRef& folder);

// The program's application class. Its one instance, gQLRApp, is built before
// main runs and destroyed at exit.
//
// Languages: each folder of "Resources/Languages" is one interface language, named
// by its code ("EN", "DE") and holding its string file "system.fsf". The chosen code
// is kept in "language.prs" of the program's data folder (UTF-16LE, no byte-order
// mark, no line end). Codes compare without regard to letter case, and an empty code
// matches no folder; every file name is built from the matched folder's own name, so
// "fr" finds "FR/system.fsf" on a case-sensitive file system.
class CQLRApp : public CApp
{
public:
    // Stores the program's creator code, 'VELM', and the "Resources" folder name.
    CQLRApp();
    // Deletes the controller, the language folders and the tablet state.
    ~CQLRApp() override;

    // In this order, the first failure answered: the language (FindLanguages; its
    // failure answers kErrObjectCreation), the base's resource and string files, the
    // text-support font "VL2_Kabel" from "TextSupport.frf" of the language's folder or
    // of Resources, the extra font (resource 4050 of the Resources file string 4054
    // names), then the language menu's list (kLanguageListID) when it exists. Font files
    // that do not exist are skipped.
    error LoadResourceFiles() override;
    // Start-up: the language's string id, the provider's texts, the interface root
    // (from the resource kMainBackdropName) and the controller, published as the
    // interface and document targets; the splash with the provider's logo; the main
    // window (centred, 1024 × 768); the first document (the path given, else a new
    // painting of the view's size, also after the document failed, its error shown
    // once); then the splash stays until at least kSplashMilliseconds have passed.
    // Failures are shown and returned.
    error Initialize(const fCString& documentPath) override;
    // The interface root read from the resource kMainBackdropName, or a plain one when
    // the resource file has none; a resource that cannot be read gives its error
    // (reported by the reader) and no root.
    static error NewMainBackdrop(CBackdrop*& root);
    // Shows an alert titled with the string table's text of 110000 + code, the detail
    // below it; nothing when the table has no such title. Always 0.
    int32_t ShowErrorMessage(error code, const fCString& detail) override;
    int32_t ShowHeadedMessage(const fCString& heading, const fCString& detail) override;
    // The quit asks first when the painting is modified: with the save prompt up the
    // quit waits for its answer (0 from ExitApp); when the prompt cannot be raised
    // the error is shown and the quit stops, so the changes are not lost.
    error ExitApp() override;
    // A quit during Initialize runs once Initialize has ended.
    void DoSystemQuit() override;
    // A terminating signal: a modified painting is written to a recovery copy in the
    // program's data folder ("Recovered/", never over the painting's own file), its
    // path noted for the next start (RecoveryNoticePath), and the settings saved.
    // Once per run.
    void KeepWorkForTermination() override;
    // The next start shows the paths noted there (string 3000001340 as the title),
    // once, after the main window has come up.
    static fCString RecoveryNoticePath();
    void ShowRecoveryNotice();
    void AppClosing() override {}
    // The first existing file of the list is opened in the main window (as
    // OpenInMainWindow); with none, the error of string 3000000020 (not found) is
    // shown. Always 0.
    error OSFilesDropped(const fCArray<fCString>& paths) override;
    CQLRBackbone* GetBackbone() const { return mBackbone; }
    // The controller polls the update transfer while a check or download runs.
    error Heartbeat() override;
    // The menus' events go to the main window's menu bar; 0 for every other event.
    int32_t PlatformMessage(const sAppEvent& event) override;
    // Makes the tablet state once (kErrOutOfMemory when memory runs out), then tells
    // the controller whether tablet input is on (kMsgTabletInput): the state exists
    // and the tablet flag is non-zero.
    error CreateTabletState() override;
    // The tablet flag: the preference item the root reads (0xFF003A01), 1 until then.
    int32_t GetTabletFlag() const { return mTabletFlag; }
    void SetTabletFlag(int32_t flag) { mTabletFlag = flag; }
    // Documents opened while the program runs (kMsgDocumentsOpened) open in the main
    // window (as OpenInMainWindow); every other message is passed on.
    error Broadcast(MessageID id, void* sender, int64_t arg) override;
    // Opens the painting of path in the main window's root, which tells of a failed
    // open with its cause. A file that is not there shows the error of string
    // 3000000020 (not found) and is not opened; a root that cannot try (the save
    // question could not be asked) shows its error with string 3000000013.
    void OpenInMainWindow(const fCString& path);

    // The last document the program was asked to open (empty for none).
    const fCString& GetPendingDocument() const { return mPendingDocument; }
    // The start-up's first painting: the document of path opened in the main
    // window's root, else (no path, a file that is not there: kErrFileNotFound, or an
    // open that failed) a new painting of the view's size. Answers the error for
    // the alert (CQLRBackdrop::ShowOpenError) that start-up shows once the window is up.
    error OpenFirstDocument(const fCString& path);

    // ---- provider texts ----------------------------------------------------------------
    // Reads "provider.fsf" of the language's folder, else of Resources, and puts its
    // support address and pages into the string table's texts (ReplaceProviderText).
    // A missing file or key changes nothing.
    void LoadProviderStrings();
    // In the text of id, the first occurrence of the default text becomes the
    // provider's text (the whole text when the default is empty). Nothing when the id
    // has no text, the provider text is missing ("%%") or the default does not occur.
    void ReplaceProviderText(uint32_t id, const fCString& defaultText, const fCString& providerText);
    // The same on a text: false, with the text unchanged, when nothing was replaced.
    static bool ApplyProviderText(fCString& text, const fCString& defaultText, const fCString& providerText);

    // ---- splash --------------------------------------------------------------------------
    static constexpr uint32_t kSplashMilliseconds = 2000;
    // The splash's content from "Resources/splash.frf" (layout 108201), its texts sized
    // for the language, with the provider's logo: 0, kErrResourceNotFound when the file or
    // layout is missing, else the open error.
    error MakeSplashContent(CImWidget*& content);
    // Adds the logo "OEM_LogoIm" of "Resources/provider.frf" to the splash content,
    // fitted into 155 × 55 with a drop shadow; nothing when there is none.
    void AddProviderLogo(CWidget* content);
    // Waits until ms milliseconds have passed on the timer, letting the window system
    // paint the windows meanwhile (user input waits for the program).
    static void WaitShowingWindows(const CTimer& timer, uint32_t ms);
    // Test hook: what each pass of the wait runs in place of the platform's paint pass.
    using WaitStep = void (*)();
    static void SetWaitStep(WaitStep step);

    // ---- interface languages ---------------------------------------------------------
    // Lists the language folders, takes the saved choice of "language.prs" when a
    // folder matches it, else the system's language, else "EN", else the first
    // folder upper-cased (the replacement is saved), and names the string file
    // "Languages:<folder>:system.fsf". Errors: the Languages folder cannot be read
    // (reported and answered); no language folder (reported, 0, the string file left).
    error FindLanguages();
    // Fills the list: the system-default item (3000000519) when its text exists, a
    // separator, then each folder whose "system.fsf" names its language
    // ("VL3_StringFileLanguage") under its folder index. kErrBadParam for a null list.
    error BuildLanguageList(CTextList* list);
    // The language menu's choice: kSystemLanguageItem or a folder index. Saves it and
    // shows the notice in the chosen language. Always 0; failures are reported.
    error SetLanguage(int32_t item);
    // The same by code; "??" follows the system. A code without a folder is reported.
    error SetLanguageByCode(const fCString& code);
    // Writes the code to "language.prs" through a durable save: 0, or
    // kErrStreamReadWrite when the folder or the file is not available.
    error SaveLanguageChoice();
    // The string id of the current language (table of LanguageStringID).
    int32_t GetLanguageResourceID() const { return LanguageStringID(mLanguageCode); }
    // The string id of a code, compared without regard to case: 3000000038 for "EN"
    // and the empty code, 3000000046 for "CN", "SCN", "CH" and "SCH", 0 for a code
    // not in the table.
    static int32_t LanguageStringID(const fCString& code);
    // The code of a system language number (DetectUILanguage, 0 to 15); empty for
    // any other.
    static const char16_t* LanguageCodeForNumber(int32_t number);
    // "Resources/Languages/<folder>" of the current code: 0; kErrBadParam without a
    // reference; 0 with the reference unchanged for an empty code; kErrObjectCreation when
    // the folder does not exist.
    error GetLanguageFolder(fCFolderRef* folder) const;
    // "Resources/Languages": 0, kErrBadParam without a reference, kErrObjectCreation when
    // it does not exist.
    error GetLanguagesRootFolder(fCFolderRef* folder) const;
    const fCString& GetLanguageCode() const { return mLanguageCode; }
    // The folder name of the language this run shows (what FindLanguages chose; a
    // later choice waits for the next start); empty before.
    const fCString& GetRunLanguage() const { return mRunLanguage; }
    int32_t GetLanguageFolderCount() const { return mLanguageFolders.GetCount(); }
    // The string id Initialize found for the string table's own language name; 3000000038
    // until then.
    uint32_t GetTableLanguageID() const { return mLanguageResourceID; }
    // Test hook: the system language number in place of DetectUILanguage (null: the
    // platform's).
    using LanguageSource = int32_t (*)();
    static void SetSystemLanguageSource(LanguageSource source);
    // The longest "language.prs" that is read, in bytes; a longer file is ignored.
    static constexpr int64_t kMaxLanguageFileBytes = 64;
    // The code a "language.prs" stream holds: its first line, empty when it is longer
    // than kMaxLanguageFileBytes or cannot be read.
    static fCString ReadLanguageChoice(fCStream& stream);

private:
    // Whether the quit may go on: the painting is unmodified, or its changes were
    // dealt with by the save prompt. False when the prompt took over or failed.
    bool MayQuit();
    CQLRBackdrop* MainRoot() const;
    // Initialize's steps; a quit meanwhile is kept for their end.
    error StartUp(const fCString& documentPath);
    // Closes the splash, unless it is gone (a quit closes every window).
    void CloseSplash();
    bool SplashIsOpen() const;

    // Languages.
    void DeleteLanguageFolders();
    int32_t SystemLanguageNumber();
    // The index of the folder whose name is the code (case-blind); -1 for none and for
    // the empty code.
    int32_t FindLanguageFolder(const fCString& code) const;
    // The "system.fsf" of a language folder, opened for reading: 0, or the open error.
    error OpenLanguageStrings(int32_t folder, fCFile& file) const;
    // A file of the language's folder, else of Resources; false when neither exists.
    bool FindLanguageOrResourceFile(const fCString& name, fCFRef& file) const;
    // The notice after a change of language, in the language chosen.
    void ShowLanguageNotice(int32_t folder);
    error LoadTextSupportFonts();

    fCString mPendingDocument;
    CQLRBackbone* mBackbone = nullptr;
    uint32_t mLanguageResourceID = kFirstLanguageStringID;
    fCString mLanguageCode;
    fCString mRunLanguage;
    fCArray<fCFolderRef*> mLanguageFolders; // owned
    CSplashScreen* mSplash = nullptr;       // its window owns it
    CWindowBase* mSplashWindow = nullptr;   // while registered, mSplash lives
    int32_t mQuitting = 0;
    int32_t mTabletFlag = 1;
    int32_t mStarting = 0;
    int32_t mQuitAfterStart = 0;
    int32_t mTerminating = 0;
};

// The application object. Defined in its own file, so only the program (and
// the tests that ask for it) link it in.
extern CQLRApp gQLRApp;
