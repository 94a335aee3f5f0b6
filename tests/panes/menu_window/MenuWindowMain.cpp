// A program with one window and the program's menu bar over a plain backdrop. Its
// controller and interface root only log what reaches them, one line each, to the
// file VELMORA_MENU_LOG names:
//   document <message id in hex> <argument>     a command to the controller
//   interface <message id in hex> <argument>    a command to the interface root
//   host <operation>                            a document command of the root
//   quit
// The controller answers the menus' questions: nothing to undo, something to redo,
// one recent painting, and the last tool chosen (the pencil at first).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "panes/CMenuHost.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2MenuBar.h"
#include "tests/support/WindowProgram.h"

namespace {

using window_program::Hex;

char kLog[] = "VELMORA_MENU_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

class CLoggingTarget : public fCCmdTarget
{
public:
    explicit CLoggingTarget(const char* name) : mName(name) {}

    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        if (perform) {
            Log(std::string(mName) + " " + Hex(id) + " " + std::to_string(arg));
            if (id == 0xFF000034)
                tool = int32_t(arg);
            return kNoErr;
        }
        auto* word = MessageArgPointer<int32_t>(arg);
        switch (id) {
        case 0xFF001061:
            *word = 0;
            break;
        case 0xFF001062:
            *word = 1;
            break;
        case 0xFF000036:
            *word = tool;
            break;
        case 0xFF001095:
            *word = 1;
            break;
        case 0xFF001096:
            MessageArgPointer<sRecentEntry>(arg)->path = fCString(u"/tmp/Harbour at Dusk.vlm");
            break;
        }
        return kNoErr;
    }

    int32_t tool = 4901;

private:
    const char* mName;
};

class CLoggingHost : public CMenuHost
{
public:
    error NewPainting(int32_t) override { return Note("new"); }
    error OpenPainting(const fCFRef*, int32_t) override { return Note("open"); }
    error SavePainting(int32_t saveAs) override { return Note(saveAs ? "save as" : "save"); }
    error ExportImage() override { return Note("export"); }
    error OpenImageAsPainting(int32_t) override { return Note("open image"); }
    int32_t CanNewPainting() override { return 1; }
    error ShowLayerTransformPanel(int32_t) override { return Note("transform"); }
    error ShowAbout() override { return Note("about"); }
    error ShowUpdatePane() override { return Note("update"); }
    error OpenWebLink() override { return Note("web link"); }

private:
    static error Note(const char* what)
    {
        Log(std::string("host ") + what);
        return kNoErr;
    }
};

class CMenuWindowApp : public CApp
{
public:
    CMenuWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }
    ~CMenuWindowApp() override
    {
        gMenuHost = nullptr;
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    error Initialize(const fCString&) override
    {
        CBackdrop* root = nullptr;
        if (error err = window_program::CreateBackdropWindow(*this, fCRPoint(640, 400), root))
            return err;
        fCCmdTarget::SetDocumentTarget(&mController);
        fCCmdTarget::SetInterfaceTarget(&mInterface);
        gMenuHost = &mHost;
        if (error err = mBar.CreateOSMenu())
            return err;
        root->Invalidate(1);
        ResumeHeartbeat();
        return kNoErr;
    }

    // The menus' events go to the menu bar, as the program's application sends them.
    int32_t PlatformMessage(const sAppEvent& event) override { return COSMenuManager::RouteAppEvent(event); }

    void DoSystemQuit() override
    {
        Log("quit");
        CApp::DoSystemQuit();
    }

private:
    CLoggingTarget mController{"document"};
    CLoggingTarget mInterface{"interface"};
    CLoggingHost mHost;
    CVL2MenuBar mBar;
};

CMenuWindowApp gMenuWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gMenuWindowApp, argc, argv);
}
