// TIFF through libtiff: the first picture of a file, read strip row by strip row or
// tile by tile straight into the target, every plane of a planar file in turn. Grey,
// white-is-zero, palette and RGB pictures of 1 to 16 bits a sample are read here; the
// other photometric kinds (YCbCr, CMYK, CIE Lab...) go through libtiff's RGBA
// interface a band of rows at a time. libtiff's errors and warnings reach our own
// handlers (errors count as damage), and its allocations are limited one by one.

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/ImageCodecsInternal.h"

namespace platform::codecs {

namespace {

// One allocation of libtiff (a strip, a tile, a directory table) may take at most this
// much beyond the size of the file itself.
constexpr tmsize_t kTiffAllocationSlack = tmsize_t(256) << 20;

struct FreeBlock
{
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

Block Allocate(size_t bytes)
{
    return Block(static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1)));
}

// ---- streams ---------------------------------------------------------------------------

// What libtiff reads (a source) or writes (a growing block of memory).
struct TiffMemory
{
    ImageSource* source = nullptr;       // reading
    std::vector<uint8_t>* out = nullptr; // writing
    size_t size = 0;
    size_t position = 0;
    int errors = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(handle);
    const size_t size = m->out ? m->out->size() : m->size;
    if (n < 0 || m->position >= size)
        return 0;
    size_t count = std::min<size_t>(size_t(n), size - m->position);
    if (m->out)
        std::memcpy(buffer, m->out->data() + m->position, count);
    else
        count = m->source->Read(m->position, buffer, count);
    m->position += count;
    return tmsize_t(count);
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(handle);
    if (!m->out || n < 0)
        return -1;
    if (m->position + size_t(n) > m->out->size())
        m->out->resize(m->position + size_t(n));
    std::memcpy(m->out->data() + m->position, buffer, size_t(n));
    m->position += size_t(n);
    return n;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(handle);
    const size_t size = m->out ? m->out->size() : m->size;
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = size;
    const uint64_t target = base + offset;
    if (target > (uint64_t(1) << 40))
        return toff_t(-1);
    m->position = size_t(target);
    return target;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    auto* m = static_cast<TiffMemory*>(handle);
    return m->out ? m->out->size() : m->size;
}

// Data already in memory is read in place; a file is read a strip or tile at a time.
int TiffMap(thandle_t handle, void** base, toff_t* size)
{
    auto* m = static_cast<TiffMemory*>(handle);
    if (m->out || !m->source->Memory())
        return 0;
    *base = const_cast<uint8_t*>(m->source->Memory());
    *size = m->size;
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffErrorHandler(TIFF*, void* user, const char*, const char*, va_list)
{
    ++static_cast<TiffMemory*>(user)->errors;
    return 1;
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* OpenTiff(TiffMemory& memory, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffAllocationSlack + tmsize_t(memory.size));
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffErrorHandler, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarningHandler, &memory);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                   TiffSize, TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

struct CloseTiff
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// ---- reading ---------------------------------------------------------------------------

// What one sample of a pixel becomes.
enum class Role : uint8_t
{
    kIgnore,
    kGrey,
    kPalette,
    kRed,
    kGreen,
    kBlue,
    kAlpha,
};

struct Layout
{
    uint16_t bits = 8;
    uint16_t samples = 1;
    bool planar = false;
    bool whiteIsZero = false;
    bool associatedAlpha = false;
    Role roles[16] = {};
    uint8_t palette[256][3] = {}; // B, G, R
};

inline uint32_t SampleAt(const uint8_t* row, size_t index, int bits)
{
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    default: {
        const size_t bit = index * size_t(bits);
        const uint32_t byte = row[bit >> 3];
        return (byte >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
    }
    }
}

inline uint8_t To8(uint32_t v, int bits)
{
    if (bits == 8)
        return uint8_t(v);
    if (bits == 16)
        return Scale16To8(v);
    return uint8_t(v * 255 / ((1u << bits) - 1));
}

// Stores count pixels of samples (perPixel samples each, the first being sample
// first of the pixel) into B, G, R, A pixels. The first samples of a pixel also
// make it opaque, so every pixel is written whatever the file holds.
void StoreSamples(const Layout& layout, const uint8_t* samples, int32_t count, int32_t perPixel,
                  int32_t first, uint8_t* out)
{
    const int bits = layout.bits;
    for (int32_t x = 0; x < count; ++x) {
        uint8_t* p = out + 4 * x;
        if (first == 0)
            p[3] = 255;
        for (int32_t k = 0; k < perPixel; ++k) {
            const uint32_t raw = SampleAt(samples, size_t(x) * size_t(perPixel) + size_t(k), bits);
            switch (layout.roles[first + k]) {
            case Role::kGrey: {
                uint8_t v = To8(raw, bits);
                if (layout.whiteIsZero)
                    v = uint8_t(255 - v);
                p[0] = p[1] = p[2] = v;
                break;
            }
            case Role::kPalette: {
                const uint8_t* entry = layout.palette[raw & 0xFF];
                p[0] = entry[0];
                p[1] = entry[1];
                p[2] = entry[2];
                break;
            }
            case Role::kRed:
                p[2] = To8(raw, bits);
                break;
            case Role::kGreen:
                p[1] = To8(raw, bits);
                break;
            case Role::kBlue:
                p[0] = To8(raw, bits);
                break;
            case Role::kAlpha:
                p[3] = To8(raw, bits);
                break;
            case Role::kIgnore:
                break;
            }
        }
    }
}

// Undoes premultiplied colour.
void Unpremultiply(uint8_t* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        const uint32_t a = p[3];
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::min<uint32_t>(255, (p[c] * 255u + a / 2) / a));
    }
}

class TiffDecoder final : public FormatDecoder
{
public:
    bool Open(ImageSource& source, Header& header) override
    {
        if (source.Size() > SIZE_MAX / 2)
            return false;
        mMemory.source = &source;
        mMemory.size = size_t(source.Size());
        mTiff.reset(OpenTiff(mMemory, "r"));
        if (!mTiff)
            return false;
        uint32_t width = 0, height = 0;
        if (!TIFFGetField(mTiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(mTiff.get(), TIFFTAG_IMAGELENGTH, &height) || width < 1 || height < 1 ||
            width > INT32_MAX || height > INT32_MAX)
            return false;
        header.width = int32_t(width);
        header.height = int32_t(height);
        Layout layout;
        mNative = ReadLayout(layout);
        float x = 0, y = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(mTiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit != RESUNIT_NONE && TIFFGetField(mTiff.get(), TIFFTAG_XRESOLUTION, &x) &&
            TIFFGetField(mTiff.get(), TIFFTAG_YRESOLUTION, &y) && std::isfinite(x) && std::isfinite(y) &&
            x > 0 && y > 0 && x < 1e6f && y < 1e6f) {
            const double toInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            header.xResolution = DotsPerMeterToInch(double(x) * toInch / 0.0254);
            header.yResolution = DotsPerMeterToInch(double(y) * toInch / 0.0254);
        }
        return true;
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) override
    {
        if (depth != 32)
            return ImageDecodeResult::kDamaged;
        Layout layout;
        ImageDecodeResult result = ImageDecodeResult::kDamaged;
        if (ReadLayout(layout))
            result = DecodeNative(layout, target, header);
        else
            result = DecodeRgba(target, header);
        if (result == ImageDecodeResult::kDone && mMemory.errors)
            result = ImageDecodeResult::kDamaged;
        return result;
    }

    // A strip row or a tile at a time, in a block of the size libtiff tells, or for
    // the kinds its RGBA interface reads a band of up to 16 MB and its own strip or
    // tile; libtiff's coder state besides. Data in memory is read in place; from a file
    // libtiff reads a strip or tile's stored bytes whole into a buffer of its own.
    int64_t WorkingBytes(int32_t, const Header& header) const override
    {
        TIFF* tiff = mTiff.get();
        const bool tiled = TIFFIsTiled(tiff);
        const int64_t fixed = WorkingBytesFor(StoredBlockBytes(), 16, kFixed);
        if (mNative)
            return WorkingBytesFor(int64_t(tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff)), 16,
                                   fixed);
        const int64_t band = std::max<int64_t>(kRgbaBandBytes, int64_t(header.width) * 4);
        return WorkingBytesFor(int64_t(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff)), 16,
                               WorkingBytesFor(band, 16, fixed));
    }

private:
    static constexpr int64_t kRgbaBandBytes = int64_t(16) << 20;
    static constexpr int64_t kFixed = int64_t(1) << 20;
    // Strips or tiles past which the largest is not looked for: the file's size
    // bounds it then.
    static constexpr uint32_t kStrilesLooked = 1u << 20;

    // The most stored bytes of one strip or tile that libtiff reads whole into a buffer
    // of its own (rounded up as it allocates), never more than the file: 0 for data in
    // memory, which it reads in place.
    int64_t StoredBlockBytes() const
    {
        if (mMemory.source->Memory())
            return 0;
        TIFF* tiff = mTiff.get();
        // Strips and tiles alike: libtiff counts both as its striles.
        const uint32_t striles = TIFFNumberOfStrips(tiff);
        const uint64_t file = mMemory.size;
        if (striles > kStrilesLooked)
            return int64_t(file);
        uint64_t largest = 0;
        for (uint32_t i = 0; i < striles && largest < file; ++i)
            largest = std::max<uint64_t>(largest, TIFFGetStrileByteCount(tiff, i));
        return int64_t(std::min<uint64_t>(file, largest + 1024));
    }

    // False for a kind that the RGBA interface reads.
    bool ReadLayout(Layout& layout)
    {
        TIFF* tiff = mTiff.get();
        uint16_t photometric = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
        uint16_t compression = COMPRESSION_NONE;
        if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
            return false;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        // JPEG-compressed YCbCr comes out of the codec as RGB.
        if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
            planar == PLANARCONFIG_CONTIG && TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            photometric = PHOTOMETRIC_RGB;
        const int bits = layout.bits;
        if (format != SAMPLEFORMAT_UINT || layout.samples < 1 || layout.samples > 16 ||
            !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16))
            return false;
        layout.planar = planar == PLANARCONFIG_SEPARATE && layout.samples > 1;

        int colours = 0;
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
            layout.roles[0] = Role::kGrey;
            colours = 1;
            break;
        case PHOTOMETRIC_PALETTE: {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (bits > 8 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
                return false;
            const int entries = 1 << bits;
            // Some writers store 8-bit values in the 16-bit map.
            bool narrow = true;
            for (int i = 0; i < entries; ++i)
                narrow = narrow && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            for (int i = 0; i < entries; ++i) {
                layout.palette[i][0] = uint8_t(narrow ? blue[i] : blue[i] >> 8);
                layout.palette[i][1] = uint8_t(narrow ? green[i] : green[i] >> 8);
                layout.palette[i][2] = uint8_t(narrow ? red[i] : red[i] >> 8);
            }
            layout.roles[0] = Role::kPalette;
            colours = 1;
            break;
        }
        case PHOTOMETRIC_RGB:
            if (layout.samples < 3 || bits < 8)
                return false;
            layout.roles[0] = Role::kRed;
            layout.roles[1] = Role::kGreen;
            layout.roles[2] = Role::kBlue;
            colours = 3;
            break;
        default:
            return false;
        }
        if (layout.samples < colours)
            return false;
        // The first extra sample is transparency when the file says so.
        uint16_t extraCount = 0;
        uint16_t* extra = nullptr;
        if (layout.samples > colours && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) &&
            extraCount > 0 && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
            layout.roles[colours] = Role::kAlpha;
            layout.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        }
        return true;
    }

    ImageDecodeResult DecodeNative(const Layout& layout, ImageDecodeTarget& target, const Header& header)
    {
        TIFF* tiff = mTiff.get();
        const int32_t width = header.width;
        const int32_t height = header.height;
        const int32_t planes = layout.planar ? layout.samples : 1;
        const int32_t perPixel = layout.planar ? 1 : layout.samples;
        const bool tiled = TIFFIsTiled(tiff);
        uint32_t tileWidth = 0, tileHeight = 0;
        tmsize_t blockSize = 0;
        if (tiled) {
            if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) ||
                !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth < 1 || tileHeight < 1)
                return ImageDecodeResult::kDamaged;
            blockSize = TIFFTileSize(tiff);
        } else {
            blockSize = TIFFScanlineSize(tiff);
        }
        if (blockSize <= 0 || blockSize > kTiffAllocationSlack + tmsize_t(mMemory.size))
            return ImageDecodeResult::kDamaged;
        // A tile row must hold its tile's pixels.
        const size_t tileRowBytes = tiled ? size_t(TIFFTileRowSize(tiff)) : 0;
        if (tiled && (tileRowBytes * tileHeight > size_t(blockSize) ||
                      tileRowBytes * 8 < size_t(tileWidth) * size_t(perPixel) * layout.bits))
            return ImageDecodeResult::kDamaged;
        if (!tiled && size_t(blockSize) * 8 < size_t(width) * size_t(perPixel) * layout.bits)
            return ImageDecodeResult::kDamaged;
        Block block = Allocate(size_t(blockSize));
        if (!block)
            return ImageDecodeResult::kOutOfMemory;

        // The target's pixels are asked for only once the first row or tile has
        // decoded, so data that ends within it costs no picture.
        int32_t rowBytes = 0;
        uint8_t* base = nullptr;
        const auto pixels = [&] {
            if (!base)
                base = target.Pixels(rowBytes);
            return base != nullptr;
        };
        for (int32_t plane = 0; plane < planes; ++plane) {
            const int32_t first = layout.planar ? plane : 0;
            if (!tiled) {
                for (int32_t y = 0; y < height; ++y) {
                    if (TIFFReadScanline(tiff, block.get(), uint32_t(y), uint16_t(plane)) < 0)
                        return ImageDecodeResult::kDamaged;
                    if (!pixels())
                        return ImageDecodeResult::kOutOfMemory;
                    StoreSamples(layout, block.get(), width, perPixel, first, base + ptrdiff_t(y) * rowBytes);
                }
                continue;
            }
            for (uint64_t ty = 0; ty < uint64_t(height); ty += tileHeight) {
                for (uint64_t tx = 0; tx < uint64_t(width); tx += tileWidth) {
                    if (TIFFReadTile(tiff, block.get(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)) < 0)
                        return ImageDecodeResult::kDamaged;
                    if (!pixels())
                        return ImageDecodeResult::kOutOfMemory;
                    const int32_t count = int32_t(std::min<uint64_t>(tileWidth, uint64_t(width) - tx));
                    const uint64_t rows = std::min<uint64_t>(tileHeight, uint64_t(height) - ty);
                    for (uint64_t r = 0; r < rows; ++r)
                        StoreSamples(layout, block.get() + r * tileRowBytes, count, perPixel, first,
                                     base + ptrdiff_t(ty + r) * rowBytes + ptrdiff_t(tx) * 4);
                }
            }
        }
        if (layout.associatedAlpha)
            for (int32_t y = 0; y < height; ++y)
                Unpremultiply(base + ptrdiff_t(y) * rowBytes, width);
        return ImageDecodeResult::kDone;
    }

    // Through libtiff's RGBA interface, a band of rows at a time.
    ImageDecodeResult DecodeRgba(ImageDecodeTarget& target, const Header& header)
    {
        char message[1024] = {};
        TIFFRGBAImage image;
        if (!TIFFRGBAImageOK(mTiff.get(), message) || !TIFFRGBAImageBegin(&image, mTiff.get(), 0, message))
            return ImageDecodeResult::kDamaged;
        struct End
        {
            TIFFRGBAImage* image;
            ~End() { TIFFRGBAImageEnd(image); }
        } end{&image};
        image.req_orientation = ORIENTATION_TOPLEFT;
        const int32_t width = header.width;
        const int32_t height = header.height;
        uint32_t rowsPerBlock = 0;
        if (!TIFFGetField(mTiff.get(), TIFFIsTiled(mTiff.get()) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP,
                          &rowsPerBlock))
            rowsPerBlock = 64;
        const int32_t maxBand = int32_t(std::max<int64_t>(1, kRgbaBandBytes / (int64_t(width) * 4)));
        const int32_t band = std::clamp(int32_t(std::min<uint32_t>(rowsPerBlock, INT32_MAX)), 1, maxBand);
        Block buffer = Allocate(size_t(width) * 4 * size_t(std::min(band, height)));
        if (!buffer)
            return ImageDecodeResult::kOutOfMemory;
        int32_t rowBytes = 0;
        uint8_t* base = nullptr;
        const bool alpha = image.alpha == EXTRASAMPLE_ASSOCALPHA || image.alpha == EXTRASAMPLE_UNASSALPHA;
        for (int32_t y = 0; y < height; y += band) {
            const int32_t rows = std::min(band, height - y);
            image.row_offset = y;
            image.col_offset = 0;
            if (!TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(buffer.get()), uint32_t(width),
                                  uint32_t(rows)))
                return ImageDecodeResult::kDamaged;
            if (!base && !(base = target.Pixels(rowBytes)))
                return ImageDecodeResult::kOutOfMemory;
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* in = buffer.get() + size_t(r) * size_t(width) * 4;
                uint8_t* out = base + ptrdiff_t(y + r) * rowBytes;
                // R, G, B, A bytes (premultiplied when there is alpha) to B, G, R, A.
                for (int32_t x = 0; x < width; ++x) {
                    out[4 * x] = in[4 * x + 2];
                    out[4 * x + 1] = in[4 * x + 1];
                    out[4 * x + 2] = in[4 * x];
                    out[4 * x + 3] = alpha ? in[4 * x + 3] : 255;
                }
                if (alpha)
                    Unpremultiply(out, width);
            }
        }
        return ImageDecodeResult::kDone;
    }

    TiffMemory mMemory;
    std::unique_ptr<TIFF, CloseTiff> mTiff;
    bool mNative = false; // read here, not through the RGBA interface
};

} // namespace

bool IsTiff(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    return (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43));
}

std::unique_ptr<FormatDecoder> MakeTiffDecoder()
{
    return std::make_unique<TiffDecoder>();
}

bool EncodeTiff(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                bool hasAlpha, const ImageEncodeSettings& settings, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    TiffMemory memory;
    memory.out = &bytes;
    std::unique_ptr<TIFF, CloseTiff> tiff(OpenTiff(memory, "w"));
    if (!tiff)
        return false;
    const uint16_t samples = depth == 8 ? 1 : (hasAlpha ? 4 : 3);
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (samples == 4) {
        // Straight colour, as the pixels hold it.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (settings.xResolution > 0 && settings.yResolution > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(settings.xResolution));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(settings.yResolution));
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    Block row = Allocate(size_t(width) * samples);
    if (!row)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + ptrdiff_t(y) * rowBytes;
        uint8_t* o = row.get();
        if (samples == 1) {
            std::memcpy(o, in, size_t(width));
        } else {
            for (int32_t x = 0; x < width; ++x, o += samples) {
                o[0] = in[4 * x + 2];
                o[1] = in[4 * x + 1];
                o[2] = in[4 * x];
                if (samples == 4)
                    o[3] = in[4 * x + 3];
            }
        }
        if (TIFFWriteScanline(t, row.get(), uint32_t(y), 0) < 0)
            return false;
    }
    if (!TIFFFlush(t) || memory.errors)
        return false;
    tiff.reset();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

} // namespace platform::codecs
