#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCRect.h"
#include "painting/canvas/CCanvas.h"

class CImage;
class CWidget;

// A small canvas inside a pane that shows a demonstration stroke: a stroke of the
// current tool with its current settings (the tool picker, preview kind 1), or a
// crayon stroke in a colour on a paper (the paper previews, kind 2). It is a full
// canvas with its own layers and display image, rendered by the controller's
// renderer; it takes no input, records no undo, answers only a few messages and
// draws itself into its image widget through the widget's picture as a mask. The
// strokes go through the tools' own stroke operations, so a preview paints exactly
// as the tool paints on the document. It lives with the tools because it drives
// them. Main thread only.
class CProxyCanvas : public CCanvas
{
public:
    // Preview kind 1.
    CProxyCanvas();
    ~CProxyCanvas() override = default;

    // kMsgSelectTool and kMsgToolCleared (kind 1 only), kMsgNewProject and
    // kMsgRenderCanvas; 0 for every other message, which goes nowhere else.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Sizes the canvas to the widget (a new project), installs PreviewRenderProc on
    // it and renders. kErrBadParam without a widget.
    error AttachToWidget(CWidget* widget);
    // A preview records no undo.
    error SaveUndoRegion(const CStrokeContext& source, const fCRect& rect) override;

    // Empties layer 0 and lays the background the current tool's demonstration
    // needs: a translucent dark layer for the eraser, a wet band (knife modes 0
    // and 1) or a dry band (mode 2) for the palette knife; then renders. 0 without
    // a layer, else the render's error.
    error PrepareBackground();
    // A demonstration stroke of the current tool (which must be set); contentFlag
    // goes to the widget's invalidation. The tool's settings, random state and the
    // colour are borrowed and put back; two calls with the same settings paint the
    // same image. 0 without a layer; kErrOutOfMemory when the grain cannot be locked.
    error PaintToolDemo(int32_t contentFlag);
    // A crayon stroke from start in the colour, rendered and copied into target.
    error PaintCrayonDemo(const fCRPoint& start, CImage* target, const CPixel* colour);
    // Renders the dirty rows and invalidates rect (one pixel wider to the right and
    // the bottom) on the widget.
    error RenderAndInvalidate(const fCRect& rect);

    // The widget's render procedure: the destination moves toward the display
    // image by the alpha of the widget's own picture (its mask and frame). Without
    // a display image the widget draws itself. kErrOutOfMemory when a navigator
    // cannot lock its image.
    static error PreviewRenderProc(void* user, CWidget* widget, const fCRect& clip, CImage* destination,
                                   int32_t opacity);

    // The pressure curve of the preferences applied to a pressure.
    static float PressureResponse(float pressure);

private:
    error RenderWhole();
    CWidget* mWidget = nullptr;
};
