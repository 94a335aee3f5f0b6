/*
 * Runs one framework window on top of a platform window that it owns through mWindow. Platform
 * events arrive in a static callback that casts the user pointer back to the object, and
 * HandleWindowEvent turns them into CWindowBase operations or application events. Requests for
 * pixels are answered from the root widget's backing image. The placement methods measure against
 * ScreenArea, give the platform window its size and corner, then store mWidth and mHeight before
 * calling OnSize, so a resize handler finds the new size in place. Methods test mWindow before
 * using it, because there is none before MakeWindow succeeds.
 */
#include "Fennik/App/CMacWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/ViewGesture.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/TabletIO/CTabletState.h"

namespace {

// The special keys by virtual key code, and their framework codes.
struct KeyCode
{
    int32_t virtualKey;
    int32_t code;
};

// The negative codes cannot collide with typed text, since HandleWindowEvent passes text units to
// OnKeyDown as values from 0 to 65535. Only 27, 13 and 127 share their values with characters.
constexpr KeyCode kKeyCodes[] = {
    {53, 27},    {76, 13},    {117, 127},  {122, -248}, {120, -247}, {99, -246},  {118, -245},
    {96, -244},  {97, -243},  {98, -242},  {100, -241}, {101, -240}, {109, -239}, {103, -238},
    {111, -237}, {105, -236}, {107, -235}, {113, -234}, {106, -233}, {115, -252}, {119, -251},
    {116, -250}, {121, -249}, {123, -256}, {124, -255}, {126, -254}, {125, -253},
};

// Returns a pointer into the static table, so it stays valid and needs no release, or null for a
// key that has no special code.
const KeyCode* FindKeyCode(int32_t virtualKey)
{
    for (const KeyCode& entry : kKeyCodes) {
        if (entry.virtualKey == virtualKey)
            return &entry;
    }
    return nullptr;
}

// Window coordinates travel to the platform as 16-bit values, as they always did.
int32_t Clamp16(int32_t value)
{
    // Holding the value at the limit keeps a far-off window on its own side: 40000 becomes 32767,
    // where a plain narrowing to 16 bits would give a negative coordinate.
    return std::clamp(value, -32768, 32767);
}

// Null when there is no application object or it is not a CAppMac, so callers test the result
// before use.
CAppMac* AppMac()
{
    return dynamic_cast<CAppMac*>(GetAppBase());
}

} // namespace

int32_t TranslateKeyCode(int32_t charCode, int32_t virtualKey)
{
    const KeyCode* entry = FindKeyCode(virtualKey);
    return entry ? entry->code : charCode;
}

CMacWindow::CMacWindow() = default;

CMacWindow::~CMacWindow() = default;

// ---- screen area ---------------------------------------------------------------------------

fCRect CMacWindow::ScreenArea() const
{
    return MainScreenArea();
}

fCRect CMacWindow::MainScreenArea()
{
    platform::Window::Area area;
    CAppWindow* main = GetAppWindow();
    if (main && main->GetPlatformWindow())
        area = main->GetPlatformWindow()->ScreenArea();
    else
        area = platform::Window::PrimaryScreenArea();
    // Ordering the edges here lets callers compute right - left and bottom - top without meeting a
    // negative extent.
    return fCRect(std::min(area.left, area.right), std::min(area.top, area.bottom),
                  std::max(area.left, area.right), std::max(area.top, area.bottom));
}

int32_t CMacWindow::MenuBarHeight() const
{
    // Before the platform window exists the height is 0, so a rectangle computed at that stage
    // leaves no room for a menu bar.
    return mWindow ? mWindow->MenuBarHeight() : 0;
}

// ---- making the window -----------------------------------------------------------------------

int32_t CMacWindow::Make(int32_t width, int32_t height, const fCString& title, bool withEvents,
                         platform::Window::Kind kind)
{
    platform::Window::Callbacks callbacks;
    // The callbacks carry a raw pointer to this object, so the object has to stay at its address
    // for as long as the platform window lives.
    callbacks.user = this;
    callbacks.event = &CMacWindow::OnPlatformEvent;
    callbacks.pixels = &CMacWindow::OnPixels;
    mWindow = platform::Window::Create(std::max(width, 1), std::max(height, 1), callbacks, kind);
    if (!mWindow) {
        ReportError(kErrObjectCreation, "CMacWindow MakeWindow failed.");
        return 0;
    }
    // Set only after Create has returned: on a first make, an event delivered during creation
    // still finds false and is passed back as not handled.
    mReceivesEvents = withEvents;
    mWindow->SetTitle(std::u16string_view(title.GetText(), size_t(title.length)));
    return 1;
}

int32_t CMacWindow::MakeWindow(int32_t width, int32_t height, const fCString& title)
{
    if (gApp)
        gApp->SuspendHeartbeat();
    fCRect area = ScreenArea();
    int32_t w = std::min(width, area.right - area.left);
    int32_t h = std::min(height, area.bottom - area.top);
    // Make raises an empty size to 1 so that a window can exist, but SetSize below gets the
    // unraised w and h. A requested width of 0 therefore gets a window first, is then refused with
    // kErrBadParam, and ends in the cleanup with 0.
    if (!Make(w, h, title, false))
        return 0;
    // A root that cannot be made or a size the window cannot take disposes of the
    // platform window only: the caller still holds this object (and detaches its
    // root), so it must not delete itself.
    if (!MakeDefaultRoot() || SetSize(w, h, 1)) {
        mWindow.reset();
        return 0;
    }
    return 1;
}

int32_t CMacWindow::MakeWindow(int32_t placement, const fCRPoint& size, const fCRPoint& position,
                               const fCString& title)
{
    if (gApp)
        gApp->SuspendHeartbeat();
    // ComputeWindowRect may write a clamped size back, so it works on a copy and the caller's size
    // stays as given.
    fCRPoint placedSize = size;
    int32_t mode = mFullScreenMode;
    // This first rectangle only supplies the size to create the window with. The position is
    // applied by SetPlacement at the end.
    fCRect rect = ComputeWindowRect(placement, placedSize, position, mode);
    fCRect area = ScreenArea();
    int32_t w = std::min(rect.right - rect.left, area.right - area.left);
    int32_t h = std::min(rect.bottom - rect.top, area.bottom - area.top);
    if (!Make(w, h, title, true))
        return 0;
    if (!MakeDefaultRoot()) {
        mWindow.reset();
        return 0;
    }
    SetSystemUIMode(mode);
    // The placement is computed a second time from the original size, because only now can
    // MenuBarHeight ask a real window and does a root widget exist. Both change the result of
    // ComputeWindowRect.
    fCRPoint again = size;
    SetPlacement(placement, again, position, 0);
    return 1;
}

// ---- placement -----------------------------------------------------------------------------------

fCRect CMacWindow::ComputeWindowRect(int32_t flags, fCRPoint& size, const fCRPoint& position, int32_t& mode)
{
    fCRect rect;
    // Holds the flag bit itself, and is set to 1 further down when the requested size turns out to
    // cover the screen.
    mFillScreen = flags & kPlaceFillScreen;
    const int32_t mb = MenuBarHeight();
    const fCRect s = ScreenArea();
    const int32_t sw = s.right - s.left;
    const int32_t sh = s.bottom - s.top;
    if (mFillScreen) {
        rect.right = sw;
        rect.bottom = sh;
    } else if (size.x <= -1.0f || size.y <= -1.0f) {
        // One component at or below -1 is enough to keep both current dimensions; the other
        // component is then ignored.
        rect.right = mWidth;
        rect.bottom = mHeight;
    } else if (flags & kPlaceSizeRelative) {
        // Not-a-number counts as 0.
        size.x = size.x > 0.0f ? std::min(size.x, 1.0f) : 0.0f;
        size.y = size.y > 0.0f ? std::min(size.y, 1.0f) : 0.0f;
        // A fraction of 0.5 on a screen area 1920 wide gives 960.
        rect.right = RoundHalfAway(float(sw) * size.x);
        rect.bottom = RoundHalfAway(float(sh) * size.y);
    } else {
        rect.right = RoundHalfAway(size.x);
        rect.bottom = RoundHalfAway(size.y);
    }
    // A request that covers the area apart from the menu bar counts as filling the screen. With an
    // area of 1920 × 1080 and a menu bar of 24, a size of 1920 × 1056 is enough, and the requested
    // position no longer matters.
    if (rect.right - rect.left >= sw && rect.bottom - rect.top >= sh - mb) {
        rect = s;
        mFillScreen = 1;
    }
    if (mFillScreen) {
        // Outside full-screen mode the menu bar stays visible, so the window starts below it and
        // is shorter by that height.
        if (!mFullScreenMode)
            rect.top += mb;
        mode = mFullScreenMode;
        return rect;
    }
    // A window that does not fill the screen leaves full-screen mode, whatever mFullScreenMode
    // says.
    mode = 0;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const int32_t t = s.top + mb;
    // The content's current corner, for a coordinate of -1.
    const fCPoint current = GetWindowPosition();
    int32_t dx = 0;
    if (flags & kPlaceCentreH) {
        // With s.left 0, an area 1920 wide and a window 800 wide, this is 960 - 400 = 560.
        dx = s.left + (sw / 2 - width / 2);
    } else if (position.x == -1.0f) {
        // The current corner is already global, so s.left is not added. Without a root widget dx
        // stays 0, as it does for negative positions other than -1, which match no branch.
        if (mRootWidget)
            dx = current.x;
    } else if (position.x >= 0.0f) {
        int32_t x = (flags & kPlacePositionRelative) ? RoundHalfAway(position.x * float(sw))
                                                     : RoundHalfAway(position.x);
        dx = s.left + x;
    }
    int32_t dy = 0;
    if (flags & kPlaceCentreV) {
        // Centres in the space below the menu bar: with t 24, s.bottom 1080 and a height of 600,
        // the top is 24 + (528 - 300) = 252.
        dy = t + ((s.bottom - t) / 2 - height / 2);
    } else if (position.y == -1.0f) {
        if (mRootWidget)
            dy = current.y;
    } else if (position.y >= 0.0f) {
        int32_t y = (flags & kPlacePositionRelative) ? RoundHalfAway(position.y * float(s.bottom - t))
                                                     : RoundHalfAway(position.y);
        dy = t + y;
    }
    rect += fCPoint(dx, dy);
    return rect;
}

error CMacWindow::SetPlacement(int32_t flags, fCRPoint& size, const fCRPoint& position, int32_t /*update*/)
{
    int32_t mode = mFullScreenMode;
    fCRect rect = ComputeWindowRect(flags, size, position, mode);
    // The mode is switched before the size and corner are sent, so the rectangle is the last thing
    // the platform window is told.
    SetFullScreen(mode);
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    if (mWindow) {
        // Only the platform window has its size raised to 1; mWidth, mHeight and OnSize get the
        // computed values as they are.
        mWindow->SetContentSize(std::max(width, 1), std::max(height, 1));
        mWindow->MoveContentTo(Clamp16(rect.left), Clamp16(rect.top));
    }
    mWidth = width;
    mHeight = height;
    OnSize(width, height);
    return kNoErr;
}

error CMacWindow::SetSize(int32_t width, int32_t height, int32_t /*update*/)
{
    if (width < 1 || height < 1)
        return kErrBadParam;
    const fCRect s = ScreenArea();
    const int32_t sw = s.right - s.left;
    const int32_t sh = s.bottom - s.top;
    const int32_t w = std::min(width, sw);
    const int32_t h = std::min(height, sh);
    int32_t x = 0;
    int32_t y = 0;
    // The requested size is compared, not the cut one, and both dimensions must reach the area. On
    // 1920 × 1080 a request for 2000 × 500 is cut to 1920 × 500 and centred at 0, 290, with the
    // menu bar left alone.
    if (width >= sw && height >= sh) {
        if (CAppMac* app = AppMac()) {
            app->SetMenuBarHidden(1);
            app->HideMenuBar();
        }
    } else {
        x = (sw - w) / 2;
        y = (sh - h) / 2;
    }
    if (mWindow) {
        // An empty screen area cuts w and h to 0, while the platform window still gets at least 1
        // × 1.
        mWindow->SetContentSize(std::max(w, 1), std::max(h, 1));
        mWindow->MoveContentTo(x, y);
    }
    mWidth = w;
    mHeight = h;
    OnSize(w, h);
    return kNoErr;
}

error CMacWindow::SetSizeRelative(float width, float height, int32_t update)
{
    const fCRect s = ScreenArea();
    // The products are truncated, not rounded. A fraction that comes to less than one pixel, such
    // as 0.0004 of 1920, becomes 0 and SetSize refuses it with kErrBadParam.
    return SetSize(int32_t(float(s.right - s.left) * width), int32_t(float(s.bottom - s.top) * height),
                   update);
}

error CMacWindow::Move(int32_t x, int32_t y, int32_t /*update*/)
{
    if (mWindow)
        mWindow->MoveContentTo(Clamp16(x), Clamp16(y));
    return kNoErr;
}

error CMacWindow::SetPositionRelative(float x, float y, int32_t update)
{
    const fCRect s = ScreenArea();
    return Move(RoundHalfAway(float(s.right - s.left) * x), RoundHalfAway(float(s.bottom - s.top) * y),
                update);
}

fCPoint CMacWindow::GetWindowPosition() const
{
    fCRect rect = GetWindowRect();
    return fCPoint(rect.left, rect.top);
}

fCRect CMacWindow::GetWindowRect() const
{
    if (!mWindow)
        return fCRect();
    platform::Rect rect = mWindow->ContentRect();
    return fCRect(rect.left, rect.top, rect.right, rect.bottom);
}

error CMacWindow::Centre(int32_t update)
{
    const fCRect s = ScreenArea();
    return Move((s.right - s.left) / 2 - mWidth / 2, (s.bottom - s.top) / 2 - mHeight / 2, update);
}

error CMacWindow::SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t update)
{
    // The move has to come second because SetSize places the window itself and would override x
    // and y. It is made even when the size was refused.
    const error sized = SetSize(width, height, 1);
    const error moved = Move(x, y, update);
    return sized ? sized : moved;
}

error CMacWindow::SetBounds(const fCRect& bounds, int32_t /*update*/)
{
    const int32_t width = bounds.right - bounds.left;
    const int32_t height = bounds.bottom - bounds.top;
    if (width < 1 || height < 1)
        return kErrBadParam;
    if (mWindow) {
        mWindow->SetContentSize(width, height);
        mWindow->MoveContentTo(Clamp16(bounds.left), Clamp16(bounds.top));
    }
    mWidth = width;
    mHeight = height;
    OnSize(width, height);
    return kNoErr;
}

void CMacWindow::SetSystemUIMode(int32_t mode)
{
    if (mWindow)
        mWindow->SetFullScreen(mode != 0);
}

// ---- showing, closing and drawing ------------------------------------------------------------------

error CMacWindow::Show(int32_t show)
{
    if (!mWindow)
        return kNoErr;
    mWindow->Show(show != 0);
    if (show && mRootWidget)
        mRootWidget->UpdateWindow();
    return kNoErr;
}

void CMacWindow::Close()
{
    // The object must have been allocated with new, and nothing may touch it after this call. The
    // cursor is shown and the platform window, whose callbacks point here, is disposed of while
    // the object is still whole.
    if (gApp)
        gApp->ShowSystemCursor();
    mWindow.reset();
    delete this;
}

error CMacWindow::SetWindowTitle(const fCString& title)
{
    if (!mWindow)
        return kErrGeneric;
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

int32_t CMacWindow::IsMouseInWindow()
{
    return mWindow && mWindow->IsUnderMouse() ? 1 : 0;
}

void CMacWindow::BlitToWindow(const fCRect& rect)
{
    if (mWindow)
        mWindow->Invalidate({rect.left, rect.top, rect.right, rect.bottom});
}

void CMacWindow::CopyWindowPixels(const fCRect& rect, const fCPoint& offset)
{
    if (mWindow)
        mWindow->Scroll({rect.left, rect.top, rect.right, rect.bottom}, offset.x, offset.y);
}

error CMacWindow::Collapse(int32_t collapse)
{
    if (mWindow)
        mWindow->SetMinimised(collapse != 0);
    return kNoErr;
}

int32_t CMacWindow::IsCollapsed() const
{
    return mWindow && mWindow->IsMinimised() ? 1 : 0;
}

bool CMacWindow::OnPixels(void* user, platform::WindowPixels& out)
{
    auto* window = static_cast<CMacWindow*>(user);
    CImage* image = window->mRootWidget ? window->mRootWidget->GetBackingImage() : nullptr;
    // The pixels are handed over as 32-bit words, so an image of another depth or a compressed one
    // cannot be shown and the request is declined.
    if (!image || image->GetDepth() != 32 || image->IsCompressed())
        return false;
    void* base = nullptr;
    if (image->Lock(&base) || !base)
        return false;
    out.base = static_cast<const uint32_t*>(base);
    out.rowBytes = image->GetRowBytes();
    out.width = image->GetWidth();
    out.height = image->GetHeight();
    image->Unlock();
    return true;
}

// ---- events --------------------------------------------------------------------------------------------

void CMacWindow::OnPlatformEvent(void* user, const platform::WindowEvent& event)
{
    static_cast<CMacWindow*>(user)->HandleWindowEvent(event);
}

void CMacWindow::HandlePointer(const platform::WindowEvent& event, fCPoint& point)
{
    using Kind = platform::WindowEvent::Kind;
    CTabletSample sample;
    const fCRect content = GetWindowRect();
    fCPoint global(RoundHalfAwayDouble(event.globalX), RoundHalfAwayDouble(event.globalY));
    if (event.tablet) {
        // The pen position keeps its fraction of a pixel, unlike point below, which is made from
        // rounded global coordinates.
        sample.x = float(event.globalX) - float(content.left);
        sample.y = float(event.globalY) - float(content.top);
        sample.pressure = float(event.pressure);
        // The tilt as the old tablet record held it: a signed 16-bit fraction of the
        // pen's full tilt (60 degrees) in each direction, read over 65535.
        auto tiltValue = [](double degrees) {
            // A tilt of 30 degrees is the fraction 0.5, which rounds to 16384 and gives about
            // 0.25. Full tilt gives just under 0.5, and tilts beyond 60 degrees are held there.
            double fraction = std::clamp(degrees / 60.0, -1.0, 1.0);
            return float(std::lround(fraction * 32767.0)) / 65535.0f;
        };
        const float tx = tiltValue(event.tiltX);
        const float ty = tiltValue(event.tiltY);
        const float m = std::sqrt(tx * tx + ty * ty);
        // An upright pen gives 1. Full tilt along one axis gives about 0.5, and full tilt along
        // both about 0.29.
        sample.tiltFactor = m < 1.0f ? 1.0f - m : 0.0f;
        // The angle becomes a fraction of a turn, subtracted from 1.25. A tilt along positive x
        // gives 1.25 and one along positive y gives 1.0. Results run from 0.75 to 1.75 and are not
        // folded into 0 to 1; an upright pen gives 1.25.
        sample.tiltDirection = 1.25f - float(std::atan2(ty, tx)) / 6.2831854820251465f;
    } else {
        sample.x = float(global.x);
        sample.y = float(global.y);
    }
    // The sample is stored before the handlers below are called, so that a handler reading the
    // tablet state finds the values of this very event.
    if (CAppBase* app = GetAppBase()) {
        if (CTabletState* tablet = app->GetTabletState())
            tablet->SetSample(sample);
    }
    point = fCPoint(global.x - content.left, global.y - content.top);
    int32_t button = event.button;
    // Control-click is a secondary click.
    if (event.modifiers & platform::kModifierControl)
        button = 2;
    // Buttons other than 1 and 2 go to the middle-button handlers. Moves and drags both take the
    // default branch, where the button is not passed on.
    switch (event.kind) {
    case Kind::kMouseUp:
        if (button == 1)
            OnLButtonUp(point);
        else if (button == 2)
            OnRButtonUp(point);
        else
            OnMButtonUp(point);
        break;
    case Kind::kMouseDown:
        if (button == 1)
            OnLButtonDown(point);
        else if (button == 2)
            OnRButtonDown(point);
        else
            OnMButtonDown(point);
        break;
    default:
        OnMouseMove(point);
        break;
    }
}

int32_t CMacWindow::HandleWindowEvent(const platform::WindowEvent& event)
{
    using Kind = platform::WindowEvent::Kind;
    // A window of the size form has no event handler.
    if (!mReceivesEvents)
        return kEventNotHandled;
    // May be null, so each use below tests it; the window operations work without an application
    // object.
    CAppMac* app = AppMac();
    switch (event.kind) {
    case Kind::kClose:
        // Closing the window ends the application.
        if (app)
            app->QuitCommand();
        return kEventHandled;
    case Kind::kTabletProximity:
        gEraserInProximity = event.eraser ? 1 : 0;
        return kEventNotHandled;
    case Kind::kCommand: {
        // Commands other than these three give 0, which skips the focus handling and goes straight
        // to the application.
        MessageID message = event.command == FourCC("cut ")   ? kMsgCut
                            : event.command == FourCC("copy") ? kMsgCopy
                            : event.command == FourCC("past") ? kMsgPaste
                                                              : MessageID(0);
        if (message && mRootWidget) {
            // With a focused target, the target gets the message and the application still gets
            // the command afterwards. With no target, a key press becomes a shortcut and ends
            // here, while a menu choice goes to the application only.
            if (fCCmdTarget* focus = mRootWidget->GetFocusTarget()) {
                focus->HandleMessage(message, app ? static_cast<CAppBase*>(app) : nullptr, 0, 1);
            } else if (!event.fromMenu) {
                // With no text focused, the edit keys are plain Command keys: the root's
                // shortcuts have them (and nothing else does).
                if (app)
                    app->SetCommandKeyLatch(1);
                // The latch is set just around this call, so the letter is seen with the Command
                // key down and later keys are not affected.
                OnKeyDown(message == kMsgCut ? 'x' : message == kMsgCopy ? 'c' : 'v');
                if (app)
                    app->SetCommandKeyLatch(0);
                return kEventHandled;
            }
        }
        // The application's command handling goes on.
        if (app) {
            sAppEvent command;
            command.eventClass = kEventClassCommand;
            command.kind = kEventCommandProcess;
            command.command = event.command;
            command.attributes = event.fromMenu ? kCommandFromMenu : 0;
            command.menuTag = event.menuTag;
            app->AppEventHandler(command);
        }
        return kEventNotHandled;
    }
    case Kind::kMenuOpening:
        if (app) {
            sAppEvent opening;
            opening.eventClass = kEventClassMenu;
            opening.kind = kEventMenuOpening;
            opening.menuTag = event.menuTag;
            app->AppEventHandler(opening);
        }
        return kEventNotHandled;
    case Kind::kMouseDown: {
        fCPoint point;
        HandlePointer(event, point);
        // A press is normally reported as not handled even though the handlers have run, so that
        // the platform's own handling of the click goes on. Only a minimised window stops it here.
        return IsCollapsed() ? kEventHandled : kEventNotHandled;
    }
    case Kind::kMouseUp:
    case Kind::kMouseMoved:
    case Kind::kMouseDragged: {
        fCPoint point;
        HandlePointer(event, point);
        return kEventHandled;
    }
    case Kind::kWheel: {
        const fCRect content = GetWindowRect();
        fCPoint point(RoundHalfAwayDouble(event.globalX) - content.left,
                      RoundHalfAwayDouble(event.globalY) - content.top);
        OnMouseWheel(fCPoint(event.wheelX, event.wheelY), point);
        return kEventHandled;
    }
    case Kind::kText: {
        const int32_t latch = (event.modifiers & platform::kModifierCommand) ? 1 : 0;
        if (app)
            app->SetCommandKeyLatch(latch);
        const KeyCode* special = FindKeyCode(event.virtualKey);
        // The low byte of the character is compared as a signed value from -128 to 127, so the
        // codes from -233 down never match and those keys always send their table code. Keypad
        // Enter with character 3 sends 13. Escape with character 27 matches and goes through its
        // text instead.
        if (special && special->code != int32_t(int8_t(uint8_t(event.charCode)))) {
            OnKeyDown(special->code);
        } else {
            // Each UTF-16 unit is a call of its own: a character outside the basic plane arrives
            // as two calls, and an empty text makes none.
            for (char16_t unit : event.text)
                OnKeyDown(int32_t(unit));
        }
        if (app)
            app->SetCommandKeyLatch(0);
        return kEventHandled;
    }
    case Kind::kBoundsChanged:
        // The platform has already applied this size, so it is only recorded and passed on;
        // sending it back to the platform window is not needed.
        mWidth = event.width;
        mHeight = event.height;
        OnSize(event.width, event.height);
        return kEventNotHandled;
    case Kind::kGesture: {
        // A phased captured event: the begin goes by point, the rest to the widget
        // that took it. The record lives for the dispatch.
        const fCRect content = GetWindowRect();
        fCPoint point(RoundHalfAwayDouble(event.globalX) - content.left,
                      RoundHalfAwayDouble(event.globalY) - content.top);
        sViewGesture gesture;
        gesture.scale = float(event.gestureScale);
        // Dividing by 360 turns a rotation of 90 into 0.25.
        gesture.rotation = float(event.gestureRotation / 360.0);
        gesture.translation = fCRPoint(float(event.gesturePanX), float(event.gesturePanY));
        // Phase 0 begins the gesture and 2 ends it; any other value counts as a change.
        const int32_t phase = event.gesturePhase == 0   ? kGestureBegin
                              : event.gesturePhase == 2 ? kGestureEnd
                                                        : kGestureChange;
        OnCapturedEvent(point, MessageArg(&gesture), phase);
        return kEventHandled;
    }
    }
    return kEventNotHandled;
}
