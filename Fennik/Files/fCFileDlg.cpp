/*
 * Runs the platform's save and open dialogs from a list of file types, turning that list into
 * popup entries and the user's choice back into a type, a name and a path. The object hands itself
 * to the platform as the handler, so the popup state it keeps between calls (the type list, the
 * selected item and the arrays that map an item to its type or list position) must be in place
 * before the dialog runs. Saving builds the popup first, lets the name and the format follow each
 * other, then writes the result into the path and the list. Opening builds its popup only when the
 * handler is asked for items, and afterwards decides file by file what is shown.
 */
#include "Fennik/Files/fCFileDlg.h"

#include <algorithm>
#include <vector>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTypeTable.h"

namespace {

std::u16string ToU16(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

fCString FromU16(const std::u16string& text)
{
    fCString result;
    result.Assign(text.data(), int32_t(text.size()));
    return result;
}

// Only the platform's formats show their extensions after their names; a built-in
// type's name already holds them ("Photoshop PSD (*.psd)").
constexpr eFileType kLastNamedType = kFileTypeLast;
// The most patterns an open popup entry's text shows before " …".
constexpr size_t kShownPatterns = 6;

bool IsAllImagesType(eFileType type)
{
    return type == kFileTypeAllImages3 || type == kFileTypeAllImages4 || type == kFileTypeAllImages;
}

// "*.ext" for each extension of a list of them (".jpg,jpeg;JPE"), lower-cased, each once.
void AppendPatterns(const fCString& extensions, std::vector<std::u16string>& patterns)
{
    fCArray<fCString> pieces;
    extensions.Split(pieces, fCString(u",;"));
    for (fCString& piece : pieces) {
        piece.Trim(fCString::kWhitespace);
        // Leading dots go, so ".jpg" and "jpg" give one pattern; the example above yields "*.jpg",
        // "*.jpeg" and "*.jpe".
        while (!piece.IsEmpty() && piece[0] == u'.')
            piece.DeleteLeft(1);
        piece.MakeLower();
        // A bare "*" would become "*.*" and is left out, as is an empty piece from a doubled
        // separator.
        if (piece.IsEmpty() || piece == u"*")
            continue;
        std::u16string pattern = u"*." + ToU16(piece);
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(std::move(pattern));
    }
}

// Every picture the platform reads, and Photoshop's.
std::vector<std::u16string> AllImagePatterns()
{
    ListDeferredImageFormats();
    std::vector<std::u16string> patterns;
    for (const fCFTypeList::sCustomFileType& record : fCFTypeList::ImportTypes)
        AppendPatterns(record.mExtensions, patterns);
    AppendPatterns(FileTypeTableExtension(kFileTypePhotoshop), patterns);
    return patterns;
}

} // namespace

// ---- the save dialog ------------------------------------------------------------------

void fCFileDlg::MakeSavePopup(fCFTypeList* list, fCArray<fCString>& items)
{
    // Item i of the popup and mPopupTypes[i] belong together. mTypeList stays null until the end,
    // so after an early return the other methods see that there is no popup.
    mPopupTypes.RemoveAll();
    items.RemoveAll();
    mSelectedItem = 0;
    mTypeList = nullptr;
    if (!list || list->mTypes.GetCount() + list->mCustomTypes.GetCount() == 0)
        return;
    auto addItem = [&](eFileType type, const fCString& text) {
        if (items.Add(text))
            return;
        // When the type cannot be stored, the text just added is taken back; otherwise every later
        // item would map to the wrong type.
        if (mPopupTypes.Add(type)) {
            items.RemoveAt(items.GetCount() - 1, 1);
            return;
        }
        if (type == list->mSelectedType)
            mSelectedItem = items.GetCount() - 1;
    };
    // Only formats that can be saved to: built-in types and flagged records.
    for (int32_t position = 0; position < list->mTypes.GetCount(); ++position) {
        fCFTypeList::sCustomFileType record;
        if (list->GetTypeInfoAt(position, record) != kNoErr || record.mFlags == 0)
            continue;
        eFileType type = list->mTypes[position];
        fCString text = record.mName;
        // A record named "PNG" with the extension ".PNG" reads "PNG (*.png)".
        if (type > kLastNamedType) {
            fCString extensions = record.mExtensions;
            extensions.MakeLower();
            text += u" (*";
            text += extensions;
            text += u")";
        }
        addItem(type, text);
    }
    for (int32_t i = 0; i < list->mCustomTypes.GetCount(); ++i)
        addItem(list->GetCustomType(i), list->GetCustomTypeName(i));
    mTypeList = list;
}

void fCFileDlg::MakePopupPatterns(std::vector<std::vector<std::u16string>>& patterns) const
{
    // One inner list is added for each popup type, even an empty one, so the outer index stays the
    // popup item.
    patterns.clear();
    for (eFileType type : mPopupTypes) {
        std::vector<std::u16string> itemPatterns;
        fCArray<fCString> pieces;
        if (mTypeList)
            mTypeList->GetTypeExtension(type).Split(pieces, fCString(u",;"));
        for (fCString& piece : pieces) {
            // Everything through the first dot is dropped, so "*.jpg" and ".jpg" both leave "jpg".
            // Unlike AppendPatterns, this keeps the case and any repeats.
            int32_t dot = piece.Find(0, fCString(u"."));
            if (dot >= 0)
                piece.DeleteLeft(dot + 1);
            piece.Trim(fCString::kWhitespace);
            if (!piece.IsEmpty())
                itemPatterns.push_back(u"*." + ToU16(piece));
        }
        patterns.push_back(std::move(itemPatterns));
    }
}

fCString fCFileDlg::ProposedSaveName(const fCFPath& path, const fCFTypeList* list) const
{
    fCString extension = list ? list->GetTypeExtension(list->mSelectedType) : fCString();
    if (!path.IsValid()) {
        fCString name(u"untitled");
        name += extension;
        return name;
    }
    fCString name = path.GetFileName();
    // A name equal to its title has no extension to show, so the selected type's is added: "photo"
    // becomes "photo.png". Any other name is proposed as it is.
    if (list && name == path.GetFileTitle())
        name += extension;
    return name;
}

eFileType fCFileDlg::PopupTypeAt(int32_t item) const
{
    // The empty case must be answered first: std::clamp with an upper bound of -1 below its lower
    // bound of 0 is undefined. Otherwise an item below 0 gives the first type and one past the end
    // the last.
    if (mPopupTypes.GetCount() == 0)
        return kFileTypeNone;
    return mPopupTypes[std::clamp(item, 0, mPopupTypes.GetCount() - 1)];
}

// Swaps the old format's extension for the new one. From ".jpg" to ".png", "Photo.JPG" becomes
// "Photo.png", while "notes" ends in "otes" and becomes "notes.png". A name that is just ".jpg" is
// not longer than the extension, so it is kept whole and becomes ".jpg.png".
fCString fCFileDlg::ChangeFormat(int32_t item, const fCString& name)
{
    fCString result = name;
    if (mTypeList && mPopupTypes.GetCount() > 0) {
        fCString oldExtension = mTypeList->GetTypeExtension(PopupTypeAt(mSelectedItem));
        fCString newExtension = mTypeList->GetTypeExtension(PopupTypeAt(item));
        newExtension.MakeLower();
        oldExtension.MakeLower();
        int32_t cut = oldExtension.GetLength();
        if (cut < name.GetLength()) {
            // A name that does not end in the old extension keeps its whole text.
            fCString tail = name.Right(cut);
            tail.MakeLower();
            if (tail == oldExtension)
                result = name.Left(name.GetLength() - cut);
        }
        result += newExtension;
    }
    // Stored last, because the old extension above is looked up through the previous selection;
    // the next change in turn relies on this value.
    mSelectedItem = item;
    return result;
}

// The popup item whose extensions include the name's ending, or -1 when none does or there is no
// list.
int32_t fCFileDlg::ItemOfExtension(const fCString& name) const
{
    if (!mTypeList)
        return -1;
    fCString lowerName = name;
    lowerName.MakeLower();
    // Only the file name's own end counts, and a name that is an extension alone
    // (".png") stays a name, as it does when the format changes.
    const int32_t slash = lowerName.FindLast(fCString(u"/"));
    // For "/a/.png" this is 4, no more than the length of ".png", so the test below rejects it;
    // "/a/b.png" gives 5 and passes.
    const int32_t nameLength = lowerName.GetLength() - (slash + 1);
    auto endsInExtensionOf = [&](int32_t item) {
        fCArray<fCString> pieces;
        mTypeList->GetTypeExtension(mPopupTypes[item]).Split(pieces, fCString(u",;"));
        for (fCString& piece : pieces) {
            piece.Trim(fCString::kWhitespace);
            piece.MakeLower();
            if (piece.IsEmpty())
                continue;
            // The dot is part of the comparison, so "mypng" does not count as a PNG name.
            if (piece[0] != u'.')
                piece.Insert(u'.', 0);
            if (piece.GetLength() < nameLength && lowerName.Right(piece.GetLength()) == piece)
                return true;
        }
        return false;
    };
    // The selected item is tried before the rest: when several entries share an extension, the
    // user's choice among them stands instead of jumping to the first.
    const int32_t count = mPopupTypes.GetCount();
    if (mSelectedItem >= 0 && mSelectedItem < count && endsInExtensionOf(mSelectedItem))
        return mSelectedItem;
    for (int32_t item = 0; item < count; ++item)
        if (endsInExtensionOf(item))
            return item;
    return -1;
}

void fCFileDlg::SelectFormatOfName(const fCString& name)
{
    // A name without a known extension leaves the selection alone, so the popup's format then
    // applies.
    const int32_t item = ItemOfExtension(name);
    if (item >= 0)
        mSelectedItem = item;
}

fCString fCFileDlg::NameWithFormat(const fCString& name) const
{
    if (!mTypeList || mPopupTypes.GetCount() == 0 || name.IsEmpty())
        return name;
    eFileType type = PopupTypeAt(mSelectedItem);
    // The path rules need a folder: a bare name is given one for the rebuild.
    bool absolute = name[0] == u'/';
    // "photo" is rebuilt as "/photo", and the added slash is removed again below. If the type
    // cannot be set, the name is returned as it was typed.
    fCFRef scratch(absolute ? name : u"/" + name);
    if (scratch.SetFileType(type, true, mTypeList->GetTypeExtension(type), mTypeList->GetMacType(type)))
        return name;
    fCString result = scratch.GetPath();
    if (!absolute)
        result.DeleteLeft(1);
    return result;
}

void fCFileDlg::ApplySaveChoice(fCFPath& path, fCFTypeList* list, const fCString& folder,
                                const fCString& name)
{
    // Failures of the path operations leave the path as they leave it; the dialog
    // itself has succeeded. Both texts come from the platform, so they are stored as
    // platform paths (SetFileReference): a relative path object keeps them relative
    // where it can, and a ':' in a typed name stays part of the name.
    path.SetFileReference(folder);
    // No separator is put between the two, so the folder's path has to end in one at this point.
    fCString full = path.GetPath();
    full += name;
    path.SetFileReference(full);
    if (list && mPopupTypes.GetCount() > 0) {
        // An extension typed by the user overrides the popup. NameToSave makes the same selection
        // before it builds its name, so both arrive at the same format.
        SelectFormatOfName(name);
        eFileType type = PopupTypeAt(mSelectedItem);
        list->SetSelectedType(type);
        path.SetFileType(type, true, list->GetTypeExtension(type), list->GetMacType(type));
    }
}

error fCFileDlg::GetSaveFile(fCFPath& path, fCFTypeList* list)
{
    mStartPath = path.FileReference();
    fCArray<fCString> items;
    // This has to come before the setup is filled: the patterns, the selected item and the
    // all-files flag are all taken from the state it leaves.
    MakeSavePopup(list, items);

    platform::SaveDialogSetup setup;
    for (const fCString& item : items)
        setup.items.push_back(ToU16(item));
    MakePopupPatterns(setup.patterns);
    setup.selectedItem = mSelectedItem;
    setup.allFilesItem = mTypeList && mTypeList->mAllFiles != 0 && !setup.items.empty();
    setup.startPath = ToU16(mStartPath);
    setup.name = ToU16(ProposedSaveName(path, list));

    std::u16string folder, name;
    // Cancelling or failing returns before anything is applied, so the list's selected type
    // remains what it was.
    if (error err = DialogResultCode(platform::RunSaveDialog(setup, *this, folder, name)))
        return err;
    ApplySaveChoice(path, list, FromU16(folder), FromU16(name));
    return kNoErr;
}

std::u16string fCFileDlg::FormatChosen(int32_t item, const std::u16string& name)
{
    return ToU16(ChangeFormat(item, FromU16(name)));
}

std::u16string fCFileDlg::NameToSave(const std::u16string& name)
{
    const fCString typed = FromU16(name);
    // The format follows the typed extension first, and only then is the name rebuilt for it; in
    // the other order the name would get the popup's previous format.
    SelectFormatOfName(typed);
    return ToU16(NameWithFormat(typed));
}

// ---- the open dialog ------------------------------------------------------------------

uint32_t fCFileDlg::FinderTypeOf(const fCString& path)
{
    // The type is derived from the extension through the import records. 0 stands for no type: no
    // extension, an unknown one, or a record whose type is unset.
    fCFRef file(path);
    fCString extension = file.GetExtension();
    if (extension.IsEmpty())
        return 0;
    fCFTypeList::sCustomFileType record;
    eFileType type = fCFTypeList::FindImportTypeByExtension(extension);
    if (type == kFileTypeNone || fCFTypeList::GetTypeInfo(type, record) != kNoErr ||
        record.mMacType == kUnsetFourCC)
        return 0;
    return record.mMacType;
}

// Whether the entry at list position p takes a file. One match is enough: the Finder type, the
// recognised import type, an extension of the entry, or, for an all-images entry, any readable
// picture extension.
bool fCFileDlg::PositionAccepts(int32_t p, const fCString& extension, eFileType recognised,
                                uint32_t finderType) const
{
    // A file without a type (0) is not taken by a position without one.
    if (finderType != 0 && finderType == mTypeList->GetMacTypeAt(p))
        return true;
    if (recognised != kFileTypeNone && recognised == mTypeList->GetType(p))
        return true;
    if (!extension.IsEmpty() && mTypeList->TypeAtHasExtension(p, extension))
        return true;
    // The all-image-files entry lists every picture format that is read.
    if (!extension.IsEmpty() && p < mTypeList->mTypes.GetCount() && IsAllImagesType(mTypeList->mTypes[p])) {
        // The patterns are lower case and begin with "*.", while the extension arrives in upper
        // case, so ".PNG" is brought to "*.png" before the search.
        fCString lower(extension);
        lower.MakeLower();
        while (!lower.IsEmpty() && lower[0] == u'.')
            lower.DeleteLeft(1);
        // Built on first use and kept, as this test runs for one file after another.
        if (mAllImagePatterns.empty())
            mAllImagePatterns = AllImagePatterns();
        return std::find(mAllImagePatterns.begin(), mAllImagePatterns.end(), u"*." + ToU16(lower)) !=
               mAllImagePatterns.end();
    }
    return false;
}

bool fCFileDlg::ShowInOpenDialog(const fCString& path, bool isFolder, uint32_t finderType) const
{
    // Folders pass under any filter, since hiding them would cut off the files inside.
    if (!mTypeList || isFolder)
        return true;
    if (path.IsEmpty())
        return false;
    // The all-files item shows every file.
    if (mOpenItem >= mOpenPositions.GetCount())
        return true;
    fCFRef file(path);
    fCString extension = file.GetExtension();
    extension.MakeUpper();
    eFileType recognised = file.GetImportFileType();
    // mOpenItem has three ranges: an index into mOpenPositions filters by that entry, a value past
    // the end is the all-files item handled above, and a negative one accepts whatever any
    // position of the list takes.
    if (mOpenItem >= 0)
        return PositionAccepts(mOpenPositions[mOpenItem], extension, recognised, finderType);
    int32_t positions = mTypeList->mTypes.GetCount() + mTypeList->mCustomTypes.GetCount();
    for (int32_t p = 0; p < positions; ++p) {
        if (PositionAccepts(p, extension, recognised, finderType))
            return true;
    }
    return false;
}

void fCFileDlg::MakeOpenPopup(fCFTypeList* list, platform::OpenDialogItems& items)
{
    items = platform::OpenDialogItems();
    mOpenPositions.RemoveAll();
    mOpenItem = -1;
    mTypeList = list;
    if (!list)
        return;
    // Positions count through the built-in types and then the custom ones: with 3 built-in types,
    // position 4 is custom type 1.
    const int32_t typeCount = list->mTypes.GetCount();
    const int32_t positions = typeCount + list->mCustomTypes.GetCount();
    // The selected type's entry first, then the others in the list's order.
    int32_t first = -1;
    for (int32_t p = 0; p < positions && first < 0; ++p) {
        eFileType type = p < typeCount ? list->mTypes[p] : list->GetCustomType(p - typeCount);
        if (type == list->mSelectedType)
            first = p;
    }
    // The extra round at -1 handles the selected type, which is then skipped at its own place:
    // with 4 positions and first at 2, the order is 2, 0, 1, 3. If the selected type is not in the
    // list, first is -1 and the extra round does nothing.
    for (int32_t k = -1; k < positions; ++k) {
        const int32_t p = k < 0 ? first : k;
        if (p < 0 || (k >= 0 && p == first))
            continue;
        fCFTypeList::sCustomFileType record;
        if (list->GetTypeInfoAt(p, record) != kNoErr)
            continue;
        const bool allImages = p < typeCount && IsAllImagesType(record.mType);
        std::vector<std::u16string> patterns;
        if (allImages)
            patterns = AllImagePatterns();
        else
            AppendPatterns(record.mExtensions, patterns);
        // An entry without patterns is left out, so popup items and list positions can drift
        // apart; mOpenPositions records which position each item came from.
        if (patterns.empty())
            continue;
        fCString text = allImages && !list->mAllImagesName.IsEmpty() ? list->mAllImagesName : record.mName;
        // A built-in type's name already says its extension.
        if (allImages || p >= typeCount || record.mType > kLastNamedType) {
            text += u" (";
            // Only the text is shortened: with 8 patterns it shows 6 and the ellipsis, but the
            // item still carries all 8.
            for (size_t i = 0; i < patterns.size() && i < kShownPatterns; ++i) {
                if (i > 0)
                    text += u" ";
                text += FromU16(patterns[i]);
            }
            if (patterns.size() > kShownPatterns)
                text += u" …";
            text += u")";
        }
        // The position is stored first, so a failed Add skips the whole entry and the three arrays
        // keep the same length.
        if (mOpenPositions.Add(p))
            continue;
        items.items.push_back(ToU16(text));
        items.patterns.push_back(std::move(patterns));
    }
    items.selectedItem = 0;
    items.allFilesItem = list->mAllFiles != 0 && !items.items.empty();
}

fCString fCFileDlg::OwnTypeName(const fCString& path) const
{
    if (!mTypeList)
        return fCString();
    fCString extension = fCFRef(path).GetExtension();
    extension.MakeUpper();
    if (extension.IsEmpty())
        return fCString();
    const int32_t typeCount = mTypeList->mTypes.GetCount();
    for (int32_t i = 0; i < mTypeList->mCustomTypes.GetCount(); ++i) {
        // Only custom types are searched, and their index is shifted by typeCount to become a list
        // position. The first match supplies the name; for other files the answer is empty.
        if (mTypeList->TypeAtHasExtension(typeCount + i, extension))
            return mTypeList->GetCustomTypeName(i);
    }
    return fCString();
}

void fCFileDlg::GetItems(platform::OpenDialogItems& items)
{
    // The list is the one GetOpenFile stored before starting the dialog; MakeOpenPopup also clears
    // the item chosen earlier.
    MakeOpenPopup(mTypeList, items);
}

void fCFileDlg::ItemChosen(int32_t item)
{
    mOpenItem = item;
}

bool fCFileDlg::ShowItem(const std::u16string& path, bool isFolder)
{
    fCString text = FromU16(path);
    return ShowInOpenDialog(text, isFolder, FinderTypeOf(text));
}

std::u16string fCFileDlg::TypeName(const std::u16string& path)
{
    return ToU16(OwnTypeName(FromU16(path)));
}

error fCFileDlg::GetOpenFile(fCString& path, fCFTypeList* list)
{
    mStartPath = path;
    mTypeList = list;
    std::u16string chosen;
    // Without a list no handler is passed, so the dialog runs with no popup or filter from here.
    // The list must be stored before this call, because the handler methods read it while the
    // dialog is up.
    platform::DialogResult result = platform::RunOpenDialog(ToU16(mStartPath), list ? this : nullptr, chosen);
    if (error err = DialogResultCode(result))
        return err;
    fCString text;
    // Assigned here rather than through FromU16, which does not report a failure. The caller's
    // path is replaced only once the whole text has been copied.
    if (text.Assign(chosen.data(), int32_t(chosen.size())))
        return kErrObjectCreation;
    path = std::move(text);
    return kNoErr;
}

error DialogResultCode(platform::DialogResult result)
{
    // Cancelling is also a nonzero code, so callers stop on it as on an error, yet can tell it
    // from a failure.
    switch (result) {
    case platform::DialogResult::kChosen:
        return kNoErr;
    case platform::DialogResult::kCancelled:
        return kErrHandled;
    case platform::DialogResult::kFailed:
        break;
    }
    return kErrObjectCreation;
}
