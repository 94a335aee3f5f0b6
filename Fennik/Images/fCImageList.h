#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CImage;
class CImage8;
class CResourceIndex;
class fCStream;

// A named list of images, loaded from an image-list resource ('imlt' for 32-bit
// images, 'iml8' for 8-bit ones) or filled by hand. The resource holds an
// exclusivity word, a count and the names of 'imag' resources of the same file:
//
//   [32-bit exclusivity][32-bit count][count names, each UTF-16 text and LF CR]
//
// A list either owns its images (exclusivity non-zero: it loads its own copies and
// deletes them) or shares them through the application's image pool (pool 1), where
// other lists and loaders find them again. Lists made by CreateFromRes live in pool 0.
template <typename Image>
class fCImageListT : public fCResourceObject
{
public:
    ~fCImageListT() override;
    fCImageListT(const fCImageListT&) = delete;
    fCImageListT& operator=(const fCImageListT&) = delete;

    // Appends an image. A list that shares its images first puts an image that no
    // pool holds into the image pool. 0; kErrOutOfMemory when memory runs out (the list unchanged);
    // kErrBadParam for a null image, and when a list that owns its images is given one that a
    // pool or another list already holds (it would be deleted twice); a pool's code.
    error AddImage(Image* image);
    // Empties the list, deleting the images it owns. 0.
    error RemoveAll();

    // Loads the list resource of that id or name and appends its images (GetFromRes of
    // the image kind). The exclusivity word decides whether the list owns its images,
    // whatever it was made with. A null stream, or the application's resource stream,
    // means the application's resource file with its index. 0; the chunk search's code
    // (kErrInvalidFile, kErrResourceNotFound); a failed read of the exclusivity or the count is reported
    // (kErrResourceRead) and its code answered; an image that cannot be loaded is reported
    // (kErrResourceNotFound with its name) and kErrResourceRead answered, the images before it staying in the
    // list.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);

    int32_t GetCount() const { return mImages.GetCount(); }
    // The image at index, or null outside the list.
    Image* GetImage(int32_t index) const
    {
        return index >= 0 && index < mImages.GetCount() ? mImages[index] : nullptr;
    }
    bool OwnsImages() const { return mOwns != 0; }

protected:
    fCImageListT(int32_t owns, uint32_t type);

    template <typename Key>
    error Load(const Key& key, fCStream* stream, CResourceIndex* index);

    fCArray<Image*> mImages;
    int32_t mCursor = 0; // the image being deleted while the list deletes its images
    int32_t mOwns = 0;
};

class fCImageList : public fCImageListT<CImage>
{
public:
    explicit fCImageList(int32_t owns = 1);

    // A new list that owns its images, loaded from the resource; null on any failure.
    static fCImageList* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static fCImageList* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                                   CResourceIndex* index = nullptr);
    // The 32-bit list of that id or name from pool 0, or a new one added there (the
    // pool owns it: callers never delete it); null on any failure or without an
    // application.
    static fCImageList* CreateFromRes(int32_t id, fCStream* stream = nullptr,
                                      CResourceIndex* index = nullptr);
    static fCImageList* CreateFromRes(const fCString& name, fCStream* stream = nullptr,
                                      CResourceIndex* index = nullptr);
};

class fCImageList8 : public fCImageListT<CImage8>
{
public:
    explicit fCImageList8(int32_t owns = 1);

    static fCImageList8* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static fCImageList8* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                                    CResourceIndex* index = nullptr);
    static fCImageList8* CreateFromRes(int32_t id, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);
    static fCImageList8* CreateFromRes(const fCString& name, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);
};
