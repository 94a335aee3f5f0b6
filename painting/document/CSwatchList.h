#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"

class fCStream;

// Tag of the swatch section, in painting documents and swatch files.
inline constexpr uint32_t kSwatchSectionTag = 0xFF00308F;
// The texts that identify swatch data: the first line of a swatch file and the
// version line of a section, before its number. They are the format's own, the same
// whatever the interface's language, so that swatches saved in one open in another.
inline constexpr const char16_t* kSwatchFileHeader = u"Velmora Swatches";
inline constexpr const char16_t* kSwatchVersionText = u"Velmora Swatches v";
// The name of a swatch without one, as the section stores it.
inline constexpr const char16_t* kNoSwatchName = u"%%";

// One colour swatch: a colour (0x00FFFFFF marks an empty slot), a name ("%%" for
// none) and its slot in the swatch pane (-1 while not placed).
class CSwatchInfo
{
public:
    explicit CSwatchInfo(const fCString& name) : mName(name) {}
    virtual ~CSwatchInfo() = default;

    int32_t mIndex = -1;
    CPixel mColour = CPixel(0xFFFFFF);
    fCString mName;
};

// The user's swatches in list order; the list owns its records.
class CSwatchList
{
public:
    CSwatchList() = default;
    ~CSwatchList() { DeleteAll(); }
    CSwatchList(const CSwatchList&) = delete;
    CSwatchList& operator=(const CSwatchList&) = delete;

    int32_t GetCount() const { return mRecords.GetCount(); }
    bool IsEmpty() const { return mRecords.GetCount() == 0; }
    CSwatchInfo* operator[](int32_t i) const { return mRecords[i]; }
    // Takes the record over: 0, or kErrOutOfMemory with the record still the caller's.
    error Append(CSwatchInfo* record) { return mRecords.Add(record); }
    // Deletes every record and empties the list.
    void DeleteAll();
    // Deletes the record at index and closes its slot; nothing for another index.
    void DeleteAt(int32_t index)
    {
        if (index < 0 || index >= mRecords.GetCount())
            return;
        delete mRecords[index];
        mRecords.RemoveAt(index);
    }
    // Exchanges the records of two lists.
    void Swap(CSwatchList& other);

private:
    fCArray<CSwatchInfo*> mRecords;
};

// The swatch section, whole as tagged item kSwatchSectionTag:
//   u32 count, count u32 colours, the version line (kSwatchVersionText followed by
//   "2"), then count names; each text UTF-16LE with a 0 unit.
// A version 1 section holds the count and the colours only.
//
// Writes the item; 0 and nothing written for a null stream or an empty list, else the
// first write failure.
error WriteSwatchSection(const CSwatchList& list, fCStream* stream);
// Reads a section from the stream's position to its end and, on success, replaces the
// list with it; on failure the list stays as it was. 0 for a null stream (list
// unchanged); kErrStreamReadWrite when fewer than the four bytes of the count are
// left; kErrObjectCreation or kErrOutOfMemory when a record cannot be made or kept. Colours beyond the data
// and names beyond the records are dropped; a name cut off by the end leaves the swatch unnamed.
error ReadSwatchSection(CSwatchList& list, fCStream* stream);

// A section of a painting document, which only this writer makes: as
// ReadSwatchSection, but only the bytes WriteSwatchSection writes are taken (a count
// of 1 or more, that many colours, the version 2 line and that many names, each with
// its 0 unit, ending with the bytes); anything else is kErrInvalidFile with the list
// unchanged. kErrObjectCreation or kErrOutOfMemory when a record cannot be made or kept.
error ReadWrittenSwatchSection(CSwatchList& list, const uint8_t* bytes, int64_t size);

// A swatch file: kSwatchFileHeader as a line, then the section item. The caller opens
// and closes the stream. Saving: 0 and nothing written for a null stream or an empty
// list.
error SaveSwatchFile(const CSwatchList& list, fCStream* stream);
// Loading: 0 for a null stream; kErrInvalidFile when the header line or the first tag
// is wrong; else as ReadSwatchSection. The list changes only on success.
error LoadSwatchFile(CSwatchList& list, fCStream* stream);

// The same on the file a path names. Saving goes through a new file renamed over the
// old one once complete, so a failed save leaves the old file; an empty list leaves
// the file untouched. Loading answers the open failure, or as above.
error SaveSwatchFile(const CSwatchList& list, const fCString& path);
error LoadSwatchFile(CSwatchList& list, const fCString& path);
