// Reads arbitrary bytes as the main window root's settings file from a memory
// stream, with the controller and its tools behind it. A crash, a hang, a read that
// grows the stream or leaves it past its end, a start-up value out of its range or an
// alert is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "platform/Alert.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// One controller and root for the whole run, as the program has at start-up.
struct World
{
    World()
    {
        platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) { std::abort(); },
                               nullptr);
        auto* view = new CCoWidget;
        view->SetID(kCanvasViewID);
        root.AddChild(view, 0);
        for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
            auto* notice = new CWidget;
            notice->SetID(id);
            notice->SetVisible(0, 0);
            root.AddChild(notice, 0);
        }
        root.SetSize(64, 48, 0);
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&root);
        // The panes need the program's layouts, which the fuzzer does not load.
        for (int32_t slot = 0; slot < kPaneSlotCount; ++slot)
            root.SetPaneFactory(ePaneSlot(slot), {});
        Check(root.SetupInterface() == kNoErr);
    }
    CQLRBackbone backbone;
    CQLRBackdrop root;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World;
    world->root.GetStencilPaths().RemoveAll();
    if (size == 0 || size > (1u << 20))
        return 0;
    CMemBlock block(uint32_t(size), 0);
    if (!block.data)
        return 0;
    std::memcpy(block.data, data, size);
    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();
    Check(world->root.ReadPreferences(&stream) == kNoErr);
    Check(stream.GetSize() == length);
    Check(stream.GetFilePos() <= length);
    Check(gPressureCurveStrength >= 0.0f && gPressureCurveStrength <= 1.0f);
    Check(world->root.GetSizeUnit() >= 0 && world->root.GetSizeUnit() <= 3);
    int32_t maximum = -1;
    fCCmdTarget::QueryDocumentTarget(kMsgRecentMaximum, nullptr, MessageArg(&maximum));
    Check(maximum >= 0 && maximum <= 100);
    return 0;
}
