#include "platform/ImageCodecs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <openjpeg.h>

#include "platform/ImageCodecsInternal.h"

namespace platform {

namespace {

std::atomic<int64_t> gDecodeLimit{int64_t(32000) * 32000};

// Qt's own limit counts megabytes of the image it allocates; the widest pixels it
// decodes into take 8 bytes (16 bits a channel).
void ApplyQtAllocationLimit()
{
    const int64_t megabytes = (gDecodeLimit.load() * 8 + (1 << 20) - 1) >> 20;
    QImageReader::setAllocationLimit(int(std::min<int64_t>(megabytes, INT_MAX)));
}

bool AboveLimit(int64_t width, int64_t height)
{
    return width * height > gDecodeLimit.load();
}

int InchToDotsPerMeter(int32_t dpi)
{
    return int(std::lround(double(dpi) / 0.0254));
}

// ---- JPEG 2000 through OpenJPEG ---------------------------------------------------------

const uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uint8_t kJ2kSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

// "jp2" for the JPEG 2000 file format, "j2k" for a bare code stream, else empty.
std::string Jpeg2000Kind(const uint8_t* data, size_t size)
{
    if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
        return "jp2";
    if (size >= sizeof kJ2kSignature && std::memcmp(data, kJ2kSignature, sizeof kJ2kSignature) == 0)
        return "j2k";
    return {};
}

void QuietMessage(const char*, void*) {}

void Quiet(opj_codec_t* codec)
{
    opj_set_info_handler(codec, QuietMessage, nullptr);
    opj_set_warning_handler(codec, QuietMessage, nullptr);
    opj_set_error_handler(codec, QuietMessage, nullptr);
}

// A source as OpenJPEG reads it: in order, with skips and seeks.
OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* cursor = static_cast<codecs::SourceCursor*>(user);
    const size_t count = cursor->Read(buffer, n);
    return count == 0 ? OPJ_SIZE_T(-1) : count;
}

OPJ_OFF_T SourceSkip(OPJ_OFF_T n, void* user)
{
    auto* cursor = static_cast<codecs::SourceCursor*>(user);
    if (n < 0) {
        const uint64_t back = std::min<uint64_t>(uint64_t(-(n + 1)) + 1, cursor->position);
        cursor->position -= back;
        return -OPJ_OFF_T(back);
    }
    const uint64_t count = std::min<uint64_t>(uint64_t(n), cursor->Left());
    cursor->position += count;
    return OPJ_OFF_T(count);
}

OPJ_BOOL SourceSeek(OPJ_OFF_T position, void* user)
{
    auto* cursor = static_cast<codecs::SourceCursor*>(user);
    if (position < 0 || uint64_t(position) > cursor->source->Size())
        return OPJ_FALSE;
    cursor->position = uint64_t(position);
    return OPJ_TRUE;
}

// Bytes appended to a vector, which OpenJPEG may go back into to patch box lengths.
struct MemorySink
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    if (sink->position + n > sink->bytes.size())
        sink->bytes.resize(sink->position + n);
    std::memcpy(sink->bytes.data() + sink->position, buffer, n);
    sink->position += n;
    return n;
}

OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    if (n < 0 && size_t(-n) > sink->position)
        return -1;
    sink->position = size_t(OPJ_OFF_T(sink->position) + n);
    if (sink->position > sink->bytes.size())
        sink->bytes.resize(sink->position);
    return n;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T position, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    if (position < 0)
        return OPJ_FALSE;
    sink->position = size_t(position);
    if (sink->position > sink->bytes.size())
        sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

// One component sample as 8 bits.
inline uint8_t Sample8(const opj_image_comp_t& comp, size_t index)
{
    int64_t v = comp.data[index];
    if (comp.sgnd)
        v += int64_t(1) << (comp.prec - 1);
    if (comp.prec > 8)
        v >>= comp.prec - 8;
    else if (comp.prec < 8)
        v = v * 255 / ((int64_t(1) << comp.prec) - 1);
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

} // namespace

void SetImageDecodeLimit(int64_t pixels)
{
    gDecodeLimit.store(pixels > 0 ? pixels : int64_t(32000) * 32000);
    ApplyQtAllocationLimit();
}

int64_t GetImageDecodeLimit()
{
    return gDecodeLimit.load();
}

size_t MemoryImageSource::Read(uint64_t position, void* buffer, size_t n)
{
    if (position >= mSize)
        return 0;
    const size_t count = std::min<uint64_t>(n, mSize - position);
    std::memcpy(buffer, mData + position, count);
    return count;
}

namespace {

// A source as Qt's readers take a device: random access, read where the device's
// position is (unbuffered, so that it is the position read).
class SourceDevice final : public QIODevice
{
public:
    explicit SourceDevice(ImageSource& source) : mSource(source) {}

    bool OpenToRead() { return open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(std::min<uint64_t>(mSource.Size(), INT64_MAX)); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (maxSize <= 0)
            return 0;
        const uint64_t position = uint64_t(pos());
        const size_t count = mSource.Read(position, data, size_t(maxSize));
        // The end of the bytes is the end of the device; a read that fails short of it
        // is an error.
        if (count == 0 && position < mSource.Size())
            return -1;
        return qint64(count);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    ImageSource& mSource;
};

// Up to 16 bytes from the start of a source, where the signatures are.
struct Head
{
    uint8_t bytes[16] = {};
    size_t size = 0;

    explicit Head(ImageSource& source) { size = source.Read(0, bytes, sizeof bytes); }
};

// The format of one of our own readers: by its signature (JPEG 2000, PNG, JPEG, TIFF),
// then TGA by its header; empty for the others.
std::string OwnFormatOf(ImageSource& source, const Head& head)
{
    if (head.size == 0)
        return {};
    std::string kind = Jpeg2000Kind(head.bytes, head.size);
    if (!kind.empty())
        return kind;
    if (codecs::IsPng(head.bytes, head.size))
        return "png";
    if (codecs::IsJpeg(head.bytes, head.size))
        return "jpeg";
    if (codecs::IsTiff(head.bytes, head.size))
        return "tiff";
    return codecs::IsTga(source) ? "tga" : "";
}

// Our own readers' format, else what Qt's readers tell; TGA is ours, so a file Qt alone
// takes for one is no picture.
std::string FormatOf(ImageSource& source, const Head& head)
{
    if (head.size == 0)
        return {};
    std::string own = OwnFormatOf(source, head);
    if (!own.empty())
        return own;
    SourceDevice device(source);
    if (!device.OpenToRead())
        return {};
    const std::string format = QImageReader::imageFormat(&device).toLower().toStdString();
    return format == "tga" ? std::string() : format;
}

} // namespace

std::string IdentifyImageFormat(ImageSource& source)
{
    return FormatOf(source, Head(source));
}

std::string IdentifyImageFormat(const uint8_t* data, size_t size)
{
    MemoryImageSource source(data, size);
    return IdentifyImageFormat(source);
}

namespace codecs {

int64_t DecodeLimit()
{
    return gDecodeLimit.load();
}

int64_t WorkingBytesFor(int64_t pixels, int64_t sixteenthsPerPixel, int64_t fixed)
{
    int64_t bytes = 0;
    if (pixels < 0 || sixteenthsPerPixel < 0 || fixed < 0 ||
        __builtin_mul_overflow(pixels, sixteenthsPerPixel, &bytes) ||
        __builtin_add_overflow(bytes / 16 + (bytes % 16 ? 1 : 0), fixed, &bytes))
        return INT64_MAX;
    return bytes;
}

int32_t DotsPerMeterToInch(double dpm)
{
    return dpm > 0 && dpm < 1e9 ? int32_t(std::lround(dpm * 0.0254)) : 0;
}

void GreyFromBgra(const uint8_t* bgra, uint8_t* grey, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t b = bgra[4 * x], g = bgra[4 * x + 1], r = bgra[4 * x + 2];
        grey[x] = uint8_t((r * 11 + g * 16 + b * 5) / 32);
    }
}

} // namespace codecs

namespace {

using codecs::FormatDecoder;
using codecs::Header;
using codecs::WorkingBytesFor;

// Whether a JPEG 2000 file of the given size can hold a picture of that many pixels.
// OpenJPEG lays out every code-block of a tile and holds 4 bytes a sample before it can
// tell whether the data covers them: a file of a few hundred bytes declaring
// 30000 x 30000 took seconds and hundreds of MB to fail. Lossy JPEG 2000 in use codes
// at 0.01 bit a pixel and more; below 1/512 bit a pixel (4096 pixels a byte) a picture
// is all but blank, and such a file above 4 MP is refused as damaged. Smaller pictures
// pass whatever the file's size, so each byte buys at most 4096 pixels beyond 4 MP.
bool Jpeg2000DataCovers(int64_t pixels, size_t bytes)
{
    constexpr int64_t kPixelsPerByte = 4096;
    constexpr int64_t kAlwaysCovered = int64_t(2048) * 2048;
    return pixels <= kAlwaysCovered || pixels / kPixelsPerByte <= int64_t(bytes);
}

class Jpeg2000Decoder final : public FormatDecoder
{
public:
    explicit Jpeg2000Decoder(bool fileFormat) : mFileFormat(fileFormat) {}
    ~Jpeg2000Decoder() override
    {
        if (mImage)
            opj_image_destroy(mImage);
        if (mCodec)
            opj_destroy_codec(mCodec);
        if (mStream)
            opj_stream_destroy(mStream);
    }

    bool Open(ImageSource& source, Header& header) override
    {
        mSource = {&source, 0};
        const uint64_t size = source.Size();
        mStream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        if (!mStream)
            return false;
        opj_stream_set_user_data(mStream, &mSource, nullptr);
        opj_stream_set_user_data_length(mStream, size);
        opj_stream_set_read_function(mStream, SourceRead);
        opj_stream_set_skip_function(mStream, SourceSkip);
        opj_stream_set_seek_function(mStream, SourceSeek);
        mCodec = opj_create_decompress(mFileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (!mCodec)
            return false;
        Quiet(mCodec);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(mCodec, &parameters) || !opj_read_header(mStream, mCodec, &mImage) || !mImage)
            return false;

        const opj_image_t& image = *mImage;
        if (image.numcomps < 1 || image.numcomps > 4 || image.x1 <= image.x0 || image.y1 <= image.y0)
            return false;
        if (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC ||
            image.color_space == OPJ_CLRSPC_CMYK)
            return false;
        for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
            const opj_image_comp_t& comp = image.comps[c];
            if (comp.dx != 1 || comp.dy != 1 || comp.prec < 1 || comp.prec > 16)
                return false;
        }
        const int64_t w = int64_t(image.x1) - image.x0;
        const int64_t h = int64_t(image.y1) - image.y0;
        if (w > INT32_MAX || h > INT32_MAX || !Jpeg2000DataCovers(w * h, size))
            return false;
        mFileBytes = int64_t(std::min<uint64_t>(size, INT64_MAX));
        header.width = int32_t(w);
        header.height = int32_t(h);
        mComponents = image.numcomps;
        mTilePixels = w * h;
        if (opj_codestream_info_v2_t* info = opj_get_cstr_info(mCodec)) {
            if (info->tdx > 0 && info->tdy > 0)
                mTilePixels = std::min<int64_t>(mTilePixels, int64_t(info->tdx) * info->tdy);
            opj_destroy_cstr_info(&info);
        }
        return true;
    }

    // OpenJPEG holds every sample of the picture as a 32-bit value with the
    // code-blocks' data and the wavelet's rows (measured below 4.5 bytes a sample), and
    // where the picture has several tiles, the samples of the tile it decodes once more;
    // it copies the code stream (at most the file) into its code-blocks.
    int64_t WorkingBytes(int32_t, const Header& header) const override
    {
        const int64_t pixels = int64_t(header.width) * header.height;
        const int64_t samples = pixels * mComponents;
        const int64_t tileSamples = mTilePixels < pixels ? mTilePixels * mComponents : 0;
        return WorkingBytesFor(samples, kSampleSixteenths,
                               WorkingBytesFor(tileSamples, 4 * 16, WorkingBytesFor(mFileBytes, 16, kFixed)));
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) override
    {
        if (!opj_decode(mCodec, mStream, mImage) || !opj_end_decompress(mCodec, mStream))
            return ImageDecodeResult::kDamaged;
        const int32_t width = header.width;
        const int32_t height = header.height;
        const opj_image_t& image = *mImage;
        for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
            const opj_image_comp_t& comp = image.comps[c];
            if (!comp.data || comp.w != OPJ_UINT32(width) || comp.h != OPJ_UINT32(height))
                return ImageDecodeResult::kDamaged;
        }
        int32_t rowBytes = 0;
        uint8_t* pixels = target.Pixels(rowBytes);
        if (!pixels)
            return ImageDecodeResult::kOutOfMemory;
        const OPJ_UINT32 n = image.numcomps;
        const bool colour = n >= 3;
        const bool alpha = n == 2 || n == 4;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + ptrdiff_t(y) * rowBytes;
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                const uint8_t r = Sample8(image.comps[0], i);
                const uint8_t g = colour ? Sample8(image.comps[1], i) : r;
                const uint8_t b = colour ? Sample8(image.comps[2], i) : r;
                const uint8_t a = alpha ? Sample8(image.comps[n - 1], i) : 255;
                if (depth == 32) {
                    row[4 * x] = b;
                    row[4 * x + 1] = g;
                    row[4 * x + 2] = r;
                    row[4 * x + 3] = a;
                } else {
                    row[x] = colour ? uint8_t((r * 11 + g * 16 + b * 5) / 32) : r;
                }
            }
        }
        return ImageDecodeResult::kDone;
    }

private:
    static constexpr int64_t kSampleSixteenths = 5 * 16;
    static constexpr int64_t kFixed = int64_t(4) << 20;
    bool mFileFormat;
    uint32_t mComponents = 0;
    int64_t mTilePixels = 0;
    int64_t mFileBytes = 0;
    codecs::SourceCursor mSource;
    opj_stream_t* mStream = nullptr;
    opj_codec_t* mCodec = nullptr;
    opj_image_t* mImage = nullptr;
};

inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What a BMP's header declares, as Qt reads it: its 40-, 64-, 108- and 124-byte
// headers as the usual kind and every other size as the old 12-byte one (16-bit
// sides, no compression). False for data that is no BMP.
struct BmpHeader
{
    uint64_t offset = 0; // of the pixels
    int64_t width = 0;
    int64_t height = 0; // below 0 for rows from the top
    uint32_t bits = 0;
    uint32_t compression = 0;
};

bool ReadBmpHeader(ImageSource& source, BmpHeader& bmp)
{
    uint8_t data[34] = {};
    const size_t read = source.Read(0, data, sizeof data);
    if (read < 30 || data[0] != 'B' || data[1] != 'M')
        return false;
    bmp.offset = LE32(data + 10);
    const uint32_t headerSize = LE32(data + 14);
    if (headerSize != 40 && headerSize != 64 && headerSize != 108 && headerSize != 124) {
        bmp.width = data[18] | data[19] << 8;
        bmp.height = data[20] | data[21] << 8;
        bmp.bits = uint32_t(data[24] | data[25] << 8);
        return true;
    }
    if (read < 34)
        return false;
    bmp.width = int32_t(LE32(data + 18));
    bmp.height = int32_t(LE32(data + 22));
    bmp.bits = uint32_t(data[28] | data[29] << 8);
    bmp.compression = LE32(data + 30);
    return true;
}

// False for an uncompressed BMP whose pixel rows run past the end of the data: Qt's
// reader would leave the missing rows black and report success.
bool BmpRowsComplete(ImageSource& source)
{
    BmpHeader bmp;
    if (!ReadBmpHeader(source, bmp))
        return false;
    // Run-length and embedded JPEG or PNG data have no fixed length.
    if (bmp.compression != 0 && bmp.compression != 3 && bmp.compression != 6)
        return true;
    const uint64_t size = source.Size();
    const uint64_t rowBytes = (uint64_t(bmp.width < 0 ? -bmp.width : bmp.width) * bmp.bits + 31) / 32 * 4;
    const uint64_t rows = uint64_t(bmp.height < 0 ? -bmp.height : bmp.height);
    // Divided, not multiplied: the header's sides may be large enough to wrap.
    return bmp.offset <= size && (rows == 0 || rowBytes <= (size - bmp.offset) / rows);
}

// Qt's BMP reader refuses a picture of more pixels than this.
constexpr int64_t kQtBmpPixels = int64_t(16384) * 16384;

// Every other format through Qt's readers, which decode into an image of their own
// within Qt's allocation limit; the picture is copied into the target only once it
// has decoded, converted a band of rows at a time, so that it is never held a third
// time.
class QtDecoder final : public FormatDecoder
{
public:
    bool Open(ImageSource& source, Header& header) override
    {
        mFileBytes = int64_t(std::min<uint64_t>(source.Size(), INT64_MAX));
        mDevice = std::make_unique<SourceDevice>(source);
        if (!mDevice->OpenToRead())
            return false;
        // A BMP above what Qt's reader takes is refused by that bound, with the size its
        // header declares (Qt's reader tells none).
        BmpHeader bmp;
        if (ReadBmpHeader(source, bmp) && bmp.width > 0 && bmp.width <= INT32_MAX && bmp.height != 0 &&
            std::abs(bmp.height) <= INT32_MAX && bmp.width * std::abs(bmp.height) > kQtBmpPixels) {
            header.width = int32_t(bmp.width);
            header.height = int32_t(std::abs(bmp.height));
            mPixelBound = kQtBmpPixels;
            mFormat = "bmp";
            return false;
        }
        mReader.setDevice(mDevice.get());
        mReader.setAutoTransform(true);
        if (!mReader.canRead())
            return false;
        mFormat = mReader.format().toLower().toStdString();
        // TGA is read by our own reader; what it refused is no picture.
        if (mFormat == "tga" || (mFormat == "bmp" && !BmpRowsComplete(source)))
            return false;
        QSize pictureSize = mReader.size();
        if (pictureSize.isValid()) {
            // A rotation by a quarter turn swaps the sides of the stored picture.
            if (mReader.transformation() & QImageIOHandler::TransformationRotate90)
                pictureSize.transpose();
        } else {
            // Readers that cannot tell the size without decoding decode here, within
            // Qt's allocation limit.
            if (!mReader.read(&mDecoded))
                return false;
            pictureSize = mDecoded.size();
        }
        header.width = pictureSize.width();
        header.height = pictureSize.height();
        // The bits a pixel of Qt's own image; a reader that cannot tell may decode into
        // the widest (16 bits a channel).
        const QImage::Format decodedFormat = mDecoded.isNull() ? mReader.imageFormat() : mDecoded.format();
        mDecodedBits = decodedFormat == QImage::Format_Invalid
                           ? 64
                           : int32_t(QImage::toPixelFormat(decodedFormat).bitsPerPixel());
        mTurned = mReader.transformation() != QImageIOHandler::TransformationNone;
        return true;
    }

    // Qt's image of the whole picture (rows padded to 4 bytes), twice over for a picture
    // turned as its file asks (the turn makes a new image), and a band of rows for the
    // conversion, which may go through a band of another format on its way; a
    // reader's own rows and tables besides. Two readers take more of their own:
    // libmng keeps a 32-bit copy of its frame, and the XPM reader's texts and colour
    // tables take up to 8 bytes a pixel (measured below 6 on a picture of many colours).
    // And what a reader keeps of the file: the readers measured to read as they go keep
    // none of it, the XPM reader its lines and a table of its colours (measured below 3
    // times the file on noise, where every pixel has a colour of its own), the others
    // (WebP and ICNS read the whole file at once, and readers never measured) the file.
    int64_t WorkingBytes(int32_t, const Header& header) const override
    {
        const int64_t pixels = int64_t(header.width) * header.height;
        const int64_t own = mFormat == "mng" ? 4 * 16 : mFormat == "xpm" ? 8 * 16 : 0;
        const int64_t sixteenths = int64_t(mDecodedBits) * 2 * (mTurned ? 2 : 1) + own;
        const int64_t band = std::min<int64_t>(kBandBytes + int64_t(header.width) * 4, pixels * 4);
        static const char* const kReadAsTheyGo[] = {"bmp", "gif", "ico", "cur", "pbm",
                                                    "pgm", "ppm", "xbm", "wbmp"};
        const bool asTheyGo =
            std::find(std::begin(kReadAsTheyGo), std::end(kReadAsTheyGo), mFormat) != std::end(kReadAsTheyGo);
        const int64_t file = WorkingBytesFor(mFileBytes, asTheyGo ? 0 : mFormat == "xpm" ? 3 * 16 : 16, 0);
        return WorkingBytesFor(pixels, sixteenths,
                               WorkingBytesFor(file, 16, int64_t(header.height) * 4 + 2 * band + kFixed));
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) override
    {
        if (mDecoded.isNull() && !mReader.read(&mDecoded))
            return ImageDecodeResult::kDamaged;
        ImageDecodeResult result = Deliver(depth, target, header);
        mDecoded = QImage();
        return result;
    }

    const std::string& Format() const { return mFormat; }
    int64_t PixelBound() const override { return mPixelBound; }

private:
    static constexpr int64_t kBandBytes = int64_t(4) << 20;
    static constexpr int64_t kFixed = int64_t(1) << 20;

    ImageDecodeResult Deliver(int32_t depth, ImageDecodeTarget& target, Header& header)
    {
        if (mDecoded.width() != header.width || mDecoded.height() != header.height)
            return ImageDecodeResult::kDamaged;
        // A file that records no resolution (or 0) leaves the default of a new QImage,
        // which counts as none.
        static const int defaultDpm = QImage(1, 1, QImage::Format_ARGB32).dotsPerMeterX();
        if (mDecoded.dotsPerMeterX() != defaultDpm)
            header.xResolution = codecs::DotsPerMeterToInch(mDecoded.dotsPerMeterX());
        if (mDecoded.dotsPerMeterY() != defaultDpm)
            header.yResolution = codecs::DotsPerMeterToInch(mDecoded.dotsPerMeterY());
        const QImage::Format format = depth == 32 ? QImage::Format_ARGB32 : QImage::Format_Grayscale8;
        int32_t rowBytes = 0;
        uint8_t* pixels = target.Pixels(rowBytes);
        if (!pixels)
            return ImageDecodeResult::kOutOfMemory;
        const size_t bytes = size_t(header.width) * size_t(depth / 8);
        if (mDecoded.format() == format) {
            for (int32_t y = 0; y < header.height; ++y)
                std::memcpy(pixels + ptrdiff_t(y) * rowBytes, mDecoded.constScanLine(y), bytes);
            return ImageDecodeResult::kDone;
        }
        // Every conversion to these formats is pixel by pixel, so a band of rows
        // converts as the whole picture would.
        const int32_t band =
            int32_t(std::clamp<int64_t>(kBandBytes / (int64_t(header.width) * 4), 1, header.height));
        const QList<QRgb> colours = mDecoded.colorTable();
        for (int32_t y = 0; y < header.height; y += band) {
            const int32_t rows = std::min(band, header.height - y);
            QImage part(mDecoded.constScanLine(y), header.width, rows, mDecoded.bytesPerLine(),
                        mDecoded.format());
            if (!colours.isEmpty())
                part.setColorTable(colours);
            const QImage converted = part.convertToFormat(format);
            if (converted.isNull())
                return ImageDecodeResult::kOutOfMemory;
            for (int32_t r = 0; r < rows; ++r)
                std::memcpy(pixels + ptrdiff_t(y + r) * rowBytes, converted.constScanLine(r), bytes);
        }
        return ImageDecodeResult::kDone;
    }

    std::unique_ptr<SourceDevice> mDevice;
    QImageReader mReader;
    QImage mDecoded;
    std::string mFormat;
    int64_t mFileBytes = 0;
    int64_t mPixelBound = 0;
    int32_t mDecodedBits = 64;
    bool mTurned = false;
};

// A grey target for a decoder that writes B, G, R, A pixels: they go to a block of
// our own, made only when the decoder asks for it, and reach the target as grey.
class GreyFromBgraTarget final : public ImageDecodeTarget
{
public:
    GreyFromBgraTarget(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}
    ~GreyFromBgraTarget() { std::free(mBlock); }

    uint8_t* Pixels(int32_t& rowBytes) override
    {
        rowBytes = mWidth * 4;
        mBlock = static_cast<uint8_t*>(std::malloc(size_t(rowBytes) * size_t(mHeight)));
        return mBlock;
    }

    ImageDecodeResult Deliver(ImageDecodeTarget& target) const
    {
        int32_t rowBytes = 0;
        uint8_t* pixels = target.Pixels(rowBytes);
        if (!pixels)
            return ImageDecodeResult::kOutOfMemory;
        for (int32_t y = 0; y < mHeight; ++y)
            codecs::GreyFromBgra(mBlock + ptrdiff_t(y) * mWidth * 4, pixels + ptrdiff_t(y) * rowBytes,
                                 mWidth);
        return ImageDecodeResult::kDone;
    }

private:
    int32_t mWidth;
    int32_t mHeight;
    uint8_t* mBlock = nullptr;
};

} // namespace

struct ImageDecoder::Impl
{
    std::unique_ptr<MemoryImageSource> memory; // the data of Open(data, size)
    std::unique_ptr<FormatDecoder> decoder;
    Header header;
    bool tooLarge = false;
    int64_t pixelBound = 0;   // the bound a picture too large is above
    bool formatBound = false; // that bound is the format's reader's own
    bool opened = false;
    bool bgraOnly = false; // the decoder writes 32-bit pixels only
    bool decoded = false;
    std::string format;
};

ImageDecoder::ImageDecoder() : mImpl(std::make_unique<Impl>()) {}

ImageDecoder::~ImageDecoder() = default;

bool ImageDecoder::Open(const uint8_t* data, size_t size)
{
    mImpl = std::make_unique<Impl>();
    if (!data || size == 0)
        return false;
    mImpl->memory = std::make_unique<MemoryImageSource>(data, size);
    return OpenSource(*mImpl->memory);
}

bool ImageDecoder::Open(ImageSource& source)
{
    mImpl = std::make_unique<Impl>();
    return OpenSource(source);
}

bool ImageDecoder::OpenSource(ImageSource& source)
{
    Impl& d = *mImpl;
    const Head head(source);
    if (head.size == 0)
        return false;
    ApplyQtAllocationLimit();

    d.format = OwnFormatOf(source, head);
    if (d.format == "jp2" || d.format == "j2k")
        d.decoder = std::make_unique<Jpeg2000Decoder>(d.format == "jp2");
    else if (d.format == "png")
        d.decoder = codecs::MakePngDecoder();
    else if (d.format == "jpeg")
        d.decoder = codecs::MakeJpegDecoder();
    else if (d.format == "tiff")
        d.decoder = codecs::MakeTiffDecoder();
    else if (d.format == "tga")
        d.decoder = codecs::MakeTgaDecoder();
    else
        d.decoder = std::make_unique<QtDecoder>();
    d.bgraOnly = d.format == "tiff";
    const bool opened = d.decoder->Open(source, d.header);
    if (const auto* qt = dynamic_cast<const QtDecoder*>(d.decoder.get()))
        d.format = qt->Format();
    // A reader that refused the picture above a bound of its own told its size.
    if (!opened && d.decoder->PixelBound() > 0 && d.header.width > 0 && d.header.height > 0) {
        d.tooLarge = true;
        d.formatBound = d.decoder->PixelBound() < gDecodeLimit.load();
        d.pixelBound = std::min(d.decoder->PixelBound(), gDecodeLimit.load());
        return false;
    }
    if (!opened)
        return false;
    if (d.header.width < 1 || d.header.height < 1)
        return false;
    if (AboveLimit(d.header.width, d.header.height)) {
        d.tooLarge = true;
        d.pixelBound = gDecodeLimit.load();
        return false;
    }
    d.opened = true;
    return true;
}

int32_t ImageDecoder::Width() const
{
    return mImpl->header.width;
}

int32_t ImageDecoder::Height() const
{
    return mImpl->header.height;
}

bool ImageDecoder::TooLarge() const
{
    return mImpl->tooLarge;
}

int64_t ImageDecoder::PixelBound() const
{
    return mImpl->pixelBound;
}

bool ImageDecoder::FormatBound() const
{
    return mImpl->formatBound;
}

const std::string& ImageDecoder::Format() const
{
    return mImpl->format;
}

int32_t ImageDecoder::XResolution() const
{
    return mImpl->header.xResolution;
}

int32_t ImageDecoder::YResolution() const
{
    return mImpl->header.yResolution;
}

int64_t ImageDecoder::WorkingBytes(int32_t depth) const
{
    const Impl& d = *mImpl;
    if (!d.opened || (depth != 32 && depth != 8))
        return 0;
    int64_t bytes = d.decoder->WorkingBytes(depth == 8 && d.bgraOnly ? 32 : depth, d.header);
    // A codec that writes 32-bit pixels only fills a block of its own for a grey target.
    if (depth == 8 && d.bgraOnly)
        bytes = codecs::WorkingBytesFor(int64_t(d.header.width) * d.header.height, 4 * 16, bytes);
    return bytes;
}

bool ImageDecoder::ReduceTo(int32_t minWidth, int32_t minHeight)
{
    Impl& d = *mImpl;
    if (!d.decoder || d.decoded || d.tooLarge || d.header.width < 1 || minWidth < 1 || minHeight < 1)
        return false;
    return d.decoder->Reduce(minWidth, minHeight, d.header);
}

ImageDecodeResult ImageDecoder::Decode(int32_t depth, ImageDecodeTarget& target)
{
    Impl& d = *mImpl;
    if (!d.decoder || d.decoded || (depth != 32 && depth != 8) || d.header.width < 1 || d.tooLarge)
        return ImageDecodeResult::kDamaged;
    d.decoded = true;
    if (depth == 8 && d.bgraOnly) {
        GreyFromBgraTarget bgra(d.header.width, d.header.height);
        const ImageDecodeResult result = d.decoder->Decode(32, bgra, d.header);
        return result == ImageDecodeResult::kDone ? bgra.Deliver(target) : result;
    }
    return d.decoder->Decode(depth, target, d.header);
}

namespace {

bool EncodeJpeg2000(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                    bool hasAlpha, bool fileFormat, const ImageEncodeSettings& settings,
                    std::vector<uint8_t>& out)
{
    const OPJ_UINT32 n = depth == 8 ? 1 : (hasAlpha ? 4 : 3);
    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    for (OPJ_UINT32 c = 0; c < n; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(width);
        parameters[c].h = OPJ_UINT32(height);
        parameters[c].prec = 8;
        parameters[c].sgnd = 0;
    }
    opj_image_t* image = opj_image_create(n, parameters, n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!image)
        return false;
    struct ImageGuard
    {
        opj_image_t* image;
        ~ImageGuard() { opj_image_destroy(image); }
    } imageGuard{image};
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    if (hasAlpha && n == 4)
        image->comps[3].alpha = 1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + ptrdiff_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (n == 1) {
                image->comps[0].data[i] = row[x];
                continue;
            }
            image->comps[0].data[i] = row[4 * x + 2];
            image->comps[1].data[i] = row[4 * x + 1];
            image->comps[2].data[i] = row[4 * x];
            if (n == 4)
                image->comps[3].data[i] = row[4 * x + 3];
        }
    }

    opj_cparameters_t coding;
    opj_set_default_encoder_parameters(&coding);
    coding.tcp_numlayers = 1;
    coding.cp_disto_alloc = 1;
    const int32_t quality = std::clamp(settings.quality, 0, 100);
    if (quality >= 100) {
        coding.irreversible = 0; // lossless 5/3 wavelet
        coding.tcp_rates[0] = 0;
    } else {
        // Quality 85 compresses about 8.5 to 1, quality 0 about 51 to 1.
        coding.irreversible = 1;
        coding.tcp_rates[0] = 1.0f + float(100 - quality) * 0.5f;
    }
    coding.tcp_mct = n >= 3 ? 1 : 0;
    // Each further resolution level halves the smaller side, which must not vanish.
    int32_t levels = 1;
    for (int32_t side = std::min(width, height); side > 1 && levels < 6; side /= 2)
        ++levels;
    coding.numresolution = levels;

    opj_codec_t* codec = opj_create_compress(fileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!codec)
        return false;
    struct CodecGuard
    {
        opj_codec_t* codec;
        ~CodecGuard() { opj_destroy_codec(codec); }
    } codecGuard{codec};
    Quiet(codec);
    if (!opj_setup_encoder(codec, &coding, image))
        return false;

    MemorySink sink;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!stream)
        return false;
    struct StreamGuard
    {
        opj_stream_t* stream;
        ~StreamGuard() { opj_stream_destroy(stream); }
    } streamGuard{stream};
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
    if (!opj_start_compress(codec, image, stream) || !opj_encode(codec, stream) ||
        !opj_end_compress(codec, stream))
        return false;
    out.insert(out.end(), sink.bytes.begin(), sink.bytes.end());
    return true;
}

} // namespace

bool EncodeImage(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                 bool hasAlpha, std::string_view format, const ImageEncodeSettings& settings,
                 std::vector<uint8_t>& out)
{
    if (!pixels || width < 1 || height < 1 || (depth != 32 && depth != 8) ||
        int64_t(rowBytes) < int64_t(width) * (depth / 8))
        return false;
    std::string name(format);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (depth == 8)
        hasAlpha = false;
    const auto* bytes8 = static_cast<const uint8_t*>(pixels);
    if (name == "png")
        return codecs::EncodePng(bytes8, width, height, rowBytes, depth, hasAlpha, settings, out);
    if (name == "jpeg" || name == "jpg")
        return codecs::EncodeJpeg(bytes8, width, height, rowBytes, depth, settings, out);
    if (name == "tiff" || name == "tif")
        return codecs::EncodeTiff(bytes8, width, height, rowBytes, depth, hasAlpha, settings, out);
    if (name == "jp2" || name == "j2k")
        return EncodeJpeg2000(static_cast<const uint8_t*>(pixels), width, height, rowBytes, depth, hasAlpha,
                              name == "jp2", settings, out);

    // The pixels are wrapped, not copied.
    const QImage::Format pixelFormat =
        depth == 8 ? QImage::Format_Grayscale8 : (hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage image(static_cast<const uchar*>(pixels), width, height, rowBytes, pixelFormat);
    if (image.isNull())
        return false;
    if (settings.xResolution > 0)
        image.setDotsPerMeterX(InchToDotsPerMeter(settings.xResolution));
    if (settings.yResolution > 0)
        image.setDotsPerMeterY(InchToDotsPerMeter(settings.yResolution));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, QByteArray::fromStdString(name));
    if (!writer.canWrite() || !writer.write(image))
        return false;
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(bytes.constData()),
               reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
    return true;
}

std::string ImageWriterForMimeType(std::u16string_view mimeType)
{
    const QByteArray mime =
        QString::fromUtf16(mimeType.data(), qsizetype(mimeType.size())).toLower().toLatin1();
    if (mime == "image/jp2")
        return "jp2";
    // Qt's longest name for the format, as the format list names it ("jpeg", not "jpg").
    QByteArray best;
    for (const QByteArray& name : QImageWriter::imageFormatsForMimeType(mime))
        if (name.size() > best.size())
            best = name;
    return best.toLower().toStdString();
}

std::vector<std::u16string> IdentifyImageMimeTypes(const uint8_t* data, size_t size)
{
    MemoryImageSource source(data, size);
    return IdentifyImageMimeTypes(source);
}

std::vector<std::u16string> IdentifyImageMimeTypes(ImageSource& source)
{
    std::vector<std::u16string> types;
    const std::string format = IdentifyImageFormat(source);
    if (format.empty())
        return types;
    if (format == "jp2" || format == "j2k") {
        types.push_back(u"image/jp2");
        return types;
    }
    if (format == "tga") {
        types.push_back(u"image/x-tga");
        return types;
    }
    for (const QByteArray& mime : QImageReader::supportedMimeTypes()) {
        const QList<QByteArray> names = QImageReader::imageFormatsForMimeType(mime);
        if (names.contains(QByteArray::fromStdString(format))) {
            const QString text = QString::fromLatin1(mime);
            types.emplace_back(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
        }
    }
    return types;
}

} // namespace platform
