/*
 * Puts version chunks, resource chunks and string records on a stream field by field, handing back
 * the first stream error and writing nothing after it. Parameters are checked before the first
 * write, so a refused chunk or record leaves the stream as it was.
 */
#include "buildtools/frfpack/ResourceWriter.h"

#include <limits>

#include "Fennik/Core/fErrors.h"

namespace {

error WriteLine(fCStream& stream, std::u16string_view text)
{
    for (char16_t unit : text) {
        if (error err = stream.WriteUShort(unit))
            return err;
    }
    error err = stream.WriteUShort(u'\n');
    return err ? err : stream.WriteUShort(u'\r');
}

} // namespace

// True when no unit is one of those listed; the empty text passes. 0xFFFE is the byte-order mark
// with its bytes swapped.
bool IsStorableLine(std::u16string_view text)
{
    for (char16_t unit : text) {
        if (unit == u'\n' || unit == u'\r' || unit == 0 || unit == 0xFEFF || unit == 0xFFFE)
            return false;
    }
    return true;
}

error WriteVersionChunk(fCStream& stream, int32_t version)
{
    error err = stream.WriteULong(FourCC("vers"));
    if (!err)
        err = stream.WriteLong(4);
    return err ? err : stream.WriteLong(version);
}

error WriteResourceChunk(fCStream& stream, uint32_t type, int32_t id, std::u16string_view name,
                         const std::vector<uint8_t>& payload)
{
    if (!IsStorableLine(name))
        return kErrBadParam;
    // The length counts the id, the name with its line end and the payload.
    uint64_t length = 4 + 2 * (uint64_t(name.size()) + 2) + payload.size();
    // Summed in 64 bits so that a huge payload cannot wrap past this test. The name "Greeting"
    // with a 24-byte payload gives 4 + 2 * (8 + 2) + 24 = 48; the type and the length field itself
    // are not counted.
    if (length > uint64_t(std::numeric_limits<int32_t>::max()))
        return kErrBadParam;
    error err = stream.WriteULong(type);
    if (!err)
        err = stream.WriteLong(int32_t(length));
    if (!err)
        err = stream.WriteLong(id);
    if (!err)
        err = WriteLine(stream, name);
    // An empty payload is skipped, since data() of an empty vector may be null.
    if (!err && !payload.empty())
        err = stream.WriteBytes(payload.data(), int64_t(payload.size()));
    return err;
}

error WriteStringRecord(fCStream& stream, uint32_t id, std::u16string_view name, std::u16string_view text)
{
    if (!IsStorableLine(name) || !IsStorableLine(text))
        return kErrBadParam;
    error err = stream.WriteULong(id);
    if (!err)
        err = stream.WriteLong(0);
    if (!err)
        err = WriteLine(stream, name);
    return err ? err : WriteLine(stream, text);
}
