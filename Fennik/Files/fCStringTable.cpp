/*
 * Keeps texts under a 32-bit id and, if asked, a name, in parallel arrays where one position is
 * one entry. Records read from a stream are checked against the entries already there and then
 * appended; lookups turn an id or name into a position and cut one '|' field from its text, or
 * answer with the error text. Positions are found through hash tables with linear probing, built
 * by a lookup that finds them stale, so const lookups change the object's state. Removing or
 * clearing entries makes the tables stale.
 */
#include "Fennik/Files/fCStringTable.h"

#include <cstring>

#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFile.h"

namespace {

// The line reader leaves one LF at the end of a line that had a line end.
void DropLineFeed(fCString& line)
{
    int32_t n = line.GetLength();
    if (n > 0 && line[n - 1] == u'\n')
        line.Delete(n - 1, 1);
}

// Reads the record at the stream's position: kErrInvalidFile when it is cut off by the end of
// the data, otherwise the first read failure or 0.
error ReadRecord(fCStream* stream, int64_t fileLength, uint32_t& id, fCString& name, fCString& text)
{
    int64_t position = 0;
    error err = stream->GetFilePos(position);
    if (err)
        return err;
    // A record is an id, a 32-bit word that is read and dropped, a name line and a text line; the
    // first two take 4 + 4 = 8 bytes.
    if (fileLength - position < 8)
        return kErrInvalidFile;
    int32_t ignored = 0;
    if ((err = stream->ReadULong(id)) || (err = stream->ReadLong(ignored)))
        return err;
    if (stream->FileEnd())
        return kErrInvalidFile;
    if ((err = stream->ReadString(name)))
        return err;
    // A record that stops after its name is refused, while the text may run up to the end of the
    // data.
    if (stream->FileEnd())
        return kErrInvalidFile;
    if ((err = stream->ReadString(text)))
        return err;
    DropLineFeed(name);
    DropLineFeed(text);
    return kNoErr;
}

// Field 0 starts at the first unit, field k behind the k-th '|'; a field ends before
// the next '|'. False for an empty text, a negative field, fewer than k separators,
// a k-th separator that is the last unit, or no memory for the copy.
bool SelectField(const fCString& text, int32_t field, fCString& out)
{
    const int32_t n = text.GetLength();
    if (n == 0 || field < 0)
        return false;
    const char16_t* units = text.GetText();
    int32_t start = 0;
    for (int32_t k = 0; k < field; ++k) {
        while (start < n && units[start] != u'|')
            ++start;
        // Covers both no separator left (start is n) and one that is the last unit. In "a|b|c"
        // field 1 stops at 1, starts at 2 and gives "b"; in "a|" field 1 stops at 1 = n - 1 and is
        // missing, whereas in "a||b" it exists with length 0.
        if (start >= n - 1)
            return false;
        ++start;
    }
    int32_t end = start;
    while (end < n && units[end] != u'|')
        ++end;
    return out.Assign(units + start, end - start) == kNoErr;
}

// The field, or the error text when there is none.
fCString FieldOrError(const fCString* text, int32_t field)
{
    fCString chosen;
    if (text && SelectField(*text, field, chosen))
        return chosen;
    return fCString(kStringTableError);
}

// The text of the first record that matches, straight from the stream; false when
// the stream is not a file, a record is damaged or none matches.
template <typename Match>
bool FindInStream(fCStream* stream, fCString& text, Match match)
{
    // The search leaves the stream where it stopped, not where the caller had it. A damaged record
    // ends it even if a match lies further on.
    if (!IsResourceStream(stream) || stream->Rewind() != kNoErr)
        return false;
    const int64_t fileLength = stream->Length();
    while (!stream->FileEnd()) {
        uint32_t id = 0;
        fCString name;
        if (ReadRecord(stream, fileLength, id, name, text) != kNoErr)
            return false;
        if (match(id, name))
            return true;
    }
    return false;
}

uint32_t HashID(uint32_t id)
{
    uint32_t h = id * 0x9E3779B1u;
    // The slot is taken from the low bits, so the high bits are folded into them. Id 1 gives
    // 0x9E3645DF, which is slot 15 of 16; a collision there probes slot 0 next.
    return h ^ (h >> 15);
}

uint32_t HashName(const fCString& name)
{
    // Names that compare equal must hash alike, or a lookup would miss them. The units go in as
    // they stand, without case folding.
    uint32_t h = 0x811C9DC5u;
    const char16_t* units = name.GetText();
    for (int32_t i = 0; i < name.GetLength(); ++i) {
        h ^= units[i];
        h *= 0x01000193u;
    }
    return h;
}

} // namespace

fCStringTable::fCStringTable(int32_t keepNames) : mNamesPresent(keepNames ? 1 : 0) {}

fCStringTable::~fCStringTable() = default;

fCStringTable* fCStringTable::NewInstance(fCStream* stream, int32_t keepNames)
{
    auto* table = new fCStringTable(keepNames);
    // A table that fails to load is deleted, so the caller gets either a fully loaded table, which
    // it then owns, or null.
    if (table && table->Reload(stream) != kNoErr) {
        delete table;
        table = nullptr;
    }
    return table;
}

error fCStringTable::Clear()
{
    mIDs.RemoveAll();
    mTexts.RemoveAll();
    mNames.RemoveAll();
    DropIndex();
    return kNoErr;
}

// Adds to what the table already holds. A failure part way keeps the changes made by the records
// before it.
error fCStringTable::Load(fCStream* stream, int32_t mode)
{
    if (!IsResourceStream(stream))
        return kErrBadParam;
    error err = stream->Rewind();
    if (err)
        return err;
    const int64_t fileLength = stream->Length();
    while (!stream->FileEnd()) {
        uint32_t id = 0;
        fCString name, text;
        if ((err = ReadRecord(stream, fileLength, id, name, text)))
            return err;
        int32_t existing = FindEntry(id, name);
        if (existing >= 0) {
            if (mode == kFirstWins)
                continue;
            // One clashing entry goes, the earlier one. With (1, "A") and (2, "B") in the table, a
            // new (2, "A") removes the first and leaves id 2 twice; lookups by id then answer with
            // "B"'s entry, as it comes first.
            RemoveAt(existing);
        }
        if ((err = Append(id, text, name)))
            return err;
    }
    return kNoErr;
}

error fCStringTable::Reload(fCStream* stream)
{
    // Clearing comes before the stream is tested, so a failed reload leaves the table empty or
    // partly filled.
    Clear();
    return Load(stream, kLastWins);
}

error fCStringTable::LoadFile(const fCString& path, int32_t mode)
{
    fCFile file;
    error err = file.OpenRelative(fCFRelative(path, 0), fCFile::kRead);
    return err ? err : Load(&file, mode);
}

error fCStringTable::ReloadFile(const fCString& path)
{
    fCFile file;
    // The file is opened before anything is cleared; a path that cannot be opened leaves the
    // entries as they were.
    error err = file.OpenRelative(fCFRelative(path, 0), fCFile::kRead);
    return err ? err : Reload(&file);
}

fCString fCStringTable::GetString(uint32_t id, int32_t field) const
{
    int32_t i = FindID(id);
    return FieldOrError(i >= 0 ? &mTexts[i] : nullptr, field);
}

fCString fCStringTable::GetString(const fCString& name, int32_t field) const
{
    int32_t i = FindName(name);
    return FieldOrError(i >= 0 ? &mTexts[i] : nullptr, field);
}

fCString fCStringTable::GetString(uint32_t& id, const fCString& name, int32_t field) const
{
    int32_t i = FindName(name);
    if (i < 0)
        return fCString(kStringTableError);
    // The id is set once the name is found, even if the field then turns out to be missing; for an
    // unknown name it keeps the caller's value.
    id = mIDs[i];
    return FieldOrError(&mTexts[i], field);
}

fCString fCStringTable::GetText(uint32_t id) const
{
    fCString result(kStringTableError);
    int32_t i = FindID(id);
    if (i >= 0)
        result.Assign(mTexts[i]);
    return result;
}

fCString fCStringTable::GetText(const fCString& name) const
{
    fCString result(kStringTableError);
    int32_t i = FindName(name);
    if (i >= 0)
        result.Assign(mTexts[i]);
    return result;
}

fCString fCStringTable::GetStringFromStream(fCStream* stream, uint32_t id, int32_t field)
{
    fCString text;
    bool found =
        FindInStream(stream, text, [id](uint32_t recordID, const fCString&) { return recordID == id; });
    return FieldOrError(found ? &text : nullptr, field);
}

fCString fCStringTable::GetStringFromStream(fCStream* stream, const fCString& name, int32_t field)
{
    fCString text;
    // An empty name is refused here as in FindName; otherwise it would match the first record
    // without a name.
    bool found = !name.IsEmpty() && FindInStream(stream, text, [&name](uint32_t, const fCString& recordName) {
        return recordName == name;
    });
    return FieldOrError(found ? &text : nullptr, field);
}

error fCStringTable::AddString(uint32_t id, const fCString& text, const fCString& name)
{
    // Just the id is tested. A name already in use is accepted, and lookups by it keep finding the
    // earlier entry.
    if (FindID(id) >= 0)
        return kErrHandled;
    return Append(id, text, name);
}

error fCStringTable::SetString(uint32_t id, const fCString& text)
{
    int32_t i = FindID(id);
    // Replacing a text moves no position and changes no key, so the index stays valid.
    return i < 0 ? kErrBadParam : mTexts[i].Assign(text);
}

error fCStringTable::SetString(const fCString& name, const fCString& text)
{
    int32_t i = FindName(name);
    return i < 0 ? kErrBadParam : mTexts[i].Assign(text);
}

error fCStringTable::RemoveString(uint32_t id)
{
    int32_t i = FindID(id);
    if (i < 0)
        return kErrBadParam;
    RemoveAt(i);
    return kNoErr;
}

error fCStringTable::RemoveString(const fCString& name)
{
    int32_t i = FindName(name);
    if (i < 0)
        return kErrBadParam;
    RemoveAt(i);
    return kNoErr;
}

int32_t fCStringTable::FindID(uint32_t id) const
{
    // The probe ends at the id or at an empty slot, whose -1 is also the answer for "not found".
    // It cannot run for ever because the index is kept at most half full. Without memory for the
    // index, the plain scan below gives the same answer.
    if (IndexReady()) {
        const uint32_t mask = mIDSlots.count - 1;
        for (uint32_t h = HashID(id) & mask;; h = (h + 1) & mask) {
            int32_t i = mIDSlots.data[h];
            if (i < 0 || mIDs[i] == id)
                return i;
        }
    }
    for (int32_t i = 0; i < mIDs.count; ++i) {
        if (mIDs[i] == id)
            return i;
    }
    return -1;
}

int32_t fCStringTable::FindName(const fCString& name) const
{
    if (!mNamesPresent || name.IsEmpty())
        return -1;
    if (IndexReady()) {
        const uint32_t mask = mNameSlots.count - 1;
        for (uint32_t h = HashName(name) & mask;; h = (h + 1) & mask) {
            int32_t i = mNameSlots.data[h];
            if (i < 0 || mNames[i] == name)
                return i;
        }
    }
    for (int32_t i = 0; i < mNames.count; ++i) {
        if (mNames[i] == name)
            return i;
    }
    return -1;
}

int32_t fCStringTable::FindEntry(uint32_t id, const fCString& name) const
{
    int32_t byID = FindID(id);
    int32_t byName = FindName(name);
    if (byID < 0)
        return byName;
    // When both keys match, the lower position wins: id at 5 and name at 2 give 2.
    return byName >= 0 && byName < byID ? byName : byID;
}

error fCStringTable::Append(uint32_t id, const fCString& text, const fCString& name)
{
    // The three arrays stay parallel: a step that fails undoes the ones before it.
    if (mIDs.Add(id))
        return kErrOutOfMemory;
    if (mTexts.Add(text)) {
        mIDs.RemoveAt(mIDs.count - 1);
        return kErrOutOfMemory;
    }
    if (mNamesPresent && mNames.Add(name)) {
        mIDs.RemoveAt(mIDs.count - 1);
        mTexts.RemoveAt(mTexts.count - 1);
        return kErrOutOfMemory;
    }
    // With 16 slots the eighth entry still goes in (8 * 2 = 16), and the ninth drops the index.
    if (mIndexed) {
        // Past half full the index is rebuilt larger by the next lookup.
        if (uint32_t(mIDs.count) * 2 > mIDSlots.count)
            DropIndex();
        else
            IndexEntry(mIDs.count - 1);
    }
    return kNoErr;
}

void fCStringTable::RemoveAt(int32_t i)
{
    mIDs.RemoveAt(i);
    mTexts.RemoveAt(i);
    if (mNamesPresent)
        mNames.RemoveAt(i);
    // The slots hold array positions, which a removal changes, and emptying a single slot could
    // cut the probe path to entries stored behind it.
    DropIndex();
}

bool fCStringTable::IndexReady() const
{
    if (mIndexed)
        return true;
    // The count must be a power of two, as the lookups use count - 1 as a mask. Seven entries need
    // 16 slots and get 16; eight need 18 and get 32.
    uint32_t slots = 16;
    while (slots < uint32_t(mIDs.count) * 2 + 2 && slots < 0x40000000u)
        slots *= 2;
    auto prepare = [slots](CMemBlockT<int32_t>& block) {
        if (block.count != slots && !block.Resize(slots, 0))
            return false;
        // Filling with FF bytes makes each slot -1, the mark of an empty one. A block of the right
        // size is reused, so this must also wipe old positions.
        std::memset(block.data, 0xFF, block.GetByteCount());
        return true;
    };
    // If either block cannot be had, both are given up and the caller scans the arrays; the next
    // lookup tries again.
    if (!prepare(mIDSlots) || (mNamesPresent && !prepare(mNameSlots))) {
        mIDSlots.Resize(0, 0);
        mNameSlots.Resize(0, 0);
        return false;
    }
    mIndexed = true;
    for (int32_t i = 0; i < mIDs.count; ++i)
        IndexEntry(i);
    return true;
}

void fCStringTable::IndexEntry(int32_t i) const
{
    // Only the first entry of a key goes in, so lookups keep first-match order.
    uint32_t mask = mIDSlots.count - 1;
    for (uint32_t h = HashID(mIDs[i]) & mask;; h = (h + 1) & mask) {
        int32_t& slot = mIDSlots.data[h];
        if (slot < 0) {
            slot = i;
            break;
        }
        if (mIDs[slot] == mIDs[i])
            break;
    }
    // Entries without a name stay out of the name slots, which are not even allocated when the
    // table keeps no names.
    if (!mNamesPresent || mNames[i].IsEmpty())
        return;
    mask = mNameSlots.count - 1;
    for (uint32_t h = HashName(mNames[i]) & mask;; h = (h + 1) & mask) {
        int32_t& slot = mNameSlots.data[h];
        if (slot < 0) {
            slot = i;
            break;
        }
        if (mNames[slot] == mNames[i])
            break;
    }
}

void fCStringTable::DropIndex() const
{
    // The blocks keep their memory and old contents for the next build, so they must not be read
    // while this flag is false.
    mIndexed = false;
}
