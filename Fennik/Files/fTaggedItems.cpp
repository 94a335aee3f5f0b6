/*
 * Writes and walks records made of a tag, a length and a payload. Payloads of known size go
 * through WriteFixed, which puts the header out first and then runs the caller's lambda. Where the
 * size must be measured, BeginTaggedItem reserves the length field and EndTaggedItem goes back to
 * fill it in, so the two are called as a pair around the payload. The reader remembers where the
 * current payload starts and how long it is, and each step seeks from there to the next header.
 */
#include "Fennik/Files/fTaggedItems.h"

namespace {

// 4 bytes of tag and 8 of length. It is both the least a header needs and the distance from an
// item's start to its payload.
constexpr int64_t kHeaderBytes = 12;

error WriteHeader(fCStream* stream, uint32_t tag, int64_t length)
{
    error err = stream->WriteULong(tag);
    return err ? err : stream->WriteLongLong(length);
}

// An item of a fixed length whose payload is written by `payload`.
template <typename Payload>
error WriteFixed(fCStream* stream, uint32_t tag, int64_t length, Payload&& payload)
{
    // Tested before the lambda can run, because the lambdas use the stream without a test of their
    // own.
    if (!stream)
        return kErrBadParam;
    error err = WriteHeader(stream, tag, length);
    return err ? err : payload();
}

// Writes each value in turn with `write`, stopping at the first failure.
template <typename Write, typename... Values>
error WriteAll(Write&& write, Values... values)
{
    // The fold runs left to right, and once err is set the remaining values are skipped: if x
    // fails, y is not written and x's error is returned.
    error err = kNoErr;
    ((err = err ? err : write(values)), ...);
    return err;
}

} // namespace

error WriteTaggedFloat(fCStream* stream, uint32_t tag, float value)
{
    return WriteFixed(stream, tag, 4, [&] { return stream->WriteFloat(value); });
}

error WriteTaggedDouble(fCStream* stream, uint32_t tag, double value)
{
    return WriteFixed(stream, tag, 8, [&] { return stream->WriteDouble(value); });
}

error WriteTaggedChar(fCStream* stream, uint32_t tag, char value)
{
    return WriteFixed(stream, tag, 1, [&] { return stream->WriteChar(value); });
}

error WriteTaggedLong(fCStream* stream, uint32_t tag, int32_t value)
{
    return WriteFixed(stream, tag, 4, [&] { return stream->WriteLong(value); });
}

error WriteTaggedLongLong(fCStream* stream, uint32_t tag, int64_t value)
{
    return WriteFixed(stream, tag, 8, [&] { return stream->WriteLongLong(value); });
}

error WriteTaggedUChar(fCStream* stream, uint32_t tag, uint8_t value)
{
    return WriteFixed(stream, tag, 1, [&] { return stream->WriteUChar(value); });
}

error WriteTaggedULong(fCStream* stream, uint32_t tag, uint32_t value)
{
    return WriteFixed(stream, tag, 4, [&] { return stream->WriteULong(value); });
}

error WriteTaggedULongLong(fCStream* stream, uint32_t tag, uint64_t value)
{
    return WriteFixed(stream, tag, 8, [&] { return stream->WriteULongLong(value); });
}

error WriteTaggedPoint(fCStream* stream, uint32_t tag, const fCPoint& point)
{
    // Two values of 4 bytes make the 8. The stated length has to change together with the payload,
    // since a reader finds the next item by it.
    return WriteFixed(stream, tag, 8, [&] {
        return WriteAll([&](int32_t v) { return stream->WriteLong(v); }, point.x, point.y);
    });
}

error WriteTaggedRPoint(fCStream* stream, uint32_t tag, const fCRPoint& point)
{
    return WriteFixed(stream, tag, 8, [&] {
        return WriteAll([&](float v) { return stream->WriteFloat(v); }, point.x, point.y);
    });
}

error WriteTaggedFloat3(fCStream* stream, uint32_t tag, float first, float second, float third)
{
    return WriteFixed(stream, tag, 12, [&] {
        return WriteAll([&](float v) { return stream->WriteFloat(v); }, first, second, third);
    });
}

error WriteTaggedRect(fCStream* stream, uint32_t tag, const fCRect& rect)
{
    return WriteFixed(stream, tag, 16, [&] {
        return WriteAll([&](int32_t v) { return stream->WriteLong(v); }, rect.top, rect.left, rect.bottom,
                        rect.right);
    });
}

error WriteTaggedRRect(fCStream* stream, uint32_t tag, const fCRRect& rect)
{
    return WriteFixed(stream, tag, 16, [&] {
        return WriteAll([&](float v) { return stream->WriteFloat(v); }, rect.top, rect.left, rect.bottom,
                        rect.right);
    });
}

error WriteTaggedBytes(fCStream* stream, uint32_t tag, const void* buffer, int64_t count)
{
    // Tested ahead of WriteFixed, which would already have put out a header. A count of 0 with a
    // buffer passes and gives an item of length 0.
    if (!buffer || count < 0)
        return kErrBadParam;
    return WriteFixed(stream, tag, count, [&] { return stream->WriteBytes(buffer, count); });
}

error WriteTaggedString(fCStream* stream, uint32_t tag, const fCString& text)
{
    if (!stream)
        return kErrBadParam;
    if (stream->GetReadWriteTextAsAscii()) {
        // 8-bit text need not take one byte a unit (a surrogate pair is one
        // character): the length is measured, not foreseen.
        int64_t lengthPosition = 0;
        error err = BeginTaggedItem(stream, tag, lengthPosition);
        if (!err)
            err = stream->WriteString(text, 1);
        return err ? err : EndTaggedItem(stream, lengthPosition);
    }
    // The text, LF and CR, and on a memory stream a 0 unit.
    int64_t units = int64_t(text.length) + 2 + (stream->TerminatesText() ? 1 : 0);
    // Two bytes a unit: "abc" gives 3 + 2 units and a length of 10, or 12 with the closing 0 unit.
    // The sum has to match what WriteString puts out below.
    error err = WriteHeader(stream, tag, units * 2);
    return err ? err : stream->WriteString(text, 1);
}

error BeginTaggedItem(fCStream* stream, uint32_t tag, int64_t& lengthPosition)
{
    if (!stream)
        return kErrBadParam;
    error err = stream->WriteULong(tag);
    // Taken between tag and length, so the position is that of the length field itself, not of the
    // item or its payload.
    if (!err)
        err = stream->GetFilePos(lengthPosition);
    return err ? err : stream->WriteLongLong(0);
}

error EndTaggedItem(fCStream* stream, int64_t lengthPosition)
{
    if (!stream)
        return kErrBadParam;
    // The stream must still stand right behind the payload, as its position is taken for the
    // item's end.
    int64_t end = 0;
    error err = stream->GetFilePos(end);
    if (err)
        return err;
    // The 8 bytes of the length field don't count: with the field at 104 the payload starts at
    // 112, and an end at 132 gives 20.
    int64_t length = end - (lengthPosition + 8);
    // The stream stands before the payload's start; returning here leaves the placeholder
    // untouched.
    if (length < 0)
        return kErrBadParam;
    err = stream->SetFilePos(lengthPosition);
    if (!err)
        err = stream->WriteLongLong(length);
    return err ? err : stream->SetFilePos(end);
}

error fCTaggedItemReader::Next(bool& found)
{
    found = false;
    if (!mStream)
        return kErrBadParam;
    // Only bad or unreadable headers are remembered. A failed seek or position query is returned
    // but not kept, so a later call tries it again.
    if (mFailure)
        return mFailure;
    error err = kNoErr;
    // Before the first item there is nothing to skip, and the walk starts wherever the stream
    // stands.
    if (mPayloadStart >= 0)
        err = mStream->SetFilePos(GetPayloadEnd());
    if (err || mStream->FileEnd())
        return err;

    int64_t position = 0;
    err = mStream->GetFilePos(position);
    if (err)
        return err;
    int64_t left = mStream->Length() - position;
    uint32_t tag = 0;
    int64_t length = 0;
    if (left < kHeaderBytes) {
        mFailure = kErrInvalidFile;
        return mFailure;
    }
    err = mStream->ReadULong(tag);
    if (!err)
        err = mStream->ReadLongLong(length);
    if (err) {
        mFailure = err;
        return err;
    }
    // Compared by subtraction, so a huge length can't overflow a sum with the position. With 32
    // bytes left, a length of 20 fits and 21 doesn't.
    if (length < 0 || length > left - kHeaderBytes) {
        mFailure = kErrInvalidFile;
        return mFailure;
    }
    // Set only after every check, so after a failure the getters still describe the previous item.
    mTag = tag;
    mLength = length;
    mPayloadStart = position + kHeaderBytes;
    found = true;
    return kNoErr;
}
