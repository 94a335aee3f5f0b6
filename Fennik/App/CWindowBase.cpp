#include "Fennik/App/CWindowBase.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/fCWindowRoot.h"

CWindowBase::CWindowBase()
{
    CAppBase::RegisterWindow(this, 1);
}

CWindowBase::~CWindowBase()
{
    CAppBase::RegisterWindow(this, 0);
    ReleaseRootWidget();
}

void CWindowBase::SetRootWidget(fCWindowRoot* root, int32_t keepSize)
{
    if (mRootWidget && keepSize && mRootWidget != root) {
        fCWindowRoot* old = mRootWidget;
        mRootWidget = nullptr;
        old->SetRootWindow(nullptr);
        delete old;
    } else if (mRootWidget && mRootWidget != root) {
        mRootWidget->SetRootWindow(nullptr);
    }
    mRootWidget = root;
    if (root)
        root->SetRootWindow(this);
}

error CWindowBase::RefreshRollover()
{
    return kNoErr;
}

error CWindowBase::OnHeartbeat()
{
    RefreshRollover();
    return mRootWidget ? mRootWidget->DispatchHeartbeat() : kNoErr;
}

void CWindowBase::ReleaseRootWidget()
{
    if (fCWindowRoot* root = mRootWidget) {
        root->OnDetach();
        if (fCCmdTarget::GetInterfaceTarget() &&
            fCCmdTarget::GetInterfaceTarget() == root->GetCommandTarget())
            fCCmdTarget::SetInterfaceTarget(nullptr);
        mRootWidget = nullptr;
        delete root;
    }
    CAppBase* app = GetAppBase();
    if (app && app->GetMainWindow() && static_cast<CWindowBase*>(app->GetMainWindow()) == this)
        app->SetMainWindow(nullptr);
}
