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
struct sFallbackTable
{
    std::vector<platform::InstalledFontFace> faces;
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
                if (table.faces[i].path == face.path && table.faces[i].index == face.index)
                    faceIndex = int32_t(i);
            }
            if (faceIndex < 0) {
                faceIndex = int32_t(table.faces.size());
                table.faces.push_back(face);
            }
        }
        table.faceOfCode.emplace(code, faceIndex);
    }
    if (faceIndex < 0)
        return nullptr;
    const platform::InstalledFontFace& face = table.faces[size_t(faceIndex)];
    const fCString name = FallbackName(face);
    fCFont* font = FindPooledResource<fCFont>(kFontResourcePool, name);
    if (!font && fCFont::CreateFromFile(fCString(face.path.c_str()), name, 0, face.index) == kNoErr)
        font = FindPooledResource<fCFont>(kFontResourcePool, name);
    return font;
}
