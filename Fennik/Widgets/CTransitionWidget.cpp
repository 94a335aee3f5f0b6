#include "Fennik/Widgets/CTransitionWidget.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Core/fStaticObjects.h"
#include "Fennik/Images/BilinearSampling.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRotaterer.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Widgets/WidgetImagePixels.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// One captured picture with its offset in the work image.
struct sSource
{
    CImage* image = nullptr;
    fCPoint offset{0, 0};
    int32_t width = 0;
    int32_t height = 0;

    sSource() = default;
    sSource(CImage* i, const fCPoint& o) : image(i), offset(o)
    {
        if (i) {
            width = i->GetWidth();
            height = i->GetHeight();
        }
    }
    bool Covers(int32_t x, int32_t y) const
    {
        return x >= offset.x && y >= offset.y && int64_t(x) - offset.x < width &&
               int64_t(y) - offset.y < height;
    }
};

fCRect Clipped(fCRect r, int32_t width, int32_t height)
{
    if (!r.Intersect(fCRect(0, 0, width, height)))
        return fCRect(0, 0, 0, 0);
    return r;
}

// The union of two rectangles, an empty one taking no part.
fCRect UnionOf(const fCRect& a, const fCRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return a | b;
}

fCRect PictureRect(const sSource& s)
{
    return fCRect(s.offset.x, s.offset.y, s.offset.x + s.width, s.offset.y + s.height);
}

// s(t) = t²(3 - 2t) over the two halves of the progress: 0 at both ends, 1 in the middle.
float Easing(float p)
{
    auto s = [](float t) { return t * t * (3.0f - 2.0f * t); };
    return p < 0.5f ? s(2.0f * p) : 1.0f - s(2.0f * p - 1.0f);
}

uint32_t Clamp255(int32_t v)
{
    return uint32_t(std::clamp(v, 0, 255));
}

// The tint weight ⌊t × Ca / 256⌋ of a weight t 0-256 and the tint's alpha.
int32_t TintWeight(int32_t t, uint32_t tint)
{
    return (t * int32_t(tint >> 24)) >> 8;
}

// A two-picture pixel at level m: the first alone fades out by m, the second alone
// in, and where both cover the pixel they blend.
uint32_t CoverBlend(uint32_t a, uint32_t b, const CPixel* pa, const CPixel* pb, int32_t m)
{
    if (!pb)
        return ScaleAlpha(a, uint32_t(256 - m));
    if (!pa)
        return ScaleAlpha(b, uint32_t(m + 1));
    return MixPremultiplied(a, b, m);
}

// How a pixel loop may share out its rows: kPoolRows on the worker pool, for an f
// that only reads shared state; kOneThread for one that gathers across rows.
enum eRows
{
    kOneThread,
    kPoolRows
};

// Calls rows(begin, end) over [0, count), in bands on the pool or all at once.
template <typename F>
void ForRows(eRows how, int32_t count, int32_t width, F&& rows)
{
    if (how == kPoolRows)
        ParallelRows(count, rows, MinRowsForWidth(width));
    else if (count > 0)
        rows(int32_t(0), count);
}

// Writes every pixel of area (work image coordinates) from one picture:
// f(x, y, pixel) gets the area-relative position and the picture's pixel there.
template <typename F>
void WriteOne(CImage* work, const fCRect& area, const sSource& s, eRows how, F f)
{
    CImNav out(work, area);
    CImNav in(s.image, nullptr);
    if (!out.IsLocked() || !in.IsLocked())
        return;
    ForRows(how, out.mHeight, out.mWidth, [&](int32_t begin, int32_t end) {
        // Copies that the loop keeps in registers: the pixel stores could alias the
        // originals, which a band reaches through references.
        const F fn = f;
        const int32_t width = out.mWidth, dx = area.left - s.offset.x, dy = area.top - s.offset.y;
        for (int32_t y = begin; y < end; ++y) {
            CPixel* row = out.Row(y);
            const CPixel* src = in.Row(y + dy) + dx;
            for (int32_t x = 0; x < width; ++x)
                row[x] = fn(x, y, uint32_t(src[x]));
        }
    });
}

// The same from two pictures: f(x, y, a, b) gets null for a picture that does not
// cover the pixel; a pixel covered by neither becomes transparent black.
template <typename F>
void WriteTwo(CImage* work, const fCRect& area, const sSource& a, const sSource& b, eRows how, F f)
{
    CImNav out(work, area);
    CImNav inA(a.image, nullptr), inB(b.image, nullptr);
    if (!out.IsLocked() || !inA.IsLocked() || !inB.IsLocked())
        return;
    ForRows(how, out.mHeight, out.mWidth, [&](int32_t begin, int32_t end) {
        // Copies that the loop keeps in registers (see WriteOne).
        const F fn = f;
        const sSource sa = a, sb = b;
        const int32_t width = out.mWidth, left = area.left, top = area.top;
        for (int32_t y = begin; y < end; ++y) {
            CPixel* row = out.Row(y);
            const int32_t wy = top + y;
            for (int32_t x = 0; x < width; ++x) {
                const int32_t wx = left + x;
                const CPixel* pa = sa.Covers(wx, wy) ? &inA.Row(wy - sa.offset.y)[wx - sa.offset.x] : nullptr;
                const CPixel* pb = sb.Covers(wx, wy) ? &inB.Row(wy - sb.offset.y)[wx - sb.offset.x] : nullptr;
                row[x] =
                    (!pa && !pb) ? 0u : fn(x, y, pa ? uint32_t(*pa) : 0u, pb ? uint32_t(*pb) : 0u, pa, pb);
            }
        }
    });
}

// The entries of a locked noise map, for pixel functions that copy what they read.
struct sMapView
{
    const uint16_t* base;
    ptrdiff_t stride;
    int32_t width;
    int32_t height;

    explicit sMapView(const CImNav16& map)
        : base(map.Row(0)), stride(map.mStride), width(map.mWidth), height(map.mHeight)
    {
    }
    int32_t At(int32_t x, int32_t y) const { return base[y * stride + x]; }
};

// The one-image (first or second) or two-image state of a transition frame.
struct sFrame
{
    CImage* work = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    sSource first;
    sSource second;
    bool two = false;
    bool isFirst = false; // one image: whether it is the first
    const sSource& One() const { return isFirst ? first : second; }
    // The drawn area of the frame's picture or pictures.
    fCRect Area() const
    {
        if (two)
            return Clipped(UnionOf(PictureRect(first), PictureRect(second)), width, height);
        return Clipped(PictureRect(One()), width, height);
    }
};

// The scaled destination of a picture for the zoom: centred on the picture's centre,
// moved by shift.
fCRect ZoomRect(const sSource& s, float v, int32_t shift)
{
    const int32_t halfW = s.width >> 1, halfH = s.height >> 1;
    const int32_t sw = RoundHalfAway(v * float(s.width - halfW)) - RoundHalfAway(-v * float(halfW));
    const int32_t sh = RoundHalfAway(v * float(s.height - halfH)) - RoundHalfAway(-v * float(halfH));
    const int32_t left = ((2 * s.offset.x + s.width) >> 1) - (sw >> 1) + shift;
    const int32_t top = ((2 * s.offset.y + s.height) >> 1) - (sh >> 1);
    return fCRect(left, top, left + sw, top + sh);
}

// Scales a picture into dest as far as it lies in the work image; the source loses
// at its left and top as many pixels as the destination does.
error ZoomInto(CImage* work, const sSource& s, const fCRect& dest, bool over)
{
    const fCRect clip = Clipped(dest, work->GetWidth(), work->GetHeight());
    if (clip.IsEmpty())
        return kNoErr;
    const fCRect from(clip.left - dest.left, clip.top - dest.top, s.width, s.height);
    CImNav out(work, clip);
    CImNav in(s.image, from);
    if (!out.IsLocked() || !in.IsLocked() || in.IsEmpty())
        return kNoErr;
    return over ? ScaleNavOver(&out, &in, &CLayerMix::Over) : ScaleNavSmooth(&out, &in);
}

int32_t ClampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Value noise at a 16.16 position and octave k for the dissolve's map.
uint32_t Lattice(uint32_t seed, uint32_t i, uint32_t j)
{
    const uint32_t g = ((seed + i * 0x343FDu) * 0xD5B132B9u + 0x41C618B1u) * (i + 0x9E3779B9u);
    const uint32_t h = g ^ (g * (j + 0x9E3779B9u) * (j * 0x343FDu + 0x9E3779B9u));
    return (h ^ (h >> 16)) & 0xFFFFu;
}

uint32_t Smooth(uint32_t f)
{
    return uint32_t((uint64_t((uint64_t(f) * f) >> 16) * (196608u - 2u * f)) >> 16);
}

uint32_t Interpolate(uint32_t a, uint32_t b, uint32_t s)
{
    return uint32_t(int64_t(a) + ((int64_t(s) * (int64_t(b) - int64_t(a))) >> 16)) & 0xFFFFu;
}

// Value noise at octave k along one row of the map: the lattice values of a cell,
// interpolated down the row's fraction, serve every entry until the cell changes.
class ValueNoiseRow
{
public:
    ValueNoiseRow(uint32_t seed, uint32_t y, int k)
        : mSeed(seed), mK(k), mJ(y >> (16 + k)), mSy(Smooth((y >> k) & 0xFFFFu))
    {
    }
    uint32_t At(uint32_t x)
    {
        const uint32_t i = x >> (16 + mK);
        if (!mValid || i != mI) {
            mI = i;
            mValid = true;
            mLeft = Interpolate(Lattice(mSeed, i, mJ), Lattice(mSeed, i, mJ + 1), mSy);
            mRight = Interpolate(Lattice(mSeed, i + 1, mJ), Lattice(mSeed, i + 1, mJ + 1), mSy);
        }
        return Interpolate(mLeft, mRight, Smooth((x >> mK) & 0xFFFFu));
    }

private:
    uint32_t mSeed;
    int mK;
    uint32_t mJ;
    uint32_t mSy;
    bool mValid = false;
    uint32_t mI = 0;
    uint32_t mLeft = 0;
    uint32_t mRight = 0;
};

// The map's entries at even rows and columns are computed; the others are floors of
// means: in an even row each odd column takes the mean of its left and right
// neighbours, in an odd row each column that of the entries above and below. The
// last column or row that an even size leaves outside the grid copies its
// neighbour. Every entry depends only on computed entries, so the even rows and
// then the odd rows are each filled in bands on the worker pool.
class NoiseMapFill
{
public:
    NoiseMapFill(CImNav16& map, bool perlin) : mMap(map), mPerlin(perlin)
    {
        CRandomState& state = gTransitionRandomState;
        mR1 = state.Step();
        mR2 = state.Step();
        mSeed = state.mX;
    }

    void Run()
    {
        const int32_t w = mMap.mWidth, h = mMap.mHeight;
        const int32_t evenRows = (h + 1) / 2, oddRows = (h - 1) / 2;
        // An entry of the burn (five Perlin octaves) costs many times one of the dissolve.
        const int32_t minRows = mPerlin ? 2 : MinRowsForWidth(w);
        ParallelRows(
            evenRows, [this](int32_t begin, int32_t end) { ComputeRows(begin, end); }, minRows);
        if (mPerlin)
            mScale = 4294967295ull / std::max<uint32_t>(mHigh - mLow, 1);
        ParallelRows(
            evenRows,
            [this](int32_t begin, int32_t end) {
                for (int32_t g = begin; g < end; ++g)
                    CompleteEvenRow(2 * g);
            },
            MinRowsForWidth(w));
        ParallelRows(
            oddRows,
            [this](int32_t begin, int32_t end) {
                for (int32_t g = begin; g < end; ++g)
                    CompleteOddRow(2 * g + 1);
            },
            MinRowsForWidth(w));
        if (!(h & 1) && h > 1)
            std::copy_n(mMap.Row(h - 2), w, mMap.Row(h - 1));
    }

private:
    // The computed entries of even rows 2 × begin up to 2 × end; the burn's raw
    // values and their range, normalised in CompleteEvenRow.
    void ComputeRows(int32_t begin, int32_t end)
    {
        uint32_t low = 0xFFFFu, high = 0;
        for (int32_t g = begin; g < end; ++g) {
            uint16_t* row = mMap.Row(2 * g);
            const uint32_t py = (mR2 + uint32_t(2 * g)) * 3096u;
            if (mPerlin) {
                // The row's turbulence in runs of computed columns.
                constexpr int32_t kRun = 256;
                float xs[kRun];
                uint32_t turbulence[kRun];
                for (int32_t first = 0; first < mMap.mWidth; first += 2 * kRun) {
                    const int32_t count = std::min(kRun, (mMap.mWidth - first + 1) / 2);
                    for (int32_t i = 0; i < count; ++i)
                        xs[i] = float((mR1 + uint32_t(first + 2 * i)) * 3096u) / 1000.0f;
                    CNoise::PerlinTurbulenceRow(xs, float(py) / 1000.0f, count, turbulence);
                    for (int32_t i = 0; i < count; ++i) {
                        const uint32_t n = 65535u - std::min<uint32_t>(turbulence[i], 65535u);
                        low = std::min(low, n);
                        high = std::max(high, n);
                        row[first + 2 * i] = uint16_t(n);
                    }
                }
                continue;
            }
            ValueNoiseRow octave0(mSeed, py, 0), octave1(mSeed, py, 1), octave2(mSeed, py, 2);
            for (int32_t x = 0; x < mMap.mWidth; x += 2) {
                const uint32_t px = (mR1 + uint32_t(x)) * 3096u;
                const uint32_t o0 = octave0.At(px), o1 = octave1.At(px), o2 = octave2.At(px);
                row[x] = uint16_t(((4 * o2 + 2 * o1 + o0) * 17) >> 7);
            }
        }
        if (mPerlin) {
            // The range does not depend on how the rows were shared out.
            std::lock_guard<std::mutex> hold(mRangeMutex);
            mLow = std::min(mLow, low);
            mHigh = std::max(mHigh, high);
        }
    }

    void CompleteEvenRow(int32_t y)
    {
        const int32_t w = mMap.mWidth;
        uint16_t* row = mMap.Row(y);
        if (mPerlin)
            for (int32_t x = 0; x < w; x += 2)
                row[x] = uint16_t(((uint64_t(row[x]) - mLow) * mScale) >> 16);
        for (int32_t x = 1; x + 1 < w; x += 2)
            row[x] = uint16_t((uint32_t(row[x - 1]) + row[x + 1]) >> 1);
        if (!(w & 1) && w > 1)
            row[w - 1] = row[w - 2];
    }

    void CompleteOddRow(int32_t y)
    {
        const int32_t w = mMap.mWidth;
        const uint16_t *above = mMap.Row(y - 1), *below = mMap.Row(y + 1);
        uint16_t* row = mMap.Row(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = uint16_t((uint32_t(above[x]) + below[x]) >> 1);
    }

    CImNav16& mMap;
    bool mPerlin;
    uint32_t mR1 = 0, mR2 = 0, mSeed = 0;
    std::mutex mRangeMutex;
    uint32_t mLow = 0xFFFFu, mHigh = 0;
    uint64_t mScale = 0;
};

error FillNoiseMap(CImage16* image, bool perlin)
{
    CNoise noise; // makes sure the shared Perlin tables are filled
    CImNav16 map(image, nullptr);
    if (!map.IsLocked())
        return kErrOutOfMemory;
    NoiseMapFill(map, perlin).Run();
    return kNoErr;
}

// Keeps the captured widget's parent and visibility whatever leaves the capture.
class CaptureRestore
{
public:
    CaptureRestore(CWidget* widget)
        : mWidget(widget), mParent(widget->GetParent()), mVisible(widget->IsVisible())
    {
        mWidget->SetParent(nullptr);
    }
    ~CaptureRestore()
    {
        if (!mVisible && mWidget->IsVisible())
            mWidget->SetVisible(0, 0);
        mWidget->SetParent(mParent);
    }
    CaptureRestore(const CaptureRestore&) = delete;
    CaptureRestore& operator=(const CaptureRestore&) = delete;

private:
    CWidget* mWidget;
    CWidget* mParent;
    int32_t mVisible;
};

} // namespace

CTransitionWidget::CTransitionWidget()
{
    mType = kTransitionWidgetTypeID;
}

CTransitionWidget::~CTransitionWidget()
{
    delete mFirstImage;
    delete mSecondImage;
    delete mNoiseMap;
}

void CTransitionWidget::SetTransitionProc(TransitionProc proc, void* user)
{
    mProc = proc;
    mUser = user;
    mProgress = -1.0f;
}

error CTransitionWidget::CaptureWidget(CWidget* widget, int32_t index)
{
    CImage*& slot = index == 0 ? mFirstImage : mSecondImage;
    if (!widget) {
        delete slot;
        slot = nullptr;
        return kNoErr;
    }
    fCPoint widgetOrigin(0, 0), ownOrigin(0, 0);
    widget->LocalToRoot(widgetOrigin);
    LocalToRoot(ownOrigin);
    const fCRect bounds = widget->GetDrawnBounds();
    const fCRect rect = widget->GetRect();
    // Detached, the subtree is drawn with nothing behind it and its visibility
    // changes reach no window.
    CaptureRestore restore(widget);
    delete slot;
    slot = new CImage(bounds.Width(), bounds.Height());
    if (!slot || !slot->IsAllocated())
        return kErrOutOfMemory;
    fCPoint& offset = index == 0 ? mFirstOffset : mSecondOffset;
    offset = fCPoint(widgetOrigin.x - ownOrigin.x - (rect.left - bounds.left),
                     widgetOrigin.y - ownOrigin.y - (rect.top - bounds.top));
    widget->SetVisible(1, 0);
    slot->SetOrigin(fCPoint(-bounds.left, -bounds.top));
    error err;
    {
        // The accumulating mixes keep correct transparency where the widget is translucent.
        CAccumulatingMixScope accumulate;
        err = DrawWidgetInto(bounds, widget, slot);
    }
    slot->SetOrigin(fCPoint(0, 0));
    if (err)
        return err;
    mProgress = -1.0f;
    return kNoErr;
}

error CTransitionWidget::SetProgress(float progress, int32_t update)
{
    const int32_t width = Width(), height = Height();
    if (!mImage) {
        mImage = new CImage(width, height);
        if (!mImage)
            return kErrOutOfMemory;
        if (width > 0 && height > 0 && !mImage->IsAllocated())
            return kErrOutOfMemory;
    } else if (mImage->GetWidth() != width || mImage->GetHeight() != height) {
        if (error err = mImage->SetSize(width, height))
            return err;
    }
    if ((mFirstImage || mSecondImage) && mProc)
        if (error err = mProc(mUser, this, progress))
            return err;
    if (update)
        Update();
    mProgress = progress;
    return kNoErr;
}

void CTransitionWidget::InvalidateChanged(const fCRect& rect)
{
    if (!mLastDrawn.IsEmpty())
        InvalidateLocalRect(UnionOf(mLastDrawn, rect), 0);
    else if (!rect.IsEmpty())
        InvalidateLocalRect(rect, 0);
    mLastDrawn = rect;
}

void CTransitionWidget::ClearLastDrawn()
{
    if (mLastDrawn.IsEmpty())
        return;
    CImNav nav(mImage, mLastDrawn);
    if (nav.IsLocked())
        nav.Fill(CPixel(0u));
}

error CTransitionWidget::PrepareNoiseMap(bool perlin)
{
    const int32_t width = mImage->GetWidth(), height = mImage->GetHeight();
    if (!mNoiseMap) {
        mNoiseMap = new CImage16(width, height);
        if (!mNoiseMap || !mNoiseMap->IsAllocated()) {
            delete mNoiseMap;
            mNoiseMap = nullptr;
            return kErrOutOfMemory;
        }
        return FillNoiseMap(mNoiseMap, perlin);
    }
    if (mNoiseMap->GetWidth() != width || mNoiseMap->GetHeight() != height) {
        if (error err = mNoiseMap->SetSize(width, height))
            return err;
        return FillNoiseMap(mNoiseMap, perlin);
    }
    return kNoErr;
}

namespace {

// The state of a frame: the work image and which pictures exist.
sFrame FrameOf(CTransitionWidget* w)
{
    sFrame f;
    f.work = w->Image();
    f.width = f.work ? f.work->GetWidth() : 0;
    f.height = f.work ? f.work->GetHeight() : 0;
    f.first = sSource(w->GetCapturedImage(0), w->GetCapturedOffset(0));
    f.second = sSource(w->GetCapturedImage(1), w->GetCapturedOffset(1));
    f.two = f.first.image && f.second.image;
    f.isFirst = f.first.image != nullptr;
    return f;
}

} // namespace

error CTransitionWidget::TransitionSpin(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    widget->ClearLastDrawn();
    const float firstAngle = 4.0f * kPi * p, secondAngle = 4.0f * kPi * (1.0f - p);
    // A scale of 0 shows nothing, so that picture is not drawn at all.
    auto rotate = [&](const sSource& s, float angle, float scale, float cx, float cy, int32_t over,
                      fCRect& touched) -> error {
        touched = fCRect(0, 0, 0, 0);
        if (!(scale > 0.0f))
            return kNoErr;
        return RotateImage(f.work, s.image, angle, scale, cx, cy, touched, over,
                           over ? &CLayerMix::Over : nullptr);
    };
    fCRect a, b;
    if (!f.two) {
        const bool first = f.isFirst;
        if (error err =
                rotate(f.One(), first ? firstAngle : secondAngle, first ? 1.0f - p : p, 0.5f, 0.5f, 0, a))
            return err;
        widget->InvalidateChanged(a);
        return kNoErr;
    }
    const float e = Easing(p);
    const float theta = float(3.0 * 3.14159265358979323846 * double(p));
    const float dx = 0.25f * e * std::cos(theta), dy = 0.25f * e * std::sin(theta);
    auto drawFirst = [&] { return rotate(f.first, firstAngle, 1.0f - p, 0.5f - dx, 0.5f - dy, 1, a); };
    auto drawSecond = [&] { return rotate(f.second, secondAngle, p, 0.5f + dx, 0.5f + dy, 1, b); };
    if (error err = p < 0.5f ? drawSecond() : drawFirst())
        return err;
    if (error err = p < 0.5f ? drawFirst() : drawSecond())
        return err;
    widget->InvalidateChanged(UnionOf(a, b));
    return kNoErr;
}

error CTransitionWidget::TransitionZoom(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    widget->ClearLastDrawn();
    if (!f.two) {
        const sSource& s = f.One();
        const fCRect dest = ZoomRect(s, f.isFirst ? 1.0f - p : p, 0);
        const fCRect clip = Clipped(dest, f.width, f.height);
        if (clip.Width() > 2 && clip.Height() > 2)
            if (error err = ZoomInto(f.work, s, dest, false))
                return err;
        widget->InvalidateChanged(clip);
        return kNoErr;
    }
    const float e = Easing(p);
    const fCRect destA = ZoomRect(f.first, 1.0f - p, -RoundHalfAway(e * float(f.first.width) * 0.25f));
    const fCRect destB = ZoomRect(f.second, p, RoundHalfAway(e * float(f.second.width) * 0.25f));
    const fCRect area = Clipped(UnionOf(destA, destB), f.width, f.height);
    if (area.IsEmpty()) {
        widget->InvalidateChanged(area);
        return kNoErr;
    }
    const bool firstBelow = p >= 0.5f;
    if (error err =
            firstBelow ? ZoomInto(f.work, f.first, destA, false) : ZoomInto(f.work, f.second, destB, false))
        return err;
    if (error err =
            firstBelow ? ZoomInto(f.work, f.second, destB, true) : ZoomInto(f.work, f.first, destA, true))
        return err;
    widget->InvalidateChanged(area);
    return kNoErr;
}

error CTransitionWidget::TransitionWipe(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    const fCRect area = f.Area();
    if (area.IsEmpty()) {
        widget->InvalidateChanged(area);
        return kNoErr;
    }
    const int32_t w = area.Width(), h = area.Height();
    // An edge narrower than one step (a wide area or a zero width) would divide by
    // zero: it is one step at least.
    const int32_t edge =
        std::max(1, RoundHalfAway(widget->mWipeEdgeWidth * 65536.0f / float(std::max(w, h))));
    const float s = std::sin(2.0f * kPi * widget->mWipeAngle), c = std::cos(2.0f * kPi * widget->mWipeAngle);
    const float d = std::fabs(c * float(h)) + std::fabs(s * float(w)) + float(2 * edge);
    const int64_t dx = RoundHalfAway(-s / d * 65535.0f), dy = RoundHalfAway(c / d * 65535.0f);
    const float v = f.two ? p : (f.isFirst ? 1.0f - p : p);
    const int64_t position = RoundHalfAway(v * float(edge + 65535));
    const int64_t base = 32768 - 2 * int64_t(edge) - (dx * w) / 2 - (dy * h) / 2 - position;
    const uint32_t tint = uint32_t(widget->GetColour());
    int32_t minX = 134217727, minY = 134217727, maxX = 0, maxY = 0;
    auto level = [&](int32_t x, int32_t y) {
        const int64_t k = 255 - (base + y * dy + x * dx) / edge;
        if (k >= 0 && k <= 255) {
            minX = std::min(minX, x), minY = std::min(minY, y);
            maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        }
        return int32_t(std::clamp<int64_t>(k, 0, 255));
    };
    if (!f.two) {
        WriteOne(f.work, area, f.One(), kOneThread, [&](int32_t x, int32_t y, uint32_t px) {
            const int32_t k = level(x, y);
            return ScaleAlpha(TintPixel(px, TintWeight(256 - k, tint), tint), uint32_t(k + 1));
        });
    } else {
        WriteTwo(f.work, area, f.first, f.second, kOneThread,
                 [&](int32_t x, int32_t y, uint32_t a, uint32_t b, const CPixel* pa, const CPixel* pb) {
                     const int32_t k = level(x, y);
                     a = TintPixel(a, TintWeight(k + 1, tint), tint);
                     b = TintPixel(b, TintWeight(256 - k, tint), tint);
                     return CoverBlend(a, b, pa, pb, k);
                 });
    }
    fCRect band(0, 0, 0, 0);
    if (minX <= maxX && minY <= maxY)
        band = fCRect(area.left + minX - 1, area.top + minY - 1, area.left + maxX + 1, area.top + maxY + 1);
    widget->InvalidateChanged(band);
    return kNoErr;
}

error CTransitionWidget::TransitionFade(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    const fCRect area = f.Area();
    if (area.IsEmpty())
        return kNoErr;
    if (!f.two) {
        const uint32_t factor = uint32_t(RoundHalfAway((f.isFirst ? 1.0f - p : p) * 255.0f) + 1);
        WriteOne(f.work, area, f.One(), kPoolRows,
                 [factor](int32_t, int32_t, uint32_t px) { return ScaleAlpha(px, factor); });
    } else {
        const int32_t m = 255 - RoundHalfAway((1.0f - p) * 255.0f);
        WriteTwo(f.work, area, f.first, f.second, kPoolRows,
                 [m](int32_t, int32_t, uint32_t a, uint32_t b, const CPixel* pa, const CPixel* pb) {
                     return CoverBlend(a, b, pa, pb, m);
                 });
    }
    widget->InvalidateChanged(area);
    return kNoErr;
}

error CTransitionWidget::TransitionDissolve(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    if (error err = widget->PrepareNoiseMap(false))
        return err;
    {
        CImNav out(f.work, nullptr);
        CImNav16 map(widget->mNoiseMap, nullptr);
        CImNav inA(f.first.image, nullptr), inB(f.second.image, nullptr);
        if (!out.IsLocked() || !map.IsLocked() || (f.first.image && !inA.IsLocked()) ||
            (f.second.image && !inB.IsLocked()))
            return kNoErr;
        auto sample = [](const CImNav& nav, const sSource& s, int32_t x, int32_t y, int64_t shift, int32_t gx,
                         int32_t gy) {
            const int32_t u = ClampToInt32(((int64_t(x) - s.offset.x) * 65536) + shift * gx);
            const int32_t v = ClampToInt32(((int64_t(y) - s.offset.y) * 65536) + shift * gy);
            return uint32_t(SampleBilinear(nav, u, v));
        };
        // Each row reads the pictures and the map and writes only itself.
        ForRows(kPoolRows, f.height - 2, f.width, [&](int32_t begin, int32_t end) {
            // The frame and its constants as the band's own locals, which the loop
            // keeps in registers: the pixel stores could alias what it reaches
            // through references.
            const sFrame frame = f;
            const float progress = p;
            const float v = frame.isFirst ? 1.0f - progress : progress;
            const int64_t dOne = RoundHalfAway((1.0f - v) * 45536.0f) >> 2;
            const int32_t fadeOne = RoundHalfAway((1.0f - v / 0.8f) * 256.0f);
            const uint32_t lastOne = uint32_t(RoundHalfAway(v * 255.0f * 5.0f) + 1);
            const float q = 1.0f - progress;
            const int64_t dA = RoundHalfAway((1.0f - q) * 45536.0f) >> 3;
            const int64_t dB = RoundHalfAway(q * 45536.0f) >> 3;
            const int32_t fadeTwo = RoundHalfAway((1.0f - q / 0.8f) * 256.0f);
            const int32_t lastTwo = RoundHalfAway(q * 255.0f * 5.0f);
            const sSource one = frame.One();
            const CImNav& inOne = frame.isFirst ? inA : inB;
            const int32_t lastX = frame.width - 2;
            for (int32_t y = begin + 1; y <= end; ++y) {
                const uint16_t *above = map.Row(y - 1), *row = map.Row(y), *below = map.Row(y + 1);
                CPixel* dst = out.Row(y);
                for (int32_t x = 1; x <= lastX; ++x) {
                    const int32_t n = row[x];
                    const int32_t gx = int32_t(row[x + 1]) - row[x - 1], gy = int32_t(below[x]) - above[x];
                    if (!frame.two) {
                        uint32_t s = sample(inOne, one, x, y, -dOne, gx, gy);
                        if (v < 0.8f && (s >> 24) > 0) {
                            const int32_t k = std::max(0, 255 - ((fadeOne * n) >> 14));
                            s = ScaleAlpha(s, uint32_t(k + 1));
                            if ((s >> 24) > 0 && v < 0.2f)
                                s = ScaleAlpha(s, lastOne);
                        }
                        dst[x] = s;
                        continue;
                    }
                    int32_t m = 0;
                    if (progress >= 0.2f) {
                        int32_t i = std::max(0, 255 - ((fadeTwo * n) >> 14));
                        if (progress > 0.8f)
                            i = (lastTwo * i) >> 8;
                        m = 255 - i;
                    }
                    // A level at either end shows one sample alone.
                    const uint32_t a = m == 255 ? 0u : sample(inA, frame.first, x, y, dA, gx, gy);
                    const uint32_t b = m == 0 ? 0u : sample(inB, frame.second, x, y, dB, gx, gy);
                    dst[x] = MixPremultiplied(a, b, m);
                }
            }
        });
    }
    widget->InvalidateChanged(fCRect(0, 0, f.width, f.height));
    return kNoErr;
}

error CTransitionWidget::TransitionBurn(void*, CTransitionWidget* widget, float p)
{
    const sFrame f = FrameOf(widget);
    if (!f.work || !f.work->IsAllocated())
        return kNoErr;
    if (error err = widget->PrepareNoiseMap(true))
        return err;
    const fCRect area = f.Area();
    if (area.IsEmpty())
        return kNoErr;
    const uint32_t tint = uint32_t(widget->GetColour());
    {
        CImNav16 map(widget->mNoiseMap, nullptr);
        if (!map.IsLocked())
            return kNoErr;
        const sMapView noise(map);
        if (!f.two) {
            const sSource& s = f.One();
            const int32_t t = RoundHalfAway((f.isFirst ? p : 1.0f - p) * 65535.0f);
            const int32_t left = area.left - s.offset.x, top = area.top - s.offset.y;
            WriteOne(f.work, area, s, kPoolRows, [=](int32_t x, int32_t y, uint32_t px) {
                // The map is read at the picture pixel's own position; a picture larger
                // than the map reads its nearest edge.
                const int32_t mx = std::min(left + x, noise.width - 1),
                              my = std::min(top + y, noise.height - 1);
                const int32_t n = noise.At(mx, my);
                const int32_t l = int32_t(Clamp255((n - t) >> 5)),
                              l2 = int32_t(Clamp255((n - 4096 - t) >> 5));
                return ScaleAlpha(TintPixel(px, TintWeight(256 - l2, tint), tint), uint32_t(l + 1));
            });
        } else {
            const int32_t t = RoundHalfAway(p * 69631.0f);
            WriteTwo(f.work, area, f.first, f.second, kPoolRows,
                     [=](int32_t x, int32_t y, uint32_t a, uint32_t b, const CPixel* pa, const CPixel* pb) {
                         const int32_t n = noise.At(x, y);
                         const int32_t h = int32_t(Clamp255((n + 4096 - t) >> 5));
                         const int32_t m = 255 - int32_t(Clamp255((n - t) >> 5));
                         const int32_t l2 = int32_t(Clamp255((n - 4096 - t) >> 5));
                         a = TintPixel(a, TintWeight(256 - l2, tint), tint);
                         b = TintPixel(b, TintWeight(h + 1, tint), tint);
                         return CoverBlend(a, b, pa, pb, m);
                     });
        }
    }
    widget->InvalidateChanged(area);
    return kNoErr;
}
