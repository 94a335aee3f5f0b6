/*
 * Decodes one tagged value at a time into the settings record, loading no picture itself;
 * ApplyImageChunks acts on the collected values later.
 */
#include "Fennik/Widgets/ImageWidgetData.h"

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Widgets/WidgetData.h"

error ReadImageChunk(uint32_t tag, fCMemFile* data, sImageChunks& chunks, const char* kind, bool& known)
{
    // Set ahead of the switch, so a recognised tag whose read fails still counts as known.
    known = true;
    error err = kNoErr;
    switch (tag) {
    case FourCC("imag"):
        err = ReadWidgetDataString(data, chunks.imageName);
        break;
    case FourCC("imls"):
        err = ReadWidgetDataString(data, chunks.imageListName);
        break;
    case FourCC("imlx"):
        err = ReadWidgetDataLong(data, chunks.imageIndex);
        break;
    case FourCC("imsh"):
        err = ReadWidgetDataFlag(data, chunks.shared);
        break;
    case FourCC("stim"):
        err = ReadWidgetDataFlag(data, chunks.sizeToImage);
        break;
    case FourCC("imcm"):
        err = ReadWidgetDataFlag(data, chunks.compress);
        break;
    default:
        known = false;
        return kNoErr;
    }
    if (err) {
        // Unpacks the tag from its high byte down; the final 0 ends the string for the append.
        const char name[] = {' ', char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '.', 0};
        ReportError(kErrResourceRead, (std::string(kind) + name).c_str());
    }
    // The caller gets the reader's own code, not the reported kErrResourceRead.
    return err;
}
