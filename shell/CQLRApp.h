#pragma once

#include "Fennik/App/CApp.h"

class CBackdrop;
class CQLRBackbone;
class CQLRBackdrop;

// The main window's backdrop resource ('bkdp'): its background, and by its name the
// window's title.
inline constexpr char16_t kMainBackdropName[] = u"Velmora";

// The program's application class. Its one instance, gQLRApp, is built before
// main runs and destroyed at exit.
class CQLRApp : public CApp
{
public:
    // Stores the program's creator code, 'VELM'.
    CQLRApp();
    // Deletes the tablet state.
    ~CQLRApp() override;

    // Chooses the language: the string file (and a language resource file, when the
    // language has one) of the detected interface language, English when that language
    // has no string file; then the base set-up.
    error LoadResourceFiles() override;
    // Makes the interface root (CQLRBackdrop, from the resource kMainBackdropName) and
    // the controller, publishes them as the interface and document targets, makes
    // the main window (centred, 1024 × 768) and opens the first document: the path
    // given, else a new painting of the window's size (also when the document cannot
    // be opened, after its error). Failures are shown and returned.
    error Initialize(const fCString& documentPath) override;
    // The interface root read from the resource kMainBackdropName, or a plain one when
    // the resource file has none; a resource that cannot be read gives its error
    // (reported by the reader) and no root.
    static error NewMainBackdrop(CBackdrop*& root);
    // Shows an alert titled with the string table's text of 110000 + code, or the
    // code's own message when the table has none (an error is never dropped), with
    // the detail below it. Always 0.
    int32_t ShowErrorMessage(error code, const fCString& detail) override;
    // The quit asks first when the painting is modified: with the save prompt up the
    // quit waits for its answer (0 from ExitApp); when the prompt cannot be raised
    // the error is shown and the quit stops, so the changes are not lost.
    error ExitApp() override;
    void DoSystemQuit() override;
    void AppClosing() override {}
    // The first existing file of the list is opened in the main window.
    error OSFilesDropped(const fCArray<fCString>& paths) override;
    CQLRBackbone* GetBackbone() const { return mBackbone; }
    // The controller polls the update transfer while a check or download runs.
    error Heartbeat() override;
    // The menus' events go to the main window's menu bar; 0 for every other event.
    int32_t PlatformMessage(const sAppEvent& event) override;
    // Makes the tablet state once; kErrOutOfMemory when memory runs out.
    error CreateTabletState() override;
    // Documents opened while the program runs (kMsgDocumentsOpened) are kept like the
    // start-up document; every other message is passed on.
    error Broadcast(MessageID id, void* sender, int64_t arg) override;

    // The language folder for a language number of DetectUILanguage ("EN" for -1 and
    // for numbers without a folder name).
    static const char16_t* LanguageFolder(int32_t language);
    // The last document the program was asked to open (empty for none).
    const fCString& GetPendingDocument() const { return mPendingDocument; }

private:
    // Whether the quit may go on: the painting is unmodified, or its changes were
    // dealt with by the save prompt. False when the prompt took over or failed.
    bool MayQuit();
    // Opens the document in the main window's root; a new painting when it fails.
    void OpenFirstDocument(const fCString& path);
    CQLRBackdrop* MainRoot() const;

    fCString mPendingDocument;
    CQLRBackbone* mBackbone = nullptr;
    int32_t mQuitting = 0;
};

// The application object. Defined in its own file, so only the program (and
// the tests that ask for it) link it in.
extern CQLRApp gQLRApp;
