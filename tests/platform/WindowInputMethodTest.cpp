// The input method's committed text reaches the program as typed text; the text it
// is still composing does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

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

std::vector<platform::WindowEvent> gTyped;

void Note(void*, const platform::WindowEvent& event)
{
    if (event.kind == platform::WindowEvent::Kind::kText)
        gTyped.push_back(event);
}

QWidget* Content()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QWidget* content = top->findChild<QWidget*>(QStringLiteral("content")))
            return content;
    return nullptr;
}

void Compose(QWidget* content, const QString& preedit, const QString& commit)
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QApplication::sendEvent(content, &event);
}

} // namespace

TEST(WindowInputMethod, CommittedTextIsTypedText)
{
    QtApp app;
    gTyped.clear();
    platform::Window::Callbacks callbacks;
    callbacks.event = &Note;
    std::unique_ptr<platform::Window> window = platform::Window::Create(200, 150, callbacks);
    ASSERT_NE(window, nullptr);
    QWidget* content = Content();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->testAttribute(Qt::WA_InputMethodEnabled));

    // A dead key's accent waits as pre-edit text, then the letter commits "é".
    Compose(content, QStringLiteral("\u00B4"), QString());
    EXPECT_TRUE(gTyped.empty());
    Compose(content, QString(), QStringLiteral("\u00E9"));
    // A Japanese phrase commits in one piece, in order.
    Compose(content, QStringLiteral("\u306B\u307B"), QString());
    Compose(content, QString(), QStringLiteral("\u65E5\u672C"));
    ASSERT_EQ(gTyped.size(), 2u);
    EXPECT_EQ(gTyped[0].text, u"\u00E9");
    EXPECT_EQ(gTyped[0].charCode, 0xE9);
    EXPECT_EQ(gTyped[0].virtualKey, platform::kNoVirtualKey);
    EXPECT_EQ(gTyped[1].text, u"\u65E5\u672C");
    EXPECT_EQ(gTyped[1].charCode, 0);
}
