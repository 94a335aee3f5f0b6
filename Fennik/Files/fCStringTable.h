#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/fCStream.h"

// What every failed text lookup answers; callers recognise it by its leading "%%".
inline constexpr const char16_t* kStringTableError = u"%%String Table Error";

// Texts keyed by a 32-bit id and, when the table keeps names, by a name: every text
// the program shows comes from one, so a language is one file. A text may hold
// variants separated by '|'; a lookup picks one by its field number.
//
// A string-table file (".fsf") is records to the end of the file, no header:
//
//   [32-bit id][32-bit word that readers ignore][name line][text line]
//
// little-endian, each line UTF-16 followed by LF CR (CR LF reads the same); the
// name may be empty. A record must lie wholly inside the file.
//
// Ids are meant to be unique, and names too. Lookups find the first entry of an id
// or name; names compare unit for unit, and an empty name names nothing.
class fCStringTable : public fCBaseObject
{
public:
    // Load modes: the first record of an id or name stays, or the last one wins.
    enum : int32_t
    {
        kFirstWins = 0,
        kLastWins = 1
    };

    // An empty table; names are kept when keepNames is non-zero.
    explicit fCStringTable(int32_t keepNames = 0);
    virtual ~fCStringTable();
    fCStringTable(const fCStringTable&) = delete;
    fCStringTable& operator=(const fCStringTable&) = delete;

    // A new table filled by Reload from the stream; null when memory runs out or the
    // load fails.
    static fCStringTable* NewInstance(fCStream* stream, int32_t keepNames);

    // Empties ids, texts and names: 0.
    error Clear();
    // Reads every record of the stream, from its start, into the table. A record
    // whose id (or kept name) is present already is skipped in mode kFirstWins; in
    // any other mode the old entry is removed and the record appended, so the last
    // record wins and moves to the end. kErrBadParam for a stream that is not open or does not read lines
    // (ReadsLines); kErrInvalidFile for a record cut off by the end of the file; kErrOutOfMemory when the
    // table cannot grow (what was read so far stays); otherwise the first read failure, or 0.
    error Load(fCStream* stream, int32_t mode);
    // Clear, then Load with mode kLastWins.
    error Reload(fCStream* stream);
    // Load and Reload from a file named by the program's own relative text (base 0,
    // ':' separating folders: "Resources:Languages:EN:system.fsf"). The open failure,
    // or as Load.
    error LoadFile(const fCString& path, int32_t mode);
    error ReloadFile(const fCString& path);

    // The chosen field of the text of id, or the error text when the id is absent,
    // its text empty or the field missing.
    fCString GetString(uint32_t id, int32_t field = 0) const;
    // The same by name; always the error text on a table that keeps no names.
    fCString GetString(const fCString& name, int32_t field = 0) const;
    // The same by name, delivering the entry's id (id is unchanged when not found).
    fCString GetString(uint32_t& id, const fCString& name, int32_t field) const;
    // The whole text, separators included; an empty text stays empty.
    fCString GetText(uint32_t id) const;
    fCString GetText(const fCString& name) const;

    // A field of one text read straight from a string-table stream, without a
    // table: the first record of that id (or name) from the stream's start. The
    // error text for a stream that is not an open file, a damaged record or no match.
    static fCString GetStringFromStream(fCStream* stream, uint32_t id, int32_t field);
    static fCString GetStringFromStream(fCStream* stream, const fCString& name, int32_t field);

    // Appends an entry: 0; kErrHandled when the id is present (nothing changes); kErrOutOfMemory when the
    // table cannot grow (nothing changes).
    error AddString(uint32_t id, const fCString& text, const fCString& name);
    // Replaces the text of id (or name): 0; kErrBadParam when absent or, by name, when the
    // table keeps no names; kErrOutOfMemory when the text cannot be copied.
    error SetString(uint32_t id, const fCString& text);
    error SetString(const fCString& name, const fCString& text);
    // Removes the entry: 0; kErrBadParam when absent or, by name, when the table keeps no names.
    error RemoveString(uint32_t id);
    error RemoveString(const fCString& name);

    int32_t GetCount() const { return mIDs.GetCount(); }
    int32_t KeepsNames() const { return mNamesPresent; }
    // Entry i in load order: its id and text (for tools that list a table).
    uint32_t GetIDAt(int32_t i) const { return mIDs[i]; }
    const fCString& GetTextAt(int32_t i) const { return mTexts[i]; }

private:
    // The place of the first entry of an id or name, or -1.
    int32_t FindID(uint32_t id) const;
    int32_t FindName(const fCString& name) const;
    // The place of the first entry whose id or (kept) name matches, or -1.
    int32_t FindEntry(uint32_t id, const fCString& name) const;
    // Appends to the parallel arrays, all or nothing: 0 or kErrOutOfMemory.
    error Append(uint32_t id, const fCString& text, const fCString& name);
    void RemoveAt(int32_t i);

    // A hash index from each key to its first entry, beside the arrays, so lookups
    // need not scan them. Appends go in as they happen; a removal drops the index,
    // which the next lookup rebuilds. Without memory for it lookups scan.
    bool IndexReady() const;
    void IndexEntry(int32_t i) const;
    void DropIndex() const;

    fCArray<uint32_t> mIDs;
    fCArray<fCString> mTexts;
    fCArray<fCString> mNames; // filled only when the table keeps names
    int32_t mNamesPresent = 0;

    // Slots hold an entry's place, -1 when free; a power of two, at most half full.
    mutable CMemBlockT<int32_t> mIDSlots;
    mutable CMemBlockT<int32_t> mNameSlots;
    mutable bool mIndexed = false;
};
