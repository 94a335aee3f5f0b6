#pragma once

#include "panes/CFrisketPickerHost.h"
#include "stencils/CFrisketHost.h"

class CQLRBackdrop;

// The main window root as the stencils see it: its popup menu, its string prompt
// and its cursor manager.
class CBackdropFrisketHost : public CFrisketHost
{
public:
    explicit CBackdropFrisketHost(CQLRBackdrop& root) : mRoot(root) {}

    error ShowPopup(fCCmdTarget* owner, int32_t listID, const fCPoint& rootPoint,
                    const fCArray<int32_t>& disabled, const fCArray<int32_t>& checked) override;
    // Only a level of the root's popup manager has a list id.
    int32_t PopupListID(void* level) override;
    error ShowNumberPrompt(fCCmdTarget* owner, const fCPoint& rootPoint, const fCString& initial,
                           uint32_t textID) override;
    void UpdateCursor(CWidget* widget) override;

private:
    CQLRBackdrop& mRoot;
};

// The main window root as the stencil picker sees it (FrisketPickerHost.cpp).
class CBackdropFrisketPickerHost : public CFrisketPickerHost
{
public:
    explicit CBackdropFrisketPickerHost(CQLRBackdrop& root) : mRoot(root) {}

    CVL3FrisketManager* GetFrisketManager() override;
    CFrisketWidget* AddFrisketAt(const fCPoint& place) override;
    // The manager makes rulers only: an image file makes nothing, and without a
    // file there is nothing to choose from yet.
    CFrisketWidget* LoadFrisketImage(const fCFRef* file, int32_t mode, const fCPoint& place) override;
    error ShowAllFriskets(int32_t show) override;
    error ShowPanes(int32_t show, int32_t animate, int32_t update) override;
    const fCArray<fCString>& GetStencilPaths() override;
    void FocusRoot() override;

private:
    CQLRBackdrop& mRoot;
};
