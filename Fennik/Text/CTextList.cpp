/*
 * Loads, searches and edits a list of strings with an id beside each, held in two parallel arrays,
 * mStrings and mIDs. Loading finds the chunk, reads its two leading values and then its entries in
 * the layout the index's version names. A version-1 load adds no ids, so mIDs may be shorter than
 * mStrings; readers check both counts, and AddString and InsertString first pad the ids with -1.
 * The edits that add entries undo their partial work on failure, so the arrays stay in step.
 */
#include "Fennik/Text/CTextList.h"

#include <type_traits>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/ImageResources.h"
#include "Fennik/Text/TextByteOrderScope.h"

namespace {

constexpr char16_t kLineFeed = 0x000A;

template <typename Key>
CTextList* NewList(const Key& key, fCStream* stream, CResourceIndex* index)
{
    CTextList* list = new CTextList;
    if (list && list->GetFromRes(key, stream, index) != kNoErr) {
        delete list;
        return nullptr;
    }
    return list;
}

// A list already in the pool is answered without touching the stream. Without the pool nothing is
// loaded, and a list the pool does not accept is deleted here, so a non-null answer is a pooled
// list.
template <typename Key>
CTextList* CreateList(const Key& key, fCStream* stream, CResourceIndex* index)
{
    CResourcePool* pool = gResources ? gResources->GetResourcePool(kTextListResourcePool) : nullptr;
    if (!pool)
        return nullptr;
    if (CTextList* found = FindPooledResource<CTextList>(kTextListResourcePool, key))
        return found;
    CTextList* list = NewList(key, stream, index);
    if (list && pool->Add(list) != kNoErr) {
        delete list;
        return nullptr;
    }
    return list;
}

// A 32-bit value of the chunk: a value cut off by the chunk's end fails as a read at
// the end of the stream does (a stream reads a cut value without complaint).
error ReadChunkLong(fCStream* stream, int64_t end, int32_t& value)
{
    // With end at 100 and the stream at 97 only 3 bytes are left, so this fails before the stream
    // moves.
    if (end - stream->GetFilePos() < 4)
        return kErrStreamReadWrite;
    return stream->ReadLong(value);
}

} // namespace

CTextList::CTextList()
{
    mType = kTextListResourceType;
}

// ---- loading ----------------------------------------------------------------------------

error CTextList::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return Load(id, stream, index);
}

error CTextList::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return Load(name, stream, index);
}

// The key's type selects the lookup at compile time. The lookup also gives the chunk's end, which
// bounds the reads that follow.
template <typename Key>
error CTextList::Load(const Key& key, fCStream* stream, CResourceIndex* index)
{
    int64_t end = 0;
    error err;
    if constexpr (std::is_same_v<Key, int32_t>)
        err = LocateResourceChunk(this, mType, key, stream, index, &end);
    else
        err = LocateResourceChunkByName(this, mType, key, stream, index, &end);
    if (err)
        return err;

    int32_t exclusivity = 0;
    if ((err = ReadChunkLong(stream, end, exclusivity))) {
        ReportError(kErrResourceRead, "Error reading exclusivity");
        return err;
    }
    int32_t count = 0;
    if ((err = ReadChunkLong(stream, end, count))) {
        ReportError(kErrResourceRead, "Error reading number of entries");
        return err;
    }
    // Without an index the entries are read as version 1, strings only.
    return ReadEntries(stream, index ? index->version : 1, count, end);
}

// Version 1 stores a string, version 2 a string and then its id, version 3 an id and a field that
// select the text from the string table. Entries are appended, and those read before a failure
// stay in the list. The loop stops at count or at the chunk's end, whichever comes first, so too
// large a count reads nothing beyond the chunk.
error CTextList::ReadEntries(fCStream* stream, int32_t version, int32_t count, int64_t end)
{
    // A version outside 1 to 3 adds no entries and still counts as success.
    if (version < 1 || version > 3)
        return kNoErr;
    CTextByteOrderScope byteOrder(stream);
    for (int32_t i = 0; i < count && stream->GetFilePos() < end; ++i) {
        fCString text;
        int32_t id = -1;
        error err = kNoErr;
        if (version == 3) {
            int32_t field = 0;
            if ((err = ReadChunkLong(stream, end, id)) || (err = ReadChunkLong(stream, end, field)))
                return err;
            text = TableText(uint32_t(id), field, kStringTableError);
        } else {
            const int64_t start = stream->GetFilePos();
            if ((err = stream->ReadString(text)))
                return err;
            if (stream->GetFilePos() > end) {
                // A line without its end inside the chunk stops at the chunk's end
                // instead of taking text from whatever follows.
                const int64_t inside = (end - start) / 2;
                // A unit takes two bytes: a string starting at 100 in a chunk ending at 110 keeps
                // at most 5 units, so one of 8 loses its last 3.
                if (text.GetLength() > inside)
                    text.Delete(int32_t(inside), text.GetLength() - int32_t(inside));
                // Back at the chunk's end, a version-1 loop finishes after this entry, while in
                // version 2 the id read below finds no bytes left and fails.
                if ((err = stream->SetFilePos(end)))
                    return err;
            }
            // Only one line feed goes, so a text ending in two keeps the first.
            if (text.GetLength() > 0 && text[text.GetLength() - 1] == kLineFeed)
                text.Delete(text.GetLength() - 1, 1);
            if (version == 2 && (err = ReadChunkLong(stream, end, id)))
                return err;
        }
        // A version-1 entry has no id; the others store one beside their string.
        if ((err = mStrings.Add(text)))
            return err;
        if (version > 1 && (err = mIDs.Add(id))) {
            // The string just added goes again, or it would stand without its id.
            mStrings.RemoveAt(mStrings.count - 1);
            return err;
        }
    }
    return kNoErr;
}

CTextList* CTextList::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewList(id, stream, index);
}

CTextList* CTextList::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewList(name, stream, index);
}

CTextList* CTextList::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return CreateList(id, stream, index);
}

CTextList* CTextList::CreateFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return CreateList(name, stream, index);
}

// ---- reading entries -------------------------------------------------------------------

int32_t CTextList::GetID(int32_t index) const
{
    // An entry without a stored id answers -1, the same as an index out of range.
    if (index < 0 || index >= mStrings.count || index >= mIDs.count)
        return -1;
    return mIDs[index];
}

fCString CTextList::GetString(int32_t index)
{
    if (index < 0 || index >= mStrings.count)
        return fCString();
    // Remembered for GetCurrentString; a failed lookup leaves the earlier choice in place.
    mCurrentIndex = index;
    return mStrings[index];
}

fCString CTextList::GetStringByID(int32_t id)
{
    // The search runs from the end, so of duplicate ids the last entry wins: ids 5, 7, 5 answer
    // index 2 for 5.
    for (int32_t i = mIDs.count - 1; i >= 0; --i) {
        if (mIDs[i] != id)
            continue;
        if (i >= mStrings.count)
            break;
        mCurrentIndex = i;
        return mStrings[i];
    }
    return fCString();
}

fCString CTextList::GetCurrentString() const
{
    // Checked on each call, since entries may have been removed after the index was stored.
    if (mCurrentIndex < 0 || mCurrentIndex >= mStrings.count)
        return fCString();
    return mStrings[mCurrentIndex];
}

// ---- changing entries ------------------------------------------------------------------

error CTextList::SetString(int32_t index, const fCString& text)
{
    if (index < 0 || index >= mStrings.count)
        return kErrBadParam;
    return mStrings[index].Assign(text);
}

error CTextList::SetEntry(int32_t index, const fCString& text, int32_t id)
{
    if (index < 0 || index >= mStrings.count || index >= mIDs.count)
        return kErrBadParam;
    error err = mStrings[index].Assign(text);
    // The id changes only once the text is stored, so a failed assignment keeps the old id.
    if (!err)
        mIDs[index] = id;
    return err;
}

// Brings mIDs up to the length of mStrings: with 3 strings and 1 id, entries 1 and 2 get -1.
// Without this, an id added next would land beside the wrong string.
error CTextList::FillMissingIDs()
{
    const int32_t had = mIDs.count;
    if (had >= mStrings.count)
        return kNoErr;
    if (mIDs.SetSize(mStrings.count, -1))
        return kErrOutOfMemory;
    for (int32_t i = had; i < mIDs.count; ++i)
        mIDs[i] = -1;
    return kNoErr;
}

error CTextList::AddString(const fCString& text, int32_t id)
{
    // The count from before the padding, so a failure takes the padding back as well.
    const int32_t hadIDs = mIDs.count;
    error err = FillMissingIDs();
    if (!err && !(err = mStrings.Add(text))) {
        if (!(err = mIDs.Add(id)))
            return kNoErr;
        mStrings.RemoveAt(mStrings.count - 1);
    }
    mIDs.SetSize(hadIDs, -1);
    return err;
}

// An index past the end is allowed and lengthens the list: inserting at 5 into 2 entries makes 6,
// with ids -1 at 2 to 4 and the given id at 5.
error CTextList::InsertString(int32_t index, const fCString& text, int32_t id)
{
    if (index < 0)
        return kErrBadParam;
    const int32_t hadStrings = mStrings.count;
    const int32_t hadIDs = mIDs.count;
    error err = FillMissingIDs();
    if (!err && !(err = mStrings.InsertAt(index, text))) {
        // Ids of the entries made between the old end and index are -1.
        const int32_t idCount = mIDs.count;
        if (!(err = mIDs.InsertAt(index, id))) {
            for (int32_t i = idCount; i < index; ++i)
                mIDs[i] = -1;
            return kNoErr;
        }
        // An insert inside the list is undone by removing one entry; one at or past the end may
        // have made several, so the old size is restored instead.
        if (index < hadStrings)
            mStrings.RemoveAt(index);
        else
            mStrings.SetSize(hadStrings, -1);
    }
    mIDs.SetSize(hadIDs, -1);
    return err;
}

error CTextList::RemoveEntry(int32_t index)
{
    if (index < 0 || index >= mStrings.count)
        return kErrBadParam;
    mStrings.RemoveAt(index);
    // The entry may have no id when mIDs is the shorter array.
    if (index < mIDs.count)
        mIDs.RemoveAt(index);
    return kNoErr;
}

error CTextList::RemoveID(int32_t id)
{
    // Going backwards, a removal shifts only entries already visited, so neighbouring duplicates
    // are all removed. Finding none is also success.
    for (int32_t i = mIDs.count - 1; i >= 0; --i) {
        if (mIDs[i] == id && i < mStrings.count)
            RemoveEntry(i);
    }
    return kNoErr;
}

error CTextList::RemoveAll()
{
    // Counting down keeps each index valid while the list shrinks.
    for (int32_t i = mStrings.count - 1; i >= 0; --i) {
        if (error err = RemoveEntry(i))
            return err;
    }
    return kNoErr;
}
