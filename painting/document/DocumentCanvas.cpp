// What the document writer reads of the canvas, and the canvas image export.
#include "Fennik/Files/eFileType.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTransfer.h"
#include "painting/canvas/CCanvas.h"
#include "painting/document/PaintingDocument.h"

void DescribeCanvas(CCanvas& canvas, sDocumentCanvas& out)
{
    out.display = canvas.GetDisplayBuffer();
    out.canvas = &canvas;
    out.zoom = canvas.GetZoom();
    out.angle = canvas.GetAngle();
    out.viewOrigin = fCPoint(canvas.GetViewRect().left, canvas.GetViewRect().top);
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
    fCString target = path ? *path : fCString();
    if (target.IsEmpty()) {
        fCFTypeList types;
        types.AddType(kFileTypeReadWriteGroup);
        fCFRef chosen;
        const error err = ChooseSaveFile(chosen, &types);
        if (err)
            return err == kErrHandled ? kNoErr : err;
        target = chosen.GetPath();
    }
    const eFileType type = fCFRef(target).GetExportFileType();
    return SaveFileDurably(target, false,
                           [&](fCStream& stream) { return canvas->ExportToFile(&stream, type); });
}
