/*
 * Drives the application's clipboard and file drop handling through the platform layer and checks
 * what comes back. ClipboardApp starts the platform application, records alerts and dropped paths,
 * and undoes its hooks when destroyed. PagePdf and SolidPng build small pictures in memory, which
 * the tests place on the clipboard as one item with one or more flavours; GetClipboardImage then
 * has to choose and decode one. Different sizes and colours per flavour show which one was taken.
 * The clipboard and the pixel limit are not part of the application object, so each test sets the
 * content it needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "platform/Alert.h"
#include "platform/Clipboard.h"
#include "platform/EventLoop.h"

// Qt PDF keeps about 1 KiB of its loader when a document fails to load (the damaged
// PDF flavour below); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its C name; the part after "leak:" is matched
    // against the frames of a leak's allocation stack.
    return "leak:libQt6Pdf.so\n";
}

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.GetLength()));
}

// An application on the platform application (off-screen), with the dropped paths and
// the alerts it showed noted.
class ClipboardApp : public CAppMac
{
public:
    ClipboardApp()
    {
        // Runs in the constructor body, when mArgc and mArgv, though declared last, already have
        // their values.
        platform::StartPlatformApplication(mArgc, mArgv);
        platform::SetAlertHook(
            [](std::u16string_view, std::u16string_view text, void* user) {
                static_cast<ClipboardApp*>(user)->alerts.emplace_back(text);
            },
            this);
    }
    ~ClipboardApp() override
    {
        // The alert hook holds a pointer to this object, so it is removed while the object still
        // exists, and before the platform application ends.
        platform::SetDropReceiver(nullptr);
        platform::SetAlertHook(nullptr, nullptr);
        platform::EndPlatformApplication();
    }
    error OSFilesDropped(const fCArray<fCString>& paths) override
    {
        // Counted apart from the list, so a drop with no files can be told from no drop at all.
        ++drops;
        dropped.clear();
        for (const fCString& path : paths)
            dropped.push_back(Text(path));
        return dropAnswer;
    }

    int32_t drops = 0;
    std::vector<std::u16string> dropped;
    error dropAnswer = kNoErr;
    std::vector<std::u16string> alerts;

private:
    int mArgc = 1;
    char mName[8] = "test";
    char* mArgv[2] = {mName, nullptr};
};

// A one-page PDF of width x height points: a full-page rectangle of the colour (0..1
// each) at the fill opacity.
std::vector<uint8_t> PagePdf(int32_t width, int32_t height, const char* rgb, const char* opacity = "1")
{
    // "gs" selects the graphics state G, whose /ca entry holds the fill opacity; it has to come
    // before the fill for the opacity to apply.
    std::string content = std::string("/G gs ") + rgb + " rg 0 0 " + std::to_string(width) + " " +
                          std::to_string(height) + " re f";
    // The file has no cross-reference table, so a reader must find the objects by scanning. That
    // spares computing byte offsets; only the stream's /Length has to match the content.
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "]/Resources<</ExtGState<</G 5 0 R>>>>/Contents 4 0 R>>endobj\n"
                      "4 0 obj<</Length " +
                      std::to_string(content.size()) + ">>stream\n" + content +
                      "\nendstream endobj\n"
                      "5 0 obj<</Type/ExtGState/ca " +
                      opacity + ">>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

// A PNG of width x height pixels all of one colour word.
std::vector<uint8_t> SolidPng(int32_t width, int32_t height, uint32_t colour)
{
    CImage image(width, height);
    CImNav pixels(&image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.Row(y)[x] = colour;
    fCMemFile file;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(SaveImage(&file, &image, fCString(u"PNG"), nullptr), kNoErr);
    return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetSize());
}

// Makes no range check of its own: x and y must lie inside the image.
uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav pixels(&image);
    return pixels.Row(y)[x];
}

} // namespace

TEST(Clipboard, TextRoundTripsComposedAndEndsAtItsFirstZero)
{
    ClipboardApp app;
    struct Case
    {
        std::u16string put, got;
    };
    // The explicit count of 5 keeps the zero and the letters after it in the third input; a plain
    // literal would end at "ab". The last case needs a surrogate pair, so it shows that characters
    // beyond 16 bits survive.
    const Case cases[] = {
        {u"abc", u"abc"},
        {u"e\u0301t\u00e9", u"\u00e9t\u00e9"}, // composed on the way in
        {std::u16string(u"ab\0cd", 5), u"ab"},
        {u"\U0001F58C brush", u"\U0001F58C brush"},
    };
    for (const Case& c : cases) {
        fCString put;
        // Assigned with its length, so the text behind the embedded zero is really handed over.
        ASSERT_EQ(put.Assign(c.put.data(), int32_t(c.put.size())), kNoErr);
        ASSERT_EQ(app.SetClipboardText(put), kNoErr);
        fCString got(u"old");
        ASSERT_EQ(app.GetClipboardText(got), kNoErr);
        EXPECT_EQ(Text(got), c.got);
    }
    // A clipboard without text (an image) and an empty text leave the string as it is.
    ASSERT_TRUE(platform::SetClipboardItem({{"image/png", SolidPng(2, 2, 0xFF00FF00)}}));
    fCString kept(u"kept");
    ASSERT_EQ(app.GetClipboardText(kept), kNoErr);
    EXPECT_EQ(Text(kept), u"kept");
    ASSERT_EQ(app.SetClipboardText(fCString(u"")), kNoErr);
    // kept still holds its text from before, so this shows that reading an empty clipboard text
    // does not clear the string.
    ASSERT_EQ(app.GetClipboardText(kept), kNoErr);
    EXPECT_EQ(Text(kept), u"kept");
}

TEST(Clipboard, ImageGoesAsPngAndComesBack)
{
    ClipboardApp app;
    CImage image(3, 2);
    {
        CImNav pixels(&image);
        // The six low bytes 0, 40, 80, 7, 47 and 87 all differ, so swapped rows or columns would
        // show. The pixel compared below, (2, 1), is 0xFF000057.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                pixels.Row(y)[x] = 0xFF000000u | uint32_t(x * 40 + y * 7);
    }
    ASSERT_EQ(app.SetClipboardImage(&image), kNoErr);
    EXPECT_TRUE(platform::ClipboardHasFlavour(1, "image/png"));
    CImage back;
    ASSERT_EQ(app.GetClipboardImage(&back), kNoErr);
    ASSERT_EQ(back.GetWidth(), 3);
    ASSERT_EQ(back.GetHeight(), 2);
    EXPECT_EQ(PixelAt(back, 2, 1), PixelAt(image, 2, 1));

    // A null image and one without pixels get the same answer, and so does a null target for
    // reading.
    EXPECT_EQ(app.SetClipboardImage(nullptr), kErrHandled);
    CImage empty;
    EXPECT_EQ(app.SetClipboardImage(&empty), kErrHandled);
    EXPECT_EQ(app.GetClipboardImage(nullptr), kErrHandled);
}

TEST(Clipboard, PdfIsPreferredOverPngInOneItem)
{
    ClipboardApp app;
    // The PNG is listed first, so the order within the item cannot be what makes the PDF win. The
    // 6 x 4 size tells the two apart.
    ASSERT_TRUE(platform::SetClipboardItem(
        {{"image/png", SolidPng(2, 2, 0xFF00FF00)}, {"application/pdf", PagePdf(6, 4, "0 0 1")}}));
    CImage image;
    ASSERT_EQ(app.GetClipboardImage(&image), kNoErr);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_EQ(PixelAt(image, 3, 2), 0xFF0000FFu); // opaque blue
}

TEST(Clipboard, PdfPagesComeBackWithoutPremultiplication)
{
    ClipboardApp app;
    // Red at about half opacity: drawn premultiplied, stored straight.
    ASSERT_TRUE(platform::SetClipboardItem({{"application/pdf", PagePdf(4, 4, "1 0 0", "0.5")}}));
    CImage image;
    ASSERT_EQ(app.GetClipboardImage(&image), kNoErr);
    uint32_t pixel = PixelAt(image, 1, 1);
    uint32_t alpha = pixel >> 24;
    // Half of 255 is 127.5; the range leaves room for the renderer's rounding.
    EXPECT_GE(alpha, 126u);
    EXPECT_LE(alpha, 129u);
    // Premultiplied red would be about 128; dividing by the alpha brings it back to nearly 255.
    EXPECT_GE((pixel >> 16) & 0xFF, 253u);
    EXPECT_EQ(pixel & 0xFFFF, 0u);
}

TEST(Clipboard, RemovingPremultiplicationDividesByAlphaAndHoldsAt255)
{
    CImage image(5, 1);
    {
        CImNav pixels(&image);
        pixels.Row(0)[0] = 0x80400000u; // a 128, r 64
        pixels.Row(0)[1] = 0x80C80A01u; // r 200 above a 128: would wrap, held at 255
        pixels.Row(0)[2] = 0x00405060u; // alpha 0: unchanged
        pixels.Row(0)[3] = 0xFF405060u; // alpha 255: unchanged
        pixels.Row(0)[4] = 0x01010101u; // a 1: 255 each
    }
    // Static, so this test needs no application or clipboard.
    CAppMac::RemovePremultiplication(&image);
    // 64 * 255 / 128 is 127.5, and the fraction is dropped: 0x7F.
    EXPECT_EQ(PixelAt(image, 0, 0), 0x807F0000u);
    // Red would be 398 and is held at 255. Green 10 * 255 / 128 gives 19 (0x13) and blue 1 * 255 /
    // 128 gives 1, both rounded down.
    EXPECT_EQ(PixelAt(image, 1, 0), 0x80FF1301u);
    EXPECT_EQ(PixelAt(image, 2, 0), 0x00405060u);
    EXPECT_EQ(PixelAt(image, 3, 0), 0xFF405060u);
    EXPECT_EQ(PixelAt(image, 4, 0), 0x01FFFFFFu);
}

TEST(Clipboard, AFailedTiffIsNotFollowedByThePngOfTheSameItem)
{
    ClipboardApp app;
    std::vector<uint8_t> badTiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3};
    ASSERT_TRUE(
        platform::SetClipboardItem({{"image/tiff", badTiff}, {"image/png", SolidPng(2, 2, 0xFF00FF00)}}));
    CImage image;
    // The good PNG beside it is not tried: a TIFF that fails to decode ends the search, unlike the
    // PDF below.
    EXPECT_EQ(app.GetClipboardImage(&image), kErrHandled);

    // An unreadable PDF falls through to the item's image file.
    ASSERT_TRUE(platform::SetClipboardItem(
        {{"application/pdf", {'%', 'P', 'D', 'F'}}, {"image/png", SolidPng(2, 2, 0xFF00FF00)}}));
    ASSERT_EQ(app.GetClipboardImage(&image), kNoErr);
    EXPECT_EQ(PixelAt(image, 1, 1), 0xFF00FF00u);

    // Nothing usable, and no clipboard content at all.
    ASSERT_TRUE(platform::SetClipboardItem({{"text/plain", {'a'}}}));
    EXPECT_EQ(app.GetClipboardImage(&image), kErrHandled);
    ASSERT_TRUE(platform::SetClipboardItem({}));
    EXPECT_EQ(app.GetClipboardImage(&image), kErrHandled);
}

TEST(Clipboard, PicturesAboveThePixelLimitAreRefusedBeforeAllocating)
{
    ClipboardApp app;
    // The limit is on the product, here 10,000 pixels. The PDF's 200 x 60 is 12,000 and the PNG's
    // 120 x 90 is 10,800, so both are over it although one side of each is below 100.
    SetImagePixelLimit(100 * 100);
    CImage image(2, 2);
    ASSERT_TRUE(platform::SetClipboardItem({{"application/pdf", PagePdf(200, 60, "0 1 0")}}));
    EXPECT_EQ(app.GetClipboardImage(&image), kErrHandled);
    EXPECT_EQ(image.GetWidth(), 2); // untouched
    ASSERT_TRUE(platform::SetClipboardItem({{"image/png", SolidPng(120, 90, 0xFF00FF00)}}));
    EXPECT_EQ(app.GetClipboardImage(&image), kErrHandled);
    // The same clipboard content is accepted once the limit is back at 0, so the refusal came from
    // the limit alone. The reset also matters to later tests, since the setting outlives this
    // application.
    SetImagePixelLimit(0);
    EXPECT_EQ(app.GetClipboardImage(&image), kNoErr);
    EXPECT_EQ(image.GetWidth(), 120);
}

TEST(DroppedFiles, UriListsBecomePathsForOSFilesDropped)
{
    ClipboardApp app;
    CAppMac::InstallDropReceiver();
    ASSERT_TRUE(
        platform::DeliverDroppedUriList("# a comment\r\nfile:///tmp/a%20b.png\r\nhttp://example.com/c\r\n"
                                        "file:///tmp/folder/\r\n"));
    // One delivery makes one call, however many files it lists. The comment and the http entry are
    // left out, %20 becomes a space, and the folder keeps its trailing slash.
    EXPECT_EQ(app.drops, 1);
    EXPECT_EQ(app.dropped, (std::vector<std::u16string>{u"/tmp/a b.png", u"/tmp/folder/"}));

    // No files: an empty list all the same.
    ASSERT_TRUE(platform::DeliverDroppedUriList("http://example.com/c\r\n"));
    // The count moves on although no path was passed, so the handler was called with an empty
    // list.
    EXPECT_EQ(app.drops, 2);
    EXPECT_TRUE(app.dropped.empty());
    EXPECT_TRUE(app.alerts.empty());

    // A refusal is reported and the drop still counts as handled.
    app.dropAnswer = kErrGeneric;
    EXPECT_TRUE(platform::DeliverDroppedUriList("file:///x\n"));
    ASSERT_EQ(app.alerts.size(), 1u);
    // Looks for the phrase inside the alert, so other text around it does not matter.
    EXPECT_NE(app.alerts[0].find(u"Fennik drag & drop handler failed"), std::u16string::npos);
}
