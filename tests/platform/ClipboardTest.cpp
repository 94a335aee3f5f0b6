/*
 * Checks file drops on plain Qt widgets and the drawing of a PDF's first page. The drop tests send
 * the drag events by hand through QApplication::sendEvent, which runs the application's event
 * filters before the window sees the event. Receive then records the paths and counts the call in
 * globals that the tests compare. A QtApp comes first in each test, because widgets need a living
 * application.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

#include <vector>

// Qt PDF keeps about 1 KiB of its loader when a document fails to load.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Pdf.so\n";
}

namespace {

// Shared by the drop tests and not reset between them; each call replaces the paths but adds to
// the count.
std::vector<std::u16string> gReceived;
int gDrops = 0;

bool Receive(const std::vector<std::u16string>& paths)
{
    ++gDrops;
    gReceived = paths;
    return true;
}

class QtApp
{
public:
    QtApp() : mApp(mArgc, mArgv) {}

private:
    // Members are built in declaration order and QApplication keeps references to its arguments,
    // so mApp must stay last: it is then built after them and destroyed before them.
    int mArgc = 1;
    char mName[8] = "test";
    char* mArgv[2] = {mName, nullptr};
    QApplication mApp;
};

} // namespace

TEST(DropReceiver, WindowsTakeDroppedFilesThroughTheApplicationFilter)
{
    QtApp app;
    platform::SetDropReceiver(&Receive);
    QWidget window;
    window.resize(50, 50);
    window.show();
    EXPECT_TRUE(window.acceptDrops());

    QMimeData data;
    // The web address between the two local files must be left out of the received paths, and the
    // files must keep their order.
    data.setUrls({QUrl::fromLocalFile("/tmp/one.png"), QUrl("https://example.com/x"),
                  QUrl::fromLocalFile("/tmp/a folder")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The absolute count holds only while no earlier test in the process has delivered a drop.
    EXPECT_EQ(gDrops, 1);
    EXPECT_EQ(gReceived, (std::vector<std::u16string>{u"/tmp/one.png", u"/tmp/a folder"}));

    // Without a receiver drops are left to the window.
    platform::SetDropReceiver(nullptr);
    QDropEvent ignored(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &ignored);
    EXPECT_EQ(gDrops, 1);
}

TEST(PdfFirstPage, DrawsTheFirstPageAtItsBoxSize)
{
    QtApp app;
    QByteArray bytes;
    {
        // The block ends the painter, then the writer, then the buffer, so the PDF is complete
        // before its bytes are read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(30, 20), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so the 30 by 20 rectangle fills the
        // page.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 30, 20), QColor(255, 0, 0));
        // The second page is green, so drawing the wrong page would show in the pixel check.
        writer.newPage();
        painter.fillRect(QRectF(0, 0, 30, 20), QColor(0, 255, 0));
    }
    platform::PdfFirstPage page;
    ASSERT_TRUE(page.Open(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    EXPECT_NEAR(page.Width(), 30.0, 0.01);
    EXPECT_NEAR(page.Height(), 20.0, 0.01);
    // The filler differs from the expected red, so a pixel that Render never touched fails the
    // check at row 10, column 15.
    std::vector<uint32_t> pixels(30 * 20, 0x12345678u);
    ASSERT_TRUE(page.Render(30, 20, pixels.data(), 30 * 4));
    EXPECT_EQ(pixels[10 * 30 + 15], 0xFFFF0000u); // the first page's red

    const uint8_t junk[] = {'%', 'P', 'D', 'F', '-', '1'};
    platform::PdfFirstPage broken;
    EXPECT_FALSE(broken.Open(junk, sizeof junk));
    EXPECT_FALSE(broken.Open(nullptr, 0));
}

// The filter goes with its application; the next application gets one of its own. A
// window that was showing before the receiver came takes drops as well.
TEST(DropReceiver, EachApplicationGetsItsOwnFilter)
{
    for (int32_t round = 0; round < 2; ++round) {
        QtApp app;
        QWidget window; // shown before the receiver comes
        window.show();
        platform::SetDropReceiver(&Receive);
        EXPECT_TRUE(window.acceptDrops());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/again.png")});
        // Compared relatively, as the count carries over from the earlier test and round.
        int before = gDrops;
        // A drop goes to the target that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        EXPECT_EQ(gDrops, before + 1);
        platform::SetDropReceiver(nullptr);
    }
}
