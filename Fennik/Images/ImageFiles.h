#pragma once

#include <cstdint>
#include <functional>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/eFileType.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCStream.h"

class CImage;
class CImage8;
class CImageBase;
class CMemBlock;
class fCFPath;
class fCFRelative;

// The settings of an image save.
struct sImageSaveSettings
{
    int32_t quality = 85;     // 0..100, for JPEG and JPEG 2000 only
    int32_t xResolution = 72; // pixels per inch
    int32_t yResolution = 72;
};

// The program-wide default record (quality 85, 72 x 72 ppi), constant-initialised.
extern constinit sImageSaveSettings gImageSaveSettings;

// The largest picture, in pixels, that a reader of image files allocates: a file
// declaring more is refused with kErrOutOfMemory before anything is allocated. The
// default takes a 32000 x 32000 canvas; the platform's codecs get the same limit.
constexpr int64_t kDefaultImagePixelLimit = int64_t(32000) * 32000;
int64_t GetImagePixelLimit();
// A limit below 1 restores the default.
void SetImagePixelLimit(int64_t pixels);
// 0 when a picture of width x height stays within the limit, else kErrOutOfMemory;
// kErrBadParam for a side below 1.
error CheckImagePixelLimit(int32_t width, int32_t height);
// The share of the memory free that one decode may take: its picture is rarely the
// last thing made from it, and a small file must not take the machine's memory.
constexpr int64_t kDecodeShareOfFree = 2; // a half
// 0 when the pixels of a width x height picture of depth bits (32 or 8), with the
// working bytes its codec states for the decode besides them, fit in the share of the
// bytes of memory free a decode may take (below 0: not known, so they fit), else
// kErrOutOfMemory. Every load checks the size its file declares against the memory
// the platform reports free (platform::AvailableMemoryBytesFor), before it allocates.
// No size overflows.
error CheckImageMemory(int32_t width, int32_t height, int32_t depth, int64_t freeBytes,
                       int64_t workingBytes = 0);
// The bytes of width x height items of bytesPerItem each (sides below 0 count as 0),
// INT64_MAX where that would overflow.
int64_t SizeInBytes(int32_t width, int32_t height, int64_t bytesPerItem);

// The resolution a load found in the file, in pixels per inch; 72 where the file
// gives none or a value outside 1..10000. For the formats Qt reads, a value equal to
// Qt's default (what it reports for a file without one) counts as none.
struct sImageResolution
{
    int32_t x = 72;
    int32_t y = 72;
};

// True when the four bytes at the stream's position are "8BPS"; the position is kept.
bool IsPsdStream(fCStream* stream);

// Sizes the image to the picture of the image file at the stream's position and fills
// it: Photoshop documents through fCPsdIO, every other format through the platform's
// codecs, 32-bit images with straight (not premultiplied) colour. kErrBadParam without
// an image; kErrInvalidFile for a stream that is not open; kErrOutOfMemory for a
// picture above the pixel limit or when memory runs out; kErrStreamReadWrite when no
// codec reads the data, decoding fails or the data ends before the picture is complete;
// a Photoshop document's own codes. The codec reads the stream where it needs to (a
// memory stream's block in place): only the header is read before the size is
// checked, and the file is never held whole unless its codec keeps it and says so in
// its working bytes. PNG, JPEG, TIFF and TGA decode row by row straight into the
// image, which is sized only once the codec has accepted the header. A codec load that
// fails leaves the image without pixels; a failed Photoshop load may leave it resized
// and partly filled. A picture read by a codec leaves the stream at its end and
// fills the resolution record when one is given; a Photoshop document leaves the stream
// just behind the merged picture and the record as it was.
error LoadImage(fCStream* stream, CImage* image, sImageResolution* resolution = nullptr);
error LoadImage(fCStream* stream, CImage8* image, sImageResolution* resolution = nullptr);
// From a block of memory (not owned; its whole capacity is the file).
error LoadImage(CMemBlock* block, CImage* image, sImageResolution* resolution = nullptr);
error LoadImage(CMemBlock* block, CImage8* image, sImageResolution* resolution = nullptr);

// What one load may take, beyond the pixel limit and the memory free, and what it
// found: a picture of more than maxPixels (0: no further bound) is refused as one
// above the pixel limit is. need, when given, tells the bytes the whole operation the
// picture is loaded for takes at a size (the picture and all that is made from it);
// the decode's working bytes (what its codec states beside the picture) are added to
// it, and the sum is compared with all the memory free in place of the decode's share
// of it. width and height receive the size the file declares once its header is read
// (also when it is above a pixel bound), pixelBound the bound it was refused above
// (maxPixels or the pixel limit; 0 when it was not), needBytes the bytes compared
// with the memory free (need and the decode's working bytes, or without need the
// decode's picture and working bytes), freeBytes the memory free when it was checked
// (-1: not known), so that a refusal can name them. boundFormat names the format
// ("BMP") when pixelBound is its reader's own bound (the platform's BMP reader takes
// at most 16384 x 16384 pixels), below the limit of every format; else it is empty.
// cause receives why a load failed, as the code that tells the user: kErrFileNotFound
// (nothing at the path), kErrFileOpen (something there that cannot be opened to read:
// no permission, a folder), kErrInvalidFile (no reader takes the data, or it is
// damaged or ends before the picture does), kErrOutOfMemory (above a bound or the
// memory free, or memory ran out), or the code returned; 0 after a load that worked.
// The codes LoadImage returns stay as they were for its callers.
struct sImageLoadBounds
{
    int64_t maxPixels = 0;
    std::function<int64_t(int32_t width, int32_t height)> need;
    int32_t width = 0;
    int32_t height = 0;
    int64_t pixelBound = 0;
    int64_t needBytes = 0;
    int64_t freeBytes = -1;
    fCString boundFormat;
    error cause = kNoErr;
};

// From a file: a path object, a path relative to the program's folders, or the
// program's own relative text (base 0, ':' separating folders). kErrBadParam for an
// empty path; a failed open answers its code.
error LoadImage(const fCFPath& path, CImage* image, sImageResolution* resolution = nullptr);
error LoadImage(const fCFPath& path, CImage8* image, sImageResolution* resolution = nullptr);
// As above, within the bounds given (which receive what the file declared).
error LoadImage(const fCFPath& path, CImage* image, sImageResolution* resolution, sImageLoadBounds& bounds);
error LoadImage(const fCFPath& path, CImage8* image, sImageResolution* resolution, sImageLoadBounds& bounds);
error LoadImage(CMemBlock* block, CImage* image, sImageResolution* resolution, sImageLoadBounds& bounds);
error LoadImage(CMemBlock* block, CImage8* image, sImageResolution* resolution, sImageLoadBounds& bounds);
error LoadImage(const fCFRelative& path, CImage* image, sImageResolution* resolution = nullptr);
error LoadImage(const fCFRelative& path, CImage8* image, sImageResolution* resolution = nullptr);
error LoadImage(const fCString& path, CImage* image, sImageResolution* resolution = nullptr);
// A picture for a thumbnail of at least minWidth x minHeight: as LoadImage, but a
// codec that can scale while decoding (JPEG) decodes a reduced picture that still
// covers that size, so a large file is never decoded whole for a small thumbnail.
// The pixel limit applies to the file's own size.
error LoadImageThumbnail(const fCFPath& path, CImage8* image, int32_t minWidth, int32_t minHeight);
error LoadImage(const fCString& path, CImage8* image, sImageResolution* resolution = nullptr);

// The bytes of a picture file held within a stream (an item of a document): length
// bytes from its position, read into block. kErrStreamReadWrite when the stream holds
// fewer or the length is not one a block takes; kErrOutOfMemory, before anything is
// allocated, when they do not fit in the memory free.
error ReadImageFileBytes(fCStream& stream, int64_t length, CMemBlock& block);

// The picture size that the image file in the block declares (its whole capacity
// is the file), read from its header without decoding: 0; kErrOutOfMemory for a
// picture above the pixel limit; kErrStreamReadWrite when no reader takes the
// header; kErrBadParam without a block.
error ReadImageFileSize(CMemBlock* block, int32_t& width, int32_t& height);

// The type of the image file at the stream's position: 8 (kFileTypePhotoshop) for a
// Photoshop document, the type of the platform's import format that reads it, or 0.
// The position is kept. IsImageFile: the type is above 0.
eFileType IdentifyImageFile(fCStream* stream);
bool IsImageFile(fCStream* stream);

// Writes the image as a complete file in the format of an export name ("PNG", "JPG",
// "PSD", ...; compared by their short names, so case does not matter and "jpg" is
// "JPEG") or of a file type, at the stream's position, and leaves the position just
// behind the last byte written. The settings give the resolution and, for JPEG and JPEG
// 2000, the quality. 0, or: kErrBadParam for a compressed image or an unknown file type
// (nothing written); the export lookup's code for an unknown name (nothing written);
// kErrOutOfMemory when the image cannot be locked; kErrStreamReadWrite when the codec
// fails; the Photoshop writer's codes. Saving never changes the image.
error SaveImage(fCStream* stream, CImage* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(fCStream* stream, CImage8* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(fCStream* stream, CImage* image, eFileType type, sImageSaveSettings* settings);
error SaveImage(fCStream* stream, CImage8* image, eFileType type, sImageSaveSettings* settings);
// Into a block of memory (not owned), from its start.
error SaveImage(CMemBlock* block, CImage* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(CMemBlock* block, CImage8* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(CMemBlock* block, CImage* image, eFileType type, sImageSaveSettings* settings);
error SaveImage(CMemBlock* block, CImage8* image, eFileType type, sImageSaveSettings* settings);
// Into the file at a path (a path object, a relative path, or an absolute path text).
// The file is written under a temporary name in the same folder and renamed over the
// target only once it is complete: a failed save leaves an existing file as it was, and
// a link at the path keeps pointing at the file it names. kErrBadParam for an empty
// path or a compressed image; kErrInvalidFile when no file can be made in that folder.
error SaveImage(const fCFPath& path, CImage* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(const fCFPath& path, CImage8* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(const fCFPath& path, CImage* image, eFileType type, sImageSaveSettings* settings);
error SaveImage(const fCFPath& path, CImage8* image, eFileType type, sImageSaveSettings* settings);
error SaveImage(const fCString& path, CImage* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(const fCString& path, CImage8* image, const fCString& format, sImageSaveSettings* settings);
error SaveImage(const fCString& path, CImage* image, eFileType type, sImageSaveSettings* settings);
error SaveImage(const fCString& path, CImage8* image, eFileType type, sImageSaveSettings* settings);

// A PNG of width × height 32-bit pixels whose rows rowAt answers top to bottom (each
// read before the next is asked for), so that the picture need not be whole in
// memory: the bytes SaveImage(stream, image, "PNG", settings) gives for the same
// pixels when hasAlpha says whether some pixel is not opaque. The bytes reach the
// stream as they are coded. A null row fails the save (kErrStreamReadWrite), as does a
// write the stream refuses (its error); what was written by then is not a whole file.
error SavePngRows(fCStream* stream, int32_t width, int32_t height, bool hasAlpha,
                  const sImageSaveSettings* settings, const std::function<const CPixel*(int32_t)>& rowAt);

// The export core: the image as a Photoshop document (type 8) or through the platform
// codec of the record's MIME type, straight colour, with the settings' resolution and
// quality (the program's default settings when null).
error ExportImage(fCStream* stream, CImageBase* image, const fCFTypeList::sCustomFileType& record,
                  const sImageSaveSettings* settings);

// Fills the file-type lists with the platform's formats when nothing has yet (the
// application does at start-up; a program without one gets them on first use).
void EnsureImageFormatLists();
