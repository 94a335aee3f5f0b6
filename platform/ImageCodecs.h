#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The platform's image codecs: libpng, libjpeg-turbo and libtiff for PNG, JPEG and TIFF,
// OpenJPEG for JPEG 2000, a reader of our own for TGA, and Qt's image reader and writer
// for BMP, GIF, WebP and the other formats its plug-ins offer.
//
// Pixels cross this interface as the framework keeps them: 32-bit words with alpha in
// the high byte (bytes B, G, R, A in memory) holding straight, not premultiplied,
// colour; or one grey byte a pixel. Formats are named by lower-case codec names
// ("png", "jpeg", "tiff", "bmp", "gif", "webp", "jp2", ...).
namespace platform {

// The largest picture, in pixels, that a decoder allocates: larger files are refused
// before decoding, and Qt's image allocation limit follows it.
void SetImageDecodeLimit(int64_t pixels);
int64_t GetImageDecodeLimit();

// The bytes of an encoded picture where a decoder reads them: a block in memory, read
// in place, or a file, read a piece at a time where the decoder asks, so that a file
// is never held whole for its decode. Used on the decoder's thread only.
class ImageSource
{
public:
    // The number of bytes.
    virtual uint64_t Size() const = 0;
    // Copies up to n bytes from position into buffer and answers how many it copied:
    // fewer only at the end of the bytes or when reading fails.
    virtual size_t Read(uint64_t position, void* buffer, size_t n) = 0;
    // Every byte when they are in memory already (decoders then read them in place),
    // else null.
    virtual const uint8_t* Memory() const { return nullptr; }

protected:
    ~ImageSource() = default;
};

// A block of memory as a source; the block is not owned and must outlive its readers.
class MemoryImageSource final : public ImageSource
{
public:
    MemoryImageSource(const uint8_t* data, size_t size) : mData(data), mSize(data ? size : 0) {}
    uint64_t Size() const override { return mSize; }
    size_t Read(uint64_t position, void* buffer, size_t n) override;
    const uint8_t* Memory() const override { return mData; }

private:
    const uint8_t* mData;
    size_t mSize;
};

// The format of an encoded picture, from its first bytes (and for TGA, which has no
// signature, its header, size and footer); empty when no codec reads it.
std::string IdentifyImageFormat(const uint8_t* data, size_t size);
std::string IdentifyImageFormat(ImageSource& source);

// Where a decoder puts the picture. Pixels is called at most once, when the decoder has
// accepted the picture and is about to write its first row; it answers the first
// pixel of width x height pixels of the decoder's depth, rowBytes apart, or null when
// there is no memory for them. The decoder writes every pixel: the block need not be
// cleared.
class ImageDecodeTarget
{
public:
    virtual uint8_t* Pixels(int32_t& rowBytes) = 0;

protected:
    ~ImageDecodeTarget() = default;
};

enum class ImageDecodeResult
{
    kDone,
    kDamaged,     // the data is damaged or ends before the picture is complete
    kOutOfMemory, // the target gave no pixels, or a codec ran out of memory
};

// Decodes one picture, in two steps: Open reads the header (size, format, resolution),
// then Decode writes the pixels into a target. The bytes are read from a source as
// the codec asks for them, never copied whole by the decoder (a codec that keeps
// them states it in its working bytes); the source, or the data, must stay alive and
// unchanged until the decoder ends. PNG, JPEG, TIFF and TGA are decoded row by row
// straight into the target, so damaged data costs memory and time in proportion to
// what it holds, not to the size it declares. JPEG 2000 decodes whole, so a JPEG 2000
// file above 4 MP must hold at least a byte for every 4096 pixels it declares.
class ImageDecoder
{
public:
    ImageDecoder();
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // False when no codec reads the data or its picture is empty or above the limit
    // (TooLarge() then tells).
    bool Open(ImageSource& source);
    bool Open(const uint8_t* data, size_t size);
    int32_t Width() const;
    int32_t Height() const;
    // The picture is above the decode limit, or above a lower bound of its format's
    // reader (Qt's BMP reader takes at most 16384 x 16384 pixels); PixelBound tells
    // which, Width and Height the size the header declares.
    bool TooLarge() const;
    int64_t PixelBound() const;
    // The bound PixelBound tells is the format's reader's own (below the decode
    // limit), not the limit of every format; Format() names the format.
    bool FormatBound() const;
    const std::string& Format() const;
    // Pixels per inch the file records, rounded; 0 when it records none. Known after
    // Open for PNG, JPEG and TIFF, after Decode for the others. For the formats Qt
    // reads, a value equal to Qt's default (what it reports for a file without one)
    // counts as none; a JPEG 2000 file's resolution box is not read.
    int32_t XResolution() const;
    int32_t YResolution() const;

    // The bytes the decode takes at its peak beside the target's pixels, as its codec
    // states them for the opened picture (after ReduceTo, for the reduced one) at the
    // given depth (32 or 8): the codec's own copy of the picture (JPEG 2000 and the
    // formats Qt reads decode whole before the target is written), its sample or
    // coefficient planes (a progressive JPEG), its rows, strips and tiles, what it keeps
    // of the file's bytes (OpenJPEG its code stream, libtiff a strip or tile of a file
    // not in memory, some of Qt's readers the whole file), and a 32-bit block where a
    // codec writes only 32-bit pixels into an 8-bit target. PNG, JPEG, TIFF and TGA read
    // row by row take little; a JPEG 2000 picture takes several times its pixels. 0
    // before a successful Open.
    int64_t WorkingBytes(int32_t depth) const;

    // Writes the opened picture into the target at the given depth (32 or 8; an 8-bit
    // target gets the grey value (11 R + 16 G + 5 B) / 32). Call once, after a
    // successful Open.
    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target);
    // Before Decode: a picture of at least minWidth x minHeight is enough (a
    // thumbnail). JPEG then decodes at 1/2, 1/4 or 1/8 of its size, the smallest that
    // still covers it, and Width and Height answer the reduced size; the other
    // formats decode whole. True when the picture was reduced.
    bool ReduceTo(int32_t minWidth, int32_t minHeight);

private:
    bool OpenSource(ImageSource& source);

    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// JPEG quality is libjpeg's 0..100 scale. JPEG 2000 quality 100 is lossless (the
// reversible wavelet); below it the compression rate is 1 + (100 - quality) / 2 to 1.
// The resolution goes into the JFIF density, PNG's pHYs and TIFF's resolution tags;
// JPEG 2000 files carry none, as OpenJPEG writes no resolution box.
struct ImageEncodeSettings
{
    int32_t quality = 85;     // 0..100, for JPEG and JPEG 2000 (PNG is always lossless)
    int32_t xResolution = 72; // pixels per inch
    int32_t yResolution = 72;
};

// Encodes width x height pixels of the given depth (32 or 8), rowBytes apart, in the
// named format and appends the file's bytes to out. hasAlpha: some 32-bit pixel is
// not opaque, so the file keeps an alpha channel where the format has one. False
// when the format cannot be written or encoding fails (out is then unchanged).
bool EncodeImage(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                 bool hasAlpha, std::string_view format, const ImageEncodeSettings& settings,
                 std::vector<uint8_t>& out);

// PNG from 32-bit rows that rowAt answers one at a time, top to bottom (each pointer
// read before the next row is asked for), so a picture need not be whole in memory;
// the bytes EncodeImage gives for the same pixels, handed to sink piece by piece as
// they are made, so the file is never whole in memory here either. A null row, or a
// piece sink answers false to, fails the encoding; what sink had by then is not a
// whole file.
bool EncodePngRows(const std::function<const uint8_t*(int32_t)>& rowAt, int32_t width, int32_t height,
                   bool hasAlpha, const ImageEncodeSettings& settings,
                   const std::function<bool(const uint8_t*, size_t)>& sink);

// The codec that writes the format of a MIME type ("image/png" gives "png",
// "image/jp2" "jp2"); empty when none does. The comparison ignores case.
std::string ImageWriterForMimeType(std::u16string_view mimeType);

// The MIME types of the format of an encoded picture (as IdentifyImageFormat tells
// it), in the order the readers list them; empty when no codec reads it.
std::vector<std::u16string> IdentifyImageMimeTypes(const uint8_t* data, size_t size);
std::vector<std::u16string> IdentifyImageMimeTypes(ImageSource& source);

} // namespace platform
