#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/stack/CLayerManager.h"
#include "painting/view/CCanvasView.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tools/CToolBase.h"

namespace stenciltest {

// What a ruler's drawing needs of the application: the font library running, the
// digits' font (resource 4050, Nimbus Sans Narrow) and the unit names. Each test
// builds the rulers' glyph table afresh from it.
class RulerResources : public FontResources
{
public:
    RulerResources()
        : FontResources(Join({VersionChunk(3),
                              Chunk(FourCC("font"), 4050, u"Helvetica Narrow",
                                    FontPayload(ReadBytes(kNimbusFolder + "NimbusSansNarrow-Regular.otf")))}))
    {
        const std::pair<uint32_t, const char16_t*> units[] = {{3000000023u, u"Pixel|Pixels|px"},
                                                              {3000000299u, u"Inch|Inches|in"},
                                                              {3000000301u, u"Millimetre|Millimetres|mm"},
                                                              {3000000300u, u"Centimetre|Centimetres|cm"}};
        for (const auto& [id, text] : units)
            strings.AddString(id, fCString(text), fCString());
    }
    ~RulerResources() { CFrisketWidget::FreeDigitGlyphs(); }
    fCStringTable* GetStringTable() override { return &strings; }

    fCStringTable strings;
};

// The controller as the stencils see it: records what they send, lets the canvas
// answer its own requests.
class Recorder : public fCCmdTarget
{
public:
    explicit Recorder(CCanvas& canvas) : mCanvas(canvas) {}
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if ((id & 0xFFFFF000u) == 0xFF001000u || id == kMsgDocumentModified) {
            sent.push_back({id, arg});
            if (id == kMsgSetUnit && units >= 0)
                *MessageArgPointer<int32_t>(arg) = units;
            if (id == kMsgStencilChanged)
                return changedAnswer;
            return kNoErr;
        }
        return mCanvas.HandleMessage(id, sender, arg, perform);
    }
    int32_t Count(MessageID id) const
    {
        int32_t n = 0;
        for (const auto& m : sent)
            n += m.first == id;
        return n;
    }

    std::vector<std::pair<MessageID, int64_t>> sent;
    int32_t units = -1;
    error changedAnswer = kNoErr;

private:
    CCanvas& mCanvas;
};

// A window root holding the canvas widget (id 5) and, over it, the stencils' view
// (id 7), a canvas of its own size placed 1:1 in the middle, and the manager.
struct StencilFixture : ::testing::Test
{
    RulerResources resources;
    canvastest::FakeHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CBackdrop* root = new CBackdrop;
    CWidget* canvasView = new CWidget;
    CWidget* view = new CWidget;
    Recorder recorder{canvas};
    CVL3FrisketManager manager;

    void TearDown() override
    {
        delete root;
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    void Make(int32_t viewW, int32_t viewH, int32_t canvasW, int32_t canvasH)
    {
        canvas.SetHost(&host);
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        root->SetSize(viewW, viewH, 0);
        root->SetVisible(1, 0);
        for (CWidget* w : {canvasView, view}) {
            w->SetVisible(1, 0);
            root->AddChild(w, 0);
            w->SetSize(viewW, viewH, 0);
        }
        canvasView->SetID(5);
        view->SetID(kFrisketViewID);
        fCCmdTarget::SetDocumentTarget(&recorder);
        ASSERT_EQ(cview.AttachView(canvasView), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(canvasW, canvasH)), kNoErr);
        manager.SetCanvas(&canvas);
        ASSERT_EQ(manager.Attach(root), kNoErr);
        recorder.sent.clear();
    }

    // A ruler through the manager at a view point.
    CFrisketWidget* Ruler(int32_t mode = kFrisketMasksPaint, fCPoint at = fCPoint(-3, -3))
    {
        if (at.x == -3)
            at = fCPoint(view->Width() / 2, view->Height() / 2);
        CFrisketWidget* s = manager.CreateFrisket(nullptr, mode, at);
        EXPECT_NE(s, nullptr);
        return s;
    }
};

inline std::vector<uint8_t> MaskBytes(CImage8* image)
{
    CImNav8 nav(image);
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        out.insert(out.end(), nav.Row(y), nav.Row(y) + nav.mWidth);
    return out;
}

inline void Fill(CImage8* image, uint8_t value)
{
    CImNav8 nav(image);
    nav.Fill(value);
}

// One stroke of the tool through canvas points, 20 ms apart, on the bottom layer, as
// one undo step. With throughMask, paint under the stencils is held back as the
// program holds it while paint-mask-active is set.
inline void PaintStroke(CCanvas& canvas, CToolBase& tool, FakeClock& clock,
                        const std::vector<fCRPoint>& points, bool throughMask = false)
{
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    CPaintCellNav cells(layer->GetCellMap());
    CImNav8 grain(canvas.GetDefaultGrain());
    const bool held = throughMask && canvas.GetUseScratchLayer();
    CPaintCellNav scratch(held ? canvas.GetLayerManager()->GetFloatingLayer()->GetCellMap() : nullptr);
    CImNav8 mask(held ? canvas.GetStrokeMask() : nullptr);
    CStrokeContext context;
    context.layerCells = &cells;
    context.grain = &grain;
    if (held) {
        context.scratchCells = &scratch;
        context.strokeMask = &mask;
    }
    canvas.BeginUndoStep();
    for (size_t i = 0; i < points.size(); ++i) {
        clock.AdvanceMs(20);
        CStrokePoint p(points[i], 0.8f, 1.0f, 0.0f, 0);
        if (i == 0)
            ASSERT_EQ(tool.StartStroke(&canvas, &context, &p), kNoErr);
        else if (i + 1 < points.size())
            ASSERT_EQ(tool.AddStrokePoint(&canvas, &context, &p, 1), kNoErr);
        else
            ASSERT_EQ(tool.EndStroke(&canvas, &context, &p), kNoErr);
    }
    ASSERT_EQ(canvas.EndUndoStep(), kNoErr);
}

} // namespace stenciltest
