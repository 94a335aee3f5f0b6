#pragma once

#include "Fennik/App/CApp.h"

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
    // Makes the main window (centred, 1024 × 768) and resumes the heartbeat; the
    // document path waits for the controller that opens documents.
    error Initialize(const fCString& documentPath) override;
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
