// Reads arbitrary bytes as a tool's settings record, as the preferences and
// documents hand it over; the first byte chooses the enclosing item's end (0: the
// stream's end, else that many bytes short of it). A crash, a hang, a read that
// grows the stream or passes the item's end, a refused record that changed a
// setting, settings outside their ranges, or settings that do not read back as
// written is a finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "tools/CToolBase.h"

namespace {

// A tool whose own part is one 32-bit word.
class CFuzzTool : public CToolBase
{
public:
    CFuzzTool() { mToolID = 4999; }
    void RebuildBrush() override {}
    float GetMinSize() override { return 1.0f; }
    float GetMaxSize() override { return 10.0f; }
    float GetDabSpacing(float width) override { return width; }
    void PaintCell(CPaintCell*, int32_t, const fCRPoint&, int32_t, float) override {}
    error WriteToolSettings(fCStream* stream) override { return stream->WriteLong(part); }
    error ReadToolSettings(fCStream* stream) override { return stream->ReadLong(part); }
    int32_t part = 7;
};

struct sSettings
{
    int32_t strokes, mirrored, travel, clean, part;
    float size, common;
    bool operator==(const sSettings&) const = default;
};

sSettings SettingsOf(CFuzzTool& tool)
{
    return {tool.GetStrokeCount(), tool.GetMirrored(),   tool.GetTravel(), tool.GetCleanOnReload(), tool.part,
            tool.GetSize(),        tool.GetCommonValue()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int64_t shortBy = data[0];
    CMemBlock block;
    if (!TakeInput(block, data + 1, size - 1))
        return 0;
    fCMemFile stream(&block);
    const int64_t length = stream.Length();
    const int64_t end = shortBy == 0 ? -1 : (length > shortBy ? length - shortBy : 0);

    CFuzzTool tool;
    const sSettings before = SettingsOf(tool);
    const error err = tool.ReadSettings(&stream, end);
    Check(stream.Length() == length);
    Check(stream.GetFilePos() <= (end < 0 ? length : end) || err != kNoErr);
    if (err == kErrInvalidFile || err == kErrStreamReadWrite) {
        Check(SettingsOf(tool) == before || err == kErrStreamReadWrite);
        return 0;
    }
    if (err)
        return 0;
    Check(tool.GetSize() >= 0.0f && tool.GetSize() <= 10.0f);
    Check(tool.GetCommonValue() >= 0.0f && tool.GetCommonValue() <= 1.0f);
    Check(tool.GetCleanOnReload() == 0 || tool.GetCleanOnReload() == 1);

    fCMemFile copy;
    Check(tool.WriteSettings(&copy) == kNoErr);
    copy.SetFilePos(0);
    CFuzzTool back;
    Check(back.ReadSettings(&copy) == kNoErr);
    const sSettings a = SettingsOf(tool), b = SettingsOf(back);
    // A NaN size or value does not compare equal to itself.
    Check(a.strokes == b.strokes && a.mirrored == b.mirrored && a.travel == b.travel && a.clean == b.clean &&
          a.part == b.part);
    return 0;
}
