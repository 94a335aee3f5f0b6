// JPEG through libjpeg-turbo: scanlines decoded straight into the target (turned by
// the file's EXIF orientation), and the writer.
//
// libjpeg reports errors through error_exit, which longjmps back to the setjmp of the
// call that failed. Every call that can fail sits in a small function of its own,
// free of C++ objects with destructors, so nothing is skipped when it jumps. Warnings
// that mean missing data (a marker inside the entropy-coded data, the end of the
// input) are errors too: libjpeg would fill the rest of the picture with grey.

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/ImageCodecsInternal.h"

namespace platform::codecs {

namespace {

struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr info, int level)
{
    if (level < 0) {
        const int code = info->err->msg_code;
        if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF || code == JWRN_MUST_RESYNC)
            JpegErrorExit(info);
    }
}

void JpegOutputMessage(j_common_ptr) {}

void QuietErrors(JpegError& error)
{
    jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegEmitMessage;
    error.manager.output_message = JpegOutputMessage;
}

// The EXIF orientation (1..8) of the APP1 markers, 1 when none is given.
int ExifOrientation(jpeg_saved_marker_ptr marker)
{
    for (; marker; marker = marker->next) {
        const uint8_t* d = marker->data;
        const uint32_t n = marker->data_length;
        if (marker->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0)
            continue;
        const uint8_t* tiff = d + 6;
        const uint32_t size = n - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            continue;
        auto u16 = [&](uint32_t at) {
            return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
        };
        auto u32 = [&](uint32_t at) {
            return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
        };
        const uint32_t ifd = u32(4);
        if (ifd > size - 2)
            continue;
        const uint32_t count = u16(ifd);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = ifd + 2 + 12 * i;
            if (entry > size - 12)
                break;
            if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
                const uint32_t value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
    }
    return 1;
}

// Where the decoded rows go, and what is done to them on the way.
struct JpegRows
{
    ImageDecodeTarget* target = nullptr;
    bool noPixels = false; // the target gave none
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    int32_t bytesPerPixel = 4; // of the target
    int orientation = 1;
    bool cmyk = false;   // rows arrive as C, M, Y, K
    bool toGrey = false; // colour rows into a grey target
    uint8_t* temp = nullptr;
    uint8_t* tempGrey = nullptr;
};

// Adobe's CMYK files store the channels inverted, as nearly all CMYK JPEGs do.
void CmykToBgra(uint8_t* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        const uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        p[0] = uint8_t((y * k + 127) / 255);
        p[1] = uint8_t((m * k + 127) / 255);
        p[2] = uint8_t((c * k + 127) / 255);
        p[3] = 255;
    }
}

// Puts decoded row y (width pixels of a width x height picture) where its orientation
// puts it in the target.
void PlaceRow(const JpegRows& rows, const uint8_t* row, int32_t y, int32_t width, int32_t height)
{
    const int32_t bpp = rows.bytesPerPixel;
    // The target position of the row's first pixel (tx, ty) and the step to the next.
    int32_t tx = 0, ty = 0;
    ptrdiff_t step = bpp;
    switch (rows.orientation) {
    case 2:
        tx = width - 1, ty = y, step = -bpp;
        break;
    case 3:
        tx = width - 1, ty = height - 1 - y, step = -bpp;
        break;
    case 4:
        tx = 0, ty = height - 1 - y;
        break;
    case 5:
        tx = y, ty = 0, step = rows.rowBytes;
        break;
    case 6:
        tx = height - 1 - y, ty = 0, step = rows.rowBytes;
        break;
    case 7:
        tx = height - 1 - y, ty = width - 1, step = -ptrdiff_t(rows.rowBytes);
        break;
    case 8:
        tx = y, ty = width - 1, step = -ptrdiff_t(rows.rowBytes);
        break;
    default:
        tx = 0, ty = y;
        break;
    }
    uint8_t* out = rows.base + ptrdiff_t(ty) * rows.rowBytes + ptrdiff_t(tx) * bpp;
    if (bpp == 4) {
        for (int32_t x = 0; x < width; ++x, out += step)
            std::memcpy(out, row + 4 * x, 4);
    } else {
        for (int32_t x = 0; x < width; ++x, out += step)
            *out = row[x];
    }
}

// A source not in memory, read a buffer at a time. At its end it gives libjpeg an
// end-of-image marker after the warning of missing data, which counts as an error,
// as libjpeg's own memory source does.
struct JpegSource
{
    jpeg_source_mgr manager;
    SourceCursor cursor;
    JOCTET buffer[64 * 1024];
};

const JOCTET kJpegEnd[2] = {0xFF, JPEG_EOI};

void JpegSourceStart(j_decompress_ptr) {}

boolean JpegSourceFill(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    const size_t count = source->cursor.Read(source->buffer, sizeof source->buffer);
    if (count == 0) {
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = kJpegEnd;
        source->manager.bytes_in_buffer = sizeof kJpegEnd;
        return TRUE;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void JpegSourceSkip(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= size_t(count);
        return;
    }
    source->cursor.position += uint64_t(count) - source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    JpegSourceFill(info);
}

void JpegSourceEnd(j_decompress_ptr) {}

struct JpegDecoderState
{
    jpeg_decompress_struct info;
    JpegError error;
    bool created = false;
};

bool JpegReadHeader(JpegDecoderState* state, ImageSource* source, JpegSource* streamed)
{
    if (setjmp(state->error.jump))
        return false;
    jpeg_create_decompress(&state->info);
    state->created = true;
    // Bytes in memory are read in place, a file a buffer at a time.
    if (const uint8_t* memory = source->Memory()) {
        jpeg_mem_src(&state->info, memory, static_cast<unsigned long>(source->Size()));
    } else {
        streamed->manager.init_source = JpegSourceStart;
        streamed->manager.fill_input_buffer = JpegSourceFill;
        streamed->manager.skip_input_data = JpegSourceSkip;
        streamed->manager.resync_to_restart = jpeg_resync_to_restart;
        streamed->manager.term_source = JpegSourceEnd;
        streamed->manager.next_input_byte = nullptr;
        streamed->manager.bytes_in_buffer = 0;
        streamed->cursor = {source, 0};
        state->info.src = &streamed->manager;
    }
    jpeg_save_markers(&state->info, JPEG_APP0 + 1, 0xFFFF);
    return jpeg_read_header(&state->info, TRUE) == JPEG_HEADER_OK;
}

bool JpegStart(JpegDecoderState* state, J_COLOR_SPACE out, long memoryLimit)
{
    if (setjmp(state->error.jump))
        return false;
    state->info.out_color_space = out;
    state->info.mem->max_memory_to_use = memoryLimit;
    return jpeg_start_decompress(&state->info) != 0;
}

bool JpegReadRows(JpegDecoderState* state, JpegRows* rows)
{
    if (setjmp(state->error.jump))
        return false;
    jpeg_decompress_struct& info = state->info;
    const int32_t width = int32_t(info.output_width);
    const int32_t height = int32_t(info.output_height);
    const bool direct = rows->orientation == 1 && !rows->cmyk && !rows->toGrey;
    while (info.output_scanline < info.output_height) {
        const int32_t y = int32_t(info.output_scanline);
        // The first row goes through the temporary row: the target's pixels are asked
        // for only once it has decoded, so data that ends within it costs no picture.
        const bool first = !rows->base;
        JSAMPROW row = direct && !first ? rows->base + ptrdiff_t(y) * rows->rowBytes : rows->temp;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (first) {
            rows->base = rows->target->Pixels(rows->rowBytes);
            if (!rows->base) {
                rows->noPixels = true;
                return false;
            }
        }
        if (direct && !first)
            continue;
        if (rows->cmyk)
            CmykToBgra(rows->temp, width);
        const uint8_t* done = rows->temp;
        if (rows->toGrey) {
            GreyFromBgra(rows->temp, rows->tempGrey, width);
            done = rows->tempGrey;
        }
        PlaceRow(*rows, done, y, width, height);
    }
    return true;
}

class JpegDecoder final : public FormatDecoder
{
public:
    JpegDecoder() { QuietErrors(mState.error); }
    ~JpegDecoder() override
    {
        mState.info.err = &mState.error.manager;
        if (mState.created)
            jpeg_destroy_decompress(&mState.info);
    }

    bool Open(ImageSource& source, Header& header) override
    {
        mState.info.err = &mState.error.manager;
        mSize = source.Size();
        if (!source.Memory() && !(mStreamed = std::make_unique<JpegSource>()))
            return false;
        if (!JpegReadHeader(&mState, &source, mStreamed.get()))
            return false;
        const jpeg_decompress_struct& info = mState.info;
        if (info.image_width < 1 || info.image_height < 1)
            return false;
        mOrientation = ExifOrientation(info.marker_list);
        const bool turned = mOrientation >= 5;
        header.width = int32_t(turned ? info.image_height : info.image_width);
        header.height = int32_t(turned ? info.image_width : info.image_height);
        if (info.saw_JFIF_marker && info.density_unit != 0 && info.X_density && info.Y_density) {
            const double toInch = info.density_unit == 2 ? 2.54 : 1.0;
            header.xResolution = DotsPerMeterToInch(double(info.X_density) * toInch / 0.0254);
            header.yResolution = DotsPerMeterToInch(double(info.Y_density) * toInch / 0.0254);
        }
        return true;
    }

    bool Reduce(int32_t minWidth, int32_t minHeight, Header& header) override
    {
        jpeg_decompress_struct& info = mState.info;
        const bool turned = mOrientation >= 5;
        const int64_t w = turned ? info.image_height : info.image_width;
        const int64_t h = turned ? info.image_width : info.image_height;
        // libjpeg's scaled sizes round up: ceil(side / denominator).
        int32_t denominator = 1;
        for (int32_t d : {8, 4, 2}) {
            if ((w + d - 1) / d >= minWidth && (h + d - 1) / d >= minHeight) {
                denominator = d;
                break;
            }
        }
        if (denominator == 1)
            return false;
        info.scale_num = 1;
        info.scale_denom = unsigned(denominator);
        if (setjmp(mState.error.jump))
            return false;
        jpeg_calc_output_dimensions(&info);
        header.width = int32_t(turned ? info.output_height : info.output_width);
        header.height = int32_t(turned ? info.output_width : info.output_height);
        return true;
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header&) override
    {
        const J_COLOR_SPACE source = mState.info.jpeg_color_space;
        JpegRows rows;
        rows.orientation = mOrientation;
        rows.bytesPerPixel = depth / 8;
        rows.cmyk = source == JCS_CMYK || source == JCS_YCCK;
        const bool grey = source == JCS_GRAYSCALE;
        rows.toGrey = depth == 8 && !grey;
        J_COLOR_SPACE out = JCS_EXT_BGRA;
        if (rows.cmyk)
            out = JCS_CMYK;
        else if (depth == 8 && grey)
            out = JCS_GRAYSCALE;
        // A progressive file keeps the coefficients of the whole picture, 128 bytes a
        // block of 8 x 8 samples, and every block takes at least a bit of its data: a
        // file of n bytes can need no more than 1024 n bytes of them (and no picture
        // within the limit more than 8 bytes a pixel). Asking for more is refused
        // before the memory is taken.
        const int64_t coefficients =
            std::min<int64_t>(DecodeLimit() * 8, int64_t(std::min<uint64_t>(mSize, INT64_MAX / 1024)) * 1024);
        const long memoryLimit = long(std::min<int64_t>(coefficients + (int64_t(64) << 20), LONG_MAX));
        if (!JpegStart(&mState, out, memoryLimit))
            return ImageDecodeResult::kDamaged;
        const size_t width = mState.info.output_width;
        mTemp.reset(static_cast<uint8_t*>(std::malloc(width * 5)));
        if (!mTemp)
            return ImageDecodeResult::kOutOfMemory;
        rows.temp = mTemp.get();
        rows.tempGrey = mTemp.get() + width * 4;
        rows.target = &target;
        if (JpegReadRows(&mState, &rows))
            return ImageDecodeResult::kDone;
        return rows.noPixels ? ImageDecodeResult::kOutOfMemory : ImageDecodeResult::kDamaged;
    }

    // A file of one scan decodes a band of block rows at a time: rows of samples for
    // each component before and after upsampling, our own row and, for a file not in
    // memory, a buffer of its bytes (within the fixed allowance). A file of several
    // scans (progressive, or its components in separate scans) keeps the coefficients
    // of the whole picture first: 128 bytes a block of 8 x 8 samples of each
    // component, whatever size it is decoded to.
    int64_t WorkingBytes(int32_t, const Header&) const override
    {
        const jpeg_decompress_struct& info = mState.info;
        int64_t coefficients = 0;
        if (info.progressive_mode || info.comps_in_scan < info.num_components) {
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info& component = info.comp_info[c];
                coefficients = WorkingBytesFor(
                    int64_t(component.width_in_blocks) * component.height_in_blocks, 128 * 16, coefficients);
            }
        }
        // Per component, up to 2 block rows of 8 lines before upsampling and a row
        // group after it, at the picture's full width.
        const int64_t rows =
            WorkingBytesFor(int64_t(info.image_width) * info.num_components, 48 * 16, kFixed);
        return WorkingBytesFor(coefficients, 16, rows);
    }

private:
    static constexpr int64_t kFixed = int64_t(1) << 20;
    struct Free
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    JpegDecoderState mState{};
    std::unique_ptr<JpegSource> mStreamed; // for a source not in memory
    uint64_t mSize = 0;
    int mOrientation = 1;
    std::unique_ptr<uint8_t, Free> mTemp;
};

struct JpegEncoderState
{
    jpeg_compress_struct info;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool JpegCompress(JpegEncoderState* state, const uint8_t* pixels, int32_t width, int32_t height,
                  int32_t rowBytes, int32_t depth, const ImageEncodeSettings* settings)
{
    if (setjmp(state->error.jump))
        return false;
    jpeg_compress_struct& info = state->info;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &state->buffer, &state->size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = depth == 8 ? 1 : 4;
    info.in_color_space = depth == 8 ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(settings->quality, 0, 100), TRUE);
    if (settings->xResolution > 0 && settings->yResolution > 0) {
        info.write_JFIF_header = TRUE;
        info.density_unit = 1;
        info.X_density = UINT16(std::min(settings->xResolution, 65535));
        info.Y_density = UINT16(std::min(settings->yResolution, 65535));
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + ptrdiff_t(info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

bool IsJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::unique_ptr<FormatDecoder> MakeJpegDecoder()
{
    return std::make_unique<JpegDecoder>();
}

bool EncodeJpeg(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                const ImageEncodeSettings& settings, std::vector<uint8_t>& out)
{
    JpegEncoderState state{};
    QuietErrors(state.error);
    state.info.err = &state.error.manager;
    const bool written = JpegCompress(&state, pixels, width, height, rowBytes, depth, &settings);
    jpeg_destroy_compress(&state.info);
    if (written)
        out.insert(out.end(), state.buffer, state.buffer + state.size);
    std::free(state.buffer);
    return written;
}

} // namespace platform::codecs
