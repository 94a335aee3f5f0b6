// The members of fCFPath that classify a path by the file-type tables.
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fFileTypeTable.h"

namespace {

// The first built-in row (0..21) whose Mac file type is the given one; 0 for none.
eFileType BuiltInTypeOfMacType(uint32_t macType)
{
    // Rows are tried upwards, so the lowest one wins when two share a Mac type.
    for (eFileType type = 0; type <= kFileTypeUnknown; ++type) {
        if (FileTypeTableMacType(type) == macType)
            return type;
    }
    return kFileTypeNone;
}

} // namespace

error fCFPath::SetFileType(eFileType fileType, bool addIfMissing, const fCString& extension, uint32_t type)
{
    if (!IsValid())
        return kErrInvalidObject;
    // The unsigned comparison also catches negative values: -1 becomes 0xFFFFFFFF, above 21.
    // Custom values such as 0x10000 end as row 0 too.
    if (uint32_t(fileType) > uint32_t(kFileTypeUnknown))
        fileType = kFileTypeNone;
    fCString newExtension;
    // Left empty, newExtension makes Rebuild join the path without an extension, as it was.
    if (GetExtensionFromPath(GetPath()).length > 0 || addIfMissing)
        newExtension = extension.length > 0 ? extension : fCString(FileTypeTableExtension(fileType));
    mType = type != 0 ? type : FileTypeTableMacType(fileType);
    return Rebuild(ePart::kExtension, newExtension);
}

eFileType fCFPath::GetExportFileType() const
{
    if (!IsValid())
        return kFileTypeNone;
    fCString extension = GetExtension();
    // An extension decides alone: when no format has it the answer is 0, and the Mac type is not
    // tried.
    if (extension.length > 0)
        return fCFTypeList::FindExportTypeByExtension(extension);
    return BuiltInTypeOfMacType(mType);
}

eFileType fCFPath::GetImportFileType() const
{
    if (!IsValid())
        return kFileTypeNone;
    fCString extension = GetExtension();
    if (extension.length > 0)
        return fCFTypeList::FindImportTypeByExtension(extension);
    return BuiltInTypeOfMacType(mType);
}
