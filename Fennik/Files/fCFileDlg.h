#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/eFileType.h"
#include "platform/FileDialog.h"

class fCFPath;
class fCFTypeList;

// The framework's answer for how a dialog ended: 0 chosen, kErrHandled cancelled,
// kErrObjectCreation not shown.
error DialogResultCode(platform::DialogResult result);

// The open and save dialogs for a file-type list. The save dialog offers the list's
// formats in a popup, proposes a name with the selected format's extension, renames
// the extension when the user picks another format and hands back the chosen file
// with its format. The open dialog starts at a given place and shows the folders and
// the files that one of the list's formats accepts.
//
// Every rule lives here; platform/FileDialog shows the dialog itself and calls back
// while it runs. One object serves one dialog. Results: 0 a file was chosen,
// kErrHandled the user cancelled, kErrObjectCreation the dialog could not be shown.
class fCFileDlg : public fCBaseObject, private platform::SaveDialogEvents, private platform::OpenDialogFilter
{
public:
    fCFTypeList* mTypeList = nullptr; // not owned
    int32_t mSelectedItem = 0;        // the save popup's item in use
    fCString mStartPath;
    fCArray<eFileType> mPopupTypes; // the type behind each popup item
    // The open dialog's popup: the dialog position behind each entry, and the entry
    // chosen (-1 none yet; past the entries the all-files item).
    fCArray<int32_t> mOpenPositions;
    int32_t mOpenItem = -1;

    fCFileDlg() = default;
    fCFileDlg(const fCFileDlg&) = delete;
    fCFileDlg& operator=(const fCFileDlg&) = delete;
    virtual ~fCFileDlg() = default;

    // On 0 the text is the chosen file's path; otherwise it is unchanged.
    error GetOpenFile(fCString& path, fCFTypeList* list);
    // On 0 the path is the chosen file with the chosen format's extension, and the
    // list's selected type the chosen format; otherwise both are unchanged.
    error GetSaveFile(fCFPath& path, fCFTypeList* list);

    // ---- the rules, apart from the platform's dialog ----------------------------------

    // Makes the popup of a save dialog: its item texts, mPopupTypes and the selected
    // item. A list with at least one type becomes the dialog's list, even when none
    // of its types can be saved to.
    void MakeSavePopup(fCFTypeList* list, fCArray<fCString>& items);
    // The file patterns ("*.png") that list the files of each popup item.
    void MakePopupPatterns(std::vector<std::vector<std::u16string>>& patterns) const;
    // The name a save dialog proposes for a path: "untitled" and the selected type's
    // extension for an empty path, else the path's file name, with that extension
    // when it has none.
    fCString ProposedSaveName(const fCFPath& path, const fCFTypeList* list) const;
    // The user picked popup item n: the name field's text gets the new format's
    // extension in place of the old one's, and n becomes the selected item.
    fCString ChangeFormat(int32_t item, const fCString& name);
    // The name as it will be saved: with the selected format's extension.
    fCString NameWithFormat(const fCString& name) const;
    // The popup item whose extension the name ends in (any case), the selected item
    // first when it is one of them; -1 for none.
    int32_t ItemOfExtension(const fCString& name) const;
    // A typed name that ends in a listed format's extension chooses that format;
    // any other name leaves the selected item.
    void SelectFormatOfName(const fCString& name);
    // Stores the dialog's answer in the path, and the chosen format in the path and the list.
    void ApplySaveChoice(fCFPath& path, fCFTypeList* list, const fCString& folder, const fCString& name);
    // Whether the open dialog shows an item: every folder, and the files that a
    // position of the list accepts by Mac file type, recognised type or extension;
    // while a popup entry is chosen, the files of its position (every file for the
    // all-files item).
    bool ShowInOpenDialog(const fCString& path, bool isFolder, uint32_t finderType) const;
    // Makes the open dialog's popup from the list: one entry for each dialog position
    // whose type names extensions, the selected type's first, as "name (*.ext …)"
    // (a built-in type's name already holds them); the all-image-files types (3 to 5)
    // list every picture format the platform reads and Photoshop's, named by the
    // list's mAllImagesName. The platform's all-files item comes last when the list's
    // mAllFiles asks for it.
    void MakeOpenPopup(fCFTypeList* list, platform::OpenDialogItems& items);
    // The name of the list's own type whose extension the file has (a painting's
    // "Velmora Painting"), for both dialogs' file lists; empty for any other file.
    fCString OwnTypeName(const fCString& path) const;
    // A file's Mac file type, which Linux does not keep: the one of the platform format
    // or built-in type that its extension names, 0 for none.
    static uint32_t FinderTypeOf(const fCString& path);

private:
    // The popup type at an item, the index clamped into the popup.
    eFileType PopupTypeAt(int32_t item) const;
    // Whether dialog position p accepts a file of that upper-case extension,
    // recognised type and Mac file type.
    bool PositionAccepts(int32_t p, const fCString& extension, eFileType recognised,
                         uint32_t finderType) const;

    // Every picture format's pattern, made at the first need.
    mutable std::vector<std::u16string> mAllImagePatterns;

    std::u16string FormatChosen(int32_t item, const std::u16string& name) override;
    std::u16string NameToSave(const std::u16string& name) override;
    void GetItems(platform::OpenDialogItems& items) override;
    void ItemChosen(int32_t item) override;
    bool ShowItem(const std::u16string& path, bool isFolder) override;
    std::u16string TypeName(const std::u16string& path) override;
};
