// Reads arbitrary bytes as a gradient's stream form and as a 'grad' resource body,
// then uses what was read. A crash, a read that grows the stream, a table lookup
// outside the table or a stream form that does not read back as written is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImage.h"
#include "fuzz/FuzzInput.h"
#include "platform/Alert.h"

namespace {

bool SamePoints(const CGradient& a, const CGradient& b)
{
    if (a.mPoints.count != b.mPoints.count)
        return false;
    for (int32_t k = 0; k < a.mPoints.count; ++k)
        if (uint32_t(a.mPoints[k].colour) != uint32_t(b.mPoints[k].colour) ||
            std::memcmp(&a.mPoints[k].position, &b.mPoints[k].position, sizeof(float)) != 0)
            return false;
    return true;
}

// Everything a user of a gradient does with it.
void Use(CGradient& gradient, bool render)
{
    gradient.BuildTable();
    Check(gradient.mTable[CGradient::kLastEntry + 1] == 0);
    gradient.GetColour(0.5f);
    gradient.GetColour(uint32_t(0xFFFFFFFF));
    gradient.GetColour(3, 7);
    gradient.GetColour(2999, 3000);
    if (render) {
        CImage image(9, 6);
        Check(gradient.RenderToImage(&image, 0, 1) == kNoErr);
        Check(gradient.RenderToImage(&image, 1, 0) == kNoErr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    CMemBlock block;
    if (!TakeInput(block, data, size))
        return 0;

    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();
    CGradient gradient(0xFF000000u, 0xFFFFFFFFu);
    if (gradient.Read(&stream) == kNoErr) {
        Check(gradient.mPoints.count <= CGradient::kMaxReadPoints);
        // What was read writes and reads back exactly.
        fCMemFile copy;
        Check(gradient.Write(&copy) == kNoErr);
        copy.Rewind();
        CGradient back(0, 0);
        Check(back.Read(&copy) == kNoErr);
        Check(SamePoints(gradient, back) && back.mSixteenBit == gradient.mSixteenBit &&
              back.mInterpolation == gradient.mInterpolation);
    }
    Check(stream.GetSize() == length);
    Use(gradient, true);

    stream.Rewind();
    CGradient resource(0xFF000000u, 0xFFFFFFFFu);
    resource.ReadResource(&stream);
    Check(stream.GetSize() == length);
    Use(resource, false);
    resource.mSixteenBit = 1;
    resource.mInterpolation = CGradient::kSpline;
    resource.mDirty = 1;
    Use(resource, true);
    return 0;
}
