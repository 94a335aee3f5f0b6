#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CResourceIndex;
class fCStream;

constexpr uint32_t kTextListResourceType = FourCC("txlt");
// Text lists are shared through this pool of the application.
constexpr int32_t kTextListResourcePool = 0;

// An ordered list of UTF-16 strings, each with a 32-bit id (a string id or a command
// id), out of a 'txlt' resource: menus, popups and selectors take their entries
// from it. Entry i is (mStrings[i], mIDs[i]). A list read from a version-1 file has
// strings but no ids, so every operation allows fewer ids than strings.
//
// 'txlt' payload, little-endian:
//
//   [32-bit exclusivity, unused][32-bit count][entries]
//
// an entry laid out by the version of the file that holds the chunk (its 'vers',
// 1 without one or without an index):
//   1  a UTF-16 line ending LF CR; the string is the line less its line feed
//   2  that line, then a 32-bit id
//   3  a 32-bit string id, then a 32-bit field number: the string is that field of
//      the application's string table ("%%String Table Error" when absent), the id
//      the string id
// Entries are read while the count and the chunk last; the count never sizes an
// allocation. Any other version reads no entries.
//
// Every operation that adds entries keeps the two arrays in step: when memory runs
// out it answers kErrOutOfMemory and leaves the list as it was (a load keeps the
// entries read before).
class CTextList : public fCResourceObject
{
public:
    CTextList();
    ~CTextList() override = default;

    // Finds the chunk by the loading rules of fResourceChunks.h and appends its
    // entries. kErrBadParam without a stream, kErrResourceNotFound without the chunk;
    // a failed read of the exclusivity or the count reports kErrResourceRead and
    // answers the stream's code; a failed entry read answers the stream's code
    // without a report, the entries before it kept.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);

    // A new list loaded by GetFromRes, or null. The caller owns it.
    static CTextList* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTextList* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                     CResourceIndex* index = nullptr);
    // The list of that id (or name) in the application's text-list pool, else a new
    // one loaded and added to the pool, which owns it from then on; null when there
    // is no application, nothing loads or the pool refuses it. Only a text list is
    // handed out, never another kind of pooled object of that id.
    static CTextList* CreateFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTextList* CreateFromResName(const fCString& name, fCStream* stream = nullptr,
                                        CResourceIndex* index = nullptr);

    int32_t GetCount() const { return mStrings.GetCount(); }
    int32_t GetCurrentIndex() const { return mCurrentIndex; }

    // The resource id stays reachable beside the entry ids.
    using fCResourceObject::GetID;
    // The id of entry index; -1 outside the strings or the ids.
    int32_t GetID(int32_t index) const;
    // A copy of entry index's string, which becomes the current entry; empty (current
    // index unchanged) outside the list.
    fCString GetString(int32_t index);
    // The string of the last entry with that id, which becomes the current entry;
    // empty (current index unchanged) when no entry with a string has it.
    fCString GetStringByID(int32_t id);
    // The current entry's string; empty when the current index is outside the list.
    fCString GetCurrentString() const;

    // Replace entry index's string (and id): 0; kErrBadParam outside the strings (SetEntry: or
    // the ids); kErrOutOfMemory with the entry unchanged.
    error SetString(int32_t index, const fCString& text);
    error SetEntry(int32_t index, const fCString& text, int32_t id);
    // Appends the entry: 0 or kErrOutOfMemory. Ids missing before it (a list read
    // from a version-1 file) are filled with -1 first, so the new id lines up with
    // its string.
    error AddString(const fCString& text, int32_t id);
    // Inserts the entry before entry index; an index at or past the end extends the
    // list with empty strings (ids -1) and puts the entry at index. 0, kErrBadParam for a
    // negative index, kErrOutOfMemory. Missing ids are filled as by AddString.
    error InsertString(int32_t index, const fCString& text, int32_t id);
    // Removes entry index (its id when it has one): 0, or kErrBadParam outside the strings.
    error RemoveEntry(int32_t index);
    // Removes every entry with that id, from the last to the first: 0.
    error RemoveID(int32_t id);
    // Removes every entry, from the last: 0.
    error RemoveAll();

    fCArray<fCString> mStrings;
    fCArray<int32_t> mIDs;

private:
    template <typename Key>
    error Load(const Key& key, fCStream* stream, CResourceIndex* index);
    error ReadEntries(fCStream* stream, int32_t version, int32_t count, int64_t end);
    // Gives every string an id (-1 for the missing ones); 0 or kErrOutOfMemory.
    error FillMissingIDs();

    int32_t mCurrentIndex = 0;
};
