#pragma once

#include <cstdint>
#include <string>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Widgets/WidgetPixels.h"

class fCMemFile;
class fCStream;

// The picture chunks that the image and the mask widget share: what they collect
// while reading, applied once the children are built.
struct sImageChunks
{
    int32_t imageIndex = 0; // 'imlx'
    fCString imageName;     // 'imag'
    fCString imageListName; // 'imls'
    int32_t shared = 0;     // 'imsh': through the application's image pool
    int32_t sizeToImage = 0;
    int32_t compress = 0;
};

// Reads the value of one picture tag into chunks; a failure is reported as
// "<kind> <tag>." with kErrResourceRead. known is false for any other tag (nothing read).
error ReadImageChunk(uint32_t tag, fCMemFile* data, sImageChunks& chunks, const char* kind, bool& known);

// Whether image is one of the list's entries (which the list keeps).
template <typename List, typename Image>
bool IsListEntry(const List* list, const Image* image)
{
    for (int32_t i = 0; list && image && i < list->GetCount(); ++i)
        if (list->GetImage(i) == image)
            return true;
    return false;
}

// Replaces the widget's list: the old one is deleted unless a pool holds it, and the
// shown picture is forgotten when it was one of that list's entries. 6 for null.
template <typename List, typename Image>
error ReplaceImageList(List*& held, List* list, Image*& shown)
{
    if (!list)
        return kErrBadParam;
    if (held && held != list && !held->GetPooled()) {
        if (IsListEntry(held, shown))
            shown = nullptr;
        delete held;
    }
    held = list;
    return kNoErr;
}

// The entry after current, the first after the last; -1 without two entries.
template <typename List>
int32_t NextListIndex(const List* list, int32_t current)
{
    if (!list || list->GetCount() < 2)
        return -1;
    return current + 1 < list->GetCount() ? current + 1 : 0;
}

// Scales source (bilinear, unsmoothed) into a new picture of width x height, which
// becomes target as soon as it exists, so a failed scale leaves it blank. 5 when it
// cannot be made; the scaler's code.
template <typename Image, typename Nav>
error ScaleIntoNewImage(Image* source, int32_t width, int32_t height, Image*& target)
{
    auto* fitted = new Image(width, height);
    if (!fitted)
        return kErrOutOfMemory;
    target = fitted;
    Nav out(fitted, nullptr);
    Nav in(source, nullptr);
    if (!out.IsLocked() || !in.IsLocked())
        return kErrOutOfMemory;
    return ScaleNav(&out, &in, 0);
}

// Makes image the picture widget's shown one (held), or with stretch a copy scaled to
// the widget's size, after which image is deleted when disposable(image) says so.
// release(keep) lets go of the old picture unless it is keep. 6 for no image or one
// without pixels.
template <typename Image, typename Nav, typename Widget, typename Release, typename Disposable>
error SetWidgetImage(Widget& widget, Image*& held, Image* image, int32_t stretch, int32_t sizeToImage,
                     int32_t update, Release release, Disposable disposable)
{
    if (!HasPixels(image))
        return kErrBadParam;
    // The image given may be the one already shown: it is not deleted.
    release(image);
    if (!stretch) {
        held = image;
        if (sizeToImage)
            return widget.SizeToImage(update);
    } else {
        if (error err = ScaleIntoNewImage<Image, Nav>(image, widget.Width(), widget.Height(), held))
            return err;
        if (disposable(image))
            delete image;
    }
    if (widget.IsVisible())
        widget.InvalidateContent(0);
    if (update)
        widget.Update();
    return kNoErr;
}

// Shows list entry index in the widget and remembers it as shown; 6 without a list or
// for an index outside it.
template <typename Widget, typename List>
error ShowListEntry(Widget& widget, List* list, int32_t& shown, int32_t index, int32_t sizeToImage,
                    int32_t update)
{
    if (!list || index < 0 || index >= list->GetCount())
        return kErrBadParam;
    shown = index;
    return widget.SetImage(list->GetImage(index), sizeToImage, update);
}

// Gives the widget's picture (held) the widget's size, then refills it with fill();
// nothing when the size is empty or already the picture's. A picture that shared()
// says others hold is replaced by one of the widget's own. With fillCovers, fill()
// writes every pixel, so a new picture is not cleared first.
template <typename Image, typename Widget, typename Shared, typename Fill>
error FitWidgetImage(Widget& widget, Image*& held, Shared shared, Fill fill, bool fillCovers = false)
{
    const int32_t width = widget.Width(), height = widget.Height();
    if (width <= 0 || height <= 0)
        return kNoErr;
    if (held && held->GetWidth() == width && held->GetHeight() == height)
        return kNoErr;
    // Layout data sets the size: an image beyond the picture limit is not attempted.
    if (error err = CheckImagePixelLimit(width, height))
        return err;
    if (!held || shared()) {
        Image* image = nullptr;
        if (fillCovers) {
            image = new Image;
            if (image && image->CreateUnfilled(width, height) != kNoErr) {
                delete image;
                return kErrOutOfMemory;
            }
        } else {
            image = new Image(width, height);
        }
        if (!image || !image->IsAllocated()) {
            delete image;
            return kErrOutOfMemory;
        }
        held = image;
    } else if (error err = held->SetSize(width, height)) {
        return err;
    }
    const error err = fill();
    // A fill that failed leaves no stale memory behind.
    if (fillCovers && err)
        held->Clear();
    return err;
}

// Loads what the chunks name into the widget: the image when it has a name, else the
// list and its entry; the failures reported under the widget's kind ("ImWidget").
// Image and List are the widget's picture classes.
template <typename Image, typename List, typename Widget>
error ApplyImageChunks(Widget& widget, const sImageChunks& chunks, fCStream* stream, const char* kind)
{
    auto report = [kind](error code, const char* what) {
        ReportError(code, (std::string(kind) + what).c_str());
    };
    if (!chunks.imageName.IsEmpty()) {
        Image* image = nullptr;
        if (!chunks.shared) {
            if (!(image = Image::NewFromRes(chunks.imageName, stream))) {
                report(kErrObjectCreation, " image load failed!");
                return kErrResourceRead;
            }
        } else if (!(image = Image::CreateFromRes(chunks.imageName, stream))) {
            // Shared pictures live in the application's image pool, found or added there.
            report(kErrResourceNotFound, " image load.");
            return kErrResourceRead;
        }
        if (error err = widget.SetImage(image, 0, 0)) {
            report(kErrObjectCreation, " assign image failed.");
            if (!image->GetPooled())
                delete image;
            return err;
        }
        if (chunks.compress)
            if (error err = widget.Compress())
                return err;
        if (chunks.sizeToImage)
            widget.SizeToImage(0);
        return kNoErr;
    }
    if (!chunks.imageListName.IsEmpty()) {
        List* list = List::NewFromRes(chunks.imageListName, stream);
        if (!list) {
            report(kErrObjectCreation, " image list load failed!");
            return kErrResourceRead;
        }
        if (error err = widget.SetImageList(list)) {
            report(kErrObjectCreation, " assign image list failed.");
            delete list;
            return err;
        }
        if (error err = widget.SetImageIndex(chunks.imageIndex, 0, 0)) {
            report(kErrObjectCreation, " change image idx failed.");
            return err;
        }
        if (chunks.sizeToImage)
            widget.SizeToImage(0);
    }
    return kNoErr;
}
