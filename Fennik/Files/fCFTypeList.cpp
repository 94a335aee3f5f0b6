/*
 * Maintains the file types that the program can import and export, and lists of types to choose
 * from. Three class-wide arrays hold the records of import, export and read-write formats; an
 * fCFTypeList object holds plain type values, which may point into those arrays, and custom
 * records of its own. A value from 0x10000 up is a group code plus an index, so arrays and values
 * must stay in step. ListDeferredImageFormats runs before the class-wide arrays are searched. By
 * index, an object's custom records come first, then its values.
 */
#include "Fennik/Files/fCFTypeList.h"

#include <utility>

#include "Fennik/Core/fCStaticObject.h"
#include "Fennik/Files/fFileTypeTable.h"
#include "Fennik/Files/fFileTypeText.h"

// Never destroyed: the application object empties them from its destructor at exit,
// and a list destroyed before it (the runtime may run this file's destructors first)
// would be freed twice.
namespace {
constinit fCStaticObject<fCArray<fCFTypeList::sCustomFileType>> gImportTypes;
constinit fCStaticObject<fCArray<fCFTypeList::sCustomFileType>> gExportTypes;
constinit fCStaticObject<fCArray<fCFTypeList::sCustomFileType>> gReadWriteTypes;
} // namespace

// The references are bound before dynamic initialization starts, so static constructors in other
// files can already use the lists.
constinit fCArray<fCFTypeList::sCustomFileType>& fCFTypeList::ImportTypes = gImportTypes.Get();
constinit fCArray<fCFTypeList::sCustomFileType>& fCFTypeList::ExportTypes = gExportTypes.Get();
constinit fCArray<fCFTypeList::sCustomFileType>& fCFTypeList::ReadWriteTypes = gReadWriteTypes.Get();

// In fImageFormatScan.cpp: FreeCustomTypes cancels a deferred listing.
void ForgetDeferredImageFormatListing();

namespace {

// The class-wide list that a custom value (0x10000 and up) belongs to, with the
// record's index in it; null for any other value.
fCArray<fCFTypeList::sCustomFileType>* ClassListOf(eFileType type, int32_t& index)
{
    ListDeferredImageFormats();
    // Tested from the highest code down, since a larger value passes the lower tests as well:
    // 0x20003 fails the first, passes the second and gives index 3 in ExportTypes.
    if (type >= kFileTypeReadWriteGroup) {
        index = type - kFileTypeReadWriteGroup;
        return &fCFTypeList::ReadWriteTypes;
    }
    if (type >= kFileTypeExportGroup) {
        index = type - kFileTypeExportGroup;
        return &fCFTypeList::ExportTypes;
    }
    if (type >= kFileTypeImportGroup) {
        index = type - kFileTypeImportGroup;
        return &fCFTypeList::ImportTypes;
    }
    return nullptr;
}

// The record of a custom value, or null past the end of its list.
const fCFTypeList::sCustomFileType* ClassRecordOf(eFileType type)
{
    int32_t index = 0;
    fCArray<fCFTypeList::sCustomFileType>* list = ClassListOf(type, index);
    // The index cannot be negative, because ClassListOf subtracts a code no larger than the value,
    // so the upper bound is enough. The pointer returned below goes into the list's storage and
    // must not be kept across a change of that list.
    if (!list || index >= list->GetCount())
        return nullptr;
    return &(*list)[index];
}

// Fills a record from the built-in tables; the MIME type is left as it was.
void FillFromTable(eFileType type, fCFTypeList::sCustomFileType& record)
{
    record.mType = type;
    record.mName = FileTypeTableName(type);
    record.mExtensions = FileTypeTableExtension(type);
    record.mMacType = FileTypeTableMacType(type);
    record.mFlags = 1;
}

void SwapArrays(fCArray<eFileType>& a, fCArray<eFileType>& b)
{
    std::swap(a.data, b.data);
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
    std::swap(a.growBy, b.growBy);
}

// The first-extension form of an extension text: cut at ';', lower case, without
// everything up to and including its first '.'.
void ReduceToFirstExtension(fCString& text)
{
    // "*.JPG;*.JPEG" is cut to "*.JPG", lowered to "*.jpg" and reduced to "jpg".
    int32_t semicolon = text.Find(0, fCString(u";"));
    if (semicolon >= 0)
        text = text.Left(semicolon);
    text.MakeLower();
    DropThroughFirstDot(text);
}

} // namespace

// ---- records ------------------------------------------------------------------------

fCFTypeList::sCustomFileType& fCFTypeList::sCustomFileType::operator=(const sCustomFileType& other)
{
    // A text that cannot be copied ends empty, so the record does not pair the new type with an
    // old name; Assign below is the form that reports the failure and keeps the old record.
    if (this == &other)
        return *this;
    mType = other.mType;
    if (mName.Assign(other.mName))
        mName.Empty();
    if (mExtensions.Assign(other.mExtensions))
        mExtensions.Empty();
    if (mMimeType.Assign(other.mMimeType))
        mMimeType.Empty();
    mMacType = other.mMacType;
    mFlags = other.mFlags;
    return *this;
}

error fCFTypeList::sCustomFileType::Assign(const sCustomFileType& other)
{
    if (this == &other)
        return kNoErr;
    // The texts are copied aside first and moved in only when all three copies succeeded, so a
    // failure leaves the whole record as it was.
    fCString name, extensions, mime;
    if (name.Assign(other.mName) || extensions.Assign(other.mExtensions) || mime.Assign(other.mMimeType))
        return kErrOutOfMemory;
    mType = other.mType;
    mName = std::move(name);
    mExtensions = std::move(extensions);
    mMimeType = std::move(mime);
    mMacType = other.mMacType;
    mFlags = other.mFlags;
    return kNoErr;
}

// ---- building a list ----------------------------------------------------------------

fCFTypeList& fCFTypeList::operator=(const fCFTypeList& other)
{
    if (this == &other)
        return *this;
    // Both arrays are emptied first, so if one cannot be sized again its elements are left out and
    // the rest is still copied.
    mTypes.RemoveAll();
    mCustomTypes.RemoveAll();
    if (other.mTypes.GetCount() && mTypes.SetSize(other.mTypes.GetCount(), -1) == kNoErr) {
        for (int32_t i = 0; i < other.mTypes.GetCount(); ++i)
            mTypes[i] = other.mTypes[i];
    }
    if (other.mCustomTypes.GetCount() && mCustomTypes.SetSize(other.mCustomTypes.GetCount(), -1) == kNoErr) {
        for (int32_t i = 0; i < other.mCustomTypes.GetCount(); ++i)
            mCustomTypes[i] = other.mCustomTypes[i];
    }
    mSelectedType = other.mSelectedType;
    mAllFiles = other.mAllFiles;
    if (mAllImagesName.Assign(other.mAllImagesName))
        mAllImagesName.Empty();
    return *this;
}

error fCFTypeList::SetSelectedType(eFileType type)
{
    mSelectedType = type;
    return kNoErr;
}

// Expands a group into its members; kErrBadParam means only that the value is no group, and AddOne
// relies on that to add the value itself.
error fCFTypeList::AddType(eFileType type)
{
    switch (type) {
    case kFileTypeImageGroup:
        mTypes.Add(kFileTypePhotoshop);
        return kNoErr;
    case kFileTypeTextGroup:
        mTypes.Add(kFileTypeText);
        mTypes.Add(kFileTypeHeader);
        return kNoErr;
    case kFileTypeFennikGroup:
        mTypes.Add(kFileTypeResFile);
        mTypes.Add(kFileTypeResScript);
        return kNoErr;
    case kFileTypeAudioGroup:
        mTypes.Add(kFileTypeWav);
        return kNoErr;
    case kFileTypeImportGroup:
    case kFileTypeExportGroup:
    case kFileTypeReadWriteGroup: {
        int32_t unused = 0;
        const fCArray<sCustomFileType>* list = ClassListOf(type, unused);
        // The values go straight into mTypes: the first record's value equals the bare group code,
        // and passing it through AddOne would expand the whole group again without end.
        for (const sCustomFileType& record : *list)
            mTypes.Add(record.mType);
        // The Photoshop document always follows the platform's formats.
        return AddType(kFileTypeImageGroup);
    }
    default:
        return kErrBadParam;
    }
}

error fCFTypeList::AddOne(eFileType type)
{
    if (AddType(type) != kErrBadParam)
        return kNoErr;
    return mTypes.Add(type);
}

// n is an upper limit: the list also ends at the first kFileTypeLast, which is not added.
void fCFTypeList::AddTypeList(const eFileType* values, int32_t n)
{
    for (int32_t i = 0; i < n && values[i] != kFileTypeLast; ++i)
        AddOne(values[i]);
}

error fCFTypeList::InsertType(eFileType type, int32_t position)
{
    if (position < 0)
        position = 0;
    if (position >= mTypes.GetCount())
        return AddOne(type);
    // Build the whole new array aside, so a failure leaves the list as it was.
    fCFTypeList added;
    // Adding to a temporary list lets a group expand on its own. Inserting 10 at position 1 of {8,
    // 19} gives added {11, 12} and merged {8, 11, 12, 19}.
    if (added.AddOne(type))
        return kErrOutOfMemory;
    fCArray<eFileType> merged;
    int32_t total = mTypes.GetCount() + added.mTypes.GetCount();
    if (merged.SetSize(total, -1))
        return kErrOutOfMemory;
    int32_t k = 0;
    for (int32_t i = 0; i < position; ++i)
        merged[k++] = mTypes[i];
    for (int32_t i = 0; i < added.mTypes.GetCount(); ++i)
        merged[k++] = added.mTypes[i];
    for (int32_t i = position; i < mTypes.GetCount(); ++i)
        merged[k++] = mTypes[i];
    // The swap exchanges growBy too, so the old step is carried over first.
    merged.growBy = mTypes.growBy;
    SwapArrays(mTypes, merged);
    return kNoErr;
}

void fCFTypeList::AddCustomType(eFileType type, const fCString& name, const fCString& extensions,
                                uint32_t macType)
{
    sCustomFileType record;
    record.mType = type;
    if (record.mName.Assign(name) || record.mExtensions.Assign(extensions))
        return;
    record.mMacType = macType;
    record.mFlags = 1;
    mCustomTypes.Add(record);
}

// The object's own values are tried before its custom records, and the first match wins. Without a
// match the selection stays as it was and the result is still kNoErr.
error fCFTypeList::SelectTypeByName(const fCString& name)
{
    fCString key = ShortTypeNameOf(name);
    for (eFileType type : mTypes) {
        if (!SameText(GetShortTypeName(type), key))
            continue;
        sCustomFileType record;
        // Values from 21 to 0xFFFF have no type info, although their short name may come from a
        // custom record; the second loop selects those.
        if (GetTypeInfo(type, record) == kNoErr && record.mFlags != 0) {
            mSelectedType = type;
            return kNoErr;
        }
    }
    for (const sCustomFileType& record : mCustomTypes) {
        if (SameText(ShortTypeNameOf(record.mName), key)) {
            mSelectedType = record.mType;
            return kNoErr;
        }
    }
    return kNoErr;
}

// ---- reading a list -----------------------------------------------------------------

eFileType fCFTypeList::GetType(int32_t n) const
{
    return n >= 0 && n < mTypes.GetCount() ? mTypes[n] : kFileTypeNone;
}

eFileType fCFTypeList::GetCustomType(int32_t n) const
{
    return n >= 0 && n < mCustomTypes.GetCount() ? mCustomTypes[n].mType : kFileTypeNone;
}

uint32_t fCFTypeList::GetCustomMacType(int32_t n) const
{
    return n >= 0 && n < mCustomTypes.GetCount() ? mCustomTypes[n].mMacType : 0;
}

fCString fCFTypeList::GetCustomTypeName(int32_t n) const
{
    return n >= 0 && n < mCustomTypes.GetCount() ? mCustomTypes[n].mName : fCString();
}

fCString fCFTypeList::GetCustomTypeExtensions(int32_t n) const
{
    return n >= 0 && n < mCustomTypes.GetCount() ? mCustomTypes[n].mExtensions : fCString();
}

eFileType fCFTypeList::GetTypeAt(int32_t index) const
{
    // With 2 custom records and 3 values, indexes 0 and 1 are custom, 2 to 4 are values, and 5 or
    // anything else outside, also a negative index, gives kFileTypeAll.
    int32_t c = mCustomTypes.GetCount();
    if (index >= 0 && index < c)
        return mCustomTypes[index].mType;
    if (index >= c && index - c < mTypes.GetCount())
        return mTypes[index - c];
    return kFileTypeAll;
}

int32_t fCFTypeList::IndexOfType(eFileType type) const
{
    int32_t c = mCustomTypes.GetCount();
    int32_t allFiles = c + mTypes.GetCount();
    // This inverts GetTypeAt: allFiles is one past the last entry, 5 with 2 custom records and 3
    // values.
    if (type == 0 || type == -1)
        return allFiles;
    for (int32_t i = 0; i < c; ++i) {
        if (mCustomTypes[i].mType == type)
            return i;
    }
    for (int32_t i = 0; i < mTypes.GetCount(); ++i) {
        if (mTypes[i] == type)
            return c + i;
    }
    // kFileTypeAll may be listed as an entry of its own, so its fallback place is used only after
    // both searches.
    return type == kFileTypeAll ? allFiles : -1;
}

fCString fCFTypeList::GetExtension(int32_t index, int32_t firstOnly) const
{
    fCString text;
    int32_t c = mCustomTypes.GetCount();
    if (index >= 0 && index < c) {
        text = mCustomTypes[index].mExtensions;
    } else if (index >= c && index - c < mTypes.GetCount()) {
        eFileType type = mTypes[index - c];
        if (type < kFileTypeImportGroup) {
            // Only the built-in values have a row; any other value has no extension.
            text = FileTypeTableExtension(type);
        } else if (const sCustomFileType* record = ClassRecordOf(type)) {
            text = record->mExtensions;
        }
    }
    if (firstOnly && !text.IsEmpty())
        ReduceToFirstExtension(text);
    return text;
}

fCString fCFTypeList::GetShortTypeName(eFileType type) const
{
    if (type >= 1 && type <= kFileTypeAudioEnd)
        return ShortTypeNameOf(fCString(FileTypeTableName(type)));
    // The gap between the built-in rows and the group codes, such as 23, is known only to this
    // object's custom records.
    if (type >= kFileTypeUnknown && type < kFileTypeImportGroup) {
        for (const sCustomFileType& record : mCustomTypes) {
            if (record.mType == type)
                return ShortTypeNameOf(record.mName);
        }
        return fCString();
    }
    // Zero and negative values come here as well; they belong to no class-wide list and give an
    // empty name.
    if (const sCustomFileType* record = ClassRecordOf(type))
        return ShortTypeNameOf(record->mName);
    return fCString();
}

// ---- class operations ---------------------------------------------------------------

void fCFTypeList::MakeShortTypeName(fCString& name)
{
    // Lowering first lets the searches below use lower-case words. "JPG Image" becomes "jpg
    // image", is cut at index 4 to "jpg", and ends as "jpeg", the same as "JPEG Image".
    name.MakeLower();
    int32_t image = name.Find(0, fCString(u"image"));
    if (image >= 0) {
        name = name.Left(image);
        name.Trim(fCString::kWhitespace);
    } else if (name.Find(0, fCString(u"photoshop")) >= 0) {
        name = u"psd";
    }
    if (SameText(name, fCString(u"jpg")))
        name = u"jpeg";
}

error fCFTypeList::GetTypeInfo(eFileType type, sCustomFileType& record)
{
    // The record is written only on success; a built-in type leaves its MIME type alone, so a
    // reused record keeps the previous one.
    if (type >= kFileTypeImportGroup) {
        const sCustomFileType* found = ClassRecordOf(type);
        if (!found)
            return kErrBadParam;
        record = *found;
        return kNoErr;
    }
    if (type >= 1 && type <= kFileTypeAudioEnd) {
        FillFromTable(type, record);
        return kNoErr;
    }
    return kErrBadParam;
}

namespace {

// The exporter, or else the built-in 7 or 8, whose short name is the key; null and
// 0 when none is.
const fCFTypeList::sCustomFileType* FindExporterByShortName(const fCString& key, eFileType& builtIn)
{
    ListDeferredImageFormats();
    builtIn = kFileTypeNone;
    // Exporters come first, so a platform format wins over a built-in row with the same short
    // name. A null result is therefore a failure only when builtIn is 0 as well.
    for (const fCFTypeList::sCustomFileType& record : fCFTypeList::ExportTypes) {
        if (SameText(ShortTypeNameOf(record.mName), key))
            return &record;
    }
    for (eFileType type : {kFileTypeImageGroup, kFileTypePhotoshop}) {
        if (SameText(ShortTypeNameOf(fCString(FileTypeTableName(type))), key)) {
            builtIn = type;
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace

error fCFTypeList::GetExportType(const fCString& name, sCustomFileType& record)
{
    eFileType builtIn = kFileTypeNone;
    if (const sCustomFileType* found = FindExporterByShortName(ShortTypeNameOf(name), builtIn)) {
        record = *found;
        return kNoErr;
    }
    if (builtIn == kFileTypeNone)
        return kErrBadParam;
    FillFromTable(builtIn, record);
    return kNoErr;
}

eFileType fCFTypeList::FindTypeByName(const fCString& name)
{
    eFileType builtIn = kFileTypeNone;
    if (const sCustomFileType* found = FindExporterByShortName(ShortTypeNameOf(name), builtIn))
        return found->mType;
    return builtIn;
}

error fCFTypeList::GetImportType(const fCString& name, sCustomFileType& record)
{
    ListDeferredImageFormats();
    const fCString image(u"Image");
    // A name that contains "Image" is compared with full record names, while one without it is
    // compared with the part before that word: "PNG" finds "PNG Image". Short names are not used,
    // so "jpg" does not find "JPEG Image".
    bool named = name.Find(0, image) >= 0;
    for (const sCustomFileType& candidate : ImportTypes) {
        fCString key = candidate.mName;
        if (!named) {
            int32_t at = key.Find(0, image);
            if (at >= 0) {
                key = key.Left(at);
                key.Trim(fCString::kWhitespace);
            }
        }
        if (SameTextNoCase(name, key)) {
            record = candidate;
            return kNoErr;
        }
    }
    return kErrBadParam;
}

error fCFTypeList::FindTypeByMIME(const fCString& mimeType, sCustomFileType& record)
{
    ListDeferredImageFormats();
    for (const sCustomFileType& candidate : ImportTypes) {
        // A record without a MIME type names no MIME type: it never matches.
        if (!candidate.mMimeType.IsEmpty() && SameTextNoCase(mimeType, candidate.mMimeType)) {
            record = candidate;
            return kNoErr;
        }
    }
    return kErrBadParam;
}

namespace {

eFileType FindTypeByExtension(const fCArray<fCFTypeList::sCustomFileType>& records, const fCString& extension)
{
    // The records come in by reference to a class-wide list, so formats added by this call are
    // seen in the loop.
    ListDeferredImageFormats();
    fCString key = extension;
    key.MakeLower();
    DropThroughFirstDot(key);
    for (const fCFTypeList::sCustomFileType& record : records) {
        if (ExtensionListHas(record.mExtensions, key))
            return record.mType;
    }
    // Platform formats had their chance first; the rows are then tried upwards, and the lowest
    // match wins.
    for (eFileType type = 0; type <= kFileTypeAudioEnd; ++type) {
        fCString tableKey(FileTypeTableExtension(type));
        tableKey.MakeLower();
        DropThroughFirstDot(tableKey);
        if (SameText(tableKey, key))
            return type;
    }
    return kFileTypeNone;
}

} // namespace

eFileType fCFTypeList::FindExportTypeByExtension(const fCString& extension)
{
    return FindTypeByExtension(ExportTypes, extension);
}

eFileType fCFTypeList::FindImportTypeByExtension(const fCString& extension)
{
    return FindTypeByExtension(ImportTypes, extension);
}

void fCFTypeList::RemoveCustomType(const fCString& name)
{
    ListDeferredImageFormats();
    fCString key = ShortTypeNameOf(name);
    struct
    {
        fCArray<sCustomFileType>* list;
        eFileType group;
    } lists[] = {{&ExportTypes, kFileTypeExportGroup}, {&ReadWriteTypes, kFileTypeReadWriteGroup}};
    // ImportTypes is left out, so import lookups still find the format. At most one record goes
    // from each list.
    for (auto& [list, group] : lists) {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            if (!SameText(ShortTypeNameOf((*list)[i].mName), key))
                continue;
            // Removing index 1 of three exporters moves 0x20002 down, and it becomes 0x20001.
            list->RemoveAt(i, 1);
            // A record's type value is its group code plus its index: the records
            // that moved down take their new index, or lookups would name the wrong one.
            for (int32_t k = i; k < list->GetCount(); ++k)
                (*list)[k].mType = group + k;
            break;
        }
    }
}

void fCFTypeList::FreeCustomTypes()
{
    // Without this call, a listing still pending could fill the emptied lists again at the next
    // lookup.
    ForgetDeferredImageFormatListing();
    ImportTypes.RemoveAll();
    ExportTypes.RemoveAll();
    ReadWriteTypes.RemoveAll();
}
