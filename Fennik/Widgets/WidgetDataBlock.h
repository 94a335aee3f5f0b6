#pragma once

#include <cstdint>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Widgets/CWidget.h"

// The messages of one reader of widget data blocks.
struct sWidgetBlockMessages
{
    const char* blockSize;
    const char* memSize;
    const char* block;
    const char* rewind;
    const char* chunkType;
    const char* parse;
};

inline constexpr sWidgetBlockMessages kWidgetBlockMessages = {
    "Error reading widget data block size.", "Error setting widget memfile size",
    "Error reading widget data block.",      "Error rewinding widget data block.",
    "Error reading widget data chunk type.", "Error parsing widget data chunk type.",
};

// Reads one widget data block: a 32-bit byte count N, then N bytes of chunks (a tag,
// then its value), into memory, and hands each tag with the memory stream to parse.
// A tag in the last four bytes is not parsed. A count larger than what the stream
// holds is refused with kErrInvalidFile before anything is allocated; an empty block
// gives kErrInvalidFile with the rewind message. Every failure is reported (code 23)
// and returned.
template <typename Parse>
error ReadWidgetDataBlock(fCStream* stream, CWidget::CWidgetDataHolder* holder, const sWidgetBlockMessages& m,
                          Parse parse)
{
    if (!stream)
        return kErrBadParam;
    uint32_t size = 0;
    if (error err = stream->ReadULong(size)) {
        ReportError(kErrResourceRead, m.blockSize);
        return err;
    }
    const int64_t left = stream->Length() - stream->GetFilePos();
    if (int64_t(size) > left) {
        ReportError(kErrResourceRead, m.blockSize);
        return kErrInvalidFile;
    }
    // An empty block leaves the memory stream without a buffer to rewind.
    if (size == 0) {
        ReportError(kErrResourceRead, m.rewind);
        return kErrInvalidFile;
    }
    fCMemFile data;
    if (error err = data.AddSize(int64_t(size))) {
        ReportError(kErrResourceRead, m.memSize);
        return err;
    }
    if (error err = stream->ReadBytes(data.GetData(), int64_t(size))) {
        ReportError(kErrResourceRead, m.block);
        return err;
    }
    data.Rewind();
    for (;;) {
        uint32_t tag = 0;
        if (error err = data.ReadULong(tag)) {
            ReportError(kErrResourceRead, m.chunkType);
            return err;
        }
        if (data.GetFilePos() >= int64_t(size))
            break;
        if (error err = parse(tag, data, holder)) {
            ReportError(kErrResourceRead, m.parse);
            return err;
        }
        if (data.GetFilePos() >= int64_t(size))
            break;
    }
    return kNoErr;
}

// Reads a text value whose stored form carries one extra final unit, and drops it.
inline error ReadWidgetDataText(fCMemFile& data, fCString& text)
{
    if (error err = data.ReadString(text))
        return err;
    if (text.length > 0)
        text.Delete(text.length - 1, 1);
    return kNoErr;
}
