/*
 * Fetches the update panes' texts from the string table and checks or shortens server text, with
 * OpenWebAddress relying on IsWebAddress before it hands anything to the browser.
 */
#include "update/UpdatePaneText.h"

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fFileSystem.h"

namespace {

bool StartsWithNoCase(const fCString& text, const char16_t* prefix, int32_t length)
{
    if (text.GetLength() <= length)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

fCString UpdatePaneText(uint32_t id, int32_t field)
{
    fCString text = TableText(id, field);
    // A missing entry answers the table's error text; no table, an empty one.
    if (text.GetLength() >= 2 && text[0] == u'%' && text[1] == u'%')
        return fCString();
    return text;
}

bool IsWebAddress(const fCString& address)
{
    return StartsWithNoCase(address, u"http://", 7) || StartsWithNoCase(address, u"https://", 8);
}

error OpenWebAddress(const fCString& address)
{
    if (!IsWebAddress(address))
        return kErrBadParam;
    return OpenURL(address);
}

fCString OneStatusLine(const fCString& text)
{
    int32_t end = 0;
    while (end < text.GetLength() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    fCString line = text.Left(end);
    line.Trim(u" \t");
    // The limit applies after trimming, so leading blanks do not use up characters.
    if (line.GetLength() > kMaxStatusChars)
        line = line.Left(kMaxStatusChars);
    return line;
}
