#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/eFileType.h"

class fCFPath;

namespace platform {
struct ImageFormatList;
}

// The file types that one open, save, import or export offers: type values (built-in
// values and the members of group codes), the caller's own records, the type selected
// by default and whether the dialogs add an all-files entry.
//
// Two orders number a whole list. The combined index (GetTypeAt, IndexOfType,
// GetExtension) puts the own records first, then the type values, then the all-files
// entry. The dialog position (the ...At queries, the save dialog's popup) puts the
// type values first, then the own records.
//
// Three class-wide lists hold the image formats that the platform reads (ImportTypes,
// group 0x10000), writes (ExportTypes, 0x20000) or both (ReadWriteTypes, 0x30000);
// a record's type value is its group code plus its index. They are filled once by
// EnumerateImageImportersAndExporters (at start-up, or at their first use after
// DeferImageFormatListing) and emptied by FreeCustomTypes.
class fCFTypeList : public fCBaseObject
{
public:
    // One file type described in full.
    struct sCustomFileType
    {
        eFileType mType = 0;
        fCString mName;       // shown in dialogs
        fCString mExtensions; // ".png", or several separated by ';' or ','
        fCString mMimeType;   // only in records of the platform's formats
        uint32_t mMacType = 0;
        // 1 in records of built-in types, exporters and callers' records, 0 in importer
        // records. Only records with a flag can be selected by name or saved to.
        int32_t mFlags = 0;

        sCustomFileType() = default;
        sCustomFileType(const sCustomFileType& other) { *this = other; }
        sCustomFileType(sCustomFileType&&) noexcept = default;
        // A deep copy; a text that cannot be copied for lack of memory is left empty.
        sCustomFileType& operator=(const sCustomFileType& other);
        sCustomFileType& operator=(sCustomFileType&&) noexcept = default;
        // A deep copy that answers kErrOutOfMemory and leaves the record as it was when memory runs
        // out; fCArray uses it, so Add fails rather than storing a damaged record.
        error Assign(const sCustomFileType& other);
    };

    fCArray<eFileType> mTypes;
    fCArray<sCustomFileType> mCustomTypes; // callers append their own records with Add
    eFileType mSelectedType = 0;
    int32_t mAllFiles = 1;
    // The open dialog's name for the all-image-files types (3 to 5), which list every
    // picture the platform reads ("Pictures"); empty: the built-in name.
    fCString mAllImagesName;

    static fCArray<sCustomFileType>& ImportTypes;
    static fCArray<sCustomFileType>& ExportTypes;
    static fCArray<sCustomFileType>& ReadWriteTypes;

    fCFTypeList() = default;
    fCFTypeList(const fCFTypeList& other) { *this = other; }
    virtual ~fCFTypeList() = default;
    // A deep copy. An array that cannot get storage stays empty.
    fCFTypeList& operator=(const fCFTypeList& other);

    // ---- building a list ------------------------------------------------------------

    error SetSelectedType(eFileType type);
    // Appends the members of a group code and answers 0; any other value appends
    // nothing and answers kErrBadParam. A member that cannot be appended is skipped.
    error AddType(eFileType type);
    // Adds each value in order, a group as its members, up to the terminator kFileTypeLast
    // (kFileTypeLast), which is not stored: AddTypes(5, 7, 22).
    template <typename... More>
    void AddTypes(eFileType first, More... more)
    {
        const eFileType values[] = {first, eFileType(more)...};
        AddTypeList(values, int32_t(sizeof...(More)) + 1);
    }
    // The same over an array of n values; stops at kFileTypeLast or after n values.
    void AddTypeList(const eFileType* values, int32_t n);
    // Adds one value (a group's members or a plain value) at a position of the type
    // array; a position at or past the end appends. 0, or kErrOutOfMemory when memory runs out.
    error InsertType(eFileType type, int32_t position);
    // Appends an own record {type, name, extensions, no MIME type, macType, flag 1};
    // nothing when the array cannot grow.
    void AddCustomType(eFileType type, const fCString& name, const fCString& extensions, uint32_t macType);
    // Selects the first type of the list whose short name is that of the name (type
    // values with a flagged record first, then own records). Always 0; a name that
    // matches nothing leaves the selection.
    error SelectTypeByName(const fCString& name);

    // ---- reading a list -------------------------------------------------------------

    // The n-th value of the type array, or 0 past its end.
    eFileType GetType(int32_t n) const;
    // The type and Mac file type of own record n, or 0 past their end.
    eFileType GetCustomType(int32_t n) const;
    uint32_t GetCustomMacType(int32_t n) const;
    // Name and extension text of own record n; empty past their end.
    fCString GetCustomTypeName(int32_t n) const;
    fCString GetCustomTypeExtensions(int32_t n) const;
    // The type at a combined index; 1 (all files) for any index outside the list.
    eFileType GetTypeAt(int32_t index) const;
    // The combined index of a type: 0 and -1 give the all-files entry; -1 when absent.
    int32_t IndexOfType(eFileType type) const;
    // The extension text at a combined index; with firstOnly, the first extension
    // (cut at ';'), lower-cased, without its leading '.'.
    fCString GetExtension(int32_t index, int32_t firstOnly) const;
    // The short name of a type value; empty when it has none.
    fCString GetShortTypeName(eFileType type) const;

    // ---- descriptors by type value --------------------------------------------------

    // 0 with the record filled, or kErrHandled for a value without a record.
    error LookupType(eFileType type, sCustomFileType& record) const;
    fCString GetTypeName(eFileType type) const;
    fCString GetTypeExtension(eFileType type) const;
    uint32_t GetMacType(eFileType type) const;
    // True when the candidate (a file name or an extension) names one of the type's extensions.
    bool TypeHasExtension(eFileType type, const fCString& candidate) const;
    // True when the type has one of the extensions PNG, PSD, TIF, JP2.
    bool IsFormatInExtensionSet(eFileType type) const;
    // The same for the type value at a dialog position (0 for an own record's position).
    bool IsFormatInExtensionSetAt(int32_t position) const;

    // ---- descriptors by dialog position ---------------------------------------------

    // 0 with the record filled, or kErrHandled for a position outside the list or a value
    // without a record.
    error GetTypeInfoAt(int32_t position, sCustomFileType& record) const;
    fCString GetTypeNameAt(int32_t position) const;
    fCString GetTypeExtensionAt(int32_t position) const;
    uint32_t GetMacTypeAt(int32_t position) const;
    bool TypeAtHasExtension(int32_t position, const fCString& candidate) const;

    // ---- matching paths -------------------------------------------------------------

    // Appends to `out` each path of `in` that the list accepts (by extension, then by
    // Mac file type); a rejected path is deleted when deleteRejected is not 0. An
    // empty list accepts every path. 0, or kErrOutOfMemory when memory runs out.
    error FilterPaths(fCArray<fCFPath*>& in, fCArray<fCFPath*>& out, int32_t deleteRejected) const;
    // Sets accepted to 1 when the list accepts the path (extension without regard to
    // case), else 0. 0, or kErrOutOfMemory when memory runs out.
    error AcceptsPath(const fCFPath& path, int32_t& accepted) const;
    // The index of the entry (type values, then own records) that the path matches, -1 for none.
    int32_t FindPathEntry(const fCFPath& path) const;

    // ---- class operations -----------------------------------------------------------

    // The record of a built-in value (1..20) or of a custom value. 0, or kErrBadParam with the
    // record unchanged.
    static error GetTypeInfo(eFileType type, sCustomFileType& record);
    // The exporter (or the built-in 7 or 8) whose short name is that of the name. 0 or kErrBadParam.
    static error GetExportType(const fCString& name, sCustomFileType& record);
    // Its type value, 0 when none.
    static eFileType FindTypeByName(const fCString& name);
    // The importer whose name matches without regard to case (a name without the word
    // "Image" is compared with the records' names cut at it). 0 or kErrBadParam.
    static error GetImportType(const fCString& name, sCustomFileType& record);
    // The importer whose MIME type equals the text without regard to case. 0 or kErrBadParam.
    static error FindTypeByMIME(const fCString& mimeType, sCustomFileType& record);
    // The type of an extension (with or without its '.'): the platform's formats
    // first, then the built-in types 0..20; 0 when none.
    static eFileType FindExportTypeByExtension(const fCString& extension);
    static eFileType FindImportTypeByExtension(const fCString& extension);
    // Turns a format name into its short lower-case key: "PNG Image" -> "png",
    // "Photoshop PSD (*.psd)" -> "psd", "JPG" -> "jpeg".
    static void MakeShortTypeName(fCString& name);
    // Removes the first record of that short name from ExportTypes and from
    // ReadWriteTypes; the records after it are renumbered.
    static void RemoveCustomType(const fCString& name);
    // Empties the three class-wide lists.
    static void FreeCustomTypes();

private:
    // Adds one value as one step of AddTypes does: a group's members, or the value.
    error AddOne(eFileType type);
};

// Fills the three class-wide lists from the image formats that the platform reads
// and writes: one record per MIME type; the name is the platform's longest name for
// the format in capitals and " Image" ("JPEG Image"), the Mac type the first four
// letters of it padded with spaces ('PNG '); a reader lists every extension of its
// MIME type, a writer its preferred one. Nothing depends on the user's language.
// PNG, JPEG, JPEG 2000 and TIFF come first, the rest in the order of their MIME types. 0, or kErrOutOfMemory
// when ExportTypes cannot grow. A second run adds nothing.
error EnumerateImageImportersAndExporters();
// The same from a given list of formats.
error EnumerateImageImportersAndExporters(const platform::ImageFormatList& formats);
// Start-up leaves the platform's listing (it loads every image plug-in) to the first
// query of the class-wide lists: after this, the first fCFTypeList query that reads
// them runs EnumerateImageImportersAndExporters() once. A listing or FreeCustomTypes
// in between takes the place of the deferred one.
void DeferImageFormatListing();
// Runs the deferred listing now, if one waits.
void ListDeferredImageFormats();
