#pragma once

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Widgets/WidgetMessages.h"

// The messages the panes send or receive that no lower layer defines. "pointer"
// means the whole 64-bit argument carries the address (MessageArg); a query writes
// its answer there. C: the controller (document target); R: the interface root;
// P: a pane.
enum : MessageID
{
    kMsgModified = 0xFF00000E,       // C query or perform, pointer to an int32_t
    kMsgProjectInfo = 0xFF000005,    // C query, pointer to a CProjectInfo*: the live project
    kMsgUndo = 0xFF000007,           // C perform
    kMsgRedo = 0xFF000008,           // C perform
    kMsgPrint = 0xFF000009,          // C perform, value: 1 page set-up, 0 print
    kMsgSaveAnswer = 0xFF00001D,     // R perform from the save prompt, value: the reason
    kMsgDontSaveAnswer = 0xFF00001E, // R perform from the save prompt, value: the reason
    kMsgCancelAnswer = 0xFF00001F,   // R perform from the save prompt, value: the reason
    kMsgOpenManual = 0xFF000020,     // R perform
    kMsgCurrentColour = 0xFF000014,  // C query, pointer to a CPixel
    kMsgColourSample = 0xFF001044,   // P perform, value: an ARGB colour sampled for the owner
    kMsgGrainChosen = 0xFF001045,    // P perform, pointer to the chosen grain's fCString name
    kMsgPlaySound = 0xFF000021,      // R perform, value: the interface sound's number
    kMsgCurrentToolID = 0xFF000036,  // C query, pointer to an int32_t (0: no tool)
    kMsgPasteLayer = 0xFF00101D,     // C perform, null sender
    // Between a control and its owner (CVL2Control.h); the control is the sender.
    kMsgCheckboxToggled = 0xFF001026,     // to the owner: the requested state, 1 or 0
    kMsgControlPressed = 0xFF001027,      // to the owner: pointer to the press point; 2 cancels
    kMsgControlClicked = 0xFF001028,      // to the owner: pointer to the release point
    kMsgControlRightPressed = 0xFF001029, // to the owner: pointer to the press point; 2 cancels
    kMsgControlRightClicked = 0xFF00102A, // to the owner: pointer to the release point
    kMsgPointerEntered = 0xFF00102B,      // to the owner: 0
    kMsgPointerLeft = 0xFF00102C,         // to the owner: 0
    kMsgValueChanged = 0xFF00102D,        // to the owner: pointer to the new float value
    kMsgControlValue = 0xFF00102E,        // to a control: pointer to a float; 0 get, 1 set
    kMsgCloseSubmenus = 0xFF001030, // popup level to its manager: pointer to the item whose submenu closes
    kMsgOSMenuCommand = 0xFF001031, // P: a menu item was chosen (see COSMenuManager.h)
    kMsgOSMenuOpening = 0xFF001032, // P: a menu is about to open (see COSMenuManager.h)
    kMsgToolSettingsChanged = 0xFF001038, // P perform, null sender: the tool's settings changed
    kMsgStringEntered = 0xFF001042,       // to the string prompt's owner: pointer to the fCString
    kMsgNumericValue = 0xFF001043,        // to the numeric entry's owner: pointer to the float value
    kMsgLayerStackShown = 0xFF00103C,     // I notice from the layer stack: 1 shown, 0 hidden
    kMsgLayerImagesChanged = 0xFF001046,  // P: a layer's preview images (negative: all) changed
    kMsgGlobalOption = 0xFF001054,        // C query or perform, pointer to an int32_t
    kMsgMenuOption = 0xFF001077,          // C query or perform, pointer to an int32_t
    kMsgCanUndo = 0xFF001061,             // C query, pointer to an int32_t
    kMsgCanRedo = 0xFF001062,             // C query, pointer to an int32_t
    kMsgOpenWebPage = 0xFF001073,         // R perform
    kMsgOpenHelpFile = 0xFF001074,        // R perform
    kMsgRecentCount = 0xFF001095,         // C query, pointer to an int32_t
    kMsgRecentEntry = 0xFF001096,         // C query, pointer to an sRecentEntry
    kMsgClearRecent = 0xFF001098,         // C perform
    // The current tool's brush, for the tool panes.
    kMsgAutoClean = 0xFF000012,     // C query or perform, pointer to an int32_t
    kMsgReloadColour = 0xFF000013,  // C perform: the current tool takes the colour again
    kMsgPressureCurve = 0xFF000025, // C query or perform, pointer to a float
    kMsgToolMainValue = 0xFF000026, // C query or perform, pointer to a float
    kMsgIsCleanable = 0xFF001053,   // C query, pointer to an int32_t
    kMsgShowPanes = 0xFF00103D,     // R perform: pointer to a show flag; query: pointer to an int32_t
    // The swatches, for the swatch palette; the controller keeps them.
    kMsgSaveSwatches = 0xFF001057,   // C perform, pointer to an open fCStream: a whole swatch file
    kMsgLoadSwatches = 0xFF001058,   // C perform, pointer to an open fCStream: a whole swatch file
    kMsgSwatch = 0xFF001059,         // C query or perform, pointer to a CSwatchInfo
    kMsgSwatchCount = 0xFF00105A,    // C query, pointer to an int32_t
    kMsgSwatchesUsed = 0xFF00105B,   // C query, pointer to an int32_t
    kMsgRemoveSwatch = 0xFF00105C,   // C perform, value: slot index, -1 every slot
    kMsgSwatchesLoaded = 0xFF00105D, // R, after a swatch file was read
};

// The record of kMsgRecentEntry: the path receives the entry at the index (empty
// outside the list).
struct sRecentEntry
{
    int32_t index = 0;
    fCString path;
};
