// Reads arbitrary bytes as a swatch section, as documents (from a memory copy of
// the item) and swatch files (from a file stream, which reads text by lines) hand it
// over; bit 0 of the first byte chooses the line-reading stream. A crash, a hang, an
// unbounded allocation, a read that grows the stream, a failed read that changed the
// list, or a list that does not read back as written is a finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FlaggedInput.h"
#include "painting/document/CSwatchList.h"

namespace {

fCString StoredName(const fCString& name)
{
    return name.IsEmpty() ? fCString(kNoSwatchName) : name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FlaggedInput input;
    if (!input.Take(data, size))
        return 0;
    const bool lines = input.ReadsLines();
    fCStream& stream = input.Stream();
    const int64_t length = stream.Length();

    CSwatchList list;
    CSwatchInfo* old = new CSwatchInfo(fCString(u"old"));
    Check(list.Append(old) == kNoErr);
    const error err = ReadSwatchSection(list, &stream);
    Check(stream.Length() == length);
    Check(stream.GetFilePos() <= length);
    if (err) {
        Check(list.GetCount() == 1 && list[0] == old);
        return 0;
    }
    // Four bytes of the data for every record.
    Check(int64_t(list.GetCount()) * 4 <= length);
    if (list.IsEmpty() || lines)
        return 0;

    fCMemFile copy;
    Check(WriteSwatchSection(list, &copy) == kNoErr);
    copy.SetFilePos(12);
    CSwatchList back;
    Check(ReadSwatchSection(back, &copy) == kNoErr);
    Check(back.GetCount() == list.GetCount());
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        Check(back[i]->mColour.value == list[i]->mColour.value);
        Check(back[i]->mName == StoredName(list[i]->mName));
    }
    return 0;
}
