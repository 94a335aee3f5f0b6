// Reads arbitrary bytes as the settings record of a tool with its own part, as the
// preferences and the painting documents hand it over; the first byte chooses the
// tool (the knife, the smudge, the airbrush, the glitter gun, the sampler). A crash,
// a hang, a read past the stream, a tool part outside its range after a successful
// read, or a record that does not read back as written is a finding. (The base
// part's rules are the tool base's own fuzzer's.)
#include <cstdint>
#include <memory>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"
#include "tools/CAirBrushNew.h"
#include "tools/CGlitterGun.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CSampleTool.h"

namespace {

std::unique_ptr<CToolBase> MakeTool(uint8_t which)
{
    switch (which % 5) {
    case 0:
        return std::make_unique<CPaletteKnifeNew>();
    case 1:
        return std::make_unique<CSmudgeNew>();
    case 2:
        return std::make_unique<CAirBrushNew>();
    case 3:
        return std::make_unique<CGlitterGun>();
    default:
        return std::make_unique<CSampleTool>();
    }
}

Bytes Written(CToolBase& tool)
{
    fCMemFile stream;
    Check(tool.WriteSettings(&stream) == kNoErr);
    return BytesOf(stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CMemBlock block;
    if (!TakeInput(block, data + 1, size - 1))
        return 0;
    fCMemFile stream(&block);
    const int64_t length = stream.Length();
    std::unique_ptr<CToolBase> tool = MakeTool(data[0]);
    const error err = tool->ReadSettings(&stream);
    Check(stream.Length() == length);
    Check(stream.GetFilePos() <= length);
    if (err)
        return 0;
    if (auto* knife = dynamic_cast<CPaletteKnifeNew*>(tool.get()))
        Check(knife->GetKnifeMode() >= 0);
    if (auto* glitter = dynamic_cast<CGlitterGun*>(tool.get()))
        Check(glitter->GetFlakeStep() >= 0 && glitter->GetFlakeStep() <= 4);

    // What the tool writes now reads back into a fresh tool and is written the same.
    const Bytes record = Written(*tool);
    std::unique_ptr<CToolBase> back = MakeTool(data[0]);
    fCMemFile copy;
    Load(copy, record);
    Check(back->ReadSettings(&copy) == kNoErr);
    Check(Written(*back) == record);
    return 0;
}
