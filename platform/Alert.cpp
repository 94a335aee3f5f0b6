#include "platform/Alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

AlertHook gAlertHook = nullptr;
void* gAlertUser = nullptr;
SaveQuestionHook gSaveQuestionHook = nullptr;
void* gSaveQuestionUser = nullptr;

QString View(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

} // namespace

void SetAlertHook(AlertHook hook, void* user)
{
    gAlertHook = hook;
    gAlertUser = user;
}

void ShowAlert(std::u16string_view title, std::u16string_view text)
{
    ShowAlert(title, text, title);
}

void ShowAlert(std::u16string_view title, std::u16string_view text, std::u16string_view windowTitle)
{
    if (gAlertHook) {
        gAlertHook(title, text, gAlertUser);
        return;
    }
    // An alert can come before the program has made its application object (a
    // failure at start-up): make one for the length of the alert.
    std::unique_ptr<QApplication> ownApp;
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!QCoreApplication::instance() && display) {
        static int argc = 1;
        static char name[] = "velmora";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n%s\n", View(title).toUtf8().constData(), View(text).toUtf8().constData());
        return;
    }
    // The program's log keeps what the user was told: one line, the title and the
    // text.
    std::fprintf(stderr, "alert: %s | %s\n", View(title).toUtf8().constData(),
                 View(text).simplified().toUtf8().constData());
    // As a standard alert: the title in bold as the main message, the text below it.
    QMessageBox box(QMessageBox::Warning, View(windowTitle), View(title), QMessageBox::Ok);
    box.setInformativeText(View(text));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SetSaveQuestionHook(SaveQuestionHook hook, void* user)
{
    gSaveQuestionHook = hook;
    gSaveQuestionUser = user;
}

SaveChoice AskSaveChanges(std::u16string_view title, std::u16string_view text)
{
    if (gSaveQuestionHook)
        return gSaveQuestionHook(title, text, gSaveQuestionUser);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return SaveChoice::kUnavailable;
    QMessageBox box(QMessageBox::Question, View(title), View(title),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setInformativeText(View(text));
    box.setDefaultButton(QMessageBox::Save);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::kSave;
    case QMessageBox::Discard:
        return SaveChoice::kDontSave;
    default:
        return SaveChoice::kCancel;
    }
}

} // namespace platform
