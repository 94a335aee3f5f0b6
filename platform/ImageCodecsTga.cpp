// TGA (Truevision) through a reader of our own, as the format allows it: colour-mapped
// (types 1 and 9), true-colour (2 and 10) and grey (3 and 11) pictures, uncompressed
// or run-length coded, whose packets may run on from one row into the next; pixels of
// 15, 16, 24 and 32 bits (true-colour), 8 and 16 bits of index (colour-mapped) and 8
// bits of grey with or without 8 of alpha; colour maps of 15, 16, 24 and 32 bits; the
// image id skipped; rows from the bottom (the default) or the top, from the left or
// the right; with or without the TGA 2.0 footer and its extension area, whose
// attributes type says whether alpha is kept and whether it is premultiplied. Rows are
// decoded straight into the target, a buffer of the file's bytes at a time.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ImageCodecsInternal.h"

namespace platform::codecs {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr size_t kFooterSize = 26;
constexpr size_t kExtensionSize = 495;
// The footer's signature, its terminating NUL included.
const char kSignature[18] = "TRUEVISION-XFILE.";

inline uint16_t LE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum class Kind
{
    kMapped,
    kTrueColour,
    kGrey,
};

// What the alpha bits of the pixels (or of the map's entries) are.
enum class Alpha
{
    kNone, // every pixel opaque
    kStraight,
    kPremultiplied,
};

struct TgaFile
{
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bits = 0;
    uint8_t descriptor = 0;
    bool footer = false; // the TGA 2.0 footer ends the file
    int attributes = -1; // the extension area's attributes type, -1 without one

    Kind kind() const
    {
        const int base = imageType & 7;
        return base == 1 ? Kind::kMapped : base == 2 ? Kind::kTrueColour : Kind::kGrey;
    }
    bool runLength() const { return imageType >= 9; }
    bool fromTop() const { return descriptor & 0x20; }
    bool fromRight() const { return descriptor & 0x10; }
    uint32_t pixelBytes() const { return (bits + 7u) / 8u; }
    uint32_t mapEntryBytes() const { return mapType == 1 ? (mapBits + 7u) / 8u : 0; }
    uint64_t pixelsStart() const
    {
        return kHeaderSize + idLength + uint64_t(mapType == 1 ? mapLength : 0) * mapEntryBytes();
    }
    // Alpha as the extension area tells it (0 none, 1 and 2 data to ignore, 3 alpha, 4
    // premultiplied alpha), else as the descriptor's count of alpha bits does.
    Alpha alpha() const
    {
        if (attributes >= 0)
            return attributes == 3   ? Alpha::kStraight
                   : attributes == 4 ? Alpha::kPremultiplied
                                     : Alpha::kNone;
        return (descriptor & 0x0F) ? Alpha::kStraight : Alpha::kNone;
    }
};

// The header, and the footer and extension area when the file has them. False when
// the header describes no picture the format allows (or the file is shorter than it).
bool ReadTga(ImageSource& source, TgaFile& file)
{
    uint8_t h[kHeaderSize];
    if (source.Read(0, h, sizeof h) != sizeof h)
        return false;
    file.idLength = h[0];
    file.mapType = h[1];
    file.imageType = h[2];
    file.mapFirst = LE16(h + 3);
    file.mapLength = LE16(h + 5);
    file.mapBits = h[7];
    file.width = LE16(h + 12);
    file.height = LE16(h + 14);
    file.bits = h[16];
    file.descriptor = h[17];

    if (file.mapType > 1 || file.width < 1 || file.height < 1 || (file.descriptor & 0xC0))
        return false;
    const uint8_t base = file.imageType & 7;
    if ((file.imageType & ~uint8_t(8)) != base || base < 1 || base > 3)
        return false;
    if (file.mapType == 1 && (file.mapLength < 1 || (file.mapBits != 15 && file.mapBits != 16 &&
                                                     file.mapBits != 24 && file.mapBits != 32)))
        return false;
    switch (file.kind()) {
    case Kind::kMapped:
        if (file.mapType != 1 || (file.bits != 8 && file.bits != 16))
            return false;
        break;
    case Kind::kTrueColour:
        if (file.bits != 15 && file.bits != 16 && file.bits != 24 && file.bits != 32)
            return false;
        break;
    case Kind::kGrey:
        if (file.bits != 8 && file.bits != 16)
            return false;
        break;
    }

    const uint64_t size = source.Size();
    uint8_t footer[kFooterSize];
    if (size >= kHeaderSize + kFooterSize &&
        source.Read(size - kFooterSize, footer, sizeof footer) == sizeof footer &&
        std::memcmp(footer + 8, kSignature, sizeof kSignature) == 0) {
        file.footer = true;
        const uint64_t extension = LE32(footer);
        uint8_t area[kExtensionSize];
        if (extension >= kHeaderSize && extension + kExtensionSize <= size - kFooterSize &&
            source.Read(extension, area, sizeof area) == sizeof area && LE16(area) == kExtensionSize)
            file.attributes = area[kExtensionSize - 1];
    }
    return true;
}

// Whether the file can be a TGA: a TGA 2.0 file by its footer; an older one (no
// signature) only when the five bytes that describe a colour map are 0 where it has
// none, as the format asks, and its data reaches as far as its header says: other
// formats' headers (an icon's, a cursor's) then never read as one.
bool LooksLikeTga(ImageSource& source, const TgaFile& file)
{
    if (file.footer)
        return true;
    if (file.mapType == 0 && (file.mapFirst || file.mapLength || file.mapBits))
        return false;
    const uint64_t pixels = uint64_t(file.width) * file.height;
    const uint64_t data = file.runLength() ? 1 : pixels * file.pixelBytes();
    return source.Size() >= file.pixelsStart() + data;
}

// A buffer of a source's bytes, read in order.
class ByteReader
{
public:
    ByteReader(ImageSource& source, uint64_t position) : mCursor{&source, position} {}

    // The next n bytes: a pointer to them (valid until the next call), or null when the
    // data ends first. n is at most the buffer's size.
    const uint8_t* Take(size_t n)
    {
        if (mEnd - mAt < n) {
            std::memmove(mBuffer.data(), mBuffer.data() + mAt, mEnd - mAt);
            mEnd -= mAt;
            mAt = 0;
            while (mEnd < n) {
                const size_t count = mCursor.Read(mBuffer.data() + mEnd, mBuffer.size() - mEnd);
                if (count == 0)
                    return nullptr;
                mEnd += count;
            }
        }
        const uint8_t* bytes = mBuffer.data() + mAt;
        mAt += n;
        return bytes;
    }

    static constexpr size_t kBufferSize = 64 * 1024;

private:
    SourceCursor mCursor;
    std::vector<uint8_t> mBuffer = std::vector<uint8_t>(kBufferSize);
    size_t mAt = 0;
    size_t mEnd = 0;
};

// A 15- or 16-bit value (A RRRRR GGGGG BBBBB) as B, G, R, A; the top bit is alpha when
// the picture keeps it.
inline uint32_t FromWord(uint16_t v, bool alpha)
{
    const auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
    const uint32_t b = five(v & 31), g = five(v >> 5 & 31), r = five(v >> 10 & 31);
    const uint32_t a = !alpha || (v & 0x8000) ? 255 : 0;
    return b | g << 8 | r << 16 | a << 24;
}

// One entry of the colour map, or one true-colour pixel, of bits bits as B, G, R, A.
inline uint32_t FromColour(const uint8_t* p, int bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16:
        return FromWord(LE16(p), alpha && bits == 16);
    case 24:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
    default:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
               uint32_t(alpha ? p[3] : 255) << 24;
    }
}

void Unpremultiply(uint32_t* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = row[x], a = p >> 24;
        if (a == 0 || a == 255)
            continue;
        uint32_t out = a << 24;
        for (int shift = 0; shift < 24; shift += 8)
            out |= std::min<uint32_t>(255, ((p >> shift & 255) * 255 + a / 2) / a) << shift;
        row[x] = out;
    }
}

class TgaDecoder final : public FormatDecoder
{
public:
    bool Open(ImageSource& source, Header& header) override
    {
        if (!ReadTga(source, mFile) || !LooksLikeTga(source, mFile))
            return false;
        mSource = &source;
        header.width = mFile.width;
        header.height = mFile.height;
        return true;
    }

    ImageDecodeResult Decode(int32_t depth, ImageDecodeTarget& target, Header& header) override
    {
        const int32_t width = header.width;
        const int32_t height = header.height;
        mAlpha = mFile.alpha();
        ByteReader reader(*mSource, kHeaderSize + mFile.idLength);
        if (mFile.mapType == 1 && !ReadMap(reader))
            return ImageDecodeResult::kDamaged;
        std::vector<uint32_t> row(size_t(width), 0);
        uint8_t* base = nullptr;
        int32_t rowBytes = 0;
        for (int32_t r = 0; r < height; ++r) {
            if (!NextRow(reader, row.data(), width))
                return ImageDecodeResult::kDamaged;
            // The target's pixels are asked for only once the first row has decoded, so
            // data that ends within it costs no picture.
            if (!base && !(base = target.Pixels(rowBytes)))
                return ImageDecodeResult::kOutOfMemory;
            if (mFile.fromRight())
                std::reverse(row.begin(), row.end());
            if (mAlpha == Alpha::kPremultiplied)
                Unpremultiply(row.data(), width);
            const int32_t y = mFile.fromTop() ? r : height - 1 - r;
            uint8_t* out = base + ptrdiff_t(y) * rowBytes;
            // B, G, R, A bytes, as the words are stored on this little-endian machine.
            if (depth == 32) {
                std::memcpy(out, row.data(), size_t(width) * 4);
            } else {
                GreyFromBgra(reinterpret_cast<const uint8_t*>(row.data()), out, width);
            }
        }
        return ImageDecodeResult::kDone;
    }

    // A row of 32-bit pixels, the colour map as 32-bit pixels and a buffer of the
    // file's bytes.
    int64_t WorkingBytes(int32_t, const Header& header) const override
    {
        const int64_t map = int64_t(mFile.mapType == 1 ? mFile.mapLength : 0) * 4;
        return WorkingBytesFor(header.width, 4 * 16, map + int64_t(ByteReader::kBufferSize) + kFixed);
    }

private:
    static constexpr int64_t kFixed = int64_t(1) << 20;

    bool ReadMap(ByteReader& reader)
    {
        const uint32_t entry = mFile.mapEntryBytes();
        mMap.resize(mFile.mapLength);
        for (uint32_t i = 0; i < mFile.mapLength; ++i) {
            const uint8_t* p = reader.Take(entry);
            if (!p)
                return false;
            mMap[i] = FromColour(p, mFile.mapBits, mAlpha != Alpha::kNone);
        }
        return true;
    }

    // count pixels of the file's bytes as B, G, R, A words; false for an index outside
    // the colour map.
    bool Convert(const uint8_t* raw, int32_t count, uint32_t* out) const
    {
        const bool alpha = mAlpha != Alpha::kNone;
        switch (mFile.kind()) {
        case Kind::kMapped:
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t index = mFile.bits == 8 ? raw[i] : LE16(raw + 2 * i);
                if (index < mFile.mapFirst || index - mFile.mapFirst >= mMap.size())
                    return false;
                out[i] = mMap[index - mFile.mapFirst];
            }
            return true;
        case Kind::kTrueColour: {
            const uint32_t step = mFile.pixelBytes();
            for (int32_t i = 0; i < count; ++i)
                out[i] = FromColour(raw + step * uint32_t(i), mFile.bits, alpha);
            return true;
        }
        case Kind::kGrey:
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t v = raw[i * (mFile.bits / 8)];
                const uint32_t a = mFile.bits == 16 && alpha ? raw[2 * i + 1] : 255;
                out[i] = v | v << 8 | v << 16 | a << 24;
            }
            return true;
        }
        return false;
    }

    // The next row of the file (in its own order) as B, G, R, A words. Run-length
    // packets carry on from row to row.
    bool NextRow(ByteReader& reader, uint32_t* row, int32_t width)
    {
        const uint32_t bytes = mFile.pixelBytes();
        // At most a buffer's worth of pixels at once.
        const int32_t chunk = int32_t(ByteReader::kBufferSize / bytes);
        if (!mFile.runLength()) {
            for (int32_t x = 0; x < width; x += chunk) {
                const int32_t n = std::min(chunk, width - x);
                const uint8_t* raw = reader.Take(size_t(n) * bytes);
                if (!raw || !Convert(raw, n, row + x))
                    return false;
            }
            return true;
        }
        for (int32_t x = 0; x < width;) {
            if (mLeft == 0) {
                const uint8_t* packet = reader.Take(1);
                if (!packet)
                    return false;
                mRun = *packet & 0x80;
                mLeft = (*packet & 0x7F) + 1;
                if (mRun) {
                    const uint8_t* raw = reader.Take(bytes);
                    if (!raw || !Convert(raw, 1, &mRunPixel))
                        return false;
                }
            }
            const int32_t n = std::min(mLeft, width - x);
            if (mRun) {
                std::fill(row + x, row + x + n, mRunPixel);
            } else {
                const uint8_t* raw = reader.Take(size_t(n) * bytes);
                if (!raw || !Convert(raw, n, row + x))
                    return false;
            }
            x += n;
            mLeft -= n;
        }
        return true;
    }

    ImageSource* mSource = nullptr;
    TgaFile mFile;
    Alpha mAlpha = Alpha::kNone;
    std::vector<uint32_t> mMap;
    // The run-length packet under way: pixels left of it, a run's pixel.
    int32_t mLeft = 0;
    bool mRun = false;
    uint32_t mRunPixel = 0;
};

} // namespace

bool IsTga(ImageSource& source)
{
    TgaFile file;
    return ReadTga(source, file) && LooksLikeTga(source, file);
}

std::unique_ptr<FormatDecoder> MakeTgaDecoder()
{
    return std::make_unique<TgaDecoder>();
}

} // namespace platform::codecs
