/*
 * Measures, wraps, lays out and draws UTF-16 text into 8-bit coverage images and 32-bit colour
 * images. GetFace finds and sizes the font and sets mFont and mLineHeight, which the measuring and
 * layout steps read, so the public entry points that take no face call it first. Measuring,
 * character positions and drawing each walk the text with their own CGlyphWalker, which keeps
 * their advances, kerning and fallback faces in agreement. Layout and DrawText pass through
 * DrawLines or DrawLayoutLine to DrawLineJustified, where glyph coverage reaches the locked image
 * through sTarget and sInk. Horizontal sums and baselines are in 26.6 fixed point, 64 units to a
 * pixel.
 */
#include "Fennik/Text/CTextRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CImageBase.h"
#include "Fennik/Text/TextFallbackFonts.h"
#include "Fennik/Text/TextGammaTables.h"
#include "Fennik/Text/fCFont.h"
#include "platform/FontFace.h"

namespace {

constexpr char16_t kSpace = 0x0020;
constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;
// Texts are taken this many characters at a time when lines are broken.
constexpr int32_t kWrapChunk = 64;
// The glyph cache serves faces whose largest glyph covers fewer square pixels.
constexpr double kCachedGlyphArea = 10000.0;

bool IsLineEnd(char16_t c)
{
    return c == kCR || c == kLF;
}

bool IsHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The 31 characters after which a line may end (the character stays on the line).
constexpr std::u16string_view kBreakCharacters = u" .,:;()_-+={[}]`~!@#$%^&*|\\<>/?";

// Which ASCII characters are among them, looked up rather than searched for: the
// wrap asks of every character.
constexpr std::array<bool, 128> kIsBreakCharacter = [] {
    // The table is built at compile time, so a character of 128 or above in kBreakCharacters would
    // index past it and stop the build.
    std::array<bool, 128> table{};
    for (char16_t c : kBreakCharacters)
        table[size_t(c)] = true;
    return table;
}();

bool IsBreakCharacter(char16_t c)
{
    // The range test comes first because the table holds 128 entries; no character beyond ASCII
    // counts as a break.
    return c < 128 && kIsBreakCharacter[size_t(c)];
}

// Halves away from zero, clamped to what 64 bits hold (positions far outside any
// image then stay far outside it).
int64_t RoundHalfAway(double value)
{
    // A NaN is the one value unequal to itself. It would pass through the clamp, and converting it
    // to an integer is undefined.
    if (!(value == value))
        return 0;
    // The bound lies below the 64-bit limit of about 9.2e18, which leaves callers room to add
    // small amounts such as 96 to the result without overflow.
    value = std::clamp(value, -4.0e18, 4.0e18);
    // The conversion truncates towards zero, so the half is added on the value's own side: 2.5
    // gives 3 and -2.5 gives -3.
    return value > 0 ? int64_t(value + 0.5) : int64_t(value - 0.5);
}

int32_t RoundToInt(double value)
{
    return int32_t(std::clamp<int64_t>(RoundHalfAway(value), INT32_MIN, INT32_MAX));
}

// 26.6 to whole pixels, rounding down, and the nearest whole pixel.
int64_t FloorPixel(int64_t v)
{
    // The shift rounds towards minus infinity where a division by 64 would round towards zero: -10
    // gives pixel -1, not 0, so positions left of the image keep their order.
    return v >> 6;
}

int64_t RoundPixel26(int64_t v)
{
    // Adding 31 rather than 32 sends an exact half down: 32 gives 0 and 33 gives 1.
    return (v + 31) >> 6;
}

// A count of zero or less means up to the terminator, so the text must then end in a null. A
// positive count is an upper limit, and a terminator before it still ends the text.
int32_t TextLength(const char16_t* text, int32_t count)
{
    int32_t n = 0;
    while ((count <= 0 || n < count) && text[n])
        ++n;
    return n;
}

// One character of a line: the face that draws it and its glyph there (0: no face has
// it), and how many UTF-16 units it takes.
struct sGlyph
{
    platform::FontFace* face = nullptr;
    fCFont* font = nullptr;
    uint32_t glyph = 0;
    uint32_t code = 0;
    int32_t units = 1;
    // True when the walker's own face has the glyph. The cache and the kerning tables belong to
    // that face, so glyphs from a fallback face use neither.
    bool primary = false;
};

// Walks a line character by character as measuring, positions and drawing all do:
// the glyph of each character (the renderer's face, else a fallback face, else none),
// tracking and kerning between two present glyphs, and the advances, from the glyph
// cache where it serves.
class CGlyphWalker
{
public:
    CGlyphWalker(const CTextRenderer& renderer, platform::FontFace* face) : mRenderer(renderer), mFace(face)
    {
        // The font belongs to the walk only while it still holds the face that was passed in.
        // Otherwise mFont stays null, and the walk goes without kerning and without the cache.
        mFont = renderer.mFont && renderer.mFont->GetFace() == face ? renderer.mFont : nullptr;
        mKerning = mFont && face->HasKerning() && mFont->mKerning.GetCount() > 0;
        const int32_t unitsPerEm = face->UnitsPerEm();
        const platform::FontFace::BBox box = face->BoundingBox();
        const double scale = unitsPerEm > 0 ? double(face->YPixelsPerEm()) / unitsPerEm : 0.0;
        // The font's bounding box, scaled from font units to pixels, bounds the size of a cached
        // picture. At 50 pixels per em and 1000 units per em, a box of 1200 by 1200 units is 60 by
        // 60 pixels, 3600 in all, and is cached; at 100 pixels per em it is 14400 and is not.
        const double area = scale * scale * (double(box.xMax) - box.xMin) * (double(box.yMax) - box.yMin);
        // Cached pictures are rendered without a fractional offset, so they can't serve sub-pixel
        // positioning on either axis.
        if (mFont && !renderer.mSubPixelX && !renderer.mSubPixelY && area < kCachedGlyphArea)
            mFont->MakeGlyphCache(mCache);
    }

    CGlyphCache* Cache() const { return mCache; }

    // The character at text[i], the line holding limit units.
    sGlyph Resolve(const char16_t* text, int32_t i, int32_t limit)
    {
        sGlyph g;
        g.code = text[i];
        // A pair is joined only when its second half lies within the limit; a half left alone is
        // kept as a single unit. For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (IsHighSurrogate(g.code) && i + 1 < limit && IsLowSurrogate(text[i + 1])) {
            g.code = 0x10000 + ((g.code - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            g.units = 2;
        }
        g.glyph = mFace->CharIndex(g.code);
        if (g.glyph) {
            g.face = mFace;
            g.font = mFont;
            g.primary = true;
            return g;
        }
        // Controls and lone surrogates are never drawn from another face.
        if (g.code < 0x20 || (g.code >= 0x7F && g.code < 0xA0) || (g.code >= 0xD800 && g.code <= 0xDFFF))
            return g;
        if (fCFont* fallback = Fallback(g.code)) {
            // The fallback face is asked again for the character. If it answers 0, the glyph stays
            // absent, but units is already set, so the caller still steps past the character.
            g.glyph = fallback->GetFace()->CharIndex(g.code);
            if (g.glyph) {
                g.face = fallback->GetFace();
                g.font = fallback;
            }
        }
        return g;
    }

    // Tracking and kerning before glyph g, in 26.6, when it and the one before are present.
    int32_t Between(const sGlyph& previous, const sGlyph& g) const
    {
        // A walk starts with a default sGlyph whose glyph is 0, so nothing is added before the
        // first character. A character without a glyph breaks the chain in the same way on both of
        // its sides.
        if (!previous.glyph || !g.glyph)
            return 0;
        int32_t extra = mRenderer.mTracking;
        if (mKerning && previous.primary && g.primary) {
            int32_t value = 0, y = 0;
            // The font's own kerning goes by character codes and is tried first. If it has no
            // answer, the face's kerning is asked, which goes by glyph indices.
            if (mFont->GetKerning(mFace, int32_t(previous.code), int32_t(g.code), &value) == 0)
                extra += value;
            else if (mFace->GetKerning(previous.glyph, g.glyph, value, y, mRenderer.mSubPixelX != 0))
                extra += value;
        }
        return extra;
    }

    // The cache entry of a glyph the cache serves, else null.
    sGlyphCacheEntry* Entry(const sGlyph& g) const
    {
        // The cache is indexed by character code, not by glyph, so a picture from a fallback face
        // would take the slot of the main face's character. Codes past the end of the cache go the
        // uncached way.
        return mCache && g.primary && g.code < uint32_t(kGlyphCacheEntries) ? &(*mCache)[int32_t(g.code)]
                                                                            : nullptr;
    }

    // The advance of a present glyph in 26.6; false when it does not load. Without the
    // cache the glyph is left loaded in its face's slot (loaded says so).
    bool Advance(const sGlyph& g, int32_t& advance, bool& loaded) const
    {
        loaded = false;
        if (sGlyphCacheEntry* entry = Entry(g)) {
            // A negative advance marks an entry that has not been measured yet. After the first
            // successful load the value is reused by every walk that shares the cache.
            if (entry->advance < 0) {
                if (g.face->LoadGlyph(g.glyph) != 0)
                    return false;
                entry->advance = g.face->GlyphAdvanceX();
            }
            advance = entry->advance;
            return true;
        }
        if (g.face->LoadGlyph(g.glyph) != 0)
            return false;
        advance = g.face->GlyphAdvanceX();
        loaded = true;
        return true;
    }

private:
    fCFont* Fallback(uint32_t code)
    {
        auto known = mFallbacks.find(code);
        // A null result is remembered too, so a character that no fallback font serves is searched
        // for once per walk.
        if (known != mFallbacks.end())
            return known->second;
        fCFont* font = FindFallbackFont(code);
        // The same pixel size as the renderer's face, the same width scale.
        if (font && font->SetPixelSize(mFace->YPixelsPerEm(), mRenderer.mAspect) != kNoErr)
            font = nullptr;
        mFallbacks.emplace(code, font);
        return font;
    }

    const CTextRenderer& mRenderer;
    platform::FontFace* mFace;
    fCFont* mFont = nullptr;
    CGlyphCache* mCache = nullptr;
    bool mKerning = false;
    std::unordered_map<uint32_t, fCFont*> mFallbacks;
};

// ---- putting coverage into images ----------------------------------------------------------

// The top byte of (colour >> 8) × (c + 1): the colour's alpha scaled by coverage c.
inline uint32_t ScaledAlpha(uint32_t colour, uint32_t c)
{
    // With c at most 255 the product fits in 32 bits, since 0xFFFFFF × 256 = 0xFFFFFF00. Adding 1
    // to c lets full coverage keep the alpha whole: alpha 255 gives 255 at c = 255, 127 at c = 127
    // and 0 at c = 0.
    return ((colour >> 8) * (c + 1)) >> 24;
}

inline uint32_t BlendChannel(uint32_t d, uint32_t s, uint32_t a)
{
    // The sum is signed because s may lie below d. From 0 towards 255 at a = 128 it gives 256 ×
    // 128 / 256 = 128. The division removes the added 1 again while a is below 256, so a rising
    // channel can't pass s and stays within a byte.
    return uint32_t(int32_t(d) + (int32_t(s) - int32_t(d) + 1) * int32_t(a) / 256);
}

// How one coverage value goes into a pixel: the larger value for 8-bit images; the
// colour with the coverage as alpha (write) or mixed onto the pixel (blend) for 32-bit.
struct sInk
{
    uint32_t colour = 0;
    int32_t blend = 0;

    inline void Put8(uint8_t& pixel, uint32_t c) const { pixel = uint8_t(std::max<uint32_t>(pixel, c)); }

    inline void Put32(CPixel& pixel, uint32_t c, bool mono) const
    {
        if (!blend) {
            // A 1-bit glyph has no partial coverage: a set bit replaces the pixel with the whole
            // colour, alpha included, and a clear bit leaves it as it was.
            if (mono) {
                if (c == 255)
                    pixel = CPixel(colour);
            } else if ((pixel.value >> 24) < c) {
                pixel = CPixel((ScaledAlpha(colour, c) << 24) | (colour & 0xFFFFFF));
            }
            return;
        }
        if (c == 0)
            return;
        const uint32_t a = ScaledAlpha(colour, c);
        if (a == 0)
            return;
        // Full alpha skips the mixing and makes the pixel opaque. The mixing below it keeps the
        // alpha the pixel already had.
        if (a == 255) {
            pixel = CPixel(0xFF000000 | (colour & 0xFFFFFF));
            return;
        }
        const uint32_t d = pixel.value;
        pixel = CPixel((d & 0xFF000000) | (BlendChannel((d >> 16) & 0xFF, (colour >> 16) & 0xFF, a) << 16) |
                       (BlendChannel((d >> 8) & 0xFF, (colour >> 8) & 0xFF, a) << 8) |
                       BlendChannel(d & 0xFF, colour & 0xFF, a));
    }
};

// A picture of coverage: rows of bytes, or of bits (most significant first).
struct sCoverage
{
    // Borrowed, not owned: it points into a locked cache picture or a rendered bitmap, which has
    // to stay in place until Put returns.
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    bool bits = false; // one bit a pixel
    // Separate from bits because a cache picture of a 1-bit glyph is already widened to bytes:
    // there bits is false and mono still true.
    bool mono = false; // from a 1-bit bitmap: written as such
};

// The drawing target: the locked image and how coverage goes in.
struct sTarget
{
    uint8_t* base = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    sInk ink;
    // Maps a coverage byte to the value that goes into the image. One-bit coverage and underline
    // rows bypass it.
    const uint8_t* gamma = nullptr;

    // Puts the coverage with its top-left pixel at (column, row), clipped to the image.
    void Put(const sCoverage& cov, int64_t column, int64_t row) const
    {
        if (!cov.pixels || cov.width <= 0 || cov.rows <= 0)
            return;
        // firstX and endX count in the coverage's own columns. With 10 columns at column -3 the
        // range is 3 to 10; at column 95 of a 100-pixel image it is 0 to 5. The 64-bit arithmetic
        // keeps far-off positions from wrapping back into the image.
        const int64_t firstX = std::max<int64_t>(0, -column);
        const int64_t endX = std::min<int64_t>(cov.width, int64_t(width) - column);
        if (firstX >= endX)
            return;
        // The kind of coverage, the depth and the ink are the same for every pixel:
        // each combination gets its own loop.
        if (cov.bits) {
            // Bit 7 of a byte is its leftmost pixel: x = 10 reads byte 1 shifted right by 5. The
            // result is 0 or 255, the same scale as byte coverage.
            Rows(cov, column, row, firstX, endX,
                 [](const uint8_t* src, int64_t x) { return ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255u; });
        } else {
            const uint8_t* table = gamma;
            Rows(cov, column, row, firstX, endX,
                 [table](const uint8_t* src, int64_t x) { return table[src[x]]; });
        }
    }

    template <typename Coverage>
    void Rows(const sCoverage& cov, int64_t column, int64_t row, int64_t firstX, int64_t endX,
              Coverage coverage) const
    {
        // Clips the rows as Put clips the columns; row may be negative when the glyph starts above
        // the image.
        const int64_t firstY = std::max<int64_t>(0, -row);
        const int64_t endY = std::min<int64_t>(cov.rows, int64_t(height) - row);
        const sInk pen = ink;
        for (int64_t y = firstY; y < endY; ++y) {
            const uint8_t* src = cov.pixels + y * cov.pitch;
            uint8_t* dst = base + (row + y) * rowBytes;
            if (depth == 8) {
                for (int64_t x = firstX; x < endX; ++x)
                    pen.Put8(dst[column + x], coverage(src, x));
                continue;
            }
            CPixel* pixels = reinterpret_cast<CPixel*>(dst) + column;
            if (!pen.blend && !cov.mono) {
                // Write mode: the larger coverage wins; no coverage leaves the pixel.
                const uint32_t rgb = pen.colour & 0xFFFFFF;
                for (int64_t x = firstX; x < endX; ++x) {
                    const uint32_t c = coverage(src, x);
                    if ((pixels[x].value >> 24) < c)
                        pixels[x] = CPixel((ScaledAlpha(pen.colour, c) << 24) | rgb);
                }
                continue;
            }
            // What is left for Put32 is blending of either kind and the writing of 1-bit glyphs.
            for (int64_t x = firstX; x < endX; ++x)
                pen.Put32(pixels[x], coverage(src, x), cov.mono);
        }
    }

    // One underline row from column first up to, not including, end, at coverage c.
    void PutRow(int64_t row, int64_t first, int64_t end, uint32_t c) const
    {
        if (row < 0 || row >= height)
            return;
        uint8_t* dst = base + row * rowBytes;
        // The row is clipped here on both sides, so callers may pass columns outside the image.
        for (int64_t x = std::max<int64_t>(0, first); x < std::min<int64_t>(end, width); ++x) {
            if (depth == 8)
                ink.Put8(dst[x], c);
            else
                ink.Put32(reinterpret_cast<CPixel*>(dst)[x], c, false);
        }
    }
};

// Copies a rendered bitmap into a new cache picture (bits become 0 or 255).
CImage8* MakeCoveragePicture(const platform::FontGlyphBitmap& bitmap)
{
    // A glyph without pixels still gets a 1 by 1 picture. Its cache entry is then filled, and the
    // glyph isn't rendered again at each draw.
    CImage8* picture = new CImage8(std::max(1, bitmap.width), std::max(1, bitmap.rows));
    if (!picture)
        return nullptr;
    CImNav8 nav(picture);
    if (!nav.IsLocked()) {
        delete picture;
        return nullptr;
    }
    // Copying the rows matters because the bitmap belongs to the face, which renders later glyphs,
    // while the picture stays in the cache. A bitmap without pixels copies nothing. The returned
    // picture belongs to the caller.
    for (int32_t y = 0; bitmap.pixels && y < bitmap.rows; ++y) {
        const uint8_t* src = bitmap.pixels + int64_t(y) * bitmap.pitch;
        uint8_t* dst = nav.Row(y);
        for (int32_t x = 0; x < bitmap.width; ++x)
            dst[x] = bitmap.mono ? uint8_t(((src[x >> 3] >> (7 - (x & 7))) & 1) * 255) : src[x];
    }
    return picture;
}

int32_t CountSpaces(const char16_t* text, int32_t count)
{
    int32_t spaces = 0;
    for (int32_t i = 0; i < count; ++i)
        spaces += text[i] == kSpace;
    return spaces;
}

} // namespace

CTextRenderer::CTextRenderer() : mFontName(u"Helvetica") {}

CTextRenderer::~CTextRenderer() = default;

// Tracking, the sub-pixel flags, the gamma choice, the line-space scale and the line height are
// left as they are. The line height is worked out again by the next successful GetFace.
CTextRenderer& CTextRenderer::CopyAttributes(const CTextRenderer& other)
{
    mFontName = other.mFontName;
    mFont = other.mFont;
    mFontPixelHeight = other.mFontPixelHeight;
    mFontPointHeight = other.mFontPointHeight;
    mAspect = other.mAspect;
    mKerningScale = other.mKerningScale;
    mBold = other.mBold;
    mItalic = other.mItalic;
    mUnderline = other.mUnderline;
    mWordWrap = other.mWordWrap;
    mColour = other.mColour;
    mJustify = other.mJustify;
    mXOffset = other.mXOffset;
    mYOffset = other.mYOffset;
    return *this;
}

// ---- the face ------------------------------------------------------------------------------

error CTextRenderer::GetFace(platform::FontFace** face)
{
    if (face)
        *face = nullptr;
    // Styles are found by name, bold before italic: Helvetica with both set looks for "Helvetica
    // Bold Italic". When a styled name isn't found, the plain name is tried, and its failure is
    // what the caller gets.
    fCString name = mFontName;
    if (mBold)
        name += fCString(u" Bold");
    if (mItalic)
        name += fCString(u" Italic");
    fCFont* font = nullptr;
    error err = fCFont::Find(&font, name);
    if (err && (mBold || mItalic))
        err = fCFont::Find(&font, mFontName);
    if (err)
        return err;
    // CGlyphWalker compares this font's face with the one it is given, so mFont must be set before
    // a face is handed out.
    mFont = font;
    // A pixel height of 0 selects the point size; any other value takes precedence over it.
    err = mFontPixelHeight == 0 ? font->SetSize(mFontPointHeight, mAspect)
                                : font->SetPixelSize(mFontPixelHeight, mAspect);
    if (err)
        return err;
    platform::FontFace* f = font->GetFace();
    if (!f)
        return kErrObjectCreation;
    f->SelectCharMapIfNone();
    const int32_t unitsPerEm = f->UnitsPerEm();
    const platform::FontFace::BBox box = f->BoundingBox();
    // The line box takes the larger of the face's line height and its bounding box, so tall glyphs
    // fit in it. A line height of 1180 / 64 = 18.4 pixels against a box of 1200 units at 16 pixels
    // per 1000 units, 19.2, gives 19.2, cut to 19 unless mSubPixelY is set.
    const double boxHeight =
        unitsPerEm > 0 ? double(f->YPixelsPerEm()) / unitsPerEm * (box.yMax - box.yMin) : 0.0;
    double height = std::max(f->LineHeight() / 64.0, boxHeight);
    if (!mSubPixelY)
        height = std::trunc(height);
    mLineHeight = float(height);
    if (face)
        *face = f;
    return kNoErr;
}

// ---- measuring -----------------------------------------------------------------------------

int32_t CTextRenderer::MeasureText(platform::FontFace* face, const char16_t* text, int32_t count)
{
    if (!face || !text || !text[0])
        return 0;
    const int32_t length = TextLength(text, count);
    CGlyphWalker walker(*this, face);
    int32_t widest = 0;
    // Lines are split at CR, and the widest one counts. An LF after a CR is removed by the
    // trimming; one in the middle of a line stays part of it.
    for (int32_t start = 0; start <= length;) {
        int32_t end = start;
        while (end < length && text[end] != kCR)
            ++end;
        // Trim tab, space, LF and CR at both ends.
        int32_t first = start, last = end;
        auto trimmed = [](char16_t c) { return c == u'\t' || c == kSpace || c == kLF || c == kCR; };
        while (first < last && trimmed(text[first]))
            ++first;
        while (last > first && trimmed(text[last - 1]))
            --last;
        if (first < last) {
            int64_t sum = 0;
            sGlyph previous;
            for (int32_t i = first; i < last;) {
                const sGlyph g = walker.Resolve(text, i, last);
                sum += walker.Between(previous, g);
                int32_t advance = 0;
                bool loaded = false;
                if (g.glyph && walker.Advance(g, advance, loaded))
                    sum += advance;
                previous = g;
                i += g.units;
            }
            const int64_t w = RoundHalfAway(double(sum) * mKerningScale);
            // Adding 96 before the division leaves a margin of a pixel and rounds an exact half
            // up: 640, ten pixels, gives 736 / 64 = 11. A negative sum, which strong negative
            // tracking can cause, ends up as 0.
            widest = std::max<int32_t>(widest, int32_t(std::clamp<int64_t>((w + 96) / 64, 0, INT32_MAX)));
        }
        start = end + 1;
    }
    return widest;
}

// Answers 0 both for an empty text and when no face can be had.
int32_t CTextRenderer::GetTextExtent(const fCString& text)
{
    platform::FontFace* face = nullptr;
    if (GetFace(&face))
        return 0;
    return MeasureText(face, text.GetText(), 0);
}

error CTextRenderer::GetCharPositions(const fCString& text, std::vector<int32_t>& positions,
                                      int32_t justifyWidth)
{
    platform::FontFace* face = nullptr;
    if (error err = GetFace(&face)) {
        // An empty vector marks the failure; a successful call leaves at least one entry, even for
        // an empty text.
        positions.clear();
        return err;
    }
    return GetCharPositions(face, text.GetText(), positions, justifyWidth);
}

error CTextRenderer::GetCharPositions(platform::FontFace* face, const char16_t* text,
                                      std::vector<int32_t>& positions, int32_t justifyWidth)
{
    return PositionsOf(face, text, 0, positions, justifyWidth, mJustify == 3);
}

// After success positions has one entry more than the text has units, and entry k + 1 is the place
// after unit k. The walk takes the same steps as DrawLineJustified, so a change to spacing in one
// has to be made in the other.
error CTextRenderer::PositionsOf(platform::FontFace* face, const char16_t* text, int32_t count,
                                 std::vector<int32_t>& positions, int32_t justifyWidth, bool justify)
{
    positions.clear();
    const int32_t length = text ? TextLength(text, count) : 0;
    positions.resize(size_t(length) + 1, 0);
    if (!face || length == 0)
        return kNoErr;
    double extra = 0.0;
    if (justify) {
        const int32_t spaces = CountSpaces(text, length);
        // The room left over is shared equally among the spaces: 200 wanted, 170 measured and 3
        // spaces give 10 pixels each. A text wider than justifyWidth gives a negative share and is
        // drawn together.
        if (spaces > 0)
            extra = double(justifyWidth - MeasureText(face, text, length)) / spaces;
    }
    CGlyphWalker walker(*this, face);
    int64_t sum = 0;
    double justified = 0.0;
    sGlyph previous;
    for (int32_t i = 0; i < length;) {
        const sGlyph g = walker.Resolve(text, i, length);
        sum += walker.Between(previous, g);
        int32_t advance = 0;
        bool loaded = false;
        if (g.glyph && walker.Advance(g, advance, loaded))
            sum += advance;
        previous = g;
        int64_t p = sum;
        // Rounds to the nearest whole pixel with a half going down, as the drawing does for glyph
        // positions: 32 gives 0 and 33 gives 64.
        if (!mSubPixelX)
            p = (p + 31) & ~int64_t(63);
        // Every unit of the character gets the position after it.
        for (int32_t u = 0; u < g.units; ++u) {
            const int32_t k = i + u;
            // Drawing widens a space before it places it, so the place of a space at k + 1 already
            // includes its share.
            if (justify && k + 1 < length && text[k + 1] == kSpace)
                justified += extra;
            const int64_t after =
                RoundHalfAway(mXOffset + justified) + (RoundHalfAway(double(p) * mKerningScale) + 96) / 64;
            positions[size_t(k) + 1] = int32_t(std::clamp<int64_t>(after, INT32_MIN, INT32_MAX));
        }
        i += g.units;
    }
    return kNoErr;
}

// ---- line breaking -------------------------------------------------------------------------

int32_t CTextRenderer::WrapText(const char16_t* text, int32_t width)
{
    // Answers how many units of the text go on its first line, without the line end. A width of 2
    // or less leaves no usable room and answers 0.
    const int64_t usable = int64_t(width) - 2;
    if (usable <= 0 || !text)
        return 0;
    platform::FontFace* face = nullptr;
    if (GetFace(&face))
        return 0;
    std::vector<int32_t> positions;
    positions.reserve(kWrapChunk + 1);
    // The width of the chunks already accepted, so that a long line is measured once rather than
    // from its start for each chunk.
    int64_t sofar = 0;
    int32_t lastBreak = -1; // index just after the last break character of the fitting chunks
    for (int32_t start = 0;;) {
        int32_t n = 0;
        int32_t chunkBreak = -1;
        while (n < kWrapChunk && text[start + n] && !IsLineEnd(text[start + n])) {
            if (IsBreakCharacter(text[start + n]))
                chunkBreak = start + n + 1;
            ++n;
        }
        // A surrogate pair stays whole in one chunk.
        if (n == kWrapChunk && IsHighSurrogate(text[start + n - 1]) && IsLowSurrogate(text[start + n])) {
            --n;
            if (chunkBreak == start + n + 1)
                chunkBreak = -1;
        }
        // A chunk shortened for a surrogate pair is also below 64 units, so the character that
        // stopped it has to be looked at as well.
        const bool ended = n < kWrapChunk && (!text[start + n] || IsLineEnd(text[start + n]));
        if (PositionsOf(face, text + start, n, positions, 0, false) != kNoErr)
            return 0;
        if (ended && sofar + positions[size_t(n)] < usable)
            return start + n;
        if (sofar + positions[size_t(n)] >= usable) {
            // With a usable width of 98 and "ab cd" ending at 30, 60, 70, 95 and 120, four units
            // fit and the last break is after the space, so the line is the 3 units "ab ". Without
            // a break here or in an earlier chunk the line is cut at fit. Both halves of a
            // surrogate pair share one position, so the cut can't fall between them.
            int32_t fit = start;
            int32_t breakAt = lastBreak;
            for (int32_t k = 0; k < n && sofar + positions[size_t(k) + 1] < usable; ++k) {
                fit = start + k + 1;
                if (IsBreakCharacter(text[start + k]))
                    breakAt = start + k + 1;
            }
            return breakAt >= 0 ? breakAt : fit;
        }
        if (chunkBreak >= 0)
            lastBreak = chunkBreak;
        sofar += positions[size_t(n)];
        start += n;
    }
}

namespace {

// Walks the wrapped lines of a text: each call gives the next line's start and
// length, and whether a line end (CR or LF) followed it; false at the end.
class CWrappedLines
{
public:
    CWrappedLines(CTextRenderer& renderer, const char16_t* text, int32_t width)
        : mRenderer(renderer), mText(text), mWidth(width)
    {
    }

    bool Next(int32_t& start, int32_t& count, bool& lineEnd)
    {
        if (mDone || !mText[mIndex])
            return false;
        start = mIndex;
        // A line that starts at a line end is an empty one. WrapText is called from the new start
        // each time, so no width carries over from the line before.
        count = IsLineEnd(mText[mIndex]) ? 0 : mRenderer.WrapText(mText + mIndex, mWidth);
        mIndex += count;
        lineEnd = IsLineEnd(mText[mIndex]);
        // One unit is consumed for each line end, so two LFs between "a" and "b" give "a", an
        // empty line and "b".
        if (lineEnd)
            ++mIndex;
        else if (count == 0)
            mDone = true;
        return true;
    }

    bool AtEnd() const { return mDone || !mText[mIndex]; }

private:
    CTextRenderer& mRenderer;
    const char16_t* mText;
    int32_t mWidth;
    int32_t mIndex = 0;
    bool mDone = false;
};

} // namespace

int32_t CTextRenderer::GetTextHeight(platform::FontFace* face, const char16_t* text, int32_t width)
{
    (void)face;
    // Without wrapping the answer is the height of one line, whatever line ends the text holds.
    // The added half rounds up: 19 gives 20.
    if (!mWordWrap || !text || !text[0])
        return RoundToInt(mLineHeight + 0.5);
    int64_t lines = 1;
    CWrappedLines wrapped(*this, text, width);
    int32_t start = 0, count = 0;
    bool lineEnd = false;
    while (wrapped.Next(start, count, lineEnd)) {
        // The count starts at 1 and grows for each line that has something after it. For "a", LF,
        // "b" the line end makes it 2 and the last line adds nothing; a text ending in LF counts
        // the empty line after it.
        if (lineEnd)
            ++lines;
        else if (count > 0 && !wrapped.AtEnd())
            ++lines;
    }
    // Two lines of 19 pixels at a scale of 1 give 38 + 1.5 = 39.5, rounded to 40.
    return RoundToInt(double(mLineHeight) * mLineSpaceScale * double(lines) + 1.5);
}

int32_t CTextRenderer::GetTextHeight(const fCString& text, int32_t width)
{
    platform::FontFace* face = nullptr;
    // Beyond finding the face, this call sets mLineHeight, from which the overload below gets its
    // result.
    if (GetFace(&face))
        return 0;
    return GetTextHeight(face, text.GetText(), width);
}

// ---- laying out ----------------------------------------------------------------------------

error CTextRenderer::DrawLayoutLine(platform::FontFace* face, const char16_t* line, int32_t count,
                                    CImageBase* image, float y, bool endsParagraph)
{
    if (mJustify == 3 && !endsParagraph) {
        // Full justification to the image's width; the spaces that end a wrapped line
        // take no part in it.
        int32_t n = TextLength(line, count);
        while (n > 0 && line[n - 1] == kSpace)
            --n;
        if (n > 0)
            return DrawLineJustified(face, line, image, mXOffset, y, n, 0, image->GetWidth(), true);
        return kNoErr;
    }
    // Only right and centred lines need their width: a left one is drawn unmeasured.
    double x = mXOffset;
    // The value 1 puts the line at the right edge and other values centre it. The last line of a
    // fully justified paragraph comes here too and stays at the left, since stretching a short
    // line would pull its words far apart.
    if (mJustify != 0 && mJustify != 3) {
        const double room = double(image->GetWidth()) - MeasureText(face, line, count);
        x += mJustify == 1 ? room : room * 0.5;
    }
    return DrawLineJustified(face, line, image, float(x), y, count, 0, 0, false);
}

error CTextRenderer::DrawLines(platform::FontFace* face, const fCString& text, CImageBase* image)
{
    const double step = double(mLineHeight) * mLineSpaceScale;
    double y = mYOffset;
    const double height = image->GetHeight();
    if (!mWordWrap) {
        const char16_t* all = text.GetText();
        const int32_t length = text.GetLength();
        for (int32_t start = 0; start <= length;) {
            int32_t end = start;
            while (end < length && all[end] != kLF)
                ++end;
            const fCString line = text.Mid(start, end - start).TrimCopy(u"\t \n\r");
            // The bottom edge of this line's box. A line that ends above the image is skipped but
            // still takes up its step.
            const double next = y + step;
            if (line.GetLength() > 0 && next >= 0) {
                if (error err = DrawLayoutLine(face, line.GetText(), line.GetLength(), image, float(y), true))
                    return err;
            }
            // Tested after the drawing, so a line cut by the lower edge is still drawn. In an
            // image 50 high with steps of 20, the lines at 0, 20 and 40 are drawn and the loop
            // stops at 60.
            if (next > height)
                break;
            y = next;
            start = end + 1;
        }
        return kNoErr;
    }
    CWrappedLines wrapped(*this, text.GetText(), image->GetWidth());
    int32_t start = 0, count = 0;
    bool lineEnd = false;
    while (wrapped.Next(start, count, lineEnd)) {
        const double next = y + step;
        if (count > 0 && next >= 0) {
            // Next has already moved past the line, so AtEnd tells whether it was the last one.
            // Such a line isn't stretched to the full width.
            const bool endsParagraph = lineEnd || wrapped.AtEnd();
            if (error err =
                    DrawLayoutLine(face, text.GetText() + start, count, image, float(y), endsParagraph))
                return err;
        }
        if (next > height)
            break;
        y = next;
    }
    return kNoErr;
}

error CTextRenderer::Layout(const fCString& text, CImageBase* image, int32_t autoSize)
{
    platform::FontFace* face = nullptr;
    if (error err = GetFace(&face))
        return err;
    if (!image)
        return kNoErr;
    // An empty text clears the image at its present size, even when autoSize is set.
    if (text.GetLength() == 0) {
        image->Clear();
        return kNoErr;
    }
    if (!autoSize) {
        image->Clear();
    } else if (!mWordWrap) {
        int32_t width = 0, lines = 0, counted = 0;
        const int32_t length = text.GetLength();
        for (int32_t start = 0; start <= length;) {
            int32_t end = start;
            while (end < length && text[end] != kLF)
                ++end;
            const fCString line = text.Mid(start, end - start).TrimCopy(u"\t \n\r");
            ++lines;
            if (line.GetLength() > 0) {
                // Blank lines count towards the height when text follows them, while those at the
                // end don't: "a", a blank line, "b" and two more blank lines count as 3. With a
                // line height of 19 that is 20.5 × 3 = 61.5, rounded to 62.
                counted = lines;
                width = std::max(width, MeasureText(face, line.GetText(), line.GetLength()));
            }
            start = end + 1;
        }
        if (error err = image->SetSize(width, RoundToInt((double(mLineHeight) + 1.5) * counted)))
            return err;
    } else {
        // The width is what the text is wrapped to, so it stays, and the height follows from the
        // number of wrapped lines.
        if (error err =
                image->SetSize(image->GetWidth(), GetTextHeight(face, text.GetText(), image->GetWidth())))
            return err;
    }
    return DrawLines(face, text, image);
}

error CTextRenderer::DrawText(const fCString& text, CImageBase* image)
{
    platform::FontFace* face = nullptr;
    if (error err = GetFace(&face))
        return err;
    if (!image || text.GetLength() == 0)
        return kNoErr;
    // The whole text goes out as one line, without the split at LF that Layout makes. The image
    // isn't cleared first on either path.
    if (!mWordWrap)
        return DrawLayoutLine(face, text.GetText(), 0, image, mYOffset, true);
    return DrawLines(face, text, image);
}

error CTextRenderer::DrawAligned(const fCString& text, CImageBase* image, const fCRPoint& position,
                                 int32_t justifyWidth)
{
    platform::FontFace* face = nullptr;
    if (error err = GetFace(&face))
        return err;
    if (!image || text.GetLength() == 0 || mWordWrap)
        return kNoErr;
    // The position is the left edge of the text, its right edge for mJustify 1, or its middle
    // otherwise. With x = 100 and a measured width of 41, the text starts at 100, 59 or 80.
    double x = double(position.x) + mXOffset;
    const double y = double(position.y) + mYOffset;
    int32_t width = 0;
    if (mJustify != 0) {
        const int32_t w = MeasureText(face, text.GetText(), 0);
        if (mJustify == 1)
            x -= w;
        else {
            x -= w / 2;
            width = justifyWidth;
        }
    }
    // The 1 asks for blending, so the text is mixed onto what the image holds; the layout path
    // passes 0 and writes its coverage.
    return DrawLine(face, text.GetText(), image, float(x), float(y), 0, 1, width);
}

// ---- drawing -------------------------------------------------------------------------------

error CTextRenderer::DrawLine(platform::FontFace* face, const char16_t* text, CImageBase* image, float x,
                              float y, int32_t count, int32_t blend, int32_t justifyWidth)
{
    return DrawLineJustified(face, text, image, x, y, count, blend, justifyWidth, mJustify == 3);
}

error CTextRenderer::DrawLineJustified(platform::FontFace* face, const char16_t* text, CImageBase* image,
                                       float x, float y, int32_t count, int32_t blend, int32_t justifyWidth,
                                       bool justify)
{
    if (!text || !text[0] || !image || !face)
        return kNoErr;
    const int32_t depth = image->GetDepth();
    // Other depths draw nothing and still answer kNoErr, as does an empty text.
    if (depth != 8 && depth != 32)
        return kNoErr;
    const int32_t length = TextLength(text, count);
    const int64_t H = image->GetHeight();
    const int64_t W = image->GetWidth();

    // The baseline lies one maximum ascent below the top of the line box; FreeType's y
    // runs upwards from the bottom row.
    const int32_t unitsPerEm = face->UnitsPerEm();
    const double scale = unitsPerEm > 0 ? double(face->YPixelsPerEm()) / unitsPerEm : 0.0;
    const platform::FontFace::BBox box = face->BoundingBox();
    // In an image 100 high with y = 10 and an ascent of 15 pixels, top is 89 × 64 = 5696 and the
    // baseline 5696 - 960 = 4736. That is 74 pixels above the bottom row, or row 25 from the top.
    const int64_t top = RoundHalfAway((double(H - 1) - y) * 64.0);
    const int64_t ascent = RoundHalfAway(scale * box.yMax * 64.0);
    int64_t baseline = top - ascent;
    // Masking the low six bits after adding 32 gives the nearest whole pixel, for negative
    // baselines too.
    if (!mSubPixelY)
        baseline = (baseline + 32) & ~int64_t(63);

    double extra = 0.0;
    if (justify) {
        const int32_t spaces = CountSpaces(text, length);
        if (spaces > 0)
            extra = double(justifyWidth - MeasureText(face, text, length)) / spaces;
    }

    // Underline rows in 26.6, downwards from the top row.
    int64_t underTop = 0, underBottom = 0;
    if (mUnderline) {
        int64_t position = int64_t(platform::MulFix(face->UnderlinePosition(), face->YScale())) + baseline;
        if (!mSubPixelY)
            position = (position + 32) & ~int64_t(63);
        // Turns the upward position into one that grows downwards, as the image rows do.
        underTop = (H - 1) * 64 - position;
        int64_t thickness = platform::MulFix(face->UnderlineThickness(), face->YScale());
        // A thin underline is kept at one pixel at least: 20 would round to 0 and becomes 64. A
        // thickness of 0 stays 0, and then no underline is drawn.
        if (!mSubPixelY && thickness != 0)
            thickness = std::max<int64_t>(64, (thickness + 32) & ~int64_t(63));
        underBottom = underTop + thickness;
    }

    // The navigator has to outlive target, which borrows its base pointer for the whole loop.
    CImNavBase nav(image, nullptr);
    if (!nav.IsLocked() || !nav.mBase)
        return kErrOutOfMemory;
    sTarget target;
    target.base = static_cast<uint8_t*>(nav.mBase);
    target.rowBytes = nav.mRowBytes;
    target.width = int32_t(W);
    target.height = int32_t(H);
    target.depth = depth;
    target.ink.colour = mColour.value;
    target.ink.blend = blend;
    target.gamma = (mLightText ? gTextGammaLight : gTextGammaDark).value;

    CGlyphWalker walker(*this, face);
    int64_t sum = 0;
    double justified = 0.0;
    sGlyph previous;
    for (int32_t i = 0; i < length;) {
        const sGlyph g = walker.Resolve(text, i, length);
        // The index moves on before any of the continue statements below, so a character that is
        // skipped can't hold up the loop.
        i += g.units;
        sum += walker.Between(previous, g);
        previous = g;
        if (justify && g.code == kSpace)
            justified += extra;
        if (!g.glyph)
            continue;
        // The pen before this glyph. The kerning scale stretches the advances and the
        // justification but not the start x: 10 pixels of justification, a sum of 640 and x = 5 at
        // scale 1 give 640 + 640 + 320 = 1600, which is pixel 25.
        const int64_t penX =
            RoundHalfAway((justified * 64.0 + double(sum)) * mKerningScale + double(x) * 64.0);
        const int64_t penY = baseline;
        int32_t advance = 0;
        bool loaded = false;
        if (!walker.Advance(g, advance, loaded))
            continue;
        // Added after penX is taken, so penX is the glyph's start and penAfter, further down, its
        // end.
        sum += advance;

        // A space has nothing to paint, but it has moved the pen and still gets its part of the
        // underline.
        if (g.code != kSpace) {
            if (sGlyphCacheEntry* entry = walker.Entry(g)) {
                if (!entry->coverage) {
                    platform::FontGlyphBitmap bitmap;
                    // The glyph is loaded again because its advance may have come from the cache,
                    // in which case the face's slot can hold another glyph.
                    if (g.face->LoadGlyph(g.glyph) != 0 || !g.face->RenderGlyph(false, bitmap))
                        continue;
                    CImage8* picture = MakeCoveragePicture(bitmap);
                    if (!picture)
                        continue;
                    entry->coverage = picture;
                    entry->top = bitmap.top;
                    entry->left = bitmap.left;
                    entry->mono = bitmap.mono;
                }
                CImNav8 pic(entry->coverage);
                if (pic.IsLocked()) {
                    sCoverage cov{pic.GetBase(), pic.mWidth, pic.mHeight, pic.mRowBytes, false, entry->mono};
                    // The cached picture sits on whole pixels. Continuing the example of the
                    // baseline at 74 in an image 100 high, a top of 15 gives row 100 - 74 - 15 - 1
                    // = 10, the top of the line box.
                    target.Put(cov, RoundPixel26(penX) + entry->left,
                               H - RoundPixel26(penY) - entry->top - 1);
                }
            } else {
                int64_t drawX = penX;
                if (!mSubPixelX)
                    drawX = (drawX + 31) & ~int64_t(63);
                if (!loaded && g.face->LoadGlyph(g.glyph) != 0)
                    continue;
                platform::FontGlyphBitmap bitmap;
                // The fraction goes into the rendering and FloorPixel gives the whole part, and
                // the two must match: -10 splits into pixel -1 and a fraction of 54. A glyph that
                // can't be rendered here ends the line, and what was drawn before it stays.
                if (!g.face->RenderGlyph(false, bitmap, int32_t(drawX & 63), int32_t(penY & 63)))
                    return kNoErr;
                sCoverage cov{bitmap.pixels, bitmap.width, bitmap.rows,
                              bitmap.pitch,  bitmap.mono,  bitmap.mono};
                target.Put(cov, FloorPixel(drawX) + bitmap.left, H - 1 - (FloorPixel(penY) + bitmap.top));
            }
        }

        if (mUnderline && underBottom > underTop) {
            const int64_t penAfter =
                RoundHalfAway((justified * 64.0 + double(sum)) * mKerningScale + double(x) * 64.0);
            const int64_t first = std::max<int64_t>(0, FloorPixel(penX));
            const int64_t end = std::min<int64_t>(W - 1, FloorPixel(penAfter));
            if (first < end) {
                // Each row gets the part of it the underline covers (whole rows
                // unless the baseline keeps its fraction).
                for (int64_t row = FloorPixel(underTop); row * 64 < underBottom; ++row) {
                    // The height of the overlap in 64ths of a pixel. An underline from 100 to 164
                    // covers 28 of row 1 and 36 of row 2, giving coverages 112 and 144; a full row
                    // gives 256, held to 255.
                    const int64_t covered =
                        std::min(underBottom, row * 64 + 64) - std::max(underTop, row * 64);
                    target.PutRow(row, first, end, uint32_t(std::min<int64_t>(255, covered * 4)));
                }
            }
        }
    }
    return kNoErr;
}
