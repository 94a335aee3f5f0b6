#pragma once

#include <cstdint>
#include <string>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Images/ImageScaling.h"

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
// "<kind> <tag>." with 23. known is false for any other tag (nothing read).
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
