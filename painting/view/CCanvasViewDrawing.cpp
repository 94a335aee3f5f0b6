// Drawing the canvas into its view widget: the display image scaled, rotated and
// mirrored over the desk with its drop shadow, and the tracing image laid over it.
// Every inner loop steps through the display image in 16.16 fixed point with
// increments computed once; rows are independent and run on the worker pool.
#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/CWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/layers/ImagePlacement.h"
#include "painting/view/CCanvasView.h"
#include "painting/view/ShadowProfile.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// At or below this zoom the view averages boxes of display pixels.
constexpr float kBoxZoom = 0.5001f;

// A 16-bit fraction smoothed to 0..255: (f² >> 16) · (0x30000 − 2f) >> 24.
inline uint32_t Smooth(uint32_t f)
{
    // The curve is flat at both ends: f = 0x4000 gives 40 where the linear weight would be 64, f =
    // 0x8000 gives 128, and f = 0xFFFF gives 255. The product stays just below 2^32, so the result
    // fits a byte.
    return uint32_t((uint64_t((f * uint64_t(f)) >> 16) * (0x30000u - 2u * f)) >> 24);
}

// Smooth() of every 16-bit fraction, made once.
const uint8_t* SmoothTable()
{
    static const uint8_t* table = [] {
        // The four extra bytes stay zero. A four-byte read at index 65535 reaches into them, so
        // the array must not be trimmed to 65536.
        static uint8_t values[65536 + 4];
        for (uint32_t f = 0; f < 65536; ++f)
            values[f] = uint8_t(Smooth(f));
        return values;
    }();
    return table;
}

// The unsmoothed weight f >> 8 of every 16-bit fraction, for the same lookups.
const uint8_t* LinearTable()
{
    static const uint8_t* table = [] {
        static uint8_t values[65536 + 4];
        for (uint32_t f = 0; f < 65536; ++f)
            values[f] = uint8_t(f >> 8);
        return values;
    }();
    return table;
}

// count bilinear samples along a line of source positions (x, y) + k · (dx, dy), all
// with their four neighbours inside the image, so positions and offsets fit 32 bits;
// the fractions are weighted through the table. BilinearPixel's packed arithmetic,
// two channels a word.
inline uint32_t LerpWord(uint32_t p, uint32_t q, uint32_t w)
{
    // One multiply mixes two channels. A negative difference borrows from the field above, but
    // adding p back makes each field 256·p + (q − p)·w, which lies in 0..65280, so channels do not
    // leak into each other. For a channel, p = 0, q = 255, w = 128 gives 127; w = 0 gives p
    // exactly.
    const uint32_t rbP = p & 0x00FF00FFu, agP = p & 0xFF00FF00u;
    const uint32_t rb = (rbP + ((((q & 0x00FF00FFu) - rbP) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t ag = (agP + (((q & 0xFF00FF00u) >> 8) - (agP >> 8)) * w) & 0xFF00FF00u;
    return rb | ag;
}

// There is no bounds check here: the caller must pass only runs whose pixels, right neighbours and
// lower neighbours all exist. Both axes read their weight from the same table, which makes the
// choice between smoothed and linear sampling the caller's.
void BilinearRunScalar(uint32_t* out, int32_t count, int32_t x, int32_t y, int32_t dx, int32_t dy,
                       const uint32_t* base, int32_t stride, const uint8_t* weights)
{
    for (int32_t k = 0; k < count; ++k, x += dx, y += dy) {
        const int32_t i = (y >> 16) * stride + (x >> 16);
        const uint32_t wx = weights[x & 0xFFFF], wy = weights[y & 0xFFFF];
        out[k] = LerpWord(LerpWord(base[i], base[i + 1], wx),
                          LerpWord(base[i + stride], base[i + stride + 1], wx), wy);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// LerpWord on eight words.
__attribute__((target("avx2"))) inline __m256i LerpWords(__m256i p, __m256i q, __m256i w)
{
    const __m256i rbMask = _mm256_set1_epi32(0x00FF00FF), agMask = _mm256_set1_epi32(int32_t(0xFF00FF00u));
    const __m256i rbP = _mm256_and_si256(p, rbMask), agP = _mm256_and_si256(p, agMask);
    const __m256i rbD = _mm256_sub_epi32(_mm256_and_si256(q, rbMask), rbP);
    const __m256i rb =
        _mm256_and_si256(_mm256_add_epi32(rbP, _mm256_srli_epi32(_mm256_mullo_epi32(rbD, w), 8)), rbMask);
    const __m256i agD =
        _mm256_sub_epi32(_mm256_srli_epi32(_mm256_and_si256(q, agMask), 8), _mm256_srli_epi32(agP, 8));
    const __m256i ag = _mm256_and_si256(_mm256_add_epi32(agP, _mm256_mullo_epi32(agD, w)), agMask);
    return _mm256_or_si256(rb, ag);
}

// The same eight pixels at a time with the same 32-bit operations, so the bytes
// are the scalar loop's. The tables carry 4 bytes of slack for the word gathers.
__attribute__((target("avx2"))) void BilinearRunAvx2(uint32_t* out, int32_t count, int32_t x, int32_t y,
                                                     int32_t dx, int32_t dy, const uint32_t* base,
                                                     int32_t stride, const uint8_t* weights)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane n starts at x + n · dx, so one vector holds eight consecutive output pixels; each round
    // then advances every lane by eight steps.
    __m256i px = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dx)));
    __m256i py = _mm256_add_epi32(_mm256_set1_epi32(y), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dy)));
    // The multiplication by eight is done unsigned because signed overflow would be undefined,
    // while the vector additions simply wrap.
    const __m256i stepX = _mm256_set1_epi32(int32_t(uint32_t(dx) * 8u));
    const __m256i stepY = _mm256_set1_epi32(int32_t(uint32_t(dy) * 8u));
    const __m256i strides = _mm256_set1_epi32(stride);
    const __m256i fraction = _mm256_set1_epi32(0xFFFF), byte = _mm256_set1_epi32(0xFF);
    const int* pixels = reinterpret_cast<const int*>(base);
    const int* table = reinterpret_cast<const int*>(weights);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i i = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(py, 16), strides),
                                           _mm256_srai_epi32(px, 16));
        const __m256i a = _mm256_i32gather_epi32(pixels, i, 4);
        const __m256i b = _mm256_i32gather_epi32(pixels + 1, i, 4);
        const __m256i c = _mm256_i32gather_epi32(pixels + stride, i, 4);
        const __m256i d = _mm256_i32gather_epi32(pixels + stride + 1, i, 4);
        // The gather fetches four bytes from a byte offset (scale 1), of which only the lowest is
        // the wanted weight; the mask removes the three table entries that follow it.
        const __m256i wx =
            _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_and_si256(px, fraction), 1), byte);
        const __m256i wy =
            _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_and_si256(py, fraction), 1), byte);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            LerpWords(LerpWords(a, b, wx), LerpWords(c, d, wx), wy));
        px = _mm256_add_epi32(px, stepX);
        py = _mm256_add_epi32(py, stepY);
    }
    // The scalar loop finishes the 0 to 7 pixels left over, starting from the position of pixel k.
    // With count = 19 the vectors make 16 pixels and this call makes 3, beginning at x + 16 · dx.
    BilinearRunScalar(out + k, count - k, x + int32_t(uint32_t(k) * uint32_t(dx)),
                      y + int32_t(uint32_t(k) * uint32_t(dy)), dx, dy, base, stride, weights);
}
#endif

// Whether the drawing may use the vector loop (tests compare both).
bool gVectorDrawing = true;

// Chooses the loop for each run. The processor is asked once, while the flag is read on every
// call, so switching the flag takes effect with the next run.
void BilinearRun(uint32_t* out, int32_t count, int32_t x, int32_t y, int32_t dx, int32_t dy,
                 const uint32_t* base, int32_t stride, const uint8_t* weights)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && gVectorDrawing) {
        BilinearRunAvx2(out, count, x, y, dx, dy, base, stride, weights);
        return;
    }
#endif
    BilinearRunScalar(out, count, x, y, dx, dy, base, stride, weights);
}

inline CPixel ScaleAlpha(CPixel p, uint32_t part)
{
    // Only alpha changes, and the colour bits stay as they are because pixels are not
    // premultiplied here. The part counts in 256ths: 256 leaves alpha alone, and 128 turns 255
    // into 127.
    return CPixel((uint32_t(p) & 0x00FFFFFFu) | (((p.GetAlpha() * part) >> 8) << 24));
}

// The pixels a drawing reads, locked for its length.
struct sSource
{
    // Borrowed from the display navigator of the pass, so it is usable only as long as that
    // navigator holds its lock.
    const CPixel* base = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The row number is widened before the multiplication so that the offset of a row in a very
    // large image does not overflow 32 bits.
    const CPixel* Row(int32_t y) const { return base + ptrdiff_t(y) * stride; }
};

// The desk under the canvas: the desk image tiled from the widget's origin, each
// texel tinting the desk colour, or the desk colour alone.
struct sDesk
{
    CImNav* nav = nullptr;
    CPixel colour;

    CPixel At(int32_t x, int32_t y) const
    {
        if (!nav)
            return colour;
        const int32_t w = nav->mWidth, h = nav->mHeight;
        // The second remainder brings negative coordinates into the tile: with w = 64, x = −1
        // gives texel 63, so the pattern continues unbroken left of and above the origin. Both
        // sizes are nonzero because the pass hands over a navigator only when it is not empty.
        const int32_t tx = ((x % w) + w) % w, ty = ((y % h) + h) % h;
        CPixel out;
        TintPixel(out, nav->Row(ty)[tx], colour);
        return out;
    }
};

// One drawing of the view: the target's part and the display image locked, the
// desk, and the widget coordinates of the target part's first pixel.
struct sViewPass
{
    sViewPass(CImage* target, const fCRect& rect, CImage* displayImage, CImage* deskImage, CPixel deskColour)
        : out(target, rect), display(displayImage), deskNav(deskImage)
    {
        // A desk image that is not locked or is empty falls back to the plain colour instead of
        // failing the drawing. The desk points at this object's own deskNav, so a pass must not be
        // copied or moved.
        desk = {deskNav.IsLocked() && !deskNav.IsEmpty() ? &deskNav : nullptr, deskColour};
        src = {display.GetBase(), display.mStride, display.mWidth, display.mHeight};
        const fCPoint origin = target->GetOrigin();
        // The clip is in the target image's coordinates; taking off the image's origin gives
        // widget coordinates, in which the placement, the shadow and the desk are all expressed.
        left = out.mClip.left - origin.x;
        top = out.mClip.top - origin.y;
    }
    // kErrOutOfMemory when a navigator could not lock; nothing to draw when empty.
    bool Failed() const { return !out.IsLocked() || !display.IsLocked(); }
    bool Empty() const { return out.IsEmpty() || display.IsEmpty(); }

    CImNav out;
    CImNav display;
    CImNav deskNav;
    sDesk desk;
    sSource src;
    int32_t left = 0;
    int32_t top = 0;
};

} // namespace

void CCanvasView::UseVectorDrawing(int32_t use)
{
    // The rows read this flag on the worker pool, so change it between drawings, not during one.
    gVectorDrawing = use != 0;
}

error CCanvasView::DrawViewProc(void* user, CWidget*, const fCRect& rect, CImage* image, int32_t)
{
    // The user pointer must have been registered as a CCanvasView*, since the cast from void*
    // cannot adjust a pointer to another base or derived type.
    static_cast<CCanvasView*>(user)->DrawView(image, rect);
    return kNoErr;
}

error CCanvasView::DrawView(CImage* target, const fCRect& rect)
{
    if (!mCanvas.GetDisplayBuffer() || !target)
        return kNoErr;
    error err = kNoErr;
    // The sampled path is chosen first because it takes its pixels from the renderer; only the
    // other two paths read the display image and so need RenderShown before them.
    if (DrawsSampledView())
        err = DrawViewSampled(target, rect);
    // What the rectangle shows is rendered before it is drawn.
    else if (!(err = mCanvas.RenderShown(&rect)))
        err = mAngle == 0.0f ? DrawViewUpright(target, rect) : DrawViewRotated(target, rect);
    // The outline goes last so that it lies over the canvas and the tracing image. It is drawn
    // even when the steps before it returned an error, and that error is still what the caller
    // receives.
    if (mCanvas.GetHost())
        mCanvas.GetHost()->DrawToolOutline(target, rect);
    return err;
}

void CCanvasView::SetDesk(CImage* image, CPixel colour)
{
    // Nothing is invalidated here, so the new desk shows only where the widget is next drawn. The
    // image is borrowed and must outlive its use by this view.
    mDeskImage = image;
    mDeskColour = colour;
}

// Works out the source of each target column once, since without rotation it is the same in every
// row, then fills the rows in parallel in one of three ways: a plain copy at zoom 1, box averages
// at or below kBoxZoom, bilinear samples otherwise. Desk and shadow are drawn only outside the
// placement.
error CCanvasView::DrawViewUpright(CImage* target, const fCRect& rect)
{
    sViewPass pass(target, rect, mCanvas.GetDisplayBuffer(), mDeskImage, mDeskColour);
    if (pass.Failed())
        return kErrOutOfMemory;
    if (pass.Empty())
        return kNoErr;
    CImNav& out = pass.out;
    const sDesk& desk = pass.desk;
    const sSource& src = pass.src;
    const int32_t left = pass.left, top = pass.top;
    const int32_t width = out.mWidth;
    const fCRect view = mViewRect;
    const int32_t W = src.width, H = src.height;

    // The canvas columns of the view: the source column and fraction (bilinear) or
    // the box of columns (averaging) for each target column inside the placement.
    const int32_t x0 = std::clamp(view.left, left, left + width),
                  x1 = std::clamp(view.right, left, left + width);
    // Source pixels per view pixel in 16.16: zoom 2 gives 32768, half a pixel, and zoom 0.25 gives
    // 262144, four pixels.
    const int64_t step = RoundHalfAway(65536.0f / mZoom);
    const bool copy = mZoom == 1.0f;
    const bool box = !copy && mZoom <= kBoxZoom;
    // Two numbers per visible column, whose meaning depends on the mode: the source column alone
    // for a copy, the first and past-the-end columns for a box, or the left column and its weight
    // for bilinear. When the placement misses the rectangle the table is empty.
    std::vector<int32_t> column(size_t(std::max(x1 - x0, 0)) * 2);
    auto sourceIndex = [&](int64_t position, int32_t size, bool flip, int32_t& index, uint32_t& fraction) {
        // Mirroring reflects the position about the image, so a mirrored view can go below zero at
        // its far end; the lines below then pin it to the first pixel with fraction 0.
        if (flip)
            position = (int64_t(size - 1) << 16) - position;
        // The index stops at size − 2 so that a right neighbour exists, and positions past it take
        // the full fraction instead. With size 4 and position 3.0 the result is index 2 with
        // 0xFFFF, which is practically pixel 3. A size of 1 gives index 0, and the callers clamp
        // the neighbour.
        index = int32_t(std::clamp<int64_t>(position >> 16, 0, std::max(size - 2, 0)));
        fraction = position < 0 ? 0u : (position >> 16) > size - 2 ? 0xFFFFu : uint32_t(position & 0xFFFF);
    };
    auto boxRange = [&](int32_t c, int32_t size, int32_t& a, int32_t& b) {
        // Each box ends where the next begins, so no source cell is skipped or counted twice: at
        // zoom 0.4 the step is 2.5 and the first boxes are 0..2, 2..5 and 5..7. The lower bound a
        // + 1 keeps at least one cell in each box, which the division by the cell count relies on.
        a = int32_t(std::min<int64_t>((int64_t(c) * step) >> 16, size - 1));
        b = int32_t(std::clamp<int64_t>((int64_t(c + 1) * step) >> 16, a + 1, size));
    };
    for (int32_t x = x0; x < x1; ++x) {
        const int32_t c = x - view.left;
        int32_t* entry = &column[size_t(x - x0) * 2];
        if (copy) {
            entry[0] = std::clamp(mFlipH ? W - 1 - c : c, 0, W - 1);
        } else if (box) {
            // Boxes are laid out unmirrored; the flips are applied when the cells are read.
            boxRange(c, W, entry[0], entry[1]);
        } else {
            uint32_t f;
            sourceIndex(int64_t(c) * step, W, mFlipH, entry[0], f);
            // A dragged view takes the linear weight, a settled one the smoothed curve. The row
            // weight below must make the same choice, or the two axes would be filtered
            // differently.
            entry[1] = int32_t(mViewDragging ? f >> 8 : Smooth(f));
        }
    }

    // Safe to run for several ranges at once: a call writes only its own target rows, and the
    // column table is finished before the rows start.
    auto drawRows = [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            CPixel* row = out.Row(j);
            const int32_t y = top + j;
            const bool rowInView = y >= view.top && y < view.bottom;
            for (int32_t i = 0; i < width; ++i) {
                const int32_t x = left + i;
                // Pixels of the placement are left for the code below, which writes each of them
                // without reading what was there.
                if (rowInView && x >= x0 && x < x1)
                    continue;
                CPixel p = desk.At(x, y);
                // The shadow tints the desk, so it is mixed in after the desk and never over the
                // canvas, whose pixels were skipped above.
                if (const uint32_t weight = GetShadowWeight(x, y))
                    LerpPixelColour(p, weight, mShadowColour);
                row[i] = p;
            }
            if (!rowInView || x0 >= x1)
                continue;
            const int32_t r = y - view.top;
            CPixel* dst = row + (x0 - left);
            const int32_t n = x1 - x0;
            if (copy) {
                const CPixel* s = src.Row(std::clamp(mFlipV ? H - 1 - r : r, 0, H - 1));
                for (int32_t i = 0; i < n; ++i)
                    dst[i] = s[column[size_t(i) * 2]];
            } else if (box) {
                int32_t a, b;
                boxRange(r, H, a, b);
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t ca = column[size_t(i) * 2], cb = column[size_t(i) * 2 + 1];
                    uint64_t red = 0, green = 0, blue = 0;
                    for (int32_t sy = a; sy < b; ++sy) {
                        const CPixel* s = src.Row(mFlipV ? H - 1 - sy : sy);
                        for (int32_t sx = ca; sx < cb; ++sx) {
                            const CPixel q = s[mFlipH ? W - 1 - sx : sx];
                            red += q.GetRed(), green += q.GetGreen(), blue += q.GetBlue();
                        }
                    }
                    const uint64_t count = uint64_t(b - a) * uint64_t(cb - ca);
                    // The source's alpha is not read here, and the average is written opaque. The
                    // turned drawing differs: it weights by alpha and lets the desk show through.
                    dst[i] = CPixel(0xFF000000u | uint32_t(red / count) << 16 | uint32_t(green / count) << 8 |
                                    uint32_t(blue / count));
                }
            } else {
                int32_t sy;
                uint32_t f;
                sourceIndex(int64_t(r) * step, H, mFlipV, sy, f);
                const uint32_t fy = mViewDragging ? f >> 8 : Smooth(f);
                const CPixel* s0 = src.Row(sy);
                // For an image one row high the second row is the first again, which keeps the
                // read inside the image.
                const CPixel* s1 = src.Row(std::min(sy + 1, H - 1));
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t sx = column[size_t(i) * 2];
                    const int32_t sx1 = std::min(sx + 1, W - 1);
                    dst[i] = BilinearPixel(s0[sx], s0[sx1], s1[sx], s1[sx1],
                                           uint32_t(column[size_t(i) * 2 + 1]), fy);
                }
            }
        }
    };
    ParallelRows(out.mHeight, drawRows, MinRowsForWidth(width));
    // The overlay blends into the pixels already in the target, so it has to follow the rows.
    return DrawTracingOverlay(out, left, top);
}

// Walks the target and maps each pixel back into the display image, so every target pixel is
// written exactly once at any angle. The long stretch of a row inside the image goes through
// BilinearRun; border pixels, box averages and pixels that are not opaque go one at a time through
// drawPixel, which puts desk and shadow beneath them.
error CCanvasView::DrawViewRotated(CImage* target, const fCRect& rect)
{
    sViewPass pass(target, rect, mCanvas.GetDisplayBuffer(), mDeskImage, mDeskColour);
    if (pass.Failed())
        return kErrOutOfMemory;
    if (pass.Empty())
        return kNoErr;
    CImNav& out = pass.out;
    const sDesk& desk = pass.desk;
    const sSource& src = pass.src;
    const int32_t left = pass.left, top = pass.top;
    const int32_t W = src.width, H = src.height;

    // The inverse view transform in 16.16: one step right and one step down in the
    // view move the source position by these; the flips negate their axis.
    const double a = -double(mAngle * kTwoPi);
    const double c = std::cos(a), s = std::sin(a);
    const double zoom = mZoom;
    const double fx = mFlipH ? -1.0 : 1.0, fy = mFlipV ? -1.0 : 1.0;
    // Rounding costs at most half a 16.16 unit per step, so after 4096 steps the position is off
    // by no more than 1/32 of a source pixel. Positions are computed from the start by
    // multiplication, and the rounding of earlier pixels is not added up separately.
    const int64_t rightX = std::llround(c / zoom * 65536.0 * fx),
                  rightY = std::llround(s / zoom * 65536.0 * fy);
    const int64_t downX = std::llround(-s / zoom * 65536.0 * fx),
                  downY = std::llround(c / zoom * 65536.0 * fy);
    // The source position of the rectangle's first pixel centre, from its offset to
    // the placement's centre; the image's centre lies at size / 2 − 0.5.
    const double cx = double((mViewRect.left + mViewRect.right) >> 1);
    const double cy = double((mViewRect.top + mViewRect.bottom) >> 1);
    const double dx = left + 0.5 - cx, dy = top + 0.5 - cy;
    // Checked without a turn at zoom 1: a 100-pixel image placed at 0..100 has cx = 50, the first
    // pixel has dx = −49.5, and the start is 49.5 − 49.5 = 0, the first source pixel.
    const int64_t startX = std::llround((W / 2.0 - 0.5 + (c * dx - s * dy) / zoom * fx) * 65536.0);
    const int64_t startY = std::llround((H / 2.0 - 0.5 + (s * dx + c * dy) / zoom * fy) * 65536.0);
    // The same position in the unzoomed, unflipped frame of the shadow rectangle.
    const int64_t shadowRightX = std::llround(c * 65536.0), shadowRightY = std::llround(s * 65536.0);
    // The half cell taken off turns a pixel centre into a whole profile index. Neither zoom nor
    // flips enter, because the shadow is laid out in view pixels around the placement and only
    // turns with it.
    const int64_t shadowStartX = std::llround((cx + c * dx - s * dy - mShadowRect.left) * 65536.0 - 32768.0);
    const int64_t shadowStartY = std::llround((cy + s * dx + c * dy - mShadowRect.top) * 65536.0 - 32768.0);

    const bool box = mZoom <= kBoxZoom;
    const int64_t boxStep = box ? std::llround(65536.0 / zoom) : 0;
    // The box has a whole number of cells per side, rounded down: zoom 0.4 gives a step of 2.5 and
    // a side of 2.
    const int64_t boxSide = std::max<int64_t>(boxStep >> 16, 1);
    const bool smooth = !mViewDragging;
    const uint8_t* smoothed = SmoothTable();

    auto sampleBilinear = [&](int64_t px, int64_t py) -> CPixel {
        const int64_t ix = px >> 16, iy = py >> 16;
        // Position −1 to 0 and the last pixel to one beyond it form the fading border; anything
        // farther out is fully clear. The shift rounds towards minus infinity, so −0.25 has index
        // −1 and fraction 0.75.
        if (ix < -1 || iy < -1 || ix > W - 1 || iy > H - 1)
            return CPixel(0u);
        const uint32_t fx16 = uint32_t(px & 0xFFFF), fy16 = uint32_t(py & 0xFFFF);
        const uint32_t wx = smooth ? smoothed[fx16] : fx16 >> 8, wy = smooth ? smoothed[fy16] : fy16 >> 8;
        const int32_t x = int32_t(ix), y = int32_t(iy);
        const bool inX = x >= 0 && x < W - 1, inY = y >= 0 && y < H - 1;
        if (inX && inY) {
            const CPixel* r0 = src.Row(y) + x;
            const CPixel* r1 = src.Row(y + 1) + x;
            return BilinearPixel(r0[0], r0[1], r1[0], r1[1], wx, wy);
        }
        CPixel p;
        if (inY) {
            // Left or right border column: mixed down, faded across.
            const int32_t col = x < 0 ? 0 : W - 1;
            LerpPixel(p, src.Row(y)[col], src.Row(y + 1)[col], wy);
            // The coverage grows towards the image. While dragging, position −0.25 has weight 192,
            // so the part is 193 and an opaque border pixel gets alpha 192. Adding 1 lets the part
            // reach the full 256.
            return ScaleAlpha(p, x < 0 ? wx + 1 : 256 - wx);
        }
        if (inX) {
            const int32_t row = y < 0 ? 0 : H - 1;
            LerpPixel(p, src.Row(row)[x], src.Row(row)[x + 1], wx);
            return ScaleAlpha(p, y < 0 ? wy + 1 : 256 - wy);
        }
        // A corner: its pixel alone, faded by both edges' coverage.
        const uint32_t cxw = x < 0 ? fx16 : 0xFFFFu - fx16;
        const uint32_t cyw = y < 0 ? fy16 : 0xFFFFu - fy16;
        const CPixel q = src.Row(y < 0 ? 0 : H - 1)[x < 0 ? 0 : W - 1];
        return ScaleAlpha(q, uint32_t((uint64_t(cxw) * cyw) >> 24) + 1);
    };
    auto sampleBox = [&](int64_t px, int64_t py) -> CPixel {
        // Centres the box on the sample. At zoom 0.5 the first view pixel lies at source position
        // 0.5, and 32768 − 65536 + 32768 = 0 makes its box cover cells 0 and 1.
        const int64_t ax = (px - boxStep / 2 + 32768) >> 16, ay = (py - boxStep / 2 + 32768) >> 16;
        const int32_t x0 = int32_t(std::clamp<int64_t>(ax, 0, W)),
                      x1 = int32_t(std::clamp<int64_t>(ax + boxSide, 0, W));
        const int32_t y0 = int32_t(std::clamp<int64_t>(ay, 0, H)),
                      y1 = int32_t(std::clamp<int64_t>(ay + boxSide, 0, H));
        uint64_t alpha = 0, red = 0, green = 0, blue = 0;
        for (int32_t y = y0; y < y1; ++y) {
            const CPixel* r = src.Row(y);
            for (int32_t x = x0; x < x1; ++x) {
                const CPixel q = r[x];
                const uint64_t qa = q.GetAlpha();
                alpha += qa;
                // Colours are weighted by alpha so that clear cells do not darken the average; the
                // sums are divided by the total alpha below, which is why a total of zero returns
                // early.
                red += qa * q.GetRed(), green += qa * q.GetGreen(), blue += qa * q.GetBlue();
            }
        }
        if (alpha == 0)
            return CPixel(0u);
        // The whole box counts, including cells cut off by the image's edge, and that is what
        // softens the edge: a 2 × 2 box with one opaque column inside gets alpha 510 / 4 = 127.
        const uint64_t area = uint64_t(boxSide) * uint64_t(boxSide);
        return CPixel(uint32_t(alpha / area) << 24 | uint32_t(red / alpha) << 16 |
                      uint32_t(green / alpha) << 8 | uint32_t(blue / alpha));
    };

    // One view pixel i of row j at source position (px, py) and shadow position (sx, sy).
    auto drawPixel = [&](CPixel* row, int32_t i, int32_t j, int64_t px, int64_t py, int64_t sx, int64_t sy) {
        const CPixel sample = box ? sampleBox(px, py) : sampleBilinear(px, py);
        // An opaque sample hides everything beneath it, so the desk and shadow lookups are
        // skipped.
        if (sample.GetAlpha() == 255) {
            row[i] = sample;
            return;
        }
        CPixel p = desk.At(left + i, top + j);
        const uint32_t weight =
            uint32_t((uint64_t(ProfileAt(mShadowProfileX, sx)) * ProfileAt(mShadowProfileY, sy)) >> 24);
        if (weight)
            LerpPixelColour(p, weight, mShadowColour);
        LerpPixelColour(p, sample);
        row[i] = p;
    };
    // Inside the image, away from its last row and column, all four neighbours are
    // there; along a row those pixels are one run.
    auto inside = [&](int64_t px, int64_t py) {
        // The unsigned casts turn negative indices into huge numbers, so one comparison tests both
        // ends. An image one pixel wide or high has no inside at all, and each of its pixels takes
        // the border path.
        return uint64_t(px >> 16) < uint64_t(W - 1) && uint64_t(py >> 16) < uint64_t(H - 1);
    };
    // The run must use the same weights as sampleBilinear, or a seam would show where the run
    // meets the pixels drawn one at a time.
    const uint8_t* weights = smooth ? smoothed : LinearTable();
    auto drawRows = [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            CPixel* row = out.Row(j);
            const int64_t px = startX + downX * j, py = startY + downY * j;
            // The signs follow from the rotation: a step down is a step right turned by a quarter,
            // (−s, c), so the right step's two components serve for the rows as well.
            const int64_t sx = shadowStartX - shadowRightY * j, sy = shadowStartY + shadowRightX * j;
            const int32_t width = out.mWidth;
            int32_t first = 0, last = width - 1;
            if (!box) {
                // A row crosses the image in a straight line and the image is a rectangle, so the
                // pixels inside are contiguous, and trimming both ends finds the whole run. If
                // none is inside, first ends at width and the run is never started.
                while (first < width && !inside(px + rightX * first, py + rightY * first))
                    ++first;
                while (last >= first && !inside(px + rightX * last, py + rightY * last))
                    --last;
            } else {
                // Box averaging has no run; with first at width, each pixel goes through
                // drawPixel.
                first = width;
            }
            for (int32_t i = 0; i < width; ++i) {
                if (i == first && first <= last) {
                    // Positions are narrowed to 32 bits only here, after the inside test has
                    // bounded them by the image. The casts treat a CPixel as one 32-bit word, so
                    // that layout must be kept.
                    BilinearRun(reinterpret_cast<uint32_t*>(row + first), last - first + 1,
                                int32_t(px + rightX * first), int32_t(py + rightY * first), int32_t(rightX),
                                int32_t(rightY), reinterpret_cast<const uint32_t*>(src.base), src.stride,
                                weights);
                    // The run's pixels that are not opaque lie over the desk.
                    for (; i <= last; ++i)
                        if (row[i].GetAlpha() != 255)
                            drawPixel(row, i, j, px + rightX * i, py + rightY * i, sx + shadowRightX * i,
                                      sy + shadowRightY * i);
                    // The inner loop leaves i at last + 1; stepping back lets the outer loop's
                    // increment land there, so the pixel right after the run is not skipped.
                    --i;
                    continue;
                }
                drawPixel(row, i, j, px + rightX * i, py + rightY * i, sx + shadowRightX * i,
                          sy + shadowRightY * i);
            }
        }
    };
    ParallelRows(out.mHeight, drawRows, MinRowsForWidth(out.mWidth));
    return DrawTracingOverlay(out, left, top);
}

error CCanvasView::DrawTracingOverlay(CImNav& out, int32_t left, int32_t top)
{
    if (!mCanvas.GetTracingImage() || !mCanvas.IsTracingShown() || mCanvas.GetWidth() < 1 ||
        mCanvas.GetHeight() < 1)
        return kNoErr;
    CImNav tracing(mCanvas.GetTracingImage());
    if (!tracing.IsLocked())
        return kErrOutOfMemory;
    if (tracing.IsEmpty())
        return kNoErr;
    sImagePlacement placement = mCanvas.GetTracingPlacementMap();
    // The map must use the size of the image actually locked, since the samples below index that
    // image's rows.
    placement.imageWidth = tracing.mWidth;
    placement.imageHeight = tracing.mHeight;
    if (!placement.valid)
        return kNoErr;
    const int32_t iw = tracing.mWidth, ih = tracing.mHeight;
    // Full opacity gives 220 of 255, so the canvas still shows through the strongest tracing; an
    // opacity of 0.5 gives 110.
    const uint32_t weight = uint32_t(std::clamp(RoundHalfAway(mCanvas.GetTracingOpacity() * 220.0f), 0, 255));
    // LocalToCanvas with its sine and cosine taken once.
    const float angle = -mAngle * kTwoPi;
    const float sine = std::sin(angle), cosine = std::cos(angle);
    const fCRPoint half(float(((mViewRect.left + mViewRect.right) >> 1) - mViewRect.left),
                        float(((mViewRect.top + mViewRect.bottom) >> 1) - mViewRect.top));
    // Turns the point back about the placement's centre, which leaves zoomed canvas pixels
    // relative to the placement's corner, the form UnzoomAndUnflip takes.
    auto toCanvas = [&](fCRPoint& p) {
        const float dx = p.x - float(mViewRect.left) - half.x, dy = p.y - float(mViewRect.top) - half.y;
        p.x = half.x + cosine * dx - sine * dy;
        p.y = half.y + sine * dx + cosine * dy;
        UnzoomAndUnflip(p);
    };

    auto drawRows = [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            CPixel* row = out.Row(j);
            for (int32_t i = 0; i < out.mWidth; ++i) {
                fCRPoint p(float(left + i), float(top + j));
                toCanvas(p);
                // The overlay is confined to the canvas, so the desk and shadow around it stay
                // untouched. Written as a negated test, it also skips a coordinate that is not a
                // number.
                if (!(p.x >= 0.0f && p.y >= 0.0f && p.x < float(mCanvas.GetWidth()) &&
                      p.y < float(mCanvas.GetHeight())))
                    continue;
                int64_t fx, fy;
                placement.Map(p.x, p.y, fx, fy);
                int64_t ix = fx >> 16, iy = fy >> 16;
                const uint32_t wx = uint32_t(fx >> 8) & 0xFF, wy = uint32_t(fy >> 8) & 0xFF;
                int64_t ix1, iy1;
                uint32_t part = 256;
                if (placement.tiled) {
                    // Tiles wrap in both directions, and the neighbour wraps too: with iw = 10,
                    // index −1 becomes 9 and its right neighbour is 0, so tiles join without a
                    // seam.
                    ix = ((ix % iw) + iw) % iw, iy = ((iy % ih) + ih) % ih;
                    ix1 = (ix + 1) % iw, iy1 = (iy + 1) % ih;
                } else {
                    if (ix < -1 || iy < -1 || ix > iw - 1 || iy > ih - 1)
                        continue;
                    // Past the border the sample fades with the part of the pixel inside.
                    if (ix < 0)
                        part = part * (wx + 1) / 256;
                    else if (ix == iw - 1)
                        part = part * (256 - wx) / 256;
                    // The two axes multiply: ix = −1 with wx = 127 leaves 128, and iy = ih − 1
                    // with wy = 128 then leaves 64, a quarter of the sample's alpha.
                    if (iy < 0)
                        part = part * (wy + 1) / 256;
                    else if (iy == ih - 1)
                        part = part * (256 - wy) / 256;
                    // The neighbours must be taken before the indices are clamped. For ix = −1
                    // this gives 0 for both, the border pixel alone; in the other order the
                    // neighbour would be pixel 1.
                    ix1 = std::min<int64_t>(ix + 1, iw - 1), iy1 = std::min<int64_t>(iy + 1, ih - 1);
                    ix = std::max<int64_t>(ix, 0), iy = std::max<int64_t>(iy, 0);
                }
                const CPixel* r0 = tracing.Row(int32_t(iy));
                const CPixel* r1 = tracing.Row(int32_t(iy1));
                CPixel sample = BilinearPixelAlpha(r0[ix], r0[ix1], r1[ix], r1[ix1], wx, wy);
                if (part < 256)
                    sample = ScaleAlpha(sample, part);
                // The sample is laid on opaque white before it is mixed in, so clear parts of the
                // tracing image lighten the canvas as paper would.
                CPixel over(0xFFFFFFFFu);
                BlendPixelOver(over, sample);
                LerpPixelColour(row[i], weight, over);
            }
        }
    };
    ParallelRows(out.mHeight, drawRows, MinRowsForWidth(out.mWidth));
    return kNoErr;
}

void CCanvasView::PanTo(const fCPoint& topLeft)
{
    if (!mViewWidget)
        return;
    // Brings the shadow's rectangles up to date first, because the regions below are built from
    // them at the old position.
    UpdateShadow(0);
    CRegion outer, inner;
    RectToViewRegion(mViewAndShadowRect, outer, 1);
    // The inner region is cut inside the outline and the outer one covers it, so when turned, the
    // slanted border pixels fall into neither the scrolled part nor a gap: they belong to the
    // edges that are redrawn.
    RectToViewRegion(mViewRect, inner, 0);
    const fCPoint before(mViewRect.left, mViewRect.top);
    mViewRect.MoveTo(topLeft.x, topLeft.y);
    BoundViewRect();
    // The movement is measured after the bound rule, not taken from the request: a pan of 30
    // pixels that is stopped after 12 scrolls by 12, keeping the pixels in step with the
    // placement.
    const fCPoint delta(mViewRect.left - before.x, mViewRect.top - before.y);
    if (delta == fCPoint(0, 0)) {
        mViewWidget->Update();
        return;
    }
    // A pan changes neither the size nor the shape of the shadow, and its profiles are indexed
    // from the shadow rectangle's corner, so shifting the rectangles is enough.
    mViewAndShadowRect += delta;
    mShadowRect += delta;
    // The canvas's own pixels move; what lay around them is drawn again where it was
    // and where it goes, and so is what the moved canvas uncovers.
    const fCPoint parentOrigin(mViewWidget->GetRect().left, mViewWidget->GetRect().top);
    CRegion scrolled;
    scrolled.CopyFrom(inner);
    // ScrollRegion is given the region shifted by the widget's position in its parent. The shift
    // is made on a copy because inner is needed below in the widget's own coordinates.
    scrolled.Offset(parentOrigin);
    mViewWidget->ScrollRegion(scrolled, delta);
    CRegion edges;
    edges.CopyFrom(outer);
    edges.SubtractRegion(inner);
    CRegion uncovered;
    uncovered.CopyFrom(inner);
    CRegion moved;
    moved.CopyFrom(inner);
    moved.Offset(delta);
    // What the canvas held before and no longer holds: after a pan of an upright canvas 10 pixels
    // to the right, this is the strip of 10 columns at its old left side.
    uncovered.SubtractRegion(moved);
    for (const fCRect& r : edges) {
        mViewWidget->InvalidateLocalRect(r, 0);
        // The border and shadow are redrawn at both places, since they were left out of the
        // scroll: the old place has to be cleared and the new one drawn.
        mViewWidget->InvalidateLocalRect(r + delta, 0);
    }
    for (const fCRect& r : uncovered)
        mViewWidget->InvalidateLocalRect(r, 0);
    mViewWidget->Update();
}
