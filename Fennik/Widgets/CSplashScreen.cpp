/*
 * Builds a start-up window around a content widget, draws it once and passes its keys on. Open is
 * the main path: ComputeWindowRect gives the rectangle, the splash screen and its optional
 * background are made at that size, then the window is made and takes the splash screen as its
 * root, and last the content is added and drawn. Up to SetRootWidget each failure deletes the
 * pieces one by one; after it the window must first give up its root. MakeWindow suspends the
 * application's heartbeat. Two file-wide variables let a caller replace the screen area or force a
 * step of Open to fail.
 */
#include "Fennik/Widgets/CSplashScreen.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

CSplashScreen::ScreenAreaSource gScreenAreaSource = nullptr;
int32_t gFailingStep = 0;

bool Fails(int32_t step)
{
    return gFailingStep == step;
}

// Gives the heartbeat back when it ran before the window suspended it.
void RestoreHeartbeat(bool wasRunning)
{
    if (wasRunning && gApp)
        gApp->ResumeHeartbeat();
}

} // namespace

error MakeImageOpaque(CImage* image)
{
    if (!image || !image->IsAllocated())
        return kErrOutOfMemory;
    CImNav nav(image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    nav.SetAlpha(255);
    return kNoErr;
}

// ---- the splash screen ------------------------------------------------------------------------

void CSplashScreen::SetScreenAreaSource(ScreenAreaSource source)
{
    gScreenAreaSource = source;
}

void CSplashScreen::SetFailingStep(int32_t step)
{
    gFailingStep = step;
}

void CSplashScreen::Update()
{
    // Open calls EnableBlit only after the window has its root, so an update that arrives earlier
    // is dropped here and leaves the dirty region as it is.
    if (!IsBlitEnabled())
        return;
    const CRegion& dirty = GetDirtyRegion();
    // All rectangles are drawn before the first is copied. If the second of three fails, the
    // window still shows its old picture everywhere instead of a mix, and the return skips
    // EndUpdate.
    for (const fCRect& r : dirty) {
        if (error err = RedrawRect(r)) {
            ReportError(err, nullptr);
            return;
        }
    }
    for (const fCRect& r : dirty)
        CopyRectToWindow(r);
    EndUpdate();
}

error CSplashScreen::ShowWindow(int32_t show)
{
    if (mWindow)
        mWindow->Show(show);
    return kNoErr;
}

error CSplashScreen::CloseWindow()
{
    // The window deletes this splash screen: nothing of it is touched afterwards.
    if (CSplashWindow* window = mWindow)
        window->Close();
    return kNoErr;
}

error CSplashScreen::BackdropPassKeyDown(CWidget*& handled, int32_t key)
{
    return DispatchKeyDown(handled, key);
}

void CSplashScreen::CopyRectToWindow(const fCRect& rect)
{
    if (mWindow)
        mWindow->BlitToWindow(rect);
}

void CSplashScreen::ComputeWindowRect(fCRect& out, CWidget* widget, const WidgetLayoutInfo* layout)
{
    fCRect area = gScreenAreaSource ? gScreenAreaSource() : CMacWindow::MainScreenArea();
    // The corners are put in order, because the width and height below must not be negative: an
    // area of (1440, 0, 0, 900) becomes (0, 0, 1440, 900).
    area = fCRect(std::min(area.left, area.right), std::min(area.top, area.bottom),
                  std::max(area.left, area.right), std::max(area.top, area.bottom));
    WidgetLayoutInfo none;
    // An explicit layout wins over the widget's own, and with neither a default layout is used, so
    // a null widget is accepted.
    const WidgetLayoutInfo& info = layout ? *layout : widget ? widget->GetLayoutInfo() : none;
    // The layout sees only the size of the area, as if it began at 0, 0. For an area of (100, 50,
    // 1100, 850) it works in 1000 by 800, and a result of (300, 200, 700, 600) is then moved to
    // (400, 250, 800, 650).
    out = LayoutRectIn(info, area.right - area.left, area.bottom - area.top);
    out += fCPoint(area.left, area.top);
}

CSplashScreen* CSplashScreen::Open(CWidget* content, const char* title, const WidgetLayoutInfo* layout,
                                   int32_t opaque, int32_t show)
{
    fCRect r;
    ComputeWindowRect(r, content, layout);
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;

    auto* splash = new CSplashScreen;
    if (!splash)
        return nullptr;
    // Fails comes first in each of these tests, so a forced failure skips the real call and takes
    // the same cleanup path as a real one.
    if (Fails(2) || splash->SetSize(width, height, 0)) {
        delete splash;
        return nullptr;
    }

    // The background: one plain image of opaque black.
    if (opaque) {
        auto* background = new CImage(width, height, 0);
        if (Fails(3) || !background || MakeImageOpaque(background)) {
            delete background;
            delete splash;
            return nullptr;
        }
        splash->SetBackgroundImage(background, 0);
        splash->Invalidate(0);
    }

    auto* window = Fails(4) ? nullptr : new CSplashWindow;
    if (!window) {
        delete splash;
        return nullptr;
    }
    splash->mWindow = window;

    // The window suspends the heartbeat; every failure from here on gives it back.
    const bool heartbeatWasRunning = gApp && gApp->IsHeartbeatActive();
    if (Fails(5) || !window->MakeWindow(r, fCString(title ? title : "Splash Screen"))) {
        delete window;
        delete splash;
        RestoreHeartbeat(heartbeatWasRunning);
        return nullptr;
    }

    window->SetRootWidget(splash, 1);
    splash->EnableBlit();
    if (Fails(6) || splash->AddChild(content, 0)) {
        // The content stays the caller's, and the window lets go of its root before
        // both go.
        if (content && content->GetParent() == splash)
            splash->DetachChild(content, 0);
        window->SetRootWidget(nullptr, 0);
        delete window;
        delete splash;
        RestoreHeartbeat(heartbeatWasRunning);
        return nullptr;
    }

    if (show)
        splash->ShowWindow(1);
    splash->Update();
    if (CAppBase* app = GetAppBase())
        app->RunEventLoopOnce();
    return splash;
}

// ---- its window -------------------------------------------------------------------------------------

CSplashWindow::~CSplashWindow()
{
    ReleaseRootWidget();
}

void CSplashWindow::OnKeyDown(int32_t key)
{
    // The cast gives null when there is no root or the root is of another type, and the key is
    // then dropped.
    auto* splash = dynamic_cast<CSplashScreen*>(GetRootWidget());
    if (!splash)
        return;
    CWidget* handled = nullptr;
    if (error err = splash->BackdropPassKeyDown(handled, key))
        ReportError(err, nullptr);
}

bool CSplashWindow::MakeWindow(const fCRect& bounds, const fCString& title)
{
    // This must be read before the suspension below; afterwards it could no longer tell whether
    // the heartbeat had been running.
    const bool heartbeatWasRunning = gApp && gApp->IsHeartbeatActive();
    if (gApp)
        gApp->SuspendHeartbeat();
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    if (!Make(width, height, title, true, platform::Window::Kind::kSplash)) {
        RestoreHeartbeat(heartbeatWasRunning);
        return false;
    }
    mWidth = width;
    mHeight = height;
    // The platform window gets at least 1 by 1, while mWidth and mHeight keep the requested size:
    // bounds of 0 by 40 store 0 and 40 but set a content size of 1 by 40.
    GetPlatformWindow()->SetContentSize(std::max(width, 1), std::max(height, 1));
    Move(bounds.left, bounds.top, 0);
    return true;
}
