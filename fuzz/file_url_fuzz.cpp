// File URLs arrive from drops and the clipboard; path bytes come from folder listings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fennik/Files/fPathConversions.h"
#include "platform/FileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any bytes name a file, and read back to the same bytes.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text = platform::PathFromBytes(bytes);
    std::string back;
    if (bytes.find('\0') == std::string::npos && (!platform::PathToBytes(text, back) || back != bytes))
        std::abort();

    // The same bytes as UTF-16 units, read as a URL.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        units[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    fCString url;
    url.SetBufferSize(int32_t(units.size()) + 1);
    units.copy(url.data, units.size());
    url.data[units.size()] = 0;
    fCString path;
    if (FileURLToPath(fCFileURL(url), path) == kNoErr && (path.length == 0 || path[0] != u'/'))
        std::abort();
    PathToFileURL(path);
    return 0;
}
