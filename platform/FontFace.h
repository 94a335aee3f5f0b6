#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One face of a font file, through the process's font library (FreeType, started by
// platform/FontLibrary.h), and the installed fonts, found through fontconfig.
//
// Sizes and metrics are FreeType's: 26.6 fixed point (64 units to the pixel) for
// lengths in pixels, 16.16 for scales, font units for the face's own design values.
// A face opened on memory reads those bytes for its whole life: the caller keeps
// them alive and unchanged until Close. Faces are used from the main thread only.
namespace platform {

// A glyph rendered by RenderGlyph: rows of coverage, 8-bit (0 clear to 255 covered)
// or 1-bit (most significant bit first), pitch bytes apart (never negative), with
// the pen-relative position of its top-left pixel. The pixels belong to the face
// and stay valid until the next glyph is loaded or the face closes.
struct FontGlyphBitmap
{
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    int32_t left = 0; // pixels right of the pen
    int32_t top = 0;  // pixels above the baseline
    bool mono = false;
    const uint8_t* pixels = nullptr; // null for an empty glyph (a space)
};

// A size request, seen by the size hook before the library takes it.
enum class FontSizeRequest
{
    kCharSize,   // width and height in 26.6 points at 72 dots per inch
    kPixelSizes, // width and height in whole pixels
};
// Answers 0 to let the request through, or a library error code that refuses it.
using FontSizeHook = int32_t (*)(FontSizeRequest kind, int64_t width, int64_t height, void* user);
// Replaces the hook (null: none); tests watch and refuse size requests with it.
void SetFontSizeHook(FontSizeHook hook, void* user);

class FontFace
{
public:
    FontFace();
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Opens face faceIndex of a font file in memory or on disk (any format the library
    // reads). False when the library is not running, the face is already open or the
    // library refuses the data, the path or the index.
    bool OpenMemory(const uint8_t* data, size_t size, int32_t faceIndex);
    bool OpenFile(std::u16string_view path, int32_t faceIndex);
    // Closes the face; nothing when none is open. A face whose library was stopped
    // meanwhile went with it and is only forgotten.
    void Close();
    bool IsOpen() const;

    // Sizes: 0, or the library's error code with the previous size kept.
    int32_t SetCharSize(int64_t width26_6, int64_t height26_6, uint32_t horizontalDPI, uint32_t verticalDPI);
    int32_t SetPixelSizes(uint32_t width, uint32_t height);

    // The glyph index of a character code in the face's Unicode map; 0 when absent.
    uint32_t CharIndex(uint32_t code) const;
    // Loads a glyph into the face's slot (hinted outlines, or no hinting): 0 or the
    // library's error.
    int32_t LoadGlyph(uint32_t glyphIndex, bool noHinting = false);
    // The loaded glyph's advance in 26.6 pixels (0 before any load).
    int32_t GlyphAdvanceX() const;
    // Renders the loaded glyph: false when nothing is loaded or the library fails. An
    // outline is first moved by (shiftX, shiftY) in 26.6 (y upwards), so that a pen at
    // a fraction of a pixel gets its own coverage; left and top then include the shift.
    // An outline whose box exceeds kMaxGlyphEms em of the size each way is refused
    // before rendering: a crafted glyph could otherwise ask for a bitmap of hundreds of MB.
    static constexpr int32_t kMaxGlyphEms = 4;
    bool RenderGlyph(bool mono, FontGlyphBitmap& bitmap, int32_t shiftX = 0, int32_t shiftY = 0);
    // Whether the face holds kerning pairs; the kerning of two glyph indices in 26.6
    // pixels at the current size, rounded to whole pixels unless unfitted (false
    // without a face or on the library's error).
    bool HasKerning() const;
    bool GetKerning(uint32_t leftGlyph, uint32_t rightGlyph, int32_t& x, int32_t& y,
                    bool unfitted = false) const;
    // Selects the face's first character map when none is selected.
    void SelectCharMapIfNone();

    // Metrics of the current size: the font-unit to 26.6 scales (16.16), the
    // ascender, descender (negative below the baseline) and line height in 26.6,
    // and pixels per em. All 0 without a face or size.
    int32_t XScale() const;
    int32_t YScale() const;
    int32_t Ascender() const;
    int32_t Descender() const;
    int32_t LineHeight() const;
    int32_t XPixelsPerEm() const;
    int32_t YPixelsPerEm() const;
    // Design values in font units; the bounding box holds every glyph of the face.
    int32_t UnitsPerEm() const;
    struct BBox
    {
        int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    };
    BBox BoundingBox() const;
    int32_t UnderlinePosition() const;
    int32_t UnderlineThickness() const;
    // The face's names and style, and how many faces its file holds.
    std::string FamilyName() const; // UTF-8
    std::string StyleName() const;  // UTF-8
    bool IsBold() const;
    bool IsItalic() const;
    int32_t FaceCount() const;

    // A pointer the face keeps for its owner (the glyph cache); the face never reads
    // or frees it.
    void* GetClientData() const { return mClientData; }
    void SetClientData(void* data) { mClientData = data; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    void* mClientData = nullptr;
};

// (a × b) / 65536 rounded to nearest, a 16.16 multiplication as the library does it.
int32_t MulFix(int32_t a, int32_t b);

// An installed font face: its file and its index within the file.
struct InstalledFontFace
{
    std::u16string path;
    int32_t index = 0;
};

// Finds the installed scalable face whose full name is the given one: a family name,
// followed by " Bold" for a bold face and " Italic" for an italic (or oblique) one,
// in that order. Only a face of exactly that family (letter case and spaces aside) and
// style counts; the nearest substitute fontconfig would offer is no match. Among
// several files of one face, an OpenType or TrueType one is taken before others.
bool FindInstalledFontFace(std::u16string_view fullName, InstalledFontFace& face);

// Finds the installed scalable face that fontconfig ranks best for drawing a character
// (a Unicode code point) that another face lacks: the first face of its sorted list
// for a plain sans-serif request whose character set holds the code. Colour faces are
// left out (the text code draws grey coverage only). False when no face has it.
bool FindFallbackFontFace(uint32_t code, InstalledFontFace& face);

} // namespace platform
