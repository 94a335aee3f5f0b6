#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppWindow.h"
#include "panes/CMenuHost.h"
#include "panes/COSMenuManager.h"
#include "platform/Window.h"
#include "tests/Fennik/App/AppTestSupport.h"

// The application of the menu tests: the program's built resource and English
// string files, a main window, the menu events handed to the menu bar as the
// program's application does, and alerts and quits recorded instead of shown.
class MenuApp : public CApp
{
public:
    MenuApp()
    {
        mContentsPath = fCString(VELMORA_BUILT_DATA "/");
        SetStringFileName(fCString(u"Languages:EN:system.fsf"));
        loaded = LoadResourceFiles();
        window = new CAppWindow;
        SetMainWindow(window);
        window->MakeWindow(6, fCRPoint(480, 320), fCRPoint(-1, -1), fCString(u"Menus"));
    }
    ~MenuApp() override
    {
        if (GetMainWindow())
            GetMainWindow()->Close();
    }

    int32_t PlatformMessage(const sAppEvent& event) override { return COSMenuManager::RouteAppEvent(event); }
    int32_t ShowErrorMessage(error code, const fCString& detail) override
    {
        alerts.emplace_back(code, std::u16string(detail.GetText(), size_t(detail.GetLength())));
        return 0;
    }
    void DoSystemQuit() override { ++quits; }

    platform::Window* Platform() const
    {
        return GetMainWindow() ? GetMainWindow()->GetPlatformWindow() : nullptr;
    }

    PlatformApp platformApp; // made first: the window needs it
    error loaded = kNoErr;
    CAppWindow* window = nullptr;
    std::vector<std::pair<error, std::u16string>> alerts;
    int32_t quits = 0;
};

// Records the root's commands that the menus call, published for its lifetime.
class RecordingMenuHost : public CMenuHost
{
public:
    RecordingMenuHost() { gMenuHost = this; }
    ~RecordingMenuHost() override { gMenuHost = nullptr; }

    error NewPainting(int32_t skip) override { return Note("new " + std::to_string(skip)); }
    error OpenPainting(const fCFRef* file, int32_t skip) override
    {
        return Note(std::string(file ? "open file " : "open ") + std::to_string(skip));
    }
    error SavePainting(int32_t saveAs) override { return Note("save " + std::to_string(saveAs)); }
    error ExportImage() override { return Note("export"); }
    error OpenImageAsPainting(int32_t skip) override { return Note("open image " + std::to_string(skip)); }
    int32_t CanNewPainting() override { return canNew; }
    error ShowLayerTransformPanel(int32_t layer) override
    {
        return Note("transform " + std::to_string(layer));
    }
    error ShowAbout() override { return Note("about"); }
    error ShowUpdatePane() override { return Note("update"); }
    error OpenWebLink() override { return Note("web link"); }
    error AddRuler() override { return Note("ruler"); }

    error Note(const std::string& what)
    {
        calls.push_back(what);
        return answer;
    }
    std::vector<std::string> calls;
    error answer = kNoErr;
    int32_t canNew = 0;
};

// The text of a menu item as a plain string, for messages.
inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}
