// Exporting the picture to an image file, and the units of the new-painting dialog.
#include <algorithm>
#include <cmath>

#include "Fennik/Core/fCProgress.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Images/ImageExportMemory.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/layers/CLayer.h"

namespace {

constexpr uint32_t kStrExportProgress = 3000000268;
constexpr uint32_t kStrExportNeedsMemory = 3000002460;

// Whether the type's first extension is one that keeps transparency (PNG, PSD).
bool KeepsTransparency(const fCFTypeList::sCustomFileType& record)
{
    // Extension characters are gathered up to the first separator, with dots dropped and ASCII
    // capitals lowered: ".PNG;.X" gives "png", and the later entries are never looked at. A list
    // that starts with a separator gives an empty extension and so false.
    fCString extension;
    for (int32_t i = 0; i < record.mExtensions.GetLength(); ++i) {
        const char16_t c = record.mExtensions[i];
        if (c == u';' || c == u',' || c == u' ')
            break;
        if (c != u'.')
            extension.AppendUnit(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return extension == fCString(u"png") || extension == fCString(u"psd");
}

} // namespace

// Saves straight from the display when some fully opaque paint layer hides all that lies below it.
// Otherwise the picture is rendered into mDisplayImage, saved from there, and the normal display
// is rendered back over it.
error CCanvas::Export(fCStream* destination, eFileType type)
{
    // A copy, so the resolution set here does not reach the shared settings.
    sImageSaveSettings settings = gImageSaveSettings;
    const int32_t resolution = RoundHalfAway(mHost ? mHost->GetResolution() : 72.0f);
    settings.xResolution = settings.yResolution = resolution;

    fCFTypeList::sCustomFileType record;
    if (error err = fCFTypeList::GetTypeInfo(type, record))
        return err;
    // The coder's whole peak against the memory free, before anything is rendered.
    if (error err = CheckMemoryNeed(ExportWorkingBytes(record, mWidth, mHeight), kStrExportNeedsMemory,
                                    u"The painting is %1$d × %2$d pixels; exporting it needs %3$d MB of "
                                    u"memory, but only %4$d MB are free."))
        return err;

    const int32_t count = mLayers.GetLayerCount();
    for (int32_t i = 0; i < count; ++i) {
        CLayerBase* layer = mLayers.GetLayer(i);
        if (layer->GetKind() == kLayerKindPaint && layer->IsVisible() && layer->GetOpacity() == 1.0f &&
            static_cast<CLayer*>(layer)->GetPaperOpacity() == 1.0f)
            // An opaque paper below everything: the picture is the display as shown.
            return SaveImage(destination, GetDisplayImage(), type, &settings);
    }

    // Three steps: the render for export, the save, and the render that restores the display.
    fCProgress progress(3, TableText(kStrExportProgress), 0);
    if (KeepsTransparency(record)) {
        error err = RenderLayer(kRenderTransparent, 1);
        progress.Advance(1);
        // A picture that did not render is never saved.
        const error saved = err ? kNoErr : SaveImage(destination, mDisplayImage, type, &settings);
        progress.Advance(1);
        // Runs even when the first render or the save failed, since mDisplayImage may hold the
        // transparent picture.
        const error back = RenderLayer(kRenderAllLayers, 1);
        progress.Advance(1);
        // A failed render is reported ahead of a failed restore, and that ahead of a failed save.
        return err ? err : back ? back : saved;
    }
    if (count == 0)
        return kNoErr;
    // Other formats have no transparency: the bottom visible layer's paper is made
    // opaque for the render.
    CLayerBase* bottom = mLayers.GetLayer(count - 1);
    // Index 0 is the lowest layer, so the first visible one with some opacity is the bottom. If
    // there is none, the last layer stays chosen.
    for (int32_t i = 0; i < count; ++i) {
        CLayerBase* layer = mLayers.GetLayer(i);
        if (layer->IsVisible() && layer->GetOpacity() > 0.0f) {
            bottom = layer;
            break;
        }
    }
    // Only a paint layer has paper to make opaque; for other kinds the pointer is null.
    CLayer* paint = bottom->GetKind() == kLayerKindPaint ? static_cast<CLayer*>(bottom) : nullptr;
    const error err = RenderWithLayerShown(mDisplayImage, kRenderAllLayers, bottom, paint);
    if (err)
        return err;
    progress.Advance(1);
    const error saved = SaveImage(destination, mDisplayImage, type, &settings);
    progress.Advance(1);
    const error back = RenderLayer(kRenderAllLayers, 1);
    progress.Advance(1);
    return back ? back : saved;
}

// Inverse of UnitsToPixels up to rounding, with resolution in pixels per inch: 300 pixels at 300
// give 1 inch, 25.4 mm or 2.54 cm. An unknown unit gives 0.
float PixelsToUnits(int32_t pixels, int32_t unit, float resolution)
{
    if (unit == kUnitPixels)
        return float(pixels);
    // A resolution of 0 or less measures nothing.
    if (!(resolution > 0.0f))
        return 0.0f;
    switch (unit) {
    case kUnitInches:
        return float(pixels) / resolution;
    case kUnitMillimetres:
        return float(pixels) / resolution * 25.4f;
    case kUnitCentimetres:
        return float(pixels) / resolution * 2.54f;
    default:
        return 0.0f;
    }
}

// Pixels ignore the resolution. At 300 per inch, 210 mm become 118.11 * 21 = 2480.3, hence 2480
// pixels.
int32_t UnitsToPixels(float value, int32_t unit, float resolution)
{
    float pixels;
    switch (unit) {
    case kUnitPixels:
        pixels = value;
        break;
    case kUnitInches:
        pixels = value * resolution;
        break;
    case kUnitMillimetres:
        pixels = resolution / 2.54f * (value / 10.0f);
        break;
    case kUnitCentimetres:
        pixels = resolution / 2.54f * value;
        break;
    default:
        return 0;
    }
    // Half a pixel away from zero, then truncation below: 2.5 becomes 3 and -2.5 becomes -3.
    const float rounded = pixels >= 0.0f ? pixels + 0.5f : pixels - 0.5f;
    // Only NaN differs from itself; it would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(rounded == rounded))
        return 0;
    // Clamped as double because float cannot hold 2147483647 exactly; the rounded-up 2147483648
    // would overflow the conversion.
    return int32_t(std::clamp(std::trunc(double(rounded)), -2147483648.0, 2147483647.0));
}
