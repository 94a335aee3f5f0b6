// The application's input state as the canvas's drags poll it.
#include "painting/view/CViewInputState.h"

#include "Fennik/App/CAppMac.h"

namespace {

// Null when there is no application or it is of another class; the queries below then answer 0 or
// the origin.
CAppMac* AppMac()
{
    return dynamic_cast<CAppMac*>(GetAppBase());
}

} // namespace

int32_t CViewInputState::IsButtonDown()
{
    CAppMac* app = AppMac();
    return app ? app->IsPrimaryButtonDown() : 0;
}

int32_t CViewInputState::IsSecondaryButtonDown()
{
    CAppMac* app = AppMac();
    return app ? app->IsRButtonDown() : 0;
}

int32_t CViewInputState::IsKeyDown(int32_t code)
{
    CAppMac* app = AppMac();
    return app ? app->IsKeyDown(code) : 0;
}

fCPoint CViewInputState::GetMousePosition()
{
    CAppMac* app = AppMac();
    return app ? app->GetMousePosition() : fCPoint(0, 0);
}

// Needs only the base class, so it ticks any application; without one it answers kNoErr at once.
error CViewInputState::RunOneTick()
{
    CAppBase* app = GetAppBase();
    return app ? app->RunOneTick() : kNoErr;
}
