/*
 * Wraps FreeType faces and finds installed font files through fontconfig. A face is opened, given
 * a size and made to load a glyph; the advance and the bitmap are then read from the face's single
 * glyph slot, so that order matters. An open face is reached through Impl::Live, which gives null
 * once its library is gone, and the methods then answer with an error, false, zero or empty. The
 * two Find functions fill a path and a face index in the form OpenFile takes.
 */
#include "platform/FontFace.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "platform/FileManager.h"
#include "platform/FontLibraryInternal.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace platform {

namespace {

// Shared by all faces. Both size setters ask the hook first, and a non-zero answer stops the
// change and becomes their result.
FontSizeHook gSizeHook = nullptr;
void* gSizeHookUser = nullptr;

// UTF-16 to UTF-8 for the names fontconfig compares; a lone surrogate becomes U+FFFD.
std::string ToUTF8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A pair is joined and its second half consumed by ++i: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text must be longer than the ending, so cutting the ending off never leaves an empty family.
bool EndsWith(std::u16string_view text, std::u16string_view end)
{
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

struct sStyleRequest
{
    std::string family;
    bool bold = false;
    bool italic = false;
};

// The readings of a full name, the whole name as a family first.
std::vector<sStyleRequest> ReadingsOf(std::u16string_view name)
{
    std::vector<sStyleRequest> readings{{ToUTF8(name), false, false}};
    struct Suffix
    {
        std::u16string_view text;
        bool bold, italic;
    };
    // The longest ending comes first: "Sample Bold Italic" also ends in " Italic", which would
    // leave the family "Sample Bold". The test is case-sensitive, unlike the later family
    // comparison.
    for (const Suffix& s : {Suffix{u" Bold Italic", true, true}, Suffix{u" Italic", false, true},
                            Suffix{u" Bold", true, false}}) {
        if (EndsWith(name, s.text)) {
            readings.push_back({ToUTF8(name.substr(0, name.size() - s.text.size())), s.bold, s.italic});
            break;
        }
    }
    return readings;
}

bool StartFontconfig()
{
    // The static makes fontconfig start once, on first use; a failed start is remembered and not
    // tried again.
    static const bool started = FcInit() == FcTrue;
    return started;
}

// Family names compare as fontconfig compares them: ASCII letter case and spaces aside.
std::string FamilyKey(std::string_view family)
{
    // "My Sans" and "mysans" both give "mysans". Bytes outside ASCII pass through unchanged.
    std::string key;
    for (char c : family) {
        if (c == ' ')
            continue;
        key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return key;
}

bool HasFamily(FcPattern* font, const std::string& family)
{
    const std::string wanted = FamilyKey(family);
    FcChar8* value = nullptr;
    // A font may carry several family names, for instance one per language, and a match on any of
    // them counts.
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &value) == FcResultMatch; ++n) {
        if (FamilyKey(reinterpret_cast<const char*>(value)) == wanted)
            return true;
    }
    return false;
}

// The best face of the family in the asked style: the weight nearest regular or bold
// on the asked side of demibold, then an OpenType or TrueType file, then the path.
bool FindStyle(const sStyleRequest& request, InstalledFontFace& face)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The listed fonts carry only the properties named here, so one read in the loop below must be
    // in this list. The cast ends the variable arguments with a real pointer, which a plain 0 need
    // not be.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT,
                                            static_cast<char*>(nullptr));
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;

    bool found = false;
    int bestWeight = 0, bestFormat = 0;
    std::string bestPath;
    int bestIndex = 0;
    const int target = request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        // These values stand when a font does not give the property as an integer.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !HasFamily(font, request.family))
            continue;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // Side and slant are conditions, not preferences: a family without an italic face yields
        // nothing for an italic request. Demibold itself counts as bold, and any slant but roman,
        // oblique included, as italic.
        if ((weight >= FC_WEIGHT_DEMIBOLD) != request.bold || (slant != FC_SLANT_ROMAN) != request.italic)
            continue;
        // The index holds a variable font's named instance in its high bits, as the
        // library's face index does.
        FcChar8* format = nullptr;
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format);
        const std::string formatName = format ? reinterpret_cast<const char*>(format) : "";
        const int formatRank = formatName == "CFF" || formatName == "TrueType" ? 0 : 1;
        const int distance = std::abs(weight - target);
        const std::string path = reinterpret_cast<const char*>(file);
        // bestWeight holds a distance, not a weight. For a regular request (80), medium (100) is
        // 20 away and beats light (50), which is 30 away. The path as last tie-break keeps the
        // choice independent of the order in which fontconfig lists files.
        if (!found || distance < bestWeight || (distance == bestWeight && formatRank < bestFormat) ||
            (distance == bestWeight && formatRank == bestFormat && path < bestPath)) {
            found = true;
            bestWeight = distance;
            bestFormat = formatRank;
            bestPath = path;
            bestIndex = index;
        }
    }
    // The file and format strings belong to the font set, so the winner's path had to be copied
    // before this.
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // On a miss the caller's face keeps its old contents.
    if (found) {
        face.path = PathFromBytes(bestPath);
        face.index = bestIndex;
    }
    return found;
}

} // namespace

// Replaces the earlier hook; a null hook lets every size through again.
void SetFontSizeHook(FontSizeHook hook, void* user)
{
    gSizeHook = hook;
    gSizeHookUser = user;
}

struct FontFace::Impl
{
    FT_Face face = nullptr;
    // The library generation at opening, by which Live tells a face of an earlier library from a
    // current one.
    uint64_t generation = 0;
    // Glyph indices of the first 256 codes in the map below, kUnknown until asked:
    // a line of names asks the same few letters over and over.
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    std::array<uint32_t, 256> latin;
    // The character map the cached indices were read from; CharIndex empties the cache when the
    // face uses another.
    FT_CharMap latinMap = nullptr;

    Impl() { latin.fill(kUnknown); }
    void ForgetIndices()
    {
        latin.fill(kUnknown);
        latinMap = nullptr;
    }

    // The face while the library it was opened with still runs.
    FT_Face Live() const
    {
        // FreeType frees a library's faces along with it. A handle alone would not do: after a
        // restart it is valid again while the old face pointer is dangling, so the generation must
        // match too.
        return face && generation == detail::FontLibraryGeneration() && detail::FontLibraryHandle() ? face
                                                                                                    : nullptr;
    }
};

FontFace::FontFace() : mImpl(std::make_unique<Impl>()) {}

FontFace::~FontFace()
{
    Close();
}

// FreeType reads from the caller's bytes without copying them, so data must stay valid and
// unchanged until the face is closed.
bool FontFace::OpenMemory(const uint8_t* data, size_t size, int32_t faceIndex)
{
    FT_Library library = detail::FontLibraryHandle();
    // The raw pointer is tested, not Live, so even a face whose library has gone needs a Close
    // before another can be opened. A negative index is refused because FreeType would then only
    // probe the font.
    if (!library || mImpl->face || !data || faceIndex < 0)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, FT_Long(size), faceIndex, &face) != 0)
        return false;
    mImpl->face = face;
    mImpl->generation = detail::FontLibraryGeneration();
    mImpl->ForgetIndices();
    return true;
}

bool FontFace::OpenFile(std::u16string_view path, int32_t faceIndex)
{
    FT_Library library = detail::FontLibraryHandle();
    std::string bytes;
    // PathToBytes restores names that are not valid UTF-8, so a path from the Find functions opens
    // the very file fontconfig named.
    if (!library || mImpl->face || faceIndex < 0 || !PathToBytes(path, bytes))
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, bytes.c_str(), faceIndex, &face) != 0)
        return false;
    mImpl->face = face;
    mImpl->generation = detail::FontLibraryGeneration();
    mImpl->ForgetIndices();
    return true;
}

void FontFace::Close()
{
    // Only a live face is handed back to FreeType; a stale one was freed with its library. The
    // pointer is cleared either way, so a second Close does nothing and the object can open again.
    if (FT_Face face = mImpl->Live())
        FT_Done_Face(face);
    mImpl->face = nullptr;
    // The next face may have its map at the same address, which CharIndex could not tell from the
    // old one, so the indices must go now.
    mImpl->ForgetIndices();
}

bool FontFace::IsOpen() const
{
    return mImpl->Live() != nullptr;
}

// Sizes are in 26.6 fixed point, so 12 points is 768. The result is 0 or an error code, either
// FreeType's or the hook's; after a refusal by the hook the former size stays in force.
int32_t FontFace::SetCharSize(int64_t width26_6, int64_t height26_6, uint32_t horizontalDPI,
                              uint32_t verticalDPI)
{
    FT_Face face = mImpl->Live();
    if (!face)
        return FT_Err_Invalid_Face_Handle;
    if (gSizeHook) {
        if (int32_t refused = gSizeHook(FontSizeRequest::kCharSize, width26_6, height26_6, gSizeHookUser))
            return refused;
    }
    return FT_Set_Char_Size(face, FT_F26Dot6(width26_6), FT_F26Dot6(height26_6), horizontalDPI, verticalDPI);
}

int32_t FontFace::SetPixelSizes(uint32_t width, uint32_t height)
{
    FT_Face face = mImpl->Live();
    if (!face)
        return FT_Err_Invalid_Face_Handle;
    if (gSizeHook) {
        // The request kind tells the hook the unit: 16 here means 16 pixels, while in SetCharSize
        // it would be a quarter of a point.
        if (int32_t refused = gSizeHook(FontSizeRequest::kPixelSizes, width, height, gSizeHookUser))
            return refused;
    }
    return FT_Set_Pixel_Sizes(face, width, height);
}

// Index 0 stands for a missing glyph, and is also the answer without a live face. Codes from 256
// up go straight to FreeType.
uint32_t FontFace::CharIndex(uint32_t code) const
{
    FT_Face face = mImpl->Live();
    if (!face)
        return 0;
    if (code >= mImpl->latin.size())
        return FT_Get_Char_Index(face, code);
    // Glyph indices depend on the selected map, so those found under another map would name wrong
    // glyphs.
    if (face->charmap != mImpl->latinMap) {
        mImpl->ForgetIndices();
        mImpl->latinMap = face->charmap;
    }
    uint32_t& index = mImpl->latin[code];
    // A missing glyph is cached as 0 too, since the unknown mark is a different value.
    if (index == Impl::kUnknown)
        index = FT_Get_Char_Index(face, code);
    return index;
}

// Overwrites the face's one glyph slot: the earlier glyph's advance and any pixels RenderGlyph
// handed out are lost.
int32_t FontFace::LoadGlyph(uint32_t glyphIndex, bool noHinting)
{
    FT_Face face = mImpl->Live();
    if (!face)
        return FT_Err_Invalid_Face_Handle;
    return FT_Load_Glyph(face, glyphIndex, noHinting ? FT_LOAD_NO_HINTING : FT_LOAD_DEFAULT);
}

// The advance of the glyph last loaded, in 26.6 pixels: 640 is 10 pixels.
int32_t FontFace::GlyphAdvanceX() const
{
    FT_Face face = mImpl->Live();
    return face && face->glyph ? int32_t(face->glyph->advance.x) : 0;
}

namespace {

// Whether the outline's box, in whole pixels, stays within kMaxGlyphEms em of the
// size (the larger of the two pixel sizes, at least 1) each way.
bool OutlineWithinBound(FT_Face face, const FT_Outline& outline)
{
    FT_BBox box;
    // The control box also spans the curves' control points, so it is quick to get and never
    // smaller than the outline.
    FT_Outline_Get_CBox(&outline, &box);
    const int64_t ppem =
        face->size ? std::max<int64_t>({face->size->metrics.x_ppem, face->size->metrics.y_ppem, 1}) : 1;
    const int64_t limit = FontFace::kMaxGlyphEms * ppem + 2; // + the pixels the box's rounding adds
    // Rounds outward to whole pixels: from -10 to 70 gives 2 - (-1) = 3. The 64-bit sums keep
    // extreme coordinates from overflowing.
    const int64_t width = ((int64_t(box.xMax) + 63) >> 6) - (int64_t(box.xMin) >> 6);
    const int64_t rows = ((int64_t(box.yMax) + 63) >> 6) - (int64_t(box.yMin) >> 6);
    return width <= limit && rows <= limit;
}

} // namespace

// Works on the glyph of the last LoadGlyph. bitmap.pixels points into the face's slot, so it must
// be used or copied before the next load or Close.
bool FontFace::RenderGlyph(bool mono, FontGlyphBitmap& bitmap, int32_t shiftX, int32_t shiftY)
{
    FT_Face face = mImpl->Live();
    if (!face || !face->glyph)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The shift is in 1/64 pixel, so 32 moves the outline by half a pixel. It applies to
        // outlines only; a glyph that is already a bitmap stays put.
        if (shiftX || shiftY)
            FT_Outline_Translate(&slot->outline, shiftX, shiftY);
        // Tested before rendering, because the renderer allocates a bitmap as large as the box.
        if (!OutlineWithinBound(face, slot->outline))
            return false;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& b = slot->bitmap;
    // An embedded bitmap is used as it is, whatever mono asks for, so the caller must go by
    // bitmap.mono.
    const bool isMono = b.pixel_mode == FT_PIXEL_MODE_MONO;
    // Callers get one bit or one byte per pixel with rows running downward; colour and subpixel
    // formats and upward rows are refused.
    if ((!isMono && b.pixel_mode != FT_PIXEL_MODE_GRAY) || b.pitch < 0)
        return false;
    bitmap.width = int32_t(b.width);
    bitmap.rows = int32_t(b.rows);
    bitmap.pitch = b.pitch;
    bitmap.left = slot->bitmap_left;
    bitmap.top = slot->bitmap_top;
    bitmap.mono = isMono;
    // A blank glyph such as a space succeeds with null pixels.
    bitmap.pixels = b.width > 0 && b.rows > 0 ? b.buffer : nullptr;
    return true;
}

bool FontFace::HasKerning() const
{
    FT_Face face = mImpl->Live();
    return face && FT_HAS_KERNING(face);
}

// Distances are in 26.6 pixels at the current size, rounded to the pixel grid unless unfitted is
// set. On failure x and y keep their values.
bool FontFace::GetKerning(uint32_t leftGlyph, uint32_t rightGlyph, int32_t& x, int32_t& y,
                          bool unfitted) const
{
    FT_Face face = mImpl->Live();
    FT_Vector delta{0, 0};
    if (!face || FT_Get_Kerning(face, leftGlyph, rightGlyph,
                                unfitted ? FT_KERNING_UNFITTED : FT_KERNING_DEFAULT, &delta) != 0)
        return false;
    x = int32_t(delta.x);
    y = int32_t(delta.y);
    return true;
}

void FontFace::SelectCharMapIfNone()
{
    // FreeType selects a Unicode map at opening when there is one. A font without one, as some
    // symbol fonts are, would otherwise give index 0 for every code.
    FT_Face face = mImpl->Live();
    if (face && !face->charmap && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
}

namespace {

// Reads one value of the current size, or 0 without a live face. The scales are 16.16 factors, the
// ppem values whole pixels and the rest 26.6 pixels.
template <typename Field>
int32_t SizeMetric(FT_Face face, Field field)
{
    return face && face->size ? int32_t(field(face->size->metrics)) : 0;
}

} // namespace

// Turns font units into 26.6 pixels through MulFix: 1024 units at scale 0x8000 (one half) give
// 512, which is 8 pixels.
int32_t FontFace::XScale() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.x_scale; });
}

int32_t FontFace::YScale() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.y_scale; });
}

int32_t FontFace::Ascender() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.ascender; });
}

// Measured upward from the baseline, so it is normally negative.
int32_t FontFace::Descender() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.descender; });
}

int32_t FontFace::LineHeight() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.height; });
}

int32_t FontFace::XPixelsPerEm() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.x_ppem; });
}

int32_t FontFace::YPixelsPerEm() const
{
    return SizeMetric(mImpl->Live(), [](const FT_Size_Metrics& m) { return m.y_ppem; });
}

int32_t FontFace::UnitsPerEm() const
{
    FT_Face face = mImpl->Live();
    return face ? face->units_per_EM : 0;
}

// In font units, unaffected by the size set; the scales convert it to pixels.
FontFace::BBox FontFace::BoundingBox() const
{
    FT_Face face = mImpl->Live();
    if (!face)
        return BBox();
    return BBox{int32_t(face->bbox.xMin), int32_t(face->bbox.yMin), int32_t(face->bbox.xMax),
                int32_t(face->bbox.yMax)};
}

// In font units like the thickness, so it needs YScale before use as pixels.
int32_t FontFace::UnderlinePosition() const
{
    FT_Face face = mImpl->Live();
    return face ? face->underline_position : 0;
}

int32_t FontFace::UnderlineThickness() const
{
    FT_Face face = mImpl->Live();
    return face ? face->underline_thickness : 0;
}

std::string FontFace::FamilyName() const
{
    FT_Face face = mImpl->Live();
    return face && face->family_name ? face->family_name : "";
}

std::string FontFace::StyleName() const
{
    FT_Face face = mImpl->Live();
    return face && face->style_name ? face->style_name : "";
}

bool FontFace::IsBold() const
{
    FT_Face face = mImpl->Live();
    return face && (face->style_flags & FT_STYLE_FLAG_BOLD);
}

bool FontFace::IsItalic() const
{
    FT_Face face = mImpl->Live();
    return face && (face->style_flags & FT_STYLE_FLAG_ITALIC);
}

// Counts the faces in the opened font file, more than one for a collection, so one face must be
// open before the others can be enumerated.
int32_t FontFace::FaceCount() const
{
    FT_Face face = mImpl->Live();
    return face ? int32_t(face->num_faces) : 0;
}

// A 16.16 product rounded to nearest: 3 times 0x8000 is 1.5 and gives 2.
int32_t MulFix(int32_t a, int32_t b)
{
    return int32_t(FT_MulFix(a, b));
}

bool FindInstalledFontFace(std::u16string_view fullName, InstalledFontFace& face)
{
    if (fullName.empty() || !StartFontconfig())
        return false;
    // The whole name goes first, so a family whose own name ends in " Bold" is found before the
    // name is split into family and style.
    for (const sStyleRequest& request : ReadingsOf(fullName)) {
        if (!request.family.empty() && FindStyle(request, face))
            return true;
    }
    return false;
}

bool FindFallbackFontFace(uint32_t code, InstalledFontFace& face)
{
    if (code == 0 || code > 0x10FFFF || !StartFontconfig())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    bool found = false;
    if (pattern && wanted && FcCharSetAddChar(wanted, code)) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig expects both substitutions before a sort: the first applies the user's
        // configuration, the second fills in what the pattern leaves open.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Sorted by closeness, so the first font to pass the tests below wins. Trimming is off, so
        // no font is dropped for adding no new characters.
        FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcCharSet* chars = nullptr;
            FcChar8* file = nullptr;
            FcBool scalable = FcFalse, colour = FcFalse;
            int index = 0;
            // The character set only influences the sorting, so each font must still prove that it
            // has the code.
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, code) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
            FcPatternGetBool(font, FC_COLOR, 0, &colour);
            // RenderGlyph takes only mono and gray bitmaps, so colour fonts are passed over. A
            // font that does not state it is scalable is skipped too.
            if (!scalable || colour)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            face.path = PathFromBytes(reinterpret_cast<const char*>(file));
            face.index = index;
            found = true;
        }
        if (fonts)
            FcFontSetDestroy(fonts);
    }
    // The pattern keeps its own reference to the set, so this one is released separately, also
    // when creating the pattern failed.
    if (wanted)
        FcCharSetDestroy(wanted);
    if (pattern)
        FcPatternDestroy(pattern);
    return found;
}

} // namespace platform
