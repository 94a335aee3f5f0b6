#include "Fennik/Text/fCFont.h"

#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageResources.h"
#include "platform/FileManager.h"
#include "platform/FontFace.h"
#include "platform/FontLibrary.h"

namespace {

constexpr char16_t kSubstituteName[] = u"Helvetica";

// The view points into the string's own characters, so it is good only while that string lives
// unchanged.
std::u16string_view View(const fCString& text)
{
    return std::u16string_view(text.GetText(), size_t(text.GetLength()));
}

fCFont* FindListedFont(const fCString& name)
{
    return FindPooledResource<fCFont>(kFontResourcePool, name);
}

// A float size in 26.6 or whole units, rounded half away from zero; false when it
// is not a number or lies outside what the library takes.
bool RoundSize(float value, int64_t& rounded)
{
    // Infinity and NaN have to go before the cast, since converting them to an integer is
    // undefined; rounded then keeps its old value.
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0f)
        return false;
    // The cast cuts toward zero, so the half is added with the value's own sign: 2.5 gives 3 and
    // -1.5 gives -2.
    rounded = int64_t(value > 0 ? value + 0.5f : value - 0.5f);
    return true;
}

// Adds a made font to the font list, which then owns it; kErrObjectCreation when it refuses.
error AddToFontList(fCFont* font)
{
    // On failure the font is already deleted here, so callers just pass the error on and must not
    // touch their pointer again.
    CResourcePool* list = gResources ? gResources->GetResourcePool(kFontResourcePool) : nullptr;
    if (!list || list->Add(font) != kNoErr) {
        delete font;
        return kErrObjectCreation;
    }
    return kNoErr;
}

// The shipped face that stands in for a full name: "Helvetica" with the name's style
// words (" Bold", " Italic", " Bold Italic").
fCString SubstituteFor(const fCString& name)
{
    const std::u16string_view full = View(name);
    // The longest style comes first because a name ending in " Bold Italic" also ends in "
    // Italic": "Foo Bold Italic" must give "Helvetica Bold Italic", not "Helvetica Italic". A name
    // that is nothing but a style word matches none and gets the plain face.
    for (std::u16string_view style : {u" Bold Italic", u" Bold", u" Italic"}) {
        if (full.size() > style.size() && full.substr(full.size() - style.size()) == style)
            return fCString(kSubstituteName) + fCString(std::u16string(style).c_str());
    }
    return fCString(kSubstituteName);
}

// Whether the program's own "Helvetica" can stand in: in the font list or the font
// resource file.
bool HasShippedSubstitute()
{
    if (FindListedFont(fCString(kSubstituteName)))
        return true;
    // Looking in the index is enough for an answer; no font is loaded for it.
    CResourceIndex* index = gResources ? gResources->GetFontResourceIndex() : nullptr;
    return index && FindResourceIndexEntryByName(index, fCString(kSubstituteName)) >= 0;
}

} // namespace

fCFont::fCFont()
{
    mType = kFontResourceType;
    // The callback decides which pairs are equal, so it is set before the first pair can be added
    // or looked up.
    mKerning.SetCompareCallback(&fCFont::CompareKerning, this);
    mKerning.SetAllowDuplicates(false);
}

fCFont::~fCFont()
{
    Dispose();
}

// ---- loading ----------------------------------------------------------------------------

error fCFont::GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return Load(id, stream, index);
}

error fCFont::GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return Load(name, stream, index);
}

template <typename Key>
error fCFont::Load(const Key& key, fCStream* stream, CResourceIndex* index)
{
    // The old face, bytes and kerning go first, so a load that fails leaves an empty font, not the
    // previous one.
    Dispose();
    fCStream* fontFile = gResources ? gResources->GetFontResourceStream() : nullptr;
    // No stream means the font resource file. For that file the index passed in is replaced by the
    // file's own, and an index without entries counts as none.
    if (!stream || stream == fontFile) {
        stream = fontFile;
        CResourceIndex* fontIndex = gResources ? gResources->GetFontResourceIndex() : nullptr;
        index = fontIndex && fontIndex->GetCount() > 0 ? fontIndex : nullptr;
    }
    if (!stream)
        return kErrBadParam;
    int64_t end = 0;
    error err;
    // The key's type picks the search at compile time: a number looks the chunk up by id, anything
    // else by name. Both set end, which bounds what ReadPayload may read.
    if constexpr (std::is_same_v<Key, int32_t>)
        err = LocateResourceChunk(this, mType, key, stream, index, &end);
    else
        err = LocateResourceChunkByName(this, mType, key, stream, index, &end);
    return err ? err : ReadPayload(stream, end);
}

error fCFont::ReadPayload(fCStream* stream, int64_t end)
{
    // The size sizes an allocation: it must lie within the chunk.
    int32_t size = 0;
    // The four bytes of the size must themselves lie before the chunk's end.
    error err = end - stream->GetFilePos() < 4 ? kErrStreamReadWrite : stream->ReadLong(size);
    if (err) {
        ReportError(kErrResourceRead, "Font load size failed.");
        return err;
    }
    // The position is now past the size field: with the chunk ending at 100 and the field at 80,
    // the data starts at 84 and size may be 16 at most.
    if (size < 0 || size > end - stream->GetFilePos()) {
        ReportError(kErrResourceRead, "Font load size failed.");
        return kErrResourceRead;
    }
    // The bytes go into a block of their own and become the font's only with its face.
    CMemBlockT<uint8_t> bytes(uint32_t(size), 0);
    if (size > 0 && !bytes.data) {
        ReportError(kErrOutOfMemory, "Not enough memory to load font");
        return kErrOutOfMemory;
    }
    int64_t read = 0;
    // A short read without an error code counts as a failure too, so a face is never opened on a
    // partly filled block.
    if (size > 0 && ((err = stream->ReadBytes(bytes.data, size, read)) || read != size)) {
        ReportError(kErrResourceRead, "Font failed to load from resources.");
        return err ? err : kErrStreamReadWrite;
    }
    platform::FontFace* face = new (std::nothrow) platform::FontFace;
    if (!face)
        return kErrOutOfMemory;
    if (!face->OpenMemory(bytes.data, bytes.GetByteCount(), 0)) {
        delete face;
        ReportError(kErrObjectCreation, "Font failed to create from loaded resources.");
        return kErrObjectCreation;
    }
    // Swapping hands over the very block the face was opened on, at the same address. In exchange
    // bytes gets what mFontData held, which Load had emptied through Dispose.
    std::swap(mFontData.data, bytes.data);
    std::swap(mFontData.count, bytes.count);
    mFace = face;
    return kNoErr;
}

error fCFont::CreateFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    fCFont* font = new fCFont;
    if (!font)
        return kErrOutOfMemory;
    if (error err = font->GetFromRes(id, stream, index)) {
        delete font;
        return err;
    }
    return AddToFontList(font);
}

error fCFont::CreateFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    fCFont* font = new fCFont;
    if (!font)
        return kErrOutOfMemory;
    if (error err = font->GetFromRes(name, stream, index)) {
        delete font;
        return err;
    }
    return AddToFontList(font);
}

// ---- finding and opening installed fonts ---------------------------------------------------

error fCFont::Find(fCFont** font, const fCString& name)
{
    // On success the font is in the list, which owns it; font may be null when the caller only
    // wants it loaded. Any failure to load from the resources, not just a missing name, leads on
    // to the installed fonts.
    if (!platform::IsFontLibraryRunning())
        return kErrObjectCreation;
    fCFont* found = FindListedFont(name);
    if (!found) {
        if (CreateFromResName(name) == kNoErr) {
            found = FindListedFont(name);
            if (!found)
                return kErrResourceNotFound;
        } else {
            if (error err = CreateFromSystem(name, 0))
                return err;
            found = FindListedFont(name);
            if (!found)
                return kErrObjectCreation;
        }
    }
    if (font)
        *font = found;
    return kNoErr;
}

// Takes over the face in every case: it is deleted here when no font can be made, and from then on
// it goes with the font.
error fCFont::Register(platform::FontFace* face, const fCString& name, int32_t id)
{
    fCFont* font = new fCFont;
    if (!font) {
        delete face;
        return kErrOutOfMemory;
    }
    font->mFace = face;
    font->SetID(id);
    if (font->SetName(name)) {
        delete font;
        return kErrOutOfMemory;
    }
    return AddToFontList(font);
}

error fCFont::CreateFromSystem(const fCString& name, int32_t id)
{
    if (!platform::IsFontLibraryRunning())
        return kErrObjectCreation;
    platform::FontFace* face = new (std::nothrow) platform::FontFace;
    if (!face)
        return kErrOutOfMemory;
    platform::InstalledFontFace installed;
    if (platform::FindInstalledFontFace(View(name), installed) &&
        face->OpenFile(installed.path, installed.index))
        return Register(face, name, id);
    delete face;

    // The stand-in: the program's own "Helvetica" in the asked style, else its
    // regular face, so that text looks the same on every machine; else an installed
    // "Helvetica".
    for (const fCString& substitute : {SubstituteFor(name), fCString(kSubstituteName)}) {
        fCFont* font = new fCFont;
        if (!font)
            return kErrOutOfMemory;
        if (font->GetFromRes(substitute, nullptr, nullptr) == kNoErr) {
            // Loading went by the substitute's name, so id and name are set afterwards to those
            // the caller asked for.
            font->SetID(id);
            if (font->SetName(name)) {
                delete font;
                return kErrOutOfMemory;
            }
            return AddToFontList(font);
        }
        delete font;
    }
    face = new (std::nothrow) platform::FontFace;
    if (!face)
        return kErrOutOfMemory;
    if (platform::FindInstalledFontFace(kSubstituteName, installed) &&
        face->OpenFile(installed.path, installed.index))
        return Register(face, name, id);
    delete face;
    return kErrObjectCreation;
}

error fCFont::CreateFromFile(const fCString& path, const fCString& name, int32_t id, int32_t faceIndex)
{
    if (!platform::IsFontLibraryRunning())
        return kErrObjectCreation;
    platform::FontFace* face = new (std::nothrow) platform::FontFace;
    if (!face)
        return kErrOutOfMemory;
    if (!face->OpenFile(View(path), faceIndex)) {
        delete face;
        return kErrObjectCreation;
    }
    return Register(face, name, id);
}

error fCFont::GetFontFilePath(const char* name, std::string& path)
{
    // Cleared before the checks, so a path from an earlier call does not outlast a failed one.
    path.clear();
    platform::InstalledFontFace installed;
    if (!name || !platform::IsFontLibraryRunning() ||
        !platform::FindInstalledFontFace(platform::PathFromBytes(name), installed) ||
        !platform::PathToBytes(installed.path, path))
        return kErrObjectCreation;
    return kNoErr;
}

// Tells which name would be used without opening a font: the name itself if installed, else plain
// "Helvetica" whatever style was asked, else a default string.
fCString fCFont::ResolveFontName(const fCString& name)
{
    if (!platform::IsFontLibraryRunning())
        return fCString();
    platform::InstalledFontFace installed;
    if (platform::FindInstalledFontFace(View(name), installed))
        return name;
    if (HasShippedSubstitute() || platform::FindInstalledFontFace(kSubstituteName, installed))
        return fCString(kSubstituteName);
    return fCString();
}

// ---- closing and sizing ------------------------------------------------------------------

void fCFont::Dispose()
{
    // Must come before the face goes, because the cache is reached only through it.
    ClearGlyphCache();
    if (mFace) {
        mFace->Close();
        delete mFace;
        mFace = nullptr;
    }
    // The bytes are released after the face that was opened on them is closed.
    mFontData.Resize(0, 0);
    // With both sizes at -1 the next sizing call does not take the new face for one already sized.
    mPixelSize = -1;
    mScale = 1.0f;
    mPointSize = -1.0f;
    DeleteKerning();
}

error fCFont::SetSize(float pointSize, float scale)
{
    if (!mFace)
        return kErrObjectCreation;
    if (pointSize != mPointSize || scale != mScale) {
        // At 72 dpi a point is a pixel, and sizes are in 1/64: 16 points at scale 1.5 give width
        // 1536 and height 1024, glyphs 24 wide and 16 high.
        int64_t width = 0, height = 0;
        if (!RoundSize(pointSize * scale * 64.0f, width) || !RoundSize(pointSize * 64.0f, height))
            return kErrObjectCreation;
        ClearGlyphCache();
        if (mFace->SetCharSize(width, height, 72, 72) != 0)
            return kErrObjectCreation;
    }
    mPointSize = pointSize;
    // Marks the pixel size as not in force, so a later SetPixelSize with the old number sizes the
    // face again; SetPixelSize does the same to the point size.
    mPixelSize = -1;
    mScale = scale;
    return kNoErr;
}

error fCFont::SetPixelSize(int32_t pixelSize, float scale)
{
    if (!mFace)
        return kErrObjectCreation;
    if (pixelSize != mPixelSize || scale != mScale) {
        int64_t width = 0;
        // Whole pixels here: size 20 at scale 1.5 gives width 30, height 20. A negative scale
        // makes the width negative, which is refused before the cast to unsigned.
        if (pixelSize < 0 || !RoundSize(float(pixelSize) * scale, width) || width < 0)
            return kErrObjectCreation;
        ClearGlyphCache();
        if (mFace->SetPixelSizes(uint32_t(width), uint32_t(pixelSize)) != 0)
            return kErrObjectCreation;
    }
    mPixelSize = pixelSize;
    mPointSize = -1.0f;
    mScale = scale;
    return kNoErr;
}

// ---- glyph cache ---------------------------------------------------------------------------

CGlyphCache* fCFont::GetGlyphCache() const
{
    // The cast relies on nothing but a CGlyphCache being stored as this face's client data.
    return mFace ? static_cast<CGlyphCache*>(mFace->GetClientData()) : nullptr;
}

error fCFont::MakeGlyphCache(CGlyphCache*& cache)
{
    // Reuses the face's cache if it has one; on an error cache is left null.
    cache = GetGlyphCache();
    if (cache)
        return kNoErr;
    if (!mFace)
        return kErrObjectCreation;
    CGlyphCache* made = new CGlyphCache;
    if (!made)
        return kErrOutOfMemory;
    if (made->SetSize(kGlyphCacheEntries, -1)) {
        delete made;
        return kErrOutOfMemory;
    }
    mFace->SetClientData(made);
    cache = made;
    return kNoErr;
}

void fCFont::ClearGlyphCache()
{
    CGlyphCache* cache = GetGlyphCache();
    if (!cache)
        return;
    // The entries own their coverage, so pointers taken from the cache are dead after a size
    // change or Dispose.
    for (sGlyphCacheEntry& entry : *cache)
        delete entry.coverage;
    delete cache;
    mFace->SetClientData(nullptr);
}

// ---- kerning -------------------------------------------------------------------------------

int32_t fCFont::CompareKerning(CKerning* a, CKerning* b, void*)
{
    // Orders by left, then right, the larger first: (65, 86) against (65, 84) gives -1. Only pairs
    // equal in both give 0, and that is how a lookup finds its pair.
    if (a->left != b->left)
        return a->left > b->left ? -1 : 1;
    if (a->right != b->right)
        return a->right > b->right ? -1 : 1;
    return 0;
}

int32_t fCFont::GetKerning(platform::FontFace* face, int32_t left, int32_t right, int32_t* value) const
{
    // Returns 1 and leaves value alone when there is no such pair, 0 when there is one.
    if (mKerning.GetCount() == 0)
        return 1;
    CKerning key;
    key.left = left;
    key.right = right;
    const int32_t index = mKerning.GetIndexOfElement(&key);
    if (index < 0)
        return 1;
    const int32_t scaled = platform::MulFix(mKerning[index]->value, face ? face->XScale() : 0);
    // Rounds to whole pixels in 26.6: 40 becomes 64, 31 becomes 0 and -40 becomes -64. The sum is
    // 64-bit so that adding 32 cannot overflow.
    if (value)
        *value = int32_t((int64_t(scaled) + 32) & ~int64_t(63));
    return 0;
}

int32_t fCFont::GetKerning(int32_t left, int32_t right, int32_t* value) const
{
    return GetKerning(mFace, left, right, value);
}

int32_t fCFont::SetKerning(int32_t left, int32_t right, int32_t value)
{
    CKerning key;
    key.left = left;
    key.right = right;
    const int32_t index = mKerning.GetIndexOfElement(&key);
    if (index >= 0) {
        // A known pair changes in place; left and right stay as they were, so the list's order
        // holds.
        mKerning[index]->value = value;
        return index;
    }
    CKerning* pair = new (std::nothrow) CKerning;
    if (!pair)
        return kErrOutOfMemory;
    pair->left = left;
    pair->right = right;
    pair->value = value;
    error err = mKerning.AddKey(pair);
    // The list did not take the pair, so it is still ours to delete.
    if (err)
        delete pair;
    return err;
}

void fCFont::DeleteKerning()
{
    // The list holds plain pointers, so the pairs are deleted one by one before it is emptied.
    for (CKerning* pair : mKerning)
        delete pair;
    mKerning.RemoveAll();
}
