// What the document writer reads of the canvas, and the canvas image export.
#include "Fennik/Files/eFileType.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTransfer.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/document/PaintingDocument.h"

// Gathers the canvas state a document save needs into one plain struct, and exports the canvas as
// an image file. The first function only reads from the canvas, and the struct keeps a pointer to
// it, so the canvas must outlive the struct. The export settles on a path first, then derives the
// file type from it and writes.
void DescribeCanvas(CCanvas& canvas, sDocumentCanvas& out)
{
    out.display = canvas.GetDisplayBuffer();
    out.canvas = &canvas;
    // A headless canvas records the view of a new painting: 1:1, upright, at the origin.
    if (const CCanvasViewHost* view = canvas.GetView()) {
        out.zoom = view->GetZoom();
        out.angle = view->GetAngle();
        // Only the top left corner of the view rectangle is kept, not its size.
        out.viewOrigin = fCPoint(view->GetViewRect().left, view->GetViewRect().top);
    } else {
        out.zoom = 1.0f;
        out.angle = 0.0f;
        out.viewOrigin = fCPoint(0, 0);
    }
    out.tracingImage = canvas.GetTracingImage();
    out.tracingShown = canvas.IsTracingShown();
    out.tracingPickColour = canvas.GetTracingPickColour();
    out.tracingPlacement = canvas.GetTracingPlacement();
    out.tracingOpacity = canvas.GetTracingOpacity();
    out.tracingScale = canvas.GetTracingScale();
    out.tracingExtra = canvas.GetTracingExtra();
    out.tracingOffset = canvas.GetTracingOffset();
    out.layers = canvas.GetLayerManager();
}

error ExportCanvasImage(CCanvas* canvas, const fCString* path)
{
    if (!canvas)
        return kNoErr;
    // A null path and an empty one both lead to the file dialog.
    fCString target = path ? *path : fCString();
    if (target.IsEmpty()) {
        fCFTypeList types;
        types.AddType(kFileTypeReadWriteGroup);
        fCFRef chosen;
        const error err = ChooseSaveFile(chosen, &types);
        // kErrHandled ends the export as a success with nothing written, so kNoErr does not prove
        // that a file exists.
        if (err)
            return err == kErrHandled ? kNoErr : err;
        target = chosen.GetPath();
    }
    const eFileType type = fCFRef(target).GetExportFileType();
    return SaveFileDurably(target, false,
                           [&](fCStream& stream) { return canvas->ExportToFile(&stream, type); });
}
