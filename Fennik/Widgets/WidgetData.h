#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Widgets/CWidget.h"

// Widget layout data: the block that every class's ReadData reads, and the values of
// its chunks, shared by every class's chunk parser.

// A 32-bit integer or float. A value cut off by the end of the block fails with kErrStreamReadWrite
// (the memory stream itself would deliver the bytes that are there).
error ReadWidgetDataLong(fCMemFile* data, int32_t& value);
error ReadWidgetDataFloat(fCMemFile* data, float& value);
// A string: UTF-16 units up to a 0 unit, of which the last before it is dropped
// (layout data stores one extra final unit).
error ReadWidgetDataString(fCMemFile* data, fCString& text);
// A flag: a 32-bit word of which exactly 1 is true.
error ReadWidgetDataFlag(fCMemFile* data, int32_t& flag);

// The messages of one reader of widget data blocks (the backdrop has its own).
struct sWidgetBlockMessages
{
    const char* blockSize;
    const char* memSize;
    const char* block;
    const char* rewind;
    const char* chunkType;
    const char* parse;
    const char* hierarchy;
};

inline constexpr sWidgetBlockMessages kWidgetBlockMessages = {
    "Error reading widget data block size.", "Error setting widget memfile size",
    "Error reading widget data block.",      "Error rewinding widget data block.",
    "Error reading widget data chunk type.", "Error parsing widget data chunk type.",
    "Error constructing widget hierarchy.",
};

// Reads one widget data block: a 32-bit byte count N, then N bytes of chunks (a tag,
// then its value), into memory, and hands each tag with the memory stream to the
// class's chunk parser, Widget::ReadDataChunk, which hands what it does not know to
// its base class's. A tag in the last four bytes is not parsed. A count larger than
// what the stream holds is refused with kErrInvalidFile before anything is
// allocated; an empty block gives kErrInvalidFile with the rewind message. Every
// failure is reported (kErrResourceRead) and returned.
template <typename Widget>
error ReadWidgetDataBlock(Widget* widget, fCStream* stream, CWidget::CWidgetDataHolder* holder,
                          const sWidgetBlockMessages& m)
{
    if (!stream)
        return kErrBadParam;
    uint32_t size = 0;
    if (error err = stream->ReadULong(size)) {
        ReportError(kErrResourceRead, m.blockSize);
        return err;
    }
    // The size comes from the file: a block longer than what is left is damaged, and
    // must not size the memory copy.
    const int64_t left = stream->Length() - stream->GetFilePos();
    if (int64_t(size) > left) {
        ReportError(kErrResourceRead, m.block);
        return kErrInvalidFile;
    }
    // A block of exactly its size: a small one comes from the allocator's quick
    // lists, where the memory stream's usual 2 KB first block does not.
    CMemBlock bytes(size);
    if (size > 0 && !bytes.data) {
        ReportError(kErrResourceRead, m.memSize);
        return kErrOutOfMemory;
    }
    fCMemFile data(&bytes);
    // An empty block leaves the memory stream without a buffer to rewind.
    if (size == 0 || !data.GetData()) {
        ReportError(kErrResourceRead, m.rewind);
        return kErrInvalidFile;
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
        if (error err = widget->Widget::ReadDataChunk(tag, &data, holder)) {
            ReportError(kErrResourceRead, m.parse);
            return err;
        }
        if (data.GetFilePos() >= int64_t(size))
            break;
    }
    return kNoErr;
}

// ReadData's common part: the block, then the children that 'hier' listed (a failure
// there is reported with kErrObjectCreation).
template <typename Widget>
error ReadWidgetData(Widget* widget, fCStream* stream, CWidget::CWidgetDataHolder* holder,
                     const sWidgetBlockMessages& m = kWidgetBlockMessages)
{
    if (error err = ReadWidgetDataBlock(widget, stream, holder, m))
        return err;
    error err = widget->ConstructHierarchy(holder, stream);
    if (err)
        ReportError(kErrObjectCreation, m.hierarchy);
    return err;
}
