// Reads arbitrary bytes as the payload of a 'txlt' text list and of a 'text' text in
// a resource file whose version the first byte chooses (0: no 'vers' chunk), with a
// valid text list behind them. A crash, an allocation sized by the count, a stream
// that grows, strings and ids out of step, more entries than the chunk holds, or a
// list behind that no longer reads is a finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Text/CText.h"
#include "Fennik/Text/CTextList.h"
#include "fuzz/FuzzInput.h"
#include "platform/Alert.h"
#include "tests/support/ResourceBytes.h"

namespace {

// Everything a menu or selector does with a list; the arrays stay in step.
void Use(CTextList& list)
{
    const int32_t n = list.GetCount();
    int32_t loadedTwelves = 0; // entries read with the id added below
    for (int32_t i = 0; i < n; ++i)
        loadedTwelves += list.GetID(i) == 12;
    list.GetString(n - 1);
    list.GetCurrentString();
    list.GetStringByID(list.GetID(0));
    Check(list.AddString(fCString(u"added"), 12) == kNoErr);
    Check(list.mIDs.GetCount() == list.GetCount());
    Check(list.InsertString(n + 2, fCString(u"far"), 13) == kNoErr);
    Check(list.GetCount() == n + 3 && list.mIDs.GetCount() == n + 3);
    Check(list.RemoveID(12) == kNoErr && list.GetCount() == n + 2 - loadedTwelves);
    Check(list.RemoveAll() == kNoErr && list.GetCount() == 0 && list.mIDs.GetCount() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (size == 0 || size > (size_t(1) << 20))
        return 0;
    const int32_t version = data[0] % 5;
    const Bytes payload(data + 1, data + size);
    Bytes next;
    AppendLong(next, 0);
    AppendLong(next, 1);
    AppendLine(next, u"Next");
    AppendLong(next, 77);
    const Bytes file =
        Join({version ? VersionChunk(version) : Bytes(), Chunk(FourCC("txlt"), 1, u"L", payload),
              Chunk(FourCC("text"), 2, u"T", payload), Chunk(FourCC("txlt"), 3, u"N", next)});

    CMemBlock block;
    if (!TakeInput(block, file.data(), file.size(), size_t(2) << 20))
        return 0;
    LineMemStream stream(&block);
    CResourceIndex index;
    Check(ReadResourceIndex(&index, &stream) == kNoErr);
    Check(index.version == (version ? version : 1));

    CTextList list;
    list.GetFromRes(1, &stream, &index);
    Check(stream.GetSize() == int64_t(file.size()));
    // An entry takes at least one byte of the payload (a version-1 line of one unit
    // at the chunk's end), so the count never makes more.
    Check(int64_t(list.GetCount()) <= int64_t(payload.size()));
    Check(list.mIDs.GetCount() == (version <= 1 ? 0 : list.GetCount()));
    for (int32_t i = 0; i < list.GetCount(); ++i)
        Check(version > 1 || list.GetID(i) == -1);
    Use(list);

    CText text;
    text.GetFromRes(fCString(u"T"), &stream, &index);
    Check(stream.GetSize() == int64_t(file.size()));

    // The list behind still reads whole.
    CTextList after;
    Check(after.GetFromRes(fCString(u"N"), &stream, &index) == kNoErr);
    Check(after.GetCount() == (version <= 3 ? 1 : 0));
    return 0;
}
