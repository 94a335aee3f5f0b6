// PNG through libpng: rows decoded straight into the target, and a writer tuned for
// speed (documents embed a full-size PNG, so saves must be quick).
//
// libpng reports errors by longjmp to the setjmp of the call that failed. Every call
// that can fail sits in a small function of its own, free of C++ objects with
// destructors, so nothing is skipped when it jumps.

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_PNG_SHUFFLE 1
#endif

#include "platform/ImageCodecsInternal.h"

namespace platform::codecs {

// The Up filter with zlib's run-length strategy: on a painting it writes about 9 times
// faster than libpng's defaults (level 6, adaptive filters) for a file about 1 % larger;
// zlib's fast levels 1 to 3 make files 16 to 24 % larger and level 4 takes three times
// as long (bench/imagefiles_bench.cpp measures them). The level does not matter to the
// run-length strategy.
const PngSetting kPngWriterSetting = {1, PNG_FILTER_UP, Z_RLE};

namespace {

// Ancillary chunks libpng keeps in memory (text, profiles) may take this much at most.
constexpr png_alloc_size_t kPngChunkLimit = png_alloc_size_t(16) << 20;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Data that ends early is an error, so a cut file never reads as complete.
void PngRead(png_structp png, png_bytep out, size_t n)
{
    auto* cursor = static_cast<SourceCursor*>(png_get_io_ptr(png));
    if (cursor->Read(out, n) != n)
        png_error(png, "PNG data ends early");
}

bool PngReadInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

// Sets the transformations to B, G, R, A bytes (depth 32) or grey bytes (depth 8); the
// number of interlace passes, or 0 on failure.
int PngSetOutput(png_structp png, png_infop info, int32_t depth)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    const png_byte colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (depth == 32) {
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        // (11 R + 16 G + 5 B) / 32, the framework's grey, in libpng's units of 1/100000.
        if (colour & PNG_COLOR_MASK_COLOR)
            png_set_rgb_to_gray_fixed(png, 1, 34375, 50000);
        png_set_strip_alpha(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return passes;
}

struct PngRows
{
    ImageDecodeTarget* target = nullptr;
    uint8_t* first = nullptr; // the first row, read before the target is asked for pixels
    size_t rowSize = 0;
    int32_t height = 0;
    int passes = 1;
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    bool noPixels = false; // the target gave none
};

// The target's pixels are asked for only once the first row has decoded, so data that
// ends within it costs no picture at all.
bool PngReadRows(png_structp png, PngRows* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, rows->first, nullptr);
    rows->base = rows->target->Pixels(rows->rowBytes);
    if (!rows->base) {
        rows->noPixels = true;
        return false;
    }
    std::memcpy(rows->base, rows->first, rows->rowSize);
    for (int pass = 0; pass < rows->passes; ++pass)
        for (int32_t y = pass == 0 ? 1 : 0; y < rows->height; ++y)
            png_read_row(png, rows->base + ptrdiff_t(y) * rows->rowBytes, nullptr);
    return true;
}

class PngDecoder final : public FormatDecoder
{
public:
    ~PngDecoder() override
    {
        if (mPng)
            png_destroy_read_struct(&mPng, &mInfo, nullptr);
    }

    bool Open(ImageSource& source, Header& header) override
    {
        mSource = {&source, 0};
        mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!mPng)
            return false;
        mInfo = png_create_info_struct(mPng);
        if (!mInfo)
            return false;
        png_set_read_fn(mPng, &mSource, PngRead);
        // Sides are checked against the pixel limit once the header is read.
        png_set_user_limits(mPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_chunk_cache_max(mPng, 1000);
        png_set_chunk_malloc_max(mPng, kPngChunkLimit);
        // Texts and profiles are never read: left in the file, they take no memory
        // (up to 1000 chunks of 16 MB each otherwise).
        static const png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
        png_set_keep_unknown_chunks(mPng, PNG_HANDLE_CHUNK_NEVER, kIgnored, 6);
        if (!PngReadInfo(mPng, mInfo))
            return false;
        const png_uint_32 width = png_get_image_width(mPng, mInfo);
        const png_uint_32 height = png_get_image_height(mPng, mInfo);
        if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
            return false;
        header.width = int32_t(width);
        header.height = int32_t(height);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(mPng, mInfo, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
            header.xResolution = DotsPerMeterToInch(double(x));
            header.yResolution = DotsPerMeterToInch(double(y));
        }
        return true;
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) override
    {
        const int passes = PngSetOutput(mPng, mInfo, depth);
        if (passes < 1 || png_get_rowbytes(mPng, mInfo) != size_t(header.width) * size_t(depth / 8))
            return ImageDecodeResult::kDamaged;
        PngRows rows;
        rows.target = &target;
        rows.rowSize = size_t(header.width) * size_t(depth / 8);
        rows.height = header.height;
        rows.passes = passes;
        mFirstRow.reset(static_cast<uint8_t*>(std::malloc(rows.rowSize)));
        rows.first = mFirstRow.get();
        if (!rows.first)
            return ImageDecodeResult::kOutOfMemory;
        if (PngReadRows(mPng, &rows))
            return ImageDecodeResult::kDone;
        return rows.noPixels ? ImageDecodeResult::kOutOfMemory : ImageDecodeResult::kDamaged;
    }

    // Rows go straight into the target: libpng's current and previous row (up to 8
    // bytes a pixel each), the transformed row and our first row; zlib's window.
    int64_t WorkingBytes(int32_t, const Header& header) const override
    {
        return WorkingBytesFor(header.width, 4 * 8 * 16, kFixed);
    }

private:
    static constexpr int64_t kFixed = int64_t(1) << 20;
    struct Free
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    SourceCursor mSource;
    std::unique_ptr<uint8_t, Free> mFirstRow;
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
};

void PngWrite(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void PngFlush(png_structp) {}

// Hands each piece libpng writes to a sink; a refused piece ends the file as a failure.
void PngWriteToSink(png_structp png, png_bytep data, size_t n)
{
    auto* sink = static_cast<const std::function<bool(const uint8_t*, size_t)>*>(png_get_io_ptr(png));
    if (!(*sink)(data, n))
        png_error(png, "the sink refused the bytes");
}

// The 32-bit pixels' bytes (blue, green, red, alpha) in the order of a PNG row: red,
// green, blue and, with alpha, alpha. libpng's own swap and strip do the same a byte at
// a time, after copying the row.
void TurnRowScalar(const uint8_t* from, int32_t begin, int32_t width, bool alpha, uint8_t* to)
{
    const int32_t size = alpha ? 4 : 3;
    for (int32_t x = begin; x < width; ++x) {
        to[size * x] = from[4 * x + 2];
        to[size * x + 1] = from[4 * x + 1];
        to[size * x + 2] = from[4 * x];
        if (alpha)
            to[size * x + 3] = from[4 * x + 3];
    }
}

#if VELMORA_PNG_SHUFFLE
__attribute__((target("ssse3"))) void TurnRowShuffled(const uint8_t* from, int32_t width, bool alpha,
                                                      uint8_t* to)
{
    // Four pixels at a time; without alpha each store runs 4 bytes past its 12, which
    // the next store or the tail overwrites, so it stops 2 pixels short of the end.
    const __m128i order = alpha ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                                : _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const int32_t size = alpha ? 4 : 3;
    const int32_t last = alpha ? width - 4 : width - 6;
    int32_t x = 0;
    for (; x <= last; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size * x), _mm_shuffle_epi8(pixels, order));
    }
    TurnRowScalar(from, x, width, alpha, to);
}

bool HasShuffle()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}
#endif

void TurnRow(const uint8_t* from, int32_t width, bool alpha, uint8_t* to)
{
#if VELMORA_PNG_SHUFFLE
    if (HasShuffle()) {
        TurnRowShuffled(from, width, alpha, to);
        return;
    }
#endif
    TurnRowScalar(from, 0, width, alpha, to);
}

// The rows come from rowAt, top to bottom; a null row ends the file as a failure.
// Colour rows are turned into the file's byte order in turned (a row's bytes), or by
// libpng where turned is null.
bool PngWriteImage(png_structp png, png_infop info, const std::function<const uint8_t*(int32_t)>& rowAt,
                   int32_t width, int32_t height, int colourType, const ImageEncodeSettings* settings,
                   const PngSetting* setting, uint8_t* turned)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (settings->xResolution > 0 && settings->yResolution > 0)
        png_set_pHYs(png, info, png_uint_32(std::lround(double(settings->xResolution) / 0.0254)),
                     png_uint_32(std::lround(double(settings->yResolution) / 0.0254)), PNG_RESOLUTION_METER);
    png_set_compression_level(png, setting->level);
    if (setting->filters)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, setting->filters);
    if (setting->strategy >= 0)
        png_set_compression_strategy(png, setting->strategy);
    png_set_compression_buffer_size(png, 1 << 17);
    png_write_info(png, info);
    const bool turn = colourType != PNG_COLOR_TYPE_GRAY && turned;
    if (colourType != PNG_COLOR_TYPE_GRAY && !turn) {
        png_set_bgr(png);
        if (colourType == PNG_COLOR_TYPE_RGB)
            png_set_filler(png, 0, PNG_FILLER_AFTER); // drops the alpha byte
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rowAt(y);
        if (!row)
            return false;
        if (turn) {
            TurnRow(row, width, colourType == PNG_COLOR_TYPE_RGB_ALPHA, turned);
            row = turned;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// The buffer of a turned colour row; null for grey rows, rows libpng turns itself, or
// when it cannot be had (libpng then turns them: the same bytes).
std::unique_ptr<uint8_t[]> TurnedRow(int32_t width, int colourType, const PngSetting& setting)
{
    if (colourType == PNG_COLOR_TYPE_GRAY || setting.libpngTurns || width < 1)
        return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(width) * 4]);
}

bool EncodePngFrom(const std::function<const uint8_t*(int32_t)>& rowAt, int32_t width, int32_t height,
                   int32_t depth, bool hasAlpha, const ImageEncodeSettings& settings,
                   std::vector<uint8_t>& out, const PngSetting& setting)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const size_t start = out.size();
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    const int colourType =
        depth == 8 ? PNG_COLOR_TYPE_GRAY : (hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    const std::unique_ptr<uint8_t[]> turned = TurnedRow(width, colourType, setting);
    const bool written =
        info && PngWriteImage(png, info, rowAt, width, height, colourType, &settings, &setting, turned.get());
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written)
        out.resize(start);
    return written;
}

// As EncodePngFrom, the bytes handed to sink as libpng makes them.
bool EncodePngToSink(const std::function<const uint8_t*(int32_t)>& rowAt, int32_t width, int32_t height,
                     bool hasAlpha, const ImageEncodeSettings& settings,
                     const std::function<bool(const uint8_t*, size_t)>& sink, const PngSetting& setting)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, const_cast<std::function<bool(const uint8_t*, size_t)>*>(&sink), PngWriteToSink,
                     PngFlush);
    const int colourType = hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const std::unique_ptr<uint8_t[]> turned = TurnedRow(width, colourType, setting);
    const bool written =
        info && PngWriteImage(png, info, rowAt, width, height, colourType, &settings, &setting, turned.get());
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return written;
}

} // namespace

bool IsPng(const uint8_t* data, size_t size)
{
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

std::unique_ptr<FormatDecoder> MakePngDecoder()
{
    return std::make_unique<PngDecoder>();
}

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
               bool hasAlpha, const ImageEncodeSettings& settings, std::vector<uint8_t>& out,
               const PngSetting& setting)
{
    return EncodePngFrom([&](int32_t y) { return pixels + ptrdiff_t(y) * rowBytes; }, width, height, depth,
                         hasAlpha, settings, out, setting);
}

} // namespace platform::codecs

namespace platform {

bool EncodePngRows(const std::function<const uint8_t*(int32_t)>& rowAt, int32_t width, int32_t height,
                   bool hasAlpha, const ImageEncodeSettings& settings,
                   const std::function<bool(const uint8_t*, size_t)>& sink)
{
    if (width < 1 || height < 1 || !sink)
        return false;
    return codecs::EncodePngToSink(rowAt, width, height, hasAlpha, settings, sink, codecs::kPngWriterSetting);
}

} // namespace platform
