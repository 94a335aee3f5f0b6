// A windowed frame, its menu bar included, stays within the usable area of its screen
// whatever size and place the program asks for its content.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "platform/Window.h"

namespace {

QWidget* Frame()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->findChild<QWidget*>(QStringLiteral("content")))
            return top;
    return nullptr;
}

TEST(WindowPlacement, TheFrameWithItsMenuBarStaysOnTheScreen)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto window = platform::Window::Create(400, 300, {});
    ASSERT_NE(window, nullptr);
    ASSERT_GE(window->AddMenu(u"File"), 0);
    window->Show(true);
    QWidget* frame = Frame();
    ASSERT_NE(frame, nullptr);

    // Content as tall as the screen's area, its corner at the area's top: the menu bar
    // above the content would reach past the top and the frame past the bottom.
    struct Case
    {
        const char* name;
        int32_t width, height, x, y;
    };
    const Case cases[] = {
        {"the area's size at its corner", area.width(), area.height(), area.left(), area.top()},
        {"taller and wider than the area", area.width() + 300, area.height() + 200, area.left(), area.top()},
        {"past the bottom right", 200, 150, area.right() - 50, area.bottom() - 20},
        {"above and left of the area", 200, 150, area.left() - 80, area.top() - 60},
    };
    for (const Case& c : cases) {
        window->SetContentSize(c.width, c.height);
        window->MoveContentTo(c.x, c.y);
        QApplication::processEvents();
        const QRect outer = frame->frameGeometry();
        EXPECT_TRUE(area.contains(outer)) << c.name << ": " << outer.x() << "," << outer.y() << " "
                                          << outer.width() << " x " << outer.height();
        const platform::Rect content = window->ContentRect();
        EXPECT_GT(content.top, outer.top()) << c.name << ": the menu bar lies above the content";
    }
    window->Show(false);
}

} // namespace
