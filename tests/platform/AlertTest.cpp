/*
 * Checks both ways an alert can go: to a hook set by the test, or to a modal QMessageBox. The box
 * tests queue a zero timer before the call that blocks. Once the box's own event loop runs, the
 * timer reads the box and clicks Ok, which lets the call return so that the captured strings can
 * be compared.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>

#include <gtest/gtest.h>

#include "platform/Alert.h"

TEST(Alert, HookReceivesTheAlertInsteadOfTheScreen)
{
    std::u16string seen;
    platform::SetAlertHook(
        [](std::u16string_view title, std::u16string_view text, void* user) {
            *static_cast<std::u16string*>(user) = std::u16string(title) + u"|" + std::u16string(text);
        },
        &seen);
    platform::ShowAlert(u"Error.", u"line one\nline two");
    // A hook left in place would keep a pointer to this test's local string and take the alerts
    // that the later tests expect on screen.
    platform::SetAlertHook(nullptr, nullptr);
    EXPECT_EQ(seen, u"Error.|line one\nline two");
}

TEST(Alert, ModalBoxShowsTitleAndTextAndWaitsForTheUser)
{
    // QApplication holds on to argc and argv by reference, so both must outlive it.
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QString title, text, informative;
    // Stands for the user: reads the box and presses its button.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    platform::ShowAlert(u"Error.", u"Generic Failure.\ndetail \u00E9");
    EXPECT_EQ(title, QString("Error."));
    EXPECT_EQ(text, QString("Error."));
    EXPECT_EQ(informative, QString::fromUtf16(u"Generic Failure.\ndetail \u00E9"));
}

TEST(Alert, AWindowTitleOfItsOwnLeavesTheMessageWhole)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QString window, text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        window = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // With a third argument the box's window title is that text, while the first argument stays
    // the message.
    platform::ShowAlert(u"A long first sentence that says what happened.", u"/a/path", u"Short");
    EXPECT_EQ(window, QString("Short"));
    EXPECT_EQ(text, QString("A long first sentence that says what happened."));
}
