#include <gtest/gtest.h>

#include "Fennik/Files/fCMemFile.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/document/PaintingDocument.h"
#include "painting/view/CCanvasView.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/stencils/StencilTestSupport.h"

using namespace stenciltest;

namespace {

// The controller's part in stencil undo: the canvas's stencil hooks ask the manager by
// identifier, and the record requests go into the real history.
class StencilHost : public canvastest::FakeHost, public CStencilHost
{
public:
    void SnapStrokeStart(fCRPoint&) override {}
    bool SnapStrokeSegment(const fCRPoint&, fCArray<fCRPoint>&) override { return false; }
    error AddStencilFromSource(int32_t, uint32_t) override { return kErrBadParam; }
    int32_t GetStencilCount() override { return stencils->GetFrisketCount(); }
    uint32_t GetStencilID(int32_t index) override
    {
        const CFrisketWidget* s = stencils->GetFrisket(index);
        return s ? uint32_t(s->GetIdentifier()) : 0;
    }
    error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) override
    {
        return stencils->SaveFrisketById(int32_t(id), stream, flag);
    }
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override
    {
        return stencils->LoadFrisketById(int32_t(id), stream, length);
    }
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override
    {
        const int32_t identifier = int32_t(id);
        return stencils->BuildFrisket(stream, length, &identifier, nullptr);
    }
    error RemoveStencil(uint32_t id) override { return stencils->RemoveFrisketById(int32_t(id)); }

    CVL3FrisketManager* stencils = nullptr;
};

class UndoRecorder : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        const auto* s = MessageArgPointer<CFrisketWidget>(arg);
        if (!perform || !history)
            return kNoErr;
        if (id == kMsgRecordStencil && s)
            return history->RecordFrisket(uint32_t(s->GetIdentifier()));
        if (id == kMsgRecordStencils || id == kMsgRecordAllStencils)
            return history->RecordFriskets(s ? uint32_t(s->GetIdentifier()) : 0xFFFFFFFFu,
                                           id == kMsgRecordAllStencils);
        return kNoErr;
    }
    CQLRUndoManager* history = nullptr;
};

struct Pose
{
    fCRPoint centre;
    float rotation;
    int32_t id;
    bool operator==(const Pose&) const = default;
};

struct StencilUndoTest : ::testing::Test
{
    RulerResources resources;
    StencilHost host;
    CCanvas canvas;
    CCanvasView cview{canvas};
    CBackdrop* root = new CBackdrop;
    CWidget* view = new CWidget;
    CVL3FrisketManager manager;
    CQLRUndoManager history;
    UndoRecorder recorder;

    void SetUp() override
    {
        ASSERT_FALSE(undotest::RuntimeBase().empty());
        host.stencils = &manager;
        canvas.SetHost(&host);
        gStencilHost = &host;
        ASSERT_EQ(canvas.Initialise(), kNoErr);
        root->SetSize(600, 400, 0);
        root->SetVisible(1, 0);
        view->SetVisible(1, 0);
        view->SetID(5);
        root->AddChild(view, 0);
        view->SetSize(600, 400, 0);
        ASSERT_EQ(cview.AttachView(view), kNoErr);
        ASSERT_EQ(canvas.NewCanvas(canvastest::Project(400, 300)), kNoErr);
        manager.SetCanvas(&canvas);
        manager.SetView(view);
        ASSERT_EQ(history.Initialise(400, 300, &canvas), kNoErr);
        recorder.history = &history;
        fCCmdTarget::SetDocumentTarget(&recorder);
    }
    void TearDown() override
    {
        fCCmdTarget::SetDocumentTarget(nullptr);
        gStencilHost = nullptr;
        history.Clear();
        delete root;
    }

    Pose Now() const
    {
        const CFrisketWidget* s = manager.GetFrisket(0);
        return s ? Pose{s->GetCentre(), s->GetRotation(), s->GetIdentifier()} : Pose{{0, 0}, -1.0f, -1};
    }
};

TEST_F(StencilUndoTest, PlaceMoveAndDeleteUndoAndRedo)
{
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksPaint, fCPoint(300, 200));
    ASSERT_NE(s, nullptr);
    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencil, nullptr, MessageArg(s));
    const Pose placed = Now();

    fCCmdTarget::SendToDocumentTarget(kMsgRecordStencils, nullptr, MessageArg(s));
    s->SetCentre({40.0f, -25.0f}, 0);
    s->SetRotation(0.2f, 0, 1);
    const Pose moved = Now();
    ASSERT_NE(moved, placed);

    manager.HandleMessage(kMsgDeleteStencil, nullptr, MessageArg(s), 1);
    ASSERT_EQ(manager.GetFrisketCount(), 0);
    const Pose none = Now();

    const Pose undone[] = {moved, placed, none};
    for (const Pose& expected : undone) {
        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_EQ(Now(), expected);
        EXPECT_LE(manager.GetFrisketCount(), 1);
    }
    const Pose redone[] = {placed, moved, none};
    for (const Pose& expected : redone) {
        ASSERT_EQ(history.ApplyStep(0), kNoErr);
        EXPECT_EQ(Now(), expected);
    }
}

TEST_F(StencilUndoTest, ADocumentsStencilItemBringsTheRulerBack)
{
    CFrisketWidget* s = manager.CreateFrisket(nullptr, kFrisketMasksAndGuides, fCPoint(200, 150));
    ASSERT_NE(s, nullptr);
    s->SetRotation(0.35f, 0, 1);
    fCMemFile file;
    ASSERT_EQ(s->Save(&file, 1), kNoErr);
    const Pose saved = Now();
    manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    ASSERT_EQ(manager.GetFrisketCount(), 0);

    file.SetFilePos(0);
    sDocumentItemStream item{&file, file.GetSize()};
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&item), 1), kNoErr);
    ASSERT_EQ(manager.GetFrisketCount(), 1);
    EXPECT_EQ(Now().centre, saved.centre);
    EXPECT_EQ(Now().rotation, saved.rotation);
    EXPECT_EQ(manager.GetFrisket(0)->GetMode(), kFrisketMasksAndGuides);
    EXPECT_TRUE(manager.GetFrisket(0)->IsVisible());

    // With a stencil there, or from a record of another kind, nothing is made.
    file.SetFilePos(0);
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&item), 1), kNoErr);
    EXPECT_EQ(manager.GetFrisketCount(), 1);
    manager.HandleMessage(kMsgCanvasReplacing, nullptr, 0, 1);
    CFrisketWidget other;
    fCMemFile otherFile;
    ASSERT_EQ(other.Save(&otherFile, 1), kNoErr); // kind -1
    otherFile.SetFilePos(0);
    sDocumentItemStream otherItem{&otherFile, otherFile.GetSize()};
    ASSERT_EQ(manager.HandleMessage(kMsgReadStencils, nullptr, MessageArg(&otherItem), 1), kNoErr);
    EXPECT_EQ(manager.GetFrisketCount(), 0);
}

} // namespace
