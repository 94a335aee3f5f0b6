// Printing through the controller, with the dialogs answered and the job sent to a
// PDF file whose page is drawn again to find where the painting went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fennik/Images/CImage.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "panes/PaneMessages.h"
#include "platform/Clipboard.h"
#include "platform/EventLoop.h"
#include "platform/Printing.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRPrintManager.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TempFolder.h"

// Qt PDF keeps about 1 KiB of its loader for the process's life.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Pdf.so\n";
}

namespace {

// Sends each print to the next PDF file, or cancels while cancel is set.
class PdfDialogs : public platform::PrintDialogDriver
{
public:
    explicit PdfDialogs(const TempFolder& folder) : mFolder(folder) {}
    bool PageSetup() override
    {
        ++pageSetups;
        return true;
    }
    bool Print(std::u16string& path) override
    {
        ++dialogs;
        if (cancel)
            return false;
        last = mFolder / ("job" + std::to_string(dialogs) + ".pdf");
        const std::string text = last.string();
        path.assign(text.begin(), text.end());
        return true;
    }
    int pageSetups = 0;
    int dialogs = 0;
    bool cancel = false;
    std::filesystem::path last;

private:
    const TempFolder& mFolder;
};

// Where the painting lies on the printed page, in points.
struct Placement
{
    double pageWidth = 0, pageHeight = 0;
    double left = 0, top = 0, width = 0, height = 0;
};

// Draws the page at 4 pixels a point and finds the printed pixels' box.
bool ReadPlacement(const std::filesystem::path& pdf, Placement& placed)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    platform::PdfFirstPage page;
    if (!page.Open(bytes.data(), bytes.size()))
        return false;
    constexpr int32_t kScale = 4;
    placed.pageWidth = page.Width();
    placed.pageHeight = page.Height();
    const int32_t width = int32_t(std::lround(page.Width() * kScale));
    const int32_t height = int32_t(std::lround(page.Height() * kScale));
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (!page.Render(width, height, pixels.data(), width * 4))
        return false;
    int32_t left = width, top = height, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Red, mostly opaque: the painting; the paper renders transparent or white.
            if ((p >> 24) > 0x80 && ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return false;
    placed.left = double(left) / kScale;
    placed.top = double(top) / kScale;
    placed.width = double(right + 1 - left) / kScale;
    placed.height = double(bottom + 1 - top) / kScale;
    return true;
}

struct PrintManagerTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        // The printer needs the platform's application object, which the program has.
        ASSERT_TRUE(platform::StartPlatformApplication(argc, argv));
        platform::SetPrintDialogDriver(&dialogs);
        fCCmdTarget::SetDocumentTarget(&backbone);
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgInitialise, nullptr, 0), kNoErr);
        ASSERT_EQ(backbone.GetPrintManager().IsValid(), 1);
    }
    void TearDown() override
    {
        platform::SetPrintDialogDriver(nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
        painting.Dispose();
        platform::EndPlatformApplication();
    }
    // A red painting of the size at the resolution, printed with the print command.
    void PrintPainting(int32_t side, float resolution) { PrintPainting(side, side, resolution); }
    void PrintPainting(int32_t side, int32_t height, float resolution)
    {
        CProjectInfo info;
        info.width = side;
        info.height = height;
        info.name = u"Harbour";
        info.resolution = resolution;
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        painting.Create(side, height);
        void* base = nullptr;
        ASSERT_EQ(painting.Lock(&base), kNoErr);
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(base) +
                                                    size_t(y) * size_t(painting.GetRowBytes()));
            std::fill(row, row + side, 0xFFFF0000u);
        }
        painting.Unlock();
        CQLRPrintManager& manager = backbone.GetPrintManager();
        manager.SetResolution(resolution);
        EXPECT_EQ(manager.PrintImage(fCString(u"Harbour"), &painting), kNoErr);
    }

    int argc = 1;
    char name[8] = "velmora";
    char* argv[2] = {name, nullptr};
    TempFolder folder;
    PdfDialogs dialogs{folder};
    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CImage painting;
};

} // namespace

TEST_F(PrintManagerTest, APaintingPrintsAtItsRealSizeCentredOnThePage)
{
    struct Case
    {
        int32_t side;
        float resolution;
        float used;    // after the clamp
        double points; // the printed side
    };
    for (Case c : {Case{600, 300.0f, 300.0f, 144.0}, Case{600, 6000.0f, 3000.0f, 14.4},
                   Case{40, 5.0f, 10.0f, 288.0}, Case{600, std::nanf(""), 10.0f, 4320.0}}) {
        SCOPED_TRACE(c.resolution);
        PrintPainting(c.side, c.resolution);
        EXPECT_EQ(backbone.GetPrintManager().GetResolution(), c.used);
        if (c.points > 1000.0)
            continue; // larger than the page: made to fit, below
        EXPECT_TRUE(alerts.titles.empty());
        Placement placed;
        ASSERT_TRUE(ReadPlacement(dialogs.last, placed));
        EXPECT_NEAR(placed.width, c.points, 0.5);
        EXPECT_NEAR(placed.height, c.points, 0.5);
        // Whole points from half the page, less half the printed side.
        EXPECT_NEAR(placed.left, std::trunc(std::floor(placed.pageWidth / 2) - c.points / 2), 0.5);
        EXPECT_NEAR(placed.top, std::trunc(std::floor(placed.pageHeight / 2) - c.points / 2), 0.5);
    }
}

TEST_F(PrintManagerTest, APaintingLargerThanThePageIsFittedToItsPrintableAreaAndSaysSo)
{
    // 2000 × 1500 pixels at 72 dpi: 2000 × 1500 points, far larger than the page.
    PrintPainting(2000, 1500, 72.0f);
    // With VELMORA_WRITE_PNG set to a folder the printed page is kept there to look at.
    if (const char* keep = std::getenv("VELMORA_WRITE_PNG"); keep && *keep)
        std::filesystem::copy_file(dialogs.last, std::filesystem::path(keep) / "print_fitted.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    Placement placed;
    ASSERT_TRUE(ReadPlacement(dialogs.last, placed));
    // The whole painting is on the page, as wide as the printable area allows and in
    // its own proportions, centred.
    EXPECT_GT(placed.width, placed.pageWidth * 0.75);
    EXPECT_LE(placed.width, placed.pageWidth);
    EXPECT_NEAR(placed.height / placed.width, 0.75, 0.01);
    EXPECT_GE(placed.left, 0.0);
    EXPECT_GE(placed.top, 0.0);
    EXPECT_NEAR(placed.left + placed.width / 2, placed.pageWidth / 2, 1.0);
    EXPECT_NEAR(placed.top + placed.height / 2, placed.pageHeight / 2, 1.0);
    ASSERT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(alerts.titles[0], u"The painting was printed smaller");

    // One that fits keeps its real size and tells nothing.
    PrintPainting(300, 150, 72.0f);
    ASSERT_TRUE(ReadPlacement(dialogs.last, placed));
    EXPECT_NEAR(placed.width, 300.0, 0.5);
    EXPECT_NEAR(placed.height, 150.0, 0.5);
    EXPECT_EQ(alerts.titles.size(), 1u);
}

TEST_F(PrintManagerTest, TheControllersPrintCommandUsesTheDocumentsResolution)
{
    CProjectInfo info;
    info.width = 120;
    info.height = 90;
    info.resolution = 144.0f;
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    EXPECT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgPrint, nullptr, 1), kNoErr);
    EXPECT_EQ(dialogs.pageSetups, 1);
    EXPECT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgPrint, nullptr, 0), kNoErr);
    EXPECT_EQ(backbone.GetPrintManager().GetResolution(), 144.0f);
    EXPECT_EQ(dialogs.dialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(dialogs.last));
}

TEST_F(PrintManagerTest, ACancelledDialogPrintsNothingAndTheNextPrintWorks)
{
    dialogs.cancel = true;
    PrintPainting(600, 300.0f);
    EXPECT_EQ(dialogs.dialogs, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    dialogs.cancel = false;
    PrintPainting(600, 300.0f);
    Placement placed;
    ASSERT_TRUE(ReadPlacement(dialogs.last, placed));
    EXPECT_NEAR(placed.width, 144.0, 0.5);
    // Nothing printable, nothing asked.
    CQLRPrintManager& manager = backbone.GetPrintManager();
    EXPECT_EQ(manager.PrintImage(fCString(u"Empty"), nullptr), kNoErr);
    CImage empty;
    EXPECT_EQ(manager.PrintImage(fCString(u"Empty"), &empty), kNoErr);
    EXPECT_EQ(dialogs.dialogs, 2);
}
