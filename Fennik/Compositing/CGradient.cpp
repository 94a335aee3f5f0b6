/*
 * Keeps a gradient as a list of colour points and answers colours from a lookup table built from
 * them. Changes made through the point methods, Copy and Read only mark the table stale; the next
 * GetColour call rebuilds it through BuildTable, which turns each stretch between two points into
 * a run of entries with FillSpan. Lookups then pick an entry or blend two neighbours in
 * Interpolate, and RenderToImage paints an image through the same lookups. Loading has two routes:
 * Read replaces the points from a stream, while ReadResource adds records one by one through
 * AddPoint.
 */
#include "Fennik/Compositing/CGradient.h"

#include <cmath>
#include <cstring>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/CImNav.h"

namespace {

// The same word is black in both table forms: alpha 255 with R, G and B at 0, or alpha 255 with
// value 0. BuildTable can therefore start from it without checking mSixteenBit.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// White in the 16-bit-value form: value 65535, alpha 255.
constexpr uint32_t kValueWhite = 0xFF00FFFFu;
constexpr uint32_t kStreamVersion = 1;

// a + floor((b - a) * f / 2^shift) for one channel.
inline int32_t LerpChannel(int32_t a, int32_t b, int64_t f, int32_t shift)
{
    // The product needs 64 bits: a 16-bit difference times a 16-bit fraction can pass 2^31. The
    // shift rounds down for falling channels too, so from 10 to 0 at f = 128, shift 8, -1280 >> 8
    // is -5 and the result is 5.
    return a + int32_t((int64_t(b - a) * f) >> shift);
}

// The 3t^2 - 2t^3 curve on a fraction f of 0..255, in 32-bit unsigned arithmetic.
inline uint32_t EaseFraction8(uint32_t f)
{
    // Scaling by 257 stretches 0..255 onto 0..65535, whose square still fits in 32 bits. For f =
    // 255 the product is 65534 * 65538, just below 2^32, and the answer is 255; f = 128 gives 128.
    uint32_t g = 257u * f;
    return (((g * g) >> 16) * (196608u - 2u * g)) >> 24;
}

// The same curve on a fraction of 0..65535, used for 16-bit values where 256 steps would show.
// 32768 gives 16384 * 131072 >> 16 = 32768, so the middle stays in place.
inline uint32_t EaseFraction16(uint64_t f)
{
    return uint32_t((((f * f) >> 16) * (196608u - 2u * f)) >> 16);
}

// The Catmull-Rom curve through P0 = P1 = a, P2 = b, P3 = c at t, each step one
// fused multiply-add; half of it rounded and clamped into 0..top.
inline int32_t SplineChannel(int32_t a, int32_t b, int32_t c, float t, int32_t top)
{
    // The coefficients are those of twice the curve, which keeps them whole numbers until the
    // final halving. At t = 0 the sum is 2a and at t = 1 it is 2b, so neighbouring spans meet
    // exactly at their points.
    float A = float(2 * a - 3 * b + c);
    float B = float(-3 * a + 4 * b - c);
    float C = float(b - a);
    float D = float(2 * a);
    float v = std::fmaf(std::fmaf(std::fmaf(A, t, B), t, C), t, D);
    int32_t channel = RoundHalfAway(v / 2.0f);
    // The curve can leave the range between its points: a = 0, b = 0, c = 255 at t = 0.5 gives
    // about -16, which must become 0 before the channel is packed beside others.
    return channel < 0 ? 0 : channel > top ? top : channel;
}

inline int32_t Channel(uint32_t colour, int32_t shift)
{
    return int32_t((colour >> shift) & 0xFF);
}

// The colour over the board's background: R, G and B each move from the
// background toward the colour by its alpha; the result is opaque.
inline uint32_t OverBoard(uint32_t colour, uint32_t background)
{
    // Alpha 0 and 255 answer directly, so the blend below handles 1..254 only.
    uint32_t alpha = colour >> 24;
    if (alpha == 0)
        return background;
    if (alpha == 255)
        return colour;
    uint32_t result = 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        int32_t bg = Channel(background, shift);
        int32_t c = Channel(colour, shift);
        // The + 1 makes up part of what dividing by 256 instead of 255 loses, and the result stays
        // between the two channels. Background 255, colour 0 and alpha 128 give 255 + (-254 * 128
        // >> 8) = 128; equal channels stay unchanged, as alpha >> 8 is 0.
        result |= uint32_t(bg + ((c - bg + 1) * int32_t(alpha) >> 8)) << shift;
    }
    return result;
}

inline uint32_t BoardBackground(int32_t x, int32_t y)
{
    // Bit 2 changes every 4 pixels, and the exclusive or alternates it in both directions: (0, 0)
    // and (4, 4) are white, (4, 0) is grey. RenderToImage's vertical branch repeats this test
    // inline and must keep the same pattern.
    return ((x ^ y) & 4) == 0 ? 0xFFFFFFFFu : 0xFFCCCCCCu;
}

// A position at or past the end counts as no bytes left, so the readers can compare a record count
// with this without meeting a negative size.
int64_t BytesLeft(fCStream* stream)
{
    int64_t left = stream->Length() - stream->GetFilePos();
    return left > 0 ? left : 0;
}

} // namespace

// Clearing the table matters for its last entry, 4096, which BuildTable does not write but
// Interpolate reads with weight 0. The other entries are filled at the first lookup, since mDirty
// starts at 1.
CGradient::CGradient(const CPixel& from, const CPixel& to)
{
    mType = FourCC("grad");
    std::memset(mTable, 0, sizeof mTable);
    if (mPoints.SetSize(2, -1) == kNoErr) {
        mPoints[0] = CGradientPoint{from, 0.0f};
        mPoints[1] = CGradientPoint{to, 1.0f};
    }
}

CGradient::~CGradient() = default;

// ---- resources ------------------------------------------------------------------

CGradient* CGradient::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    // The two starting points give the resource's records something to replace or to be inserted
    // between, as AddPoint cannot place a position above the last point. A failed load deletes the
    // object, so no partly filled gradient reaches the caller.
    CGradient* gradient = new CGradient(0xFF000000u, 0xFFFFFFFFu);
    if (gradient && gradient->GetFromRes(id, stream, index) != kNoErr) {
        delete gradient;
        return nullptr;
    }
    return gradient;
}

CGradient* CGradient::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    CGradient* gradient = new CGradient(0xFF000000u, 0xFFFFFFFFu);
    if (gradient && gradient->GetFromRes(name, stream, index) != kNoErr) {
        delete gradient;
        return nullptr;
    }
    return gradient;
}

error CGradient::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    // The chunk must be found first, because ReadResource starts at the stream's current position.
    error err = LocateResourceChunk(this, mType, id, stream, index);
    return err ? err : ReadResource(stream);
}

error CGradient::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    error err = LocateResourceChunkByName(this, mType, name, stream, index);
    return err ? err : ReadResource(stream);
}

CGradient& CGradient::Copy(const CGradient& other)
{
    if (this != &other && mPoints.SetSize(other.mPoints.count, -1) == kNoErr && other.mPoints.count > 0)
        std::memcpy(static_cast<void*>(mPoints.data), other.mPoints.data,
                    size_t(other.mPoints.count) * sizeof(CGradientPoint));
    mSixteenBit = other.mSixteenBit;
    mInterpolation = other.mInterpolation;
    // The table is not copied, so it has to be rebuilt from the new points before the next lookup.
    mDirty = 1;
    return *this;
}

// ---- points -------------------------------------------------------------------------

int32_t CGradient::AddPoint(const CPixel& colour, float position)
{
    // Marked stale before any test, so even a refused point costs one rebuild at the next lookup.
    mDirty = 1;
    // NaN fails both comparisons in the loop below and would otherwise be inserted at index 0.
    if (std::isnan(position))
        return -1;
    const CGradientPoint point{colour, position};
    // The ends are replaced, never moved by an insertion; on an empty list the
    // point becomes the only one.
    if (position == 0.0f || (position >= 1.0f && position < 2.0f)) {
        if (mPoints.count == 0)
            return mPoints.Add(point) == kNoErr ? 0 : -1;
        // The replaced end also takes the new position, so a last point at 0.8 replaced with
        // position 1 moves to 1. With a single point both ends are index 0.
        int32_t index = position == 0.0f ? 0 : mPoints.count - 1;
        mPoints[index] = point;
        return index;
    }
    // Inserting before the first point that is not below keeps the list sorted, which BuildTable
    // relies on. With points at 0 and 1, position 0.25 goes in at index 1.
    for (int32_t i = 0; i < mPoints.count; ++i) {
        if (mPoints[i].position < position)
            continue;
        if (mPoints[i].position == position) {
            mPoints[i] = point;
            return i;
        }
        return mPoints.InsertAt(i, point) == kNoErr ? i : -1;
    }
    return -1;
}

int32_t CGradient::AddPoint(const CPixel& colour, int32_t i, int32_t n)
{
    // Step 1 of 4 is position 0.25 and step n of n is 1, the last point. 0 of 0 is NaN, which
    // AddPoint refuses.
    return AddPoint(colour, float(i) / float(n));
}

int32_t CGradient::InsertPoint(float position)
{
    // The lookup finishes before AddPoint changes the list, so the colour comes from the gradient
    // as it was.
    return AddPoint(GetColour(position), position);
}

int32_t CGradient::SetColourAt(const CPixel& colour, float position)
{
    uint32_t alpha = uint32_t(GetColour(position)) & 0xFF000000u;
    return AddPoint(CPixel((uint32_t(colour) & 0x00FFFFFFu) | alpha), position);
}

int32_t CGradient::SetColourAt(const CPixel& colour, int32_t i, int32_t n)
{
    return SetColourAt(colour, float(i) / float(n));
}

int32_t CGradient::SetAlphaAt(int32_t alpha, float position)
{
    uint32_t rgb = uint32_t(GetColour(position)) & 0x00FFFFFFu;
    // Alpha is expected in 0..255; higher bits are shifted out of the word, so 256 would give 0.
    return AddPoint(CPixel(rgb | (uint32_t(alpha) << 24)), position);
}

void CGradient::RemovePoint(int32_t index)
{
    mDirty = 1;
    if (index >= 0 && index < mPoints.count)
        mPoints.RemoveAt(index, 1);
}

error CGradient::RemovePoints(int32_t a, int32_t b)
{
    mDirty = 1;
    // Counts the points strictly between a and b: a = 1 and b = 4 give n = 2 and first = 2,
    // removing indexes 2 and 3. The 64-bit sums keep extreme arguments from overflowing before the
    // range test, where a + n is the last index removed.
    int64_t n = int64_t(b) - a - 1;
    if (n < 0)
        n = -n;
    int64_t first = int64_t(a) + 1;
    if (first < 0 || first >= mPoints.count || int64_t(a) + n >= mPoints.count)
        return kErrBadParam;
    mPoints.RemoveAt(int32_t(first), int32_t(n));
    return kNoErr;
}

// ---- the table ------------------------------------------------------------------

uint32_t CGradient::EntryColour(CPixel colour) const
{
    if (!mSixteenBit)
        return colour;
    // The average is cut to a whole number, then 257 spreads 0..255 over 0..65535: grey 128
    // becomes 32896 and 255 becomes 65535.
    uint32_t value = ((colour.GetRed() + colour.GetGreen() + colour.GetBlue()) / 3) * 257;
    return (colour.GetAlpha() << 24) | value;
}

// The end colour b itself is not written; the next span, or BuildTable's last assignment, begins
// with it. span must be above 0, because it divides the fractions. A mode other than kSpline and
// kEased runs as linear.
void CGradient::FillSpan(int32_t from, int32_t span, uint32_t a, uint32_t b, uint32_t c)
{
    CPixel* entry = mTable + from;
    if (mSixteenBit) {
        const int32_t va = int32_t(a & 0xFFFF), vb = int32_t(b & 0xFFFF), vc = int32_t(c & 0xFFFF);
        const int32_t aa = int32_t(a >> 24), ab = int32_t(b >> 24), ac = int32_t(c >> 24);
        for (int32_t j = 0; j < span; ++j) {
            int32_t value, alpha;
            if (mInterpolation == kSpline) {
                float t = float(j) / float(span);
                value = SplineChannel(va, vb, vc, t, 65535);
                alpha = SplineChannel(aa, ab, ac, t, 255);
            } else {
                // As j stays below span, f stays below 65536, the range EaseFraction16 needs.
                // Entry 1 of a span of 4 gets 16384, a quarter of the way.
                uint64_t f = (uint64_t(j) << 16) / uint64_t(span);
                if (mInterpolation == kEased)
                    f = EaseFraction16(f);
                value = LerpChannel(va, vb, int64_t(f), 16);
                alpha = LerpChannel(aa, ab, int64_t(f), 16);
            }
            entry[j] = CPixel((uint32_t(alpha) << 24) + uint32_t(value));
        }
        return;
    }
    for (int32_t j = 0; j < span; ++j) {
        uint32_t colour = 0;
        if (mInterpolation == kSpline) {
            float t = float(j) / float(span);
            for (int32_t shift = 0; shift <= 24; shift += 8)
                colour |=
                    uint32_t(SplineChannel(Channel(a, shift), Channel(b, shift), Channel(c, shift), t, 255))
                    << shift;
        } else {
            // At most 255 because j is below span, and the product stays small because a span has
            // at most 4095 entries.
            uint32_t f = uint32_t((j * 256) / span);
            if (mInterpolation == kEased)
                f = EaseFraction8(f);
            for (int32_t shift = 0; shift <= 24; shift += 8)
                colour |= uint32_t(LerpChannel(Channel(a, shift), Channel(b, shift), f, 8)) << shift;
        }
        entry[j] = CPixel(colour);
    }
}

// Walks the points in order and fills the table between each pair. A first point above entry 0 is
// reached by a run from opaque black, and an empty list becomes a full black-to-white ramp. Points
// that round to the same entry get no span between them, so the last one wins and a hard edge
// results.
void CGradient::BuildTable()
{
    mDirty = 0;
    uint32_t previous = kOpaqueBlack;
    int32_t previousIndex = 0;
    for (int32_t i = 0; i < mPoints.count; ++i) {
        // Positions outside 0..1 land on the nearer end of the table.
        int32_t index = RoundHalfAway(mPoints[i].position * 4095.0f);
        index = index < 0 ? 0 : index > kLastEntry ? kLastEntry : index;
        uint32_t colour = EntryColour(mPoints[i].colour);
        // Only the spline uses the colour after the span's end; at the last point the end colour
        // stands in for it.
        uint32_t next = i + 1 < mPoints.count ? EntryColour(mPoints[i + 1].colour) : colour;
        if (index > previousIndex)
            FillSpan(previousIndex, index - previousIndex, previous, colour, next);
        previous = colour;
        previousIndex = index;
    }
    if (previousIndex >= kLastEntry) {
        // FillSpan stops one entry short, so a last point at entry 4095 has to be stored here.
        mTable[kLastEntry] = CPixel(previous);
        return;
    }
    // The rest fades toward white.
    const uint32_t white = mSixteenBit ? kValueWhite : kOpaqueWhite;
    FillSpan(previousIndex, kLastEntry - previousIndex, previous, white, white);
    mTable[kLastEntry] = CPixel(white);
}

// Reads the table as it stands, so callers run MakeCurrent first. The upper 12 bits pick an entry
// and the low 8 weigh it against the next: position 384 lies halfway between entries 1 and 2. At
// the clamped maximum the second entry is 4096 with weight 0.
CPixel CGradient::Interpolate(uint32_t position)
{
    if (position > kMaxFixedPosition)
        position = kMaxFixedPosition;
    const uint32_t e0 = mTable[position >> 8];
    const uint32_t e1 = mTable[(position >> 8) + 1];
    const int32_t f = int32_t(position & 255);
    if (mSixteenBit) {
        int32_t value = LerpChannel(int32_t(e0 & 0xFFFF), int32_t(e1 & 0xFFFF), f, 8);
        int32_t alpha = LerpChannel(int32_t(e0 >> 24), int32_t(e1 >> 24), f, 8);
        return CPixel((uint32_t(alpha) << 24) + uint32_t(value));
    }
    uint32_t colour = 0;
    for (int32_t shift = 0; shift <= 24; shift += 8)
        colour |= uint32_t(LerpChannel(Channel(e0, shift), Channel(e1, shift), f, 8)) << shift;
    return CPixel(colour);
}

CPixel CGradient::GetColour(uint32_t position)
{
    MakeCurrent();
    return Interpolate(position);
}

CPixel CGradient::GetColour(float position)
{
    MakeCurrent();
    // Position 0.5 becomes 524160, which is entry 2047 with fraction 128. Interpolate clamps the
    // upper end, so only negative results need handling here.
    int32_t p = RoundHalfAway(position * 4095.0f * 256.0f);
    return Interpolate(p < 0 ? 0u : uint32_t(p));
}

CPixel CGradient::GetColour(int32_t i, int32_t n)
{
    MakeCurrent();
    if (n <= 0)
        return mTable[0];
    i = i < 0 ? 0 : i >= n ? n - 1 : i;
    // With up to 2047 steps, neighbouring steps lie more than two entries apart, so a plain entry
    // serves: step 1 of 2 reads entry 2048. The index stays below 4096 because i is below n.
    if (n <= 2047)
        return mTable[(4096 * i) / n];
    // Finer steps fall between entries and are blended. The product needs 64 bits, since i above
    // 2048 would overflow 32.
    return Interpolate(uint32_t((int64_t(i) * int64_t(kMaxFixedPosition)) / n));
}

error CGradient::RenderToImage(CImageBase* image, int32_t vertical, int32_t checker)
{
    CImNav nav(image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const int32_t width = nav.mWidth, height = nav.mHeight;
    auto shown = [this](CPixel colour) -> uint32_t {
        if (!mSixteenBit)
            return colour;
        // A grey value shows as opaque grey.
        return 0xFF000000u + ((uint32_t(colour) & 0xFFFF) >> 8) * 0x010101u;
    };
    if (vertical) {
        for (int32_t y = 0; y < height; ++y) {
            // A row has one colour, so both backgrounds are blended once per row and the pixels
            // only choose between them. Without the board the two are equal and the choice has no
            // effect.
            uint32_t colour = shown(GetColour(y, height));
            uint32_t onWhite = checker ? OverBoard(colour, 0xFFFFFFFFu) : colour;
            uint32_t onGrey = checker ? OverBoard(colour, 0xFFCCCCCCu) : colour;
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < width; ++x)
                row[x] = ((x ^ y) & 4) == 0 ? onWhite : onGrey;
        }
        return kNoErr;
    }
    // Left to right: with the board, rows repeat the pattern of row 0 or row 4
    // (by bit 2 of y); without it every row is row 0.
    for (int32_t y = 0; y < height; ++y) {
        CPixel* row = nav.Row(y);
        if (y == 0 || (checker && y == 4)) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t colour = shown(GetColour(x, width));
                row[x] = checker ? OverBoard(colour, BoardBackground(x, y)) : colour;
            }
        } else {
            // Rows run downward, so row 0 or 4 is already painted when it is copied: rows 1-3 and
            // 8-11 take row 0, rows 5-7 take row 4.
            std::memcpy(row, nav.Row(checker ? (y & 4) : 0), size_t(width) * sizeof(CPixel));
        }
    }
    return kNoErr;
}

// ---- streams --------------------------------------------------------------------

error CGradient::Write(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    error err;
    if ((err = stream->WriteULong(mType)) || (err = stream->WriteULong(kStreamVersion)) ||
        (err = stream->WriteBool(mSixteenBit)) || (err = stream->WriteLong(mInterpolation)) ||
        (err = stream->WriteLong(mPoints.count)))
        return err;
    // Position precedes colour here, the reverse of the 'grad' resource body that ReadResource
    // takes.
    for (const CGradientPoint& point : mPoints) {
        if ((err = stream->WriteFloat(point.position)) || (err = stream->WriteULong(point.colour)))
            return err;
    }
    return kNoErr;
}

error CGradient::Read(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    uint32_t tag = 0, version = 0;
    error err;
    if ((err = stream->ReadULong(tag)))
        return err;
    // A wrong tag or version is refused before any field changes; a failure further on leaves what
    // has been read so far in place.
    if (tag != mType)
        return kErrBadParam;
    if ((err = stream->ReadULong(version)))
        return err;
    if (version != kStreamVersion)
        return kErrBadParam;
    int32_t flag = 0, mode = 0, n = 0;
    if ((err = stream->ReadBool(flag)))
        return err;
    mSixteenBit = flag;
    // Set before the points are touched, so an early return still leads to a rebuild.
    mDirty = 1;
    if ((err = stream->ReadLong(mode)))
        return err;
    mInterpolation = mode;
    if ((err = stream->ReadLong(n)))
        return err;
    // Each point takes 8 bytes: a count the data cannot hold is refused before
    // anything is allocated.
    if (n < 0 || n > kMaxReadPoints || int64_t(n) * 8 > BytesLeft(stream))
        return kErrInvalidFile;
    if (mPoints.SetSize(n, -1))
        return kErrOutOfMemory;
    // Points go straight into their slots in stream order, without AddPoint's sorting or
    // replacing.
    for (int32_t k = 0; k < n; ++k) {
        float position = 0.0f;
        uint32_t colour = 0;
        if ((err = stream->ReadFloat(position)))
            return err;
        // Positions keep to 0..1, so no point can leave the table.
        mPoints[k].position = std::isnan(position) ? 0.0f
                              : position < 0.0f    ? 0.0f
                              : position > 1.0f    ? 1.0f
                                                   : position;
        if ((err = stream->ReadULong(colour)))
            return err;
        mPoints[k].colour = CPixel(colour);
    }
    mDirty = 1;
    return kNoErr;
}

error CGradient::ReadResource(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    int32_t n = 0;
    error err = stream->ReadLong(n);
    if (err) {
        ReportError(kErrResourceRead, "Error reading number of gradient items.");
        return err;
    }
    // An empty resource is a success that leaves the current points as they are.
    if (n <= 0)
        return kNoErr;
    if (n > kMaxReadPoints || int64_t(n) * 8 > BytesLeft(stream)) {
        ReportError(kErrResourceRead, "Error reading number of gradient items.");
        return kErrInvalidFile;
    }
    for (int32_t k = 0; k < n; ++k) {
        int32_t colour = 0;
        float position = 0.0f;
        if ((err = stream->ReadLong(colour))) {
            ReportError(kErrResourceRead, "Error reading gradient point colour.");
            return err;
        }
        if ((err = stream->ReadFloat(position))) {
            ReportError(kErrResourceRead, "Error reading gradient position.");
            return err;
        }
        // Records may come in any order, since AddPoint sorts them in and replaces the ends at
        // positions 0 and 1. A position above every point, such as 2.5 on a fresh gradient, ends
        // the load with an error; the records added before it stay.
        if (AddPoint(CPixel(uint32_t(colour)), position) < 0) {
            ReportError(kErrResourceRead, "Error adding gradient point.");
            return kErrResourceRead;
        }
    }
    return kNoErr;
}
