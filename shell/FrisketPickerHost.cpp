// What the stencil picker asks of the main window root.
#include "shell/CQLRBackdrop.h"
#include "shell/FrisketInterfaceHost.h"

// The root hands out a reference, so the pointer is not null and the caller does not own it.
CVL3FrisketManager* CBackdropFrisketPickerHost::GetFrisketManager()
{
    return &mRoot.GetFrisketManager();
}

CFrisketWidget* CBackdropFrisketPickerHost::AddFrisketAt(const fCPoint& place)
{
    return mRoot.AddFrisketAt(place);
}

// The arguments are ignored and the answer is null for every image, so a caller must be ready to
// get no widget.
CFrisketWidget* CBackdropFrisketPickerHost::LoadFrisketImage(const fCFRef*, int32_t, const fCPoint&)
{
    return nullptr;
}

error CBackdropFrisketPickerHost::ShowAllFriskets(int32_t show)
{
    return mRoot.ShowAllFriskets(show);
}

error CBackdropFrisketPickerHost::ShowPanes(int32_t show, int32_t animate, int32_t update)
{
    return mRoot.ShowPanes(show, animate, update);
}

const fCArray<fCString>& CBackdropFrisketPickerHost::GetStencilPaths()
{
    return mRoot.GetStencilPaths();
}

void CBackdropFrisketPickerHost::FocusRoot()
{
    mRoot.SetFocus(0);
}
