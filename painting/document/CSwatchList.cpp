#include "painting/document/CSwatchList.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"

namespace {

// The version this writer gives its sections.
constexpr int32_t kSwatchSectionVersion = 2;

// A swatch file's header line as the file stream's line reader takes it, on any
// stream: UTF-16 units up to a line end (LF, CR, or a LF CR or CR LF pair, all
// consumed, with a 0 unit after it) or a 0 unit, or the end of the data. A memory stream's own text reader
// stops only at a 0 unit, which would read the item behind the line into it. Reading
// stops once the line is longer than longest: it is not the header then. The read
// failure when the stream is at its end.
error ReadHeaderUnits(fCStream& stream, int32_t longest, fCString& line)
{
    uint16_t unit = 0;
    if (error err = stream.ReadUShort(unit))
        return err;
    while (unit != 0 && unit != u'\n' && unit != u'\r') {
        if (line.GetLength() > longest)
            return kNoErr;
        if (error err = line.AppendUnit(char16_t(unit)))
            return err;
        if (stream.ReadUShort(unit))
            return kNoErr;
    }
    if (unit == 0)
        return kNoErr;
    // The other unit of a pair, then the 0 unit a memory stream's text writer puts
    // after the line: a section's tag never begins with one.
    for (const bool pair : {true, false}) {
        const int64_t after = stream.GetFilePos();
        uint16_t next = 0;
        const bool taken =
            !stream.ReadUShort(next) && (pair ? next != unit && (next == u'\n' || next == u'\r') : next == 0);
        if (!taken)
            return stream.SetFilePos(after);
    }
    return kNoErr;
}

fCString VersionText()
{
    return fCString(kSwatchVersionText);
}

// The version of the section at position start: 1 unless a version line lies
// behind count colours. The 4 × count + 4 bytes are reckoned in 64 bits.
int32_t SectionVersion(fCStream* stream, int64_t start, uint32_t count)
{
    const int64_t colourEnd = start + 4 * int64_t(count) + 4;
    if (stream->Length() <= colourEnd || stream->SetFilePos(colourEnd))
        return 1;
    fCString line;
    if (stream->ReadString(line))
        return 1;
    line.Trim(u"\t \n\r");
    const fCString prefix = VersionText();
    if (line.GetLength() <= prefix.GetLength() || !(line.Left(prefix.GetLength()) == prefix))
        return 1;
    return line.Mid(prefix.GetLength(), line.GetLength() - prefix.GetLength()).ToLong();
}

// The records of a section into an empty list.
error ReadRecords(CSwatchList& list, fCStream* stream, int64_t start)
{
    uint32_t count = 0;
    if (error err = stream->ReadULong(count))
        return err;
    const int32_t version = SectionVersion(stream, start, count);
    // Every record takes four bytes of the data, so a count beyond them is cut back
    // before anything is made. A count cut short by the end leaves no records (and
    // no position past the end, which would grow a memory stream).
    const int64_t left = stream->Length() - (start + 4);
    if (left <= 0)
        return kNoErr;
    if (error err = stream->SetFilePos(start + 4))
        return err;
    const int64_t records = std::min<int64_t>(count, left / 4);
    for (int64_t i = 0; i < records && !stream->FileEnd(); ++i) {
        uint32_t colour = 0;
        if (error err = stream->ReadULong(colour))
            return err;
        CSwatchInfo* record = new (std::nothrow) CSwatchInfo(fCString(kNoSwatchName));
        if (!record)
            return kErrObjectCreation;
        record->mColour = CPixel(colour);
        if (list.Append(record)) {
            delete record;
            return kErrOutOfMemory;
        }
    }
    if (version <= 1)
        return kNoErr;
    fCString line;
    if (stream->ReadString(line))
        return kNoErr;
    // A name that fails (cut off by the end) ends the names: the rest stay unnamed.
    for (int64_t i = 0; i < records && !stream->FileEnd(); ++i) {
        if (stream->ReadString(line))
            break;
        if (i < list.GetCount())
            list[int32_t(i)]->mName = line;
    }
    return kNoErr;
}

} // namespace

void CSwatchList::DeleteAll()
{
    for (CSwatchInfo* record : mRecords)
        delete record;
    mRecords.RemoveAll();
}

void CSwatchList::Swap(CSwatchList& other)
{
    std::swap(mRecords.data, other.mRecords.data);
    std::swap(mRecords.count, other.mRecords.count);
    std::swap(mRecords.capacity, other.mRecords.capacity);
    std::swap(mRecords.growBy, other.mRecords.growBy);
}

error WriteSwatchSection(const CSwatchList& list, fCStream* stream)
{
    if (!stream || list.IsEmpty())
        return kNoErr;
    fCMemFile section;
    error err = section.WriteULong(uint32_t(list.GetCount()));
    for (int32_t i = 0; !err && i < list.GetCount(); ++i)
        err = section.WriteULong(list[i]->mColour.value);
    if (!err)
        err = section.WriteString(VersionText() + fCString(kSwatchSectionVersion), 0);
    for (int32_t i = 0; !err && i < list.GetCount(); ++i) {
        const fCString& name = list[i]->mName;
        err = section.WriteString(name.IsEmpty() ? fCString(kNoSwatchName) : name, 0);
    }
    if (err)
        return err;
    return WriteTaggedBytes(stream, kSwatchSectionTag, section.GetData(), section.GetSize());
}

error ReadSwatchSection(CSwatchList& list, fCStream* stream)
{
    if (!stream)
        return kNoErr;
    const int64_t start = stream->GetFilePos();
    // A section too short for its count word is cut off, not an empty list; the
    // memory streams would answer a short read with what they had.
    if (stream->Length() - start < 4)
        return kErrStreamReadWrite;
    // Read into a list of its own, so that a failure keeps the old swatches.
    CSwatchList read;
    if (error err = ReadRecords(read, stream, start))
        return err;
    list.Swap(read);
    return kNoErr;
}

error ReadWrittenSwatchSection(CSwatchList& list, const uint8_t* bytes, int64_t size)
{
    int64_t at = 0;
    // The UTF-16 text from at to its 0 unit, which must lie within the bytes.
    const auto text = [&](std::u16string& out) {
        out.clear();
        for (; size - at >= 2; at += 2) {
            const char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
            if (unit == 0) {
                at += 2;
                return true;
            }
            out.push_back(unit);
        }
        return false;
    };
    if (!bytes || size < 4)
        return kErrInvalidFile;
    const uint32_t count =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // Every record takes a colour word and at least a name's 0 unit.
    if (count == 0 || int64_t(count) > (size - 4) / 6)
        return kErrInvalidFile;
    at = 4 + 4 * int64_t(count);
    std::u16string line;
    const fCString version = VersionText() + fCString(kSwatchSectionVersion);
    if (!text(line) || !(fCString(line.c_str()) == version))
        return kErrInvalidFile;
    CSwatchList read;
    for (uint32_t i = 0; i < count; ++i) {
        if (!text(line))
            return kErrInvalidFile;
        const uint8_t* colour = bytes + 4 + 4 * int64_t(i);
        CSwatchInfo* record = new (std::nothrow) CSwatchInfo(fCString(line.c_str()));
        if (!record)
            return kErrObjectCreation;
        record->mColour = CPixel(uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 |
                                 uint32_t(colour[3]) << 24);
        if (read.Append(record)) {
            delete record;
            return kErrOutOfMemory;
        }
    }
    if (at != size)
        return kErrInvalidFile;
    list.Swap(read);
    return kNoErr;
}

error SaveSwatchFile(const CSwatchList& list, fCStream* stream)
{
    if (!stream || list.IsEmpty())
        return kNoErr;
    if (error err = stream->Rewind())
        return err;
    if (error err = stream->WriteString(fCString(kSwatchFileHeader), 1))
        return err;
    return WriteSwatchSection(list, stream);
}

error LoadSwatchFile(CSwatchList& list, fCStream* stream)
{
    if (!stream)
        return kNoErr;
    if (error err = stream->Rewind())
        return err;
    const fCString header(kSwatchFileHeader);
    fCString line;
    if (error err = ReadHeaderUnits(*stream, header.GetLength(), line))
        return err;
    if (!(line == header))
        return kErrInvalidFile;
    uint32_t tag = 0;
    int64_t length = 0;
    if (stream->ReadULong(tag) || tag != kSwatchSectionTag || stream->ReadLongLong(length))
        return kErrInvalidFile;
    return ReadSwatchSection(list, stream);
}

error SaveSwatchFile(const CSwatchList& list, const fCString& path)
{
    if (list.IsEmpty())
        return kNoErr;
    return SaveFileDurably(path, false, [&list](fCStream& stream) { return SaveSwatchFile(list, &stream); });
}

error LoadSwatchFile(CSwatchList& list, const fCString& path)
{
    fCFile file;
    if (error err = file.Open(fCFRef(path), fCFile::kRead))
        return err;
    return LoadSwatchFile(list, &file);
}
