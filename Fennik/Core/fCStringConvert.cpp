// fCString: 8-bit text, platform text and case mapping.

#include <cstring>

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Core/fPString.h"
#include "platform/TextConvert.h"

namespace {

// Size of ToSystemText's per-thread buffer, terminator included, so at most 4,095 bytes of text
// come out.
constexpr int32_t kSystemTextBytes = 4096;

// Appends n units to s; a string without a buffer takes them as its text.
error AddUnits(fCString& s, const char16_t* units, int32_t n)
{
    // Gives the string an empty, terminated buffer even when n is 0, so after success data can be
    // read.
    if (!s.HasBuffer()) {
        error err = s.Reserve(n + 1);
        if (err)
            return err;
        s.length = 0;
        s.data[0] = 0;
    }
    if (n <= 0)
        return kNoErr;
    // Subtracting from the limit keeps the check itself from overflowing; length + n + 1 must fit
    // in 32 bits.
    if (s.length > INT32_MAX - 1 - n)
        return kErrOutOfMemory;
    error err = s.Reserve(s.length + n + 1);
    if (err)
        return err;
    std::memcpy(s.data + s.length, units, size_t(n) * sizeof(char16_t));
    s.length += n;
    s.data[s.length] = 0;
    return kNoErr;
}

std::u16string_view View(const fCString& s)
{
    return std::u16string_view(s.GetText(), size_t(s.length));
}

} // namespace

error fCString::Assign(const char* text)
{
    if (!text || !*text)
        return Assign(u"");
    return SetFromSystemText(text, int32_t(strnlen(text, INT32_MAX)));
}

// Reads at most n bytes, so the text needs no terminator when n is exact. Null or empty input
// empties the string.
error fCString::SetFromSystemText(const char* text, int32_t n)
{
    if (!text || n <= 0 || !*text)
        return Assign(u"");
    // The text never holds a 0 unit: a 0 byte ends it.
    n = int32_t(strnlen(text, size_t(n)));
    // Keeps 3 * n + 1 within 32 bits: the largest n let through, 715,827,877, gives 2,147,483,632.
    if (n > (INT32_MAX - 16) / 3)
        return kErrOutOfMemory;
    error err = Reserve(3 * n + 1);
    if (err)
        return err;
    MacRomanToUtf16(reinterpret_cast<const uint8_t*>(text), size_t(n), data);
    // Each Mac Roman byte becomes one unit, so the length is n, not the reserved size.
    length = n;
    data[n] = 0;
    return kNoErr;
}

fCString& fCString::operator+=(char c)
{
    if (c) {
        char16_t unit = MacRomanToUnicode(uint8_t(c));
        AddUnits(*this, &unit, 1);
    }
    return *this;
}

fCString operator+(const char* text, const fCString& s)
{
    fCString result(text);
    AddUnits(result, s.GetText(), s.length);
    return result;
}

// The result belongs to the calling thread's buffer and the next call on that thread overwrites
// it, so copy it to keep it.
const char* fCString::ToSystemText() const
{
    thread_local char buffer[kSystemTextBytes];
    // One reading of the application pointer, so that lock and unlock always pair.
    fCAppServices* app = gApp;
    if (app)
        app->LockTextConversion();
    size_t n = 0;
    if (data && length > 0) {
        size_t units = size_t(length < kSystemTextBytes - 1 ? length : kSystemTextBytes - 1);
        n = Utf16ToMacRoman(data, units, reinterpret_cast<uint8_t*>(buffer), kSystemTextBytes - 1);
    }
    buffer[n] = 0;
    if (app)
        app->UnlockTextConversion();
    return buffer;
}

error fCString::SetFromPlatformText(const char16_t* units, int32_t n)
{
    // Empty input leaves the current text alone, whereas SetFromSystemText empties the string.
    if (!units || n <= 0)
        return kNoErr;
    std::u16string composed = platform::ComposeNFC(std::u16string_view(units, size_t(n)));
    // The text ends at the first 0 unit.
    return Assign(composed.c_str());
}

error fCString::MakeLower()
{
    if (length <= 0)
        return kNoErr;
    return Assign(platform::LowerCaseNFC(View(*this)).c_str());
}

// Goes through Assign because case mapping can change the length, as when "ß" becomes "SS".
error fCString::MakeUpper()
{
    if (length <= 0)
        return kNoErr;
    return Assign(platform::UpperCaseNFC(View(*this)).c_str());
}

error fCString::Capitalize()
{
    error err = MakeLower();
    if (err)
        return err;
    for (int32_t i = 0; i < length; ++i) {
        // Only a space starts a new word: "BIG red-box" becomes "Big Red-box".
        if (i > 0 && data[i - 1] != u' ')
            continue;
        char16_t c = data[i];
        if (c >= u'a' && c <= u'z') {
            data[i] = char16_t(c - 32);
        } else if (c >= 0x80) {
            std::u16string upper = platform::UpperCaseNFC(std::u16string_view(&data[i], 1));
            // Storing just the first unit keeps the length fixed while the loop runs over data.
            if (!upper.empty())
                data[i] = upper[0];
        }
    }
    return kNoErr;
}

// Converts in place: "abc" becomes 3, 'a', 'b', 'c'. The length byte takes the room of the
// terminator, which is gone afterwards.
char* CStringToPString(char* s)
{
    if (!s)
        return nullptr;
    size_t n = std::strlen(s);
    if (n == 0)
        return s;
    // One length byte counts to 255, so longer text is cut.
    if (n > 255)
        n = 255;
    std::memmove(s + 1, s, n);
    s[0] = char(uint8_t(n));
    return s;
}

unsigned char* PStringToCString(unsigned char* p)
{
    if (!p)
        return nullptr;
    size_t n = p[0];
    // A zero length byte already reads as an empty C string.
    if (n == 0)
        return p;
    std::memmove(p, p + 1, n);
    p[n] = 0;
    return p;
}
