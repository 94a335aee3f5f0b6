/*
 * Makes references for mounted volumes from the platform's volume list. ListMountedVolumes either
 * counts the volumes or fills arrays the caller owns, and GetVolumes calls it twice, first to size
 * the arrays and then to fill them, before turning the entries into fCVolumeRef objects. A
 * volume's number is just its place in the list, so GetVolumeAttributeFlag can turn it back into
 * an index, which holds only while the mount order stays the same.
 */
#include "Fennik/Files/fCVolumeRef.h"

#include <new>
#include <vector>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFolderRef.h"
#include "platform/Volumes.h"

namespace {

constexpr const char16_t* kWhitespace = u"\t \n\r";

// The number of the volume at an index of the list: -1, -2, ...
int32_t NumberOfIndex(size_t index)
{
    // Index 0 gives -1 and index 2 gives -3. GetVolumeAttributeFlag does the reverse, so the two
    // must change together.
    return -int32_t(index) - 1;
}

// The names and numbers of a volume list, freed when it goes.
class VolumeListArrays
{
public:
    explicit VolumeListArrays(int32_t count) : mCount(count)
    {
        // The trailing () sets every name to null, so the destructor can free the array even when
        // only some names, or none, were filled in.
        mList.names = new (std::nothrow) char16_t*[size_t(count)]();
        mList.numbers = new (std::nothrow) int32_t[size_t(count)]();
    }
    ~VolumeListArrays()
    {
        if (mList.names) {
            for (int32_t i = 0; i < mCount; ++i)
                delete[] mList.names[i];
        }
        delete[] mList.names;
        delete[] mList.numbers;
    }
    VolumeListArrays(const VolumeListArrays&) = delete;
    VolumeListArrays& operator=(const VolumeListArrays&) = delete;

    bool IsMade() const { return mList.names && mList.numbers; }
    sVolumeList& List() { return mList; }

private:
    int32_t mCount;
    sVolumeList mList;
};

} // namespace

fCVolumeRef::fCVolumeRef() = default;

fCVolumeRef::fCVolumeRef(const fCString& path)
{
    SetPath(path);
}

fCVolumeRef& fCVolumeRef::operator=(const fCVolumeRef& other)
{
    if (this != &other) {
        mPath = other.mPath;
        mVolumeRefNum = other.mVolumeRefNum;
    }
    return *this;
}

fCVolumeRef::~fCVolumeRef() = default;

void fCVolumeRef::SetPath(const fCString& text)
{
    fCString path(text);
    path.Trim(kWhitespace);
    mPath = path;
    mState = 1;
}

fCFRef* fCVolumeRef::NewFileRef(const fCString& relative) const
{
    fCFRef* file = new fCFRef();
    if (file)
        file->SetFileReference(mPath + relative);
    return file;
}

fCFolderRef* fCVolumeRef::NewFolderRef(const fCString& relative) const
{
    fCFolderRef* folder = new fCFolderRef();
    // When the folder refuses the joined path, the new object is deleted here and the caller gets
    // null.
    if (folder && folder->SetPath(mPath + relative) != kNoErr) {
        delete folder;
        return nullptr;
    }
    return folder;
}

int32_t ListMountedVolumes(sVolumeList* list)
{
    if (!list || list->count == 0)
        return 0;
    std::vector<platform::VolumeInfo> volumes;
    platform::ListVolumes(volumes);
    // Numbers are 16-bit.
    if (volumes.size() > 32767)
        volumes.resize(32767);
    if (list->count < 0) {
        list->count = int32_t(volumes.size());
        return list->count;
    }
    if (!list->names || !list->numbers)
        return 0;
    int32_t filled = 0;
    for (; filled < list->count && size_t(filled) < volumes.size(); ++filled) {
        const std::u16string& name = volumes[size_t(filled)].name;
        // copy() writes no terminator, so one more unit is allocated and set to 0 by hand. If the
        // allocation fails, the entry still counts, with a null name and its number.
        char16_t* copy = new (std::nothrow) char16_t[name.size() + 1];
        if (copy) {
            name.copy(copy, name.size());
            copy[name.size()] = 0;
        }
        list->names[filled] = copy;
        list->numbers[filled] = NumberOfIndex(size_t(filled));
    }
    return filled;
}

error GetVolumes(fCArray<fCVolumeRef*>& volumes)
{
    sVolumeList counting;
    counting.count = -1;
    int32_t count = ListMountedVolumes(&counting);
    if (count <= 0)
        return kNoErr;
    VolumeListArrays arrays(count);
    if (!arrays.IsMade())
        return kErrOutOfMemory;
    sVolumeList& list = arrays.List();
    list.count = count;
    int32_t filled = ListMountedVolumes(&list);
    // The list may change between the two calls, so the loop runs to filled, not count: with 3
    // volumes counted and 2 filled, two references are made. A list that grew is cut at count.
    for (int32_t i = 0; i < filled; ++i) {
        fCVolumeRef* volume = new fCVolumeRef();
        if (!volume)
            return kErrObjectCreation;
        if (list.names[i]) {
            fCString path;
            if (path.Assign(list.names[i]) != kNoErr || path.AppendUnit(u':') != kNoErr) {
                delete volume;
                return kErrOutOfMemory;
            }
            volume->SetPath(path);
        }
        // ListMountedVolumes stops at 32767 volumes, so the lowest number is -32767 and the cast
        // loses nothing.
        volume->SetVolumeRefNum(int16_t(list.numbers[i]));
        if (volumes.Add(volume) != kNoErr) {
            delete volume;
            return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

bool GetVolumeAttributeFlag(int16_t number)
{
    std::vector<platform::VolumeInfo> volumes;
    if (number >= 0 || !platform::ListVolumes(volumes))
        return false;
    size_t index = size_t(-int32_t(number) - 1);
    return index < volumes.size() && volumes[index].readOnly;
}
