#pragma once

// The messages of the canvas: requests it sends to the document target and the
// interface target, and the view and tracing messages it answers. Each id is a row of
// docs/MESSAGES.md, which says who sends it, who receives it, its argument and its
// meaning: a new message is a row there and a constant here.

#include "Fennik/Core/fCCmdTarget.h"

enum : MessageID
{
    // The current colour (argument: ARGB) to the controller, which passes it on to
    // the current tool: the brush reloads at the next stroke.
    kMsgColour = 0xF1000002,
    kMsgNewProject = 0xFF000002,
    kMsgTogglePanes = 0xFF000018,
    kMsgZoomOut = 0xFF000023,
    kMsgZoomIn = 0xFF000024,
    kMsgLoadTracingImage = 0xFF000029,
    kMsgSetTracingImage = 0xFF00002A,
    kMsgTracingShown = 0xFF00002B,
    kMsgTracingPickColour = 0xFF00002C,
    kMsgTracingImage = 0xFF00002D,
    kMsgClearTracingImage = 0xFF00002E,
    kMsgTracingPlacement = 0xFF00002F,
    kMsgTracingOpacity = 0xFF000030,
    kMsgTracingScale = 0xFF000031,
    kMsgTracingExtra = 0xFF000032,
    kMsgTracingOffset = 0xFF000033,
    kMsgPaintTracingImage = 0xFF000038,
    // Select the tool (argument: its id): the controller makes it current and passes
    // the message on to the canvas, which takes the controller's current tool.
    kMsgSelectTool = 0xFF000034,
    // The tool was put away.
    kMsgToolCleared = 0xFF000035,
    // Argument: an sRenderLayerAlone record whose image the canvas makes.
    kMsgRenderLayerAlone = 0xFF001016,
    // Argument: the layer in transform mode, to be drawn with the renderer's transform.
    kMsgLayerTransformNotice = 0xFF001017,
    // Transform mode ended: 1 keeps the layer's transform as an undo step, 0 puts the
    // layer's paint back.
    kMsgLayerTransformEnded = 0xFF00101F,
    // Argument: the layer transform to preview.
    kMsgApplyLayerTransform = 0xFF001018,
    // Argument: a CImage into which the display is scaled.
    kMsgScaleDisplayInto = 0xFF001037,
    // A pane was hidden: the tool follows the pointer again.
    kMsgPaneHidden = 0xFF001047,
    kMsgSetZoom = 0xFF001048,
    kMsgSetAngle = 0xFF001049,
    kMsgViewToCanvas = 0xFF00104A,
    kMsgFlipHorizontal = 0xFF00104B,
    kMsgFlipVertical = 0xFF00104C,
    kMsgHalfTurn = 0xFF00104D,
    kMsgFitView = 0xFF00104E,
    // Argument 0 before a change of the view, 1 after it.
    kMsgViewChanging = 0xFF00107A,
    kMsgCanvasSizeChanging = 0xFF00107E,
    kMsgWheelPans = 0xFF00109A,
    kMsgViewPosition = 0xFF003023,
};
