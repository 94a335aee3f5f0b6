/*
 * Checks how widgets are built from resource data: first the tags inside one block, then child
 * hierarchies, then the factory that picks a class by type code. The Read helper parses a single
 * block into a plain widget and keeps the result, the widget and the alerts together for
 * inspection. Hierarchy and factory tests assemble a small resource file in memory, load it into a
 * stream and construct widgets by id, by name or by scanning. Failure cases check both the
 * returned code or null and the alert text, and often what was kept from before the failure.
 */
#include <bit>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Fennik/Core/fMemory.h"
#include "Fennik/Widgets/CFrameWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "tests/Fennik/Files/ResourceTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// Reads one block into a fresh plain widget: the result and the widget.
struct Read
{
    explicit Read(const DataBlock& block) : Read(block.Framed()) {}
    // Takes bytes that are already framed, so a test can damage the header first. Reading happens
    // in the constructor body, when every member exists, so alerts raised by it are caught.
    explicit Read(const Bytes& bytes)
    {
        Load(stream, bytes);
        result = widget.ReadData(&stream);
    }
    FileLikeStream stream;
    CWidget widget;
    AlertLog alerts;
    error result = 0;
};

} // namespace

TEST(WidgetData, AnEmptyBlockIsRefused)
{
    // The braces matter: with DataBlock() this line would declare a function instead of a
    // variable.
    Read r(DataBlock{});
    EXPECT_EQ(r.result, kErrInvalidFile);
    EXPECT_TRUE(r.alerts.Has("Error rewinding widget data block."));
}

TEST(WidgetData, ABlockLongerThanTheFileIsRefusedBeforeItIsRead)
{
    Bytes bytes = DataBlock().Tag("opac").Long(3).Framed();
    // Overwrites the block's length, stored low byte first, with 0x7FFFFFFF. The opacity stays at
    // 255 below, so the opac value of 3 was never applied.
    bytes[0] = 0xFF, bytes[1] = 0xFF, bytes[2] = 0xFF, bytes[3] = 0x7F;
    Read r(bytes);
    EXPECT_EQ(r.result, kErrInvalidFile);
    EXPECT_TRUE(r.alerts.Has("Error reading widget data block."));
    EXPECT_EQ(r.widget.GetOpacity(), 255);
}

TEST(WidgetData, BaseTagsSetTheirFields)
{
    DataBlock block;
    block.Tag("xpos").Float(1.5f).Tag("ypos").Float(-2).Tag("xsiz").Float(0.25f).Tag("ysiz").Float(40);
    block.Tag("xpsr").Long(1).Tag("ypsd").Long(1).Tag("xgrd").Long(1).Tag("ycnt").Long(2);
    // The 7 for actv, like the 2 for ycnt above, shows that such flags become true for exactly 1
    // and are not merely tested for non-zero.
    block.Tag("sipr").Long(1).Tag("focs").Long(0).Tag("actv").Long(7).Tag("vsbl").Long(1);
    block.Tag("opac").Long(300).Tag("opct").Long(-4).Tag("prop").Long(0).Tag("oblt").Long(1);
    // These three tags are accepted without an error; the test looks for no effect from them.
    block.Tag("autt").Long(9).Tag("tfpt").Long(9).Tag("ttrg").Long(9);
    Read r(block);
    ASSERT_EQ(r.result, kNoErr);
    const WidgetLayoutInfo& l = r.widget.GetLayoutInfo();
    EXPECT_EQ(l.x, 1.5f);
    EXPECT_EQ(l.y, -2.0f);
    EXPECT_EQ(l.width, 0.25f);
    EXPECT_EQ(l.height, 40.0f);
    EXPECT_EQ(l.xRelative, 1);
    EXPECT_EQ(l.yFromFarEdge, 1);
    EXPECT_EQ(l.xAtRightEdge, 1);
    EXPECT_EQ(l.yCentred, 0); // only exactly 1 is true
    EXPECT_EQ(r.widget.GetStayInParent(), 1);
    EXPECT_EQ(r.widget.CanGetFocus(), 0);
    EXPECT_EQ(r.widget.IsActive(), 0);
    EXPECT_EQ(r.widget.IsVisible(), 1);
    EXPECT_EQ(r.widget.GetOpacity(), 300); // stored as read
    EXPECT_EQ(r.widget.GetOpaqueThreshold(), -4);
    EXPECT_EQ(r.widget.GetPropagateOpacity(), 0);
    EXPECT_EQ(r.widget.GetOpaqueBlit(), 1);
    EXPECT_EQ(r.widget.GetRect(), fCRect()); // reading does not lay out
}

TEST(WidgetData, SizeModes)
{
    struct Case
    {
        int32_t first, second, relative, inset;
    };
    // A 1 sets the relative flag and a 2 sets the inset flag, each leaving the other alone, so 1
    // then 2 ends with both. A 0 clears relative but keeps an inset set earlier, while other
    // values such as 5 or -1 clear the inset.
    for (Case c :
         {Case{2, 0, 0, 1}, Case{2, 5, 0, 0}, Case{1, 2, 1, 1}, Case{1, 0, 0, 0}, Case{2, -1, 0, 0}}) {
        // The height gets just the first value, which shows that the two axes are kept apart.
        Read r(DataBlock().Tag("xszr").Long(c.first).Tag("xszr").Long(c.second).Tag("yszr").Long(c.first));
        ASSERT_EQ(r.result, kNoErr);
        const WidgetLayoutInfo& l = r.widget.GetLayoutInfo();
        EXPECT_EQ(l.widthRelative, c.relative) << c.first << " then " << c.second;
        EXPECT_EQ(l.widthInset, c.inset) << c.first << " then " << c.second;
        EXPECT_EQ(l.heightRelative, c.first == 1);
        EXPECT_EQ(l.heightInset, c.first == 2);
    }
}

TEST(WidgetData, EventFlagsSetAndClearOneBitEach)
{
    // The down and up tags of a button or key share one bit, so lbup alone is enough for the left
    // button, and kyup 0 takes back what kydn 1 set. Setting and clearing hrtb must not disturb
    // the timer bit that timr set before it.
    Read r(DataBlock()
               .Tag("kydn")
               .Long(1)
               .Tag("kyup")
               .Long(0) // the later of a pair decides
               .Tag("timr")
               .Long(1)
               .Tag("hrtb")
               .Long(1)
               .Tag("hrtb")
               .Long(0)
               .Tag("msmv")
               .Long(1)
               .Tag("lbup")
               .Long(1)
               .Tag("mbdn")
               .Long(1)
               .Tag("rbup")
               .Long(1)
               .Tag("mswh")
               .Long(1));
    ASSERT_EQ(r.result, kNoErr);
    EXPECT_EQ(r.widget.GetEventMask(), kWidgetEventTimer | kWidgetEventMouseMove | kWidgetEventLButton |
                                           kWidgetEventMButton | kWidgetEventRButton | kWidgetEventMessage |
                                           kWidgetEventWheel);
}

TEST(WidgetData, TheBlockEndsWithoutParsingALoneLastTag)
{
    // The tag zzzz is unknown, but with nothing after it the loop ends before looking at it, so
    // neither an error nor an alert results.
    Read r(DataBlock().Tag("opac").Long(12).Tag("zzzz"));
    EXPECT_EQ(r.result, kNoErr);
    EXPECT_EQ(r.widget.GetOpacity(), 12);
    EXPECT_TRUE(r.alerts.texts.empty());
    // An ignored tag as the last chunk, its value missing.
    Read ignored(DataBlock().Tag("opac").Long(12).Tag("ttrt").Long(1).Tag("autt"));
    EXPECT_EQ(ignored.result, kNoErr);
}

TEST(WidgetData, FailuresReportTheTagThenTheChunk)
{
    // The value after the unknown tag is needed: as the last four bytes of the block the tag would
    // be skipped silently.
    Read unknown(DataBlock().Tag("opac").Long(7).Tag("what").Long(0));
    EXPECT_EQ(unknown.result, kErrBadParam);
    EXPECT_EQ(unknown.widget.GetOpacity(), 7); // applied chunks stay
    EXPECT_TRUE(unknown.alerts.Has("Unrecognised chunk in widget."));
    EXPECT_TRUE(unknown.alerts.Has("Error parsing widget data chunk type."));

    // The position needs four bytes and only two are there, so the stream's own error code comes
    // back instead of kErrBadParam.
    Read cut(DataBlock().Tag("xpos").Raw({1, 2}));
    EXPECT_EQ(cut.result, kErrStreamReadWrite);
    EXPECT_TRUE(cut.alerts.Has("Widget xpsp."));
    EXPECT_TRUE(cut.alerts.Has("Error parsing widget data chunk type."));
}

TEST(WidgetData, UserData)
{
    struct Case
    {
        const char16_t* text;
        error result;
        int32_t slot;
        uint32_t word;
        const char* message;
    };
    // The text is index|type|value, and the index may be hexadecimal. An int passes through a
    // float, which holds 24 significant bits, so 16777217 is stored as 16777216 and 4294967040 is
    // the largest float below 2^32. Accepted values span the signed and unsigned 32-bit ranges:
    // 2147483648 is kept as 0x80000000 and -1 as 0xFFFFFFFF, while 4294967296 and -3000000000 are
    // refused.
    const Case cases[] = {
        {u"0|real|1.5", kNoErr, 0, std::bit_cast<uint32_t>(1.5f), nullptr},
        {u"1|int|2147483648", kNoErr, 1, 0x80000000u, nullptr},
        {u"2|int|-1", kNoErr, 2, 0xFFFFFFFFu, nullptr},
        {u"0x7|int|4294967040", kNoErr, 7, 0xFFFFFF00u, nullptr},
        {u"3|int|16777217", kNoErr, 3, 16777216u, nullptr}, // through single precision
        {u"8|int|1", kErrBadParam, -1, 0, "Widget usrd index too high."},
        {u"3|text|1", kErrBadParam, -1, 0, "Widget usrd."},
        {u"4|int|4294967296", kErrBadParam, -1, 0, "Widget usrd."},
        {u"4|int|-3000000000", kErrBadParam, -1, 0, "Widget usrd."},
        {u"4|int", 2, -1, 0, "Widget usrd."},
        {u"-1|int|3", kNoErr, -1, 0, nullptr}, // a negative index stores nothing
    };
    for (const Case& c : cases) {
        Read r(DataBlock().Tag("usrd").String(c.text).Tag("opac").Long(1));
        // Prints the length of the text as a hint to the failing case, because a char16_t string
        // cannot be streamed directly.
        EXPECT_EQ(r.result, c.result) << std::u16string(c.text).size();
        if (c.slot >= 0) {
            EXPECT_EQ(uint32_t(r.widget.GetUserData(uint32_t(c.slot))), c.word);
        }
        // A slot of -1 marks a case that stores nothing, so all eight slots must still be 0.
        for (uint32_t i = 0; c.slot < 0 && i < 8; ++i) {
            EXPECT_EQ(r.widget.GetUserData(i), 0);
        }
        if (c.message) {
            EXPECT_TRUE(r.alerts.Has(c.message));
        }
    }
}

TEST(WidgetData, HierarchyBuildsChildrenBackToFront)
{
    FileLikeStream stream;
    // The hier value is a count followed by that many pairs of name and type code. Each child is
    // found as a chunk of its own, with that type and that name.
    ResourceFile()
        .Chunk("wdgt", 1, u"Root",
               DataBlock()
                   .Tag("hier")
                   .Long(3)
                   .String(u"A")
                   .Long(int32_t(FourCC("wdgt")))
                   .String(u"B")
                   .Long(int32_t(FourCC("cowg")))
                   .String(u"C")
                   .Long(int32_t(FourCC("imwg")))
                   .Framed())
        .Chunk("wdgt", 2, u"A", DataBlock().Tag("opac").Long(10).Framed())
        .Chunk("cowg", 3, u"B", DataBlock().Tag("opac").Long(20).Framed())
        .Chunk("imwg", 4, u"C", DataBlock().Tag("xsiz").Float(3).Tag("ysiz").Float(2).Framed())
        .LoadInto(stream);
    AlertLog alerts;
    CWidget* root = CWidget::NewFromRes(1, &stream);
    ASSERT_NE(root, nullptr);
    // Each child goes in front of those before it, so A, B, C in the data become C, B, A by index
    // and the last one listed is frontmost.
    EXPECT_EQ(ChildOrder(root), "CBA");
    EXPECT_EQ(root->GetID(), 1);
    EXPECT_EQ(root->GetChild(2)->GetOpacity(), 10);
    EXPECT_EQ(root->GetChild(1)->TypeID(), FourCC("cowg"));
    auto* c = dynamic_cast<CImWidget*>(root->GetChild(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetRect(), fCRect(0, 0, 3, 2)); // laid out when added
    ASSERT_NE(c->Image(), nullptr);
    EXPECT_EQ(c->Image()->GetWidth(), 3);
    EXPECT_TRUE(alerts.texts.empty());
    delete root;

    // By name, the same tree.
    CWidget* again = CWidget::NewFromResName(fCString(u"Root"), &stream);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ChildOrder(again), "CBA");
    delete again;
    EXPECT_EQ(CWidget::NewFromRes(9, &stream), nullptr);
}

TEST(WidgetData, HierarchyFailures)
{
    struct Case
    {
        const char* type;
        const char16_t* child;
        const char* message;
    };
    // The first row names a tbwg chunk that exists, so it is the type that is refused. The last
    // two rows use a known type and fail on the name: one is not in the file, the other is empty.
    const Case cases[] = {
        {"tbwg", u"Table", "Unrecognised type in widget constructor."},
        {"mltb", u"Table", "Unrecognised type in widget constructor."},
        {"stwg", u"Table", "Unrecognised type in widget constructor."},
        {"wdgt", u"Missing", "Widget Constructor widget create failed."},
        {"wdgt", u"", "No res name in widget constructor."},
    };
    for (const Case& c : cases) {
        FileLikeStream stream;
        ResourceFile()
            .Chunk("wdgt", 1, u"Root",
                   DataBlock()
                       .Tag("hier")
                       .Long(2)
                       .String(u"Kid")
                       .Long(int32_t(FourCC("wdgt")))
                       .String(c.child)
                       .Long(int32_t(Code(c.type)))
                       .Framed())
            .Chunk("wdgt", 2, u"Kid", DataBlock().Tag("opac").Long(1).Framed())
            .Chunk("tbwg", 3, u"Table", DataBlock().Tag("opac").Long(1).Framed())
            .LoadInto(stream);
        AlertLog alerts;
        CWidget root;
        FileLikeStream& s = stream;
        // Reading into an existing root lets the test inspect the partial tree after the failure;
        // NewFromRes would hand back only a null pointer.
        ASSERT_EQ(root.GetFromRes(1, &s, nullptr), kErrResourceRead) << c.type;
        EXPECT_TRUE(alerts.Has(c.message)) << c.message;
        EXPECT_TRUE(alerts.Has("Error constructing widget hierarchy."));
        EXPECT_EQ(ChildOrder(&root), "Kid"); // built before the failure, kept
    }
}

// Each level names itself twice. The depth limit ends the descent, and the failure has to end the
// whole read as well: going on to the second child at each level would double the work with every
// level.
TEST(WidgetData, ALayoutThatContainsItselfStops)
{
    FileLikeStream stream;
    ResourceFile()
        .Chunk("wdgt", 1, u"Loop",
               DataBlock()
                   .Tag("hier")
                   .Long(2)
                   .String(u"Loop")
                   .Long(int32_t(FourCC("wdgt")))
                   .String(u"Loop")
                   .Long(int32_t(FourCC("wdgt")))
                   .Framed())
        .LoadInto(stream);
    AlertLog alerts;
    EXPECT_EQ(CWidget::NewFromRes(1, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Widget hierarchy nested too deeply."));
}

TEST(WidgetFactory, ConstructsEachKnownTypeAndAddsIt)
{
    FileLikeStream stream;
    ResourceFile file;
    const char* types[] = {"wdgt", "cowg", "fmwg", "imwg", "rrwg", "shwg", "mkwg", "bkdp"};
    // Ids 10 to 17, names a to h and opacities 0 to 7 differ per chunk, so a widget made from the
    // wrong one would show.
    for (int32_t i = 0; i < 8; ++i)
        file.Chunk(types[i], 10 + i, std::u16string(1, char16_t('a' + i)),
                   DataBlock().Tag("opac").Long(i).Framed());
    file.LoadInto(stream);
    AlertLog alerts;
    CWidget parent;
    for (int32_t i = 0; i < 8; ++i) {
        CWidget* w = ConstructWidget(10 + i, Code(types[i]), &parent, &stream);
        ASSERT_NE(w, nullptr) << types[i];
        EXPECT_EQ(w->TypeID(), Code(types[i]));
        EXPECT_EQ(w->GetOpacity(), i);
        EXPECT_EQ(parent.GetChild(0), w);
        // Built without a parent, this second widget belongs to the test, which deletes it below.
        CWidget* byName = ConstructWidgetByName(w->GetName(), Code(types[i]), nullptr, &stream);
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->TypeID(), Code(types[i]));
        delete byName;
    }
    EXPECT_TRUE(alerts.texts.empty());

    // Id 10 exists, but as a wdgt chunk; the type code is unknown and is reported as such. The
    // calls after it use known types with an id that is not there, and each has its own message.
    EXPECT_EQ(ConstructWidget(10, FourCC("xnwg"), nullptr, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Unrecognised type in widget constructor."));
    EXPECT_EQ(ConstructWidget(99, FourCC("bkdp"), nullptr, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Widget Constructor backdrop create failed."));
    EXPECT_EQ(ConstructWidget(99, FourCC("rrwg"), nullptr, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Widget Constructor rorectwidget create failed."));
    EXPECT_EQ(ConstructWidget(99, FourCC("shwg"), nullptr, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Widget Constructor shadwidget create failed."));
}

TEST(WidgetFactory, FromStreamFindsTheChunkTypeByName)
{
    FileLikeStream stream;
    // The caller gives only a name, so the search has to step over the unrelated text chunk and
    // take the widget type from the chunk that matches.
    ResourceFile()
        .Chunk("text", 1, u"Other", Bytes{1, 2, 3})
        .Chunk("mkwg", 2, u"Mask", DataBlock().Tag("opac").Long(5).Framed())
        .LoadInto(stream);
    AlertLog alerts;
    CWidget* w = ConstructWidgetFromStream(&stream, fCString(u"Mask"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TypeID(), kMaskWidgetTypeID);
    EXPECT_EQ(w->GetOpacity(), 5);
    delete w;
    // With a parent the widget is its child.
    CWidget parent;
    // The same stream is searched again without rewinding it here, so a search does not depend on
    // where the last one stopped.
    CWidget* child = ConstructWidgetFromStream(&stream, fCString(u"Mask"), &parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), &parent);
    EXPECT_EQ(parent.IndexOfChild(child), 0);
    EXPECT_EQ(ConstructWidgetFromStream(&stream, fCString(u"Nobody")), nullptr);
    EXPECT_TRUE(alerts.texts.empty()); // reaching the end is no error
    EXPECT_EQ(ConstructWidgetFromStream(&stream, fCString()), nullptr);
    EXPECT_TRUE(alerts.Has("No res name in widget constructor."));
}

TEST(WidgetFactory, FromResourceNameStopsAtLengthsThatDoNotMoveForward)
{
    for (int32_t length : {0, -8, 0x7FFFFFF0}) {
        ResourceFile file;
        file.Chunk("text", 1, u"First", Bytes{1, 2, 3, 4});
        file.Chunk("mkwg", 2, u"Mask", DataBlock().Tag("opac").Long(5).Framed());
        // Bytes 4 to 7 hold the first chunk's length, low byte first, so 0x7FFFFFF0 is written as
        // F0 FF FF 7F. A length of 0 would keep the search in place, -8 would send it backwards
        // and the large one far past the end; Mask, lying behind the damaged chunk, must not be
        // found.
        for (int i = 0; i < 4; ++i)
            file.bytes[4 + i] = uint8_t(uint32_t(length) >> (8 * i));
        FileLikeStream stream;
        file.LoadInto(stream);
        AlertLog alerts;
        EXPECT_EQ(ConstructWidgetFromStream(&stream, fCString(u"Mask")), nullptr) << length;
        EXPECT_TRUE(alerts.Has("Widget construct input error"));
    }
}

TEST(WidgetFactory, AChildThatCannotBeLaidOutIsTakenOutAndDeleted)
{
    FileLikeStream stream;
    ResourceFile()
        .Chunk("imwg", 1, u"Big", DataBlock().Tag("xsiz").Float(2000).Tag("ysiz").Float(2000).Framed())
        .LoadInto(stream);
    AlertLog alerts;
    CWidget parent;
    const fAllocationHooks saved = GetAllocationHooks();
    fAllocationHooks failing = saved;
    // The lambda captures nothing, so the original hook has to be kept in a static for it to call.
    static fAllocateHook original;
    original = saved.allocate;
    // Refuses requests above 1 MiB. An image of 2000 by 2000 pixels at 4 bytes each needs
    // 16,000,000 bytes and fails, while small allocations still go through.
    failing.allocate = [](size_t bytes) -> void* { return bytes > (1u << 20) ? nullptr : original(bytes); };
    SetAllocationHooks(failing);
    CWidget* w = ConstructWidget(1, kImWidgetTypeID, &parent, &stream);
    // The hooks go back before the checks, so that the test framework allocates normally again.
    SetAllocationHooks(saved);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_TRUE(alerts.Has("Widget Constructor parent add failed."));
}

TEST(WidgetFactory, WithoutAStreamTheApplicationsResourcesServe)
{
    FileLikeStream stream;
    ResourceFile()
        .Chunk("wdgt", 1, u"Root",
               DataBlock().Tag("hier").Long(1).String(u"Kid").Long(int32_t(FourCC("mkwg"))).Framed())
        .Chunk("mkwg", 2, u"Kid", DataBlock().Tag("opac").Long(3).Framed())
        .LoadInto(stream);
    StreamResources resources;
    resources.stream = &stream;
    // The index has to be read before the first lookup, because the calls below pass no stream and
    // find chunks through these resources, the child named in hier included.
    ASSERT_EQ(ReadResourceIndex(&resources.index, &stream), kNoErr);
    AlertLog alerts;
    std::unique_ptr<CWidget> root(CWidget::NewFromRes(1));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetOpacity(), 3);
    std::unique_ptr<CWidget> kid(
        ConstructWidgetByName(fCString(u"Kid"), kMaskWidgetTypeID, nullptr, nullptr));
    ASSERT_NE(kid, nullptr);
    std::unique_ptr<CWidget> found(ConstructWidgetFromStream(nullptr, fCString(u"Root")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetChildCount(), 1);
    EXPECT_TRUE(alerts.texts.empty());
}
