// The descriptors of a list's types, by type value and by dialog position: what the
// open and save dialogs show and test.
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTypeTable.h"
#include "Fennik/Files/fFileTypeText.h"

namespace {

// Built-in values that the descriptors read from the tables, "Unknown File Type."
// included (it has no record of its own).
bool HasTableRow(eFileType type)
{
    return type >= 1 && type <= kFileTypeUnknown;
}

const fCFTypeList::sCustomFileType* FirstOwnRecord(const fCFTypeList& list, eFileType type)
{
    for (const fCFTypeList::sCustomFileType& record : list.mCustomTypes) {
        if (record.mType == type)
            return &record;
    }
    return nullptr;
}

// The dot rule of the extension test: a leading '.' goes, or else everything up to
// and including the first '.'.
void DropDotPart(fCString& s)
{
    if (s.GetLength() > 0 && s[0] == u'.')
        s.DeleteLeft(1);
    else
        DropThroughFirstDot(s);
}

// True when the candidate names one of the extensions of the text. The candidate is
// trimmed; the pieces of the text are not, so ".jpeg, jpg" does not list "jpg".
bool ExtensionTextHas(const fCString& extensions, const fCString& candidate)
{
    fCString key = candidate;
    key.MakeUpper();
    key.Trim(fCString::kWhitespace);
    DropDotPart(key);
    if (key.IsEmpty())
        return false;
    fCArray<fCString> pieces;
    extensions.Split(pieces, fCString(u",;"));
    for (fCString& piece : pieces) {
        piece.MakeUpper();
        DropDotPart(piece);
        if (SameText(piece, key))
            return true;
    }
    return false;
}

const char16_t* const kFormatExtensionSet[] = {u"PNG", u"PSD", u"TIF", u"JP2"};

} // namespace

// ---- by type value --------------------------------------------------------------------

error fCFTypeList::LookupType(eFileType type, sCustomFileType& record) const
{
    return GetTypeInfo(type, record) == kNoErr ? kNoErr : kErrHandled;
}

fCString fCFTypeList::GetTypeName(eFileType type) const
{
    sCustomFileType record;
    if (GetTypeInfo(type, record) == kNoErr)
        return record.mName;
    if (HasTableRow(type))
        return fCString(FileTypeTableName(type));
    return fCString();
}

fCString fCFTypeList::GetTypeExtension(eFileType type) const
{
    sCustomFileType record;
    if (GetTypeInfo(type, record) == kNoErr)
        return record.mExtensions;
    if (HasTableRow(type))
        return fCString(FileTypeTableExtension(type));
    if (const sCustomFileType* own = FirstOwnRecord(*this, type))
        return own->mExtensions;
    return fCString();
}

uint32_t fCFTypeList::GetMacType(eFileType type) const
{
    sCustomFileType record;
    if (GetTypeInfo(type, record) == kNoErr)
        return record.mMacType;
    if (HasTableRow(type))
        return FileTypeTableMacType(type);
    if (const sCustomFileType* own = FirstOwnRecord(*this, type))
        return own->mMacType;
    return 0;
}

bool fCFTypeList::TypeHasExtension(eFileType type, const fCString& candidate) const
{
    return ExtensionTextHas(GetTypeExtension(type), candidate);
}

bool fCFTypeList::IsFormatInExtensionSet(eFileType type) const
{
    fCString extensions = GetTypeExtension(type);
    for (const char16_t* extension : kFormatExtensionSet) {
        if (ExtensionTextHas(extensions, fCString(extension)))
            return true;
    }
    return false;
}

bool fCFTypeList::IsFormatInExtensionSetAt(int32_t position) const
{
    return IsFormatInExtensionSet(position >= 0 && position < mTypes.GetCount() ? mTypes[position] : 0);
}

// ---- by dialog position ---------------------------------------------------------------

error fCFTypeList::GetTypeInfoAt(int32_t position, sCustomFileType& record) const
{
    int32_t t = mTypes.GetCount();
    if (position >= 0 && position < t) {
        eFileType type = mTypes[position];
        if (type >= kFileTypeImportGroup)
            return GetTypeInfo(type, record) == kNoErr ? kNoErr : kErrHandled;
        if (!HasTableRow(type))
            return kErrHandled;
        record.mType = type;
        record.mName = FileTypeTableName(type);
        record.mExtensions = FileTypeTableExtension(type);
        record.mMacType = FileTypeTableMacType(type);
        record.mFlags = 1;
        return kNoErr;
    }
    if (position >= t && position - t < mCustomTypes.GetCount()) {
        record = mCustomTypes[position - t];
        return kNoErr;
    }
    return kErrHandled;
}

fCString fCFTypeList::GetTypeNameAt(int32_t position) const
{
    sCustomFileType record;
    return GetTypeInfoAt(position, record) == kNoErr ? record.mName : fCString();
}

fCString fCFTypeList::GetTypeExtensionAt(int32_t position) const
{
    sCustomFileType record;
    return GetTypeInfoAt(position, record) == kNoErr ? record.mExtensions : fCString();
}

uint32_t fCFTypeList::GetMacTypeAt(int32_t position) const
{
    sCustomFileType record;
    return GetTypeInfoAt(position, record) == kNoErr ? record.mMacType : 0;
}

bool fCFTypeList::TypeAtHasExtension(int32_t position, const fCString& candidate) const
{
    return ExtensionTextHas(GetTypeExtensionAt(position), candidate);
}
