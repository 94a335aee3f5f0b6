#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Images/CImageBase.h"

class CImNav;
class CRLE;
class CRLE8;

// 32 bits a pixel (CPixel words). Can hold its pixels run-length compressed.
class CImage : public CImageBase
{
public:
    explicit CImage(int32_t inGWorld = 0);
    // A failed creation leaves the image without pixels.
    CImage(int32_t width, int32_t height, int32_t inGWorld = 0);
    ~CImage() override;

    // Drops the run-length copy, then the pixels.
    void Dispose() override;
    // Replaces the pixels by a run-length copy when that saves at least a fifth;
    // 0 and no change when it does not pay or the image is window storage.
    error Compress() override;
    bool IsCompressed() const override;
    // Restores the pixels from the run-length copy; kErrOutOfMemory keeps the copy.
    error Decompress() override;

    // The run-length copy while compressed, else null.
    CRLE* GetRLE() const { return mRLE; }

    // Image resources (ImageResources.cpp). GetFromRes reports a failure to read the
    // length or to decode ("Image load size failed.", "Image failed to load from
    // resources.") and answers the failing code. NewFromRes makes a new image and
    // loads it: null on any failure. CreateFromRes answers the 32-bit image of that id
    // or name from the application's image pool (pool 1), or loads one and adds it
    // there: the pool owns it and callers never delete it. Null without an application.
    error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index) override;
    error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index) override;
    static CImage* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImage* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                              CResourceIndex* index = nullptr);
    static CImage* CreateFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImage* CreateFromRes(const fCString& name, fCStream* stream = nullptr,
                                 CResourceIndex* index = nullptr);

    // Bilinear read at signed 16.16 coordinates: neighbours outside the navigator
    // count as transparent, so the image fades out over half a pixel past its edge.
    static CPixel* GetPixelBilinear(CPixel& result, const CImNav& nav, int32_t x, int32_t y);

private:
    CRLE* mRLE = nullptr;
};

// 8-bit grey, one byte a pixel, always in plain memory. Can be compressed.
class CImage8 : public CImageBase
{
public:
    CImage8();
    CImage8(int32_t width, int32_t height);
    ~CImage8() override;

    // Drops the run-length copy too, so re-created pixels never meet a stale copy.
    void Dispose() override;
    error Compress() override;
    bool IsCompressed() const override;
    error Decompress() override;

    CRLE8* GetRLE() const { return mRLE; }

    // As for CImage, with "Image8 ..." reports; the pool gives 8-bit images only.
    error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index) override;
    error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index) override;
    static CImage8* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImage8* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                               CResourceIndex* index = nullptr);
    static CImage8* CreateFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImage8* CreateFromRes(const fCString& name, fCStream* stream = nullptr,
                                  CResourceIndex* index = nullptr);

private:
    CRLE8* mRLE = nullptr;
};

// One 16-bit value a pixel (the procedural noise renders into it).
class CImage16 : public CImageBase
{
public:
    explicit CImage16(int32_t inGWorld = 0);
    CImage16(int32_t width, int32_t height, int32_t inGWorld = 0);

    // 16-bit images are not loaded from resources: reported with kErrNotImplemented,
    // and 0 (GetFromRes) or null (CreateFromRes) answered, the image untouched.
    error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index) override;
    error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index) override;
    static CImage16* CreateFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CImage16* CreateFromRes(const fCString& name, fCStream* stream = nullptr,
                                   CResourceIndex* index = nullptr);
};
