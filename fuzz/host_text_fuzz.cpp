// Reads arbitrary text (each pair of bytes one UTF-16 unit) as a host, a dotted
// address and a host:port. A crash, or an answer that breaks these rules, is a
// finding: a text is dotted exactly when it reads as an address that formats back to
// a dotted text of the same address; the host of a split is the text before its first
// ":" (the whole text without one) and the port the rest's number in 16 bits.
#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Network/CResolver.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    fCString text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit != 0)
            text.AppendUnit(unit);
    }

    uint32_t address = ParseDottedQuad(text);
    if (IsDottedName(text)) {
        fCString formatted = FormatDottedQuad(address);
        Check(IsDottedName(formatted) == 1);
        Check(ParseDottedQuad(formatted) == address);
        Check(text.GetLength() <= 15);
    } else {
        Check(address == 0);
    }
    uint32_t looked = 0x12345678;
    if (IsDottedName(text)) {
        Check(LookupHostSync(text, looked) == kNoErr && looked == address);
    }

    fCString host;
    uint16_t port = 1;
    SplitHostPort(text, host, port);
    int32_t colon = text.Find(0, fCString(u":"));
    if (colon < 0) {
        Check(host == text && port == 0);
    } else {
        Check(host == text.Left(colon));
        Check(port == uint16_t(text.Mid(colon + 1, text.GetLength()).ToLong()));
    }
    return 0;
}
