#pragma once

// What the codec files of platform/ImageCodecs share; not for use outside them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ImageCodecs.h"

namespace platform::codecs {

// The picture a decoder found in a header.
struct Header
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t xResolution = 0; // pixels per inch, 0 for none
    int32_t yResolution = 0;
};

// A source read in order, as the readers of a stream of bytes take it.
struct SourceCursor
{
    ImageSource* source = nullptr;
    uint64_t position = 0;

    // Up to n bytes from the position, which moves past them; answers how many.
    size_t Read(void* buffer, size_t n)
    {
        const size_t count = source->Read(position, buffer, n);
        position += count;
        return count;
    }
    uint64_t Left() const { return position < source->Size() ? source->Size() - position : 0; }
};

// One format's decoder. Open reads the header only; Decode is called once after it.
// The source stays alive and unchanged until the decoder ends.
class FormatDecoder
{
public:
    virtual ~FormatDecoder() = default;
    virtual bool Open(ImageSource& source, Header& header) = 0;
    virtual ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) = 0;
    // After an Open that failed: a bound of the reader's own, in pixels, above which it
    // refused the picture whose size the header then holds; 0 for none.
    virtual int64_t PixelBound() const { return 0; }
    // Makes Decode write a smaller picture, at least minWidth x minHeight, when the
    // codec can scale while decoding; the header takes the new size. False when it
    // cannot (the picture stays as opened).
    virtual bool Reduce(int32_t /*minWidth*/, int32_t /*minHeight*/, Header& /*header*/) { return false; }
    // The bytes Decode holds at its peak beside the target's pixels when it decodes
    // at depth (32 or 8): its own copy of the picture, planes of samples or
    // coefficients, rows, strips and tiles. Known after Open and Reduce; every
    // decoder states it for what its file declares, never less than it takes.
    virtual int64_t WorkingBytes(int32_t depth, const Header& header) const = 0;
};

// bytesPerPixel (in sixteenths of a byte) for each of pixels, and fixed bytes besides:
// a decoder's working bytes, INT64_MAX where they would overflow.
int64_t WorkingBytesFor(int64_t pixels, int64_t sixteenthsPerPixel, int64_t fixed);

std::unique_ptr<FormatDecoder> MakePngDecoder();
std::unique_ptr<FormatDecoder> MakeJpegDecoder();
std::unique_ptr<FormatDecoder> MakeTiffDecoder();
std::unique_ptr<FormatDecoder> MakeTgaDecoder();

// From the first bytes of a file (as many as there are, up to 16).
bool IsPng(const uint8_t* data, size_t size);
bool IsJpeg(const uint8_t* data, size_t size);
bool IsTiff(const uint8_t* data, size_t size);
// TGA has no signature: its header must describe a picture the format allows, and a
// file without the TGA 2.0 footer must hold what that header declares before its
// pixels (and all its pixels when they are not run-length coded).
bool IsTga(ImageSource& source);

// The PNG writer's zlib level, filters (a PNG_FILTER_* mask, 0 for libpng's choice) and
// zlib strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE; -1 for libpng's
// choice, Z_FILTERED when rows are filtered).
struct PngSetting
{
    int level;
    int filters;
    int strategy = -1;
    // Colour rows put in the file's byte order by libpng's own swap and strip, not by
    // the writer (the same bytes, slower; tests hold the writer to it).
    bool libpngTurns = false;
};
extern const PngSetting kPngWriterSetting;

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
               bool hasAlpha, const ImageEncodeSettings& settings, std::vector<uint8_t>& out,
               const PngSetting& setting = kPngWriterSetting);
bool EncodeJpeg(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                const ImageEncodeSettings& settings, std::vector<uint8_t>& out);
bool EncodeTiff(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                bool hasAlpha, const ImageEncodeSettings& settings, std::vector<uint8_t>& out);

// The decode limit in pixels, and the most bytes a codec may take in one allocation.
int64_t DecodeLimit();

// Grey values of a row of B, G, R, A pixels: (11 R + 16 G + 5 B) / 32.
void GreyFromBgra(const uint8_t* bgra, uint8_t* grey, int32_t width);

// A 16-bit sample as 8 bits, rounded.
inline uint8_t Scale16To8(uint32_t v)
{
    return uint8_t((v * 255 + 32895) >> 16);
}

int32_t DotsPerMeterToInch(double dpm);

} // namespace platform::codecs
