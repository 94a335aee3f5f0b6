// Reads arbitrary bytes as the payload of a 'font' resource (the size, then a font
// file) with another chunk behind it, and uses a face that opens: sizes, glyphs,
// coverage and kerning. A crash, an allocation beyond the chunk, font data that is
// not exactly the size read, a face after a failed load, or a stream that grows is a
// finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Text/fCFont.h"
#include "fuzz/FuzzInput.h"
#include "platform/Alert.h"
#include "platform/FontFace.h"
#include "platform/FontLibrary.h"
#include "tests/support/ResourceBytes.h"

namespace {

void Use(fCFont& font)
{
    platform::FontFace* face = font.GetFace();
    for (auto [pixels, scale] : {std::pair{16, 1.0f}, {7, 0.5f}, {300, 2.0f}}) {
        if (font.SetPixelSize(pixels, scale) != kNoErr)
            continue;
        for (char16_t code : {u'A', u'g', u'\u00E9', u' '}) {
            const uint32_t glyph = face->CharIndex(code);
            if (face->LoadGlyph(glyph) != 0)
                continue;
            platform::FontGlyphBitmap bitmap;
            for (bool mono : {false, true}) {
                if (face->RenderGlyph(mono, bitmap) && bitmap.pixels) {
                    // Every row of coverage is readable.
                    volatile uint8_t sink = 0;
                    for (int32_t y = 0; y < bitmap.rows; ++y)
                        sink = sink + bitmap.pixels[int64_t(y) * bitmap.pitch + bitmap.pitch - 1];
                }
            }
        }
        int32_t x = 0, y = 0;
        face->GetKerning(face->CharIndex('A'), face->CharIndex('V'), x, y);
        font.SetKerning('A', 'V', -80);
        int32_t value = 0;
        Check(font.GetKerning('A', 'V', &value) == 0);
    }
    font.SetSize(12.0f, 1.2f);
    CGlyphCache* cache = nullptr;
    Check(font.MakeGlyphCache(cache) == kNoErr && cache->GetCount() == kGlyphCacheEntries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        return platform::StartFontLibrary();
    }();
    Check(ready);
    if (size > (size_t(1) << 20))
        return 0;
    const Bytes payload(data, data + size);
    Bytes behind;
    AppendLong(behind, 0);
    const Bytes file =
        Join({Chunk(FourCC("font"), 1, u"Face", payload), Chunk(FourCC("blob"), 2, u"Next", behind)});

    CMemBlock block;
    if (!TakeInput(block, file.data(), file.size(), size_t(2) << 20))
        return 0;
    LineMemStream stream(&block);
    CResourceIndex index;
    Check(ReadResourceIndex(&index, &stream) == kNoErr);

    fCFont font;
    const error err = font.GetFromRes(1, &stream, &index);
    Check(stream.GetSize() == int64_t(file.size()));
    Check((err == kNoErr) == (font.GetFace() != nullptr));
    if (err == kNoErr) {
        // The font holds exactly the bytes its size named, all inside the chunk.
        const uint32_t named =
            size >= 4 ? uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) : 0;
        Check(font.GetFontDataSize() == int64_t(named) && font.GetFontDataSize() <= int64_t(size) - 4);
        Use(font);
    } else {
        Check(font.GetFontDataSize() == 0);
    }
    return 0;
}
