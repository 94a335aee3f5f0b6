#pragma once

#include "Fennik/App/CApp.h"

class CBackdrop;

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
    // Has windows without a root take a plain backdrop, makes the main window
    // (centred, 1024 × 768) with the backdrop of the resource kMainBackdropName as its
    // root, and resumes the heartbeat; the document path waits for the controller
    // that opens documents.
    error Initialize(const fCString& documentPath) override;
    // A backdrop read from the resource kMainBackdropName, or a plain one when the
    // resource file has none; a resource that cannot be read gives its error (reported
    // by the reader) and no backdrop.
    static error NewMainBackdrop(CBackdrop*& root);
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
    fCString mPendingDocument;
};

// The application object. Defined in its own file, so only the program (and
// the tests that ask for it) link it in.
extern CQLRApp gQLRApp;
