#include "Fennik/Text/TextFallbackFonts.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "Fennik/Core/fCStaticObject.h"
#include "Fennik/Images/ImageResources.h"
#include "Fennik/Text/fCFont.h"
#include "platform/FontFace.h"
#include "platform/FontLibrary.h"

namespace {

// What fontconfig answered, kept for the process: the faces found, and for each code
// asked the index of its face or -1. Fonts come and go with the application's font
// list, so only names are kept here and the font is looked up by name.
struct sFallbackFace
{
    platform::InstalledFontFace face;
    fCString name; // its name in the font list
};

struct sFallbackTable
{
    std::vector<sFallbackFace> faces;
    std::unordered_map<uint32_t, int32_t> faceOfCode;
};

fCStaticObject<sFallbackTable> gFallbackTable;

// A name no user font can carry: a control character, the file and the face index.
fCString FallbackName(const platform::InstalledFontFace& face)
{
    std::u16string name = u"\u0001fallback ";
    name += face.path;
    name += u'#';
    for (char c : std::to_string(face.index))
        name += char16_t(c);
    return fCString(name.c_str());
}

} // namespace

fCFont* FindFallbackFont(uint32_t code)
{
    if (!platform::IsFontLibraryRunning())
        return nullptr;
    sFallbackTable& table = *gFallbackTable;
    int32_t faceIndex = -1;
    auto known = table.faceOfCode.find(code);
    if (known != table.faceOfCode.end()) {
        faceIndex = known->second;
    } else {
        platform::InstalledFontFace face;
        if (platform::FindFallbackFontFace(code, face)) {
            for (size_t i = 0; i < table.faces.size() && faceIndex < 0; ++i) {
                if (table.faces[i].face.path == face.path && table.faces[i].face.index == face.index)
                    faceIndex = int32_t(i);
            }
            if (faceIndex < 0) {
                faceIndex = int32_t(table.faces.size());
                table.faces.push_back({face, FallbackName(face)});
            }
        }
        table.faceOfCode.emplace(code, faceIndex);
    }
    if (faceIndex < 0)
        return nullptr;
    const sFallbackFace& fallback = table.faces[size_t(faceIndex)];
    fCFont* font = FindPooledResource<fCFont>(kFontResourcePool, fallback.name);
    if (!font && fCFont::CreateFromFile(fCString(fallback.face.path.c_str()), fallback.name, 0,
                                        fallback.face.index) == kNoErr)
        font = FindPooledResource<fCFont>(kFontResourcePool, fallback.name);
    return font;
}
