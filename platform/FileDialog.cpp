#include "platform/FileDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

namespace platform {

namespace {

FileDialogDriver* gDriver = nullptr;

QString ToQt(const std::u16string& text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

std::u16string FromQt(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

// Widgets need the application object of a widget program.
bool CanShowDialogs()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The folder that a start path names: itself, or the existing folder that holds it;
// else the home folder. A bare name has no folder: the working folder is only where
// the program was started from.
QString StartFolder(const std::u16string& startPath)
{
    QFileInfo info(ToQt(startPath));
    if (startPath.empty() || info.isRelative())
        return QDir::homePath();
    if (info.isDir())
        return info.absoluteFilePath();
    QFileInfo parent(info.absolutePath());
    return parent.isDir() ? parent.absoluteFilePath() : QDir::homePath();
}

// The popup's texts: the program's items, then the platform's all-files item.
QStringList PopupTexts(const std::vector<std::u16string>& items, bool allFilesItem)
{
    QStringList texts;
    for (const std::u16string& item : items)
        texts.append(ToQt(item));
    if (allFilesItem)
        texts.append(QFileDialog::tr("All Files (*)"));
    return texts;
}

// The file list shows the files of a popup item by the program's patterns rather
// than by Qt's reading of the item text (none: every file).
void ListFilesOf(QFileSystemModel* files, const std::vector<std::vector<std::u16string>>& patterns, int item)
{
    if (!files)
        return;
    QStringList names;
    if (item >= 0 && size_t(item) < patterns.size()) {
        for (const std::u16string& pattern : patterns[size_t(item)])
            names.append(ToQt(pattern));
    }
    files->setNameFilters(names);
}

// Qt's own dialog, so that its popup, name field and file list can be reached.
void MakeQtDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
}

// A chosen path cut into its folder (ending in '/') and its name.
void SplitChosenPath(const QString& path, std::u16string& folder, std::u16string& name)
{
    qsizetype slash = path.lastIndexOf(u'/');
    folder = FromQt(path.left(slash + 1));
    name = FromQt(path.mid(slash + 1));
}

// The program's names of file types in the file list's type column. The dialog does
// not own it: it is made before the dialog, so that it outlives the dialog's file model.
class TypeNames : public QFileIconProvider
{
public:
    explicit TypeNames(std::function<std::u16string(const std::u16string&)> name) : mName(std::move(name)) {}
    QString type(const QFileInfo& info) const override
    {
        if (info.isFile()) {
            std::u16string name = mName(FromQt(info.absoluteFilePath()));
            if (!name.empty())
                return ToQt(name);
        }
        return QFileIconProvider::type(info);
    }

private:
    std::function<std::u16string(const std::u16string&)> mName;
};

class SaveDialog : public QFileDialog
{
public:
    SaveDialog(const SaveDialogSetup& setup, SaveDialogEvents& events) : mSetup(setup), mEvents(events)
    {
        MakeQtDialog(*this);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        QString folder = StartFolder(setup.startPath);
        if (!folder.isEmpty())
            setDirectory(folder);

        mNameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        mFormats = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        mFiles = findChild<QFileSystemModel*>();
        if (!setup.items.empty()) {
            QStringList filters = PopupTexts(setup.items, setup.allFilesItem);
            setNameFilters(filters);
            int selected = std::clamp(setup.selectedItem, 0, int(setup.items.size()) - 1);
            selectNameFilter(filters.at(selected));
            ListFilesOf(selected);
            connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { ChangeFormat(); });
        }
        if (mFormats)
            mFormats->installEventFilter(this);
        if (mNameEdit)
            mNameEdit->setText(ToQt(setup.name));
        else
            selectFile(ToQt(setup.name));
    }

    void accept() override
    {
        // The name gets its format's extension before the dialog asks about
        // replacing an existing file, so that it asks about the file that is saved.
        if (mNameEdit && !mNameEdit->text().isEmpty()) {
            QString typed = mNameEdit->text();
            if (!QFileInfo(directory().filePath(typed)).isDir())
                mNameEdit->setText(ToQt(mEvents.NameToSave(FromQt(typed))));
        }
        QFileDialog::accept();
    }

protected:
    // Qt renames the extension itself when the popup changes; the program's own rule
    // works from the name as it was before, which is kept here at any input to the popup.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mFormats && mNameEdit) {
            switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                mNameBeforeChange = mNameEdit->text();
                break;
            default:
                break;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    void ChangeFormat()
    {
        int item = mFormats ? mFormats->currentIndex() : 0;
        if (mNameEdit)
            mNameEdit->setText(ToQt(mEvents.FormatChosen(item, FromQt(mNameBeforeChange))));
        mNameBeforeChange = mNameEdit ? mNameEdit->text() : QString();
        ListFilesOf(item);
    }

    void ListFilesOf(int item) { platform::ListFilesOf(mFiles, mSetup.patterns, item); }

    const SaveDialogSetup& mSetup;
    SaveDialogEvents& mEvents;
    QLineEdit* mNameEdit = nullptr;
    QComboBox* mFormats = nullptr;
    QFileSystemModel* mFiles = nullptr;
    QString mNameBeforeChange;
};

// Shows the items that the program's filter accepts.
class FilterProxy : public QSortFilterProxyModel
{
public:
    FilterProxy(OpenDialogFilter& filter, QObject* parent) : QSortFilterProxyModel(parent), mFilter(filter) {}
    // The filter's answers changed (another popup item).
    void Refresh() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        QModelIndex index = files->index(row, 0, parent);
        return mFilter.ShowItem(FromQt(files->filePath(index)), files->isDir(index));
    }

private:
    OpenDialogFilter& mFilter;
};

} // namespace

void SetFileDialogDriver(FileDialogDriver* driver)
{
    gDriver = driver;
}

DialogResult RunSaveDialog(const SaveDialogSetup& setup, SaveDialogEvents& events, std::u16string& folder,
                           std::u16string& name)
{
    if (gDriver)
        return gDriver->Save(setup, events, folder, name);
    if (!CanShowDialogs())
        return DialogResult::kFailed;
    TypeNames names([&events](const std::u16string& path) { return events.TypeName(path); });
    SaveDialog dialog(setup, events);
    dialog.setIconProvider(&names);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return DialogResult::kCancelled;
    SplitChosenPath(dialog.selectedFiles().first(), folder, name);
    return DialogResult::kChosen;
}

DialogResult RunOpenDialog(const std::u16string& startPath, OpenDialogFilter* filter, std::u16string& chosen)
{
    if (gDriver)
        return gDriver->Open(startPath, filter, chosen);
    if (!CanShowDialogs())
        return DialogResult::kFailed;
    std::optional<TypeNames> names;
    QFileDialog dialog;
    MakeQtDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString folder = StartFolder(startPath);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    QFileInfo start(ToQt(startPath));
    if (!startPath.empty() && start.isFile())
        dialog.selectFile(start.absoluteFilePath());
    if (filter) {
        names.emplace([filter](const std::u16string& path) { return filter->TypeName(path); });
        dialog.setIconProvider(&*names);
        auto* proxy = new FilterProxy(*filter, &dialog);
        dialog.setProxyModel(proxy);
        OpenDialogItems items;
        filter->GetItems(items);
        if (!items.items.empty()) {
            QStringList texts = PopupTexts(items.items, items.allFilesItem);
            auto* files = dialog.findChild<QFileSystemModel*>();
            int selected = std::clamp(items.selectedItem, 0, int(texts.size()) - 1);
            filter->ItemChosen(selected);
            dialog.setNameFilters(texts);
            dialog.selectNameFilter(texts.at(selected));
            ListFilesOf(files, items.patterns, selected);
            auto* popup = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [=](const QString&) {
                int item = popup ? popup->currentIndex() : 0;
                filter->ItemChosen(item);
                ListFilesOf(files, items.patterns, item);
                proxy->Refresh();
            });
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return DialogResult::kCancelled;
    chosen = FromQt(dialog.selectedFiles().first());
    return DialogResult::kChosen;
}

DialogResult RunChooseFolderDialog(const std::u16string& startPath, std::u16string& folder)
{
    if (gDriver)
        return gDriver->ChooseFolder(startPath, folder);
    if (!CanShowDialogs())
        return DialogResult::kFailed;
    QFileDialog dialog;
    MakeQtDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    QString start = StartFolder(startPath);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return DialogResult::kCancelled;
    QString chosen = dialog.selectedFiles().first();
    if (!chosen.endsWith(u'/'))
        chosen.append(u'/');
    folder = FromQt(chosen);
    return DialogResult::kChosen;
}

} // namespace platform
