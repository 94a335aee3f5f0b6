/*
 * Packs image rows into runs within one block of elements and reads them back forwards from a
 * chosen pixel. A compressed block starts with a table holding one 32-bit element index per row;
 * the runs follow, each a header with a length and a literal bit, then either all its values or
 * one repeated value. Estimating and encoding both split rows through SplitRow, so the estimate
 * sizes the block the encoder fills; when packing does not pay, values are stored plainly. Seek
 * places the block's single cursor for reading, and CSampler saves and restores that cursor to
 * follow two rows at once.
 */
#include "Fennik/Images/CRLE.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

// How the rows of each element kind split into runs. 32-bit pixels match when
// both are fully transparent (whatever their colour bits) or when they are equal,
// and a run may be as long as a row; bytes match when equal, and a run holds at
// most 126 of them.
template <typename T>
struct RunRules;

template <>
struct RunRules<CPixel>
{
    static constexpr int32_t kMaxRun = INT32_MAX;
    // 0x00123456 matches 0x00FFFFFF because their OR has a zero top byte. A repeat run stores only
    // its first value, so differing colour bits under zero alpha are not kept.
    static bool Match(uint32_t a, uint32_t b) { return a == b || ((a | b) >> 24) == 0; }
};

template <>
struct RunRules<uint8_t>
{
    // A header is one element, here a single byte that also carries the literal bit, so runs are
    // kept short. A row of 300 equal bytes becomes runs of 126, 126 and 48.
    static constexpr int32_t kMaxRun = 126;
    static bool Match(uint8_t a, uint8_t b) { return a == b; }
};

// The stored value of a pixel that is stored as it is.
template <typename T>
struct SameValue
{
    static constexpr bool kCopies = true;
    T operator()(T v) const { return v; }
};

// One byte of a 32-bit pixel.
struct ChannelValue
{
    static constexpr bool kCopies = false;
    uint32_t shift;
    uint8_t operator()(CPixel p) const { return uint8_t(uint32_t(p) >> shift); }
};

// A non-zero argument selects bits 24 to 31, zero selects bits 8 to 15: 0x80402010 gives 0x80 or
// 0x20.
ChannelValue Channel(int32_t alphaChannel)
{
    return ChannelValue{alphaChannel ? 24u : 8u};
}

// Stores get(row[x]) for n values of a row; a plain copy when get changes nothing.
template <typename T, typename Pixel, typename Get>
void StoreValues(T* out, const Pixel* row, int32_t n, Get get)
{
    // The compile-time test keeps the assertion and the raw copy out of the channel case, where
    // source and stored types differ.
    if constexpr (Get::kCopies) {
        static_assert(std::is_same_v<T, Pixel>);
        std::memcpy(out, row, size_t(n) * sizeof(T));
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = get(row[i]);
    }
}

// Splits one row into the runs the encoder stores and calls emit(literal, start,
// length) for each, stopping early when emit answers false. A repeat run starts
// where a value matches the next one and covers every following value that matches
// it; a literal run ends with the first value of the next matching pair. Both stop
// at maxRun values.
template <typename Get, typename Match, typename Emit>
bool SplitRow(int32_t width, Get get, Match match, int32_t maxRun, Emit emit)
{
    // The row A A A B C D D splits into a repeat of 3, a literal B C D, and a literal of 1. The
    // literal takes the first D, so the second is left without a partner.
    int32_t x = 0;
    while (x < width) {
        if (x < width - 1 && match(get(x), get(x + 1))) {
            const auto first = get(x);
            // The first pair is already known to match, so a repeat run holds at least two values.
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
            // The pair at x differs, so both its values belong to the literal; k + 1 is the
            // length, at least 2.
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

template <typename T>
int32_t Clamp(int32_t v, int32_t low, T high)
{
    return v < low ? low : (v > high ? int32_t(high) : v);
}

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f)
{
    // Unsigned arithmetic wraps when b is below a, and only the low eight bits of the result
    // count: a = 200, b = 100, f = 128 leaves 150 there with stray bits above. Those stray bits
    // cannot reach the low byte in a second blend, so the byte version of BlendWindow masks once,
    // at the end.
    return a + ((f * (b - a)) >> 8);
}

// The bilinear blend of a sampler's window: two channels at a time for pixels,
// one value for bytes.
inline CPixel BlendWindow(CPixel upperLeft, CPixel upperRight, CPixel lowerLeft, CPixel lowerRight,
                          uint32_t fx, uint32_t fy)
{
    constexpr uint32_t RB = 0x00FF00FFu;
    constexpr uint32_t AG = 0xFF00FF00u;
    const uint32_t ul = upperLeft, ur = upperRight, ll = lowerLeft, lr = lowerRight;
    // Each word carries two channels with a spare byte beside each for the product. The RB product
    // is shifted back down by 8, while the AG channels are shifted down before the multiplication,
    // so their product lands in place.
    const uint32_t topRB = (ul & RB) + ((fx * ((ur & RB) - (ul & RB))) >> 8);
    const uint32_t bottomRB = (ll & RB) + ((fx * ((lr & RB) - (ll & RB))) >> 8);
    const uint32_t topAG = (ul & AG) + fx * (((ur & AG) >> 8) - ((ul & AG) >> 8));
    const uint32_t bottomAG = (ll & AG) + fx * (((lr & AG) >> 8) - ((ll & AG) >> 8));
    // Masking between the two passes removes fraction bits and borrows that would otherwise leak
    // into the neighbouring channel.
    const uint32_t tRB = topRB & RB;
    const uint32_t tAG = topAG & AG;
    return ((tRB + ((fy * ((bottomRB & RB) - tRB)) >> 8)) & RB) |
           ((tAG + fy * (((bottomAG & AG) >> 8) - (tAG >> 8))) & AG);
}

inline uint8_t BlendWindow(uint8_t upperLeft, uint8_t upperRight, uint8_t lowerLeft, uint8_t lowerRight,
                           uint32_t fx, uint32_t fy)
{
    const uint32_t top = Lerp8(upperLeft, upperRight, fx);
    const uint32_t bottom = Lerp8(lowerLeft, lowerRight, fx);
    return uint8_t(Lerp8(top, bottom, fy) & 255);
}

// An estimate over a navigator on the whole image; width × height when the image
// cannot be locked.
template <typename Nav, typename Image, typename Estimate>
int64_t EstimateOnImage(Image& image, Estimate estimate)
{
    Nav nav(&image);
    // This fallback is not below RunLengthThreshold, so callers see it as no gain.
    if (!nav.IsLocked())
        return int64_t(image.GetWidth()) * int64_t(image.GetHeight());
    return estimate(nav);
}

// A compression over a navigator on the whole image; kErrOutOfMemory when it cannot be locked.
template <typename Nav, typename Image, typename Compress>
error CompressOnImage(Image& image, Compress compress)
{
    Nav nav(&image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    return compress(nav);
}

} // namespace

int64_t RunLengthThreshold(int32_t width, int32_t height)
{
    // The limit is four fifths of the plain element count, rounded to nearest: 3 × 3 gives 7.2 and
    // so 7. The float product makes it approximate for very large images.
    const float limit = 0.8f * float(width) * float(height);
    return int64_t(std::llround(double(limit)));
}

// ---------------------------------------------------------------------------
// CRunLengthBlock: writing

template <typename T>
template <typename Nav, typename Get>
int64_t CRunLengthBlock<T>::EstimateRows(const Nav& nav, Get get) const
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    const int64_t total = int64_t(width) * int64_t(height);
    // Returning the plain size is this method's way of saying that packing does not pay, here for
    // images under nine pixels on a side.
    if (width < 9 || height < 9)
        return total;
    // The table takes 4 bytes a row, counted in elements: one a row for 32-bit pixels, four for
    // bytes.
    int64_t size = int64_t(height) * 4 / int64_t(sizeof(T));
    if (size >= total - 4)
        return total;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = nav.Row(y);
        const bool fits = SplitRow(
            width, [row, get](int32_t x) { return get(row[x]); }, RunRules<T>::Match, RunRules<T>::kMaxRun,
            [&](bool literal, int32_t, int32_t n) {
                // A literal costs its header plus n values, a repeat two elements whatever its
                // length. The row A A A B C D D thus needs 2 + 4 + 2 = 8 elements against 7 plain
                // ones. The walk stops as soon as the sum comes close to the plain size.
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
    // The extra element is the one EncodeRows keeps free, so a block of exactly this size holds
    // the same rows encoded with the same get.
    return size + 1;
}

template <typename T>
template <typename Nav, typename Get>
error CRunLengthBlock<T>::EncodeRows(const Nav& nav, Get get)
{
    T* const data = this->data;
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    const int64_t tableSize = int64_t(height) * 4 / int64_t(sizeof(T));
    // One element always stays free after the last run.
    const int64_t limit = int64_t(this->count) - 1;
    if (!data || limit < tableSize)
        return kErrBadParam;
    int64_t pos = tableSize;
    for (int32_t y = 0; y < height; ++y) {
        // The table holds element indexes from the start of the block, not byte offsets: with 10
        // rows, the first row starts at 10 for pixels and at 40 for bytes. The copy through memcpy
        // avoids accessing a byte block as 32-bit words.
        const uint32_t first = uint32_t(pos);
        std::memcpy(reinterpret_cast<unsigned char*>(data) + int64_t(y) * 4, &first, 4);
        const auto* row = nav.Row(y);
        const bool fits = SplitRow(
            width, [row, get](int32_t x) { return get(row[x]); }, RunRules<T>::Match, RunRules<T>::kMaxRun,
            [&](bool literal, int32_t start, int32_t n) {
                if (literal) {
                    if (pos + n + 1 > limit)
                        return false;
                    data[pos] = T(kLiteralBit | uint32_t(n));
                    StoreValues(data + pos + 1, row + start, n, get);
                    pos += n + 1;
                } else {
                    if (pos + 2 > limit)
                        return false;
                    data[pos] = T(uint32_t(n));
                    data[pos + 1] = get(row[start]);
                    pos += 2;
                }
                return true;
            });
        // Each run is checked before it is written. On failure the size and mCompressed keep their
        // old values although data has been partly overwritten; CompressPixels deletes its block
        // in that case.
        if (!fits)
            return kErrBadParam;
    }
    mWidth = width;
    mHeight = height;
    mCompressed = 1;
    return kNoErr;
}

template <typename T>
template <typename Nav, typename Get>
error CRunLengthBlock<T>::CompressRows(const Nav& nav, Get get, int64_t estimate)
{
    const int32_t width = nav.mWidth;
    const int32_t height = nav.mHeight;
    // The estimate both chooses the form and sets the block size, so it must belong to the same
    // rows and the same get.
    if (RunLengthThreshold(width, height) > estimate) {
        if (estimate < 1 || estimate > int64_t(UINT32_MAX) || !this->Resize(uint32_t(estimate), 0))
            return kErrOutOfMemory;
        // Every other element is written by the encoder.
        this->data[estimate - 1] = 0;
        return EncodeRows(nav, get);
    }
    // The plain form has no table or headers, just width × height values, so Seek can compute a
    // position directly.
    mCompressed = 0;
    const int64_t total = int64_t(width) * int64_t(height);
    if (total > int64_t(UINT32_MAX) || !this->Resize(uint32_t(total), 0))
        return kErrOutOfMemory;
    for (int32_t y = 0; y < height; ++y)
        StoreValues(this->data + int64_t(y) * width, nav.Row(y), width, get);
    mWidth = width;
    mHeight = height;
    return kNoErr;
}

template <typename T>
template <typename Nav, typename Get>
error CRunLengthBlock<T>::CompressNavRows(const Nav& nav, Get get)
{
    if (!nav.IsLocked())
        return kErrBadParam;
    return CompressRows(nav, get, EstimateRows(nav, get));
}

// ---------------------------------------------------------------------------
// CRunLengthBlock: reading

template <typename T>
void CRunLengthBlock<T>::Seek(int32_t x, int32_t y)
{
    T* const data = this->data;
    if (!data || mWidth <= 0 || mHeight <= 0) {
        mCursor = nullptr;
        mLiteral = 0;
        mRemaining = 0;
        return;
    }
    // Positions outside are moved to the nearest edge, so a sampler at column −1 reads column 0.
    x = Clamp(x, 0, mWidth - 1);
    y = Clamp(y, 0, mHeight - 1);
    if (!mCompressed) {
        mCursor = data + int64_t(y) * mWidth + x;
        mLiteral = 1;
        // Plain values act as one very long literal. Rows lie end to end, so reading beyond a
        // row's end goes on into the next row.
        mRemaining = INT32_MAX;
        return;
    }
    uint32_t first = 0;
    std::memcpy(&first, reinterpret_cast<const unsigned char*>(data) + int64_t(y) * 4, 4);
    T* run = data + first;
    int32_t start = 0;
    // Runs have no index within a row, so the search walks headers from the row's start. For x = 4
    // in A A A B C D, the repeat of 3 is passed, then the literal covers columns 3 to 5: the
    // cursor lands on C with 2 values remaining.
    for (;;) {
        const uint32_t header = uint32_t(*run);
        const int32_t n = int32_t(header & (kLiteralBit - 1));
        const bool literal = (header >> kLiteralShift) != 0;
        // A zero-length header also ends the walk, which could otherwise run on past the data. It
        // leaves mRemaining at 0 or less, which ReadRow and Skip take as the end.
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

template <typename T>
void CRunLengthBlock<T>::ReadRow(T* out, int32_t n)
{
    // In the plain form the request is not bounded, so the caller must keep n within the values
    // left in the block.
    if (!mCompressed) {
        std::memcpy(out, mCursor, size_t(n) * sizeof(T));
        mCursor += n;
        mRemaining -= n;
        return;
    }
    while (n > 0) {
        if (mRemaining <= 0) {
            // Read past the end of the block: nothing more to give.
            std::fill_n(out, n, T(0));
            return;
        }
        // A request may span several runs: 5 values from a repeat of 3 and a literal of 3 are
        // filled as 3, then copied as 2, with 1 remaining.
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral) {
            std::memcpy(out, mCursor, size_t(k) * sizeof(T));
            mCursor += k;
        } else {
            std::fill_n(out, k, *mCursor);
        }
        out += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            // A used-up literal has already moved the cursor to the next header, but a repeat
            // still points at its single value and must step over it before NextRun.
            if (!mLiteral)
                ++mCursor;
            NextRun();
        }
    }
}

template <typename T>
void CRunLengthBlock<T>::Skip(int32_t n)
{
    if (!mCompressed) {
        mCursor += n;
        mRemaining -= n;
        return;
    }
    // Moves the cursor by the same rules as ReadRow without producing values; the two must stay in
    // step, since the sampler mixes skipping and reading. It stops quietly when the runs end.
    while (n > 0 && mRemaining > 0) {
        const int32_t k = std::min(n, mRemaining);
        if (mLiteral)
            mCursor += k;
        n -= k;
        mRemaining -= k;
        if (mRemaining == 0) {
            if (!mLiteral)
                ++mCursor;
            NextRun();
        }
    }
}

template <typename T>
void CRunLengthBlock<T>::CSampler::Setup(int32_t column, int32_t upperRow, int32_t lowerRow)
{
    const int32_t width = block->mWidth;
    // Without a right neighbour inside the row, the left value is used twice, so sampling at
    // either edge repeats the edge pixel.
    const bool hasRight = column >= 0 && column < width - 1;
    block->Seek(column, upperRow);
    upperLeft = block->ReadNext();
    upperRight = hasRight ? block->ReadNext() : upperLeft;
    // Both rows are read through the block's one cursor, so the upper row's position must be saved
    // before the second Seek replaces it.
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

template <typename T>
void CRunLengthBlock<T>::CSampler::ReadOn(T*& cursor, int32_t& literal, int32_t& remaining, int32_t skip,
                                          T& first, T* second)
{
    // Puts one row's saved position into the block, reads on from there, and writes the new
    // position back through the references. The block's own cursor is left on this row, so other
    // readers of the block must Seek again.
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

template <typename T>
T CRunLengthBlock<T>::CSampler::Sample(int32_t column, uint32_t fx, uint32_t fy)
{
    // While the column stays the same, as when enlarging, only the fractions change and nothing is
    // read.
    if (column != x) {
        const int32_t width = block->mWidth;
        // Index of the next unread value of each row after the window at x.
        const int32_t next = x < 0 ? 1 : (x < width - 1 ? x + 2 : x + 1);
        if (column == x + 1) {
            // For a step of one, the right values become the left ones and one new value per row
            // is read. At the last column nothing is read, so right stays equal to left and the
            // edge repeats.
            upperLeft = upperRight;
            lowerLeft = lowerRight;
            if (column < width - 1) {
                ReadOn(upperCursor, upperLiteral, upperRemaining, 0, upperRight, nullptr);
                ReadOn(lowerCursor, lowerLiteral, lowerRemaining, 0, lowerRight, nullptr);
            }
            x = column;
        } else if (column > x && column >= next && column <= width - 1) {
            // A forward jump skips the unread values in between: from 5 to 9 in a row of 12, next
            // is 7, so 2 values are skipped and columns 9 and 10 are read.
            const bool right = column < width - 1;
            ReadOn(upperCursor, upperLiteral, upperRemaining, column - next, upperLeft,
                   right ? &upperRight : nullptr);
            ReadOn(lowerCursor, lowerLiteral, lowerRemaining, column - next, lowerLeft,
                   right ? &lowerRight : nullptr);
            if (!right) {
                upperRight = upperLeft;
                lowerRight = lowerLeft;
            }
            x = column;
        } else {
            // The saved cursors only move forwards, so going back or past the edge means seeking
            // both rows again from their starts. Sampling from left to right avoids that cost.
            Setup(column, y0, y1);
        }
    }
    return BlendWindow(upperLeft, upperRight, lowerLeft, lowerRight, fx, fy);
}

// The member bodies are defined here, so these instantiations provide the two element kinds for
// code elsewhere to link against.
template class CRunLengthBlock<CPixel>;
template class CRunLengthBlock<uint8_t>;

// ---------------------------------------------------------------------------
// CRLE

int64_t CRLE::EstimateSize(const CImNav& nav) const
{
    return EstimateRows(nav, SameValue<CPixel>());
}

int64_t CRLE::EstimateImageSize(CImage& image) const
{
    return EstimateOnImage<CImNav>(image, [this](const CImNav& nav) { return EstimateSize(nav); });
}

// Writes into the block at its present size, so it must have been sized beforehand; EstimateSize
// gives the element count needed.
error CRLE::Encode(const CImNav& nav)
{
    return EncodeRows(nav, SameValue<CPixel>());
}

// A positive estimate too low for the runs ends in kErrBadParam, while one at or above the
// threshold stores the pixels plainly.
error CRLE::CompressWithEstimate(const CImNav& nav, int64_t estimate)
{
    return CompressRows(nav, SameValue<CPixel>(), estimate);
}

error CRLE::Compress(const CImNav& nav)
{
    return CompressNavRows(nav, SameValue<CPixel>());
}

error CRLE::CompressImage(CImage& image)
{
    return CompressOnImage<CImNav>(image, [this](const CImNav& nav) { return Compress(nav); });
}

// ---------------------------------------------------------------------------
// CRLE8

error CRLE8::Create(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return kErrBadParam;
    const int64_t total = int64_t(width) * int64_t(height);
    // The 64-bit product is refused rather than wrapped when it exceeds the block's 32-bit count:
    // 70000 × 70000 is 4,900,000,000, above UINT32_MAX.
    if (total > int64_t(UINT32_MAX) || !Resize(uint32_t(total), 1))
        return kErrOutOfMemory;
    mCompressed = 0;
    mWidth = width;
    mHeight = height;
    return kNoErr;
}

int64_t CRLE8::EstimateSize(const CImNav8& nav) const
{
    return EstimateRows(nav, SameValue<uint8_t>());
}

int64_t CRLE8::EstimateImageSize(CImage8& image) const
{
    return EstimateOnImage<CImNav8>(image, [this](const CImNav8& nav) { return EstimateSize(nav); });
}

int64_t CRLE8::EstimateChannelSize(const CImNav& nav, int32_t alphaChannel) const
{
    // Values are compared after the channel is taken out, under the byte rules, so pixels that
    // differ only in other channels still join one run.
    return EstimateRows(nav, Channel(alphaChannel));
}

int64_t CRLE8::EstimateChannelImageSize(CImage& image, int32_t alphaChannel) const
{
    return EstimateOnImage<CImNav>(image,
                                   [&](const CImNav& nav) { return EstimateChannelSize(nav, alphaChannel); });
}

error CRLE8::Encode(const CImNav8& nav)
{
    return EncodeRows(nav, SameValue<uint8_t>());
}

error CRLE8::EncodeChannel(const CImNav& nav, int32_t alphaChannel)
{
    return EncodeRows(nav, Channel(alphaChannel));
}

error CRLE8::CompressWithEstimate(const CImNav8& nav, int64_t estimate)
{
    return CompressRows(nav, SameValue<uint8_t>(), estimate);
}

error CRLE8::CompressNav(const CImNav8& nav)
{
    return CompressNavRows(nav, SameValue<uint8_t>());
}

error CRLE8::Compress(CImage8& image)
{
    return CompressOnImage<CImNav8>(image, [this](const CImNav8& nav) { return CompressNav(nav); });
}

error CRLE8::CompressChannelNav(const CImNav& nav, int32_t alphaChannel)
{
    return CompressNavRows(nav, Channel(alphaChannel));
}

// An image without a pixel buffer, such as a compressed one, cannot be locked: the call then
// returns kErrOutOfMemory and leaves this block as it was. It has to be decompressed first.
error CRLE8::CompressChannel(CImage& image, int32_t alphaChannel)
{
    return CompressOnImage<CImNav>(image,
                                   [&](const CImNav& nav) { return CompressChannelNav(nav, alphaChannel); });
}
