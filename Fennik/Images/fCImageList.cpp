/*
 * Loads lists of images by name from a resource and settles who deletes each image. Load does the
 * main work: it finds the list chunk, reads the ownership word and the names, obtains an image for
 * each name and hands it to AddImage. An owning list loads fresh copies and deletes them in
 * RemoveAll; a sharing list looks in the image pool first and leaves deletion to it. CreateFromRes
 * adds a second level of sharing by keeping whole lists in a pool of their own.
 */
#include "Fennik/Images/fCImageList.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageResources.h"

namespace {

// Null while gResources is not set, so callers test the result before using it.
CResourcePool* Pool(int32_t number)
{
    return gResources ? gResources->GetResourcePool(number) : nullptr;
}

// The two overloads let Load be one template for both key types; stream and index are references
// because the search may replace what the caller passed.
error Locate(fCResourceObject* list, uint32_t type, int32_t id, fCStream*& stream, CResourceIndex*& index)
{
    return LocateResourceChunk(list, type, id, stream, index);
}

error Locate(fCResourceObject* list, uint32_t type, const fCString& name, fCStream*& stream,
             CResourceIndex*& index)
{
    return LocateResourceChunkByName(list, type, name, stream, index);
}

// A new list of class List loaded from the resource, or null.
template <typename List, typename Key>
List* NewListFromRes(const Key& key, fCStream* stream, CResourceIndex* index)
{
    // The 1 holds only until Load reads the exclusivity word and overwrites it.
    List* list = new List(1);
    if (!list)
        return nullptr;
    if (list->GetFromRes(key, stream, index)) {
        // The destructor also deletes the images an owning list had loaded before the failure.
        delete list;
        return nullptr;
    }
    return list;
}

template <typename List, typename Key>
List* CreateListFromRes(const Key& key, fCStream* stream, CResourceIndex* index)
{
    CResourcePool* pool = Pool(kImageListResourcePool);
    if (!pool)
        return nullptr;
    // Looked up before loading, so a second call with the same key gets the pooled list and reads
    // nothing.
    if (List* found = FindPooledResource<List>(kImageListResourcePool, key))
        return found;
    List* list = List::NewFromRes(key, stream, index);
    if (!list)
        return nullptr;
    // The pool becomes the owner only when Add succeeds; until then the list must be deleted here.
    if (pool->Add(list)) {
        delete list;
        return nullptr;
    }
    return list;
}

} // namespace

template <typename Image>
fCImageListT<Image>::fCImageListT(int32_t owns, uint32_t type) : mOwns(owns ? 1 : 0)
{
    mType = type;
    mImages.growBy = -1;
}

template <typename Image>
fCImageListT<Image>::~fCImageListT()
{
    RemoveAll();
}

template <typename Image>
error fCImageListT<Image>::AddImage(Image* image)
{
    if (!image)
        return kErrBadParam;
    if (mOwns && image->GetPooled())
        return kErrBadParam;
    if (!mOwns && !image->GetPooled()) {
        CResourcePool* pool = Pool(kImageResourcePool);
        if (!pool)
            return kErrBadParam;
        // Pooled before it is appended, so a failure here leaves the list as it was.
        error err = pool->Add(image);
        if (err)
            return err;
    }
    // A sharing list may have put the image into the pool by now; a failure here does not take it
    // out again.
    if (mImages.Add(image))
        return kErrOutOfMemory;
    // Marks the image as held in an owning list too, where no pool is involved; a second owning
    // list then refuses it with kErrBadParam.
    image->SetPooled(1);
    return kNoErr;
}

template <typename Image>
error fCImageListT<Image>::RemoveAll()
{
    if (mOwns) {
        for (int32_t i = 0; i < mImages.GetCount(); ++i) {
            mCursor = i;
            delete mImages[i];
            // While later images are being deleted, GetImage answers null for this slot instead of
            // a deleted image.
            mImages[i] = nullptr;
        }
    }
    mImages.RemoveAll();
    return kNoErr;
}

template <typename Image>
template <typename Key>
error fCImageListT<Image>::Load(const Key& key, fCStream* stream, CResourceIndex* index)
{
    error err = Locate(this, mType, key, stream, index);
    if (err)
        return err;
    int32_t exclusive = 0, count = 0;
    if ((err = stream->ReadLong(exclusive))) {
        ReportError(kErrResourceRead, "Error reading exclusivity");
        return err;
    }
    // Set before the first AddImage, which decides by it whether to refuse a held image or to pool
    // a free one.
    mOwns = exclusive ? 1 : 0;
    if ((err = stream->ReadLong(count))) {
        ReportError(kErrResourceRead, "Error reading number of entries");
        return err;
    }

    // Every name first: loading an image moves the stream.
    fCArray<fCString> names;
    // A count of 0 or less reads no names, and Load then succeeds with nothing appended.
    for (int32_t i = 0; i < count; ++i) {
        fCString name;
        if ((err = stream->ReadString(name)))
            return err;
        // The line reader leaves the line end; a name cut off by the end of the data has none.
        if (name.GetLength() > 0 && name[name.GetLength() - 1] == u'\n')
            name = name.Left(name.GetLength() - 1);
        if (names.Add(name))
            return kErrOutOfMemory;
    }

    // For the names A, A an owning list loads two separate copies, while a sharing list finds the
    // first one in the pool and holds the same pointer twice.
    for (const fCString& name : names) {
        Image* image = nullptr;
        bool fresh = false;
        if (mOwns) {
            image = Image::NewFromRes(name, stream, nullptr);
            fresh = true;
        } else {
            image = FindPooledImage<Image>(name);
            if (!image) {
                image = Image::NewFromRes(name, stream, nullptr);
                fresh = true;
                if (image) {
                    CResourcePool* pool = Pool(kImageResourcePool);
                    if (pool)
                        pool->Add(image);
                }
            }
        }
        if (!image) {
            ReportError(kErrResourceNotFound, name.ToSystemText());
            return kErrResourceRead;
        }
        // In a sharing list this also covers an image the pool did not take above: still unmarked,
        // it is offered to the pool again, and without a pool the answer is kErrBadParam.
        if ((err = AddImage(image))) {
            // An image of our own making that nothing holds would be lost.
            if (fresh && (mOwns || !image->GetPooled()))
                delete image;
            return err;
        }
    }
    return kNoErr;
}

template <typename Image>
error fCImageListT<Image>::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return Load(id, stream, index);
}

template <typename Image>
error fCImageListT<Image>::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return Load(name, stream, index);
}

// The member definitions are visible only here, so other files link against these two
// instantiations; a further image type needs its own line.
template class fCImageListT<CImage>;
template class fCImageListT<CImage8>;

// ---- the two kinds ------------------------------------------------------------------

fCImageList::fCImageList(int32_t owns) : fCImageListT<CImage>(owns, FourCC("imlt")) {}

fCImageList* fCImageList::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewListFromRes<fCImageList>(id, stream, index);
}

fCImageList* fCImageList::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewListFromRes<fCImageList>(name, stream, index);
}

fCImageList* fCImageList::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return CreateListFromRes<fCImageList>(id, stream, index);
}

fCImageList* fCImageList::CreateFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return CreateListFromRes<fCImageList>(name, stream, index);
}

fCImageList8::fCImageList8(int32_t owns) : fCImageListT<CImage8>(owns, FourCC("iml8")) {}

fCImageList8* fCImageList8::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewListFromRes<fCImageList8>(id, stream, index);
}

fCImageList8* fCImageList8::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewListFromRes<fCImageList8>(name, stream, index);
}

fCImageList8* fCImageList8::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return CreateListFromRes<fCImageList8>(id, stream, index);
}

fCImageList8* fCImageList8::CreateFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return CreateListFromRes<fCImageList8>(name, stream, index);
}
