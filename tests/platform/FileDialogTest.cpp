/*
 * Runs the real Qt file dialogs and checks what the platform functions answer when a user saves,
 * opens or cancels. The Run... calls block in a modal loop, so a test first queues a zero-delay
 * timer; its callback runs inside that loop, finds the dialog as the active modal widget and acts
 * on it. The callbacks write into locals of the test by reference, which stay alive because the
 * call has not returned yet, and the checks on them follow afterwards. The fixture makes one
 * QApplication for each test and deletes it again, as Qt permits a single one at a time and the
 * last test needs there to be none.
 */
#include "platform/FileDialog.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include <gtest/gtest.h>

namespace {

// The length is passed along, so a zero unit inside the text does not end the copy.
std::u16string U16(const QString& s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// The program's side: swaps the extension for the chosen format's and keeps the
// format's extension on the name to save.
struct Events : platform::SaveDialogEvents
{
    int32_t chosenItem = 0;
    std::u16string nameSeenAtChoice;
    std::u16string Extension() const { return chosenItem == 0 ? u".png" : u".psd"; }
    // With the name "untitled.png" and item 1, the last dot is at 8, the stem is "untitled" and
    // the answer "untitled.psd". A name without a dot is kept whole, since substr then gets npos.
    // chosenItem must be set before Extension() is called, which reads it.
    std::u16string FormatChosen(int32_t item, const std::u16string& name) override
    {
        nameSeenAtChoice = name;
        std::u16string stem = name.substr(0, name.rfind(u'.'));
        chosenItem = item;
        return stem + Extension();
    }
    // Any dot counts as an extension: with item 0 "photo" becomes "photo.png", while "a.b" stays
    // as it is.
    std::u16string NameToSave(const std::u16string& name) override
    {
        return name.find(u'.') == std::u16string::npos ? name + Extension() : name;
    }
};

class FileDialog : public ::testing::Test
{
protected:
    // QApplication keeps references to argc and argv for its whole life, hence the statics.
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        mApp = new QApplication(argc, argv);
        ASSERT_TRUE(mFolder.isValid());
        mSetup.items = {u"PNG Image (*.png)", u"Photoshop PSD (*.psd)"};
        mSetup.patterns = {{u"*.png"}, {u"*.psd"}};
        mSetup.selectedItem = 0;
        // Adds a third entry to the format list, beyond the two with patterns.
        mSetup.allFilesItem = true;
        mSetup.startPath = U16(mFolder.path() + "/untitled.png");
        mSetup.name = u"untitled.png";
    }
    void TearDown() override { delete mApp; }

    // Null when no modal widget is up, and also when the topmost one is of another kind, such as a
    // message box.
    static QFileDialog* RunningDialog()
    {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    }
    // Presses the dialog's Save or Open button, as the user does.
    static void Press(QFileDialog* dialog, QDialogButtonBox::StandardButton which)
    {
        // This is the object name Qt gives the button box in its own dialog, so the lookup needs
        // Qt's dialog and not a native one. A failed ASSERT here leaves only Press, not the test
        // that called it.
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(which), nullptr);
        buttons->button(which)->click();
    }

    QApplication* mApp = nullptr;
    QTemporaryDir mFolder;
    platform::SaveDialogSetup mSetup;
};

// Stands for the user: picks the second format with the keyboard in the real dialog,
// then saves.
TEST_F(FileDialog, SaveDialogFollowsTheChosenFormatAndAnswersTheFile)
{
    Events events;
    QString nameAfterChoice, firstItem;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = RunningDialog();
        ASSERT_NE(dialog, nullptr);
        auto* formats = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(formats, nullptr);
        ASSERT_NE(name, nullptr);
        firstItem = formats->itemText(0);
        EXPECT_EQ(formats->count(), 3); // the program's two and the all-files item
        // A key press makes the combo box report a choice by the user, which setting its index
        // from code would not do. Down moves from item 0 to item 1.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(formats, &down);
        // sendEvent delivers at once, so the name has already been rewritten when it is read here.
        nameAfterChoice = name->text();
        Press(dialog, QDialogButtonBox::Save);
    });
    std::u16string folder, name;
    ASSERT_EQ(platform::RunSaveDialog(mSetup, events, folder, name), platform::DialogResult::kChosen);
    EXPECT_EQ(firstItem, QString("PNG Image (*.png)"));
    EXPECT_EQ(events.chosenItem, 1);
    EXPECT_EQ(events.nameSeenAtChoice, u"untitled.png"); // the name before Qt's own renaming
    EXPECT_EQ(nameAfterChoice, QString("untitled.psd"));
    // The folder is answered with its closing slash, the name apart from it.
    EXPECT_EQ(folder, U16(mFolder.path() + "/"));
    EXPECT_EQ(name, u"untitled.psd");
}

// The name typed without an extension gets it before the dialog asks about
// replacing a file, so it asks about the file that would really be replaced.
TEST_F(FileDialog, ReplacingAsksAboutTheNameWithItsExtension)
{
    // The file has to exist, or the dialog would have nothing to ask about.
    QFile existing(mFolder.path() + "/photo.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    Events events;
    QString question;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = RunningDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("photo");
        // Queued before Save is pressed, because the click does not return while the question is
        // up; this callback runs in the message box's own loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(QMessageBox::No)->click();
        });
        Press(dialog, QDialogButtonBox::Save); // asks, is told no, and stays open
        // Ends the dialog that stayed open after the No, which makes the outcome kCancelled.
        dialog->reject();
    });
    std::u16string folder, name;
    EXPECT_EQ(platform::RunSaveDialog(mSetup, events, folder, name), platform::DialogResult::kCancelled);
    EXPECT_TRUE(question.contains("photo.png")) << question.toStdString();
}

TEST_F(FileDialog, OpenDialogAnswersTheChosenFileOrCancel)
{
    QFile picture(mFolder.path() + "/cat.psd");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = RunningDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("cat.psd");
        Press(dialog, QDialogButtonBox::Open);
    });
    std::u16string chosen;
    ASSERT_EQ(platform::RunOpenDialog(U16(mFolder.path() + "/"), nullptr, chosen),
              platform::DialogResult::kChosen);
    EXPECT_EQ(chosen, U16(mFolder.path() + "/cat.psd"));

    QTimer::singleShot(0, [&] { RunningDialog()->reject(); });
    // A value set beforehand shows that a cancelled dialog leaves the caller's string alone.
    std::u16string kept = u"kept";
    EXPECT_EQ(platform::RunOpenDialog(u"", nullptr, kept), platform::DialogResult::kCancelled);
    EXPECT_EQ(kept, u"kept");
}

// Shows folders and Photoshop documents only.
struct PsdFilter : platform::OpenDialogFilter
{
    // The length test keeps the subtraction from wrapping below zero, and also turns away a bare
    // ".psd". The comparison is case-sensitive.
    bool ShowItem(const std::u16string& path, bool isFolder) override
    {
        return isFolder || (path.size() > 4 && path.substr(path.size() - 4) == u".psd");
    }
};

TEST_F(FileDialog, OpenDialogListsWhatTheFilterShows)
{
    for (const char* name : {"cat.psd", "notes.txt"}) {
        QFile file(mFolder.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(mFolder.path()).mkdir("sub"));
    PsdFilter filter;
    QStringList listed;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = RunningDialog();
        ASSERT_NE(dialog, nullptr);
        // The file system model holds what is on disk and the proxy on top holds what the filter
        // lets through. An index belongs to one model, so it has to be mapped before it is used
        // with the other.
        auto* files = dialog->findChild<QFileSystemModel*>();
        QAbstractProxyModel* shown = dialog->proxyModel();
        ASSERT_NE(files, nullptr);
        ASSERT_NE(shown, nullptr);
        // The folder is read in the background: wait until its three entries are in.
        QModelIndex folder = files->index(mFolder.path());
        // The limit on rounds lets a folder that never fills end in a failed check rather than a
        // hang. The index is fetched again after events have run, as the model may have changed
        // meanwhile.
        for (int i = 0; i < 500 && files->rowCount(folder) < 3; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            folder = files->index(mFolder.path());
        }
        // The filter's view of it follows a little later on a busy machine.
        QModelIndex shownFolder = shown->mapFromSource(folder);
        // Two of the three entries pass the filter: cat.psd and sub.
        for (int i = 0; i < 500 && shown->rowCount(shownFolder) < 2; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            shownFolder = shown->mapFromSource(files->index(mFolder.path()));
        }
        for (int row = 0; row < shown->rowCount(shownFolder); ++row)
            listed.append(shown->index(row, 0, shownFolder).data().toString());
        dialog->reject();
    });
    std::u16string chosen;
    EXPECT_EQ(platform::RunOpenDialog(U16(mFolder.path() + "/"), &filter, chosen),
              platform::DialogResult::kCancelled);
    // Sorting makes the check independent of the order in which the dialog shows its rows.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"cat.psd", "sub"}));
}

// Uses no fixture, since that would create the application whose absence is tested. An instance
// left by someone else makes the test skip.
TEST(FileDialogWithoutApplication, CannotBeShown)
{
    if (QCoreApplication::instance())
        GTEST_SKIP() << "an application object exists";
    std::u16string chosen;
    EXPECT_EQ(platform::RunOpenDialog(u"/", nullptr, chosen), platform::DialogResult::kFailed);
    EXPECT_EQ(platform::RunChooseFolderDialog(u"/", chosen), platform::DialogResult::kFailed);
}

} // namespace
