#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class CFrisketWidget;
class CVL3FrisketManager;
class fCFRef;

// What the stencil picker needs of the main window root: its stencil manager, the
// making of a stencil from an entry, the showing and hiding of all stencils and of
// all panes, and the recent-stencil paths the root read from the preferences. The
// shell implements it over the root and publishes it as gFrisketPickerHost for the
// root's lifetime. Without a host the picker lists its folders and makes nothing.
class CFrisketPickerHost
{
public:
    virtual CVL3FrisketManager* GetFrisketManager() = 0;
    // A ruler at a view point ((-1, -1): the default place, (-2, -2): under the
    // pointer, its undo record left to the placing drag); null when none is made.
    virtual CFrisketWidget* AddFrisketAt(const fCPoint& place) = 0;
    // A stencil from an image file (null file: the user chooses one) in a mode, at a
    // point as AddFrisketAt; null when none is made.
    virtual CFrisketWidget* LoadFrisketImage(const fCFRef* file, int32_t mode, const fCPoint& place) = 0;
    virtual error ShowAllFriskets(int32_t show) = 0;
    // Shows (1) or hides (0) the panes through their Open and Close.
    virtual error ShowPanes(int32_t show, int32_t animate, int32_t update) = 0;
    // The recent-stencil paths read from the preferences, oldest first.
    virtual const fCArray<fCString>& GetStencilPaths() = 0;
    // The keyboard focus goes back to the main window root.
    virtual void FocusRoot() {}

protected:
    ~CFrisketPickerHost() = default;
};

// The published host, null when none.
extern constinit CFrisketPickerHost* gFrisketPickerHost;
