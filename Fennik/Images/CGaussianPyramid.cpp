#include "Fennik/Images/CGaussianPyramid.h"

#include <cmath>
#include <cstddef>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace {

// Offsets of the triples in the weight table.
enum : int32_t
{
    kInnerH = 0,
    kFirstH = 3,
    kEvenLastH = 6,
    kInnerV = 9,
    kFirstV = 12,
    kEvenLastV = 15
};

// The taps of output j of a sequence of n ≥ 3 samples, centred on sample 2j.
struct sTaps
{
    int32_t count = 0;
    int32_t index[5] = {};
    int32_t weight[5] = {};

    void Add(int32_t i, int32_t w)
    {
        index[count] = i;
        weight[count] = w;
        ++count;
    }
};

// weights: the inner, first/odd-last and even-last triples of one direction.
sTaps TapsFor(int32_t j, int32_t n, const int32_t* weights)
{
    const int32_t* inner = weights;
    const int32_t* first = weights + 3;
    const int32_t* evenLast = weights + 6;
    const int32_t i = 2 * j;
    sTaps taps;
    if (i == 0) {
        taps.Add(0, first[0]);
        taps.Add(1, first[1]);
        taps.Add(2, first[2]);
    } else if (i == n - 1) {
        taps.Add(i, first[0]);
        taps.Add(i - 1, first[1]);
        taps.Add(i - 2, first[2]);
    } else if (i == n - 2) {
        taps.Add(i, evenLast[0]);
        taps.Add(i - 1, evenLast[1]);
        taps.Add(i + 1, evenLast[1]);
        taps.Add(i - 2, evenLast[2]);
    } else {
        taps.Add(i, inner[0]);
        taps.Add(i - 1, inner[1]);
        taps.Add(i + 1, inner[1]);
        taps.Add(i - 2, inner[2]);
        taps.Add(i + 2, inner[2]);
    }
    return taps;
}

// An intermediate pixel: alpha above red in the first word, green above blue in the
// second, 16 bits each.
inline void PutIntermediate(uint32_t* out, int64_t a, int64_t r, int64_t g, int64_t b)
{
    out[0] = (uint32_t(a) << 16) | uint32_t(r);
    out[1] = (uint32_t(g) << 16) | uint32_t(b);
}

inline int64_t Clamp(int64_t v, int64_t high)
{
    return v < 0 ? 0 : v > high ? high : v;
}

inline int64_t Channel(CPixel p, int32_t shift)
{
    return int64_t((uint32_t(p) >> shift) & 0xFF);
}

// The horizontal pass, channel by channel; serves short rows and kernels with
// negative weights, whose sums are clamped to 0 … 65535.
void ReduceRowGeneric(const CPixel* p, int32_t sw, uint32_t* out, const int32_t* weights)
{
    const int32_t dw = (sw + 1) / 2;
    for (int32_t j = 0; j < dw; ++j) {
        int64_t c[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t shift = 24 - 8 * k;
            if (sw == 1) {
                c[k] = Channel(p[0], shift) * 257;
            } else if (sw == 2) {
                c[k] = (Channel(p[0], shift) * 257 + Channel(p[1], shift) * 257) >> 1;
            } else {
                const sTaps taps = TapsFor(j, sw, weights);
                int64_t sum = 0;
                for (int32_t t = 0; t < taps.count; ++t)
                    sum += taps.weight[t] * Channel(p[taps.index[t]], shift);
                c[k] = Clamp(sum, 65535);
            }
        }
        PutIntermediate(out + 2 * j, c[0], c[1], c[2], c[3]);
    }
}

// The horizontal pass for rows of 3 or more and weights of 0 or more, two channels
// a word: every lane sum stays within 255 × 257.
void ReduceRowPacked(const CPixel* p, int32_t sw, uint32_t* out, const int32_t* weights)
{
    const int32_t dw = (sw + 1) / 2;
    auto rbOf = [p](int32_t i) { return uint32_t(p[i]) & 0x00FF00FFu; };
    auto agOf = [p](int32_t i) { return (uint32_t(p[i]) >> 8) & 0x00FF00FFu; };
    auto put = [out](int32_t j, uint32_t rb, uint32_t ag) {
        out[2 * j] = (ag & 0xFFFF0000u) | (rb >> 16);
        out[2 * j + 1] = (ag << 16) | (rb & 0xFFFFu);
    };
    auto edge = [&](int32_t j) {
        const sTaps taps = TapsFor(j, sw, weights);
        uint32_t rb = 0, ag = 0;
        for (int32_t t = 0; t < taps.count; ++t) {
            rb += uint32_t(taps.weight[t]) * rbOf(taps.index[t]);
            ag += uint32_t(taps.weight[t]) * agOf(taps.index[t]);
        }
        put(j, rb, ag);
    };
    const uint32_t k0 = uint32_t(weights[0]), k1 = uint32_t(weights[1]), k2 = uint32_t(weights[2]);
    edge(0);
    // Inner outputs: centres 2 … sw − 3.
    int32_t j = 1;
    for (; 2 * j <= sw - 3; ++j) {
        const int32_t i = 2 * j;
        put(j, k0 * rbOf(i) + k1 * (rbOf(i - 1) + rbOf(i + 1)) + k2 * (rbOf(i - 2) + rbOf(i + 2)),
            k0 * agOf(i) + k1 * (agOf(i - 1) + agOf(i + 1)) + k2 * (agOf(i - 2) + agOf(i + 2)));
    }
    for (; j < dw; ++j)
        edge(j);
}

// Two 16-bit lanes spread to bits 0-15 and 32-47, so that sums of weights up to
// 256 stay in their own half.
inline uint64_t Spread(uint32_t word)
{
    return uint64_t(word & 0xFFFFu) | (uint64_t(word >> 16) << 32);
}

inline CPixel PackSums(uint64_t ar, uint64_t gb, int32_t shift)
{
    const uint32_t a = uint32_t(ar >> (32 + shift)) & 0xFF, r = uint32_t(ar >> shift) & 0xFF;
    const uint32_t g = uint32_t(gb >> (32 + shift)) & 0xFF, b = uint32_t(gb >> shift) & 0xFF;
    return CPixel((a << 24) | (r << 16) | (g << 8) | b);
}

} // namespace

CGaussianPyramid::CGaussianPyramid()
{
    SetKernel(0.5f);
}

CGaussianPyramid::~CGaussianPyramid()
{
    Clear();
}

void CGaussianPyramid::SetKernel(float a)
{
    // Beyond this range the kernel is no low-pass filter at all; the limits keep every
    // weight small.
    if (!(a == a))
        a = 0.5f;
    a = a < -1.0f ? -1.0f : a > 2.0f ? 2.0f : a;
    mParameter = a;
    const float c = 0.25f - a / 2.0f;
    for (int32_t direction = 0; direction < 2; ++direction) {
        const float total = direction == 0 ? 257.0f : 256.0f;
        const int32_t sum = direction == 0 ? 257 : 256;
        int32_t* w = mWeights + 9 * direction;
        // Inner.
        w[2] = RoundHalfAway(total * c);
        w[1] = 64;
        w[0] = sum - 2 * w[2] - 2 * w[1];
        // First pixel, and last of an odd count.
        w[4] = RoundHalfAway(total * (c + 1.25f) / 4.0f);
        w[5] = RoundHalfAway(c * total * (c + 1.25f));
        w[3] = sum - w[5] - w[4];
        // Last output of an even count.
        w[7] = RoundHalfAway(total * (c + 1.0f) / 4.0f);
        w[8] = RoundHalfAway(c * total * (c + 1.0f));
        w[6] = sum - w[8] - 2 * w[7];
    }
}

void CGaussianPyramid::DeleteViews()
{
    for (auto& view : mViews) {
        delete view;
        view = nullptr;
    }
    mLockCount = 0;
}

void CGaussianPyramid::DeleteLevels()
{
    for (auto& level : mLevels) {
        delete level;
        level = nullptr;
    }
    mLevelCount = 0;
}

void CGaussianPyramid::UnlockAll()
{
    DeleteViews();
}

void CGaussianPyramid::Clear()
{
    DeleteViews();
    DeleteLevels();
}

error CGaussianPyramid::Build(CImage* source)
{
    Clear();
    if (!source)
        return kNoErr;
    if (!source->IsAllocated())
        return kErrDamagedObject;
    mSourceWidth = source->GetWidth();
    mSourceHeight = source->GetHeight();
    if (mSourceWidth <= 0 || mSourceHeight <= 0)
        return kErrDamagedObject;
    if (mSourceWidth == 1 || mSourceHeight == 1)
        return kNoErr;

    CImage work(mSourceWidth + 1, mSourceHeight + 1);
    if (!work.IsAllocated())
        return kErrOutOfMemory;

    // Level by level, so that a failure keeps only levels that hold their pixels.
    CImage* above = source;
    while (above->GetWidth() > 1 && above->GetHeight() > 1 && mLevelCount < kMaxLevels) {
        CImage* level = new CImage((above->GetWidth() + 1) / 2, (above->GetHeight() + 1) / 2);
        if (!level || !level->IsAllocated()) {
            delete level;
            return kErrOutOfMemory;
        }
        const error err = Reduce(above, level, &work);
        if (err) {
            delete level;
            return err;
        }
        mLevels[mLevelCount++] = level;
        above = level;
    }
    return kNoErr;
}

error CGaussianPyramid::Reduce(CImage* source, CImage* destination, CImage* work)
{
    CImNav src(source);
    CImNav temp(work);
    if (!src.IsLocked() || !temp.IsLocked())
        return kErrOutOfMemory;
    if (!destination)
        return kErrOutOfMemory;
    const int32_t sw = src.mWidth, sh = src.mHeight;
    const int32_t dw = (sw + 1) / 2, dh = (sh + 1) / 2;
    if (sw <= 0 || sh <= 0 || source->GetDepth() != 32 || work->GetDepth() != 32 ||
        destination->GetDepth() != 32 || destination->GetWidth() != dw || destination->GetHeight() != dh ||
        temp.mWidth < 2 * dw || temp.mHeight < sh)
        return kErrBadParam;

    bool negative = false;
    for (int32_t w : mWeights)
        negative = negative || w < 0;

    // Horizontal: row y of the source gives dw intermediate pixels in row y of the work image.
    const int32_t* horizontal = mWeights + kInnerH;
    for (int32_t y = 0; y < sh; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(temp.Row(y));
        if (negative || sw < 3)
            ReduceRowGeneric(src.Row(y), sw, out, horizontal);
        else
            ReduceRowPacked(src.Row(y), sw, out, horizontal);
    }
    src.Release();

    CImNav dst(destination);
    if (!dst.IsLocked())
        return kErrOutOfMemory;

    // Vertical: the intermediate column x gives column x of the destination, worked a
    // destination row at a time.
    const int32_t* vertical = mWeights + kInnerV;
    auto row = [&temp](int32_t y) { return reinterpret_cast<const uint32_t*>(temp.Row(y)); };
    for (int32_t j = 0; j < dh; ++j) {
        CPixel* out = dst.Row(j);
        if (sh < 3) {
            // One row: the 16-bit channel >> 8; two rows: their sum >> 9.
            const uint32_t* t0 = row(0);
            const uint32_t* t1 = row(sh - 1);
            const int32_t shift = sh == 1 ? 8 : 9;
            for (int32_t x = 0; x < dw; ++x) {
                const uint64_t ar = sh == 1 ? Spread(t0[2 * x]) : Spread(t0[2 * x]) + Spread(t1[2 * x]);
                const uint64_t gb =
                    sh == 1 ? Spread(t0[2 * x + 1]) : Spread(t0[2 * x + 1]) + Spread(t1[2 * x + 1]);
                out[x] = PackSums(ar, gb, shift);
            }
            continue;
        }
        const sTaps taps = TapsFor(j, sh, vertical);
        const uint32_t* rows[5];
        for (int32_t t = 0; t < taps.count; ++t)
            rows[t] = row(taps.index[t]);
        if (!negative) {
            for (int32_t x = 0; x < dw; ++x) {
                uint64_t ar = 0, gb = 0;
                for (int32_t t = 0; t < taps.count; ++t) {
                    ar += uint64_t(taps.weight[t]) * Spread(rows[t][2 * x]);
                    gb += uint64_t(taps.weight[t]) * Spread(rows[t][2 * x + 1]);
                }
                out[x] = PackSums(ar, gb, 16);
            }
        } else {
            for (int32_t x = 0; x < dw; ++x) {
                uint32_t pixel = 0;
                for (int32_t k = 0; k < 4; ++k) {
                    // Channel k of the intermediate: alpha, red (first word), green, blue (second).
                    const int32_t word = k / 2, shift = k % 2 == 0 ? 16 : 0;
                    int64_t sum = 0;
                    for (int32_t t = 0; t < taps.count; ++t)
                        sum += taps.weight[t] * int64_t((rows[t][2 * x + word] >> shift) & 0xFFFFu);
                    pixel |= uint32_t(Clamp(sum >> 16, 255)) << (24 - 8 * k);
                }
                out[x] = pixel;
            }
        }
    }
    return kNoErr;
}

CImage* CGaussianPyramid::GetLevel(float scale) const
{
    if (!(scale > 0.0f))
        return nullptr;
    const float inverse = 1.0f / scale;
    const double n = std::log(double(inverse)) / std::log(2.0);
    // Scales above 0.5 would ask for level 0, which is the source, not a level.
    if (!(n >= 1.0) || !(n < double(mLevelCount) + 1.0))
        return nullptr;
    return mLevels[int32_t(n) - 1];
}

error CGaussianPyramid::Lock()
{
    if (mLockCount <= 0) {
        for (int32_t i = 0; i < mLevelCount; ++i) {
            if (mViews[i] && !mViews[i]->IsLocked()) {
                delete mViews[i];
                mViews[i] = nullptr;
            }
            if (!mViews[i])
                mViews[i] = new CImNav(mLevels[i]);
            if (!mViews[i] || !mViews[i]->IsLocked())
                return kErrDamagedObject;
        }
    } else {
        for (int32_t i = 0; i < mLevelCount; ++i)
            if (!mViews[i] || !mViews[i]->IsLocked())
                return kErrDamagedObject;
    }
    ++mLockCount;
    return kNoErr;
}

void CGaussianPyramid::Unlock()
{
    if (--mLockCount <= 0)
        DeleteViews();
}
