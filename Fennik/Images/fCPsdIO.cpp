#include "Fennik/Images/fCPsdIO.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fPString.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

constexpr uint32_t kSignature8BPS = FourCC("8BPS");
constexpr uint32_t kSignature8BIM = FourCC("8BIM");
constexpr int32_t kMaxChannels = 24;
constexpr int32_t kMaxLayerChannels = 1000;
constexpr int32_t kModeGrey = 1;
constexpr int32_t kModeRGB = 3;
constexpr int32_t kThumbnailSide = 112;

// ---- reading ------------------------------------------------------------------------

// Big-endian values from a stream, every byte accounted for: a read that the data cuts
// short fails with kErrStreamReadWrite, and no position ever goes past the end of the
// stream (a memory stream would grow to it).
class PsdIn
{
public:
    explicit PsdIn(fCStream* stream) : mStream(stream), mLength(stream->Length()) {}

    error Bytes(void* buffer, int64_t n)
    {
        if (n <= 0)
            return kNoErr;
        int64_t read = 0;
        error err = mStream->ReadBytes(buffer, n, read);
        if (err)
            return err;
        return read == n ? kNoErr : kErrStreamReadWrite;
    }
    error U8(uint8_t& value) { return Bytes(&value, 1); }
    error U16(uint16_t& value)
    {
        uint8_t b[2];
        error err = Bytes(b, 2);
        value = uint16_t((b[0] << 8) | b[1]);
        return err;
    }
    error I16(int16_t& value)
    {
        uint16_t v = 0;
        error err = U16(v);
        value = int16_t(v);
        return err;
    }
    error U32(uint32_t& value)
    {
        uint8_t b[4];
        error err = Bytes(b, 4);
        value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        return err;
    }
    error I32(int32_t& value)
    {
        uint32_t v = 0;
        error err = U32(v);
        value = int32_t(v);
        return err;
    }

    int64_t Position() { return mStream->GetFilePos(); }
    int64_t Length() const { return mLength; }
    int64_t Left() { return mLength - Position(); }
    // A position outside the stream marks a damaged document.
    error SeekTo(int64_t position)
    {
        if (position < 0 || position > mLength)
            return kErrInvalidFile;
        return position == Position() ? kNoErr : mStream->SetFilePos(position);
    }
    error Skip(int64_t n) { return SeekTo(Position() + n); }

private:
    fCStream* mStream;
    int64_t mLength;
};

// One channel of a layer record.
struct sPsdChannel
{
    int16_t id = 0;
    uint32_t length = 0;
    int64_t position = 0;
};

// A layer record as the walk reads it; nothing is built from it.
struct sPsdLayer
{
    fCRect rect;
    fCArray<sPsdChannel> channels;
    uint32_t blendKey = FourCC("norm");
    int32_t sectionType = 0;
    uint8_t opacity = 255;
    uint8_t flags = 0;
    fCString name;
};

// The additional blocks of a record's extra data, up to end.
error ReadLayerBlocks(PsdIn& in, sPsdLayer& layer, int64_t end)
{
    while (in.Position() < end) {
        const int64_t start = in.Position();
        if (end - start < 12)
            break;
        uint32_t signature = 0, key = 0, length = 0;
        error err = in.U32(signature);
        if (!err)
            err = in.U32(key);
        if (!err)
            err = in.U32(length);
        if (err)
            return err;
        if (signature != kSignature8BIM || int64_t(length) > end - (start + 12))
            break;
        if (key == FourCC("lsct") && length >= 4) {
            uint32_t type = 0;
            if ((err = in.U32(type)))
                return err;
            layer.sectionType = int32_t(type);
            if (length >= 12) {
                uint32_t blendSignature = 0, blendKey = 0;
                if ((err = in.U32(blendSignature)) || (err = in.U32(blendKey)))
                    return err;
                if (blendSignature == kSignature8BIM)
                    layer.blendKey = blendKey;
            }
        } else if (key == FourCC("luni") && length >= 4) {
            uint32_t units = 0;
            if ((err = in.U32(units)))
                return err;
            // A count that does not fit the block leaves the 8-bit name in place.
            if (units <= (length - 4) / 2) {
                CMemBlockT<char16_t> text(units ? units : 1);
                if (!text.data)
                    return kErrOutOfMemory;
                for (uint32_t i = 0; i < units; ++i) {
                    uint16_t unit = 0;
                    if ((err = in.U16(unit)))
                        return err;
                    text.data[i] = char16_t(unit);
                }
                // A name ends at its first 0 unit.
                uint32_t n = 0;
                while (n < units && text.data[n])
                    ++n;
                if (layer.name.Assign(text.data, int32_t(n)))
                    return kErrOutOfMemory;
            }
        }
        if ((err = in.SeekTo(start + 12 + int64_t(length))))
            return err;
    }
    return kNoErr;
}

// Walks the layer records of the layer information; sets transparency when the layer
// count is negative.
error WalkLayerRecords(PsdIn& in, int32_t& transparency)
{
    int16_t count = 0;
    error err = in.I16(count);
    if (err)
        return err;
    int32_t n = count;
    if (n < 0) {
        transparency = 1;
        n = -n;
    }
    fCArray<sPsdLayer> layers;
    for (int32_t i = 0; i < n; ++i) {
        if (layers.SetSize(i + 1, -1))
            return kErrOutOfMemory;
        sPsdLayer& layer = layers[i];
        int32_t top = 0, left = 0, bottom = 0, right = 0;
        if ((err = in.I32(top)) || (err = in.I32(left)) || (err = in.I32(bottom)) || (err = in.I32(right)))
            return err;
        if (top <= bottom && left <= right)
            layer.rect = fCRect(left, top, right, bottom);

        uint16_t channelCount = 0;
        if ((err = in.U16(channelCount)))
            return err;
        if (channelCount > kMaxLayerChannels)
            return kErrInvalidFile;
        if (layer.channels.SetSize(channelCount, -1))
            return kErrOutOfMemory;
        for (sPsdChannel& channel : layer.channels) {
            if ((err = in.I16(channel.id)) || (err = in.U32(channel.length)))
                return err;
            if (int64_t(channel.length) > in.Length())
                return kErrInvalidFile;
        }

        uint32_t signature = 0;
        if ((err = in.U32(signature)))
            return err;
        if (signature != kSignature8BIM)
            return kNoErr;
        uint8_t clipping = 0, filler = 0;
        uint32_t extraLength = 0;
        if ((err = in.U32(layer.blendKey)) || (err = in.U8(layer.opacity)) || (err = in.U8(clipping)) ||
            (err = in.U8(layer.flags)) || (err = in.U8(filler)) || (err = in.U32(extraLength)))
            return err;
        const int64_t extraStart = in.Position();
        const int64_t extraEnd = extraStart + int64_t(extraLength);
        if (extraEnd > in.Length())
            return kErrInvalidFile;

        uint32_t length = 0;
        if ((err = in.U32(length)) || (err = in.Skip(length))) // layer mask data
            return err;
        if ((err = in.U32(length)) || (err = in.Skip(length))) // blending ranges
            return err;
        // A count byte, up to 255 bytes of text and the terminator PStringToCString writes.
        uint8_t name[257];
        if ((err = in.U8(name[0])) || (err = in.Bytes(name + 1, name[0])))
            return err;
        const int32_t nameBytes = 1 + name[0];
        if ((err = in.Skip(((nameBytes + 3) & ~3) - nameBytes)))
            return err;
        name[nameBytes] = 0;
        if (layer.name.Assign(reinterpret_cast<const char*>(PStringToCString(name))))
            return kErrOutOfMemory;

        if ((err = ReadLayerBlocks(in, layer, extraEnd)) || (err = in.SeekTo(extraEnd)))
            return err;
    }
    return kNoErr;
}

// Decodes one PackBits row of count bytes into out (size bytes). Runs count bytes, for
// 16-bit documents too (the high and low bytes of their samples are coded as a byte
// row). kErrStreamReadWrite for a run past either end and for a row its runs do not
// fill.
error UnpackBitsRow(const uint8_t* in, int32_t count, uint8_t* out, int32_t size)
{
    int32_t i = 0, o = 0;
    while (i < count) {
        const int32_t n = int8_t(in[i++]);
        if (n >= 0) {
            const int32_t length = n + 1;
            if (length > count - i || length > size - o)
                return kErrStreamReadWrite;
            std::memcpy(out + o, in + i, size_t(length));
            i += length;
            o += length;
        } else if (n != -128) {
            const int32_t length = 1 - n;
            if (i >= count || length > size - o)
                return kErrStreamReadWrite;
            std::memset(out + o, in[i++], size_t(length));
            o += length;
        }
    }
    return o == size ? kNoErr : kErrStreamReadWrite;
}

// Stores one row of channel samples (the first byte of each sample) into the image.
// role: 0 grey, 1 red, 2 green, 3 blue, 4 transparency.
void StoreRow32(CPixel* row, const uint8_t* samples, int32_t step, int32_t width, int32_t role, bool packed)
{
    switch (role) {
    case 0:
        for (int32_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u + uint32_t(samples[x * step]) * 0x010101u;
        break;
    case 1: {
        const uint32_t alpha = packed ? 0xFF000000u : 0;
        for (int32_t x = 0; x < width; ++x)
            row[x] = (uint32_t(row[x]) & 0xFF00FFFFu) | alpha | (uint32_t(samples[x * step]) << 16);
        break;
    }
    case 2:
        for (int32_t x = 0; x < width; ++x)
            row[x] = (uint32_t(row[x]) & 0xFFFF00FFu) | (uint32_t(samples[x * step]) << 8);
        break;
    case 3:
        for (int32_t x = 0; x < width; ++x)
            row[x] = (uint32_t(row[x]) & 0xFFFFFF00u) | uint32_t(samples[x * step]);
        break;
    default:
        for (int32_t x = 0; x < width; ++x)
            row[x] = (uint32_t(row[x]) & 0x00FFFFFFu) | (uint32_t(samples[x * step]) << 24);
        break;
    }
}

// Into grey: red is stored, green and blue are averaged in; transparency is dropped.
void StoreRow8(uint8_t* row, const uint8_t* samples, int32_t step, int32_t width, int32_t role)
{
    switch (role) {
    case 0:
    case 1:
        for (int32_t x = 0; x < width; ++x)
            row[x] = samples[x * step];
        break;
    case 2:
        for (int32_t x = 0; x < width; ++x)
            row[x] = uint8_t((row[x] + samples[x * step]) / 2);
        break;
    case 3:
        for (int32_t x = 0; x < width; ++x)
            row[x] = uint8_t((2 * row[x] + samples[x * step]) / 3);
        break;
    default:
        break;
    }
}

// The merged picture of a document with transparency holds its colour blended with
// white where alpha is partial, as every program that reads it expects:
// stored = c·a/255 + 255·(1 − a/255), and back c = (stored − 255 + a)·255/a. Alpha 0
// and 255 keep the colour as it is.
inline uint8_t MatteWithWhite(uint32_t c, uint32_t a)
{
    if (a == 0 || a == 255)
        return uint8_t(c);
    return uint8_t((c * a + 255 * (255 - a) + 127) / 255);
}

inline uint8_t UnmatteFromWhite(uint32_t stored, uint32_t a)
{
    if (a == 0 || a == 255)
        return uint8_t(stored);
    const int32_t v = (int32_t(stored) - 255 + int32_t(a)) * 255;
    if (v <= 0)
        return 0;
    return uint8_t(std::min<int32_t>(255, (v + int32_t(a) / 2) / int32_t(a)));
}

void UnmatteRow(CPixel* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        const uint32_t a = p >> 24;
        if (a == 0 || a == 255)
            continue;
        row[x] = (a << 24) | uint32_t(UnmatteFromWhite((p >> 16) & 0xFF, a)) << 16 |
                 uint32_t(UnmatteFromWhite((p >> 8) & 0xFF, a)) << 8 | UnmatteFromWhite(p & 0xFF, a);
    }
}

constexpr uint16_t kResourceVersionInfo = 1057;

// Walks the image resources up to end and tells whether the version information says
// the document holds a real merged picture (documents without one hold white there).
// A block that does not fit ends the walk: the resources are not needed otherwise.
error HasRealMergedPicture(PsdIn& in, int64_t end, bool& merged)
{
    merged = true;
    while (end - in.Position() >= 12) {
        uint32_t signature = 0;
        uint16_t id = 0;
        uint8_t nameLength = 0;
        error err = in.U32(signature);
        if (!err)
            err = in.U16(id);
        if (!err)
            err = in.U8(nameLength);
        if (err)
            return err;
        if (signature != kSignature8BIM)
            break;
        // The name with its length byte is padded to an even length.
        const int64_t nameBytes = (1 + int64_t(nameLength) + 1) & ~int64_t(1);
        if (end - in.Position() < nameBytes - 1 + 4)
            break;
        uint32_t size = 0;
        if ((err = in.Skip(nameBytes - 1)) || (err = in.U32(size)))
            return err;
        const int64_t dataEnd = in.Position() + int64_t(size);
        if (dataEnd > end)
            break;
        if (id == kResourceVersionInfo && size >= 5) {
            uint32_t version = 0;
            uint8_t hasMerged = 1;
            if ((err = in.U32(version)) || (err = in.U8(hasMerged)))
                return err;
            merged = hasMerged != 0;
        }
        if ((err = in.SeekTo(std::min(end, dataEnd + (int64_t(size) & 1)))))
            return err;
    }
    return kNoErr;
}

struct sPsdHeader
{
    int32_t channels = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t depth = 0;
    int32_t mode = 0;
};

// The merged picture: the colour channels, then transparency when used.
error ReadMergedImage(PsdIn& in, CImageBase* image, const sPsdHeader& header, int32_t transparency)
{
    const bool into32 = image->GetDepth() == 32;
    const int32_t used = header.mode + (transparency ? 1 : 0);
    const int32_t bytesPerSample = header.depth / 8;
    const int32_t rowBytes = header.columns * bytesPerSample;

    uint16_t compression = 0;
    error err = in.U16(compression);
    if (err)
        return err;

    // ZIP-coded merged data (with or without prediction) is not read; other values are
    // not a compression at all.
    if (compression == 2 || compression == 3)
        return kErrNotImplemented;
    if (compression > 3)
        return kErrInvalidFile;

    // Everything the picture needs must be in the stream before its pixels are made.
    CMemBlockT<uint16_t> counts;
    if (compression == 0) {
        if (in.Left() < int64_t(used) * header.rows * rowBytes)
            return kErrStreamReadWrite;
    } else if (compression == 1) {
        const int64_t total = int64_t(header.channels) * header.rows;
        if (in.Left() < 2 * total)
            return kErrStreamReadWrite;
        if (counts.Resize(uint32_t(total), 0) == 0)
            return kErrOutOfMemory;
        CMemBlock table{uint32_t(2 * total)};
        if (!table.data)
            return kErrOutOfMemory;
        if ((err = in.Bytes(table.data, 2 * total)))
            return err;
        int64_t sum = 0;
        for (int64_t i = 0; i < total; ++i) {
            counts.data[i] = uint16_t((table.data[2 * i] << 8) | table.data[2 * i + 1]);
            if (i < int64_t(used) * header.rows)
                sum += counts.data[i];
        }
        // A run covers at most 128 bytes of a row in 2 bytes of data: rows coded in
        // fewer cannot be complete, so a short file never sizes a large picture.
        const int64_t least = int64_t(used) * header.rows * 2 * ((int64_t(rowBytes) + 127) / 128);
        if (in.Left() < sum || sum < least)
            return kErrStreamReadWrite;
    }

    if ((err = CheckImagePixelLimit(header.columns, header.rows)))
        return err;
    if ((err = image->SetSize(header.columns, header.rows)))
        return err;
    CImNav nav32(into32 ? image : nullptr);
    CImNav8 nav8(into32 ? nullptr : image);
    const CImNavBase& nav = into32 ? static_cast<CImNavBase&>(nav32) : nav8;
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    if (into32 && !transparency)
        nav32.Fill(CPixel(0xFF000000u));

    CMemBlock row{uint32_t(rowBytes)};
    CMemBlock packed{compression == 1 ? 65535u : 0u};
    if (!row.data || (compression == 1 && !packed.data))
        return kErrOutOfMemory;
    for (int32_t channel = 0; channel < used; ++channel) {
        // 0 grey, 1..3 red, green, blue, 4 transparency.
        const int32_t role = channel == header.mode ? 4 : (header.mode == kModeGrey ? 0 : channel + 1);
        for (int32_t y = 0; y < header.rows; ++y) {
            if (compression == 0) {
                err = in.Bytes(row.data, rowBytes);
            } else {
                const int32_t count = counts.data[int64_t(channel) * header.rows + y];
                err = in.Bytes(packed.data, count);
                if (!err)
                    err = UnpackBitsRow(packed.data, count, row.data, rowBytes);
            }
            if (err)
                return err;
            if (into32)
                StoreRow32(reinterpret_cast<CPixel*>(nav.RowAddress(y)), row.data, bytesPerSample,
                           header.columns, role, compression == 1);
            else
                StoreRow8(nav.RowAddress(y), row.data, bytesPerSample, header.columns, role);
        }
    }
    if (into32 && transparency)
        for (int32_t y = 0; y < header.rows; ++y)
            UnmatteRow(nav32.Row(y), header.columns);
    return kNoErr;
}

// ---- writing ------------------------------------------------------------------------

// Big-endian values into a stream; the first failure sticks.
class PsdOut
{
public:
    explicit PsdOut(fCStream* stream) : mStream(stream) {}

    error Bytes(const void* data, int64_t n)
    {
        if (!mError && n > 0)
            mError = mStream->WriteBytes(data, n);
        return mError;
    }
    error U8(uint8_t value) { return Bytes(&value, 1); }
    error U16(uint16_t value)
    {
        const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
        return Bytes(b, 2);
    }
    error U32(uint32_t value)
    {
        const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
        return Bytes(b, 4);
    }
    error Zeros(int32_t n)
    {
        const uint8_t zeros[8] = {};
        return Bytes(zeros, n);
    }
    int64_t Position() { return mStream->GetFilePos(); }
    // Writes a 32-bit value at an earlier position and comes back to the end.
    error PatchU32(int64_t at, uint32_t value)
    {
        if (mError)
            return mError;
        const int64_t end = Position();
        if ((mError = mStream->SetFilePos(at)))
            return mError;
        U32(value);
        if (!mError)
            mError = mStream->SetFilePos(end);
        return mError;
    }
    error Fail(error err)
    {
        if (!mError)
            mError = err;
        return mError;
    }
    error Result() const { return mError; }

private:
    fCStream* mStream;
    error mError = kNoErr;
};

// The samples of one channel of the image, a row at a time. shift picks the byte of a
// CPixel (24 transparency, 16 red, 8 green, 0 blue); grey rows are taken as they are.
// matte: colour is blended with white where alpha is partial (the merged picture).
class ChannelRows
{
public:
    ChannelRows(const CImNavBase& nav, bool rgb, bool matte = false) : mNav(nav), mRGB(rgb), mMatte(matte) {}

    const uint8_t* Row(int32_t y, int32_t shift, uint8_t* buffer) const
    {
        if (!mRGB)
            return mNav.RowAddress(y);
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(mNav.RowAddress(y));
        if (mMatte && shift != 24) {
            for (int32_t x = 0; x < mNav.mWidth; ++x)
                buffer[x] = MatteWithWhite((pixels[x] >> shift) & 0xFF, pixels[x] >> 24);
            return buffer;
        }
        for (int32_t x = 0; x < mNav.mWidth; ++x)
            buffer[x] = uint8_t(pixels[x] >> shift);
        return buffer;
    }

private:
    const CImNavBase& mNav;
    bool mRGB;
    bool mMatte;
};

// A memory stream whose first block could not be made cannot take a byte.
error Ready(fCMemFile& stream)
{
    return stream.IsOpen() ? kNoErr : kErrOutOfMemory;
}

// One image resource of a memory stream's bytes, padded to an even length.
error WriteImageResource(PsdOut& out, uint16_t id, fCMemFile& data)
{
    const int64_t size = data.GetSize();
    const int64_t padded = size + (size & 1);
    if (padded > int64_t(UINT32_MAX))
        return out.Fail(kErrBadParam);
    out.U32(kSignature8BIM);
    out.U16(id);
    out.U16(0);
    out.U32(uint32_t(padded));
    out.Bytes(data.GetData(), size);
    return out.Zeros(int32_t(padded - size));
}

// Resource 1036: a JPEG thumbnail of at most 112 pixels a side.
error WriteThumbnail(fCMemFile& data, CImageBase* image)
{
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    const float scale = std::min(float(kThumbnailSide) / float(height), float(kThumbnailSide) / float(width));
    // A sliver of an image keeps at least one pixel across.
    const int32_t thumbWidth = std::max(1, RoundHalfAway(scale * float(width)));
    const int32_t thumbHeight = std::max(1, RoundHalfAway(scale * float(height)));
    CImage thumbnail(thumbWidth, thumbHeight);
    if (!thumbnail.IsAllocated())
        return kErrOutOfMemory;
    error err = ScaleImage(&thumbnail, image, 1);
    if (err)
        return err;
    fCMemFile jpeg;
    const fCString format(u"JPG");
    if (format.GetLength() == 0)
        return kErrOutOfMemory;
    if ((err = Ready(jpeg)) || (err = Ready(data)) ||
        (err = SaveImage(&jpeg, &thumbnail, format, &gImageSaveSettings)))
        return err;
    const int64_t jpegSize = jpeg.GetSize();
    const uint32_t rowBytes = (24u * uint32_t(thumbWidth) + 31u) / 32u * 4u;
    PsdOut out(&data);
    out.U32(1); // JPEG RGB
    out.U32(uint32_t(thumbWidth));
    out.U32(uint32_t(thumbHeight));
    out.U32(rowBytes);
    out.U32(rowBytes * uint32_t(thumbHeight));
    out.U32(uint32_t(jpegSize));
    out.U16(24);
    out.U16(1);
    return out.Bytes(jpeg.GetData(), jpegSize);
}

error WriteImageResources(PsdOut& out, CImageBase* image, const sPsdResolution& resolution)
{
    fCMemFile section;
    if (Ready(section))
        return out.Fail(kErrOutOfMemory);
    PsdOut resources(&section);
    {
        fCMemFile data;
        if (Ready(data))
            return out.Fail(kErrOutOfMemory);
        PsdOut block(&data);
        block.U32(uint32_t(resolution.hRes));
        block.U16(uint16_t(resolution.hResUnit));
        block.U16(uint16_t(resolution.widthUnit));
        block.U32(uint32_t(resolution.vRes));
        block.U16(uint16_t(resolution.vResUnit));
        block.U16(uint16_t(resolution.heightUnit));
        if (block.Result() || WriteImageResource(resources, 1005, data))
            return out.Fail(block.Result() ? block.Result() : resources.Result());
    }
    {
        fCMemFile data;
        if (Ready(data))
            return out.Fail(kErrOutOfMemory);
        PsdOut block(&data);
        block.U32(30); // global lighting angle
        if (block.Result() || WriteImageResource(resources, 1037, data))
            return out.Fail(block.Result() ? block.Result() : resources.Result());
    }
    {
        fCMemFile data;
        if (Ready(data))
            return out.Fail(kErrOutOfMemory);
        PsdOut block(&data);
        block.U8(0);
        if (block.Result() || WriteImageResource(resources, 1034, data))
            return out.Fail(block.Result() ? block.Result() : resources.Result());
    }
    {
        fCMemFile data;
        error err = WriteThumbnail(data, image);
        if (err || WriteImageResource(resources, 1036, data))
            return out.Fail(err ? err : resources.Result());
    }
    out.U32(uint32_t(section.GetSize()));
    return out.Bytes(section.GetData(), section.GetSize());
}

// The coded lengths of every row of one channel into counts; their sum.
int64_t CountChannel(const ChannelRows& rows, int32_t shift, int32_t width, int32_t height, uint16_t* counts,
                     uint8_t* buffer)
{
    int64_t sum = 0;
    for (int32_t y = 0; y < height; ++y) {
        counts[y] = uint16_t(PackBitsCodedLength(rows.Row(y, shift, buffer), width));
        sum += counts[y];
    }
    return sum;
}

// The rows of one channel, coded by the given counts or raw when counts is null.
error WriteChannelRows(PsdOut& out, const ChannelRows& rows, int32_t shift, int32_t width, int32_t height,
                       const uint16_t* counts, uint8_t* buffer, uint8_t* packed)
{
    for (int32_t y = 0; y < height && !out.Result(); ++y) {
        const uint8_t* samples = rows.Row(y, shift, buffer);
        if (counts) {
            PackBitsRow(samples, width, packed);
            out.Bytes(packed, counts[y]);
        } else {
            out.Bytes(samples, width);
        }
    }
    return out.Result();
}

error WriteCounts(PsdOut& out, const uint16_t* counts, int64_t n)
{
    for (int64_t i = 0; i < n && !out.Result(); ++i)
        out.U16(counts[i]);
    return out.Result();
}

// The layer "Background " with its four channels (transparency, red, green, blue).
error WriteLayer(PsdOut& out, const ChannelRows& rows, int32_t width, int32_t height, uint8_t* buffer,
                 uint8_t* packed)
{
    static const int16_t kIds[4] = {-1, 0, 1, 2};
    static const int32_t kShifts[4] = {24, 16, 8, 0};
    out.U32(0);
    out.U32(0);
    out.U32(uint32_t(height));
    out.U32(uint32_t(width));
    out.U16(4);
    int64_t lengthFields[4];
    for (int32_t c = 0; c < 4; ++c) {
        out.U16(uint16_t(kIds[c]));
        lengthFields[c] = out.Position();
        out.U32(0);
    }
    out.U32(kSignature8BIM);
    out.U32(FourCC("norm"));
    out.U8(255); // opacity
    out.U8(0);   // clipping
    out.U8(8);   // flags
    out.U8(0);   // filler
    out.U32(20); // extra data
    out.U32(0);  // layer mask data
    out.U32(0);  // blending ranges
    out.U8(11);
    out.Bytes("Background ", 11);

    CMemBlockT<uint16_t> counts{uint32_t(height)};
    if (!counts.data)
        return out.Fail(kErrOutOfMemory);
    const int64_t rawSize = int64_t(width) * height;
    for (int32_t c = 0; c < 4 && !out.Result(); ++c) {
        const int64_t codedSize =
            2 * int64_t(height) + CountChannel(rows, kShifts[c], width, height, counts.data, buffer);
        const bool coded = codedSize < rawSize;
        const int64_t length = (coded ? codedSize : rawSize) + 2;
        if (length > int64_t(UINT32_MAX))
            return out.Fail(kErrBadParam);
        out.PatchU32(lengthFields[c], uint32_t(length));
        out.U16(coded ? 1 : 0);
        if (coded)
            WriteCounts(out, counts.data, height);
        WriteChannelRows(out, rows, kShifts[c], width, height, coded ? counts.data : nullptr, buffer, packed);
    }
    return out.Result();
}

error WriteMergedImage(PsdOut& out, const ChannelRows& rows, int32_t channels, bool rgb, int32_t width,
                       int32_t height, uint8_t* buffer, uint8_t* packed)
{
    static const int32_t kShifts[4] = {16, 8, 0, 24};
    const int64_t perChannel = height;
    CMemBlockT<uint16_t> counts{uint32_t(channels * perChannel)};
    if (!counts.data)
        return out.Fail(kErrOutOfMemory);
    int64_t coded = 2 * int64_t(channels) * height;
    for (int32_t c = 0; c < channels; ++c)
        coded +=
            CountChannel(rows, rgb ? kShifts[c] : 0, width, height, counts.data + c * perChannel, buffer);
    const bool raw = coded >= int64_t(channels) * height * width;
    out.U16(raw ? 0 : 1);
    if (!raw)
        WriteCounts(out, counts.data, int64_t(channels) * perChannel);
    for (int32_t c = 0; c < channels && !out.Result(); ++c)
        WriteChannelRows(out, rows, rgb ? kShifts[c] : 0, width, height,
                         raw ? nullptr : counts.data + c * perChannel, buffer, packed);
    return out.Result();
}

} // namespace

int32_t PackBitsCodedLength(const uint8_t* samples, int32_t n)
{
    int32_t length = 0;
    int32_t i = 0;
    while (i < n) {
        if (i == n - 1) {
            length += 2;
            i += 1;
        } else if (samples[i + 1] == samples[i]) {
            int32_t run = 2;
            while (i + run < n && run < 127 && samples[i + run] == samples[i])
                ++run;
            length += 2;
            i += run;
        } else {
            int32_t run = 2;
            while (i + run < n && run < 127 && samples[i + run - 1] != samples[i + run])
                ++run;
            length += run + 1;
            i += run;
        }
    }
    return length;
}

void PackBitsRow(const uint8_t* samples, int32_t n, uint8_t* out)
{
    int32_t i = 0;
    while (i < n) {
        if (i == n - 1) {
            *out++ = 0;
            *out++ = samples[i];
            i += 1;
        } else if (samples[i + 1] == samples[i]) {
            int32_t run = 2;
            while (i + run < n && run < 127 && samples[i + run] == samples[i])
                ++run;
            *out++ = uint8_t(1 - run);
            *out++ = samples[i];
            i += run;
        } else {
            int32_t run = 2;
            while (i + run < n && run < 127 && samples[i + run - 1] != samples[i + run])
                ++run;
            *out++ = uint8_t(run - 1);
            std::memcpy(out, samples + i, size_t(run));
            out += run;
            i += run;
        }
    }
}

error fCPsdIO::Read(fCStream* stream, CImageBase* image)
{
    if (!image || !stream || (image->GetDepth() != 32 && image->GetDepth() != 8))
        return kErrBadParam;
    PsdIn in(stream);

    uint32_t signature = 0;
    uint16_t version = 0, channels = 0, depth = 0, mode = 0;
    int32_t rows = 0, columns = 0;
    uint8_t reserved[6];
    error err = in.U32(signature);
    if (err)
        return err;
    if (signature != kSignature8BPS)
        return kErrInvalidFile;
    if ((err = in.U16(version)))
        return err;
    if (version != 1)
        return kErrInvalidFile;
    if ((err = in.Bytes(reserved, 6)) || (err = in.U16(channels)) || (err = in.I32(rows)) ||
        (err = in.I32(columns)) || (err = in.U16(depth)) || (err = in.U16(mode)))
        return err;
    if (mode != kModeGrey && mode != kModeRGB)
        return kErrNotImplemented;
    if (depth != 8 && depth != 16)
        return kErrNotImplemented;
    if (rows > kPsdMaxSide || columns > kPsdMaxSide)
        return kErrInvalidFile;
    if (rows < 1 || columns < 1)
        return kErrNotImplemented;
    // The merged data holds a row table for every channel of the header, and the
    // colour channels are read from it: a header with fewer cannot be read.
    if (channels > kMaxChannels || channels < mode)
        return kErrInvalidFile;

    uint32_t length = 0;
    if ((err = in.U32(length)) || (err = in.Skip(length))) // colour mode data
        return err;
    if ((err = in.U32(length))) // image resources
        return err;
    const int64_t resourcesEnd = in.Position() + int64_t(length);
    if (resourcesEnd > in.Length())
        return kErrInvalidFile;
    bool merged = true;
    if ((err = HasRealMergedPicture(in, resourcesEnd, merged)) || (err = in.SeekTo(resourcesEnd)))
        return err;
    if (!merged)
        return kErrNotImplemented;

    uint32_t layerAndMaskLength = 0;
    if ((err = in.U32(layerAndMaskLength)))
        return err;
    const int64_t layerAndMaskEnd = in.Position() + int64_t(layerAndMaskLength);
    if (layerAndMaskEnd > in.Length())
        return kErrInvalidFile;
    int32_t transparency = 0;
    if (layerAndMaskLength != 0 && image->GetDepth() == 32) {
        uint32_t layerInfoLength = 0;
        if ((err = in.U32(layerInfoLength)))
            return err;
        const int64_t layerInfoEnd = in.Position() + int64_t(layerInfoLength);
        if (layerInfoLength != 0) {
            if ((err = WalkLayerRecords(in, transparency)) || (err = in.SeekTo(layerInfoEnd)))
                return err;
        }
    }
    if ((err = in.SeekTo(layerAndMaskEnd)))
        return err;

    // Transparency needs a channel beyond the colour ones; without one the document is opaque.
    if (channels <= mode)
        transparency = 0;
    sPsdHeader header;
    header.channels = channels;
    header.rows = rows;
    header.columns = columns;
    header.depth = depth;
    header.mode = mode;
    return ReadMergedImage(in, image, header, transparency);
}

error fCPsdIO::Write(fCStream* stream, CImageBase* image, const sPsdResolution* resolution)
{
    if (!image || !image->IsAllocated())
        return kNoErr;
    if (!stream || image->IsCompressed() || (image->GetDepth() != 32 && image->GetDepth() != 8))
        return kErrBadParam;
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    if (width < 1 || height < 1 || width > kPsdMaxSide || height > kPsdMaxSide)
        return kErrBadParam;
    const sPsdResolution defaults;
    if (!resolution)
        resolution = &defaults;

    const bool rgb = image->GetDepth() == 32;
    CImNav nav32(rgb ? image : nullptr);
    CImNav8 nav8(rgb ? nullptr : image);
    const CImNavBase& nav = rgb ? static_cast<CImNavBase&>(nav32) : nav8;
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const bool transparency = rgb && nav32.HasTransparency();
    const int32_t channels = rgb ? (transparency ? 4 : 3) : 1;

    // A row of samples, and one coded row: at worst literal runs of two samples, three
    // bytes for every two samples.
    CMemBlock buffer{uint32_t(width)};
    CMemBlock packed{uint32_t(width) + uint32_t(width) / 2 + 2};
    if (!buffer.data || !packed.data)
        return kErrOutOfMemory;
    const ChannelRows rows(nav, rgb);
    const ChannelRows mergedRows(nav, rgb, transparency);

    PsdOut out(stream);
    out.U32(kSignature8BPS);
    out.U16(1);
    out.Zeros(6);
    out.U16(uint16_t(channels));
    out.U32(uint32_t(height));
    out.U32(uint32_t(width));
    out.U16(8);
    out.U16(uint16_t(rgb ? kModeRGB : kModeGrey));
    out.U32(0); // colour mode data
    if (out.Result() || WriteImageResources(out, image, *resolution))
        return out.Result();

    const int64_t layerAndMaskField = out.Position();
    out.U32(0);
    if (transparency) {
        const int64_t layerInfoField = out.Position();
        out.U32(0);
        out.U16(uint16_t(-1)); // the merged picture's fourth channel is its transparency
        WriteLayer(out, rows, width, height, buffer.data, packed.data);
        // The layer information keeps an even length, as readers of the format expect.
        if (((out.Position() - layerInfoField - 4) & 1) != 0)
            out.U8(0);
        out.PatchU32(layerInfoField, uint32_t(out.Position() - layerInfoField - 4));
        out.U32(0); // global layer mask
        out.PatchU32(layerAndMaskField, uint32_t(out.Position() - layerAndMaskField - 4));
    }
    return WriteMergedImage(out, mergedRows, channels, rgb, width, height, buffer.data, packed.data);
}
