// Every value a painting document carries, set every way the program sets it, at the
// ends of its range, just past them, far past them, NaN and the infinities: the value
// held is one a document may carry, and the painting saved to a file opens again
// holding it. A value held outside would make a save the reader refuses whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "painting/canvas/CCanvas.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TempFolder.h"
#include "tools/CToolBase.h"

namespace {

// Values travel through the table as doubles whatever type the program takes. A double holds each
// int32, uint32 and float exactly, so nothing is rounded before a row converts it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kIntMin = double(INT32_MIN), kIntMax = double(INT32_MAX);
constexpr float kLargest = std::numeric_limits<float>::max();
// String ids, held as doubles so that the lists below can step one before the first name and one
// past the last.
constexpr double kBlendNames = double(kStrBlendModeNames), kPassThroughName = double(kStrPassThroughName);
constexpr double kCombineNames = double(kStrHeightCombineNames);

// The ranges of the values, as the reader of documents takes them.
enum class eRange
{
    kResolution, // 10..6000
    kUnit,       // 0..3; another is pixels (0)
    kColour,     // opaque
    kTool,       // one of the fifteen; another selects none
    kShown,      // 0 hides, 1 shows, 2 toggles; another changes nothing
    kFlag,       // 0 or 1; another is 1
    kPlacement,  // 0..4; another is the default 1
    kFraction,   // 0..1; NaN is 0
    kOffset,     // -2^24..2^24
    kBlend,      // 0..26
    kCombine,    // 0..2
    kPaper,      // finite; NaN is 0, an infinity the largest float of its sign
    kLevel,      // a paper level, taken as level / 255 in 0..1
    kVisible,    // a float, visible unless 0
    kBlendName,  // a name's string id; another changes nothing
    kCombineName,
    kName,      // a name of that many units; at most 250 are kept
    kLayerIndex // the current layer, of one
};

// The inputs for one range; each row of that range is run once with each of them. The result
// expected for an input comes from Held under the same eRange, so the two switches have to be
// changed together.
std::vector<double> Values(eRange range)
{
    switch (range) {
    case eRange::kResolution:
        // 9.99 and 6000.01 sit just outside the two ends. NaN needs an entry of its own because it
        // is neither below nor above a limit.
        return {10, 6000, 9.99, 6000.01, -1e9, 1e9, kNaN, kInf, -kInf};
    case eRange::kUnit:
        return {0, 3, -1, 4, kIntMin, kIntMax};
    case eRange::kColour:
        return {double(0xFF112233u), double(0x00112233u), double(0x7F445566u), 0};
    case eRange::kTool:
        // 4907 lies between the ends but is no tool, which is why the sixteen numbers from 4900 to
        // 4915 give fifteen tools.
        return {4900, 4915, 4899, 4907, 4916, -1, kIntMax};
    case eRange::kShown:
        return {0, 1, 2, 3, -1, kIntMin, kIntMax};
    case eRange::kFlag:
        return {0, 1, 2, -1, kIntMin, kIntMax};
    case eRange::kPlacement:
        return {0, 4, -1, 5, 1000, kIntMin, kIntMax};
    case eRange::kFraction:
        return {0, 1, -0.001, 1.001, -1000, 1000, kNaN, kInf, -kInf};
    case eRange::kOffset:
        return {16777216, -16777216, 16777217, -16777217, kIntMin, kIntMax};
    case eRange::kBlend:
        return {0, 26, -1, 27, kIntMin, kIntMax};
    case eRange::kCombine:
        return {0, 2, -1, 3, kIntMin, kIntMax};
    case eRange::kPaper:
        return {0, 1, -1, 1e30, -1e30, kLargest, -kLargest, kNaN, kInf, -kInf};
    case eRange::kLevel:
        return {0, 255, 256, -1, kIntMin, kIntMax};
    case eRange::kVisible:
        return {0, 1, 2, 0.5, kNaN, kInf, -kInf};
    case eRange::kBlendName:
        // The id before the first name, the first and the last of the 26 names, the id after them,
        // and the pass-through name.
        return {kBlendNames - 1, kBlendNames, kBlendNames + 25, kBlendNames + 26, kPassThroughName};
    case eRange::kCombineName:
        return {kCombineNames - 1, kCombineNames, kCombineNames + 2, kCombineNames + 3};
    case eRange::kName:
        return {0, 250, 251, 1000};
    case eRange::kLayerIndex:
        return {0, 1, -1, kIntMin, kIntMax};
    }
    // A range without a case gets an empty list, and the test then runs none of its rows, so a new
    // range needs its list above.
    return {};
}

// The value held after v is set on a new painting (its blend mode and height combine
// 0, its tracing image hidden), written from the ranges above.
double Held(eRange range, double v)
{
    // NaN fails both comparisons and comes back unchanged, so the cases whose lists hold NaN test
    // for it before they clamp.
    const auto clamp = [](double x, double low, double high) { return x < low ? low : x > high ? high : x; };
    // The value as a setter taking a float receives it. The expectation has to start from the same
    // rounding, or an exact comparison with the getter could fail.
    const float f = float(v);
    switch (range) {
    case eRange::kResolution:
        return std::isnan(f) ? 10.0 : double(float(clamp(f, 10, 6000)));
    case eRange::kUnit:
        return v >= 0 && v <= 3 ? v : 0;
    case eRange::kColour:
        // Only the alpha byte changes: 0x00112233 is expected as 0xFF112233, and 0 as 0xFF000000.
        return double(uint32_t(v) | 0xFF000000u);
    case eRange::kTool:
        return v >= 4900 && v <= 4915 && v != 4907 ? v : 0;
    case eRange::kShown:
        // The row hides the picture before it sends v, so the toggle 2 ends at 1, while 3 and -1
        // leave it at 0.
        return v == 1 || v == 2 ? 1 : 0;
    case eRange::kFlag:
        return v != 0 ? 1 : 0;
    case eRange::kPlacement:
        return v >= 0 && v <= 4 ? v : 1;
    case eRange::kFraction:
        return std::isnan(f) ? 0.0 : double(float(clamp(f, 0, 1)));
    case eRange::kOffset:
        // Clamps v and not f: as a float, 16777217 would already have become 16777216, and the
        // step past the end would go untested.
        return clamp(v, -16777216, 16777216);
    case eRange::kBlend:
        return clamp(v, 0, 26);
    case eRange::kCombine:
        return clamp(v, 0, 2);
    case eRange::kPaper:
        return std::isnan(f) ? 0.0 : double(float(clamp(f, -kLargest, kLargest)));
    case eRange::kLevel:
        // Level 256 gives 256 / 255, about 1.004, which is cut to 1; level -1 gives a small
        // negative number, which becomes 0.
        return double(float(clamp(float(int32_t(v)) / 255.0f, 0, 1)));
    case eRange::kVisible:
        // NaN compares unequal to 0 and so counts as visible, as 0.5 and the infinities do.
        return f != 0.0f ? 1 : 0;
    case eRange::kBlendName:
        // The id kBlendNames + 25 gives mode 25. The next id is no name and leaves the 0 of a new
        // layer, although mode 26 can be set by number through SetBlendMode.
        return v >= kBlendNames && v < kBlendNames + 26 ? v - kBlendNames : 0;
    case eRange::kCombineName:
        return v >= kCombineNames && v < kCombineNames + 3 ? v - kCombineNames : 0;
    case eRange::kName:
        return std::min(v, 250.0);
    case eRange::kLayerIndex:
        // The painting has a single layer, so whatever index is asked for, the current one stays
        // 0.
        return 0;
    }
    // NaN equals nothing, not even itself, so a range that has values but no rule here fails in
    // each of its cases.
    return kNaN;
}

// The functions of Rows reach into this fixture from outside, so its members are public. One
// instance serves the whole table, and NewController renews the state between cases.
struct HeldValues : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        ASSERT_TRUE(folder.IsMade());
        ResetBlendKernels();
        fCCmdTarget::SetInterfaceTarget(&interface);
    }
    void TearDown() override
    {
        // The targets point at objects this fixture owns, so they are cleared before the
        // controller is destroyed and the fixture goes.
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
        backbone.reset();
    }
    // A controller of its own for each case: values a new painting keeps (the tracing
    // settings, the lighting) must not pass from one case to the next.
    error NewController()
    {
        // Cleared first, so that the document target never points at a destroyed controller.
        fCCmdTarget::SetDocumentTarget(nullptr);
        // Without this, the assignment below would construct the new controller while the old one
        // still existed.
        backbone.reset();
        backbone = std::make_unique<CQLRBackbone>();
        fCCmdTarget::SetDocumentTarget(backbone.get());
        // Sent once the controller is the document target, so a message it sends to that target
        // while initialising would come back to itself.
        return backbone->HandleMessage(kMsgInitialise, nullptr, 0, 1);
    }

    // Rows ignore the error returned here: a refused message shows only in the value read
    // afterwards. The test itself checks it for the new painting, the tool, the save and the
    // opening.
    error Send(MessageID id, int64_t arg) { return fCCmdTarget::SendToDocumentTarget(id, nullptr, arg); }
    // The defaults lie within their ranges, so a row that varies the resolution or the unit leaves
    // the other one valid.
    error NewPainting(float resolution = 72.0f, int32_t unit = 0)
    {
        CProjectInfo info;
        info.width = 64;
        info.height = 64;
        info.name = u"Held";
        info.resolution = resolution;
        info.unit = unit;
        return Send(kMsgNewProject, MessageArg(&info));
    }
    CCanvas& Canvas() { return *backbone->GetCanvas(); }
    // Looked up anew on each call, because opening a file or making a controller may replace the
    // layer. The cast relies on layer 0 being a CLayer.
    CLayer& Layer() { return *static_cast<CLayer*>(Canvas().GetLayerManager()->GetLayer(0)); }
    // The same message reads and writes the paper: the last argument 0 fills the record, 1 applies
    // it.
    void GetPaper(CCanvasInfo& paper) { backbone->HandleMessage(kMsgPaperSettings, &paper, 0, 0); }
    void SetPaper(CCanvasInfo& paper) { backbone->HandleMessage(kMsgPaperSettings, &paper, 0, 1); }

    CapturedAlerts alerts;
    // Has to stay above cacheHome, whose initialiser uses it: members are constructed in the order
    // they are declared.
    TempFolder folder;
    // Saves put their thumbnails into a cache of the test's own.
    ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (folder / "cache").string()};
    fCCmdTarget interface;
    // Null until NewController runs; Canvas and Layer also need a painting to have been made.
    std::unique_ptr<CQLRBackbone> backbone;
};

// One way of setting one value, and where the value is read.
struct Row
{
    // This and the next member only name the case in messages; several rows may share a value and
    // differ in the way.
    const char* value;
    const char* way;
    eRange range;
    // Receives the input as a double and converts it to the type its message or setter takes.
    std::function<void(HeldValues&, double)> set;
    // Called right after set and again after the file is opened, so it has to read through the
    // fixture and keep no pointer from the first call.
    std::function<double(HeldValues&)> get;
};

// The conversion is defined only for numbers that fit an int32. A row that uses it needs a range
// whose list stays within INT32_MIN..INT32_MAX and has no NaN.
int32_t Word(double v)
{
    return int32_t(v);
}

// The ways a value is set, one a row: the messages to the document target that carry
// it, the setters of the objects that hold it, and a new painting, a resize and the
// paper, which carry several.
std::vector<Row> Rows()
{
    using T = HeldValues;
    // Makes a setter for one message, which carries the address of an int32. The id is captured by
    // value because the rows outlive this function.
    const auto tracingWord = [](MessageID id) {
        return [id](T& t, double v) {
            int32_t value = Word(v);
            t.Send(id, MessageArg(&value));
        };
    };
    const auto tracingFloat = [](MessageID id) {
        return [id](T& t, double v) {
            float value = float(v);
            t.Send(id, MessageArg(&value));
        };
    };
    const auto queryWord = [](MessageID id) {
        return [id](T&) {
            // Stays in place if nothing answers the query. No range read this way expects -99, so
            // an unanswered query fails the case.
            int32_t value = -99;
            fCCmdTarget::QueryDocumentTarget(id, nullptr, MessageArg(&value));
            return double(value);
        };
    };
    const auto queryFloat = [](MessageID id) {
        return [id](T&) {
            float value = -99;
            fCCmdTarget::QueryDocumentTarget(id, nullptr, MessageArg(&value));
            return double(value);
        };
    };
    // Resizes to the 64 x 64 the painting already has, so the resolution and the unit are all that
    // can differ.
    const auto resize = [](T& t, float resolution, int32_t unit) {
        sResizeRecord record;
        record.width = 64;
        record.height = 64;
        record.resolution = resolution;
        record.unit = unit;
        t.Send(kMsgResizeCanvas, MessageArg(&record));
    };
    const auto resolution = [](T& t) { return double(t.backbone->GetProjectInfo().resolution); };
    const auto unit = [](T& t) { return double(t.backbone->GetProjectInfo().unit); };
    // The grain values through the paper and through the layer's setters.
    struct Grain
    {
        // Pointers to members let one loop below write the rows of all five grain values; the
        // field and the two methods of an entry must belong to the same value.
        const char* name;
        float CCanvasInfo::*field;
        void (CLayer::*set)(float);
        float (CLayer::*get)() const;
    };
    const Grain grains[] = {
        {"grain value 1", &CCanvasInfo::grainValue1, &CLayer::SetGrainValue1, &CLayer::GetGrainValue1},
        {"grain value 2 (depth)", &CCanvasInfo::grainValue2, &CLayer::SetGrainValue2,
         &CLayer::GetGrainValue2},
        {"grain value 3", &CCanvasInfo::grainValue3, &CLayer::SetGrainValue3, &CLayer::GetGrainValue3},
        {"grain value 4", &CCanvasInfo::grainValue4, &CLayer::SetGrainValue4, &CLayer::GetGrainValue4},
        {"grain value 5", &CCanvasInfo::grainValue5, &CLayer::SetGrainValue5, &CLayer::GetGrainValue5},
    };

    std::vector<Row> rows = {
        {"resolution", "kMsgSetResolution", eRange::kResolution,
         [](T& t, double v) {
             float value = float(v);
             t.Send(kMsgSetResolution, MessageArg(&value));
         },
         resolution},
        {"resolution", "a new painting", eRange::kResolution, [](T& t, double v) { t.NewPainting(float(v)); },
         resolution},
        {"resolution", "a resize", eRange::kResolution, [=](T& t, double v) { resize(t, float(v), 0); },
         resolution},
        {"unit", "kMsgSetUnit", eRange::kUnit,
         [](T& t, double v) {
             int32_t value = Word(v);
             t.Send(kMsgSetUnit, MessageArg(&value));
         },
         unit},
        {"unit", "a new painting", eRange::kUnit, [](T& t, double v) { t.NewPainting(72.0f, Word(v)); },
         unit},
        {"unit", "a resize", eRange::kUnit, [=](T& t, double v) { resize(t, 72.0f, Word(v)); }, unit},
        {"colour", "kMsgColour", eRange::kColour,
         [](T& t, double v) { t.Send(kMsgColour, int64_t(uint32_t(v))); },
         [](T& t) {
             // As the painting holds it: a current colour is written opaque.
             return double(uint32_t(t.backbone->GetColour()) | 0xFF000000u);
         }},
        {"tool", "kMsgSelectTool", eRange::kTool, [](T& t, double v) { t.Send(kMsgSelectTool, int64_t(v)); },
         [](T& t) {
             // With no tool selected this gives 0, the number Held expects for an id that is no
             // tool.
             CToolBase* tool = t.backbone->GetCurrentTool();
             return tool ? double(tool->GetToolID()) : 0.0;
         }},
        {"tracing shown", "kMsgTracingShown", eRange::kShown,
         [](T& t, double v) {
             // Starts from hidden, so that the toggle 2 has one known outcome, shown.
             t.Send(kMsgTracingShown, 0);
             t.Send(kMsgTracingShown, int64_t(v));
         },
         queryWord(kMsgTracingShown)},
        {"tracing colour picking", "kMsgTracingPickColour", eRange::kFlag, tracingWord(kMsgTracingPickColour),
         queryWord(kMsgTracingPickColour)},
        {"tracing placement", "kMsgTracingPlacement", eRange::kPlacement, tracingWord(kMsgTracingPlacement),
         queryWord(kMsgTracingPlacement)},
        {"tracing opacity", "kMsgTracingOpacity", eRange::kFraction, tracingFloat(kMsgTracingOpacity),
         queryFloat(kMsgTracingOpacity)},
        {"tracing scale", "kMsgTracingScale", eRange::kFraction, tracingFloat(kMsgTracingScale),
         queryFloat(kMsgTracingScale)},
        {"tracing extra value", "kMsgTracingExtra", eRange::kFraction, tracingFloat(kMsgTracingExtra),
         queryFloat(kMsgTracingExtra)},
        {"tracing offset", "kMsgTracingOffset", eRange::kOffset,
         [](T& t, double v) {
             fCPoint offset(Word(v), Word(v));
             t.Send(kMsgTracingOffset, MessageArg(&offset));
         },
         [](T& t) {
             const fCPoint offset = t.Canvas().GetTracingOffset();
             // Both coordinates were given the same number. If they come back different the result
             // is NaN, which matches no expectation.
             return offset.x == offset.y ? double(offset.x) : kNaN;
         }},
        {"lighting", "CVL3Renderer::SetLighting", eRange::kFlag,
         [](T& t, double v) { t.backbone->GetRenderer()->SetLighting(Word(v)); },
         [](T& t) { return double(t.backbone->GetRenderer()->GetLighting()); }},
        {"layer opacity", "kMsgLayerOpacity", eRange::kFraction,
         [](T& t, double v) {
             sLayerFloat record{0, float(v)};
             t.Send(kMsgLayerOpacity, MessageArg(&record));
         },
         [](T& t) { return double(t.Layer().GetOpacity()); }},
        {"layer opacity", "CLayerBase::SetOpacity", eRange::kFraction,
         [](T& t, double v) { t.Layer().SetOpacity(float(v)); },
         [](T& t) { return double(t.Layer().GetOpacity()); }},
        {"layer visible", "kMsgLayerVisible", eRange::kVisible,
         [](T& t, double v) {
             // The message carries visibility as a float, so 0.5 and NaN can be tried here, which
             // the whole numbers of SetVisible cannot express.
             sLayerFloat record{0, float(v)};
             t.Send(kMsgLayerVisible, MessageArg(&record));
         },
         [](T& t) { return double(t.Layer().IsVisible()); }},
        {"layer visible", "CLayerBase::SetVisible", eRange::kFlag,
         [](T& t, double v) { t.Layer().SetVisible(Word(v)); },
         [](T& t) { return double(t.Layer().IsVisible()); }},
        {"blend mode", "kMsgBlendModeName", eRange::kBlendName,
         [](T& t, double v) {
             // Carries the string id of the mode's name, not the mode: kBlendNames + 25 asks for
             // mode 25.
             sLayerLong record{0, int64_t(v)};
             t.Send(kMsgBlendModeName, MessageArg(&record));
         },
         [](T& t) { return double(t.Layer().GetBlendMode()); }},
        {"blend mode", "CLayerBase::SetBlendMode", eRange::kBlend,
         [](T& t, double v) { t.Layer().SetBlendMode(Word(v)); },
         [](T& t) { return double(t.Layer().GetBlendMode()); }},
        {"height combine", "kMsgHeightCombineName", eRange::kCombineName,
         [](T& t, double v) {
             sLayerLong record{0, int64_t(v)};
             t.Send(kMsgHeightCombineName, MessageArg(&record));
         },
         [](T& t) { return double(t.Layer().GetHeightCombine()); }},
        {"height combine", "CLayerBase::SetHeightCombine", eRange::kCombine,
         [](T& t, double v) { t.Layer().SetHeightCombine(Word(v)); },
         [](T& t) { return double(t.Layer().GetHeightCombine()); }},
        {"layer name", "kMsgLayerName", eRange::kName,
         [](T& t, double v) {
             // The input is a length: 251 makes a name of 251 letters, of which 250 should be
             // kept, and 0 makes an empty name.
             fCString name(std::u16string(size_t(v), u'n').c_str());
             // The record holds only the address of the name, which therefore has to live until
             // Send returns.
             sLayerString record{0, &name};
             t.Send(kMsgLayerName, MessageArg(&record));
         },
         [](T& t) { return double(t.Layer().GetName().GetLength()); }},
        {"layer name", "CLayerBase::SetName", eRange::kName,
         [](T& t, double v) { t.Layer().SetName(fCString(std::u16string(size_t(v), u'n').c_str())); },
         [](T& t) { return double(t.Layer().GetName().GetLength()); }},
        {"current layer", "CLayerManager::SetCurrentLayerIndex", eRange::kLayerIndex,
         [](T& t, double v) { t.Canvas().GetLayerManager()->SetCurrentLayerIndex(Word(v)); },
         [](T& t) { return double(t.Canvas().GetLayerManager()->GetCurrentLayerIndex()); }},
        {"paper opacity", "kMsgPaperSettings", eRange::kLevel,
         [](T& t, double v) {
             CCanvasInfo paper;
             // Reads the current paper first, so that writing it back changes the opacity alone.
             t.GetPaper(paper);
             paper.paperOpacity = Word(v);
             t.SetPaper(paper);
         },
         [](T& t) { return double(t.Layer().GetPaperOpacity()); }},
        {"paper opacity", "CLayer::SetPaperOpacity", eRange::kFraction,
         [](T& t, double v) { t.Layer().SetPaperOpacity(float(v)); },
         [](T& t) { return double(t.Layer().GetPaperOpacity()); }},
        {"paper shown", "CLayer::SetPaperShown", eRange::kFlag,
         [](T& t, double v) { t.Layer().SetPaperShown(Word(v)); },
         [](T& t) { return double(t.Layer().GetPaperShown()); }},
    };
    for (const Grain& g : grains) {
        // Captures g by value: it refers to an element of the local array, which is gone by the
        // time the rows run.
        rows.push_back({g.name, "kMsgPaperSettings", eRange::kPaper,
                        [g](T& t, double v) {
                            CCanvasInfo paper;
                            t.GetPaper(paper);
                            paper.*g.field = float(v);
                            t.SetPaper(paper);
                        },
                        [g](T& t) { return double((t.Layer().*g.get)()); }});
        // The setter takes the float directly, so the same limits are tried without the paper
        // record in between.
        rows.push_back({g.name, "its CLayer setter", eRange::kPaper,
                        [g](T& t, double v) { (t.Layer().*g.set)(float(v)); },
                        [g](T& t) { return double((t.Layer().*g.get)()); }});
    }
    return rows;
}

// Writes NaN by hand because its printed form differs between platforms. Other numbers get six
// decimals, so two values closer than that can look alike in a failure message.
std::string Shown(double v)
{
    return std::isnan(v) ? "NaN" : std::to_string(v);
}

} // namespace

TEST_F(HeldValues, EveryValueSetEveryWaySavesAPaintingThatOpens)
{
    // Each case writes over the same file. It is opened only after its own save has succeeded, so
    // a file left by an earlier case is not read by mistake.
    const fCString path = PathText(folder / "held.vlm");
    int failed = 0, cases = 0;
    for (const Row& row : Rows()) {
        for (double v : Values(row.range)) {
            ++cases;
            const std::string what = std::string(row.value) + " by " + row.way + " set to " + Shown(v);
            SCOPED_TRACE(what);
            const double want = Held(row.range, v);
            std::string failure;
            // An ASSERT here ends the whole table, since no later case could be judged without a
            // controller and a painting.
            ASSERT_EQ(NewController(), kNoErr);
            ASSERT_EQ(NewPainting(), kNoErr);
            // A tool is selected beforehand, so that an id that is no tool has to clear the
            // selection: keeping the old tool would read as the oil brush, not 0.
            ASSERT_EQ(Send(kMsgSelectTool, kToolOilBrush), kNoErr);
            row.set(*this, v);
            // Read before the save, which separates a value held wrong from one lost in the file.
            const double held = row.get(*this);
            CProjectInfo file;
            file.filePath = path;
            file.name = u"held";
            // A value held wrong is still saved and reopened, to tell what it costs.
            if (held != want)
                failure = "held " + Shown(held) + ", not " + Shown(want) + "; ";
            // Each branch runs only if the step before it succeeded: save, then open, then
            // compare.
            if (error err = Send(kMsgSaveDocument, MessageArg(&file))) {
                failure += "the save failed with " + std::to_string(err);
            } else if (error err = Send(kMsgOpenDocument, MessageArg(&file))) {
                failure += "its save was refused with " + std::to_string(err);
            } else if (row.get(*this) != want) {
                // The same getter now reads the reopened painting, and the comparison is exact, so
                // a value rounded in the file would fail too.
                failure += "reopened holding " + Shown(row.get(*this)) + ", not " + Shown(want);
            }
            if (!failure.empty()) {
                // Counts a case once, even when it was both held wrong and refused or changed on
                // reopening.
                ++failed;
                // Does not stop the test, so one run reports every failing pair of way and value.
                ADD_FAILURE() << what << ": " << failure;
            }
        }
    }
    std::printf("%d values set, %d failed\n", cases, failed);
}
