// The presses of the coalescing view keys (F13 to F16) wait for the end of the event
// loop's pass: while one is handled, the presses behind it are known, and every
// press keeps its place in the order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

class QtApp
{
public:
    QtApp() : mApp(mArgc, mArgv) {}

private:
    int mArgc = 1;
    char mName[8] = "test";
    char* mArgv[2] = {mName, nullptr};
    QApplication mApp;
};

struct Handled
{
    int32_t virtualKey;
    char16_t text;
    int waiting; // presses still waiting when this one was handled
};
std::vector<Handled> gHandled;

void Note(void*, const platform::WindowEvent& event)
{
    if (event.kind != platform::WindowEvent::Kind::kText)
        return;
    int waiting = 0;
    platform::WaitingKeyPress first;
    if (platform::FirstWaitingKeyPress(first))
        waiting = first.virtualKey == 106 ? 1 : 2; // 1: an F16 next, 2: another key next
    gHandled.push_back({event.virtualKey, event.text.empty() ? u'\0' : event.text[0], waiting});
}

QWidget* Content()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QWidget* content = top->findChild<QWidget*>(QStringLiteral("content")))
            return content;
    return nullptr;
}

void Press(QWidget* content, Qt::Key key, const QString& text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(content, &event);
}

} // namespace

TEST(WindowKeyQueue, ViewKeysWaitForTheEndOfThePassInOrder)
{
    QtApp app;
    gHandled.clear();
    platform::Window::Callbacks callbacks;
    callbacks.event = &Note;
    std::unique_ptr<platform::Window> window = platform::Window::Create(200, 150, callbacks);
    ASSERT_NE(window, nullptr);
    QWidget* content = Content();
    ASSERT_NE(content, nullptr);

    // A letter alone is handed on at once.
    Press(content, Qt::Key_A, QStringLiteral("a"));
    ASSERT_EQ(gHandled.size(), 1u);
    EXPECT_EQ(gHandled[0].waiting, 0);

    // Three F16 and a letter behind them arrive in one pass: nothing is handed on
    // until the pass ends, then each in order, knowing what waits behind it.
    gHandled.clear();
    for (int i = 0; i < 3; ++i)
        Press(content, Qt::Key_F16);
    Press(content, Qt::Key_B, QStringLiteral("b"));
    EXPECT_TRUE(gHandled.empty());
    platform::WaitingKeyPress first;
    EXPECT_TRUE(platform::FirstWaitingKeyPress(first));
    EXPECT_EQ(first.virtualKey, 106);
    platform::ProcessPendingEvents();
    ASSERT_EQ(gHandled.size(), 4u);
    EXPECT_EQ(gHandled[0].waiting, 1);
    EXPECT_EQ(gHandled[1].waiting, 1);
    EXPECT_EQ(gHandled[2].waiting, 2);
    EXPECT_EQ(gHandled[3].text, u'b');
    EXPECT_EQ(gHandled[3].waiting, 0);
    EXPECT_FALSE(platform::FirstWaitingKeyPress(first));
}
