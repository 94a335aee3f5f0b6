// Matching file paths against the types of a list: by extension first, then by Mac
// file type.
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTypeTable.h"
#include "Fennik/Files/fFileTypeText.h"

namespace {

// One entry per type value of the list, then one per own record: an upper-case
// extension text and a Mac file type.
struct PathEntries
{
    fCArray<fCString> extensions;
    fCArray<uint32_t> macTypes;

    error Add(const fCString& extension, uint32_t macType)
    {
        fCString upper = extension;
        if (upper.MakeUpper() || extensions.Add(upper))
            return kErrOutOfMemory;
        if (macTypes.Add(macType)) {
            extensions.RemoveAt(extensions.GetCount() - 1, 1);
            return kErrOutOfMemory;
        }
        return kNoErr;
    }

    error Build(const fCFTypeList& list)
    {
        for (eFileType type : list.mTypes) {
            fCString extension;
            uint32_t macType = 0;
            if (type < kFileTypeImportGroup) {
                // The table's row; a value without one has no extension and no type.
                extension = FileTypeTableExtension(type);
                macType = FileTypeTableMacType(type);
            } else {
                fCFTypeList::sCustomFileType record;
                if (fCFTypeList::GetTypeInfo(type, record) == kNoErr) {
                    extension = record.mExtensions;
                    macType = record.mMacType;
                }
            }
            if (error err = Add(extension, macType))
                return err;
        }
        for (const fCFTypeList::sCustomFileType& record : list.mCustomTypes) {
            if (error err = Add(record.mExtensions, record.mMacType))
                return err;
        }
        return kNoErr;
    }

    // The entry that the path matches, -1 for none. An empty extension and the Mac
    // type 0 name nothing, so they match nothing: a list holding "All Image Files."
    // (no extension) does not take every file that has no extension.
    int32_t Match(const fCFPath& path, bool ignoreCase) const
    {
        fCString extension = GetPathExtension(path);
        extension.MakeUpper();
        if (!extension.IsEmpty()) {
            for (int32_t k = 0; k < extensions.GetCount(); ++k) {
                bool same = ignoreCase ? SameTextNoCase(extension, extensions[k])
                                       : SameText(extension, extensions[k]);
                if (same)
                    return k;
            }
        }
        uint32_t macType = path.GetFileTypeCode();
        if (macType != 0) {
            for (int32_t k = 0; k < macTypes.GetCount(); ++k) {
                if (macTypes[k] == macType)
                    return k;
            }
        }
        return -1;
    }
};

bool IsEmptyList(const fCFTypeList& list)
{
    return list.mTypes.GetCount() == 0 && list.mCustomTypes.GetCount() == 0;
}

} // namespace

error fCFTypeList::FilterPaths(fCArray<fCFPath*>& in, fCArray<fCFPath*>& out, int32_t deleteRejected) const
{
    if (&in == &out)
        return kErrBadParam;
    if (IsEmptyList(*this)) {
        out.RemoveAll();
        if (in.GetCount() && out.SetSize(in.GetCount(), -1))
            return kErrOutOfMemory;
        for (int32_t i = 0; i < in.GetCount(); ++i)
            out[i] = in[i];
        return kNoErr;
    }
    PathEntries entries;
    if (entries.Build(*this))
        return kErrOutOfMemory;
    // Make room for every match first: when memory runs out nothing has been moved
    // or deleted yet.
    fCArray<char> matches;
    if (in.GetCount() && matches.SetSize(in.GetCount(), -1))
        return kErrOutOfMemory;
    int32_t matched = 0;
    for (int32_t i = 0; i < in.GetCount(); ++i) {
        matches[i] = entries.Match(*in[i], false) >= 0;
        matched += matches[i];
    }
    int32_t first = out.GetCount();
    if (matched && out.SetSize(first + matched, -1))
        return kErrOutOfMemory;
    for (int32_t i = 0; i < in.GetCount(); ++i) {
        if (matches[i]) {
            out[first++] = in[i];
        } else if (deleteRejected) {
            delete in[i];
            in[i] = nullptr; // the input never keeps a pointer to a deleted path
        }
    }
    return kNoErr;
}

error fCFTypeList::AcceptsPath(const fCFPath& path, int32_t& accepted) const
{
    accepted = 0;
    if (IsEmptyList(*this)) {
        accepted = 1;
        return kNoErr;
    }
    PathEntries entries;
    if (entries.Build(*this))
        return kErrOutOfMemory;
    accepted = entries.Match(path, true) >= 0 ? 1 : 0;
    return kNoErr;
}

int32_t fCFTypeList::FindPathEntry(const fCFPath& path) const
{
    if (IsEmptyList(*this))
        return -1;
    PathEntries entries;
    if (entries.Build(*this))
        return -1;
    return entries.Match(path, false);
}
