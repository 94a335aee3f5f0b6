/*
 * Checks the layout compiler, which turns a widget's text description into a binary block, from
 * its exact bytes up to widgets drawn into an image. The small tests call CompileLayout through
 * Compile and CompileError; the larger ones write layout files, pack them with a manifest and let
 * the widget classes or the factory build widgets from the resulting stream. Layout files have to
 * exist before packing, and the stream has to stay alive while widgets are read from it. Tests
 * that need images, fonts or cursors set those up before they build the widgets that use them.
 */
#include "buildtools/frfpack/LayoutCompiler.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CFrameWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CRoRectWidget.h"
#include "Fennik/Widgets/CShadWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "buildtools/frfpack/ResourcePacker.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestStreams.h"

namespace {

// A failure is reported with EXPECT, because ASSERT cannot be used in a function that returns a
// value; the caller then goes on with whatever the block holds.
Bytes Compile(const std::string& source, uint32_t type)
{
    std::vector<uint8_t> block;
    std::string message;
    EXPECT_TRUE(CompileLayout(source, type, block, message)) << message;
    return block;
}

// The mirror of Compile: the source must be refused, and the message comes back for the caller to
// compare. A source that compiles after all is reported here together with its text.
std::string CompileError(const std::string& source, uint32_t type)
{
    std::vector<uint8_t> block;
    std::string message;
    EXPECT_FALSE(CompileLayout(source, type, block, message)) << source;
    return message;
}

// Writes each layout to a file and packs the manifest into stream.
void PackWithLayouts(const std::string& manifest,
                     const std::vector<std::pair<std::string, std::string>>& files, FileLikeStream& stream)
{
    sEncodeContext context;
    context.baseFolder = ::testing::TempDir();
    // The unnamed ofstream is destroyed at the end of each round, so the text is flushed and the
    // file closed before PackResourceFile opens it. Tests share the folder and some file names,
    // such as frame.layout, so each test writes its own files again before it packs.
    for (const auto& [name, text] : files)
        std::ofstream(context.baseFolder + "/" + name, std::ios::binary) << text;
    fCMemFile out;
    std::string message;
    // ASSERT leaves only this helper, not the test that called it. The test runs on with nothing
    // loaded into the stream, which is why callers still check the widgets they build for null.
    ASSERT_TRUE(PackResourceFile(manifest, context, out, message)) << message;
    Load(stream, BytesOf(out));
}

// Writes a picture as a PNG file.
void WritePng(CImage* image, const std::string& path)
{
    fCMemFile png;
    sImageSaveSettings settings;
    // A failed save returns before the file is opened, so an older file of that name would stay as
    // it was.
    ASSERT_EQ(SaveImage(&png, image, fCString(u"PNG"), &settings), 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.GetData()), std::streamsize(png.GetSize()));
}

} // namespace

// Fixes the binary format byte by byte, so that a change in the compiler which the reader happens
// to follow still fails here. Words are little-endian, which is why the letters of a tag appear
// backwards: 'xpos' is stored as s, o, p, x.
TEST(LayoutCompiler, WritesTheGoldenBytesOfABlock)
{
    Bytes block = Compile("xpos 1.5  # a comment\n"
                          "opac -2\n"
                          "imag \"Ab\"\n"
                          "hier wdgt C\n",
                          kImWidgetTypeID);
    // The leading count leaves out its own four bytes: 8 for xpos, 8 for opac, 12 for imag, 8 for
    // the hier tag and its entry count, 6 for the name and 4 for the type make 46, or 0x2E. In a
    // hier entry the name comes before the type, although the source line gives the type first.
    const Bytes expected = {
        0x2E, 0x00, 0x00, 0x00,                         // 46 bytes follow
        0x73, 0x6F, 0x70, 0x78, 0x00, 0x00, 0xC0, 0x3F, // 'xpos' 1.5
        0x63, 0x61, 0x70, 0x6F, 0xFE, 0xFF, 0xFF, 0xFF, // 'opac' -2
        0x67, 0x61, 0x6D, 0x69, 'A',  0,    'b',  0,    // 'imag' "Ab"
        0x0D, 0x00, 0x00, 0x00,                         // the extra unit and the 0 unit
        0x72, 0x65, 0x69, 0x68, 0x01, 0x00, 0x00, 0x00, // 'hier', one entry
        'C',  0,    0x0D, 0x00, 0x00, 0x00,             // "C"
        0x74, 0x67, 0x64, 0x77,                         // 'wdgt'
    };
    EXPECT_EQ(block, expected);
    // Colours are whole 32-bit words, alpha in the high byte.
    EXPECT_EQ(Compile("colr 0xFF336699\n", kFrameWidgetTypeID),
              Bytes({0x08, 0, 0, 0, 0x72, 0x6C, 0x6F, 0x63, 0x99, 0x66, 0x33, 0xFF}));
}

// Each case holds a source with one mistake, the widget type it is compiled for and the words the
// message must contain. The type matters as much as the source, since a tag that one widget takes
// is refused for another.
TEST(LayoutCompiler, ErrorsNameTheLine)
{
    struct Case
    {
        const char* source;
        uint32_t type;
        const char* message;
    };
    const Case cases[] = {
        {"xpos 1\n\nimag x\n", kWidgetTypeID, "line 3: a wdgt widget has no tag imag"},
        {"frcl 1\n", kImWidgetTypeID, "line 1: a imwg widget has no tag frcl"},
        {"imag \"a\"\n", kRoRectWidgetTypeID, "line 1: a rrwg widget has no tag imag"},
        {"rrad 2\n", kShadWidgetTypeID, "line 1: a shwg widget has no tag rrad"},
        {"xpos\n", kWidgetTypeID, "line 1: xpos takes one number"},
        {"xpos 1px\n", kWidgetTypeID, "line 1: xpos takes one number"},
        {"opac 2147483648\n", kWidgetTypeID, "line 1: opac takes one 32-bit whole number"},
        {"# c\nfrcl 0x1FFFFFFFF\n", kFrameWidgetTypeID, "line 2: frcl takes one 32-bit colour"},
        {"usrd 8 int 1\n", kWidgetTypeID, "line 1: usrd takes an index 0-7"},
        {"usrd 1 text 1\n", kWidgetTypeID, "line 1: usrd takes an index 0-7"},
        {"usrd 1 int 5000000000\n", kWidgetTypeID, "line 1: an int user word lies between"},
        {"hier wdgt\n", kWidgetTypeID, "line 1: hier takes pairs"},
        {"hier tbwg T\n", kWidgetTypeID, "line 1: a child's type is one the factory builds: tbwg is not"},
        {"hier stwg T\n", kWidgetTypeID, "stwg is not"},
        {"hier wdgt \"\"\n", kWidgetTypeID, "line 1: a child's name is a text that is not empty"},
        {"imag \"a\\u0000\"\n", kMaskWidgetTypeID, "line 1: imag takes one text without 0 units"},
        {"# nothing\n", kWidgetTypeID, "a layout needs at least one tag"},
        {"xpos 1\n", FourCC("tbwg"), "no layout is known for widgets of type tbwg"},
        {"xpos \"1\n", kWidgetTypeID, "line 1"},
    };
    // The text is searched for inside the message and not compared whole, so several cases give
    // only its beginning or a telling part. CompileError also reports a case that compiles, and
    // the second call after the arrows runs only when the search fails.
    for (const Case& c : cases)
        EXPECT_NE(CompileError(c.source, c.type).find(c.message), std::string::npos)
            << c.source << " gave " << CompileError(c.source, c.type);
}

TEST(LayoutCompiler, TheManifestNamesTheLayoutFileAndItsLine)
{
    sEncodeContext context;
    context.baseFolder = ::testing::TempDir();
    std::ofstream(context.baseFolder + "/broken.layout") << "xpos 1\nwhat 2\n";
    fCMemFile out;
    std::string message;
    EXPECT_FALSE(PackResourceFile("version 3\nwdgt 1 Broken layout broken.layout\n", context, out, message));
    EXPECT_EQ(message, "line 2: broken.layout: line 2: a wdgt widget has no tag what");
    // The name must be one that no test writes into the shared folder, or the file would be found.
    EXPECT_FALSE(
        PackResourceFile("version 3\nwdgt 1 Gone layout frfpack_absent.layout\n", context, out, message));
    EXPECT_NE(message.find("cannot read the file"), std::string::npos);
}

// One large layout sets the common tags and those of an image widget, and the widget read from the
// packed stream must report each checked value. The children come from layouts of their own, which
// the hier lines name and the reader finds in the same stream.
TEST(LayoutCompiler, EveryTagRoundTripsThroughTheReader)
{
    FileLikeStream stream;
    PackWithLayouts("version 3\n"
                    "imwg 1 Every layout every.layout\n"
                    "wdgt 2 Kid layout kid.layout\n"
                    "fmwg 3 Frame layout frame.layout\n"
                    "mkwg 4 Mask layout mask.layout\n",
                    {{"every.layout", "xpos 1.5\nypos -2.25\nxsiz 0.5\nysiz 30\n"
                                      "xpsr 1\nypsr 1\nxpsd 1\nypsd 1\nxgrd 1\nygrd 1\nxcnt 1\nycnt 1\n"
                                      "xszr 1\nyszr 2\nvsbl 1\nactv 0\nfocs 0\nsipr 1\n"
                                      "opac 300\nopct 128\nprop 0\noblt 1\n"
                                      "kydn 1\nkyup 1\ntimr 1\nhrtb 1\nmsmv 1\nlbdn 1\nlbup 1\n"
                                      "mbdn 1\nmbup 1\nrbdn 1\nrbup 1\nmswh 1\n"
                                      "autt 1\ntfpt 2\nttrg 3\nttrt 4\n"
                                      "usrd 0 real 1.5\nusrd 1 int 2147483648\nusrd 2 int -1\nusrd 7 int 16\n"
                                      "imag \"\"\nimls \"\"\nimlx 3\nimsh 1\nstim 1\nimcm 1\n"
                                      "colr 0x80FF8040\n"
                                      "hier wdgt Kid fmwg Frame\nhier mkwg Mask\n"},
                     {"kid.layout", "opac 1\n"},
                     {"frame.layout", "frcl 0x80102030\ncolr 0xFF00FF00\nxsiz 10\nysiz 10\n"},
                     {"mask.layout", "opac 2\ncolr 0x40112233\n"}},
                    stream);
    CImWidget* w = CImWidget::NewFromRes(1, &stream);
    ASSERT_NE(w, nullptr);
    const WidgetLayoutInfo& l = w->GetLayoutInfo();
    EXPECT_EQ(l.x, 1.5f);
    EXPECT_EQ(l.y, -2.25f);
    EXPECT_EQ(l.width, 0.5f);
    EXPECT_EQ(l.height, 30.0f);
    // The two size modes are split over the axes: xszr 1 makes the width relative, yszr 2 makes
    // the height an inset, and on each axis the other flag must stay off.
    EXPECT_TRUE(l.xRelative && l.yRelative && l.xFromFarEdge && l.yFromFarEdge && l.xAtRightEdge &&
                l.yAtBottomEdge && l.xCentred && l.yCentred);
    EXPECT_TRUE(l.widthRelative && !l.widthInset && !l.heightRelative && l.heightInset);
    EXPECT_EQ(w->IsVisible(), 1);
    EXPECT_EQ(w->IsActive(), 0);
    EXPECT_EQ(w->CanGetFocus(), 0);
    EXPECT_EQ(w->GetStayInParent(), 1);
    EXPECT_EQ(w->GetOpacity(), 300);
    EXPECT_EQ(w->GetOpaqueThreshold(), 128);
    EXPECT_EQ(w->GetPropagateOpacity(), 0);
    EXPECT_EQ(w->GetOpaqueBlit(), 1);
    // The layout switches on twelve event tags, yet the mask has only nine bits set, so not every
    // tag has a bit of its own.
    EXPECT_EQ(w->GetEventMask(), 0x1FFu);
    // A user word is 32 raw bits whatever its kind. The real 1.5 is kept as its float pattern
    // 0x3FC00000, and an int may be written signed or unsigned: 2147483648 gives 0x80000000 and -1
    // gives 0xFFFFFFFF. Hence the comparison as uint32_t.
    EXPECT_EQ(uint32_t(w->GetUserData(0)), std::bit_cast<uint32_t>(1.5f));
    EXPECT_EQ(uint32_t(w->GetUserData(1)), 0x80000000u);
    EXPECT_EQ(uint32_t(w->GetUserData(2)), 0xFFFFFFFFu);
    EXPECT_EQ(w->GetUserData(7), 16);
    // The second hier line adds to the first instead of replacing it. Listed as Kid, Frame, Mask,
    // the children stand at index 2, 1 and 0; the opacities 1 and 2 in their layouts tell Kid and
    // Mask apart.
    ASSERT_EQ(w->GetChildCount(), 3);
    EXPECT_EQ(w->GetChild(0)->TypeID(), kMaskWidgetTypeID); // the last listed is in front
    EXPECT_EQ(uint32_t(w->GetColour()), 0x80FF8040u);
    EXPECT_EQ(w->GetChild(0)->GetOpacity(), 2);
    auto* mask = dynamic_cast<CMaskWidget*>(w->GetChild(0));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(uint32_t(mask->GetColour()), 0x40112233u);
    auto* frame = dynamic_cast<CFrameWidget*>(w->GetChild(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(uint32_t(frame->GetRegionColour()), 0x80102030u);
    EXPECT_EQ(uint32_t(frame->GetColour()), 0xFF00FF00u);
    EXPECT_EQ(w->GetChild(2)->GetOpacity(), 1);
    EXPECT_EQ(w->Image(), nullptr); // the names were empty: nothing to load
    delete w;
}

// Covers the tags that belong to rounded rectangles and shadows, first with the shadow as a child
// of the card, then with the same shadow chunk loaded alone by its name.
TEST(LayoutCompiler, RoundedRectangleAndShadowWidgetsCompileAndReadBack)
{
    FileLikeStream stream;
    PackWithLayouts("version 3\n"
                    "rrwg 1 Card layout card.layout\n"
                    "shwg 2 Shade layout shade.layout\n",
                    {{"card.layout", "xsiz 40\nysiz 30\ncolr 0xFF203040\nrrad 6.5\nrbwd 1.5\nrtbh 8\n"
                                     "rbcl 0x80112233\nrctl 0\nrctr 1\nrcbl 0\nrcbr 1\n"
                                     "hier shwg Shade\n"},
                     {"shade.layout", "opac 3\ncolr 0x40000000\nswst 1\nswsb 0\nswsl 1\nswsr 1\nswrd 2.5\n"}},
                    stream);
    CRoRectWidget* card = CRoRectWidget::NewFromRes(1, &stream);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Radius(), 6.5f);
    EXPECT_EQ(card->BorderWidth(), 1.5f);
    EXPECT_EQ(card->TitleBarHeight(), 8.0f);
    EXPECT_EQ(uint32_t(card->BorderColour()), 0x80112233u);
    EXPECT_EQ(uint32_t(card->GetColour()), 0xFF203040u);
    // The corners are switched off on the left and on at the right, so exchanging left and right
    // would give a different mask. The four tags become bits of one value, as do the sides of the
    // shadow below, where only the bottom is off.
    EXPECT_EQ(card->CornerFlags(), kCornerTopRight | kCornerBottomRight);
    ASSERT_EQ(card->GetChildCount(), 1);
    auto* shade = dynamic_cast<CShadWidget*>(card->GetChild(0));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->GetOpacity(), 3);
    EXPECT_EQ(uint32_t(shade->GetColour()), 0x40000000u);
    EXPECT_EQ(shade->GetShadowLocation(), kShadowTop | kShadowLeft | kShadowRight);
    EXPECT_EQ(shade->ShadowRadius(), 2.5f);
    delete card;

    // The card and its child are gone by now; this widget is built afresh from the stream, which
    // shows that one resource can serve more than one widget.
    CShadWidget* byName = CShadWidget::NewFromResName(fCString(u"Shade"), &stream);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->ShadowRadius(), 2.5f);
    delete byName;
}

// A gradient effect entry reads back as the widget's effect in the layer and
// entry it names, its points, mode and opacity as written; a wrong count is named.
TEST(LayoutCompiler, GradientEffectsReadBack)
{
    FileLikeStream stream;
    PackWithLayouts("version 3\n"
                    "cowg 1 Plate layout plate.layout\n",
                    {{"plate.layout", "xsiz 40\nysiz 20\ncolr 0xFF808080\n"
                                      "grdf 2 0.25 1 0 0.5 0.5 2 0xFF102030 0 0xFF405060 1 70 2\n"}},
                    stream);
    CWidget* w = ConstructWidget(1, FourCC("cowg"), nullptr, &stream);
    ASSERT_NE(w, nullptr);
    // The words after grdf are entry 2, angle 0.25, blend mode 1, type 0, centre 0.5 and 0.5, then
    // the count 2 with two pairs of colour and location, opacity 70 and overlay 2. The effect must
    // appear under entry 2 of layer 1, and GetEffect for the same entry must give null.
    auto* gradient = dynamic_cast<CWidgetEffectGradient*>(w->GetEffectLayer1(2));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->mBlendMode, kEffectBlendMultiply);
    EXPECT_EQ(gradient->mType, CWidgetEffectGradient::kLinear);
    EXPECT_EQ(gradient->mAngle, 0.25f);
    EXPECT_EQ(gradient->GetOpacity(), 70);
    EXPECT_EQ(w->GetEffect(2), nullptr);
    delete w;
    // The count promises two pairs but only one is written. Taking 70 and 2 as the second pair
    // would leave nothing for opacity and overlay, so the number of words cannot fit and the line
    // is refused.
    EXPECT_EQ(
        CompileError("grdf 1 0 1 0 0.5 0.5 2 0xFF000000 0 70 2\n", FourCC("cowg")),
        "line 1: grdf takes entry, angle, blend mode, type, centre x, centre y, n, n colour and location "
        "pairs, opacity, overlay");
}

// Packs the manifest that ships in the resources folder, so an edit to the sample layouts there
// can make this test fail without any change in the code.
TEST(LayoutCompiler, TheProgramsSampleLayoutsBuildTheirTree)
{
    const std::string folder = std::string(VELMORA_TEST_DATA) + "/../../resources";
    std::ifstream in(folder + "/system.frf.txt", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named manifest.
    const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sEncodeContext context;
    context.baseFolder = folder;
    fCMemFile out;
    std::string message;
    ASSERT_TRUE(PackResourceFile(manifest, context, out, message)) << message;
    FileLikeStream stream;
    Load(stream, BytesOf(out));

    CWidget* panel = ConstructWidgetFromStream(&stream, fCString(u"SamplePanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetUserData(0), 42);
    EXPECT_EQ(panel->GetEventMask(), kWidgetEventLButton | kWidgetEventMessage);
    ASSERT_EQ(panel->GetChildCount(), 3);
    EXPECT_EQ(panel->GetChild(0)->GetName(), fCString(u"SampleBadge"));
    EXPECT_EQ(panel->GetChild(2)->GetName(), fCString(u"SampleFrame"));
    // A root is laid out by its size; the children were laid out as they were added.
    panel->SetSize(200, 120, 0);
    EXPECT_EQ(panel->GetChild(2)->GetRect(), fCRect(0, 0, 200, 120));
    EXPECT_EQ(panel->GetChild(1)->GetRect(), fCRect(80, 45, 120, 75));
    EXPECT_EQ(panel->GetChild(0)->GetRect(), fCRect(10, 10, 26, 26));
    delete panel;
}

// Each widget names an image, a list, both or nothing, and the test follows which of them ends up
// loaded. The manifest leaves the widgets unnamed with a dash, which several chunks of one type
// may share, and fetches them by id.
TEST(LayoutCompiler, ImageWidgetsLoadWhatTheirLayoutsName)
{
    const std::string folder = ::testing::TempDir();
    CImage picture(5, 3);
    {
        CImNav nav(&picture);
        nav.Fill(CPixel(0x80336699));
        fCMemFile png;
        sImageSaveSettings settings;
        ASSERT_EQ(SaveImage(&png, &picture, fCString(u"PNG"), &settings), 0);
        std::ofstream(folder + "/layout_picture.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.GetData()), std::streamsize(png.GetSize()));
    }
    FileLikeStream stream;
    PackWithLayouts("version 3\n"
                    "imag 100 Picture image layout_picture.png\n"
                    "imlt 200 Pictures imagelist owned Picture Picture\n"
                    "iml8 201 Masks imagelist owned Picture\n"
                    "imwg 1 - layout image.layout\n"
                    "imwg 2 - layout both.layout\n"
                    "imwg 3 - layout list.layout\n"
                    "imwg 4 - layout neither.layout\n"
                    "imwg 5 - layout missing.layout\n"
                    "mkwg 6 - layout mask.layout\n"
                    "mkwg 7 - layout masks.layout\n"
                    "imwg 8 - layout shared.layout\n",
                    {{"image.layout", "imag Picture\nstim 1\nimcm 1\n"},
                     {"both.layout", "imls Pictures\nimag Picture\n"},
                     {"list.layout", "imls Pictures\nimlx 1\nstim 1\n"},
                     {"neither.layout", "opac 9\n"},
                     {"missing.layout", "imag Nothing\n"},
                     {"mask.layout", "imag Picture\nstim 1\n"},
                     {"masks.layout", "imls Masks\nimlx 0\n"},
                     {"shared.layout", "imag Picture\nimsh 1\n"}},
                    stream);
    // The log has to exist before the first load so that it catches every alert. It must still be
    // empty after the first four widgets; only then come the loads that are meant to fail.
    AlertLog alerts;
    std::unique_ptr<CImWidget> image(CImWidget::NewFromRes(1, &stream));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->Image(), nullptr);
    EXPECT_EQ(image->GetRect(), fCRect(0, 0, 5, 3)); // sized to its image
    // The layout gives no xsiz or ysiz, so 5 by 3 can only come from the picture, and it is
    // written back into the layout information too.
    EXPECT_EQ(image->GetLayoutInfo().width, 5.0f);

    std::unique_ptr<CImWidget> both(CImWidget::NewFromRes(2, &stream));
    ASSERT_NE(both, nullptr);
    EXPECT_NE(both->Image(), nullptr);
    // In both.layout the list is named before the image, so it is not the first tag that decides.
    EXPECT_EQ(both->ImageList(), nullptr); // the image wins

    std::unique_ptr<CImWidget> list(CImWidget::NewFromRes(3, &stream));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ImageList(), nullptr);
    EXPECT_EQ(list->ImageIndex(), 1);
    // The widget hands out the list's own image and not a copy, hence the comparison of pointers.
    // Index 1 exists because the manifest puts Picture into the list twice.
    EXPECT_EQ(list->Image(), list->ImageList()->GetImage(1));

    std::unique_ptr<CImWidget> neither(CImWidget::NewFromRes(4, &stream));
    ASSERT_NE(neither, nullptr);
    EXPECT_EQ(neither->Image(), nullptr);
    EXPECT_TRUE(alerts.texts.empty());

    // The compiler accepts the name Nothing without looking it up; the missing image is found out
    // only when the widget is loaded, which then gives null and an alert.
    EXPECT_EQ(CImWidget::NewFromRes(5, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("ImWidget image load failed!"));

    std::unique_ptr<CMaskWidget> mask(CMaskWidget::NewFromRes(6, &stream));
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->Image(), nullptr);
    EXPECT_EQ(mask->Image()->GetWidth(), 5);
    EXPECT_EQ(mask->GetRect(), fCRect(0, 0, 5, 3));
    std::unique_ptr<CMaskWidget> masks(CMaskWidget::NewFromRes(7, &stream));
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->Image(), masks->ImageList()->GetImage(0));

    // Shared images live in the application's pool: without an application none loads.
    EXPECT_EQ(CImWidget::NewFromRes(8, &stream), nullptr);
    // This text ends in a full stop right after "load", so the earlier "load failed!" alert does
    // not contain it.
    EXPECT_TRUE(alerts.Has("ImWidget image load."));
}

// A window described in layout files: compiled and packed, built through the factory
// (backdrop, its children by 'hier', its cursor from the application's resources) and
// drawn. VELMORA_WRITE_PNG=file writes the window for a person to look at.
TEST(LayoutCompiler, ACompiledWindowIsBuiltByTheFactoryAndDrawn)
{
    const std::string folder = ::testing::TempDir();
    CImage picture(64, 48);
    {
        CImNav nav(&picture);
        nav.Fill(CPixel(0xFF30A050));
        // The transparent hole covers 24 to 40 across and 16 to 32 down in the picture. The photo
        // sits at 20, 20 in a panel that sits at 20, 20, so in the window the hole covers 64 to 80
        // and 56 to 72.
        CImNav hole(&picture, fCRect(24, 16, 40, 32));
        hole.Fill(CPixel(0x00000000));
    }
    WritePng(&picture, folder + "/tree_picture.png");
    FileLikeStream stream;
    PackWithLayouts("version 3\n"
                    "imag 100 Picture image tree_picture.png\n"
                    "bkdp 1 Window layout window.layout\n"
                    "wdgt 2 Panel layout panel.layout\n"
                    "fmwg 3 Frame layout frame.layout\n"
                    "imwg 4 Photo layout photo.layout\n"
                    "mkwg 5 Badge layout badge.layout\n"
                    "cowg 6 Swatch layout swatch.layout\n"
                    "cowg 7 Arrow layout arrow.layout\n",
                    {{"window.layout", "colr 0xFF1E2A44\ncurs \"Arrow|2,3\"\ndcur \"Arrow\"\n"
                                       "hier wdgt \"Panel\"\n"},
                     {"panel.layout", "xpos 20\nypos 20\nxsiz 280\nysiz 160\nvsbl 1\n"
                                      "hier fmwg \"Frame\" imwg \"Photo\" mkwg \"Badge\" cowg \"Swatch\"\n"},
                     {"frame.layout", "xsiz 1\nxszr 1\nysiz 1\nyszr 1\ncolr 0xFFE8E4DC\nvsbl 1\n"},
                     {"photo.layout", "xpos 20\nypos 20\nimag \"Picture\"\nstim 1\nvsbl 1\n"},
                     {"badge.layout", "xpos 200\nypos 20\nxsiz 40\nysiz 40\ncolr 0xFFD04020\nvsbl 1\n"},
                     {"swatch.layout", "xpos 60\nypos 90\nxsiz 160\nysiz 50\ncolr 0x803060C0\nvsbl 1\n"},
                     {"arrow.layout", "xsiz 8\nysiz 12\ncolr 0xFFFFFFFF\nvsbl 1\n"}},
                    stream);
    // Cursors come from the application's resource file.
    StreamResources resources;
    // The stream and its index have to be in place before the window is built, because the
    // layout's curs and dcur tags make the root fetch its cursor during the build.
    resources.stream = &stream;
    ASSERT_EQ(ReadResourceIndex(&resources.index, &stream), kNoErr);
    AlertLog alerts;
    // The factory returns a plain CWidget, which the unique_ptr owns; root below is the same
    // object seen as a CBackdrop and must not be deleted separately.
    std::unique_ptr<CWidget> built(ConstructWidgetFromStream(&stream, fCString(u"Window")));
    ASSERT_NE(built, nullptr) << (alerts.texts.empty() ? "" : alerts.texts.back());
    auto* root = dynamic_cast<CBackdrop*>(built.get());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(alerts.texts.empty());
    ASSERT_EQ(root->GetChildCount(), 1);
    CWidget* panel = root->GetChild(0);
    ASSERT_EQ(panel->GetChildCount(), 4);
    EXPECT_EQ(panel->GetChild(0)->GetName(), fCString(u"Swatch")); // the last listed in front
    EXPECT_EQ(panel->GetChild(3)->GetName(), fCString(u"Frame"));
    ASSERT_EQ(root->GetCursorTable().count, 1);
    ASSERT_NE(root->GetCursor(), nullptr);
    EXPECT_EQ(root->GetCursor()->GetName(), fCString(u"Arrow"));

    // The root needs its size and drawing switched on before the rectangle is invalidated, and the
    // cursor needs its position, because the pixels are read directly after InvalidateRect without
    // any further step to draw.
    ASSERT_EQ(root->SetSize(320, 200, 0), kNoErr);
    root->EnableBlit();
    root->GetCursor()->SetPosition(fCPoint(290, 170), 0);
    root->InvalidateRect(fCRect(0, 0, 320, 200), 1);
    CImage* backing = root->GetBackingImage();
    ASSERT_NE(backing, nullptr);
    CImNav nav(backing);
    auto at = [&](int32_t x, int32_t y) { return uint32_t(nav.Row(y)[x]); };
    // The points are window coordinates, each chosen where one widget is in front. The panel
    // covers 20 to 300 and 20 to 180, so 5, 5 lies outside it and 30, 170 shows the frame alone;
    // 45, 45 is pixel 5, 5 of the photo; the badge covers 220 to 260 and 40 to 80.
    EXPECT_EQ(at(5, 5), 0xFF1E2A44u);     // background
    EXPECT_EQ(at(30, 170), 0xFFE8E4DCu);  // frame
    EXPECT_EQ(at(45, 45), 0xFF30A050u);   // photo
    EXPECT_EQ(at(70, 62), 0xFFE8E4DCu);   // the photo's transparent hole shows the frame
    EXPECT_EQ(at(230, 50), 0xFFD04020u);  // badge: its colour, no mask named
    EXPECT_EQ(at(293, 174), 0xFFFFFFFFu); // cursor
    // The swatch has alpha 0x80, about one half, over the opaque frame. Its red is therefore near
    // (48 + 232) / 2 = 140 and its blue near (192 + 220) / 2 = 206; the margin of 2 allows for
    // rounding and for 0x80 being slightly more than half of 255. The result must be fully opaque,
    // like the frame beneath.
    const uint32_t swatch = at(150, 130);
    EXPECT_EQ(swatch >> 24, 0xFFu);
    EXPECT_NEAR(int((swatch >> 16) & 0xFF), (0x30 + 0xE8) / 2, 2);
    EXPECT_NEAR(int(swatch & 0xFF), (0xC0 + 0xDC) / 2, 2);
    if (const char* path = std::getenv("VELMORA_WRITE_PNG"))
        WritePng(backing, path);
}

TEST(LayoutCompiler, TextWidgetTagsReadBackIntoATextWidget)
{
    const Bytes block = Compile("text \"Two words\"\n"
                                "fsiz 11.5\n"
                                "fjst centre\n"
                                "fudl 1\n"
                                "tex+ 0 0\n"
                                "txwr 1\n"
                                "colr 0xFF203040\n",
                                kTxWidgetTypeID);
    // 'tex+' carries two words: the id and the field.
    const Bytes texPlus = {0x2B, 0x78, 0x65, 0x74, 0, 0, 0, 0, 0, 0, 0, 0};
    // The bytes are searched for because their offset depends on the tags written before them.
    EXPECT_NE(std::search(block.begin(), block.end(), texPlus.begin(), texPlus.end()), block.end());
    EXPECT_EQ(CompileError("tex+ 5\n", kTxWidgetTypeID), "line 1: tex+ takes two 32-bit whole numbers");
    EXPECT_FALSE(CompileError("font Helvetica\n", kMaskWidgetTypeID).empty());

    // The font has to be available before ReadData, since the text widget looks for one although
    // this layout names none.
    FontResources fonts(
        Join({VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}));
    FileLikeStream stream;
    // The bare block is loaded without a chunk around it, so ReadData starts right at the block's
    // byte count.
    Load(stream, block);
    CTxWidget widget;
    ASSERT_EQ(widget.ReadData(&stream), kNoErr);
    // Without a string table 'tex+' gives the empty text, set after "Two words".
    EXPECT_EQ(widget.String().GetLength(), 0);
    // The size 11.5 is rounded up to whole pixels, and the word centre is stored as the number 2.
    EXPECT_EQ(widget.FontPixelHeight(), 12);
    EXPECT_EQ(widget.Justify(), 2);
    EXPECT_EQ(widget.Underline(), 1);
    EXPECT_EQ(widget.WordWrap(), 1);
    EXPECT_EQ(widget.GetColour().value, 0xFF203040u);
}

// The text entry field takes the text tags and its text colour.
TEST(LayoutCompiler, TextEntryFieldTagsReadBackIntoAField)
{
    const Bytes block = Compile("text \"12\"\n"
                                "txcl 0xFF2040C0\n",
                                kTxEdWidgetTypeID);
    // The same line is refused for the labelled image widget, so txcl belongs to the field and not
    // to text widgets in general.
    EXPECT_FALSE(CompileError("txcl 0xFF2040C0\n", kTxImWidgetTypeID).empty());
    FontResources fonts(
        Join({VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}));
    FileLikeStream stream;
    Load(stream, block);
    CTxEdWidget field;
    ASSERT_EQ(field.ReadData(&stream), kNoErr);
    EXPECT_EQ(field.String().GetLength(), 2);
    EXPECT_EQ(field.TextPart().GetColour().value, 0xFF2040C0u);
}

// The program's text samples: a caption with a shadow and a labelled button face,
// built from the packed resource file and drawn in a window root.
// VELMORA_WRITE_PNG=file writes the window for a person to look at.
TEST(LayoutCompiler, TheProgramsTextSamplesDrawInAWindow)
{
    const std::string folder = std::string(VELMORA_TEST_DATA) + "/../../resources";
    std::ifstream in(folder + "/system.frf.txt", std::ios::binary);
    const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sEncodeContext context;
    context.baseFolder = folder;
    fCMemFile out;
    std::string message;
    ASSERT_TRUE(PackResourceFile(manifest, context, out, message)) << message;
    // The packed file is used twice: here as the source of fonts, and below as the stream from
    // which the widgets are built.
    FontResources fonts(BytesOf(out));
    FileLikeStream stream;
    Load(stream, BytesOf(out));

    AlertLog alerts;
    CBackdrop root;
    ASSERT_EQ(root.SetSize(200, 110, 0), kNoErr);
    root.SetBackgroundColour(CPixel(0xFF5A6B7C), 0);
    // The two samples reach the root by different ways: the caption is given its parent while it
    // is built, the button is built alone and then added with AddChild. Both must be children
    // before the drawing below.
    CWidget* caption = ConstructWidgetFromStream(&stream, fCString(u"SampleCaption"), &root);
    ASSERT_NE(caption, nullptr) << (alerts.texts.empty() ? "" : alerts.texts.back());
    EXPECT_EQ(caption->TypeID(), kTxWidgetTypeID);
    CTxImWidget* button = CTxImWidget::NewFromResName(fCString(u"SampleButton"), &stream);
    ASSERT_NE(button, nullptr) << (alerts.texts.empty() ? "" : alerts.texts.back());
    ASSERT_EQ(root.AddChild(button, 0), kNoErr);
    EXPECT_TRUE(alerts.texts.empty());
    EXPECT_EQ(button->Width(), 140);
    EXPECT_EQ(button->Height(), 36);

    root.EnableBlit();
    root.InvalidateRect(fCRect(0, 0, 200, 110), 1);
    CImage* backing = root.GetBackingImage();
    ASSERT_NE(backing, nullptr);
    if (const char* path = std::getenv("VELMORA_WRITE_PNG"))
        WritePng(backing, path);

    // The label sits in the middle of its plate: the light-on-plate columns and rows
    // of its glyphs balance around the centre.
    CImNav nav(backing);
    const fCRect b = button->GetRect();
    // The bounds start inside out, each at the opposite edge, so the first dark pixel sets all
    // four. If no pixel is dark, left stays greater than right and the ASSERT after the loops
    // stops the test. The scan leaves out 4 pixels at each edge, so that the rim of the button is
    // not taken for a letter.
    int32_t left = b.right, right = b.left, top = b.bottom, bottom = b.top;
    for (int32_t y = b.top + 4; y < b.bottom - 4; ++y)
        for (int32_t x = b.left + 4; x < b.right - 4; ++x)
            if (((nav.Row(y)[x] >> 8) & 0xFF) < 0x20) { // dark label pixels on the blue plate
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_LT(left, right);
    EXPECT_NEAR((left + right) / 2, (b.left + b.right) / 2, 2);
    EXPECT_NEAR((top + bottom) / 2, (b.top + b.bottom) / 2, 3);
    // The caption's shadow darkens the ground beside its letters.
    const fCRect c = caption->GetRect();
    // Counts pixels with red below 0x40. The plain ground has red 0x5A and does not count. The
    // scan goes 4 pixels past the caption on the right and below to take in the shadow; nothing
    // here clips it, so the caption has to keep that distance from the edges of the 200 by 110
    // image.
    int32_t shaded = 0;
    for (int32_t y = c.top; y < c.bottom + 4; ++y)
        for (int32_t x = c.left; x < c.right + 4; ++x)
            shaded += ((nav.Row(y)[x] >> 16) & 0xFF) < 0x40;
    EXPECT_GT(shaded, 50);
}
