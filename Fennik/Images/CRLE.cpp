#include "Fennik/Images/CRLE.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

constexpr int32_t kUnlimitedRun = INT32_MAX;
constexpr int32_t kMaxRun8 = 126;

// 32-bit pixels match when both are fully transparent (whatever their colour
// bits) or when they are equal.
inline bool Match32(uint32_t a, uint32_t b)
{
    return a == b || ((a | b) >> 24) == 0;
}

inline bool Match8(uint8_t a, uint8_t b)
{
    return a == b;
}

// Splits one row into the runs the encoder stores and calls emit(literal, start,
// length) for each, stopping early when emit answers false. A repeat run starts
// where a value matches the next one and covers every following value that matches
// it; a literal run ends with the first value of the next matching pair. Both stop
// at maxRun values.
template <typename Get, typename Match, typename Emit>
bool SplitRow(int32_t width, Get get, Match match, int32_t maxRun, Emit emit)
{
    int32_t x = 0;
    while (x < width) {
        if (x < width - 1 && match(get(x), get(x + 1))) {
            const auto first = get(x);
            int32_t end = x + 2;
            while (end < width && end - x < maxRun && match(first, get(end)))
                ++end;
            if (!emit(false, x, end - x))
                return false;
            x = end;
        } else if (x == width - 1) {
            if (!emit(true, x, 1))
                return false;
            ++x;
        } else {
            int32_t k = 1;
            while (x + k + 1 < width && k + 1 < maxRun && !match(get(x + k), get(x + k + 1)))
                ++k;
            if (!emit(true, x, k + 1))
                return false;
            x += k + 1;
        }
    }
    return true;
}

// The size of the compressed form in elements, or width × height when it would not
// pay. tableSize is the row table's size in elements; makeGet(y) gives row y's values.
template <typename MakeGet, typename Match>
int64_t EstimateRows(int32_t width, int32_t height, int64_t tableSize, MakeGet makeGet, Match match, int32_t maxRun)
{
    const int64_t total = int64_t(width) * int64_t(height);
    if (width < 9 || height < 9)
        return total;
    int64_t size = tableSize;
    if (size >= total - 4)
        return total;
    for (int32_t y = 0; y < height; ++y) {
        const bool fits = SplitRow(width, makeGet(y), match, maxRun, [&](bool literal, int32_t, int32_t n) {
            if (literal) {
                if (size >= total - n - 2)
                    return false;
                size += n + 1;
            } else {
                if (size >= total - 2)
                    return false;
                size += 2;
            }
            return true;
        });
        if (!fits)
            return total;
        if (y < height - 1 && size >= total - 4)
            return total;
    }
    if (size >= total - 10)
        return total;
    return size + 1;
}

template <typename T>
int32_t Clamp(int32_t v, int32_t low, T high)
{
    return v < low ? low : (v > high ? int32_t(high) : v);
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f)
{
    return a + ((f * (b - a)) >> 8);
}

} // namespace

int64_t RunLengthThreshold(int32_t width, int32_t height)
{
    const float limit = 0.8f * float(width) * float(height);
    return int64_t(std::llround(double(limit)));
}

// ---------------------------------------------------------------------------
// CRLE

int64_t CRLE::EstimateSize(const CImNav& nav) const
{
    return EstimateRows(
        nav.mWidth, nav.mHeight, nav.mHeight,
        [&](int32_t y) {
            const CPixel* row = nav.Row(y);
            return [row](int32_t x) { return uint32_t(row[x]); };
        },
        Match32, kUnlimitedRun);
}

int64_t CRLE::EstimateImageSize(CImage& image) const
{
    CImNav nav(&image);
    if (!nav.IsLocked())
        return int64_t(image.GetWidth()) * int64_t(image.GetHeight());
    return EstimateSize(nav);
}

error CRLE::Encode(const CImNav& nav)
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    // One element always stays free after the last run.
    const int64_t limit = int64_t(count) - 1;
    if (!data || limit < height)
        return kErrBadParam;
    int64_t pos = height;
    for (int32_t y = 0; y < height; ++y) {
        data[y] = uint32_t(pos);
        const CPixel* row = nav.Row(y);
        const bool fits = SplitRow(
            width, [row](int32_t x) { return uint32_t(row[x]); }, Match32, kUnlimitedRun,
            [&](bool literal, int32_t start, int32_t n) {
                if (literal) {
                    if (pos + n + 1 > limit)
                        return false;
                    data[pos] = 0x80000000u | uint32_t(n);
                    std::memcpy(data + pos + 1, row + start, size_t(n) * sizeof(CPixel));
                    pos += n + 1;
                } else {
                    if (pos + 2 > limit)
                        return false;
                    data[pos] = uint32_t(n);
                    data[pos + 1] = row[start];
                    pos += 2;
                }
                return true;
            });
        if (!fits)
            return kErrBadParam;
    }
    mWidth = width;
    mHeight = height;
    mCompressed = 1;
    return kNoErr;
}

error CRLE::CompressWithEstimate(const CImNav& nav, int64_t estimate)
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    if (RunLengthThreshold(width, height) > estimate) {
        if (estimate < 1 || estimate > int64_t(UINT32_MAX) || !Resize(uint32_t(estimate), 0))
            return kErrOutOfMemory;
        // Every other element is written by the encoder.
        data[estimate - 1] = 0;
        return Encode(nav);
    }
    mCompressed = 0;
    const int64_t total = int64_t(width) * int64_t(height);
    if (total > int64_t(UINT32_MAX) || !Resize(uint32_t(total), 0))
        return kErrOutOfMemory;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(data + int64_t(y) * width, nav.Row(y), size_t(width) * sizeof(CPixel));
    mWidth = width;
    mHeight = height;
    return kNoErr;
}

error CRLE::Compress(const CImNav& nav)
{
    if (!nav.IsLocked())
        return kErrBadParam;
    return CompressWithEstimate(nav, EstimateSize(nav));
}

error CRLE::CompressImage(CImage& image)
{
    CImNav nav(&image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    return Compress(nav);
}

void CRLE::Seek(int32_t x, int32_t y)
{
    if (!data || mWidth <= 0 || mHeight <= 0) {
        mCursor = nullptr;
        mLiteral = 0;
        mRemaining = 0;
        return;
    }
    x = Clamp(x, 0, mWidth - 1);
    y = Clamp(y, 0, mHeight - 1);
    if (!mCompressed) {
        mCursor = data + int64_t(y) * mWidth + x;
        mLiteral = 1;
        mRemaining = INT32_MAX;
        return;
    }
    CPixel* run = data + uint32_t(data[y]);
    int32_t start = 0;
    for (;;) {
        const uint32_t header = *run;
        const int32_t n = int32_t(header & 0x7FFFFFFFu);
        const bool literal = (header >> 31) != 0;
        if (x < start + n || n == 0) {
            mRemaining = start + n - x;
            mLiteral = literal;
            mCursor = run + 1 + (literal ? x - start : 0);
            return;
        }
        start += n;
        run += 1 + (literal ? n : 1);
    }
}

void CRLE::ReadRow(CPixel* out, int32_t n)
{
    if (!mCompressed) {
        std::memcpy(out, mCursor, size_t(n) * sizeof(CPixel));
        mCursor += n;
        mRemaining -= n;
        return;
    }
    while (n > 0) {
        if (mRemaining <= 0) {
            // Read past the end of the block: nothing more to give.
            std::fill_n(out, n, CPixel(0));
            return;
        }
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral) {
            std::memcpy(out, mCursor, size_t(k) * sizeof(CPixel));
            mCursor += k;
        } else {
            std::fill_n(out, k, *mCursor);
        }
        out += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint32_t header = *mCursor++;
            mLiteral = int32_t(header >> 31);
            mRemaining = int32_t(header & 0x7FFFFFFFu);
        }
    }
}

void CRLE::Skip(int32_t n)
{
    if (!mCompressed) {
        mCursor += n;
        mRemaining -= n;
        return;
    }
    while (n > 0 && mRemaining > 0) {
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral)
            mCursor += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint32_t header = *mCursor++;
            mLiteral = int32_t(header >> 31);
            mRemaining = int32_t(header & 0x7FFFFFFFu);
        }
    }
}

void CRLE::CSampler::Setup(int32_t column, int32_t upperRow, int32_t lowerRow)
{
    const int32_t width = block->mWidth;
    const bool hasRight = column >= 0 && column < width - 1;
    block->Seek(column, upperRow);
    upperLeft = block->ReadNext();
    upperRight = hasRight ? block->ReadNext() : upperLeft;
    upperCursor = block->mCursor;
    upperLiteral = block->mLiteral;
    upperRemaining = block->mRemaining;
    block->Seek(column, lowerRow);
    lowerLeft = block->ReadNext();
    lowerRight = hasRight ? block->ReadNext() : lowerLeft;
    lowerCursor = block->mCursor;
    lowerLiteral = block->mLiteral;
    lowerRemaining = block->mRemaining;
    x = column;
    y0 = upperRow;
    y1 = lowerRow;
}

void CRLE::CSampler::ReadOn(CPixel*& cursor, int32_t& literal, int32_t& remaining, int32_t skip, CPixel& first,
                            CPixel* second)
{
    block->mCursor = cursor;
    block->mLiteral = literal;
    block->mRemaining = remaining;
    block->Skip(skip);
    first = block->ReadNext();
    if (second)
        *second = block->ReadNext();
    cursor = block->mCursor;
    literal = block->mLiteral;
    remaining = block->mRemaining;
}

CPixel CRLE::CSampler::Sample(int32_t column, uint32_t fx, uint32_t fy)
{
    if (column != x) {
        const int32_t width = block->mWidth;
        // Index of the next unread value of each row after the window at x.
        const int32_t next = x < 0 ? 1 : (x < width - 1 ? x + 2 : x + 1);
        if (column == x + 1) {
            upperLeft = upperRight;
            lowerLeft = lowerRight;
            if (column < width - 1) {
                ReadOn(upperCursor, upperLiteral, upperRemaining, 0, upperRight, nullptr);
                ReadOn(lowerCursor, lowerLiteral, lowerRemaining, 0, lowerRight, nullptr);
            }
            x = column;
        } else if (column > x && column >= next && column <= width - 1) {
            const bool right = column < width - 1;
            ReadOn(upperCursor, upperLiteral, upperRemaining, column - next, upperLeft, right ? &upperRight : nullptr);
            ReadOn(lowerCursor, lowerLiteral, lowerRemaining, column - next, lowerLeft, right ? &lowerRight : nullptr);
            if (!right) {
                upperRight = upperLeft;
                lowerRight = lowerLeft;
            }
            x = column;
        } else {
            Setup(column, y0, y1);
        }
    }
    constexpr uint32_t RB = 0x00FF00FFu;
    constexpr uint32_t AG = 0xFF00FF00u;
    const uint32_t ul = upperLeft, ur = upperRight, ll = lowerLeft, lr = lowerRight;
    const uint32_t topRB = (ul & RB) + ((fx * ((ur & RB) - (ul & RB))) >> 8);
    const uint32_t bottomRB = (ll & RB) + ((fx * ((lr & RB) - (ll & RB))) >> 8);
    const uint32_t topAG = (ul & AG) + fx * (((ur & AG) >> 8) - ((ul & AG) >> 8));
    const uint32_t bottomAG = (ll & AG) + fx * (((lr & AG) >> 8) - ((ll & AG) >> 8));
    const uint32_t tRB = topRB & RB;
    const uint32_t tAG = topAG & AG;
    return ((tRB + ((fy * ((bottomRB & RB) - tRB)) >> 8)) & RB) |
           ((tAG + fy * (((bottomAG & AG) >> 8) - (tAG >> 8))) & AG);
}

// ---------------------------------------------------------------------------
// CRLE8

error CRLE8::Create(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return kErrBadParam;
    const int64_t total = int64_t(width) * int64_t(height);
    if (total > int64_t(UINT32_MAX) || !Resize(uint32_t(total), 1))
        return kErrOutOfMemory;
    mCompressed = 0;
    mWidth = width;
    mHeight = height;
    return kNoErr;
}

template <typename Nav, typename Get>
error CRLE8::EncodeRows(const Nav& nav, Get get)
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    const int64_t limit = int64_t(count) - 1;
    if (!data || limit < int64_t(height) * 4)
        return kErrBadParam;
    int64_t pos = int64_t(height) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t offset = uint32_t(pos);
        std::memcpy(data + int64_t(y) * 4, &offset, 4);
        const auto* row = nav.Row(y);
        auto value = [row, get](int32_t x) { return get(row[x]); };
        const bool fits = SplitRow(width, value, Match8, kMaxRun8, [&](bool literal, int32_t start, int32_t n) {
            if (literal) {
                if (pos + n + 1 > limit)
                    return false;
                data[pos] = uint8_t(0x80 | n);
                uint8_t* out = data + pos + 1;
                for (int32_t i = 0; i < n; ++i)
                    out[i] = value(start + i);
                pos += n + 1;
            } else {
                if (pos + 2 > limit)
                    return false;
                data[pos] = uint8_t(n);
                data[pos + 1] = value(start);
                pos += 2;
            }
            return true;
        });
        if (!fits)
            return kErrBadParam;
    }
    mWidth = width;
    mHeight = height;
    mCompressed = 1;
    return kNoErr;
}

template <typename Nav, typename Get>
error CRLE8::CompressRows(const Nav& nav, Get get, int64_t estimate)
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    if (RunLengthThreshold(width, height) > estimate) {
        if (estimate < 1 || estimate > int64_t(UINT32_MAX) || !Resize(uint32_t(estimate), 0))
            return kErrOutOfMemory;
        data[estimate - 1] = 0;
        return EncodeRows(nav, get);
    }
    mCompressed = 0;
    const int64_t total = int64_t(width) * int64_t(height);
    if (total > int64_t(UINT32_MAX) || !Resize(uint32_t(total), 0))
        return kErrOutOfMemory;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = nav.Row(y);
        uint8_t* out = data + int64_t(y) * width;
        for (int32_t x = 0; x < width; ++x)
            out[x] = get(row[x]);
    }
    mWidth = width;
    mHeight = height;
    return kNoErr;
}

namespace {

struct ByteValue
{
    uint8_t operator()(uint8_t v) const { return v; }
};

struct ChannelValue
{
    uint32_t shift;
    uint8_t operator()(CPixel p) const { return uint8_t(uint32_t(p) >> shift); }
};

ChannelValue Channel(int32_t alphaChannel)
{
    return ChannelValue{alphaChannel ? 24u : 8u};
}

template <typename Nav, typename Get>
int64_t Estimate8(const Nav& nav, Get get)
{
    return EstimateRows(
        nav.mWidth, nav.mHeight, int64_t(nav.mHeight) * 4,
        [&](int32_t y) {
            const auto* row = nav.Row(y);
            return [row, get](int32_t x) { return get(row[x]); };
        },
        Match8, kMaxRun8);
}

} // namespace

int64_t CRLE8::EstimateSize(const CImNav8& nav) const
{
    return Estimate8(nav, ByteValue());
}

int64_t CRLE8::EstimateImageSize(CImage8& image) const
{
    CImNav8 nav(&image);
    if (!nav.IsLocked())
        return int64_t(image.GetWidth()) * int64_t(image.GetHeight());
    return EstimateSize(nav);
}

int64_t CRLE8::EstimateChannelSize(const CImNav& nav, int32_t alphaChannel) const
{
    return Estimate8(nav, Channel(alphaChannel));
}

int64_t CRLE8::EstimateChannelImageSize(CImage& image, int32_t alphaChannel) const
{
    CImNav nav(&image);
    if (!nav.IsLocked())
        return int64_t(image.GetWidth()) * int64_t(image.GetHeight());
    return EstimateChannelSize(nav, alphaChannel);
}

error CRLE8::Encode(const CImNav8& nav)
{
    return EncodeRows(nav, ByteValue());
}

error CRLE8::EncodeChannel(const CImNav& nav, int32_t alphaChannel)
{
    return EncodeRows(nav, Channel(alphaChannel));
}

error CRLE8::CompressWithEstimate(const CImNav8& nav, int64_t estimate)
{
    return CompressRows(nav, ByteValue(), estimate);
}

error CRLE8::CompressNav(const CImNav8& nav)
{
    if (!nav.IsLocked())
        return kErrBadParam;
    return CompressRows(nav, ByteValue(), EstimateSize(nav));
}

error CRLE8::Compress(CImage8& image)
{
    CImNav8 nav(&image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    return CompressNav(nav);
}

error CRLE8::CompressChannelNav(const CImNav& nav, int32_t alphaChannel)
{
    if (!nav.IsLocked())
        return kErrBadParam;
    return CompressRows(nav, Channel(alphaChannel), EstimateChannelSize(nav, alphaChannel));
}

error CRLE8::CompressChannel(CImage& image, int32_t alphaChannel)
{
    CImNav nav(&image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    return CompressChannelNav(nav, alphaChannel);
}

void CRLE8::Seek(int32_t x, int32_t y)
{
    if (!data || mWidth <= 0 || mHeight <= 0) {
        mCursor = nullptr;
        mLiteral = 0;
        mRemaining = 0;
        return;
    }
    x = Clamp(x, 0, mWidth - 1);
    y = Clamp(y, 0, mHeight - 1);
    if (!mCompressed) {
        mCursor = data + int64_t(y) * mWidth + x;
        mLiteral = 1;
        mRemaining = INT32_MAX;
        return;
    }
    uint32_t offset = 0;
    std::memcpy(&offset, data + int64_t(y) * 4, 4);
    uint8_t* run = data + offset;
    int32_t start = 0;
    for (;;) {
        const uint8_t header = *run;
        const int32_t n = header & 0x7F;
        const bool literal = (header >> 7) != 0;
        if (x < start + n || n == 0) {
            mRemaining = start + n - x;
            mLiteral = literal;
            mCursor = run + 1 + (literal ? x - start : 0);
            return;
        }
        start += n;
        run += 1 + (literal ? n : 1);
    }
}

void CRLE8::ReadRow(uint8_t* out, int32_t n)
{
    if (!mCompressed) {
        std::memcpy(out, mCursor, size_t(n));
        mCursor += n;
        mRemaining -= n;
        return;
    }
    while (n > 0) {
        if (mRemaining <= 0) {
            std::memset(out, 0, size_t(n));
            return;
        }
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral) {
            std::memcpy(out, mCursor, size_t(k));
            mCursor += k;
        } else {
            std::memset(out, *mCursor, size_t(k));
        }
        out += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint8_t header = *mCursor++;
            mLiteral = header >> 7;
            mRemaining = header & 0x7F;
        }
    }
}

void CRLE8::Skip(int32_t n)
{
    if (!mCompressed) {
        mCursor += n;
        mRemaining -= n;
        return;
    }
    while (n > 0 && mRemaining > 0) {
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral)
            mCursor += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            const uint8_t header = *mCursor++;
            mLiteral = header >> 7;
            mRemaining = header & 0x7F;
        }
    }
}

void CRLE8::CSampler::Setup(int32_t column, int32_t upperRow, int32_t lowerRow)
{
    const int32_t width = block->mWidth;
    const bool hasRight = column >= 0 && column < width - 1;
    block->Seek(column, upperRow);
    upperLeft = block->ReadNext();
    upperRight = hasRight ? block->ReadNext() : upperLeft;
    upperCursor = block->mCursor;
    upperLiteral = block->mLiteral;
    upperRemaining = block->mRemaining;
    block->Seek(column, lowerRow);
    lowerLeft = block->ReadNext();
    lowerRight = hasRight ? block->ReadNext() : lowerLeft;
    lowerCursor = block->mCursor;
    lowerLiteral = block->mLiteral;
    lowerRemaining = block->mRemaining;
    x = column;
    y0 = upperRow;
    y1 = lowerRow;
}

void CRLE8::CSampler::ReadOn(uint8_t*& cursor, int32_t& literal, int32_t& remaining, int32_t skip, uint8_t& first,
                            uint8_t* second)
{
    block->mCursor = cursor;
    block->mLiteral = literal;
    block->mRemaining = remaining;
    block->Skip(skip);
    first = block->ReadNext();
    if (second)
        *second = block->ReadNext();
    cursor = block->mCursor;
    literal = block->mLiteral;
    remaining = block->mRemaining;
}

uint8_t CRLE8::CSampler::Sample(int32_t column, uint32_t fx, uint32_t fy)
{
    if (column != x) {
        const int32_t width = block->mWidth;
        // Index of the next unread value of each row after the window at x.
        const int32_t next = x < 0 ? 1 : (x < width - 1 ? x + 2 : x + 1);
        if (column == x + 1) {
            upperLeft = upperRight;
            lowerLeft = lowerRight;
            if (column < width - 1) {
                ReadOn(upperCursor, upperLiteral, upperRemaining, 0, upperRight, nullptr);
                ReadOn(lowerCursor, lowerLiteral, lowerRemaining, 0, lowerRight, nullptr);
            }
            x = column;
        } else if (column > x && column >= next && column <= width - 1) {
            const bool right = column < width - 1;
            ReadOn(upperCursor, upperLiteral, upperRemaining, column - next, upperLeft, right ? &upperRight : nullptr);
            ReadOn(lowerCursor, lowerLiteral, lowerRemaining, column - next, lowerLeft, right ? &lowerRight : nullptr);
            if (!right) {
                upperRight = upperLeft;
                lowerRight = lowerLeft;
            }
            x = column;
        } else {
            Setup(column, y0, y1);
        }
    }
    const uint32_t top = Lerp8(upperLeft, upperRight, fx);
    const uint32_t bottom = Lerp8(lowerLeft, lowerRight, fx);
    return uint8_t(Lerp8(top, bottom, fy) & 255);
}
