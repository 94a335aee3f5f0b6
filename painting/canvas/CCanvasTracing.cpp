// The tracing image: its state, loading, sampling at a canvas point and the colour
// pick at the start of a stroke.
#include <algorithm>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFileDlg.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/layers/ImagePlacement.h"

namespace {

// The program's own tracing images, beside the program.
constexpr char16_t kTracingFolder[] = u"Tracing Images";

// Where the file of a tracing path is: a name alone is one of the program's tracing
// images, anything else a file path. Empty when the name leads nowhere.
fCString ResolveTracingPath(const fCString& path)
{
    for (int32_t i = 0; i < path.GetLength(); ++i)
        if (path[i] == u'/')
            return path;
    fCFolderRef folder;
    fCFRef file;
    if (folder.SetFolderReference(fCString(kTracingFolder), 0) || folder.GetFileRef(path, file) ||
        !FileExists(file))
        return fCString();
    return file.GetPath();
}

} // namespace

error CCanvas::SetTracingImage(CImage* image)
{
    if (image == mTracingImage)
        return kNoErr;
    if (mTracingImage && !mTracingImage->GetPooled())
        delete mTracingImage;
    mTracingImage = image;
    if (mView)
        mView->RedrawView(1);
    return kNoErr;
}

void CCanvas::ClearTracingImage(int32_t redraw)
{
    if (mTracingImage && !mTracingImage->GetPooled())
        delete mTracingImage;
    mTracingImage = nullptr;
    if (mView)
        mView->RedrawView(redraw);
}

error CCanvas::LoadTracingImage(const fCString& path)
{
    fCString chosen(path);
    mTracingLoadSize = sTracingLoadSize();
    if (chosen.IsEmpty()) {
        fCFileDlg dialog;
        if (error err = dialog.GetOpenFile(chosen, nullptr))
            return err;
        if (chosen.IsEmpty())
            return kErrHandled;
    }
    const fCString file = ResolveTracingPath(chosen);
    if (file.IsEmpty())
        return kErrFileNotFound;
    fCProgress progress(100, fCString(""), 0);
    CImage* image = new CImage;
    if (!image)
        return kErrOutOfMemory;
    progress.SetProgress(0.3f);
    // A file reference, never the program's resource text form, so that no ':' of
    // the user's path is read as a level. The loader refuses pictures above the
    // image pixel limit, or needing more than the memory free, before it allocates.
    // The picture is all a tracing image keeps: the view draws it into its own
    // buffers. Room is left to save the painting that holds it, and the loader adds
    // what the decode takes beside it (several times the picture for some formats).
    sImageLoadBounds bounds;
    bounds.need = [this](int32_t width, int32_t height) {
        return TracingImageNeedBytes(width, height, mWidth);
    };
    const error loaded = LoadImage(fCFRef(file), image, nullptr, bounds);
    mTracingLoadSize = {bounds.width,     bounds.height,     bounds.needBytes,
                        bounds.freeBytes, bounds.pixelBound, bounds.boundFormat};
    if (loaded != kNoErr || !image->IsAllocated() || image->GetWidth() < 1 || image->GetHeight() < 1) {
        delete image;
        return loaded == kNoErr || bounds.cause == kNoErr ? kErrInvalidFile : bounds.cause;
    }
    progress.SetProgress(0.9f);
    // The receiver takes the image over when it answers 0.
    const error err = SendToDocument(kMsgSetTracingImage, MessageArg(image));
    if (err && mTracingImage != image)
        delete image;
    return err;
}

sImagePlacement CCanvas::GetTracingPlacementMap() const
{
    if (!mTracingImage)
        return sImagePlacement();
    return MakeImagePlacement(mTracingPlacement, mTracingImage->GetWidth(), mTracingImage->GetHeight(),
                              mWidth, mHeight, mTracingOffset, mTracingScale);
}

CPixel CCanvas::SampleTracingAt(const fCRPoint& point) const
{
    if (!mTracingImage || !mTracingPickColour)
        return CPixel(0u);
    CImNav nav(mTracingImage);
    if (!nav.IsLocked() || nav.IsEmpty())
        return CPixel(0u);
    sImagePlacement placement = GetTracingPlacementMap();
    // The navigator's size bounds every read, whatever the image claims.
    placement.imageWidth = nav.mWidth;
    placement.imageHeight = nav.mHeight;
    int32_t ix, iy;
    uint32_t wx, wy;
    if (!placement.Locate(point.x, point.y, ix, iy, wx, wy))
        return CPixel(0u);
    const CPixel* top = nav.Row(iy) + ix;
    const CPixel* bottom = nav.Row(iy + 1) + ix;
    return BilinearPixelAlpha(top[0], top[1], bottom[0], bottom[1], wx, wy);
}

CPixel CCanvas::SampleTracingImage(const fCPoint& position) const
{
    fCRPoint point(position);
    if (mView)
        mView->ViewToCanvas(point);
    return SampleTracingAt(point);
}

error CCanvas::PickColourFromTracing(const fCPoint& position)
{
    const CPixel colour = SampleTracingImage(position);
    if (colour.GetAlpha() != 0)
        SendToDocument(kMsgColour, int64_t(uint32_t(colour)));
    return kNoErr;
}

error CCanvas::SetTracingShown(int64_t state)
{
    if (state == 2)
        return SendToDocument(kMsgTracingShown, mTracingShown ? 0 : 1);
    if (state != 0 && state != 1)
        return kNoErr;
    const int32_t shown = int32_t(state);
    if (shown != mTracingShown) {
        mTracingShown = shown;
        if (mTracingImage && mView && mView->HasViewWidget())
            mView->RedrawView(1);
    }
    return kNoErr;
}

// The tracing values: a command stores the value its argument points to, a query
// writes the value there. A changed value marks the document modified and redraws.
error CCanvas::HandleTracingMessage(MessageID id, int64_t arg, int32_t perform, int32_t& handled)
{
    handled = 1;
    switch (id) {
    case kMsgLoadTracingImage:
        if (const fCString* path = MessageArgPointer<const fCString>(arg); path && perform)
            return LoadTracingImage(*path);
        return kNoErr;
    case kMsgSetTracingImage:
        return perform ? SetTracingImage(MessageArgPointer<CImage>(arg)) : kNoErr;
    case kMsgClearTracingImage:
        return perform ? SetTracingImage(nullptr) : kNoErr;
    case kMsgTracingImage:
        if (CImage** out = MessageArgPointer<CImage*>(arg); out && !perform)
            *out = mTracingImage;
        return kNoErr;
    default:
        break;
    }
    handled = 0;
    bool changed = false;
    // A value set is held to the values a document carries (CCanvas.h), here where
    // every way of setting it passes.
    auto exchange = [&](auto& field, auto hold) {
        using T = std::remove_reference_t<decltype(field)>;
        T* value = MessageArgPointer<T>(arg);
        if (!value)
            return;
        if (perform) {
            field = hold(*value);
            changed = true;
        } else {
            *value = field;
        }
    };
    switch (id) {
    case kMsgTracingShown:
        if (perform)
            return SetTracingShown(arg);
        if (int32_t* value = MessageArgPointer<int32_t>(arg))
            *value = mTracingShown;
        return kNoErr;
    case kMsgTracingPickColour:
        exchange(mTracingPickColour, [](int32_t v) { return TracingFlag(v); });
        return kNoErr;
    case kMsgTracingPlacement:
        exchange(mTracingPlacement, [](int32_t v) { return TracingPlacement(v); });
        break;
    case kMsgTracingOpacity:
        exchange(mTracingOpacity, TracingFraction);
        break;
    case kMsgTracingScale:
        exchange(mTracingScale, TracingFraction);
        break;
    case kMsgTracingExtra:
        exchange(mTracingExtra, TracingFraction);
        break;
    case kMsgTracingOffset:
        exchange(mTracingOffset, [](const fCPoint& v) {
            return fCPoint(std::clamp(v.x, -kMaxTracingOffset, kMaxTracingOffset),
                           std::clamp(v.y, -kMaxTracingOffset, kMaxTracingOffset));
        });
        break;
    case kMsgPaintTracingImage:
        if (!perform || !mTracingImage)
            return kNoErr;
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        if (error err = mLayers.PaintImageIntoCurrentLayer(mTracingImage, mTracingPlacement, mTracingOffset,
                                                           mTracingScale))
            return err;
        return SendToDocument(kMsgRenderCanvas, 0);
    default:
        return kNoErr;
    }
    if (changed) {
        SendToDocumentTarget(kMsgDocumentModified, this, 0);
        if (mTracingImage && mView && mView->HasViewWidget() && (id == kMsgTracingPlacement || mTracingShown))
            mView->RedrawView(1);
    }
    return kNoErr;
}
