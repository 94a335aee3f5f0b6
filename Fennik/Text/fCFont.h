#pragma once

#include <cstdint>
#include <string>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCDictionary.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

class CImage8;
class CResourceIndex;
class fCStream;

namespace platform {
class FontFace;
}

constexpr uint32_t kFontResourceType = FourCC("font");
// Every font the program makes is registered in this pool of the application.
constexpr int32_t kFontResourcePool = 5;
// The glyph cache holds UTF-16 codes 0 to 687.
constexpr int32_t kGlyphCacheEntries = 688;

// One glyph of the cache: its coverage picture as the library rendered it (null until
// rendered; mapped through a gamma table only when drawn, so dark and light text share
// it), its offsets from the pen, its advance in 26.6 pixels (-1 until known) and
// whether it came from a 1-bit bitmap.
struct sGlyphCacheEntry
{
    CImage8* coverage = nullptr;
    int32_t top = 0;
    int32_t left = 0;
    int32_t advance = -1;
    bool mono = false;
};

// The glyph cache of one face at one size, indexed by character code. The face holds
// it (its client data), so every renderer of the font shares it; the renderer makes
// it on first use and the font deletes it whole when the size changes.
using CGlyphCache = fCArray<sGlyphCacheEntry>;

// A font: one face of a font file, kept in memory from a 'font' resource or opened
// from an installed font or a file, registered by name in the application's font
// list, with an optional table of kerning pairs of its own.
//
// 'font' payload, little-endian: [32-bit size][size bytes of a font file], face 0 of
// which is opened. The size is checked against the chunk before anything is allocated.
//
// Installed fonts are found by full name, "Family", "Family Bold", "Family Italic" or
// "Family Bold Italic" (platform::FindInstalledFontFace); only a face of that family
// and style counts.
class fCFont : public fCResourceObject
{
public:
    // A kerning pair keyed by two UTF-16 code units, its value in font units.
    class CKerning
    {
    public:
        virtual ~CKerning() = default;
        int32_t left = 0;
        int32_t right = 0;
        int32_t value = 0;
    };

    fCFont();
    ~fCFont() override;
    fCFont(const fCFont&) = delete;
    fCFont& operator=(const fCFont&) = delete;

    // Disposes of the font, then loads a 'font' resource and opens its face. A null
    // stream, or the font resource file, means that file with its index. kErrBadParam without a
    // stream, kErrResourceNotFound without the chunk; kErrResourceRead ("Font load size failed.")
    // when the size cannot be read or is negative or beyond the chunk; kErrOutOfMemory ("Not enough
    // memory to load font"); the stream's code when the bytes cannot be read ("Font
    // failed to load from resources."); kErrObjectCreation when the library refuses the face ("Font
    // failed to create from loaded resources."). A failed load leaves no face. No size is set.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);

    // A new font loaded by GetFromRes and added to the font list, which owns it from
    // then on. kErrOutOfMemory when it cannot be made; a failed load or add deletes it and answers
    // that code.
    static error CreateFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static error CreateFromResName(const fCString& name, fCStream* stream = nullptr,
                                   CResourceIndex* index = nullptr);
    // The font of that name from the font list; else loaded from the font resource
    // file; else the installed face of that full name, or a "Helvetica" stand-in,
    // registered under the name. kErrObjectCreation when the font library does not run or nothing is
    // found; kErrResourceNotFound when a loaded resource font does not carry the name.
    static error Find(fCFont** font, const fCString& name);
    // Opens the installed face of that full name and registers it under the name and
    // id. Without one the stand-in is the font resource file's "Helvetica" face of the
    // name's style (" Bold", " Italic", " Bold Italic"), else its "Helvetica", else an
    // installed "Helvetica". kErrObjectCreation without the library or a face, or when
    // the list refuses the font; kErrOutOfMemory.
    static error CreateFromSystem(const fCString& name, int32_t id);
    // Opens a face (0 unless asked) of a font file and registers it under the name and
    // id; kErrObjectCreation when it does not open.
    static error CreateFromFile(const fCString& path, const fCString& name, int32_t id,
                                int32_t faceIndex = 0);

    // Closes the face, frees the font data and the kerning pairs, unsets the sizes.
    void Dispose();

    // Sizes the face in points (at 72 dpi) or pixels, the width scaled by scale; a
    // change deletes the glyph cache, an equal size keeps it. kErrObjectCreation without a face or when
    // the library refuses the size (the previous size stays).
    error SetSize(float pointSize, float scale);
    error SetPixelSize(int32_t pixelSize, float scale);

    // The face's glyph cache, or null; MakeGlyphCache makes it with its entries
    // (kErrOutOfMemory; kErrObjectCreation without a face). ClearGlyphCache deletes it with every
    // coverage picture.
    CGlyphCache* GetGlyphCache() const;
    error MakeGlyphCache(CGlyphCache*& cache);
    void ClearGlyphCache();

    // The font's own kerning of a pair of code units, scaled to the face's size and
    // rounded to whole pixels (26.6): 0 with the value, 1 when the font has no such
    // pair. The first form scales by the given face.
    int32_t GetKerning(platform::FontFace* face, int32_t left, int32_t right, int32_t* value) const;
    int32_t GetKerning(int32_t left, int32_t right, int32_t* value) const;
    // Sets a pair: an existing pair's index after changing its value; else 0 when the
    // new pair is added, kErrOutOfMemory when it cannot be.
    int32_t SetKerning(int32_t left, int32_t right, int32_t value);
    // The pairs' order: ascending by left, then right code unit.
    static int32_t CompareKerning(CKerning* a, CKerning* b, void* user);

    // The file of the installed face of that full name (UTF-8), or kErrObjectCreation.
    static error GetFontFilePath(const char* name, std::string& path);
    // The name when an installed face has that full name, else "Helvetica" when that
    // is installed, else empty (also without the font library).
    static fCString ResolveFontName(const fCString& name);

    platform::FontFace* GetFace() const { return mFace; }
    int32_t GetPixelSize() const { return mPixelSize; }
    float GetPointSize() const { return mPointSize; }
    float GetScale() const { return mScale; }
    int64_t GetFontDataSize() const { return int64_t(mFontData.GetByteCount()); }

    fCDictionary<CKerning*> mKerning;

private:
    template <typename Key>
    error Load(const Key& key, fCStream* stream, CResourceIndex* index);
    error ReadPayload(fCStream* stream, int64_t end);
    static error Register(platform::FontFace* face, const fCString& name, int32_t id);
    void DeleteKerning();

    platform::FontFace* mFace = nullptr; // the face cell; owned
    CMemBlockT<uint8_t> mFontData;       // read by the face for its whole life
    int32_t mPixelSize = -1;
    float mPointSize = -1.0f;
    float mScale = 1.0f;
};
