#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The platform's modal open, save and choose-folder dialogs. They show Qt's own
// dialog, never the desktop's, so that the format popup, the name field and the
// file filter stay in the program's hands. Paths are UTF-16 with '/' separators.
namespace platform {

enum class DialogResult
{
    kChosen,
    kCancelled,
    kFailed, // the dialog could not be shown (no application object, no display)
};

// The program's side of a running save dialog.
class SaveDialogEvents
{
public:
    virtual ~SaveDialogEvents() = default;
    // The user picked popup item `item` (an index past the program's items is the
    // all-files item); answers the text for the name field, given its current text.
    virtual std::u16string FormatChosen(int32_t item, const std::u16string& name) = 0;
    // The user accepts the name: answers the name that will be saved (with the
    // format's extension), so that replacing an existing file is asked about that one.
    virtual std::u16string NameToSave(const std::u16string& name) = 0;
    // The name the file list gives the file's type; empty: the platform's own.
    virtual std::u16string TypeName(const std::u16string& /*path*/) { return std::u16string(); }
};

struct SaveDialogSetup
{
    std::vector<std::u16string> items; // the format popup; none: no popup
    // For each item, the file patterns ("*.png") of the files it lists; none: every file.
    std::vector<std::vector<std::u16string>> patterns;
    int32_t selectedItem = 0;
    bool allFilesItem = false; // adds the platform's all-files item after the others
    std::u16string startPath;  // a folder, or a file whose folder the dialog opens in
                               // (else the home folder, never the working folder)
    std::u16string name;       // the proposed file name
};

// The file-type popup of an open dialog.
struct OpenDialogItems
{
    std::vector<std::u16string> items; // the popup's named entries; none: no popup
    // For each item, the file patterns ("*.png") of the files it lists; none: every file.
    std::vector<std::vector<std::u16string>> patterns;
    int32_t selectedItem = 0;
    bool allFilesItem = false; // adds the platform's all-files item after the others
};

// The program's side of a running open dialog: its popup, which files the list
// shows and the names of their types.
class OpenDialogFilter
{
public:
    virtual ~OpenDialogFilter() = default;
    // The popup, asked once before the dialog shows.
    virtual void GetItems(OpenDialogItems& items) { items = OpenDialogItems(); }
    // The user picked popup item `item` (an index past the program's items is the
    // all-files item).
    virtual void ItemChosen(int32_t /*item*/) {}
    // Whether the file list shows the item, for the popup item chosen last.
    virtual bool ShowItem(const std::u16string& path, bool isFolder) = 0;
    // The name the file list gives the file's type; empty: the platform's own.
    virtual std::u16string TypeName(const std::u16string& /*path*/) { return std::u16string(); }
};

// Runs the save dialog. When a file is chosen, folder is its folder (ending in '/')
// and name its name.
DialogResult RunSaveDialog(const SaveDialogSetup& setup, SaveDialogEvents& events, std::u16string& folder,
                           std::u16string& name);

// Runs the open dialog from a folder or file; a null filter shows every file and
// no popup. A start path without a folder that exists opens in the home folder,
// never in the working folder.
DialogResult RunOpenDialog(const std::u16string& startPath, OpenDialogFilter* filter, std::u16string& chosen);

// Runs the choose-folder dialog; the chosen folder ends in '/'.
DialogResult RunChooseFolderDialog(const std::u16string& startPath, std::u16string& folder);

// Tests answer the dialogs themselves: while a driver is set, the three functions
// above call it in place of showing anything. Null shows the dialogs again.
class FileDialogDriver
{
public:
    virtual ~FileDialogDriver() = default;
    virtual DialogResult Save(const SaveDialogSetup& setup, SaveDialogEvents& events, std::u16string& folder,
                              std::u16string& name) = 0;
    virtual DialogResult Open(const std::u16string& startPath, OpenDialogFilter* filter,
                              std::u16string& chosen) = 0;
    virtual DialogResult ChooseFolder(const std::u16string& startPath, std::u16string& folder) = 0;
};
void SetFileDialogDriver(FileDialogDriver* driver);

} // namespace platform
