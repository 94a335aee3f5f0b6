/*
 * Describes the known file types in one constant table and answers questions from it in both
 * directions. The type value is the row number: the three lookups by type check it with InTable
 * and read one field, while TypeFromExtension scans the rows for an extension and returns the
 * matching code. Nothing here changes after start-up, so calls need no order, and returned texts
 * point to constants the caller must not free.
 */
#include "Fennik/Files/fFileTypeTable.h"

#include "Fennik/Core/fTypes.h"

namespace {

// The lookups hand out both texts without a null test, so a row without one holds an empty text,
// not null. Rows left out at the end of the table would be zero-filled and break this.
struct FileTypeRow
{
    const char16_t* name;
    const char16_t* extension;
    uint32_t macType;
};

// Indexed by eFileType. The image rows 3..5 carry no extension: image formats come
// from the platform's list, not from this table.
const FileTypeRow kRows[kFileTypeTableSize] = {
    {u"", u"", FourCC("????")},                              // 0 no type
    {u"All Files (*.*)", u".*", FourCC("????")},             // 1
    {u"", u"", 0},                                           // 2
    {u"All Image Files.", u"", FourCC("JPEG")},              // 3
    {u"All Image Files.", u"", FourCC("JPEG")},              // 4
    {u"All Image Files.", u"", FourCC("JPEG")},              // 5
    {u"", u"", 0},                                           // 6
    {u"Image Files Flag.", u"", 0},                          // 7
    {u"Photoshop PSD (*.psd)", u".psd", FourCC("8BPS")},     // 8
    {u"Last Image File Flag.", u"", 0},                      // 9
    {u"Text Files Flag", u"", 0},                            // 10
    {u"Text File (*.txt)", u".txt", FourCC("TEXT")},         // 11
    {u"Header File (*.h)", u".h", FourCC("TEXT")},           // 12
    {u"Last Text File Flag.", u"", 0},                       // 13
    {u"Fennik Files Flag.", u"", 0},                         // 14
    {u"Fennik Res File (*.frf)", u".frf", FourCC("FRES")},   // 15
    {u"Fennik Res Script (*.txt)", u".txt", FourCC("TEXT")}, // 16
    {u"Last Fennik File Flag.", u"", 0},                     // 17
    {u"Audio Files Flag", u"", 0},                           // 18
    {u"WAV Audio (*.wav)", u".wav", FourCC(".WAV")},         // 19
    {u"Last Audio File Flag.", u"", 0},                      // 20
    {u"Unknown File Type.", u"", FourCC("????")},            // 21
    {u"Last Type Index.", u"", 0},                           // 22
    {u"Num Types Index.", u"", 0},                           // 23
};

// Guards each lookup by type, since the value indexes the array directly; the table size itself is
// already outside.
bool InTable(eFileType type)
{
    return type >= 0 && type < kFileTypeTableSize;
}

} // namespace

const char16_t* FileTypeTableName(eFileType type)
{
    return InTable(type) ? kRows[type].name : u"";
}

const char16_t* FileTypeTableExtension(eFileType type)
{
    return InTable(type) ? kRows[type].extension : u"";
}

// 0 is the answer for a type outside the table, but also for rows such as 2 and 7, so it does not
// tell the two apart.
uint32_t FileTypeTableMacType(eFileType type)
{
    return InTable(type) ? kRows[type].macType : 0;
}

// Matches without regard to case, with or without the leading dot: "wav" becomes ".WAV", equals
// row 19 in upper case and gives that row's code. An empty text becomes ".", matches no row and
// gives kUnsetFourCC.
uint32_t TypeFromExtension(const fCString& ext)
{
    fCString key;
    if (ext.GetLength() == 0 || ext[0] != u'.')
        key = u".";
    key += ext;
    key.MakeUpper();
    // The first match wins, so row order matters for a repeated extension: ".txt" stops at row 11
    // and never reaches row 16, which holds the same code.
    for (eFileType type = 0; type <= kFileTypeAudioEnd; ++type) {
        // The key has at least its dot, so an empty extension could never match; skipping it only
        // saves building the candidate.
        if (kRows[type].extension[0] == 0)
            continue;
        fCString candidate(kRows[type].extension);
        candidate.MakeUpper();
        if (candidate == key)
            return kRows[type].macType;
    }
    return kUnsetFourCC;
}
