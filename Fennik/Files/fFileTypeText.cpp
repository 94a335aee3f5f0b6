/*
 * Normalises names and extension lists on copies before comparing them, so the caller's own texts
 * keep their case and separators.
 */
#include "Fennik/Files/fFileTypeText.h"

#include "Fennik/Files/fCFTypeList.h"

fCString ShortTypeNameOf(const fCString& name)
{
    fCString key = name;
    fCFTypeList::MakeShortTypeName(key);
    return key;
}

bool ExtensionListHas(const fCString& extensions, const fCString& key)
{
    fCString text = extensions;
    text.MakeLower();
    fCArray<fCString> tokens;
    text.Split(tokens, fCString(u";,"));
    for (fCString& token : tokens) {
        DropThroughFirstDot(token);
        // Blanks before the dot went with it; this removes the rest.
        token.Trim(fCString::kWhitespace);
        if (SameText(token, key))
            return true;
    }
    return false;
}
