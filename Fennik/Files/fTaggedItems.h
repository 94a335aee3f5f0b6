#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCStream.h"

// A tagged item is one self-describing record in a stream:
//
//   [32-bit tag][64-bit length][payload of `length` bytes]
//
// all little-endian, one item after the other with no count and no end marker.
// The length always equals the payload's bytes, so a reader skips any item whose
// tag it does not know. The program's own tags have the form 0xFF003nnn.
//
// Every writer answers kErrBadParam for a null stream, else the first failure of the tag,
// length or payload write (a partial item stays behind), else 0, and leaves the
// stream behind the item.

error WriteTaggedFloat(fCStream* stream, uint32_t tag, float value);
error WriteTaggedDouble(fCStream* stream, uint32_t tag, double value);
error WriteTaggedChar(fCStream* stream, uint32_t tag, char value);
error WriteTaggedLong(fCStream* stream, uint32_t tag, int32_t value);
error WriteTaggedLongLong(fCStream* stream, uint32_t tag, int64_t value);
error WriteTaggedUChar(fCStream* stream, uint32_t tag, uint8_t value);
error WriteTaggedULong(fCStream* stream, uint32_t tag, uint32_t value);
error WriteTaggedULongLong(fCStream* stream, uint32_t tag, uint64_t value);
// x, then y.
error WriteTaggedPoint(fCStream* stream, uint32_t tag, const fCPoint& point);
error WriteTaggedRPoint(fCStream* stream, uint32_t tag, const fCRPoint& point);
error WriteTaggedFloat3(fCStream* stream, uint32_t tag, float first, float second, float third);
// Stored top, left, bottom, right: not the order of the rectangle's own fields.
error WriteTaggedRect(fCStream* stream, uint32_t tag, const fCRect& rect);
error WriteTaggedRRect(fCStream* stream, uint32_t tag, const fCRRect& rect);
// A null buffer or a negative count gives kErrBadParam before anything is written.
error WriteTaggedBytes(fCStream* stream, uint32_t tag, const void* buffer, int64_t count);
// The text with a line end, by WriteString: UTF-16 (and a 0 unit on a memory
// stream), or Mac OS Roman in text-as-ASCII mode. Read back with ReadString.
error WriteTaggedString(fCStream* stream, uint32_t tag, const fCString& text);

// An item whose payload size is known only once it is written (an image file, an
// 8-bit text): Begin writes the tag and a length of 0 and notes where the length
// lies; the caller writes the payload; End writes the true length there and
// returns the stream behind the payload. A payload that fails leaves an item of
// length 0 followed by whatever was written.
error BeginTaggedItem(fCStream* stream, uint32_t tag, int64_t& lengthPosition);
error EndTaggedItem(fCStream* stream, int64_t lengthPosition);

// Walks a sequence of tagged items; every reader of them goes through it. Each
// header is checked against the bytes left, so a damaged or hostile file stops the
// walk with kErrInvalidFile instead of looping, seeking backwards or growing a memory stream.
//
//     fCTaggedItemReader items(stream);
//     bool found = false;
//     error err;
//     while (!(err = items.Next(found)) && found) {
//         switch (items.GetTag()) { case kMyTag: err = stream->ReadLong(value); ... }
//     }
//
// Whatever the caller read of a payload, Next goes on from the end of the item.
class fCTaggedItemReader
{
public:
    explicit fCTaggedItemReader(fCStream* stream) : mStream(stream) {}

    // Steps to the next item and over its header. 0 with found true: the stream is at
    // the payload. 0 with found false: the stream ended after the last item. kErrBadParam for a
    // null stream; kErrInvalidFile when a header is cut short or a length is negative or passes
    // the end of the stream (found false, and every later call answers the same);
    // a failing read or seek of the stream is passed on.
    error Next(bool& found);

    uint32_t GetTag() const { return mTag; }
    int64_t GetLength() const { return mLength; }
    int64_t GetPayloadStart() const { return mPayloadStart; }
    int64_t GetPayloadEnd() const { return mPayloadStart + mLength; }

private:
    fCStream* mStream;
    uint32_t mTag = 0;
    int64_t mLength = 0;
    int64_t mPayloadStart = -1; // -1 before the first item
    error mFailure = 0;
};

// Calls handler(tag, length) at the payload of every item; a non-zero result of the
// handler stops the walk and is returned. Otherwise as fCTaggedItemReader::Next.
template <typename Handler>
error ReadTaggedItems(fCStream* stream, Handler&& handler)
{
    fCTaggedItemReader items(stream);
    bool found = false;
    error err;
    while (!(err = items.Next(found)) && found) {
        err = handler(items.GetTag(), items.GetLength());
        if (err)
            return err;
    }
    return err;
}
