#include "Fennik/App/CMacWindow.h"

#include <algorithm>
#include <string>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/fErrorReporter.h"
#include "platform/Window.h"

CMacWindow::CMacWindow() = default;

CMacWindow::~CMacWindow() = default;

int32_t CMacWindow::MakeWindow(int32_t width, int32_t height, const fCString& title)
{
    return Make(width, height, title, false, false);
}

int32_t CMacWindow::MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                               const fCString& title)
{
    int32_t width = size.x <= -1.0f ? mWidth : RoundHalfAway(size.x);
    int32_t height = size.y <= -1.0f ? mHeight : RoundHalfAway(size.y);
    if (!Make(width, height, title, placement & 2, placement & 4))
        return 0;
    // A given position counts from the usable area's corner.
    platform::Window::Area area = mWindow->ScreenArea();
    if (!(placement & 6) && (position.x >= 0.0f || position.y >= 0.0f)) {
        mWindow->MoveContentTo(area.left + std::max(0, RoundHalfAway(position.x)),
                               area.top + std::max(0, RoundHalfAway(position.y)));
    }
    return 1;
}

int32_t CMacWindow::Make(int32_t width, int32_t height, const fCString& title, bool centreX, bool centreY)
{
    if (gApp)
        gApp->SuspendHeartbeat();
    platform::Window::Callbacks callbacks;
    callbacks.user = this;
    callbacks.closeRequested = &CMacWindow::OnCloseRequested;
    mWindow = platform::Window::Create(std::max(width, 1), std::max(height, 1), callbacks);
    if (!mWindow) {
        ReportError(kErrObjectCreation, "CMacWindow MakeWindow failed.");
        return 0;
    }
    platform::Window::Area area = mWindow->ScreenArea();
    int32_t sw = area.right - area.left;
    int32_t sh = area.bottom - area.top;
    int32_t w = sw > 0 ? std::min(width, sw) : width;
    int32_t h = sh > 0 ? std::min(height, sh) : height;
    w = std::max(w, 1);
    h = std::max(h, 1);
    mWindow->SetContentSize(w, h);
    mWindow->SetTitle(std::u16string_view(title.GetText(), size_t(title.length)));
    if (centreX || centreY) {
        int32_t x = centreX ? area.left + (sw / 2 - w / 2) : area.left;
        int32_t y = centreY ? area.top + (sh / 2 - h / 2) : area.top;
        mWindow->MoveContentTo(x, y);
    }
    mWidth = w;
    mHeight = h;
    mFillScreen = (w >= sw && h >= sh) ? 1 : 0;
    return 1;
}

error CMacWindow::Show(int32_t show)
{
    if (mWindow)
        mWindow->Show(show != 0);
    return kNoErr;
}

void CMacWindow::Close()
{
    if (gApp)
        gApp->ShowSystemCursor();
    mWindow.reset();
    delete this;
}

error CMacWindow::SetWindowTitle(const fCString& title)
{
    if (mWindow)
        mWindow->SetTitle(std::u16string_view(title.GetText(), size_t(title.length)));
    return kNoErr;
}

fCString CMacWindow::WindowTitle() const
{
    fCString title;
    if (mWindow) {
        std::u16string text = mWindow->Title();
        title.SetFromPlatformText(text.c_str(), int32_t(text.size()));
    }
    return title;
}

void CMacWindow::OnCloseRequested(void* /*user*/)
{
    // The application routes a window's close box to its quit command.
    if (CAppMac* app = dynamic_cast<CAppMac*>(GetAppBase()))
        app->QuitCommand();
}
