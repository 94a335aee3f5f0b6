// The program's style: the menu bar's overflow button shows the platform style's own
// icon (made when first drawn, not when the bar is built), and a press of Alt alone
// does not hand the keyboard to the bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QToolButton>
#include <QWidget>

#include <memory>

#include "platform/AppStyle.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "tests/platform/PlatformAppTest.h"

namespace {

class AppStyleTest : public PlatformAppTest
{
};

TEST_F(AppStyleTest, OverflowIconIsThePlatformStylesAndAltStaysAModifier)
{
    QStyle* style = QApplication::style();
    ASSERT_NE(dynamic_cast<platform::AppStyle*>(style), nullptr);
    EXPECT_EQ(style->styleHint(QStyle::SH_MenuBar_AltKeyNavigation), 0);

    std::unique_ptr<platform::Window> window =
        platform::Window::Create(320, 200, platform::Window::Callbacks{}, platform::Window::Kind::kDocument);
    ASSERT_TRUE(window);
    ASSERT_GE(window->AddMenu(u"File"), 0);
    QToolButton* overflow = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!overflow)
            overflow = top->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    }
    ASSERT_NE(overflow, nullptr);
    const QIcon icon = overflow->icon();
    ASSERT_FALSE(icon.isNull());

    // The same pixels as the platform style's icon, in every mode the button draws.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(plain);
    const QIcon expected = plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
        const QImage shown = icon.pixmap(QSize(16, 16), mode).toImage();
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown, expected.pixmap(QSize(16, 16), mode).toImage()) << int(mode);
    }
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), expected.actualSize(QSize(64, 64)));
}

} // namespace
