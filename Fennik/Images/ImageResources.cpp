// Images loaded from the 'imag' resources of resource files and shared through the
// application's image pool.

#include "Fennik/Images/ImageResources.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"

namespace {

// CreateImageFromRes adds to this pool, while FindPooledImage searches kImageResourcePool. The two
// must stay the same number, or an image just added would not be found by the next request.
constexpr int32_t kImagePool = kImageResourcePool;

// The size message goes with a length that cannot be read; the load message covers each failure
// after that, from a bad length to a failed decode.
struct sImageReports
{
    const char* size;
    const char* load;
};

const sImageReports kReports32{"Image load size failed.", "Image failed to load from resources."};
const sImageReports kReports8{"Image8 load size failed.", "Image8 failed to load from resources."};

// Reads the payload at the stream's position into the image: a 32-bit length, then
// that many bytes of an image file, which must lie inside the stream.
template <typename Image>
error LoadPayload(Image* image, fCStream* stream, const sImageReports& reports)
{
    // Kept signed so that a negative length can be told apart and refused before the cast to
    // uint32_t below, which would turn it into a huge allocation.
    int32_t length = 0;
    error err = stream->ReadLong(length);
    if (err) {
        ReportError(kErrResourceRead, reports.size);
        return err;
    }
    // Taken after the length has been read, so it counts only what follows the prefix. In a
    // 100-byte stream now at position 20 there are 80 bytes left: a length of 80 passes and 81 is
    // refused before anything is allocated.
    const int64_t left = stream->Length() - stream->GetFilePos();
    if (length < 0 || length > left) {
        ReportError(kErrResourceRead, reports.load);
        return kErrResourceRead;
    }
    CMemBlock bytes(uint32_t(length), 0);
    // A null block counts as out of memory only when bytes were asked for; an empty payload is
    // turned into an error further down.
    if (length > 0 && !bytes.data)
        err = kErrOutOfMemory;
    int64_t read = 0;
    if (!err && length > 0) {
        err = stream->ReadBytes(bytes.data, length, read);
        // A read that ends early without an error of its own becomes one here, so LoadImage is not
        // given a partly filled block.
        if (!err && read != length)
            err = kErrStreamReadWrite;
    }
    // A zero length ends as kErrStreamReadWrite without calling the decoder.
    if (!err)
        err = length > 0 ? LoadImage(&bytes, image) : kErrStreamReadWrite;
    // The report carries kErrResourceRead, while the caller gets the specific code in err, such as
    // kErrOutOfMemory.
    if (err)
        ReportError(kErrResourceRead, reports.load);
    return err;
}

// The stream and index pointers are copies here, and LocateImageResource may replace them through
// its reference parameters. LoadPayload therefore reads from the stream that was really used, and
// the caller's own pointers do not change. A failed search is returned with no report from this
// function.
template <typename Image, typename Key>
error GetImageFromRes(Image* image, const Key& key, fCStream* stream, CResourceIndex* index,
                      const sImageReports& reports)
{
    error err = LocateImageResource(image, key, stream, index);
    return err ? err : LoadPayload(image, stream, reports);
}

// Takes over the object it is given: the caller gets it back loaded, or it is deleted and null is
// returned. Any non-zero code from GetFromRes counts as failure.
template <typename Image, typename Key>
Image* NewImageFromRes(Image* image, const Key& key, fCStream* stream, CResourceIndex* index)
{
    if (!image)
        return nullptr;
    if (image->GetFromRes(key, stream, index)) {
        delete image;
        return nullptr;
    }
    return image;
}

// Gives a shared image. The pool is searched first, so when the key is already there, stream and
// index are not used. Without an application or a pool the result is null even if the resource
// could be loaded.
template <typename Image, typename Key>
Image* CreateImageFromRes(const Key& key, fCStream* stream, CResourceIndex* index)
{
    if (!gResources)
        return nullptr;
    CResourcePool* pool = gResources->GetResourcePool(kImagePool);
    if (!pool)
        return nullptr;
    if (Image* found = FindPooledImage<Image>(key))
        return found;
    Image* image = Image::NewFromRes(key, stream, index);
    if (!image)
        return nullptr;
    // A non-zero result means that the pool did not take the image. It is deleted then, so that no
    // caller holds an image which later lookups cannot find.
    if (pool->Add(image)) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace

error LocateImageResource(CImageBase* image, int32_t id, fCStream*& stream, CResourceIndex*& index)
{
    return LocateResourceChunk(image, FourCC("imag"), id, stream, index);
}

error LocateImageResource(CImageBase* image, const fCString& name, fCStream*& stream, CResourceIndex*& index)
{
    return LocateResourceChunkByName(image, FourCC("imag"), name, stream, index);
}

// ---- CImageBase ---------------------------------------------------------------------

error CImageBase::GetFromRes(int32_t, fCStream*, CResourceIndex*)
{
    return kErrNotImplemented;
}

error CImageBase::GetFromRes(const fCString&, fCStream*, CResourceIndex*)
{
    return kErrNotImplemented;
}

// ---- CImage -------------------------------------------------------------------------

error CImage::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return GetImageFromRes(this, id, stream, index, kReports32);
}

error CImage::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return GetImageFromRes(this, name, stream, index, kReports32);
}

CImage* CImage::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    // The new object belongs to NewImageFromRes from here on, so nothing has to be freed in this
    // function when loading fails.
    return NewImageFromRes(new CImage(0), id, stream, index);
}

CImage* CImage::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewImageFromRes(new CImage(0), name, stream, index);
}

CImage* CImage::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    // The class is named because it cannot be deduced from the arguments. It also steers the pool
    // search: an object with the same id that is not a CImage is passed over, and the resource is
    // loaded.
    return CreateImageFromRes<CImage>(id, stream, index);
}

CImage* CImage::CreateFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return CreateImageFromRes<CImage>(name, stream, index);
}

// ---- CImage8 ------------------------------------------------------------------------

error CImage8::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return GetImageFromRes(this, id, stream, index, kReports8);
}

error CImage8::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return GetImageFromRes(this, name, stream, index, kReports8);
}

CImage8* CImage8::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewImageFromRes(new CImage8(10, 10), id, stream, index);
}

CImage8* CImage8::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewImageFromRes(new CImage8(10, 10), name, stream, index);
}

CImage8* CImage8::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return CreateImageFromRes<CImage8>(id, stream, index);
}

CImage8* CImage8::CreateFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return CreateImageFromRes<CImage8>(name, stream, index);
}

// ---- CImage16 -----------------------------------------------------------------------

error CImage16::GetFromRes(int32_t, fCStream*, CResourceIndex*)
{
    ReportError(kErrNotImplemented, "CImage16::GetFromRes");
    return kNoErr;
}

error CImage16::GetFromRes(const fCString&, fCStream*, CResourceIndex*)
{
    ReportError(kErrNotImplemented, "CImage16::GetFromRes");
    return kNoErr;
}

CImage16* CImage16::CreateFromRes(int32_t, fCStream*, CResourceIndex*)
{
    ReportError(kErrNotImplemented, "CImage16::CreateFromRes");
    return nullptr;
}

CImage16* CImage16::CreateFromRes(const fCString&, fCStream*, CResourceIndex*)
{
    ReportError(kErrNotImplemented, "CImage16::CreateFromRes");
    return nullptr;
}
