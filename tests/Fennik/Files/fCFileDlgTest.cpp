/*
 * Runs the file dialog model against a scripted driver that stands in for the platform's dialogs.
 * A test builds a type list, keeps a FakeDialogs alive and calls GetSaveFile, GetOpenFile or one
 * of the Choose functions; the driver notes what it was handed, lets a lambda act as the user
 * through the event or filter object, and returns a preset result. Tests of naming alone skip the
 * driver and call the dialog's methods directly, building the popup first because a format is
 * chosen by its index there. The custom type tables are static, so the fixture empties and refills
 * them around each test.
 */
#include "Fennik/Files/fCFileDlg.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fFileTransfer.h"
#include "platform/FileDialog.h"
#include "tests/support/TestText.h"

namespace {

using Record = fCFTypeList::sCustomFileType;
using platform::DialogResult;

// Stands for the user: answers each dialog as the test says and remembers what it was shown.
struct FakeDialogs : platform::FileDialogDriver
{
    // Preset before the call under test. In Save and Open the output strings are written for
    // kChosen and left alone for other results, so a test can tell a cancelled dialog from one
    // that handed back a name.
    DialogResult result = DialogResult::kChosen;
    platform::SaveDialogSetup shown;
    std::u16string folder = u"/home/ann/Pictures/";
    // What the user does in the save dialog; by default accepts the proposed name.
    std::function<std::u16string(platform::SaveDialogEvents&, const std::u16string&)> user;
    std::u16string openStart;
    std::u16string openChosen = u"/home/ann/Pictures/cat.psd";
    // The filter belongs to the caller and is used only during Open, so just its presence is
    // remembered here.
    bool openFiltered = false;
    std::u16string savedType; // the save dialog's name for a painting's type
    // What the user looks at in the open dialog.
    std::function<void(platform::OpenDialogFilter&)> onOpen;

    // Construction registers the driver and destruction sets it back to null, not to an earlier
    // driver. Two fakes with overlapping lifetimes would therefore leave the surviving one
    // unregistered, which is why tests that need several create them one after another.
    FakeDialogs() { platform::SetFileDialogDriver(this); }
    ~FakeDialogs() override { platform::SetFileDialogDriver(nullptr); }

    DialogResult Save(const platform::SaveDialogSetup& setup, platform::SaveDialogEvents& events,
                      std::u16string& chosenFolder, std::u16string& chosenName) override
    {
        shown = setup;
        // Asked before the user acts, for a fixed painting path, so the answer does not depend on
        // the name or format chosen later.
        savedType = events.TypeName(u"/home/ann/Pictures/harbour.vlm");
        std::u16string name = user ? user(events, setup.name) : setup.name;
        if (result == DialogResult::kChosen) {
            chosenFolder = folder;
            // The name passes through NameToSave before it is handed back, so the caller receives
            // the final name: with JPEG selected, a typed "x" arrives as "x.jpg". A cancelled or
            // failed dialog skips this step.
            chosenName = events.NameToSave(name);
        }
        return result;
    }
    DialogResult Open(const std::u16string& start, platform::OpenDialogFilter* filter,
                      std::u16string& chosen) override
    {
        openStart = start;
        openFiltered = filter != nullptr;
        // Runs before the result is looked at, so the filter can be examined whatever the dialog
        // is going to answer.
        if (filter && onOpen)
            onOpen(*filter);
        if (result == DialogResult::kChosen)
            chosen = openChosen;
        return result;
    }
    DialogResult ChooseFolder(const std::u16string&, std::u16string& chosen) override
    {
        // Unlike Save and Open, this fills in the folder for any result.
        chosen = folder;
        return result;
    }
};

class FileDialogModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied first as well as in TearDown, because types left over from other code would show
        // up in the groups and shift the popup indexes that the tests expect.
        fCFTypeList::FreeCustomTypes();
        fCFTypeList::ImportTypes.Add(Make(0x10000, u"JPEG Image", u".jpg,jpeg,jpe", FourCC("JPEG"), 0));
        // These two share a group: AddType(0x20000) brings in PNG and JPEG, with Photoshop after
        // them, while adding 0x20000 straight to mTypes takes the PNG writer alone. The order here
        // gives PNG index 0 and JPEG index 1 in the popups.
        fCFTypeList::ExportTypes.Add(Make(0x20000, u"PNG Image", u".png", FourCC("PNG "), 1));
        fCFTypeList::ExportTypes.Add(Make(0x20001, u"JPEG Image", u".jpg", FourCC("JPEG"), 1));
    }
    void TearDown() override { fCFTypeList::FreeCustomTypes(); }

    static Record Make(eFileType type, const char16_t* name, const char16_t* extensions, uint32_t mac,
                       int32_t flags)
    {
        Record record;
        record.mType = type;
        record.mName = name;
        record.mExtensions = extensions;
        record.mMacType = mac;
        record.mFlags = flags;
        return record;
    }
};

// ---- save dialog ------------------------------------------------------------------------

TEST_F(FileDialogModel, SavePopupNamesPlatformFormatsWithTheirExtensions)
{
    FakeDialogs dialogs;
    fCFTypeList list;
    list.mTypes.Add(0x20000); // the PNG writer alone, not the group
    list.mTypes.Add(8);
    list.AddCustomType(23, u"Velmora Painting", u".vlm", FourCC("VLMD"));
    list.SetSelectedType(8);
    fCFRef path;
    fCFileDlg dialog;
    ASSERT_EQ(dialog.GetSaveFile(path, &list), kNoErr);
    // The two platform formats get their pattern appended to the name. The list's own type shows
    // its bare name, though it still has an entry in the patterns, so both vectors keep the same
    // length and order.
    EXPECT_EQ(dialogs.shown.items, (std::vector<std::u16string>{
                                       u"PNG Image (*.png)", u"Photoshop PSD (*.psd)", u"Velmora Painting"}));
    EXPECT_EQ(dialogs.shown.patterns,
              (std::vector<std::vector<std::u16string>>{{u"*.png"}, {u"*.psd"}, {u"*.vlm"}}));
    // The selected type is translated into a position: type 8 was added second, so it is item 1.
    // The empty path gives "untitled", and the same selection supplies ".psd".
    EXPECT_EQ(dialogs.shown.selectedItem, 1);
    EXPECT_EQ(dialogs.shown.name, u"untitled.psd");
    EXPECT_TRUE(dialogs.shown.allFilesItem);
    EXPECT_EQ(dialogs.savedType, u"Velmora Painting");
    EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/untitled.psd");
}

// A type that can be read but not written yields no popup entry, yet the save must still succeed.
// The selected type goes on supplying the proposed extension, and the list's selection must come
// back unchanged.
TEST_F(FileDialogModel, ImporterOnlyListGivesNoPopupAndAppliesNoType)
{
    FakeDialogs dialogs;
    fCFTypeList list;
    list.mTypes.Add(0x10000); // the JPEG reader only
    list.SetSelectedType(0x10000);
    fCFRef path(fCString(u"/home/ann/shot"));
    fCFileDlg dialog;
    ASSERT_EQ(dialog.GetSaveFile(path, &list), kNoErr);
    EXPECT_TRUE(dialogs.shown.items.empty());
    EXPECT_EQ(dialog.mTypeList, &list);
    EXPECT_EQ(dialogs.shown.name, u"shot.jpg,jpeg,jpe"); // the selected type's whole extension text
    // With no popup entry there is no format whose extension could be put on, so the proposed name
    // reaches the path as it was. The folder is the dialog's, not the "/home/ann" of the path
    // passed in.
    EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/shot.jpg,jpeg,jpe");
    EXPECT_EQ(list.mSelectedType, 0x10000);
}

// An extension already in the path wins even when the list does not contain it, as with
// "shot.tif". Otherwise the selected type's extension is added, and without a list nothing is. An
// empty path is proposed as "untitled" under the same rule.
TEST_F(FileDialogModel, ProposedNameKeepsAnExtensionOrGetsTheSelectedOne)
{
    fCFTypeList list;
    list.AddType(0x20000);
    list.SetSelectedType(0x20000);
    fCFileDlg dialog;
    struct Case
    {
        const char16_t* path;
        const fCFTypeList* list;
        const char16_t* expected;
    } cases[] = {
        {u"/a/shot.tif", &list, u"shot.tif"}, {u"/a/shot", &list, u"shot.png"},
        {u"/a/shot", nullptr, u"shot"},       {u"", &list, u"untitled.png"},
        {u"", nullptr, u"untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(dialog.ProposedSaveName(fCFRef(fCString(c.path)), c.list)), c.expected);
}

// Going from PNG to JPEG swaps a ".png" ending in either case, whereas ".tiff", which no entry of
// this list has, counts as part of the name and stays. A name that is nothing but ".png" counts as
// having no extension, hence ".png.jpg". An empty name becomes the bare extension.
TEST_F(FileDialogModel, ChangingTheFormatRenamesTheExtension)
{
    fCFTypeList list;
    list.AddType(0x20000); // PNG, JPEG, Photoshop
    struct Case
    {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"photo.png", u"photo.jpg"},       {u"photo.PNG", u"photo.jpg"},
        {u"photo.tiff", u"photo.tiff.jpg"}, {u"", u".jpg"},
        {u"photo", u"photo.jpg"},           {u".png", u".png.jpg"},
    };
    for (const Case& c : cases) {
        // ChangeFormat moves the dialog's selected item to 1, so each case needs a new dialog to
        // start from PNG again.
        fCFileDlg dialog;
        fCArray<fCString> items;
        dialog.MakeSavePopup(&list, items);
        ASSERT_EQ(items.GetCount(), 3);
        EXPECT_EQ(Text(dialog.ChangeFormat(1, fCString(c.name))), c.expected);
        EXPECT_EQ(dialog.mSelectedItem, 1);
    }
    // An item past the program's (the all-files item) counts as the last one.
    fCFileDlg dialog;
    fCArray<fCString> items;
    dialog.MakeSavePopup(&list, items);
    EXPECT_EQ(Text(dialog.ChangeFormat(3, fCString(u"photo.png"))), u"photo.psd");
}

TEST_F(FileDialogModel, SavingWithTheSecondFormatSelectsItAndSetsTheExtension)
{
    FakeDialogs dialogs;
    dialogs.user = [](platform::SaveDialogEvents& events, const std::u16string& proposed) {
        // Choosing item 1 renames the proposal from "untitled.png" and also stays in force: the
        // driver's later NameToSave call sees "holiday" without an extension and adds ".jpg" from
        // this choice.
        EXPECT_EQ(events.FormatChosen(1, proposed), u"untitled.jpg");
        return std::u16string(u"holiday"); // typed without an extension
    };
    fCFTypeList list;
    list.AddType(0x20000);
    list.SetSelectedType(0x20000);
    fCFRef path;
    fCFileDlg dialog;
    ASSERT_EQ(dialog.GetSaveFile(path, &list), kNoErr);
    // A successful save writes the popup's choice back to the caller's list and gives the path the
    // type code of that record, so caller and file agree on JPEG although PNG was selected going
    // in.
    EXPECT_EQ(list.mSelectedType, 0x20001);
    EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/holiday.jpg");
    EXPECT_EQ(path.GetFileTypeCode(), FourCC("JPEG"));
}

// A colon in a typed name is an ordinary character and must not be taken for a path separator.
// Only the extension is added, even though no type was explicitly selected on the list.
TEST_F(FileDialogModel, TypedNameKeepsItsColons)
{
    FakeDialogs dialogs;
    dialogs.user = [](platform::SaveDialogEvents&, const std::u16string&) {
        return std::u16string(u"shot 12:30");
    };
    fCFTypeList list;
    list.AddTypes(8, 22);
    fCFRef path;
    ASSERT_EQ(fCFileDlg().GetSaveFile(path, &list), kNoErr);
    EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/shot 12:30.psd");
}

// NameWithFormat replaces a foreign extension, so "photo.tiff" becomes "photo.psd", while
// ChangeFormat keeps such an ending and appends to it. Folder parts before the last slash pass
// through untouched, and an ending that already fits is not doubled.
TEST_F(FileDialogModel, NameToSaveCarriesTheFormatsExtension)
{
    fCFTypeList list;
    list.AddTypes(8, 22);
    fCFileDlg dialog;
    fCArray<fCString> items;
    dialog.MakeSavePopup(&list, items);
    EXPECT_EQ(Text(dialog.NameWithFormat(fCString(u"photo"))), u"photo.psd");
    EXPECT_EQ(Text(dialog.NameWithFormat(fCString(u"photo.tiff"))), u"photo.psd");
    EXPECT_EQ(Text(dialog.NameWithFormat(fCString(u"sub/photo"))), u"sub/photo.psd");
    EXPECT_EQ(Text(dialog.NameWithFormat(fCString(u"/tmp/photo.psd"))), u"/tmp/photo.psd");
}

TEST_F(FileDialogModel, ATypedListedExtensionChoosesItsFormat)
{
    // JPEG is preselected; the name the user types decides when it ends in the
    // extension of a listed format, else the selected format's extension is put on.
    struct Case
    {
        const char16_t* typed;
        const char16_t* saved;
        eFileType type;
    } cases[] = {
        {u"x.png", u"x.png", 0x20000},         {u"x.PNG", u"x.png", 0x20000},  {u"x.psd", u"x.psd", 8},
        {u"x.jpg", u"x.jpg", 0x20001},         {u"x.tiff", u"x.jpg", 0x20001}, {u"x", u"x.jpg", 0x20001},
        {u"x.png.tif", u"x.png.jpg", 0x20001},
    };
    for (const Case& c : cases) {
        // Narrows the UTF-16 text one unit at a time, which works because the names in the table
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.saved, c.saved + std::char_traits<char16_t>::length(c.saved)));
        FakeDialogs dialogs;
        std::u16string shownAsSaved;
        dialogs.user = [&](platform::SaveDialogEvents& events, const std::u16string&) {
            // NameToSave runs here and again in the driver's Save on the same typed text, so it
            // has to give the same answer twice. For "x.png.tif" only the last ending counts:
            // ".tif" is not listed, so it gives way to ".jpg" and JPEG stays selected.
            shownAsSaved = events.NameToSave(c.typed);
            return std::u16string(c.typed);
        };
        fCFTypeList list;
        list.AddType(0x20000); // PNG, JPEG, Photoshop
        list.SetSelectedType(0x20001);
        fCFRef path;
        ASSERT_EQ(fCFileDlg().GetSaveFile(path, &list), kNoErr);
        // The replace question is asked about the file that is written.
        EXPECT_EQ(shownAsSaved, c.saved);
        EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/" + std::u16string(c.saved));
        EXPECT_EQ(list.mSelectedType, c.type);
    }
}

// The user switches to JPEG before the dialog is cancelled or fails. The list must still say PNG
// afterwards, so the choice has to stay inside the dialog until the save succeeds.
TEST_F(FileDialogModel, CancelOrFailureLeavesPathAndListAlone)
{
    FakeDialogs dialogs;
    fCFTypeList list;
    list.AddType(0x20000);
    list.SetSelectedType(0x20000);
    dialogs.user = [](platform::SaveDialogEvents& events, const std::u16string& proposed) {
        return events.FormatChosen(1, proposed);
    };
    // Cancelling and failing have different codes, so a caller can stay silent for the first and
    // report the second. Both rounds share one list, and a selection leaked by the first would
    // also show in the second.
    for (auto [result, expected] : {std::pair{DialogResult::kCancelled, kErrHandled},
                                    std::pair{DialogResult::kFailed, kErrObjectCreation}}) {
        dialogs.result = result;
        fCFRef path(fCString(u"/a/keep.png"));
        fCFileDlg dialog;
        EXPECT_EQ(dialog.GetSaveFile(path, &list), expected);
        EXPECT_EQ(Text(path.GetPath()), u"/a/keep.png");
        EXPECT_EQ(list.mSelectedType, 0x20000);
    }
}

// ---- open dialog ------------------------------------------------------------------------

TEST_F(FileDialogModel, OpenFilterShowsFoldersAndFilesThatAPositionAccepts)
{
    // ShowInOpenDialog is asked directly, with mTypeList set by hand in place of a GetOpenFile
    // call.
    fCFTypeList psd;
    psd.AddTypes(8, 22);
    // Photoshop is not the first type here, so a filter that looked at the first position alone
    // would hide the layers file.
    fCFTypeList textThenPsd;
    textThenPsd.AddTypes(11, 8, 22);
    fCFTypeList odd;
    odd.AddTypes(24, 22); // a value without a row: no type, no extension
    // Folders pass whatever their name, and a file passes by Finder type or by extension
    // regardless of case. In the odd list a file with neither must stay hidden: its blanks must
    // not count as a match for the blanks of a type without a row. A null list shows everything.
    struct Case
    {
        fCFTypeList* list;
        const char16_t* path;
        bool isFolder;
        uint32_t finderType;
        bool shown;
    } cases[] = {
        {&psd, u"/a/notes.txt", true, 0, true},
        {&psd, u"/a/notes.txt", false, 0, false},
        {&psd, u"/a/layers", false, FourCC("8BPS"), true},
        {&psd, u"/a/x.PSD", false, 0, true},
        {&textThenPsd, u"/a/layers", false, FourCC("8BPS"), true},
        {&odd, u"/a/layers", false, 0, false},
        {nullptr, u"/a/anything.bin", false, 0, true},
    };
    for (const Case& c : cases) {
        fCFileDlg dialog;
        dialog.mTypeList = c.list;
        EXPECT_EQ(dialog.ShowInOpenDialog(fCString(c.path), c.isFolder, c.finderType), c.shown)
            << Text(fCString(c.path)).size() << " " << c.isFolder;
    }
}

// What the platform's open dialog gets: one entry per type of the list that names
// extensions, the selected one first, the all-files item last when the list asks for
// it; each entry lists its own files, the all-image-files entry every picture that
// is read, and the list's own type names its files in the type column.
TEST_F(FileDialogModel, OpenPopupNamesTheListsTypesAndListsTheirFiles)
{
    fCFTypeList::ImportTypes.Add(Make(0x10001, u"GIF Image", u".gif", FourCC("GIF "), 0));
    fCFTypeList::ReadWriteTypes.Add(Make(0x30000, u"PNG Image", u".png", FourCC("PNG "), 1));
    fCFTypeList::ReadWriteTypes.Add(Make(0x30001, u"JPEG Image", u".jpg;jpeg", FourCC("JPEG"), 1));
    fCFTypeList paintings;
    paintings.AddCustomType(23, u"Velmora Painting", u".vlm", FourCC("VLMD"));
    paintings.SetSelectedType(23);
    fCFTypeList pictures;
    pictures.AddType(kFileTypeReadWriteGroup);
    pictures.AddTypes(kFileTypeAllImages);
    pictures.SetSelectedType(kFileTypeAllImages);
    pictures.mAllImagesName = u"Pictures";
    // Copied once the type is added and selected, so the two lists differ in the all-files flag
    // alone.
    fCFTypeList noAllFiles = paintings;
    noAllFiles.mAllFiles = 0;
    struct Case
    {
        const char* what;
        fCFTypeList* list;
        std::vector<std::u16string> items;
        std::vector<std::vector<std::u16string>> patterns;
        bool allFiles;
        // Per entry (then the all-files item), the files of these that the list shows.
        std::vector<std::vector<std::u16string>> shown;
    };
    const std::vector<std::u16string> files = {u"/p/a.vlm", u"/p/b.PNG", u"/p/c.jpeg",
                                               u"/p/d.gif", u"/p/e.psd", u"/p/f.txt"};
    // The all-images entry comes first because it is selected. It has no "*.png", since PNG is
    // registered here for export and read-write but not for import, so b.PNG is listed under its
    // own entry and not under Pictures.
    const Case cases[] = {
        {"paintings", &paintings, {u"Velmora Painting (*.vlm)"}, {{u"*.vlm"}}, true, {{u"/p/a.vlm"}, files}},
        {"paintings without all files",
         &noAllFiles,
         {u"Velmora Painting (*.vlm)"},
         {{u"*.vlm"}},
         false,
         {{u"/p/a.vlm"}}},
        {"pictures",
         &pictures,
         {u"Pictures (*.jpg *.jpeg *.jpe *.gif *.psd)", u"PNG Image (*.png)", u"JPEG Image (*.jpg *.jpeg)",
          u"Photoshop PSD (*.psd)"},
         {{u"*.jpg", u"*.jpeg", u"*.jpe", u"*.gif", u"*.psd"}, {u"*.png"}, {u"*.jpg", u"*.jpeg"}, {u"*.psd"}},
         true,
         {{u"/p/c.jpeg", u"/p/d.gif", u"/p/e.psd"}, {u"/p/b.PNG"}, {u"/p/c.jpeg"}, {u"/p/e.psd"}, files}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDialogs dialogs;
        // The checks run while the dialog is open, when the filter is in use. An ASSERT that fails
        // in here leaves the lambda, not the test.
        dialogs.onOpen = [&](platform::OpenDialogFilter& filter) {
            platform::OpenDialogItems shown;
            filter.GetItems(shown);
            EXPECT_EQ(shown.items, c.items);
            EXPECT_EQ(shown.patterns, c.patterns);
            EXPECT_EQ(shown.selectedItem, 0);
            EXPECT_EQ(shown.allFilesItem, c.allFiles);
            ASSERT_EQ(c.shown.size(), c.items.size() + (c.allFiles ? 1 : 0));
            for (size_t item = 0; item < c.shown.size(); ++item) {
                // Choosing an item changes what ShowItem answers from then on. The index one past
                // the named entries stands for the all-files item, so paintings uses 0 for its
                // type and 1 for all files.
                filter.ItemChosen(int32_t(item));
                std::vector<std::u16string> listed;
                for (const std::u16string& file : files)
                    if (filter.ShowItem(file, false))
                        listed.push_back(file);
                EXPECT_EQ(listed, c.shown[item]) << item;
                EXPECT_TRUE(filter.ShowItem(u"/p/folder", true));
            }
            EXPECT_EQ(filter.TypeName(u"/p/a.vlm"), c.list == &pictures ? u"" : u"Velmora Painting");
            EXPECT_EQ(filter.TypeName(u"/p/b.PNG"), u"");
        };
        fCString path;
        fCFileDlg dialog;
        ASSERT_EQ(dialog.GetOpenFile(path, c.list), kNoErr);
    }
    // Seven picture formats show six patterns and an ellipsis.
    for (const char16_t* extension : {u".bmp", u".tif", u".webp"})
        fCFTypeList::ImportTypes.Add(Make(0x10002, u"More", extension, 0, 0));
    FakeDialogs dialogs;
    dialogs.onOpen = [&](platform::OpenDialogFilter& filter) {
        platform::OpenDialogItems shown;
        filter.GetItems(shown);
        ASSERT_FALSE(shown.items.empty());
        // Only the label is shortened. The pattern list keeps all eight: the five from before plus
        // bmp, tif and webp.
        EXPECT_EQ(shown.items[0], u"Pictures (*.jpg *.jpeg *.jpe *.gif *.bmp *.tif …)");
        EXPECT_EQ(shown.patterns[0].size(), 8u);
    };
    fCString path;
    fCFileDlg dialog;
    ASSERT_EQ(dialog.GetOpenFile(path, &pictures), kNoErr);
}

// The lookup ignores case and covers endings after a record's first; the fixture has "jpeg" second
// in its import record. Zero means that no type is known, for a missing extension as well as an
// unknown one.
TEST_F(FileDialogModel, FinderTypeComesFromTheExtension)
{
    EXPECT_EQ(fCFileDlg::FinderTypeOf(fCString(u"/a/b.jpeg")), FourCC("JPEG"));
    EXPECT_EQ(fCFileDlg::FinderTypeOf(fCString(u"/a/b.TXT")), FourCC("TEXT"));
    EXPECT_EQ(fCFileDlg::FinderTypeOf(fCString(u"/a/b")), 0u);
    EXPECT_EQ(fCFileDlg::FinderTypeOf(fCString(u"/a/b.xyz")), 0u);
}

TEST_F(FileDialogModel, OpenDialogHandsBackTheChosenFile)
{
    FakeDialogs dialogs;
    fCFTypeList list;
    list.AddTypes(8, 22);
    // This string goes in as the start folder and comes out as the chosen file, so it changes only
    // when a file was chosen.
    fCString text(u"/home/ann/start/");
    fCFileDlg dialog;
    ASSERT_EQ(dialog.GetOpenFile(text, &list), kNoErr);
    EXPECT_EQ(Text(text), u"/home/ann/Pictures/cat.psd");
    EXPECT_EQ(dialogs.openStart, u"/home/ann/start/");
    EXPECT_TRUE(dialogs.openFiltered);

    dialogs.result = DialogResult::kCancelled;
    fCString kept(u"/kept");
    EXPECT_EQ(fCFileDlg().GetOpenFile(kept, nullptr), kErrHandled);
    EXPECT_EQ(Text(kept), u"/kept");
    EXPECT_FALSE(dialogs.openFiltered); // no list: every file
}

// ---- choosing files ---------------------------------------------------------------------

TEST_F(FileDialogModel, ChooseOpenFileAndChooseSaveFile)
{
    FakeDialogs dialogs;
    fCFRef path;
    ASSERT_EQ(ChooseOpenFile(path, nullptr), kNoErr);
    EXPECT_EQ(Text(path.GetPath()), u"/home/ann/Pictures/cat.psd");

    // A dialog that reports success with an empty name counts as a bad parameter, not as a cancel,
    // and the path stays invalid after both.
    dialogs.openChosen = u"";
    fCFRef empty;
    EXPECT_EQ(ChooseOpenFile(empty, nullptr), kErrBadParam);
    dialogs.result = DialogResult::kCancelled;
    EXPECT_EQ(ChooseOpenFile(empty, nullptr), kErrHandled);
    EXPECT_FALSE(empty.IsValid());

    dialogs.result = DialogResult::kChosen;
    fCFTypeList list;
    list.AddTypes(8, 22);
    fCFRef saved;
    ASSERT_EQ(ChooseSaveFile(saved, &list), kNoErr);
    EXPECT_EQ(Text(saved.GetPath()), u"/home/ann/Pictures/untitled.psd");
    dialogs.result = DialogResult::kFailed;
    EXPECT_EQ(ChooseSaveFile(saved, &list), kErrObjectCreation);
}

} // namespace
