// Reads arbitrary bytes as a canvas size preset file. A crash, a hang, a stream that
// grows or is left outside the file, or a preset that passes IsValid with a value
// that is not finite or outside its limits (so that converting it to pixels could
// divide by zero or overflow) is a finding.
#include <cmath>
#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "panes/CVL3SizePreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size, CVL3SizePreset::kMaxFileBytes))
        return 0;
    fCMemFile stream(&block);
    CVL3SizePreset preset;
    preset.ReadFrom(stream, fCString(u"Velmora Size Preset v"));
    Check(stream.GetSize() == int64_t(size));
    Check(stream.GetFilePos() >= 0 && stream.GetFilePos() <= int64_t(size));
    if (preset.IsValid()) {
        Check(std::isfinite(preset.mWidth) && preset.mWidth > 0.0f);
        Check(std::isfinite(preset.mHeight) && preset.mHeight > 0.0f);
        Check(preset.mResolution >= 10.0f && preset.mResolution <= 6000.0f);
        Check(preset.mUnit >= 0 && preset.mUnit <= 3);
    }
    return 0;
}
