#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CImageBase;
class fCFont;

namespace platform {
class FontFace;
}

// The attributes of one piece of text and the code that lays UTF-16 text out into
// 8-bit grey or 32-bit ARGB images: measuring, breaking lines at word ends, sizing an
// image to its text and drawing glyph by glyph. The font is found by name (and sized)
// on every operation, so a changed attribute shows on the next call.
//
// One glyph is drawn per UTF-16 unit, with kerning and no shaping; a surrogate pair is
// one character (its second unit adds nothing). A character the font lacks is taken
// from the installed face fontconfig ranks best for it at the same pixel size; one that
// no face has adds no advance and draws nothing, alike in measures, positions and
// drawing. Metrics inside are 26.6 fixed point; results are whole pixels.
class CTextRenderer : public fCBaseObject
{
public:
    CTextRenderer();
    virtual ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // Copies the font name and font, both heights, Aspect, KerningScale, the bold,
    // italic, underline and WordWrap flags, the colour, Justify and both offsets; not
    // LineSpaceScale, the sub-pixel flags, the line height, light text or tracking.
    CTextRenderer& CopyAttributes(const CTextRenderer& other);

    // Sizes the image to the text when autoSize is set (else clears it) and draws the
    // text line by line from the offsets: lines end at LF, or are wrapped to the
    // image's width under WordWrap. An empty text clears the image and keeps its size.
    virtual error Layout(const fCString& text, CImageBase* image, int32_t autoSize);
    // As Layout, drawing over what the image holds; without WordWrap the whole text is
    // one line.
    virtual error DrawText(const fCString& text, CImageBase* image);
    // Blends one line at position plus the offsets, its left end, right end or middle
    // there by Justify; nothing (0) under WordWrap.
    virtual error DrawAligned(const fCString& text, CImageBase* image, const fCRPoint& position,
                              int32_t justifyWidth);
    // The caret position before each character and after the last, in pixels: exactly
    // length + 1 entries, the first 0. A character that adds nothing repeats the
    // position before it.
    virtual error GetCharPositions(const fCString& text, std::vector<int32_t>& positions,
                                   int32_t justifyWidth);
    // The widest line's width in pixels (lines end at CR); 0 without a font.
    virtual int32_t GetTextExtent(const fCString& text);
    // The height of the laid-out text in pixels for that width.
    virtual int32_t GetTextHeight(const fCString& text, int32_t width);
    // How many characters of text go on a line of that width: the line ends after the
    // last break character that fits, else inside the word (0 when nothing fits or the
    // text starts with a line end).
    virtual int32_t WrapText(const char16_t* text, int32_t width);
    virtual int32_t GetTextHeight(platform::FontFace* face, const char16_t* text, int32_t width);
    // The widest CR-separated line of the first count characters (0: all), trimmed.
    virtual int32_t MeasureText(platform::FontFace* face, const char16_t* text, int32_t count);
    virtual error GetCharPositions(platform::FontFace* face, const char16_t* text,
                                   std::vector<int32_t>& positions, int32_t justifyWidth);
    // Draws count characters of a line (0: up to its NUL) with its left end at x and
    // the top of its line box at y: write mode (blend 0) puts the colour with the
    // coverage as alpha where that is more than the pixel's; blend mode mixes the
    // colour onto the pixels. 8-bit images take the larger coverage. Under Justify 3
    // the spaces grow to fill justifyWidth. kErrOutOfMemory when the image has no
    // pixels; other depths are left untouched.
    virtual error DrawLine(platform::FontFace* face, const char16_t* text, CImageBase* image, float x,
                           float y, int32_t count, int32_t blend, int32_t justifyWidth);
    // Finds and sizes the font ("<name>[ Bold][ Italic]", else the plain name), sets
    // the line height and gives its face. kErrObjectCreation when the font library does
    // not run or no face could be found or sized; kErrOutOfMemory.
    virtual error GetFace(platform::FontFace** face);

    fCString mFontName;
    fCFont* mFont = nullptr;      // the font GetFace found; the font list owns it
    int32_t mFontPixelHeight = 0; // 0: use mFontPointHeight
    float mFontPointHeight = 16.0f;
    float mAspect = 1.0f;         // width of the glyphs relative to their height
    float mKerningScale = 1.0f;   // factor on the advances of a line
    float mLineSpaceScale = 1.0f; // factor on the line height between lines
    int32_t mBold = 0;
    int32_t mItalic = 0;
    int32_t mUnderline = 0;
    int32_t mWordWrap = 0;
    int32_t mSubPixelX = 0; // keep fractional pen positions
    int32_t mSubPixelY = 0; // keep fractional line height, baseline and underline
    CPixel mColour = CPixel(0xFF000000);
    int32_t mJustify = 0;     // 0 left, 1 right, 3 full, any other centred
    float mLineHeight = 0.0f; // set by GetFace
    int32_t mLightText = 0;   // light text on dark ground: the light gamma table
    int32_t mTracking = 0;    // extra 26.6 advance between two present glyphs
    float mXOffset = 0.0f;
    float mYOffset = 0.0f;

private:
    // Draws one line with full justification on or off, whatever Justify says.
    error DrawLineJustified(platform::FontFace* face, const char16_t* text, CImageBase* image, float x,
                            float y, int32_t count, int32_t blend, int32_t justifyWidth, bool justify);
    error PositionsOf(platform::FontFace* face, const char16_t* text, int32_t count,
                      std::vector<int32_t>& positions, int32_t justifyWidth, bool justify);
    // Draws the text's lines from the offsets (Layout's and DrawText's drawing).
    error DrawLines(platform::FontFace* face, const fCString& text, CImageBase* image);
    error DrawLayoutLine(platform::FontFace* face, const char16_t* line, int32_t count, CImageBase* image,
                         float y, bool endsParagraph);
};
