/*
 * Paints strokes with a brush that carries colour, shine and finish on 120 samples across each
 * edge, picks paint up from the canvas and lays it according to the paper grain. RasterizeQuad
 * turns the samples of both edges into running sums, lets the base class rasterize, then drops the
 * sums. PaintRow works in chunks: it gathers each cell's footprint from the sums, mixes the brush
 * paint, computes the amounts and only then touches the canvas. Cells that the sums cannot answer
 * sample the brush directly. The vector loops and their scalar forms share one arithmetic and must
 * change together.
 */
#include "tools/CCrayonNew.h"

#include <cmath>
#include <cstring>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/PixelLoops.h"
#include "Fennik/Core/fGammaTable.h"
#include "Fennik/Files/fCStream.h"
#include "tools/BrushSampling.h"
#include "tools/DryMedia.h"
#include "tools/TaperRow.h"

namespace {

using Pair = CBrushPairAccumulator::Pair;
using Lanes = int64_t __attribute__((vector_size(16)));

// Each lane rounded half away from zero and capped at 255; the lanes are never
// negative, where RoundHalfAwayQuick is the truncation of v + 0.5.
Lanes Bytes(Pair v)
{
    // Truncating after adding 0.5 takes 254.5 to 255. A lane at 255.5 would reach 256 and wrap to
    // 0 in a byte, hence the cap that follows.
    const Lanes i = __builtin_convertvector(v + Pair{0.5, 0.5}, Lanes);
    return i > Lanes{255, 255} ? Lanes{255, 255} : i;
}

// CBrushPairAccumulator::MixToCell of the sums (alpha, red, green and blue times
// alpha, shine, finish; the current edge in lane 0) over the weight, two channels
// a lane pair; the thickness is left 0, as the crayon lays none.
CPaintCell MixSums(const Pair* total, double weight, double t)
{
    const Pair zero = {0.0, 0.0};
    const Pair alpha = total[0];
    const auto byAlpha = alpha > zero;
    // The colour sums are weighted by alpha, so dividing by the alpha sum gives the plain colour
    // back. Both arms of a vector pick are computed; a lane without alpha discards its division by
    // zero and takes 0.
    Pair rn = byAlpha ? total[1] / alpha : zero;
    Pair gn = byAlpha ? total[2] / alpha : zero;
    Pair bn = byAlpha ? total[3] / alpha : zero;
    const Pair w = {weight, weight};
    const bool byWeight = weight > 0.0;
    const Pair an = byWeight ? alpha / w : zero;
    const Pair sn = byWeight ? total[4] / w : zero;
    const Pair fn = byWeight ? total[5] / w : zero;
    // A side without alpha takes the other's colour.
    if (an[0] <= 0.0 || an[1] <= 0.0) {
        // With both sides bare, lane 1 is picked; its colour is already 0, so the result is 0
        // either way.
        const int lane = an[0] <= 0.0 ? 1 : 0;
        rn = Pair{rn[lane], rn[lane]};
        gn = Pair{gn[lane], gn[lane]};
        bn = Pair{bn[lane], bn[lane]};
    }
    const Pair T = {t, t};
    auto mix = [&T](Pair x, Pair y) {
        // x and y are two channels, each with the current edge in lane 0. The shuffles regroup
        // them into both channels of the current edge and both of the previous one. t 0 means the
        // current edge: 200 there and 100 on the previous edge give 175 at t 0.25.
        const Pair from = __builtin_shufflevector(x, y, 0, 2);
        const Pair to = __builtin_shufflevector(x, y, 1, 3);
        return Bytes(from + (to - from) * T);
    };
    const Lanes as = mix(an, sn), rg = mix(rn, gn), bf = mix(bn, fn);
    CPaintCell cell{};
    cell.colour = MakePixel(uint32_t(as[0]), uint32_t(rg[0]), uint32_t(rg[1]), uint32_t(bf[0]));
    cell.shine = uint8_t(as[1]);
    cell.finish = uint8_t(bf[1]);
    return cell;
}

using Quad = double __attribute__((vector_size(32), __may_alias__));
using QuadInts = int32_t __attribute__((vector_size(16)));

// Four lanes of Bytes: each rounded half away from zero (the lanes lie within
// -0.5..255.5 and are never NaN, so the 32-bit truncation is the 64-bit one) and
// capped at 255.
inline QuadInts QuadBytes(const Quad& v)
{
    const QuadInts i = __builtin_convertvector(v + Quad{0.5, 0.5, 0.5, 0.5}, QuadInts);
    const QuadInts top = {255, 255, 255, 255};
    return i > top ? top : i;
}

// Lanes i..i + 3 of a row of sums (rows are aligned to 32 bytes, i a multiple of 4).
inline const Quad& LoadQuad(const double* row)
{
    return *reinterpret_cast<const Quad*>(row);
}

} // namespace

// MixSums four cells at a time: a lane a cell, the current and the previous edge
// in separate quads, each lane taking MixSums's divisions, picks and blends in
// their order.
FENNIK_PIXEL_LOOP void MixCrayonSums(const sCrayonSums& sums, int32_t count, const CPixel* oneColour,
                                     CPaintCell* out)
{
    const Quad zero = {0.0, 0.0, 0.0, 0.0};
    // With one colour on both edges the mix returns that colour whatever the weights, so only
    // shine and finish are computed and the colour columns are not read.
    if (oneColour) {
        // Whole quads are read, so the sums must be filled up to count rounded up to a multiple of
        // 4: ten cells read lanes 0 to 11. Only lanes below count reach out.
        for (int32_t i = 0; i < count; i += 4) {
            const Quad w = LoadQuad(sums.weight + i);
            const auto byWeight = w > zero;
            const Quad snc = byWeight ? LoadQuad(sums.q[8] + i) / w : zero;
            const Quad snp = byWeight ? LoadQuad(sums.q[9] + i) / w : zero;
            const Quad fnc = byWeight ? LoadQuad(sums.q[10] + i) / w : zero;
            const Quad fnp = byWeight ? LoadQuad(sums.q[11] + i) / w : zero;
            const Quad t = LoadQuad(sums.t + i);
            const QuadInts sh = QuadBytes(snc + (snp - snc) * t);
            const QuadInts fi = QuadBytes(fnc + (fnp - fnc) * t);
            const int32_t lanes = count - i < 4 ? count - i : 4;
            for (int32_t l = 0; l < lanes; ++l) {
                CPaintCell cell{};
                // A cell whose footprint weighs nothing gets the clear pixel, as the full mix
                // gives when alpha and weight are 0.
                cell.colour = w[l] > 0.0 ? *oneColour : CPixel(0u);
                cell.shine = uint8_t(sh[l]);
                cell.finish = uint8_t(fi[l]);
                out[i + l] = cell;
            }
        }
        return;
    }
    for (int32_t i = 0; i < count; i += 4) {
        // Even columns hold the current edge and odd ones the previous: alpha in 0 and 1, then
        // red, green, blue, shine and finish in pairs up to 11.
        const Quad ac = LoadQuad(sums.q[0] + i), ap = LoadQuad(sums.q[1] + i);
        const auto byAlphaC = ac > zero, byAlphaP = ap > zero;
        Quad rc = byAlphaC ? LoadQuad(sums.q[2] + i) / ac : zero;
        Quad rp = byAlphaP ? LoadQuad(sums.q[3] + i) / ap : zero;
        Quad gc = byAlphaC ? LoadQuad(sums.q[4] + i) / ac : zero;
        Quad gp = byAlphaP ? LoadQuad(sums.q[5] + i) / ap : zero;
        Quad bc = byAlphaC ? LoadQuad(sums.q[6] + i) / ac : zero;
        Quad bp = byAlphaP ? LoadQuad(sums.q[7] + i) / ap : zero;
        const Quad w = LoadQuad(sums.weight + i);
        const auto byWeight = w > zero;
        const Quad anc = byWeight ? ac / w : zero, anp = byWeight ? ap / w : zero;
        const Quad snc = byWeight ? LoadQuad(sums.q[8] + i) / w : zero;
        const Quad snp = byWeight ? LoadQuad(sums.q[9] + i) / w : zero;
        const Quad fnc = byWeight ? LoadQuad(sums.q[10] + i) / w : zero;
        const Quad fnp = byWeight ? LoadQuad(sums.q[11] + i) / w : zero;
        // A side without alpha takes the other's colour (the current edge's first).
        const auto bareC = anc <= zero;
        // Leaving out bareC keeps the two masks apart. With both sides bare only the current side
        // borrows, as in the scalar pick, and no lane swaps its two colours.
        const auto bareP = (anp <= zero) & ~bareC;
        // These go into temporaries because the previous side below must still read the current
        // side's own colour.
        const Quad rc2 = bareC ? rp : rc, gc2 = bareC ? gp : gc, bc2 = bareC ? bp : bc;
        rp = bareP ? rc : rp;
        gp = bareP ? gc : gp;
        bp = bareP ? bc : bp;
        rc = rc2;
        gc = gc2;
        bc = bc2;
        const Quad t = LoadQuad(sums.t + i);
        const QuadInts a = QuadBytes(anc + (anp - anc) * t);
        const QuadInts r = QuadBytes(rc + (rp - rc) * t);
        const QuadInts g = QuadBytes(gc + (gp - gc) * t);
        const QuadInts b = QuadBytes(bc + (bp - bc) * t);
        const QuadInts sh = QuadBytes(snc + (snp - snc) * t);
        const QuadInts fi = QuadBytes(fnc + (fnp - fnc) * t);
        const int32_t lanes = count - i < 4 ? count - i : 4;
        for (int32_t l = 0; l < lanes; ++l) {
            CPaintCell cell{};
            cell.colour = MakePixel(uint32_t(a[l]), uint32_t(r[l]), uint32_t(g[l]), uint32_t(b[l]));
            cell.shine = uint8_t(sh[l]);
            cell.finish = uint8_t(fi[l]);
            out[i + l] = cell;
        }
    }
}

// Sends one cell of the columns through the scalar mix: columns 2q and 2q + 1, the current and the
// previous edge, become the two lanes of pair q.
CPaintCell MixCrayonSumsAt(const sCrayonSums& sums, int32_t cell)
{
    Pair total[6];
    for (int32_t q = 0; q < 6; ++q)
        total[q] = Pair{sums.q[2 * q][cell], sums.q[2 * q + 1][cell]};
    return MixSums(total, sums.weight[cell], sums.t[cell]);
}

CCrayonNew::CCrayonNew()
{
    mToolID = kToolCrayon;
    RebuildBrush();
}

void CCrayonNew::ResetSettings()
{
    // At 0.5 the response gives PaintCell a constant share of 0.1 in q and a cap of 242.5 on the
    // laid alpha.
    mPressureResponse = 0.5f;
    CToolBase::ResetSettings();
}

// The width follows a quarter circle, slow at first and steep near full pressure. At size 1,
// pressure 0 takes 0.8 of the range between minimum and maximum, 0.6 takes 0.84 (c is 0.8) and 1
// takes all of it. Pressure above 1 would make the root NaN.
float CCrayonNew::GetBrushWidth(float pressure)
{
    const float c = std::sqrt(1.0f - pressure * pressure);
    const float minimum = GetMinSize();
    return ((1.0f - c) * 10.0f + 40.0f) * GetSize() / 50.0f * (GetMaxSize() - minimum) + minimum;
}

// Reloads the current edge's samples without wiping what they picked up: the carried colour, its
// alpha scaled by 181, is blended over the tool's fresh colour. Load and thickness drop to 0, so
// the samples bring no body to the canvas.
void CCrayonNew::LoadBrush()
{
    const CPixel colour = GetColour();
    const int32_t finish = RoundHalfAway(GetPaintFinish() * 255.0f);
    // Runs from 230 at finish 0 to 254 at finish 255, where 6375 >> 8 is 24.
    const int32_t shineTarget = ((finish * 25) >> 8) + 230;
    for (CBrushSample& sample : mCurrentEdge.samples) {
        CPixel d = colour;
        BlendPixelOverGamma(d, ScaleAlphaTopByte(sample.colour, 181), gGammaTable);
        sample.colour = d;
        sample.load = 0;
        sample.thickness = 0;
        // Moves 180/256 of the way to the target. The shift rounds down, so 0 towards 255 reaches
        // 179, while 255 towards 0 falls by 180 to 75. The mask keeps the value in a byte, which
        // BuildSampleSums requires before it lets its sums be used.
        sample.finish =
            uint32_t(int32_t(sample.finish) + (((finish - int32_t(sample.finish)) * 180) >> 8)) & 0xFF;
        sample.shine =
            uint32_t(int32_t(sample.shine) + (((shineTarget - int32_t(sample.shine)) * 180) >> 8)) & 0xFF;
    }
}

error CCrayonNew::WriteToolSettings(fCStream* stream)
{
    return stream->WriteFloat(mPressureResponse);
}

error CCrayonNew::ReadToolSettings(fCStream* stream)
{
    float scratch = 0.0f;
    return stream->ReadFloat(scratch);
}

// The profile depends on the size below 1, so the table has to be rebuilt when the size changes
// there. From 1 up the size makes no difference to it.
void CCrayonNew::RebuildBrush()
{
    const float s = std::fmin(GetSize(), 1.0f);
    // bend goes from about -0.81 at size 0 to -0.96 at size 1. Staying above -1 keeps the divisor
    // below positive even at the brush's side, where q is about 0. At size 1 the profile falls
    // from about 1 at the side to 0.05 in the middle.
    const float bend = 1.0f / (0.12f * s + 0.84f) - 2.0f;
    for (int32_t i = 0; i < kBrushSamples; ++i) {
        const float x = 0.95f * float(i - 60) / 60.0f;
        const float q = 0.9025f - x * x;
        mBrushTable[i].taper = q;
        mBrushTable[i].profile = 1.0f - 0.95f * q / (1.0f + bend * (1.0f - q));
    }
}

// Takes canvas paint into one sample of the current edge, then pulls the sample back towards the
// tool's own colour. The order matters: the tool's colour goes on last, so hard pressure covers
// what was just picked up. Without a cell the sample stays as it is.
void CCrayonNew::PickUpSample(const CPaintCell* cell, CBrushSample* sample, int32_t index)
{
    if (!cell)
        return;
    const float pressure = mCurrentEdge.point.pressure;
    // The first segment picks up more: at pressure 0.5, m is 100 there and 64 later.
    const int32_t k = mSegmentKind == kSegmentFirst ? 200 : 128;
    const int32_t m = RoundHalfAwayQuick(float(k) * pressure);
    const float p2 = pressure * pressure;
    // The fifth power keeps the refresh weak until the pen is pressed hard: in the middle of the
    // brush, pressure 0.5 gives 7 and pressure 1 gives 230. The floor of 3 leaves a slight refresh
    // even without pressure.
    int32_t n = RoundHalfAwayQuick(255.0f * p2 * p2 * pressure * mBrushTable[index].taper);
    n = n < 3 ? 3 : n > 255 ? 255 : n;

    CPixel d = sample->colour;
    BlendPixelOverGamma(d,
                        ScaleAlpha(cell->colour, uint32_t(m < 0     ? 0
                                                          : m > 255 ? 255
                                                                    : m) +
                                                     1),
                        gGammaTable);
    BlendPixelOverGamma(d, ScaleAlpha(GetColour(), uint32_t(n + 1)), gGammaTable);
    sample->colour = d;

    const int32_t finish = RoundHalfAwayQuick(GetPaintFinish() * 255.0f);
    // At the floor, n + 1 is 4: a rise of less than 64 shifts down to 0 and leaves the value where
    // it is, while a fall of even 1 moves it by 1.
    sample->finish =
        uint32_t(int32_t(sample->finish) + (((finish - int32_t(sample->finish)) * (n + 1)) >> 8)) & 0xFF;
    // The shine heads for a fixed 230 here, while LoadBrush raises its target with the finish.
    sample->shine =
        uint32_t(int32_t(sample->shine) + (((230 - int32_t(sample->shine)) * (n + 1)) >> 8)) & 0xFF;
}

// Paints one cell straight from the brush samples, without the running sums. PaintRow goes through
// the same steps in chunks, so the constants in the two have to agree.
void CCrayonNew::PaintCell(CPaintCell* cell, int32_t weight, const fCRPoint& uv, int32_t coverage,
                           float width)
{
    const float u = uv.x, v = uv.y;
    CPaintCell brush;
    float w = 0.0f;
    SampleBrush(u, mMirrored ? 1.0f - v : v, width, &brush, &w);
    w = ShapeSegmentEnds(mSegmentKind, w, u, v);
    // The shift takes out the coverage's scale of 256: alpha 255, weight 0.5 and coverage 256 give
    // 32640 >> 8, which is 127.
    const int32_t amount = RoundHalfAway(float(brush.colour.GetAlpha()) * float(coverage) * w) >> 8;

    // Height in the grain: 0.95 on the tops, -0.05 in the lowest places, and
    // -0.05 everywhere over a flat range.
    const sGrainRange span = LinearGrainRange(u, mPreviousGrainMin, mPreviousGrainMax, mGrainMin, mGrainMax);
    const float depth = DepthInGrain(span, weight, 0.95f, -0.05f);

    const float p = PressureAlong(u);
    const float p2 = p * p;

    SoakUpWetness(cell, amount);
    // Pressure enters squared here, in q and in the laid alpha, so pressure 0.5 counts as only
    // 0.25.
    const float scrape = MinOf(0.8f * p2 * w, 1.0f);
    const float q = 0.2f * (1.0f - mPressureResponse) + 0.2f * p2;
    // With response 0.5, p 1 and w 0.5, scrape is 0.4 and q 0.3. Depth 0.65 leaves r 0.05 and lays
    // 40 of an amount of 240. From depth 0.7 up r is 0 and the cell gets no paint. At depth -0.05
    // the result would be 600, and the cap of 242.5 makes it 243 after rounding.
    const float r = MaxOf(q - (depth - scrape), 0.0f);
    const float a = MinOf(r * p2 * float(amount) / q, 25.0f * mPressureResponse + 230.0f);
    const int32_t laid = RoundHalfAway(a);
    if (laid > 0)
        DepositPaint(cell, WithAlpha(brush.colour, laid), brush.shine, brush.finish, gGammaTable);
    // Comes after the deposit and also runs on cells that received nothing, so pressing flattens
    // paint that was already there.
    ScrapeThickness(cell, scrape);
}

error CCrayonNew::ListProperties(fCArray<CToolProperty*>* list)
{
    AppendToolProperty(list, kPropPressureSensitivity, kPropertySlider);
    AppendToolProperty(list, kPropPressureResponse, kPropertySlider);
    AppendToolProperty(list, kPropRestoreDefaults, kPropertyButton);
    return kNoErr;
}

error CCrayonNew::SetProperty(uint32_t id, float value)
{
    if (id == kPropPressureSensitivity)
        SetCommonValue(value);
    return kNoErr;
}

float CCrayonNew::GetProperty(uint32_t id)
{
    if (id == kPropPressureSensitivity)
        return GetCommonValue();
    if (id == kPropPressureResponse)
        return mPressureResponse;
    return 0.0f;
}

// Builds prefix sums over the brush: mSampleRuns[k] is the total of samples 0 to k - 1 for both
// edges, so the whole samples inside a footprint cost one subtraction however many they are. The
// samples must be final by now, as later changes to them would not reach the sums.
void CCrayonNew::BuildSampleSums()
{
    // Cleared first, so that the early return below leaves the cells to direct sampling.
    mSumsReady = false;
    // The sums of one colour mix back to it exactly: alpha times a weight and the
    // colour times that are exact, and so are their quotients (without alpha the
    // colour is 0).
    const uint32_t first = mCurrentEdge.samples[0].colour;
    mOneColour = true;
    for (int32_t k = 0; k < kBrushSamples; ++k)
        mOneColour = mOneColour && uint32_t(mCurrentEdge.samples[k].colour) == first &&
                     uint32_t(mPreviousEdge.samples[k].colour) == first;
    mOneColourPixel = first >> 24 ? CPixel(first) : CPixel(0u);
    Pair run[6] = {};
    for (int32_t q = 0; q < 6; ++q)
        mSampleRuns[0][q] = run[q];
    for (int32_t k = 0; k < kBrushSamples; ++k) {
        const CBrushSample& c = mCurrentEdge.samples[k];
        const CBrushSample& p = mPreviousEdge.samples[k];
        // Wider shine or finish values would leave the sums inexact.
        if ((c.shine | c.finish | p.shine | p.finish) > 0xFFu)
            return;
        const double ac = double(c.colour.GetAlpha()), ap = double(p.colour.GetAlpha());
        // Colour is multiplied by alpha so that clear samples add none. The terms are whole
        // numbers of at most 255 × 255, and 120 of them reach 7,803,000, far inside what a double
        // holds exactly, so subtracting two runs loses nothing.
        const Pair term[6] = {
            {ac, ap},
            {double(c.colour.GetRed()) * ac, double(p.colour.GetRed()) * ap},
            {double(c.colour.GetGreen()) * ac, double(p.colour.GetGreen()) * ap},
            {double(c.colour.GetBlue()) * ac, double(p.colour.GetBlue()) * ap},
            {double(c.shine), double(p.shine)},
            {double(c.finish), double(p.finish)},
        };
        for (int32_t q = 0; q < 6; ++q) {
            mSampleTerms[k][q] = term[q];
            run[q] += term[q];
            mSampleRuns[k + 1][q] = run[q];
        }
    }
    mSumsReady = true;
}

// Finds the samples under each cell and their weighted totals, one cell at a time. GatherQuads
// repeats these operations in lanes, so a change to their order or rounding has to go into both,
// or the two stop agreeing.
void GatherCrayonSumsBaseline(const Pair (*terms)[6], const Pair (*runs)[6], const sCellRow& row,
                              int32_t first, int32_t count, bool mirrored, bool ready, bool colour,
                              sCrayonSums* sums, bool* offReach)
{
    // Pairs 0 to 3 are alpha, red, green and blue. Without colour their columns are left
    // unwritten, not zeroed, so the mixer must then be given its one colour.
    const int32_t from = colour ? 0 : 4;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = first + i;
        const float along = row.uv[c].x;
        const float across = mirrored ? 1.0f - row.uv[c].y : row.uv[c].y;
        // The number of samples one cell covers: 4 for a brush 30 wide. The sums serve only
        // footprints of more than one sample, so a brush 120 or wider is sampled directly.
        const float n = float(kBrushSamples) / row.widths[c];
        Pair total[6] = {};
        double weight = 0.0;
        // Written as negated comparisons so that a NaN also counts as off reach.
        offReach[i] =
            !ready || !(n > 1.0f) || !(across >= 0.0f && across <= 1.0f) || !(along >= 0.0f && along <= 1.0f);
        if (!offReach[i]) {
            // Halfway across a brush 30 wide, the centre is 59.5 and the footprint runs from 57.5
            // to 61.5. Samples 57 and 61 count half and 58 to 60 fully, so the weight is 4.
            const sFootprint f = FootprintAt(across * 119.0f, n);
            if (f.first <= f.last) {
                const double w0 = f.wFirst > 0.0f ? double(f.wFirst) : 0.0;
                const Pair* head = terms[f.first];
                for (int32_t q = from; q < 6; ++q)
                    total[q] = head[q] * w0;
                weight = w0;
                if (f.last > f.first) {
                    const double w1 = f.wLast > 0.0f ? double(f.wLast) : 0.0;
                    const Pair* last = terms[f.last];
                    // runs[last] minus runs[first + 1] covers the samples strictly between the two
                    // ends. For neighbouring ends both are the same entry and the difference is 0.
                    const Pair* below = runs[f.first + 1];
                    const Pair* to = runs[f.last];
                    for (int32_t q = from; q < 6; ++q)
                        total[q] += (to[q] - below[q]) + last[q] * w1;
                    weight += double(f.last - f.first - 1) + w1;
                }
            }
        }
        for (int32_t q = from; q < 6; ++q) {
            sums->q[2 * q][i] = total[q][0];
            sums->q[2 * q + 1][i] = total[q][1];
        }
        sums->weight[i] = weight;
        // The mix starts from the current edge, where along is 1, so t measures the way back to
        // the previous one.
        sums->t[i] = offReach[i] ? 0.0 : 1.0 - double(along);
    }
    // The last quad's spare lanes mix nothing.
    for (int32_t i = count; i < ((count + 3) & ~3); ++i) {
        for (int32_t q = 2 * from; q < 12; ++q)
            sums->q[q][i] = 0.0;
        sums->weight[i] = sums->t[i] = 0.0;
    }
}

namespace {

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
// Four of a sample's twelve terms, read where they lie.
using QuadAt = double __attribute__((vector_size(32), __may_alias__, __aligned__(8)));

} // namespace

namespace {

// The baseline's footprints four cells at a time in float lanes (the same float
// operations, MinOf and MaxOf as the comparisons they are without NaN), then each
// cell's sums a quad of terms at a time (a lane a term, the same double
// operations), from the quad kFrom on.
template <int32_t kFrom>
__attribute__((always_inline)) inline void
GatherQuads(const Pair (*terms)[6], const Pair (*runs)[6], const sCellRow& row, int32_t first, int32_t count,
            bool mirrored, bool ready, sCrayonSums* sums, bool* offReach)
{
    const Floats zero = {0.0f, 0.0f, 0.0f, 0.0f}, one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Floats samples = {120.0f, 120.0f, 120.0f, 120.0f}, two = {2.0f, 2.0f, 2.0f, 2.0f};
    const Floats middle = {0.5f, 0.5f, 0.5f, 0.5f}, scale = {119.0f, 119.0f, 119.0f, 119.0f};
    const Ints ones = {1, 1, 1, 1}, none = {0, 0, 0, 0}, top = {119, 119, 119, 119};
    for (int32_t i = 0; i < count; i += 4) {
        Floats along, v, width;
        Ints spare;
        for (int32_t l = 0; l < 4; ++l) {
            // The last group repeats the final cell in its spare lanes, so nothing is read past
            // the run. Their mark of -1 puts them off reach and gives them zero sums.
            const int32_t c = first + (i + l < count ? i + l : count - 1);
            along[l] = row.uv[c].x;
            v[l] = row.uv[c].y;
            width[l] = row.widths[c];
            spare[l] = i + l < count ? 0 : -1;
        }
        const Floats across = mirrored ? one - v : v;
        const Floats n = samples / width;
        // A comparison with NaN is false in its lane, so the complement marks that lane off, as
        // the baseline does.
        Ints off = ~((n > one) & (across >= zero) & (across <= one) & (along >= zero) & (along <= one));
        off |= spare;
        if (!ready)
            off = ~none;
        // Lanes off the sums' reach take a footprint that reads within the brush.
        const Floats s = off ? middle * scale : across * scale;
        const Floats m = off ? two : n;
        const Floats half = m / two;
        Floats lo = s - half;
        lo = lo > zero ? lo : zero;
        Floats hi = s + half;
        hi = hi < samples ? hi : samples;
        // Conversion truncates. Stepping down where it landed above lo makes a floor, and the
        // matching step up makes a ceiling of hi; one less is the last sample touched: 61.5 gives
        // 62, then 61.
        Ints f = __builtin_convertvector(lo, Ints);
        f = __builtin_convertvector(f, Floats) > lo ? f - ones : f;
        Ints k = __builtin_convertvector(hi, Ints);
        k = __builtin_convertvector(k, Floats) < hi ? k + ones : k;
        k = k - ones;
        // Both indices go straight into the terms and runs, so they are held within 0..119.
        f = f < none ? none : f;
        k = k > top ? top : k;
        const Floats f0 = __builtin_convertvector(f, Floats), f1 = __builtin_convertvector(f + ones, Floats);
        const Floats k0 = __builtin_convertvector(k, Floats), k1 = __builtin_convertvector(k + ones, Floats);
        // An end's weight is the part of its unit interval that the footprint overlaps. When both
        // ends are the same sample, wFirst is the whole overlap and wLast goes unused.
        const Floats wFirst = (hi < f1 ? hi : f1) - (lo > f0 ? lo : f0);
        const Floats wLast = (hi < k1 ? hi : k1) - (lo > k0 ? lo : k0);
        for (int32_t l = 0; l < 4; ++l) {
            const int32_t c = i + l;
            double weight = 0.0;
            if (!off[l] && f[l] <= k[l]) {
                const double w0 = wFirst[l] > 0.0f ? double(wFirst[l]) : 0.0;
                // A sample's six pairs are read as twelve doubles in a row, so 4j + q is both the
                // term's index and its column in sums.
                const double* head = reinterpret_cast<const double*>(terms[f[l]]);
                weight = w0;
                if (k[l] > f[l]) {
                    const double w1 = wLast[l] > 0.0f ? double(wLast[l]) : 0.0;
                    const double* last = reinterpret_cast<const double*>(terms[k[l]]);
                    const double* below = reinterpret_cast<const double*>(runs[f[l] + 1]);
                    const double* to = reinterpret_cast<const double*>(runs[k[l]]);
                    // Quad 0 holds alpha and red, quad 1 green and blue, quad 2 shine and finish.
                    // Starting at 2 therefore skips the colour.
                    for (int32_t j = kFrom; j < 3; ++j) {
                        // The brackets keep the baseline's order of additions; regrouping could
                        // change the last bit where the end weights are fractions.
                        const QuadAt total = *reinterpret_cast<const QuadAt*>(head + 4 * j) * w0 +
                                             ((*reinterpret_cast<const QuadAt*>(to + 4 * j) -
                                               *reinterpret_cast<const QuadAt*>(below + 4 * j)) +
                                              *reinterpret_cast<const QuadAt*>(last + 4 * j) * w1);
                        for (int32_t q = 0; q < 4; ++q)
                            sums->q[4 * j + q][c] = total[q];
                    }
                    weight += double(k[l] - f[l] - 1) + w1;
                } else {
                    for (int32_t j = kFrom; j < 3; ++j) {
                        const QuadAt total = *reinterpret_cast<const QuadAt*>(head + 4 * j) * w0;
                        for (int32_t q = 0; q < 4; ++q)
                            sums->q[4 * j + q][c] = total[q];
                    }
                }
            } else {
                for (int32_t q = 4 * kFrom; q < 12; ++q)
                    sums->q[q][c] = 0.0;
            }
            sums->weight[c] = weight;
            sums->t[c] = off[l] ? 0.0 : 1.0 - double(along[l]);
            // The sums are written for spare lanes too and need room up to a multiple of 4, while
            // offReach gets an answer only for real cells.
            if (c < count)
                offReach[c] = off[l] != 0;
        }
    }
}

} // namespace

FENNIK_PIXEL_LOOP void GatherCrayonSums(const Pair (*terms)[6], const Pair (*runs)[6], const sCellRow& row,
                                        int32_t first, int32_t count, bool mirrored, bool ready, bool colour,
                                        sCrayonSums* sums, bool* offReach)
{
    // The flag becomes a template argument, so the inner loops carry no test for it.
    if (colour)
        GatherQuads<0>(terms, runs, row, first, count, mirrored, ready, sums, offReach);
    else
        GatherQuads<2>(terms, runs, row, first, count, mirrored, ready, sums, offReach);
}

void CCrayonNew::GatherSums(const sCellRow& row, int32_t first, int32_t count, sCrayonSums* sums,
                            bool* offReach) const
{
    // One colour on every sample leaves the colour's sums unread.
    GatherCrayonSums(mSampleTerms, mSampleRuns, row, first, count, mMirrored != 0, mSumsReady, !mOneColour,
                     sums, offReach);
}

// The sums describe only this quad's two edges, so they are built just before the base class
// rasterizes and dropped right after, on failure as well. With both flags down, a row painted
// outside this call samples the brush directly.
error CCrayonNew::RasterizeQuad(CStrokeContext* target, int32_t mode, const fCRPoint& crossing)
{
    BuildSampleSums();
    const error err = CToolBase::RasterizeQuad(target, mode, crossing);
    mSumsReady = mOneColour = false;
    return err;
}

// Computes the numbers of PaintCell for a run of cells whose brush paint is already mixed. w must
// already carry the shaping of the segment's ends, since it scales both the amount and the scrape.
// Nothing here reads the canvas, which lets a whole chunk be computed before its first cell is
// painted.
void CrayonCellTermsBaseline(const sCrayonRowTerms& terms, const CPaintCell* brushes, const float* w,
                             const fCRPoint* uv, const int32_t* coverage, const int32_t* weights,
                             int32_t count, int32_t* amount, float* scrape, int32_t* laid)
{
    for (int32_t i = 0; i < count; ++i) {
        const float u = uv[i].x;
        amount[i] = RoundHalfAwayQuick(float(brushes[i].colour.GetAlpha()) * float(coverage[i]) * w[i]) >> 8;
        const sGrainRange span = GrainRangeAt(RoundHalfAwayQuick(256.0f * u), terms.previousMin,
                                              terms.previousMax, terms.grainMin, terms.grainMax);
        const float depth = DepthInGrain(span, weights[i], 0.95f, -0.05f);
        const float p = terms.p0 + u * terms.dp;
        const float p2 = p * p;
        scrape[i] = MinOf(0.8f * p2 * w[i], 1.0f);
        const float q = terms.soft + 0.2f * p2;
        const float r = MaxOf(q - (depth - scrape[i]), 0.0f);
        const float a = MinOf(r * p2 * float(amount[i]) / q, terms.most);
        laid[i] = RoundHalfAwayQuick(a);
    }
}

namespace {

using Doubles = double __attribute__((vector_size(32)));

// RoundHalfAwayQuick of four floats: their doubles, half added away from zero,
// held within the 32-bit range (where the scalar answers the ends) and
// truncated; NaN gives 0.
inline Ints RoundQuad(const Floats& v)
{
    // Doubles hold the sum exactly. In float, the largest value below 0.5 plus 0.5 would round up
    // to 1 and give 1 instead of 0.
    Doubles d = __builtin_convertvector(v, Doubles);
    using Wide = int64_t __attribute__((vector_size(32)));
    const Wide isNumber = d == d;
    const Doubles zero = {0.0, 0.0, 0.0, 0.0}, half = {0.5, 0.5, 0.5, 0.5};
    d = isNumber ? d : zero;
    // -2.5 goes to -3.0, and 0 takes the second arm to -0.5, which truncates back to 0.
    Doubles t = d > zero ? d + half : d - half;
    const Doubles top = {2147483647.0, 2147483647.0, 2147483647.0, 2147483647.0};
    const Doubles bottom = {-2147483648.0, -2147483648.0, -2147483648.0, -2147483648.0};
    // Limited before the conversion, because converting a value outside the 32-bit range is
    // undefined.
    t = t > top ? top : t;
    t = t < bottom ? bottom : t;
    return __builtin_convertvector(t, Ints);
}

} // namespace

FENNIK_PIXEL_LOOP void CrayonCellTerms(const sCrayonRowTerms& terms, const CPaintCell* brushes,
                                       const float* w, const fCRPoint* uv, const int32_t* coverage,
                                       const int32_t* weights, int32_t count, int32_t* amount, float* scrape,
                                       int32_t* laid)
{
    auto all = [](float x) { return Floats{x, x, x, x}; };
    auto allInts = [](int32_t x) { return Ints{x, x, x, x}; };
    const Floats p0 = all(terms.p0), dp = all(terms.dp), soft = all(terms.soft), most = all(terms.most);
    const Ints previousMin = allInts(terms.previousMin), previousMax = allInts(terms.previousMax);
    const Ints toMin = allInts(terms.grainMin - terms.previousMin);
    const Ints toMax = allInts(terms.grainMax - terms.previousMax);
    const Floats zero = all(0.0f), one = all(1.0f);
    for (int32_t i = 0; i < count; i += 4) {
        const int32_t lanes = count - i < 4 ? count - i : 4;
        Floats u = zero, wl = zero, alpha = zero, cover = zero;
        Ints weight = allInts(0);
        if (lanes == 4) {
            Floats a, b;
            // Each load takes two points as x, y, x, y, and the shuffle keeps the four x values.
            // This relies on fCRPoint being two adjacent floats.
            std::memcpy(&a, &uv[i].x, sizeof a);
            std::memcpy(&b, &uv[i + 2].x, sizeof b);
            u = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            std::memcpy(&wl, w + i, sizeof wl);
            Ints c;
            std::memcpy(&c, coverage + i, sizeof c);
            cover = __builtin_convertvector(c, Floats);
            std::memcpy(&weight, weights + i, sizeof weight);
            for (int32_t l = 0; l < 4; ++l)
                alpha[l] = float(brushes[i + l].colour.GetAlpha());
        } else {
            // A short last group is copied lane by lane, so no array is read past count. The
            // unused lanes stay 0 and their results are not stored.
            for (int32_t l = 0; l < lanes; ++l) {
                u[l] = uv[i + l].x;
                wl[l] = w[i + l];
                alpha[l] = float(brushes[i + l].colour.GetAlpha());
                cover[l] = float(coverage[i + l]);
                weight[l] = weights[i + l];
            }
        }
        const Ints amounts = RoundQuad(alpha * cover * wl) >> 8;
        const Ints t = RoundQuad(all(256.0f) * u);
        // t is the position in 256ths, so the range is interpolated in whole numbers: from 100 to
        // 140 at u 0.5, (128 × 40) >> 8 adds 20 and gives 120.
        const Ints lo = previousMin + ((t * toMin) >> 8), hi = previousMax + ((t * toMax) >> 8);
        // Weights outside the range are held to its ends, so depth stays within -0.05..0.95: a
        // range of 120 to 220 with weight 170 gives 0.45. A flat range divides by zero in its
        // lane, but the pick drops that quotient.
        const Ints clamped = weight < lo ? lo : weight > hi ? hi : weight;
        const Floats depth = hi == lo ? all(-0.05f)
                                      : all(0.95f) - __builtin_convertvector(clamped - lo, Floats) /
                                                         __builtin_convertvector(hi - lo, Floats);
        const Floats p = p0 + u * dp;
        const Floats p2 = p * p;
        Floats sc = all(0.8f) * p2 * wl;
        sc = sc < one ? sc : one;
        const Floats q = soft + all(0.2f) * p2;
        Floats r = q - (depth - sc);
        r = r > zero ? r : zero;
        // Multiplies first and divides by q last, as the baseline does, so that the rounding
        // agrees.
        Floats a = r * p2 * __builtin_convertvector(amounts, Floats) / q;
        a = a < most ? a : most;
        const Ints laids = RoundQuad(a);
        if (lanes == 4) {
            std::memcpy(amount + i, &amounts, sizeof amounts);
            std::memcpy(scrape + i, &sc, sizeof sc);
            std::memcpy(laid + i, &laids, sizeof laids);
        } else {
            for (int32_t l = 0; l < lanes; ++l) {
                amount[i + l] = amounts[l];
                scrape[i + l] = sc[l];
                laid[i + l] = laids[l];
            }
        }
    }
}

void CCrayonNew::PaintRow(const sCellRow& row)
{
    const int32_t kind = mSegmentKind;
    const bool mirrored = mMirrored != 0;
    sCrayonRowTerms terms;
    terms.p0 = mPreviousEdge.point.pressure;
    terms.dp = mCurrentEdge.point.pressure - terms.p0;
    terms.previousMin = mPreviousGrainMin;
    terms.previousMax = mPreviousGrainMax;
    terms.grainMin = mGrainMin;
    terms.grainMax = mGrainMax;
    terms.soft = 0.2f * (1.0f - mPressureResponse);
    terms.most = 25.0f * mPressureResponse + 230.0f;
    // Kinds outside kSegmentFirst..kSegmentDab have no ends to shape, and their taper is used as
    // it is.
    const bool ordinary = kind < kSegmentFirst || kind > kSegmentDab;
    // SampleBrush's taper (its linear read up to one sample), for the whole run.
    float tapers[sCellRow::kMaxCells];
    TaperRow(mBrushTable, 1.0f, row.uv, mirrored, row.widths, row.count, tapers);
    const CPixel oneColour = mOneColourPixel;
    sCrayonSums sums;
    CPaintCell brushes[sCrayonSums::kCells];
    bool offReach[sCrayonSums::kCells];
    int32_t amount[sCrayonSums::kCells], laid[sCrayonSums::kCells];
    float scrape[sCrayonSums::kCells];
    // The work arrays hold kCells cells, so a longer row passes through them in chunks. tapers
    // covers the whole row and is offset by start.
    for (int32_t start = 0; start < row.count; start += sCrayonSums::kCells) {
        const int32_t count =
            row.count - start < sCrayonSums::kCells ? row.count - start : sCrayonSums::kCells;
        GatherSums(row, start, count, &sums, offReach);
        // Cells off reach come out clear here, since their weight is 0, and the loop below
        // replaces them.
        MixCrayonSums(sums, count, mOneColour ? &oneColour : nullptr, brushes);
        float* w = tapers + start;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = start + k;
            const float u = row.uv[i].x, v = row.uv[i].y;
            // The direct sample overwrites both the brush paint and the taper, so it has to come
            // before the end shaping, which works on w.
            if (offReach[k])
                CToolBase::SampleBrush(u, mirrored ? 1.0f - v : v, row.widths[i], &brushes[k], &w[k]);
            if (!ordinary)
                w[k] = ShapeEndsOfSegment(kind, w[k], u, v);
        }
        CrayonCellTerms(terms, brushes, w, row.uv + start, row.coverage + start, row.weights + start, count,
                        amount, scrape, laid);
        // The canvas changes only in this loop, in row order and in PaintCell's sequence of
        // soaking up, depositing and scraping. A cell with laid 0 is still soaked and scraped.
        for (int32_t k = 0; k < count; ++k) {
            CPaintCell* cell = row.cells[start + k];
            SoakUpWetness(cell, amount[k]);
            if (laid[k] > 0)
                DepositPaint(cell, WithAlpha(brushes[k].colour, laid[k]), brushes[k].shine, brushes[k].finish,
                             gGammaTable);
            ScrapeThickness(cell, scrape[k]);
        }
    }
}
