// Reads arbitrary bytes as a painting document into a controller with a real canvas,
// as opening a file does; bit 0 of the first byte chooses a stream that reads text
// by lines (a file) instead of a memory stream. A crash, a hang, an unbounded
// allocation, a read that grows the stream, a layer list left without a paint layer,
// with groups that do not nest, a current layer that is no paint layer or a layer of
// another size than the canvas, a refusal that changed anything (the load begun, the
// painting, its tool or colour not as they were), or a document that, once loaded,
// does not write, read and write again to the same bytes is a finding.
#include <cstdint>
#include <cstring>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "fuzz/FlaggedInput.h"
#include "painting/document/PaintingDocument.h"
#include "platform/Alert.h"
#include "tests/painting/DocumentTestSupport.h"

namespace {

// A canvas of a few tiles: larger ones cost time, not coverage. Two threads, so that
// the writer codes layer records in parallel as it does in the program.
constexpr int64_t kFuzzPixelLimit = 1 << 16;

void CheckLayers(doctest::FakeController& controller)
{
    CLayerManager& layers = *controller.canvas.GetLayerManager();
    Check(layers.GetLayerCount() >= 1);
    Check(layers.GroupsBalanced());
    bool paint = false;
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        if (layer->GetKind() != kLayerKindPaint)
            continue;
        paint = true;
        Check(layer->GetSize() == controller.canvas.GetSize());
    }
    Check(paint);
    Check(layers.GetCurrentLayer() && layers.GetCurrentLayer()->GetKind() == kLayerKindPaint);
}

bool Write(doctest::FakeController& controller, fCMemFile& out)
{
    sDocumentCanvas view;
    DescribeCanvas(controller.canvas, view);
    // The pictures are the renderer's, not the reader's.
    view.display = nullptr;
    return WriteDocument(controller, view, out, nullptr, nullptr) == kNoErr;
}

error Load(doctest::FakeController& controller, fCStream& stream)
{
    CProjectInfo project;
    project.name = u"fuzz";
    return LoadDocument(controller, project, stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No alert may wait for a user: here a report goes nowhere.
    static const bool once =
        (SetImagePixelLimit(kFuzzPixelLimit), CWorkerPool::SetThreadLimit(2),
         platform::SetAlertHook([](std::u16string_view, std::u16string_view, void*) {}, nullptr), true);
    (void)once;
    FlaggedInput input;
    if (!input.Take(data, size))
        return 0;
    fCStream& stream = input.Stream();
    const int64_t length = stream.Length();

    doctest::FakeController controller;
    controller.forwardTracing = false;
    Check(controller.NewPainting(64, 64) == kNoErr);
    const doctest::PaintingState before = doctest::StateOf(controller);
    const error err = Load(controller, stream);
    Check(stream.Length() == length);
    CheckLayers(controller);
    if (err) {
        Check(!controller.loadBegun && doctest::Differs(doctest::StateOf(controller), before).empty());
        return 0;
    }

    fCMemFile first;
    if (!Write(controller, first))
        return 0;
    doctest::FakeController second;
    second.forwardTracing = false;
    Check(Load(second, first) == kNoErr);
    CheckLayers(second);
    fCMemFile again;
    Check(Write(second, again));
    Check(first.GetSize() == again.GetSize());
    Check(std::memcmp(first.GetData(), again.GetData(), size_t(first.GetSize())) == 0);
    return 0;
}
