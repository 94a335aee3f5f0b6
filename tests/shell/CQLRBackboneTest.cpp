/*
 * Drives a CQLRBackbone through HandleMessage and checks its answers, its stored state and what it
 * passes on. The last argument tells a command (1) from a query (0), and a query writes its answer
 * through the pointer packed into the int64_t argument. BackboneTest makes a fresh controller and
 * a recording interface for a test, registers both as the process-wide command targets, and sends
 * kMsgInitialise before anything else, since the tools and canvas come from it. The forwarding
 * test builds its own controller instead, whose renderer, tool and interface write into one shared
 * list. The last tests work on painted cells and on the undo steps around them.
 */
#include "shell/CQLRBackbone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "painting/canvas/CCanvas.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "painting/undo/CStrokeContext.h"
#include "platform/Alert.h"
#include "shell/CQLRApp.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TestText.h"
#include "tools/CToolBase.h"
#include "tools/CViewTools.h"

namespace {

// Records the messages that reach it (the interface root's place).
class RecordingTarget : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t, int32_t perform) override
    {
        // Sender and argument are not kept: the argument is often the address of a caller's local,
        // which is gone by the time a test looks.
        received.push_back({id, perform});
        return kNoErr;
    }
    // Matches on the id alone, so a query and a command with the same id both count.
    bool Got(MessageID id) const
    {
        for (const auto& r : received)
            if (r.first == id)
                return true;
        return false;
    }
    // Grows until a test clears it. Entries from SetUp or earlier steps would otherwise spoil a
    // check that a message did not arrive.
    std::vector<std::pair<MessageID, int32_t>> received;
};

// Not owned: points at a local vector of the forwarding test while that runs. Null makes the
// noting classes below record nothing.
std::vector<std::string>* gOrder = nullptr;

// A renderer and a tool that note where a message went, in order.
class NotingRenderer : public CVL3Renderer
{
public:
    // Answers kNoErr without calling CVL3Renderer, so start-up messages end here too; only the
    // probe leaves an entry.
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        if (gOrder && id == kProbe)
            gOrder->push_back("renderer");
        return kNoErr;
    }
    // The one id the three noting classes compare with. Other traffic, such as initialising and
    // tool selection, therefore cannot add to the order.
    static constexpr MessageID kProbe = 0xFF0010F0;
};

class NotingTool : public CMoveTool
{
public:
    // Notes the probe first and then hands the message to CMoveTool, so this stays a working move
    // tool that the controller can select.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (gOrder && id == NotingRenderer::kProbe)
            gOrder->push_back("tool");
        return CMoveTool::HandleMessage(id, sender, arg, perform);
    }
};

class NotingInterface : public fCCmdTarget
{
public:
    // Stands last in the chain. It is reached by a command but not by a query, which the
    // forwarding test shows by sending the probe both ways.
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        if (gOrder && id == NotingRenderer::kProbe)
            gOrder->push_back("interface");
        return kNoErr;
    }
};

// A controller whose renderer and move tool note the forwarding.
class NotingBackbone : public CQLRBackbone
{
protected:
    CVL3Renderer* NewRenderer() override { return new NotingRenderer; }
    // Replaces just the move tool; any other id goes to the base factory, so initialising still
    // gets its full set.
    CToolBase* NewTool(int32_t id) override
    {
        return id == kToolMove ? new NotingTool : CQLRBackbone::NewTool(id);
    }
};

struct BackboneTest : ::testing::Test
{
    void SetUp() override
    {
        // The in-process program run closes the application object for good.
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        ResetBlendKernels();
        // The targets are static and shared by the whole process. They are set before
        // kMsgInitialise so that whatever start-up sends through them finds this fixture's
        // objects.
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&interface);
        ASSERT_EQ(backbone.HandleMessage(kMsgInitialise, nullptr, 0, 1), kNoErr);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, and also when SetUp failed an assertion, so no
        // later test finds targets pointing into a dead fixture.
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    // Makes a painting named Test. The record is a local handed over by address, so the handler's
    // corrections to it are lost here; the error is returned for the caller to assert on.
    error NewPainting(int32_t width, int32_t height)
    {
        CProjectInfo info;
        info.width = width;
        info.height = height;
        info.name = u"Test";
        return backbone.HandleMessage(kMsgNewProject, nullptr, MessageArg(&info), 1);
    }

    // Members are destroyed in reverse order, so the controller goes before the interface it
    // reports to.
    RecordingTarget interface;
    CQLRBackbone backbone;
};

} // namespace

// Checks the tool list against kToolOrder position by position, so a tool added or moved in one of
// them fails at its index.
TEST_F(BackboneTest, InitialiseMakesTheFifteenToolsInOrderAndNoCurrentTool)
{
    const fCArray<CToolBase*>& tools = backbone.GetTools();
    ASSERT_EQ(tools.count, 15);
    for (int32_t i = 0; i < tools.count; ++i)
        EXPECT_EQ(tools[i]->GetToolID(), CQLRBackbone::kToolOrder[i]) << i;
    EXPECT_EQ(CQLRBackbone::kToolOrder[7], kToolGlitterGun);
    // An id constant need not have a tool: kToolSmudge has none. A later test uses it as the
    // missing tool.
    EXPECT_EQ(backbone.FindTool(kToolSmudge), nullptr);
    EXPECT_EQ(backbone.CreateTool(4899), nullptr);
    EXPECT_EQ(backbone.GetCurrentTool(), nullptr);
    ASSERT_NE(backbone.GetCanvas(), nullptr);
    // The canvas shares the eraser object of the tool list; it does not get one of its own.
    EXPECT_EQ(backbone.GetCanvas()->GetEraserTool(), backbone.FindTool(kToolEraser));
    EXPECT_NE(backbone.GetRenderer(), nullptr);
    // A second start-up replaces the canvas and keeps the tools.
    ASSERT_EQ(backbone.HandleMessage(kMsgInitialise, nullptr, 0, 1), kNoErr);
    // Still 15 and not 30: the second start-up must not append another set.
    EXPECT_EQ(backbone.GetTools().count, 15);
}

// View tools answer 1 whatever they are asked, even for a dab spacing at size 3. The three lines
// after the loop show that IsCleanable does differ between the painting tools.
TEST_F(BackboneTest, ViewToolsPaintNothingAndMeasureOne)
{
    for (int32_t id : {kToolMove, kToolRotate, kToolZoom}) {
        CToolBase* tool = backbone.FindTool(id);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetMinSize(), 1.0f);
        EXPECT_EQ(tool->GetMaxSize(), 1.0f);
        EXPECT_EQ(tool->GetDabSpacing(3.0f), 1.0f);
        EXPECT_EQ(tool->IsCleanable(), 0);
    }
    EXPECT_EQ(backbone.FindTool(kToolOilBrush)->IsCleanable(), 1);
    EXPECT_EQ(backbone.FindTool(kToolPaintRoller)->IsCleanable(), 1);
    EXPECT_EQ(backbone.FindTool(kToolPencil)->IsCleanable(), 0);
}

TEST_F(BackboneTest, ChoosingAToolCarriesTheLastPointAndAMissingToolIsReported)
{
    CapturedAlerts alerts;
    ASSERT_EQ(backbone.HandleMessage(kMsgSelectTool, nullptr, kToolPencil, 1), kNoErr);
    ASSERT_EQ(backbone.GetCurrentTool(), backbone.FindTool(kToolPencil));
    // No tool was chosen before the pencil, so there is no point to carry over and a last point
    // with pressure 1 is expected.
    EXPECT_EQ(backbone.GetCurrentTool()->GetLastStrokePoint().pressure, 1.0f);
    // A recognisable point on the pencil: if chalk then reports x as 12, the point was taken over
    // from the previous tool.
    backbone.GetCurrentTool()->SetLastStrokePoint(CStrokePoint(12.0f, 34.0f, 0.5f, 0.0f, 0.0f, 0));
    ASSERT_EQ(backbone.HandleMessage(kMsgSelectTool, nullptr, kToolChalk, 1), kNoErr);
    EXPECT_EQ(backbone.GetCurrentTool()->GetLastStrokePoint().x, 12.0f);
    EXPECT_EQ(backbone.GetCanvas()->GetCurrentTool(), backbone.GetCurrentTool());
    int32_t id = 0;
    backbone.HandleMessage(kMsgCurrentToolID, nullptr, MessageArg(&id), 0);
    EXPECT_EQ(id, kToolChalk);
    EXPECT_TRUE(alerts.texts.empty());

    // The two successful selections may have left kMsgSelectTool in the record, which would defeat
    // the last check.
    interface.received.clear();
    // A missing tool still returns kNoErr. The failure shows in the alert, in the current tool
    // becoming null and in the message not being passed on, so callers cannot rely on the return
    // value.
    EXPECT_EQ(backbone.HandleMessage(kMsgSelectTool, nullptr, kToolSmudge, 1), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], u"Backbone failed to pick up the requested tool.");
    EXPECT_EQ(backbone.GetCurrentTool(), nullptr);
    EXPECT_FALSE(interface.Got(kMsgSelectTool));
}

TEST_F(BackboneTest, SwatchesGrowToTheIndexWithinTheirLimit)
{
    CSwatchInfo record(fCString(u"Sky"));
    // Index 10 in an empty list makes 11 entries: 0 to 9 are fillers with colour 0x00FFFFFF and
    // the name %%, and the record lands in the last.
    record.mIndex = 10;
    record.mColour = CPixel(0xFF3366CCu);
    ASSERT_EQ(backbone.HandleMessage(kMsgSwatch, nullptr, MessageArg(&record), 1), kNoErr);
    CSwatchList& list = backbone.GetSwatchList();
    ASSERT_EQ(list.GetCount(), 11);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(uint32_t(list[i]->mColour), 0x00FFFFFFu) << i;
        EXPECT_EQ(Text(list[i]->mName), u"%%") << i;
    }
    EXPECT_EQ(uint32_t(list[10]->mColour), 0xFF3366CCu);
    int32_t used = 0;
    backbone.HandleMessage(kMsgSwatchesUsed, nullptr, MessageArg(&used), 0);
    // Fillers do not count as used: 11 entries, 1 used.
    EXPECT_EQ(used, 1);

    // -1 appends and tells where; an index from a file past the limit changes nothing.
    record.mIndex = -1;
    ASSERT_EQ(backbone.SetSwatch(&record), kNoErr);
    // The position is written back into the caller's record: 11 entries occupied 0 to 10, so the
    // new one is 11 and the count becomes 12.
    EXPECT_EQ(record.mIndex, 11);
    // The limit itself is the first index refused. The largest int32_t is tried too, because index
    // + 1 would overflow when working out the new size.
    for (int32_t index : {CQLRBackbone::kMaxSwatchSlots, 0x7FFFFFFF}) {
        record.mIndex = index;
        EXPECT_EQ(backbone.HandleMessage(kMsgSwatch, nullptr, MessageArg(&record), 1), kErrBadParam);
        EXPECT_EQ(list.GetCount(), 12);
    }
    // Only -1 means append. Another negative index is accepted without an error and changes
    // nothing.
    record.mIndex = -2;
    EXPECT_EQ(backbone.SetSwatch(&record), kNoErr);
    EXPECT_EQ(list.GetCount(), 12);

    // The record starts with another name, so the check proves the query overwrote it. Index 40
    // lies past the 12 entries and reads as a filler.
    CSwatchInfo read(fCString(u"x"));
    read.mIndex = 40;
    ASSERT_EQ(backbone.HandleMessage(kMsgSwatch, nullptr, MessageArg(&read), 0), kNoErr);
    EXPECT_EQ(uint32_t(read.mColour), 0x00FFFFFFu);
    EXPECT_EQ(Text(read.mName), u"%%");
}

// The swatch file messages carry a whole swatch file on the open stream: without the
// header text nothing is written; a stream of another kind leaves the list as it was
// and tells the interface nothing.
TEST_F(BackboneTest, SwatchFileMessagesReadAndWriteWholeFiles)
{
    CSwatchInfo record(fCString(u"Sky"));
    record.mColour = CPixel(0xFF3366CCu);
    ASSERT_EQ(backbone.SetSwatch(&record), kNoErr);
    // The file's lines are the format's own: it saves with no string table loaded.
    fCMemFile written;
    // The message argument carries a bare address without its type, so the conversion to fCStream*
    // is made here, before packing.
    fCStream* out = &written;
    EXPECT_EQ(backbone.HandleMessage(kMsgSaveSwatches, nullptr, MessageArg(out), 1), kNoErr);
    EXPECT_GT(written.GetSize(), 0);
    // The list is emptied so that the Sky entry found afterwards can only have come from the
    // stream. The test does not rewind the stream between saving and loading.
    ASSERT_EQ(backbone.HandleMessage(kMsgRemoveSwatch, nullptr, -1, 1), kNoErr);
    ASSERT_EQ(backbone.GetSwatchList().GetCount(), 0);
    ASSERT_EQ(backbone.HandleMessage(kMsgLoadSwatches, nullptr, MessageArg(out), 1), kNoErr);
    ASSERT_EQ(backbone.GetSwatchList().GetCount(), 1);
    EXPECT_EQ(Text(backbone.GetSwatchList()[0]->mName), u"Sky");
    EXPECT_TRUE(interface.Got(kMsgSwatchesLoaded));

    fCMemFile junk;
    ASSERT_EQ(junk.WriteString(fCString(u"Not a swatch file"), 1), kNoErr);
    fCStream* in = &junk;
    // The successful load above left kMsgSwatchesLoaded in the record; without clearing it the
    // last check would fail.
    interface.received.clear();
    EXPECT_EQ(backbone.HandleMessage(kMsgLoadSwatches, nullptr, MessageArg(in), 1), kErrInvalidFile);
    ASSERT_EQ(backbone.GetSwatchList().GetCount(), 1);
    EXPECT_EQ(uint32_t(backbone.GetSwatchList()[0]->mColour), 0xFF3366CCu);
    EXPECT_FALSE(interface.Got(kMsgSwatchesLoaded));
}

TEST_F(BackboneTest, NewProjectClampsItsRecordAndClearsModified)
{
    CProjectInfo info;
    info.width = 40000;
    info.height = 60;
    info.resolution = 5.0f;
    info.name = u"Wide";
    // Set beforehand, so that the 0 read below shows the message cleared it.
    backbone.GetProjectInfo().modified = 1;
    ASSERT_EQ(backbone.HandleMessage(kMsgNewProject, nullptr, MessageArg(&info), 1), kNoErr);
    // The limits are written back into the caller's record as well as the stored one: width 40000
    // becomes 32000 and resolution 5 becomes 10.
    EXPECT_EQ(info.width, 32000);
    EXPECT_EQ(info.resolution, 10.0f);
    EXPECT_EQ(backbone.GetProjectInfo().width, 32000);
    EXPECT_EQ(backbone.GetProjectInfo().resolution, 10.0f);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
    EXPECT_EQ(backbone.GetCanvas()->GetWidth(), 32000);
    EXPECT_TRUE(interface.Got(kMsgNewProjectMade));
    EXPECT_TRUE(interface.Got(kMsgDocumentStateChanged));
}

// One message id both sets and reads the resolution, depending on the last argument. The stored
// range is 10 to 6000: 6000.5 is cut to 6000 and 3 is raised to 10.
TEST_F(BackboneTest, WordAndFloatSettingsClampAsTheyAreStored)
{
    struct Case
    {
        float sent;
        float stored;
    };
    for (const Case& c :
         {Case{6000.5f, 6000.0f}, Case{10.0f, 10.0f}, Case{3.0f, 10.0f}, Case{300.0f, 300.0f}}) {
        float value = c.sent;
        backbone.HandleMessage(kMsgSetResolution, nullptr, MessageArg(&value), 1);
        float answer = 0;
        backbone.HandleMessage(kMsgSetResolution, nullptr, MessageArg(&answer), 0);
        EXPECT_EQ(answer, c.stored) << c.sent;
    }
    EXPECT_EQ(backbone.GetProjectInfo().modified, 1);

    // Gives the first case something to drop: -3 is stored as 0, which empties the list. Raising
    // the maximum to 100 afterwards must not bring the entry back.
    backbone.AddRecentFile(fCString(u"/a"));
    for (const auto& [sent, stored] : {std::pair{-3, 0}, std::pair{250, 100}, std::pair{7, 7}}) {
        int32_t value = sent;
        backbone.HandleMessage(kMsgRecentMaximum, nullptr, MessageArg(&value), 1);
        EXPECT_EQ(backbone.GetRecentMaximum(), stored);
    }
    EXPECT_EQ(backbone.GetRecentFiles().count, 0);
}

TEST_F(BackboneTest, RecentDocumentsCompareExactlyAndIgnoreEmptyPaths)
{
    backbone.SetRecentMaximum(3);
    for (const char16_t* path : {u"/p/A.vlm", u"/p/a.vlm", u" /p/b.vlm\t", u"", u"  \r\n"})
        backbone.AddRecentFile(fCString(path));
    // A reference to the live list, so the checks further down see later additions and removals
    // without fetching it again.
    const fCArray<fCString>& list = backbone.GetRecentFiles();
    ASSERT_EQ(list.count, 3);
    // Newest first. Of five paths three are kept: case makes A.vlm and a.vlm different, the ends
    // of b.vlm are trimmed, and the two blank ones are dropped.
    EXPECT_EQ(Text(list[0]), u"/p/b.vlm");
    EXPECT_EQ(Text(list[1]), u"/p/a.vlm");
    EXPECT_EQ(Text(list[2]), u"/p/A.vlm");
    // A path already listed moves to the front instead of being added twice, giving A, b, a.
    // Adding c then pushes out a, the oldest, and leaves c, A, b.
    backbone.AddRecentFile(fCString(u"/p/A.vlm"));
    EXPECT_EQ(Text(list[0]), u"/p/A.vlm");
    EXPECT_EQ(list.count, 3);
    backbone.AddRecentFile(fCString(u"/p/c.vlm"));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(Text(list[2]), u"/p/b.vlm");

    // The trailing space is deliberate: forgetting trims the path just as adding does, or this
    // would match nothing.
    fCString forget(u"/p/b.vlm ");
    backbone.HandleMessage(kMsgForgetDocument, nullptr, MessageArg(&forget), 1);
    EXPECT_EQ(list.count, 2);
    sRecentEntry entry;
    // Past the two entries left. The answer must be an empty path, not the caller's old text.
    entry.index = 7;
    entry.path = u"stale";
    backbone.HandleMessage(kMsgRecentEntry, nullptr, MessageArg(&entry), 0);
    EXPECT_TRUE(entry.path.IsEmpty());
}

TEST_F(BackboneTest, QueriesStopAfterTheToolAndCommandsReachTheInterface)
{
    interface.received.clear();
    int32_t modified = -1;
    EXPECT_EQ(backbone.HandleMessage(kMsgModified, nullptr, MessageArg(&modified), 0), kNoErr);
    EXPECT_EQ(modified, 0);
    // A command the controller deals with itself: it sets the modified flag and, as the empty
    // record below shows, does not go on to the interface.
    EXPECT_EQ(backbone.HandleMessage(kMsgDocumentModified, nullptr, 0, 1), kNoErr);
    backbone.HandleMessage(kMsgModified, nullptr, MessageArg(&modified), 0);
    EXPECT_EQ(modified, 1);
    EXPECT_TRUE(interface.received.empty());

    // An id the controller has no use for shows the plain forwarding rule: as a query it stops
    // short of the interface, as a command it arrives there.
    const MessageID unknown = 0xFF0010F1;
    backbone.HandleMessage(unknown, nullptr, 0, 0);
    EXPECT_FALSE(interface.Got(unknown));
    backbone.HandleMessage(unknown, nullptr, 0, 1);
    EXPECT_TRUE(interface.Got(unknown));

    // The command message only lists a download's command lines; with no download
    // there is nothing to list, and the command goes on.
    interface.received.clear();
    EXPECT_EQ(backbone.HandleMessage(kMsgUpdateCommand, nullptr, 1, 1), kNoErr);
    EXPECT_TRUE(interface.Got(kMsgUpdateCommand));
}

// Uses no fixture because it needs its own controller and interface types, so it must set and
// clear the shared targets itself.
TEST(BackboneForwarding, GoesToRendererToolThenInterfaceInOrder)
{
    ASSERT_FALSE(gQLRApp.IsClosing());
    std::vector<std::string> order;
    gOrder = &order;
    NotingInterface interface;
    NotingBackbone backbone;
    fCCmdTarget::SetDocumentTarget(&backbone);
    fCCmdTarget::SetInterfaceTarget(&interface);
    ASSERT_EQ(backbone.HandleMessage(kMsgInitialise, nullptr, 0, 1), kNoErr);
    // The probe goes to the current tool, and initialising leaves none chosen. Without this
    // selection the middle entry would be missing.
    ASSERT_EQ(backbone.HandleMessage(kMsgSelectTool, nullptr, kToolMove, 1), kNoErr);
    backbone.HandleMessage(NotingRenderer::kProbe, nullptr, 0, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"renderer", "tool", "interface"}));
    order.clear();
    backbone.HandleMessage(NotingRenderer::kProbe, nullptr, 0, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"renderer", "tool"}));
    // Reset before the local vector is destroyed, as the pointer outlives this test.
    gOrder = nullptr;
    fCCmdTarget::SetDocumentTarget(nullptr);
    fCCmdTarget::SetInterfaceTarget(nullptr);
}

namespace {

// The colour of the cell (0 where no tile holds it).
uint32_t CellColour(CCanvas& canvas, int32_t x, int32_t y)
{
    // Reads the bottom of the stack, index 0, which is also the layer the undo test paints on.
    auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
    CPaintCellNav nav(layer->GetCellMap());
    nav.MoveTo(x, y);
    const CPaintCell* cell = nav.GetCell();
    return cell ? cell->colour.value : 0u;
}

} // namespace

// Undo and redo asked for while a stroke is laid wait for its end: meanwhile
// nothing changes and the painting is not marked changed; then they run in the
// order asked, an undo taking back the stroke itself.
TEST_F(BackboneTest, UndoAndRedoDuringAStrokeRunWhenItEnds)
{
    // The values index the looks array at the end of the test, so both must keep the same order.
    enum Look
    {
        kBlank,  // no stroke left
        kFirst,  // the stroke before
        kStroke, // the stroke laid while asking
    };
    const struct
    {
        const char* name;
        const char* asked; // u undo, r redo
        bool paints;       // the stroke lays paint
        bool redoTail;     // a stroke undone before, which redo could bring back
        Look after;
        int32_t modified;
        int32_t canRedo;
    } cases[] = {
        {"nothing asked", "", true, false, kStroke, 0, 0},
        {"undo", "u", true, false, kFirst, 1, 1},
        {"undo twice", "uu", true, false, kBlank, 1, 1},
        {"undo then redo", "ur", true, false, kStroke, 1, 0},
        {"redo, the stroke dropping what could be redone", "r", true, true, kStroke, 0, 0},
        {"undo of a stroke that paints nothing", "u", false, false, kFirst, 0, 0},
    };
    // Starts from -1, which no flag uses, so a query that nobody answers shows up as a failure.
    auto query = [&](MessageID id) {
        int32_t value = -1;
        backbone.HandleMessage(id, nullptr, MessageArg(&value), 0);
        return value;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(NewPainting(64, 64), kNoErr);
        // Canvas and layer are looked up after NewPainting in each round, so nothing from the
        // previous case's painting is used.
        CCanvas& canvas = *backbone.GetCanvas();
        auto* layer = static_cast<CLayer*>(canvas.GetLayerManager()->GetLayer(0));
        // A stroke through the canvas's undo step as the input router lays one, with
        // the requests made while its step is open.
        auto stroke = [&](uint32_t colour, bool paint, const char* asked) {
            // Covers cells 10 to 19 both ways, so the cell at (15, 15) that the checks read lies
            // inside. A failed ASSERT in this lambda leaves only the lambda, not the test.
            const fCRect rect(10, 10, 20, 20);
            CPaintCellNav nav(layer->GetCellMap());
            CStrokeContext context;
            context.layerCells = &nav;
            canvas.BeginUndoStep();
            if (paint) {
                // Has to come before the cells are written: it keeps the old contents that undo
                // puts back. A stroke that paints nothing skips it, and its step ends with nothing
                // to take back.
                ASSERT_EQ(canvas.SaveUndoRegion(context, rect), kNoErr);
                CPaintCell cell{};
                cell.colour = CPixel(colour);
                cell.thickness = 40;
                for (int32_t y = rect.top; y < rect.bottom; ++y) {
                    // Positions once for each row; the inner loop relies on SetCell moving on to
                    // the next cell.
                    nav.MoveTo(rect.left, y);
                    for (int32_t x = rect.left; x < rect.right; ++x)
                        nav.SetCell(&cell);
                }
            }
            // The navigator lets go of its cells before CellColour reads them through another one
            // and before the step is closed.
            nav.Release();
            for (const char* a = asked; *a; ++a) {
                // The colour while the step is open. A request must leave it alone, whether or not
                // this stroke has painted.
                const uint32_t shown = CellColour(canvas, 15, 15);
                interface.received.clear();
                ASSERT_EQ(backbone.HandleMessage(*a == 'u' ? kMsgUndo : kMsgRedo, nullptr, 0, 1), kNoErr);
                EXPECT_EQ(CellColour(canvas, 15, 15), shown);
                EXPECT_EQ(query(kMsgModified), 0);
                EXPECT_FALSE(interface.Got(kMsgUndo) || interface.Got(kMsgRedo));
                // Undo is offered (it takes the stroke back); redo is not (the stroke
                // drops what could be redone).
                EXPECT_EQ(query(kMsgCanUndo), 1);
                EXPECT_EQ(query(kMsgCanRedo), 0);
            }
            // The waiting requests run as the step closes. For "uu" the first undo takes back this
            // stroke and the second the one before it, leaving the cell blank.
            ASSERT_EQ(canvas.EndUndoStep(), kNoErr);
        };
        stroke(0xFF2040C0u, true, "");
        if (c.redoTail) {
            // This second stroke is undone at once, so there is something to redo when the
            // measured stroke begins; that stroke then discards it.
            stroke(0xFF20C040u, true, "");
            ASSERT_EQ(backbone.HandleMessage(kMsgUndo, nullptr, 0, 1), kNoErr);
            ASSERT_EQ(query(kMsgCanRedo), 1);
        }
        // Read after any undone stroke is gone, so it is the colour of the first stroke in every
        // case.
        const uint32_t first = CellColour(canvas, 15, 15);
        // Sent as a command, this writes 0 into the modified flag. The strokes and the undo above
        // may have set it, and the checks need to start from unmodified.
        int32_t clean = 0;
        backbone.HandleMessage(kMsgModified, nullptr, MessageArg(&clean), 1);
        stroke(0xFFC02020u, c.paints, c.asked);
        // Indexed by Look. When the last stroke lays no paint, the cell keeps the first stroke's
        // colour, so the third entry falls back to it.
        const uint32_t looks[] = {0, first, c.paints ? 0xFFC02020u : first};
        EXPECT_EQ(CellColour(canvas, 15, 15), looks[c.after]);
        EXPECT_EQ(query(kMsgModified), c.modified);
        EXPECT_EQ(query(kMsgCanRedo), c.canRedo);
    }
}

// A paper change from the paper controls is one undo step: undo gives the layer its
// paper back, redo the new one.
TEST_F(BackboneTest, PaperChangeIsOneUndoStep)
{
    ASSERT_EQ(NewPainting(64, 64), kNoErr);
    auto* layer = static_cast<CLayer*>(backbone.GetCanvas()->GetLayerManager()->GetLayer(0));
    CCanvasInfo paper;
    // This message takes its record in the sender parameter and leaves the argument 0. The query
    // fills in the present settings, so that changing one field and sending the record back alters
    // only the paper colour.
    ASSERT_EQ(backbone.HandleMessage(kMsgPaperSettings, &paper, 0, 0), kNoErr);
    const uint32_t before = uint32_t(layer->GetPaperColour());
    paper.paperColour = CPixel(0xFF40C0F0u);
    // If the new colour equalled the old one, the undo and redo checks below would pass without
    // proving anything.
    ASSERT_NE(uint32_t(paper.paperColour), before);
    ASSERT_EQ(backbone.HandleMessage(kMsgPaperSettings, &paper, 0, 1), kNoErr);
    EXPECT_EQ(uint32_t(layer->GetPaperColour()), 0xFF40C0F0u);
    ASSERT_EQ(backbone.HandleMessage(kMsgUndo, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(uint32_t(layer->GetPaperColour()), before);
    ASSERT_EQ(backbone.HandleMessage(kMsgRedo, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(uint32_t(layer->GetPaperColour()), 0xFF40C0F0u);
}
