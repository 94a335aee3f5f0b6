// Reads arbitrary bytes as a noise generator's 'nois' record, then renders and
// writes what was read. A crash, a hang, a read that grows the stream or a
// record that does not read back as written is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Compositing/CNoise.h"
#include "Fennik/Compositing/ValueNoise.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "fuzz/FuzzInput.h"

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size))
        return 0;

    // The process-wide random states start alike for every input, so a finding
    // reproduces from its input alone.
    CNoise::sNoiseSeed = CRandomState();
    CNoise::sTableRandom = CRandomState(0, 10000);

    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();
    CNoise noise;
    const error err = noise.Read(&stream);
    Check(stream.GetSize() == length);
    Check(stream.GetFilePos() <= length);

    // Whatever was read renders, plain and combined, on a target wider than one
    // row of neighbours and on a one-pixel column.
    for (int32_t width : {7, 1}) {
        CImage16 image(width, 4);
        CImNav16 nav(&image);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < width; ++x)
                nav.Row(y)[x] = uint16_t(x * 9000 + y * 1234);
        Check(noise.Render(&nav, 1.0f, 64.0f, 64.0f, 3.0f, -2.0f, false) == kNoErr);
        Check(noise.Render(&nav, 0.5f, 8.0f, 8.0f, 0.0f, 0.0f, true) == kNoErr);
    }

    if (err == kNoErr) {
        fCMemFile copy;
        Check(noise.Write(&copy) == kNoErr);
        copy.Rewind();
        CNoise back;
        Check(back.Read(&copy) == kNoErr);
        Check(back.mType == noise.mType && back.mCombineMode == noise.mCombineMode &&
              back.mSeed.high == noise.mSeed.high && back.mSeed.low == noise.mSeed.low &&
              back.mActive == noise.mActive && SameBits(back.mAngle, noise.mAngle) &&
              SameBits(back.mBlendAmount, noise.mBlendAmount) && SameBits(back.mPan.x, noise.mPan.x) &&
              back.mGradient.mPoints.count == noise.mGradient.mPoints.count);
    }
    noise.Mutate(63, 0.5f);
    return 0;
}
