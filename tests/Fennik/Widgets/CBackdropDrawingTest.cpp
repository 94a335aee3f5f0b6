/*
 * Tests a CBackdrop as the root of a widget tree: pending rectangles and copies, background and
 * gradient drawing, the software cursor, rollover, and the reading of its data blocks. FakeWindow
 * stands between the backdrop and a real screen and turns window calls into text, so a test can
 * compare their order as strings. Drawing results are read straight from the backing image, often
 * as a full redraw compared with partial ones. Reading tests build their bytes with DataBlock,
 * feed them through a memory stream and look at both the returned error and the alert text. A root
 * handed to a window is deleted by it, while the tests without a window delete the root themselves
 * or keep it on the stack.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "platform/Alert.h"
#include "platform/ImageCodecs.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

// A window (without a platform window) that shows a backdrop: it records the copies
// and the blitted rectangles in the order they arrive; its content origin and the
// mouse are the test's. Attached, it owns the backdrop.
class FakeWindow : public CAppWindow
{
public:
    fCPoint GetWindowPosition() const override { return origin; }
    fCPoint GetMousePosition() const override { return mouse; }
    int32_t IsMouseInWindow() override { return mouseInside; }
    void CopyWindowPixels(const fCRect& rect, const fCPoint& offset) override
    {
        // Text lists the four edges, not a width and height, so a copy of columns 20 to 30 and
        // rows 0 to 10 moved down by 5 reads "copy 20,0,30,10 by 0,5".
        events.push_back("copy " + Text(rect) + " by " + std::to_string(offset.x) + "," +
                         std::to_string(offset.y));
    }
    void BlitToWindow(const fCRect& rect) override { events.push_back("show " + Text(rect)); }

    static std::string Text(const fCRect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }

    // Both points are in screen coordinates, so the mouse in the backdrop's own coordinates is
    // mouse minus origin.
    fCPoint origin{100, 50};
    fCPoint mouse{0, 0};
    int32_t mouseInside = 1;
    std::vector<std::string> events;
};

// Collects the alerts the error reporter shows.
struct AlertLog
{
    // The hook keeps a raw pointer to this object, so a log has to stay at its address while it is
    // installed. The destructor takes the hook out before the texts are gone.
    AlertLog()
    {
        platform::SetAlertHook(
            [](std::u16string_view, std::u16string_view text, void* user) {
                static_cast<AlertLog*>(user)->texts.emplace_back(text.begin(), text.end());
            },
            this);
    }
    ~AlertLog() { platform::SetAlertHook(nullptr, nullptr); }
    // Looks for the text anywhere in any alert collected so far. The wanted text is widened one
    // char at a time, which is right for ASCII only.
    bool Saw(const char* detail) const
    {
        const std::u16string want(detail, detail + std::strlen(detail));
        for (const std::u16string& t : texts)
            if (t.find(want) != std::u16string::npos)
                return true;
        return false;
    }
    std::vector<std::u16string> texts;
};

// A memory stream over a copy of the bytes.
struct BlockStream
{
    // The stream is built on the address of the block, and members are built in the order they are
    // declared, so block has to stay declared before stream. The bytes are copied in afterwards,
    // before anything reads from the stream.
    explicit BlockStream(const std::vector<uint8_t>& bytes) : block(uint32_t(bytes.size()), 0), stream(&block)
    {
        std::memcpy(block.data, bytes.data(), bytes.size());
    }
    CMemBlock block;
    fCMemFile stream;
};

// Adds no bounds check of its own: x and y must lie inside the image.
uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
{
    CImNav nav(image, nullptr);
    return nav.Row(y)[x];
}

// Returns a copy in row order, so the result can be compared with the same image after it has been
// drawn over again.
std::vector<uint32_t> Pixels(CImage* image)
{
    CImNav nav(image, nullptr);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// Members are destroyed in reverse order, so the alert hook is removed while the application
// object still exists.
class CBackdropDrawing : public ::testing::Test
{
protected:
    WidgetTestApp app;
    AlertLog alerts;
};

} // namespace

TEST_F(CBackdropDrawing, UpdateWaitsForTheBlitAndKeepsTheRegion)
{
    CBackdrop* root = MakeRoot(40, 30);
    FakeWindow window;
    window.SetRootWidget(root, 0); // the window deletes it
    // Setting up the root may leave rectangles pending. Clearing them makes the count below come
    // from the next call alone.
    const_cast<CRegion&>(root->GetDirtyRegion()).Clear();
    // The last argument asks for an update at once, while 0 just records the rectangle. Here the
    // update is refused, so the rectangle has to stay pending.
    root->InvalidateRect(fCRect(0, 0, 10, 10), 1);
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 1); // blit not enabled yet
    EXPECT_EQ(root->GetUpdateCount(), 0);
    root->EnableBlit();
    root->SetBlitSuspend(1);
    root->Update();
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 1);
    EXPECT_TRUE(window.events.empty());

    // The next allowed update draws and presents all of it, copies first.
    root->SetBlitSuspend(0);
    root->AddCopyRequest(fCRect(20, 0, 30, 10), fCPoint(0, 5));
    // This overlaps the pending 0,0,10,10 in the square from 5,5 to 10,10. How many rectangles the
    // region then holds is its own affair, so the count is read back and not fixed here.
    root->InvalidateRect(fCRect(5, 5, 15, 12), 0);
    const int32_t dirty = root->GetDirtyRegion().GetCount();
    ASSERT_GE(dirty, 2);
    root->Update();
    // One event for the copy request and one for each dirty rectangle.
    ASSERT_EQ(window.events.size(), size_t(1 + dirty));
    EXPECT_EQ(window.events[0], "copy 20,0,30,10 by 0,5");
    EXPECT_EQ(window.events[1], "show 0,0,10,10");
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    EXPECT_EQ(root->GetCopyRequests().count, 0);
    // The updates refused earlier were not counted.
    EXPECT_EQ(root->GetUpdateCount(), 1);
    EXPECT_EQ(root->GetPixel(fCPoint(0, 0)), CPixel(0xFF303050u));

    // Empty and outside rectangles add nothing; GetPixel answers 0 off the backdrop.
    root->InvalidateRect(fCRect(50, 0, 60, 10), 0);
    // The first rectangle starts at column 50 of a backdrop 40 wide; this one has equal left and
    // right edges, so it covers no pixels.
    root->InvalidateRect(fCRect(5, 5, 5, 20), 0);
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    // Right and bottom edges are exclusive: on a 40 by 30 backdrop the last column is 39 and the
    // last row 29, so 40 and 30 are the first positions outside.
    EXPECT_EQ(root->GetPixel(fCPoint(40, 0)), CPixel(0u));
    EXPECT_EQ(root->GetPixel(fCPoint(0, 30)), CPixel(0u));
    EXPECT_EQ(root->GetPixel(fCPoint(-1, 0)), CPixel(0u));
}

TEST_F(CBackdropDrawing, DrawingErrorIsReportedOnceAndDropsThePendingWork)
{
    CBackdrop* root = MakeRoot(20, 20);
    FakeWindow window;
    window.SetRootWidget(root, 0); // the window deletes it
    root->EnableBlit();
    auto* w = AddAt(root, new TestWidget("w"), {0, 0, 10, 10});
    w->SetRenderProc([](void*, CWidget*, const fCRect&, CImage*, int32_t) -> error { return kErrBadParam; },
                     nullptr);
    // Queued ahead of the failing draw to show that a copy is dropped as well. No event reaches
    // the window, so copies go out only once drawing has succeeded.
    root->AddCopyRequest(fCRect(0, 0, 5, 5), fCPoint(1, 1));
    root->InvalidateRect(fCRect(0, 0, 20, 20), 1);
    EXPECT_EQ(alerts.texts.size(), 1u);
    EXPECT_TRUE(window.events.empty());
    // If the rectangle stayed pending, the next update would run the same failing proc and report
    // the error again.
    EXPECT_EQ(root->GetDirtyRegion().GetCount(), 0);
    EXPECT_EQ(root->GetCopyRequests().count, 0);
}

TEST_F(CBackdropDrawing, SizeMakesTheBackingImageAndTheAlphaIsFull)
{
    auto* root = new CBackdrop;
    EXPECT_EQ(root->IsVisible(), 0);
    ASSERT_EQ(root->SetSize(30, 20, 0), kNoErr);
    ASSERT_NE(root->GetBackingImage(), nullptr);
    EXPECT_EQ(root->IsVisible(), 1);
    // Leaves a rectangle pending from the old size, so the resize below has to cope with
    // unfinished work.
    root->InvalidateRect(fCRect(0, 0, 5, 5), 0);
    ASSERT_EQ(root->SetSize(40, 25, 0), kNoErr);
    EXPECT_EQ(root->GetBackingImage()->GetWidth(), 40);
    // The mask is narrower and taller than the 40 by 25 backdrop. Row 24 is the last one the
    // backdrop covers and is 255 up to the mask's last column; row 25 lies below it and reads 0.
    CImage8 mask(10, 50);
    ASSERT_EQ(root->GetAlpha(&mask), kNoErr);
    CImNav8 nav(&mask, nullptr);
    EXPECT_EQ(nav.Row(24)[9], 255);
    EXPECT_EQ(nav.Row(25)[0], 0);
    delete root;
}

TEST_F(CBackdropDrawing, CursorIsDrawnOverEveryRedrawnRectangle)
{
    CBackdrop* root = MakeRoot(30, 30);
    FakeWindow window;
    window.origin = fCPoint(100, 50);
    window.mouse = fCPoint(110, 62);
    window.SetRootWidget(root, 0); // the window deletes it
    root->EnableBlit();
    auto* pane = new CCoWidget;
    pane->SetVisible(1, 0);
    pane->SetColour(CPixel(0xFF00FF00u), 0);
    AddAt(root, pane, {0, 0, 30, 30});
    auto* cursor = new CCoWidget;
    cursor->SetVisible(1, 0);
    cursor->SetSize(3, 3, 0);
    cursor->SetColour(CPixel(0xFFFF0000u), 0);
    root->SetCursor(cursor, fCPoint(1, 1));
    // Setting a widget as cursor hides the system cursor, so the two are not shown together.
    EXPECT_EQ(app.systemVisible, 0);
    // Mouse 110,62 minus origin 100,50 is 10,12 in the backdrop; minus the hot spot 1,1 the
    // cursor's corner is 9,11, and its size of 3 by 3 gives 12,14.
    EXPECT_EQ(cursor->GetRect(), fCRect(9, 11, 12, 14));
    root->InvalidateRect(fCRect(0, 0, 30, 30), 1);
    // The green pane covers the whole backdrop, so red can show here only if the cursor is drawn
    // after the children. The second point lies outside the cursor and keeps the pane's colour.
    EXPECT_EQ(root->GetPixel(fCPoint(10, 12)), CPixel(0xFFFF0000u));
    EXPECT_EQ(root->GetPixel(fCPoint(20, 20)), CPixel(0xFF00FF00u));
    EXPECT_EQ(root->GetChildCount(), 1); // the cursor is no child

    // The application reaches the software cursor through the window's root.
    fCWindowRoot* asRoot = root;
    // The new mouse position is 20,20 in the backdrop, so the cursor's corner moves to 19,19. The
    // window does not report the move; the rectangle changes when the update below is called.
    window.mouse = fCPoint(120, 70);
    asRoot->UpdateSoftwareCursorPosition();
    EXPECT_EQ(cursor->GetRect(), fCRect(19, 19, 22, 22));
    asRoot->HideSoftwareCursor();
    EXPECT_EQ(asRoot->IsSoftwareCursorShowing(), 0);
    asRoot->ShowSoftwareCursor();
    EXPECT_EQ(asRoot->IsSoftwareCursorShowing(), 1);

    root->SetCursor(nullptr, fCPoint());
    EXPECT_EQ(app.systemVisible, 1);
    EXPECT_EQ(root->GetCursor(), nullptr);
    EXPECT_EQ(root->IsCursorShowing(), 1);
}

TEST_F(CBackdropDrawing, CursorTableSelection)
{
    CBackdrop* root = MakeRoot(50, 50);
    // The number is the ID that SetCursorByID looks for; it is separate from the index, which
    // follows the order of adding.
    auto* arrow = new TestWidget("arrow", 34);
    auto* hand = new TestWidget("hand", 36);
    ASSERT_EQ(root->AddCursor(arrow, fCPoint(1, 2)), kNoErr);
    ASSERT_EQ(root->AddCursor(hand, fCPoint(3, 4)), kNoErr);
    EXPECT_EQ(arrow->GetPooled(), 1);

    ASSERT_EQ(root->SetCursorByName(fCString("arrow")), kNoErr);
    EXPECT_EQ(root->GetCursor(), arrow);
    // With two entries the valid indexes are 0 and 1, so -1 and 2 lie just outside. An unknown ID
    // and a name in different case fail too, and a failed selection leaves the current cursor in
    // place.
    EXPECT_EQ(root->SetCursorByIndex(-1), kErrBadParam);
    EXPECT_EQ(root->SetCursorByIndex(2), kErrBadParam);
    EXPECT_EQ(root->SetCursorByID(99), kErrBadParam);
    EXPECT_EQ(root->SetCursorByName(fCString("Arrow")), kErrBadParam);
    EXPECT_EQ(root->GetCursor(), arrow);

    // Hidden, then replaced: the first cursor is made visible again before the switch.
    root->HideCursor();
    EXPECT_EQ(root->IsCursorShowing(), 0);
    ASSERT_EQ(root->SetCursorByID(36), kNoErr);
    EXPECT_EQ(root->GetCursor(), hand);
    EXPECT_EQ(arrow->IsVisible(), 1);
    // Table widgets survive replacement and die with the backdrop (ASan checks both).
    delete root;
}

TEST_F(CBackdropDrawing, RolloverFindsTheWidgetUnderTheMouse)
{
    CBackdrop* root = MakeRoot(100, 100);
    FakeWindow window;
    window.origin = fCPoint(200, 100);
    // Relative to the origin 200,100 the mouse is at 15,25, inside the widget's 10,20,30,40.
    window.mouse = fCPoint(215, 125);
    window.SetRootWidget(root, 0); // the window deletes it
    auto* a = AddAt(root, new TestWidget("a"), {10, 20, 30, 40});
    a->SetOpaqueThreshold(1);
    root->UpdateRollover();
    EXPECT_EQ(root->GetRolloverWidget(), nullptr); // not enabled
    root->SetRolloverEnabled(1);
    // The window's rollover refresh: the mouse over the window finds the widget, the
    // mouse away forgets it.
    window.RefreshRollover();
    EXPECT_EQ(root->GetRolloverWidget(), a);
    window.mouseInside = 0;
    window.RefreshRollover();
    EXPECT_EQ(root->GetRolloverWidget(), nullptr);
    // Called directly, this goes by the mouse position and does not ask whether the mouse is in
    // the window, so it finds the widget again although mouseInside is still 0.
    root->UpdateRollover();
    EXPECT_EQ(root->GetRolloverWidget(), a);
    fCPoint p(5, 6);
    root->LocalToScreen(p);
    EXPECT_EQ(p, fCPoint(205, 106));
    // A widget leaving the tree is forgotten.
    root->DeleteChild(a, 0);
    EXPECT_EQ(root->GetRolloverWidget(), nullptr);
}

TEST_F(CBackdropDrawing, BackgroundColourAndTiledOrStretchedImage)
{
    CBackdrop* root = MakeRoot(8, 6);
    CImage* backing = root->GetBackingImage();
    root->SetBackgroundColour(CPixel(0x00112233u), 0);
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, 8, 6)), kNoErr);
    EXPECT_EQ(PixelAt(backing, 7, 5), 0xFF112233u); // alpha forced to 255

    auto* picture = new CImage(3, 2);
    {
        CImNav nav(picture, nullptr);
        // Each pixel's low byte encodes its place as row times 16 plus column, so a wrong sample
        // shows where it came from: 0x11 is row 1, column 1.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(y * 16 + x));
    }
    root->SetBackgroundImage(picture, 0);
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, 8, 6)), kNoErr);
    EXPECT_EQ(PixelAt(backing, 4, 3), 0xFF000011u); // column 4 mod 3, row 3 mod 2
    const std::vector<uint32_t> whole = Pixels(backing);
    // Tiles must be anchored to the backdrop and not to the redrawn rectangle. Pixel 5,1 shows the
    // picture's column 2, row 1, which is 0x12; anchored to the rectangle it would be 0x00, and
    // the comparison would fail.
    ASSERT_EQ(root->DrawInto(fCRect(5, 1, 7, 5)), kNoErr);
    EXPECT_EQ(Pixels(backing), whole);

    // Stretched: the corners sample the image's corners, the edge repeats its last row.
    root->SetBackgroundImage(picture, 1);
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, 8, 6)), kNoErr);
    EXPECT_EQ(PixelAt(backing, 0, 0), 0xFF000000u);
    const std::vector<uint32_t> stretched = Pixels(backing);
    // The scale has to come from the full backdrop size. Stretching the picture over this smaller
    // rectangle instead would change the pixels.
    ASSERT_EQ(root->DrawInto(fCRect(3, 2, 8, 6)), kNoErr);
    EXPECT_EQ(Pixels(backing), stretched);
    delete root;
}

TEST_F(CBackdropDrawing, GradientsVerticalAngledAndRadial)
{
    const int32_t W = 64, H = 40;
    CBackdrop* root = MakeRoot(W, H);
    CImage* backing = root->GetBackingImage();
    auto* gradient = new CGradient(CPixel(0xFF000000u), CPixel(0xFFFFFFFFu));
    root->SetGradient(gradient);
    // The gradient runs from black to white, so one channel is enough to tell how far along it a
    // pixel lies.
    auto blue = [&](int32_t x, int32_t y) { return int32_t(PixelAt(backing, x, y) & 0xFF); };

    // Opacity 0 switches the gradient off.
    root->SetGradientStyle(0, 0.0f, 0, {0.5f, 0.5f});
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, W, H)), kNoErr);
    EXPECT_EQ(PixelAt(backing, 3, 3), 0xFF303050u);

    // Vertical, at full opacity an opaque gradient replaces the base; a red point added
    // at the middle (colour, then position) shows there.
    ASSERT_EQ(gradient->AddPoint(CPixel(0xFFFF0000u), 0.5f), 1);
    root->SetGradientStyle(255, 0.0f, 0, {0.5f, 0.5f});
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, W, H)), kNoErr);
    EXPECT_EQ(PixelAt(backing, 5, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(backing, 5, H / 2), 0xFFFF0000u);
    // A vertical gradient depends on the row alone, so two columns of one row match.
    EXPECT_EQ(PixelAt(backing, 7, H / 2), PixelAt(backing, 60, H / 2));
    gradient->RemovePoint(1);

    // A quarter turn: from about entry 4094 on the left to about 0 on the right,
    // constant down each column.
    root->SetGradientStyle(255, 0.25f, 0, {0.5f, 0.5f});
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, W, H)), kNoErr);
    // The bounds are loose because pixels sample the gradient in steps: 255 levels over 64 columns
    // is about 4 per column, so the last column may still be a little above 0.
    EXPECT_GE(blue(0, 0), 254);
    EXPECT_LE(blue(W - 1, 0), 5);
    EXPECT_EQ(PixelAt(backing, 17, 0), PixelAt(backing, 17, H - 1));
    EXPECT_GT(blue(20, 5), blue(40, 5));

    // Radial about the middle: 0 at the centre, the last entry at the corners.
    root->SetGradientStyle(255, 0.0f, 1, {0.5f, 0.5f});
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, W, H)), kNoErr);
    EXPECT_EQ(blue(W / 2, H / 2), 0);
    EXPECT_EQ(blue(0, 0), 255);

    // Half opacity over the base, and a partial redraw equals the full one in every mode.
    const struct
    {
        // The angle is in turns: 0.25 above is a quarter turn, 0.125 is 45 degrees and 0.7 is 252
        // degrees, a slope with no symmetry to hide a mistake. The radial mode has its centre away
        // from the middle for the same reason.
        float angle;
        int32_t radial;
        fCRPoint centre;
    } modes[] = {
        {0.0f, 0, {0.5f, 0.5f}}, {0.125f, 0, {0.5f, 0.5f}}, {0.7f, 0, {0.5f, 0.5f}}, {0.0f, 1, {0.2f, 0.9f}}};
    // A translucent point makes the gradient's own alpha count in the blend along with the style's
    // opacity of 128.
    gradient->AddPoint(CPixel(0x4000FF00u), 0.3f);
    for (const auto& mode : modes) {
        root->SetGradientStyle(128, mode.angle, mode.radial, mode.centre);
        ASSERT_EQ(root->DrawInto(fCRect(0, 0, W, H)), kNoErr);
        const std::vector<uint32_t> whole = Pixels(backing);
        // Wipes the full drawing first, so that a pixel the partial draws miss shows up as 0 and
        // does not pass with its old value.
        CImNav(backing, nullptr).Fill(CPixel(0u));
        // The three parts cover the 64 by 40 area exactly once: 520, 867 and 1173 pixels make
        // 2560. Their inner edges at 13 and 17 make a part start in the middle of the gradient.
        for (const fCRect& part : {fCRect(0, 0, 13, 40), fCRect(13, 0, 64, 17), fCRect(13, 17, 64, 40)})
            ASSERT_EQ(root->DrawInto(part), kNoErr);
        EXPECT_EQ(Pixels(backing), whole) << mode.angle << " " << mode.radial;
    }
    delete root;
}

TEST_F(CBackdropDrawing, ReadsItsLayoutItems)
{
    CBackdrop root;
    const auto bytes = DataBlock()
                           .LongItem("colr", int32_t(0xFF102030))
                           .LongItem("grop", 77)
                           .FloatItem("gran", 0.125f)
                           .LongItem("grac", 1)
                           .FloatItem("grcx", 0.25f)
                           .FloatItem("grcy", 0.75f)
                           .LongItem("whsb", 0)
                           .LongItem("fscr", 1)
                           .LongItem("opac", 7) // the widget items go to the base parser
                           .Tag("ttrt")         // a lone tag in the last four bytes is not parsed
                           .Framed();
    BlockStream in(bytes);
    ASSERT_EQ(root.ReadData(&in.stream), kNoErr);
    EXPECT_EQ(root.GetBackgroundColour(), CPixel(0xFF102030u));
    EXPECT_EQ(root.GetSizeBox(), 0);
    // The "fscr" item set to 1 shows up as this large layout width.
    EXPECT_EQ(root.GetLayoutInfo().width, 10000.0f);
    EXPECT_EQ(root.GetOpacity(), 7);
    // An item the parser does not know raises an alert, as the failure cases below show, so
    // silence here also covers the gradient items that are not read back.
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(CBackdropDrawing, ReadingFailuresAreReportedAndReturned)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        error expected;
        const char* message;
    };
    // The cases fail at different stages. Framed(4000) claims more bytes than follow, the unended
    // text runs out of data, and "arrow|3" lacks the second coordinate. "arrow|3,4" is well formed
    // and fails later, when the cursor widget has to be created from a resource the test does not
    // provide.
    const Case cases[] = {
        {"size beyond the bytes left", DataBlock().LongItem("colr", 1).Framed(4000), kErrInvalidFile,
         "Error reading backdrop data block."},
        {"empty block", DataBlock().Framed(), kErrInvalidFile, "Error rewinding backdrop data block."},
        {"text without its end", DataBlock().Tag("curs").Raw({'a', 0, 'b', 0}).Framed(), kErrStreamReadWrite,
         "Backdrop curs."},
        {"cursor without hot spot", DataBlock().TextItem("curs", "arrow|3").Framed(), kErrBadParam,
         "Backdrop curs."},
        {"unknown item", DataBlock().LongItem("zzzz", 1).LongItem("colr", 1).Framed(), kErrBadParam,
         "Unrecognised chunk in widget."},
        {"child not built",
         DataBlock().Tag("hier").Long(1).String(u"Kid").Long(int32_t(FourCC("mkwg"))).Framed(),
         kErrResourceRead, "Error constructing backdrop hierarchy."},
        {"cursor resource missing", DataBlock().TextItem("curs", "arrow|3,4").Framed(), kErrResourceRead,
         "Backdrop cursor create failed!"},
        {"default cursor not loaded", DataBlock().TextItem("dcur", "arrow").Framed(), kErrResourceRead,
         "Backdrop default cursor init failed!"},
    };
    for (const Case& c : cases) {
        // Saw searches all collected alerts, so without this a message from an earlier case could
        // satisfy a later one.
        alerts.texts.clear();
        CBackdrop root;
        BlockStream in(c.bytes);
        EXPECT_EQ(root.ReadData(&in.stream), c.expected) << c.what;
        EXPECT_TRUE(alerts.Saw(c.message)) << c.what;
    }
}

TEST_F(CBackdropDrawing, CursorItemsGiveNamesAndTruncatedHotSpots)
{
    CBackdrop root;
    // Reading a chunk directly collects names and hot spots in the holder and creates no widget.
    // Through ReadData the same text would end in the missing resource error tested above.
    CBackdrop::CBWidgetDataHolder holder;
    for (const char* text : {"arrow|3,4", "arrow|3.9,4.9"}) {
        const auto bytes = DataBlock().Text(text).Framed();
        BlockStream in(bytes);
        // Skips the size that Framed puts ahead of the data. The tag is passed as an argument, so
        // the stream has to stand at the text itself.
        in.stream.SetFilePos(4);
        ASSERT_EQ(root.ReadDataChunk(FourCC("curs"), &in.stream, &holder), kNoErr) << text;
    }
    // Both passes share one holder, so the second cursor is appended to the first.
    ASSERT_EQ(holder.cursorNames.count, 2);
    EXPECT_EQ(holder.cursorNames[1], fCString("arrow"));
    EXPECT_EQ(holder.cursorHotSpots[0], fCPoint(3, 4));
    // Fractions are cut off, not rounded: 3.9 becomes 3 and 4.9 becomes 4.
    EXPECT_EQ(holder.cursorHotSpots[1], fCPoint(3, 4));
}

// Writes the seed corpus of the backdrop reader's fuzz target into the folder that
// VELMORA_WRITE_FUZZ_SEEDS names.
TEST_F(CBackdropDrawing, WritesFuzzSeeds)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    // An ordinary run ends here as skipped and writes nothing.
    if (!folder)
        GTEST_SKIP() << "set VELMORA_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    // Well-formed blocks stand beside two odd ones, a cursor with one coordinate and a tag with no
    // value after it, so the fuzzer starts close to the parser's edge cases.
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"background", DataBlock()
                           .LongItem("colr", int32_t(0xFF203040))
                           .LongItem("grop", 180)
                           .FloatItem("gran", 0.3f)
                           .LongItem("whsb", 1)
                           .Framed()},
        {"radial", DataBlock()
                       .LongItem("grac", 1)
                       .FloatItem("grcx", 0.1f)
                       .FloatItem("grcy", 0.95f)
                       .LongItem("fscr", 1)
                       .Framed()},
        {"names", DataBlock()
                      .TextItem("imag", "paper")
                      .TextItem("grad", "dusk")
                      .TextItem("curs", "arrow|3.5,4")
                      .TextItem("dcur", "arrow")
                      .Framed()},
        {"bad_cursor", DataBlock().TextItem("curs", "arrow|3").Framed()},
        {"lone_tag", DataBlock().LongItem("grop", 0).Tag("colr").Framed()},
    };
    for (const auto& [name, bytes] : seeds) {
        // Each seed becomes a file named after it, replacing one of the same name. The folder has
        // to exist already, as opening a stream does not create it. Binary mode keeps the bytes
        // from being changed as line ends on platforms that translate them.
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}
