// Reads arbitrary bytes as a stencil record, as the undo history and the document
// reader hand them to a stencil. The first byte, when odd, makes the length given to
// the reader shorter than the input by the second byte. A crash, a hang, an unbounded
// allocation, a failed read that changes the stencil, or a record that does not come
// back the same after it has been written and read once more is a finding.
#include <cstdint>
#include <cstring>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "fuzz/FuzzInput.h"
#include "stencils/CFrisketWidget.h"

namespace {

// Mask images of a few tiles: larger pictures cost time, not coverage.
constexpr int64_t kFuzzPixelLimit = 1 << 18;

bool Save(CFrisketWidget& stencil, fCMemFile& out)
{
    return stencil.Save(&out, 1) == kNoErr;
}

bool SameBytes(fCMemFile& a, fCMemFile& b)
{
    return a.GetSize() == b.GetSize() && std::memcmp(a.GetData(), b.GetData(), size_t(a.GetSize())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (SetImagePixelLimit(kFuzzPixelLimit), true);
    (void)limited;
    if (size < 3)
        return 0;
    const int64_t cut = (data[0] & 1) ? data[1] : 0;
    CMemBlock block;
    if (!TakeInput(block, data + 2, size - 2))
        return 0;
    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();

    CFrisketWidget stencil;
    fCMemFile before;
    Check(Save(stencil, before));
    const error err = stencil.Load(&stream, length - cut);
    Check(stream.GetSize() == length);
    fCMemFile first;
    Check(Save(stencil, first));
    if (err) {
        Check(SameBytes(before, first));
        return 0;
    }

    // Written and read once more, the record stays the same.
    CFrisketWidget again;
    first.SetFilePos(0);
    Check(again.Load(&first, first.GetSize()) == kNoErr);
    fCMemFile second;
    Check(Save(again, second));
    Check(SameBytes(first, second));
    return 0;
}
