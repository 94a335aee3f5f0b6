#pragma once

#include <cstdint>
#include <string>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"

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
