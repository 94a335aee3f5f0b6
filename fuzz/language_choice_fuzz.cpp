// The start-up's two readers of the user's and a provider's files: the first byte
// chooses. Even: the bytes are a "language.prs", whose code must come back short and
// without a line end. Odd: they are a "provider.fsf", read into a table with names
// whose support texts are put into a program text as start-up does. A crash, a hang,
// a code that breaks those rules or a replacement that loses the text around it is a
// finding.
#include <cstdint>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCStringTable.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/LineStream.h"
#include "shell/CQLRApp.h"

namespace {

void LanguageChoice(CMemBlock& block)
{
    LineStream stream(&block);
    const fCString code = CQLRApp::ReadLanguageChoice(stream);
    Check(int64_t(code.length) * 2 <= CQLRApp::kMaxLanguageFileBytes);
    for (int32_t i = 0; i < code.length; ++i)
        Check(code.data[i] != u'\n' && code.data[i] != u'\r');
    CQLRApp::LanguageStringID(code);
}

void ProviderStrings(CMemBlock& block)
{
    LineStream stream(&block);
    fCStringTable provider(1);
    if (provider.Load(&stream, fCStringTable::kFirstWins))
        return;
    const fCString before(u"Write to ");
    const fCString after(u" today.");
    for (const char16_t* key : {u"OEM_SupportEmail", u"OEM_SupportPage"}) {
        const fCString value = provider.GetString(fCString(key), 0);
        fCString text(before);
        text.AppendText(u"help@maker.example");
        text.Append(after);
        if (CQLRApp::ApplyProviderText(text, fCString(u"help@maker.example"), value)) {
            fCString expected(before);
            expected.Append(value);
            expected.Append(after);
            Check(text == expected);
        }
        fCString whole(u"x");
        CQLRApp::ApplyProviderText(whole, fCString(), value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CMemBlock block;
    if (!TakeInput(block, data + 1, size - 1))
        return 0;
    if (data[0] & 1)
        ProviderStrings(block);
    else
        LanguageChoice(block);
    return 0;
}
