/*
 * Runs a floating pane that lists stencil files by folder, along with the stencils of the current
 * painting, and turns a press on a file entry into a stencil. Showing it scans the installed and
 * the user's folder trees into two parallel arrays, builds one button per folder and selects a
 * folder, which fills the file list and builds its entries. Widgets carry the index of their
 * folder, file or stencil in user data 0, so a list and its buttons have to be rebuilt together.
 * Presses, clicks, menu choices and stencil changes all arrive in HandleMessage, and Setup has to
 * find the lists and thumbs first.
 */
#include "panes/CVL3FrisketPicker.h"

#include <algorithm>
#include <cmath>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentText.h"
#include "painting/view/CViewInputState.h"
#include "panes/CFrisketPickerHost.h"
#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/PaneScrollDrags.h"
#include "stencils/CFrisketHost.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/CVL3FrisketManager.h"
#include "stencils/StencilMessages.h"

// Null until a host is assigned. The pane tests it before each use; without a host the painting's
// list counts as empty and no stencil can be made.
constinit CFrisketPickerHost* gFrisketPickerHost = nullptr;

namespace {

constexpr uint32_t kStrFolderPath = 3000000287;
constexpr uint32_t kStrSpecialFolder = 3000000288;
constexpr uint32_t kStrScanFailed = 3000000326;
constexpr uint32_t kStrSelectFailed = 3000000327;
constexpr uint32_t kStrRecent = 3000000329;
constexpr uint32_t kStrPainting = 3000000330;
constexpr uint32_t kStrNewFolderFailed = 3000000332;
constexpr uint32_t kStrShown = 3000000333;
constexpr uint32_t kStrHidden = 3000000334;
constexpr uint32_t kStrRuler = 3000000335;
constexpr uint32_t kStrNewFolderInitial = 3000000346;
constexpr uint32_t kStrNewFolderTitle = 3000000345;
constexpr uint32_t kStrOpenUserFailed = 3000000446;
constexpr uint32_t kStrProductFolder = 3000000001;

// These ids are above the int32_t maximum of 2147483647, so the cast wraps them: 3000000344
// becomes -1294966952. DoOptionsCommand compares them with a command that was cast to int32_t as
// well, so both sides wrap alike.
constexpr int32_t kCmdNewFolder = int32_t(3000000344);
constexpr int32_t kCmdShowAll = int32_t(3000000347);
constexpr int32_t kCmdHideAll = int32_t(3000000348);
constexpr int32_t kCmdLoadImage = int32_t(3000000349);
constexpr int32_t kCmdDeleteAll = int32_t(3000000352);
constexpr int32_t kCmdOpenUserFolder = int32_t(3000000445);
// From here to the mode commands, the ids serve only to disable or tick items in a painting
// entry's menu; DoOptionsCommand does not act on them.
constexpr int32_t kCmdStencilImageOption = int32_t(3000000342);
constexpr int32_t kCmdStencilExportMask = int32_t(3000000343);
constexpr int32_t kCmdStencilHide = int32_t(3000000350);
constexpr int32_t kCmdModeMasks = int32_t(3000000338);
constexpr int32_t kCmdModeBoth = int32_t(3000000337);
constexpr int32_t kCmdModeGuides = int32_t(3000000339);

constexpr int32_t kJapanese = kLanguageJapanese;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor of
// value + 0.5 would give -2.
int32_t RoundHalfAway(double value)
{
    return int32_t(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

// A text that starts with two percent signs marks a failed table lookup. An empty or one-character
// text does not count as missing, so callers that care about empty text test it separately.
bool Missing(const fCString& text)
{
    return text.length >= 2 && text[0] == u'%' && text[1] == u'%';
}

// A folder's last path component, extension and all.
fCString FolderName(const fCFolderRef& folder)
{
    fCString path = folder.GetPath();
    // Trailing slashes go first, or the last component would come out empty: "/a/b/" becomes
    // "/a/b" and yields "b". The length test leaves a lone "/" alone, which then gives an empty
    // name.
    while (path.length > 1 && path[path.length - 1] == u'/')
        path.Delete(path.length - 1, 1);
    // Without a slash this ends at -1, and Right then returns the whole path.
    int32_t slash = path.length - 1;
    while (slash >= 0 && path[slash] != u'/')
        --slash;
    return path.Right(path.length - slash - 1);
}

// The shipped categories are shown under the string table's names, found by their
// folder's name in the installed tree; the folders themselves keep English names.
constexpr struct
{
    const char16_t* folder;
    uint32_t nameID;
} kShippedCategoryNames[] = {{u"Stencils", 3000001110}, {u"Shapes", 3000001111}};

// Works on copies because MakeUpper changes its string in place. The folder scan uses this to pair
// a user's folder with the installed one of the same name, whatever the case of either.
bool SameNoCase(const fCString& a, const fCString& b)
{
    fCString x(a), y(b);
    x.MakeUpper();
    y.MakeUpper();
    return x == y;
}

// Whether the file opens for reading and holds a picture an importer reads.
bool IsImportableImage(const fCFRef& file)
{
    // A file that cannot be opened counts as no picture, so SelectFolder drops it from the list
    // without an error.
    fCFile stream;
    if (stream.Open(file, fCFile::kRead) != kNoErr)
        return false;
    return IsImageFile(&stream);
}

// Gives null for a null parent, an absent id and a widget of another type alike, so callers need
// only one test.
CTxWidget* Label(CWidget* parent, int32_t id)
{
    return parent ? dynamic_cast<CTxWidget*>(parent->FindWidgetByID(id)) : nullptr;
}

} // namespace

// ---- arithmetic -------------------------------------------------------------------------------

namespace FrisketPicker {

int32_t LabelY(float pointSize)
{
    switch (RoundHalfAway(pointSize)) {
    case 10:
        return 9;
    case 11:
    case 12:
        return 8;
    case 13:
    case 14:
    case 15:
        return 7;
    case 16:
        return 6;
    case 17:
        return 5;
    default:
        return 4;
    }
}

// Keeps the pane's full width inside the parent but lets it sink until only 20 pixels of its top
// remain. A 200 x 400 pane at (700, 500) moved by (50, 100) in an 800 x 600 parent lands at (600,
// 580). The lower bounds come last, so a pane wider than its parent is pinned to 0.
fCPoint DragPosition(const fCPoint& topLeft, const fCPoint& delta, const fCPoint& rootSize,
                     const fCPoint& parentSize)
{
    int32_t x = std::min(topLeft.x + delta.x, parentSize.x - rootSize.x);
    int32_t y = std::min(topLeft.y + delta.y, parentSize.y - 20);
    x = std::max(x, 0);
    if (y < 1)
        y = 0;
    return fCPoint(x, y);
}

// The lower edge stops at the window's: height 400 dragged by 300 with top 100 in a window of 600
// gives min(700, 500) = 500. The minimum is applied last, so it wins even when the window has too
// little room for it.
int32_t GripHeight(int32_t height, int32_t dy, int32_t top, int32_t windowHeight)
{
    return std::max(std::min(height + dy, windowHeight - top), int32_t(CVL3FrisketPicker::kMinHeight));
}

// Refuses a colon on top of what IsSingleComponentName refuses. Both places that make a folder
// from a name, the scan and NewFolder, go through this test first.
bool IsFolderName(const fCString& name)
{
    for (int32_t i = 0; i < name.length; ++i)
        if (name[i] == u':')
            return false;
    return IsSingleComponentName(name);
}

} // namespace FrisketPicker

// ---- the pane ---------------------------------------------------------------------------------

CVL3FrisketPicker::CVL3FrisketPicker()
{
    mResourceID = kFrisketPickerID;
    mHandleID = kFrisketPickerHandleID;
    mRootKind = FourCC("imwg");
    mModal = 0;
}

// Deletes the controls and the file and folder references the pane owns. The recent files are not
// part of DeleteFiles because they have to survive hiding and folder changes.
CVL3FrisketPicker::~CVL3FrisketPicker()
{
    DeleteControls(mFixedButtons);
    DeleteControls(mFolderButtons);
    DeleteControls(mPseudoButtons);
    DeleteControls(mEntryButtons);
    DeleteControls(mPaintingButtons);
    DeleteFolders();
    DeleteFiles();
    for (fCFRef* file : mRecent)
        delete file;
    mRecent.RemoveAll();
}

// Empties the list as well, so a second call finds nothing to delete. Callers that also delete the
// widgets call this first, while the widgets the controls are attached to still exist.
void CVL3FrisketPicker::DeleteControls(fCArray<CVL2Control*>& list)
{
    for (CVL2Control* control : list)
        delete control;
    list.RemoveAll();
}

// Both arrays go together because mUserFolders[i] is the partner of mFolders[i]. A partner may be
// null, and deleting null does nothing.
void CVL3FrisketPicker::DeleteFolders()
{
    for (fCFolderRef* folder : mFolders)
        delete folder;
    for (fCFolderRef* folder : mUserFolders)
        delete folder;
    mFolders.RemoveAll();
    mUserFolders.RemoveAll();
}

// The list may hold a null slot, the place of the info entry at the end of a folder; deleting it
// does nothing.
void CVL3FrisketPicker::DeleteFiles()
{
    for (fCFRef* file : mFiles)
        delete file;
    mFiles.RemoveAll();
}

void CVL3FrisketPicker::Report(error code, uint32_t stringID) const
{
    const fCString text = DocumentText(stringID, u"The stencils could not be listed.");
    ReportError(code, text.ToSystemText());
}

// On success the list owns the new control, while the widget stays with its parent. On failure the
// control is deleted and null is returned. The id passed to Attach is -1, and HandleMessage and
// OnControlClicked rely on GetID giving the widget's own resource id for such controls.
CVL2Control* CVL3FrisketPicker::BindButton(CWidget* widget, float highlight, fCArray<CVL2Control*>& list)
{
    if (!widget)
        return nullptr;
    auto* button = new CVL2Button;
    if (!button)
        return nullptr;
    if (button->Attach(widget, this, nullptr, -1) != kNoErr || list.Add(button) != kNoErr) {
        delete button;
        return nullptr;
    }
    button->SetHighlightOpacity(highlight);
    // The whole rectangle takes the pointer, not only the picture's pixels (a plain
    // widget takes it with any threshold above 0).
    widget->SetOpaqueThreshold(dynamic_cast<CCoWidget*>(widget) ? 0 : 1);
    return button;
}

// The ruler is no file: its reference holds a fixed text from the string table in place of a path,
// and comparing that text is how it is recognised. Null, the info entry's slot, is not a ruler.
bool CVL3FrisketPicker::IsRulerEntry(const fCFRef* file)
{
    return file && file->GetPath() == TableText(kStrRuler, 0, kStringTableError);
}

const fCFolderRef* CVL3FrisketPicker::GetFolder(int32_t index) const
{
    return index >= 0 && index < mFolders.count ? mFolders[index] : nullptr;
}

// Null for an index out of range and also for a folder that has no counterpart in the user's tree.
const fCFolderRef* CVL3FrisketPicker::GetUserFolderOf(int32_t index) const
{
    return index >= 0 && index < mUserFolders.count ? mUserFolders[index] : nullptr;
}

// A list scrolls by moving inside its parent, which shows a part of it. The list's top is
// therefore 0 at the start and negative once scrolled down.
CWidget* CVL3FrisketPicker::Viewport(CWidget* list) const
{
    return list ? list->GetParent() : nullptr;
}

CWidget* CVL3FrisketPicker::GetEntryThumb() const
{
    return mEntryThumb;
}

CWidget* CVL3FrisketPicker::GetFolderThumb() const
{
    return mFolderThumb;
}

CVL2Control* CVL3FrisketPicker::GetFixedButton(int32_t id) const
{
    for (CVL2Control* control : mFixedButtons)
        if (control->GetID() == id)
            return control;
    return nullptr;
}

// Finds the widgets, hooks up the drags and makes the fixed and pseudo-folder buttons. The folder
// and entry buttons come later, from OnShowing, as they depend on what is on disk.
error CVL3FrisketPicker::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    if (mHandleWidget) {
        mHandleWidget->SetLButtonDownProc(DragPane, this);
        if (CWidget* title = mHandleWidget->FindWidgetByID(kFrisketPickerTitleID))
            title->SetActive(0);
    }
    // Centred in the parent: a root 300 wide in a parent 1000 wide gets x = 500 - 150 = 350.
    if (CWidget* parent = root->GetParent())
        root->SetPosition(parent->Width() / 2 - root->Width() / 2, parent->Height() / 2 - root->Height() / 2,
                          0);

    mEntryList = root->FindWidgetByID(kFrisketEntryListID);
    CWidget* entryTrack = root->FindWidgetByID(kFrisketEntryTrackID);
    // Both scroll bars use the same id for their thumb, so each thumb is looked up inside its own
    // track rather than from the root.
    mEntryThumb =
        entryTrack ? dynamic_cast<CImWidget*>(entryTrack->FindWidgetByID(kFrisketThumbID)) : nullptr;
    // Kept as the source picture: SizeThumb stretches it afresh for every new height, so repeated
    // resizing does not degrade the thumb.
    if (!mThumbImage)
        mThumbImage = CImage::CreateFromRes(kFrisketThumbImageID);
    mFolderList = root->FindWidgetByID(kFrisketFolderListID);
    CWidget* folderTrack = root->FindWidgetByID(kFrisketFolderTrackID);
    mFolderThumb =
        folderTrack ? dynamic_cast<CImWidget*>(folderTrack->FindWidgetByID(kFrisketThumbID)) : nullptr;
    // These five are required. The help text and the holder of the pseudo-folders may be absent;
    // the pane then works without them.
    if (!mEntryList || !mEntryThumb || !mThumbImage || !mFolderList || !mFolderThumb)
        return kErrResourceNotFound;
    mEntryThumb->SetLButtonDownProc(DragThumb, this);
    mFolderThumb->SetLButtonDownProc(DragThumb, this);

    if (auto* help = Label(root, kFrisketHelpID)) {
        help->SetJustify(2, 0, 0);
        help->SetString(TableText(kFrisketHelpID, 0, kStringTableError) + u"\n" +
                            TableText(kFrisketHelpID, 1, kStringTableError) + u"\n" +
                            TableText(kFrisketHelpID, 2, kStringTableError),
                        1, 0);
    }
    // Has to follow the lookup of the lists and thumbs, since it works out the track lengths that
    // later SizeThumb and PlaceThumb calls are given.
    LayoutScrollBars(0);

    for (int32_t id : {int32_t(kFrisketPickerCloseID), int32_t(kFrisketPickerOptionsID)}) {
        CWidget* widget = root->FindWidgetByID(id);
        CWidget* face = widget ? widget->GetChild(0) : nullptr;
        auto* button = face ? new CVL2Button : nullptr;
        // The control sits on the first child but is given the outer widget's id, because that is
        // the id OnControlClicked switches on. With no child, button is null and the delete below
        // does nothing.
        if (!button || button->Attach(face, this, nullptr, id) != kNoErr ||
            mFixedButtons.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        // The whole label takes the click, not only its letters' pixels.
        face->SetOpaqueThreshold(0);
    }
    for (int32_t id : {int32_t(kFrisketPickerGripLeftID), int32_t(kFrisketPickerGripRightID)})
        if (!BindButton(root->FindWidgetByID(id), 128.0f, mFixedButtons))
            return kErrObjectCreation;

    if (CWidget* holder = root->FindWidgetByID(kFrisketPseudoHolderID)) {
        int32_t y = 0;
        // These stand in for folder indices in user data 0. ButtonOfIndex searches the
        // pseudo-folder buttons only for values below 0, so both have to be negative to stay apart
        // from real folders.
        const int32_t words[2] = {kFrisketFolderPainting, kFrisketFolderRecent};
        const uint32_t labels[2] = {kStrPainting, kStrRecent};
        for (int32_t k = 0; k < 2; ++k) {
            CWidget* button = CImWidget::NewFromRes(kFrisketFolderButtonID);
            if (!button)
                return kErrObjectCreation;
            // Once added, the widget belongs to its parent; only a failed add leaves it to be
            // deleted here.
            if (holder->AddChild(button, 0) != kNoErr) {
                delete button;
                return kErrObjectCreation;
            }
            button->SetPosition(0, y, 0);
            y = button->GetRect().bottom + 1;
            button->SetUserData(0, words[k]);
            if (!BindButton(button, 100.0f, mPseudoButtons))
                return kErrObjectCreation;
            if (CTxWidget* label = Label(button, kFrisketFolderLabelID)) {
                fCString text;
                // When no text is found, the label keeps the one it was created with.
                if (CVL2Control::LabelText(labels[k], text))
                    label->SetString(text, 1, 0);
            }
        }
        FitFolderLabels();
    }
    return kNoErr;
}

// Passes 1, the value on which OnShowing returns at once, so the pane comes back with its lists
// and selection instead of scanning the disk again. Close passes the matching 1 for OnHideResult.
error CVL3FrisketPicker::Open(int32_t animate, int32_t redraw, int64_t, fCCmdTarget*)
{
    return Show(animate, redraw, 1, nullptr);
}

error CVL3FrisketPicker::Close(int32_t animate, int32_t redraw, int64_t)
{
    return Hide(animate, redraw, 1);
}

// Appends to names without clearing it, oldest path first. OnShowing takes in paths of this kind
// from the host when the recent list is empty.
error CVL3FrisketPicker::GetFrisketNames(fCArray<fCString>& names) const
{
    for (const fCFRef* file : mRecent)
        names.Add(file->GetPath());
    return kNoErr;
}

// ---- showing and hiding -----------------------------------------------------------------------

error CVL3FrisketPicker::OnShowing(int32_t, int32_t, int64_t arg)
{
    // The pane is only coming back after Close, so the lists are still there and a scan would lose
    // the scroll position and selection.
    if (arg == 1)
        return kNoErr;
    for (CVL2Control* button : mFolderButtons)
        MarkButton(button, false);
    DeleteFolders();
    DeleteFiles();
    // Only an empty recent list is filled from the host, so files used since then are not replaced
    // by the older paths.
    if (mRecent.count == 0 && gFrisketPickerHost) {
        const fCArray<fCString>& paths = gFrisketPickerHost->GetStencilPaths();
        const fCString ruler = TableText(kStrRuler, 0, kStringTableError);
        for (const fCString& path : paths) {
            fCFRef file(path);
            // Only a path that names an existing file (or the ruler) comes back.
            if (path == ruler || file.Exists())
                AddRecentFrisket(file);
        }
    }
    // The order matters: buttons are built from the scanned folders, and the selection marks one
    // of those buttons. The scan's result is not needed, because without folders the button list
    // comes out empty and the pseudo-folders still work.
    ScanFrisketFolders();
    BuildFolderButtons(0);
    // An empty name means that nothing has been selected yet, so the default rule applies.
    // Otherwise the folder is looked up by name, as a new scan may have moved the indices.
    const int32_t index = mFolderName.IsEmpty() ? kFrisketFolderDefault : kFrisketFolderRemembered;
    if (error err = SelectFolder(index, 0))
        Report(err, kStrSelectFailed);
    return kNoErr;
}

error CVL3FrisketPicker::OnHideResult(int64_t arg)
{
    // A hide that comes from Close keeps the references for the Open that follows. Any other hide
    // frees them, while the widgets stay until the next showing rebuilds them.
    if (arg == 1)
        return kNoErr;
    if (gFrisketPickerHost)
        gFrisketPickerHost->FocusRoot();
    DeleteFolders();
    DeleteFiles();
    return kNoErr;
}

// ---- folders ----------------------------------------------------------------------------------

error CVL3FrisketPicker::GetInstalledFolder(fCFolderRef& folder)
{
    // Gives only the reference; whether the folder exists is for the caller to test.
    const fCString path = TableText(kStrFolderPath, 0, kStringTableError);
    if (Missing(path))
        return kErrResourceNotFound;
    return folder.SetFolderReference(path, 0);
}

// Builds application support folder / product / stencil path, and makes it on disk when create is
// set and it is not there yet. The caller's folder is assigned only at the very end, so it keeps
// its value on each failure.
error CVL3FrisketPicker::GetUserFolder(fCFolderRef& folder, int32_t create)
{
    const fCString product = TableText(kStrProductFolder, 0, kStringTableError);
    const fCString path = TableText(kStrFolderPath, 0, kStringTableError);
    // The product name has to be one component, so it cannot lead through further folders or out
    // of the support folder.
    if (Missing(product) || Missing(path) || !IsSingleComponentName(product))
        return kErrResourceNotFound;
    fCFolderRef data;
    if (error err = GetApplicationSupportFolder(data))
        return err;
    if (data.AppendFolder(product) || data.AppendFolder(path))
        return kErrBadParam;
    if (create && !FolderExists(data) && data.Create() != kNoErr)
        return kErrObjectCreation;
    folder = data;
    return kNoErr;
}

// Merges the two trees into one list. With an installed tree holding Shapes and a user's tree
// holding Shapes and Mine, mFolders becomes special folder, installed top, Shapes, Mine, and
// mUserFolders has the user's Shapes as partner of the third. The arrays need equal lengths
// throughout, since SelectFolder reads both with one index.
error CVL3FrisketPicker::ScanFrisketFolders()
{
    DeleteFolders();
    // The installed tree is read-only: nothing is ever made in it.
    fCFolderRef installed;
    const bool haveInstalled = GetInstalledFolder(installed) == kNoErr && FolderExists(installed);
    fCFolderRef user;
    // Creates the user's folder on first use. A failure counts only when there is no installed
    // tree to show instead.
    const error userErr = GetUserFolder(user, 1);
    const bool haveUser = userErr == kNoErr && FolderExists(user);

    fCArray<fCFolderRef*> userSubs;
    // Frees the sub-folder references that no list took over, on every way out. The merge below
    // sets a slot to null when it hands the reference on. Declared after userSubs, this runs
    // before that array is destroyed.
    struct FreeSubs
    {
        fCArray<fCFolderRef*>& list;
        ~FreeSubs()
        {
            for (fCFolderRef* folder : list)
                delete folder;
        }
    } freeSubs{userSubs};
    fCArray<fCFRef*> userFiles;
    if (haveUser) {
        GetFolderContents(user, &userFiles, &userSubs);
        // The references are freed at once, but the array keeps its count, which the test below
        // needs. Its elements must not be used after this.
        for (fCFRef* file : userFiles)
            delete file;
    }
    // Without an installed tree, an empty user's folder also counts as a failure. userErr may be
    // kNoErr in that case, so a file-not-found error takes its place.
    if (!haveInstalled && (!haveUser || (userSubs.count == 0 && userFiles.count == 0))) {
        Report(userErr ? userErr : kErrFileNotFound, kStrScanFailed);
        return userErr ? userErr : kErrFileNotFound;
    }

    if (haveInstalled) {
        // The installed folder itself becomes an entry ahead of its sub-folders, so that pictures
        // lying directly in it can be selected too.
        auto* top = new fCFolderRef(installed);
        if (!top || mFolders.Add(top) != kNoErr) {
            delete top;
            return kErrOutOfMemory;
        }
        fCArray<fCFRef*> files;
        // Appends the sub-folders straight to mFolders. The files are dropped here, because
        // SelectFolder reads a folder's files when it is chosen.
        GetFolderContents(installed, &files, &mFolders);
        for (fCFRef* file : files)
            delete file;
    }
    // Brings the partner array to the same length. From here on, whatever is added to mFolders
    // needs one more slot here.
    for (int32_t i = 0; i < mFolders.count; ++i)
        mUserFolders.Add(nullptr);

    // The special folder goes first; made in the user's tree when the installed one
    // has none.
    const fCString special = TableText(kStrSpecialFolder, 0, kStringTableError);
    int32_t found = -1;
    for (int32_t i = 0; i < mFolders.count && found < 0; ++i)
        if (FolderName(*mFolders[i]) == special)
            found = i;
    // Only mFolders is reordered. That is enough, as all partners are still null at this point;
    // moving this step below the merge would tear the pairs apart.
    if (found > 0) {
        fCFolderRef* folder = mFolders[found];
        mFolders.RemoveAt(found, 1);
        mFolders.InsertAt(0, folder);
    } else if (found < 0 && haveUser && !Missing(special) && FrisketPicker::IsFolderName(special)) {
        fCFolderRef made;
        if (user.GetSubFolder(special, made) == kNoErr &&
            (FolderExists(made) || CreateFolder(made) == kNoErr)) {
            if (auto* folder = new fCFolderRef(made)) {
                // The folder goes in at the front while the null slot is added at the end, which
                // comes to the same thing as long as all partners are null.
                mFolders.InsertAt(0, folder);
                mUserFolders.Add(nullptr);
            }
        }
    }

    if (haveUser) {
        // Pairs the user's top folder with the entry of the same name, normally the installed top,
        // since both paths end in the same table text. Pictures lying directly in the user's
        // folder then show up there. The path test keeps a folder from becoming its own partner.
        for (int32_t i = 0; i < mFolders.count; ++i) {
            if (!mUserFolders[i] && SameNoCase(FolderName(*mFolders[i]), FolderName(user)) &&
                mFolders[i]->GetPath() != user.GetPath())
                mUserFolders[i] = new fCFolderRef(user);
        }
        // Taken by reference, so that setting sub to null changes the array and keeps the
        // reference out of the clean-up on return.
        for (fCFolderRef*& sub : userSubs) {
            const fCString name = FolderName(*sub);
            int32_t match = -1;
            for (int32_t i = 0; i < mFolders.count && match < 0; ++i)
                if (SameNoCase(FolderName(*mFolders[i]), name))
                    match = i;
            // A user's folder named like a listed one becomes its partner and gets no button of
            // its own. If that place is taken, the reference stays in userSubs and is freed on
            // return.
            if (match >= 0) {
                // The special folder made in the user's tree is that tree's own.
                if (mFolders[match]->GetPath() != sub->GetPath() && !mUserFolders[match]) {
                    mUserFolders[match] = sub;
                    sub = nullptr;
                }
            } else if (mFolders.Add(sub) == kNoErr) {
                // A folder that only the user has gets its own entry, and the null slot keeps the
                // two arrays equally long.
                mUserFolders.Add(nullptr);
                sub = nullptr;
            }
        }
    }
    return kNoErr;
}

// Returns the first match, ignoring case, or -1 when no folder has the name.
int32_t CVL3FrisketPicker::FindFolderByName(const fCString& name) const
{
    for (int32_t i = 0; i < mFolders.count; ++i)
        if (SameNoCase(FolderName(*mFolders[i]), name))
            return i;
    return -1;
}

error CVL3FrisketPicker::BuildFolderButtons(int32_t redraw)
{
    if (!mFolderList)
        return kErrResourceNotFound;
    // Controls go before the widgets they are attached to.
    DeleteControls(mFolderButtons);
    mFolderList->DeleteAllChildren(0);
    int32_t bottom = 0;
    for (int32_t i = 0; i < mFolders.count; ++i) {
        CWidget* button = CImWidget::NewFromRes(kFrisketFolderButtonID);
        if (!button)
            return kErrObjectCreation;
        if (mFolderList->AddChild(button, 0) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        button->SetPosition(0, i == 0 ? 0 : bottom + 1, 0);
        bottom = button->GetRect().bottom;
        // The index into mFolders, which SelectFolder receives when this button is clicked. It
        // stays right only until the folder list changes, so each change has to be followed by a
        // rebuild.
        button->SetUserData(0, i);
        if (!BindButton(button, 100.0f, mFolderButtons))
            return kErrObjectCreation;
    }
    // Back to the top. The height has to be set before SizeThumb, which compares it with the
    // visible part to decide whether a thumb is needed.
    mFolderList->SetPosition(mFolderList->GetRect().left, 0, 0);
    mFolderList->SetHeight(mFolders.count ? bottom + 1 : 0, 0);
    SizeThumb(mFolderThumb, mFolderList, mFolderTrackLength);
    PlaceThumb(mFolderThumb, mFolderList, mFolderTrackLength);
    FitFolderLabels();
    if (redraw && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// True for the installed folder and its direct sub-folders. With the top at "/app/S",
// "/app/S/Shapes" leaves the rest "Shapes", which equals the folder's name; "/app/S/A/B" leaves
// "A/B", not "B", and "/app/S2" fails on length. A user's folder with the same name as a shipped
// one is therefore not shipped.
bool CVL3FrisketPicker::IsShippedFolder(int32_t index) const
{
    fCFolderRef installed;
    if (index < 0 || index >= mFolders.count || GetInstalledFolder(installed) != kNoErr)
        return false;
    // Only the installed tree and its own folders are shipped.
    const fCString name = FolderName(*mFolders[index]);
    fCString top = installed.GetPath();
    while (top.length > 1 && top[top.length - 1] == u'/')
        top.Delete(top.length - 1, 1);
    fCString path = mFolders[index]->GetPath();
    while (path.length > 1 && path[path.length - 1] == u'/')
        path.Delete(path.length - 1, 1);
    return path == top || (path.length > top.length + 1 && path.Left(top.length) == top &&
                           path[top.length] == u'/' && path.Right(path.length - top.length - 1) == name);
}

fCString CVL3FrisketPicker::GetFolderLabel(int32_t index) const
{
    if (index < 0 || index >= mFolders.count)
        return fCString();
    const fCString name = FolderName(*mFolders[index]);
    // A folder that is not shipped keeps its own name, even if that name is in the table of
    // shipped categories.
    if (!IsShippedFolder(index))
        return name;
    for (const auto& entry : kShippedCategoryNames) {
        if (!(name == entry.folder))
            continue;
        const fCString text = TableText(entry.nameID, 0, kStringTableError);
        return Missing(text) || text.IsEmpty() ? name : text;
    }
    return name;
}

void CVL3FrisketPicker::FitFolderLabels()
{
    // The program's own headings (the pseudo-folders, the rulers' folder and the
    // shipped folders) read as one list: one size, that of the one that needs the
    // smallest. A painter's own folder is never larger, and smaller where its name
    // needs it.
    const fCString rulers = TableText(kStrSpecialFolder, 0, kStringTableError);
    fCArray<CTxWidget*> headings, own;
    for (CVL2Control* button : mPseudoButtons) {
        CWidget* widget = button->GetWidget();
        if (CTxWidget* label = widget ? Label(widget, kFrisketFolderLabelID) : nullptr)
            headings.Add(label);
    }
    // Stops at the shorter of the two lists, because buttons can outlive the folders: hiding the
    // pane frees the folders and leaves the buttons.
    for (int32_t i = 0; i < mFolderButtons.count && i < mFolders.count; ++i) {
        CWidget* button = mFolderButtons[i]->GetWidget();
        CTxWidget* label = Label(button, kFrisketFolderLabelID);
        if (!label || !button->IsVisible())
            continue;
        label->SetString(GetFolderLabel(i), 1, 0);
        (IsShippedFolder(i) || FolderName(*mFolders[i]) == rulers ? headings : own).Add(label);
    }
    // Two passes are needed, as FittedLabelSize leaves each label at its own size. If three
    // headings fit at 15, 12 and 14, all become 12; a painter's folder that fits at 13 is held to
    // 12, and one that fits only at 10 gets 10.
    float size = kLabelLargest;
    for (CTxWidget* label : headings)
        size = std::min(size, FittedLabelSize(label));
    for (CTxWidget* label : headings)
        SetLabelSize(label, size);
    for (CTxWidget* label : own)
        SetLabelSize(label, std::min(size, FittedLabelSize(label)));
}

// Goes down from the largest size one point at a time until the text and a margin on either side
// fit the button. It stops at the smallest size even if the text is still too wide. Each change
// needs RecalcLayout before Width can be trusted, and the label is left at the size returned.
float CVL3FrisketPicker::FittedLabelSize(CTxWidget* label)
{
    // The label takes its text's width as its size changes.
    float size = kLabelLargest;
    label->SetFontPointHeight(size, 1, 0);
    label->RecalcLayout(0);
    const CWidget* button = label->GetParent();
    const int32_t width = button ? button->Width() : label->Width();
    while (size > kLabelSmallest && label->Width() > width - 2 * kLabelMargin) {
        size -= 1.0f;
        label->SetFontPointHeight(size, 1, 0);
        label->RecalcLayout(0);
    }
    return size;
}

void CVL3FrisketPicker::SetLabelSize(CTxWidget* label, float size)
{
    label->SetFontPointHeight(size, 1, 0);
    label->RecalcLayout(0);
    // Raised where the line would reach below the button, so descenders stay whole.
    int32_t y = FrisketPicker::LabelY(size);
    if (const CWidget* button = label->GetParent())
        y = std::min(y, button->Height() - label->Height());
    // The layout record and the widget's position are set to the same value so that the two agree.
    label->GetLayoutInfo().y = float(y);
    label->SetYPosition(y, 0);
}

// Real folders have indices from 0 and pseudo-folders negative ones, which are matched by user
// data. Null for a value that no button carries.
CVL2Control* CVL3FrisketPicker::ButtonOfIndex(int32_t index) const
{
    if (index >= 0)
        return GetFolderButton(index);
    for (CVL2Control* button : mPseudoButtons)
        if (button->GetWidget() && button->GetWidget()->GetUserData(0) == index)
            return button;
    return nullptr;
}

// The cast relies on these lists holding only controls made by BindButton. An unselected button
// goes back to opacity 100, the same value it was bound with.
void CVL3FrisketPicker::MarkButton(CVL2Control* control, bool selected)
{
    auto* button = static_cast<CVL2Button*>(control);
    CWidget* widget = button ? button->GetWidget() : nullptr;
    if (!widget)
        return;
    if (CTxWidget* label = Label(widget, kFrisketFolderLabelID))
        label->SetColour(CPixel(selected ? 0xFFFFFFFFu : 0xFF000000u), 0);
    if (CWidget* mark = widget->FindWidgetByID(kFrisketFolderMarkID))
        mark->SetVisible(selected ? 1 : 0, 0);
    button->SetHighlightOpacity(selected ? 255.0f : 100.0f);
    // A selected button keeps its highlight on at full strength; the others show one only while
    // they are pointed at or pressed.
    if (selected)
        button->SetHighlight(1, 0, 0);
    else
        button->ClearHighlight();
}

// Appends to mFiles, which then owns the references. Calling it for the installed folder and then
// for its partner lists the shipped pictures ahead of the user's.
void CVL3FrisketPicker::AddFolderFiles(const fCFolderRef& folder)
{
    fCArray<fCFRef*> files;
    GetFolderContents(folder, &files, nullptr);
    for (fCFRef* file : files)
        if (mFiles.Add(file) != kNoErr)
            delete file;
}

// Makes index the current folder: settles the two placeholder values, marks the button, fills
// mFiles and rebuilds the entries. The painting's folder leaves mFiles empty, as BuildEntries
// takes its stencils from the manager.
error CVL3FrisketPicker::SelectFolder(int32_t index, int32_t redraw)
{
    ScrollFolderIntoView(index);
    if (index == kFrisketFolderDefault) {
        index = mRecent.count > 0 ? int32_t(kFrisketFolderRecent)
                                  : FindFolderByName(TableText(kStrSpecialFolder, 0, kStringTableError));
    } else if (index == kFrisketFolderRemembered) {
        // Stays at the recent files when no folder has the remembered name any more.
        index = kFrisketFolderRecent;
        for (int32_t i = 0; i < mFolders.count; ++i)
            if (FolderName(*mFolders[i]) == mFolderName) {
                index = i;
                break;
            }
    }
    CVL2Control* selected = ButtonOfIndex(index);
    for (fCArray<CVL2Control*>* list : {&mFolderButtons, &mPseudoButtons})
        for (CVL2Control* button : *list)
            if (button != selected)
                MarkButton(button, false);
    if (selected) {
        MarkButton(selected, true);
        if (CTxWidget* label = Label(selected->GetWidget(), kFrisketFolderLabelID))
            mFolderName = label->String();
    }

    DeleteFiles();
    if (index == kFrisketFolderRecent) {
        // Copies, because mFiles owns what it holds: the next DeleteFiles would otherwise free the
        // recent list's references.
        for (const fCFRef* file : mRecent)
            if (auto* copy = new fCFRef(*file); !copy || mFiles.Add(copy) != kNoErr)
                delete copy;
    } else if (index >= 0 && index < mFolders.count) {
        AddFolderFiles(*mFolders[index]);
        if (mUserFolders[index])
            AddFolderFiles(*mUserFolders[index]);
        // Runs backwards, so removing an item does not shift those still to be tested.
        for (int32_t i = mFiles.count - 1; i >= 0; --i) {
            if (!IsImportableImage(*mFiles[i])) {
                delete mFiles[i];
                mFiles.RemoveAt(i, 1);
            }
        }
        // Added after the filter, since its text names no picture file and the filter would have
        // removed it.
        if (FolderName(*mFolders[index]) == TableText(kStrSpecialFolder, 0, kStringTableError))
            if (auto* ruler = new fCFRef(TableText(kStrRuler, 0, kStringTableError)))
                mFiles.InsertAt(0, ruler);
        // The null slot becomes the info entry at the end. Because of it, a real folder without
        // pictures still has something to show, and the help text stays hidden.
        mFiles.Add(nullptr);
    }
    // Has to be set before BuildEntries: UpdateVisibilityLabel, called from there, does nothing
    // unless the painting's folder is current.
    mCurrentFolder = index;
    error err = BuildEntries(index, redraw);
    // Size comes before place, because the thumb's position depends on its height.
    SizeThumb(mEntryThumb, mEntryList, mEntryTrackLength);
    PlaceThumb(mEntryThumb, mEntryList, mEntryTrackLength);
    if (redraw && mRootWidget)
        mRootWidget->Invalidate(1);
    return err;
}

// ---- entries ----------------------------------------------------------------------------------

int32_t CVL3FrisketPicker::PaintingCount() const
{
    // 0 without a host or manager, so callers can treat both as a painting without stencils.
    CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
    return manager ? manager->GetFrisketCount() : 0;
}

CFrisketWidget* CVL3FrisketPicker::PaintingFrisket(int32_t index) const
{
    CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
    return manager ? manager->GetFrisket(index) : nullptr;
}

error CVL3FrisketPicker::BuildEntries(int32_t index, int32_t redraw)
{
    if (!mEntryList)
        return kErrResourceNotFound;
    // Controls go before their widgets. The painting buttons sit inside the entries, so they are
    // renewed together with them.
    DeleteControls(mEntryButtons);
    DeleteControls(mPaintingButtons);
    mEntryList->DeleteAllChildren(0);
    // The height stays 0 when there is nothing to list; otherwise the last entry sets it.
    mEntryList->SetHeight(0, 0);
    mEntryList->SetPosition(mEntryList->GetRect().left, 0, 0);

    const bool painting = index == kFrisketFolderPainting;
    const int32_t count = painting ? PaintingCount() : mFiles.count;
    const int32_t listWidth = mEntryList->Width();
    const bool japanese = PaneHost::LanguageResourceID() == kJapanese;
    int32_t x = 3, y = 4;
    for (int32_t i = 0; i < count; ++i) {
        CWidget* entry = painting ? static_cast<CWidget*>(NewWidgetFromRes<CCoWidget>(
                                        int32_t(kFrisketPaintingEntryID), nullptr, nullptr))
                                  : CWidget::NewFromRes(kFrisketEntryID);
        if (!entry)
            return kErrObjectCreation;
        if (mEntryList->AddChild(entry, 0) != kNoErr) {
            delete entry;
            return kErrObjectCreation;
        }
        entry->SetUserData(0, i);
        if (!BindButton(entry, 240.0f, mEntryButtons))
            return kErrObjectCreation;
        if (painting) {
            entry->SetUserData(0, i);
            CVL2Control* controls[2] = {nullptr, nullptr};
            const int32_t ids[2] = {kFrisketVisibilityButtonID, kFrisketMenuButtonID};
            for (int32_t k = 0; k < 2; ++k) {
                CWidget* widget = entry->FindWidgetByID(ids[k]);
                if (!widget)
                    continue;
                // The inner buttons carry the stencil's index too, so a click on them needs no
                // look at the parent entry.
                widget->SetUserData(0, i);
                controls[k] = BindButton(widget, 200.0f, mPaintingButtons);
            }
            // The controls are the pane's; the entry keeps their indices in its list.
            entry->SetUserData(6, controls[0] ? mPaintingButtons.count - (controls[1] ? 2 : 1) : -1);
            // The slots count back from the end of the list: with both buttons just added and 4 in
            // the list, the visibility button is at 4 - 2 = 2 and the menu button at 4 - 1 = 3. -1
            // stands for a button the entry does not have. UpdateVisibilityLabel reads slot 6.
            entry->SetUserData(7, controls[1] ? mPaintingButtons.count - 1 : -1);
            DrawPaintingThumbnail(entry);
            UpdateVisibilityLabel(nullptr, i, controls[0], 0);
        } else {
            const fCFRef* file = mFiles[i];
            CTxWidget* label = Label(entry, kFrisketEntryLabelID);
            // The null slot that SelectFolder puts at the end: its entry shows three lines of
            // information in place of a thumbnail and a title.
            if (!file) {
                if (label)
                    label->SetVisible(0, 0);
                if (CWidget* holder = entry->FindWidgetByID(kFrisketEntryInfoID)) {
                    if (auto* text = CTxWidget::NewFromRes(kFrisketInfoTextID)) {
                        if (holder->AddChild(text, 0) != kNoErr) {
                            delete text;
                        } else {
                            text->SetJustify(2, 0, 0);
                            text->SetString(TableText(kFrisketInfoTextID, 0, kStringTableError) + u"\n" +
                                                TableText(kFrisketInfoTextID, 1, kStringTableError) + u"\n" +
                                                TableText(kFrisketInfoTextID, 2, kStringTableError),
                                            1, 0);
                            text->RecalcLayout(0);
                            if (japanese)
                                text->SetYPosition(2, 0);
                        }
                    }
                }
            } else {
                // The result is not tested: a file whose thumbnail cannot be made is still listed
                // by its title.
                LoadEntryThumbnail(entry, file);
                if (label) {
                    label->SetString(IsRulerEntry(file) ? TableText(kStrRuler, 1, kStringTableError)
                                                        : file->GetFileTitle(),
                                     1, 0);
                    label->RecalcLayout(0);
                    if (japanese)
                        label->SetYPosition(-5, 0);
                }
            }
        }
        // Rows from the left, wrapping when the next entry would pass the list's width.
        entry->SetPosition(x, y, 0);
        const fCRect& rect = entry->GetRect();
        x = rect.right;
        // With entries 90 wide in a list 300 wide, the right edges are 93, 183 and 273. After the
        // third, 273 + 90 + 3 = 366 is more than 300, so the next entry starts a new row and each
        // row holds three.
        if (rect.right + entry->Width() + 3 > listWidth) {
            x = 3;
            y = rect.bottom;
        }
        // Taken from the last entry itself, as y may already point at the start of an unused row.
        if (i == count - 1)
            mEntryList->SetHeight(rect.bottom, 0);
    }
    if (CWidget* help = mRootWidget ? mRootWidget->FindWidgetByID(kFrisketHelpID) : nullptr)
        help->SetVisible(count == 0 ? 1 : 0, 0);
    if (redraw && mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

error CVL3FrisketPicker::LoadEntryThumbnail(CWidget* entry, const fCFRef* file)
{
    if (!entry || !file)
        return kErrBadParam;
    CWidget* thumb = entry->FindWidgetByID(kFrisketEntryThumbID);
    // The new picture is made before the old thumbnail is deleted, so a failed creation leaves the
    // entry as it was.
    if (IsRulerEntry(file)) {
        CWidget* picture = CImWidget::NewFromRes(kFrisketRulerThumbID);
        if (!picture)
            return kErrObjectCreation;
        if (thumb)
            entry->DeleteChild(thumb, 0);
        if (entry->AddChild(picture, 0) != kNoErr) {
            delete picture;
            return kErrObjectCreation;
        }
        entry->SetOpacity(80, 0);
        return kNoErr;
    }
    auto* mask = dynamic_cast<CMaskWidget*>(thumb);
    if (!mask)
        return kErrResourceNotFound;
    const int32_t boxW = mask->Width(), boxH = mask->Height();
    CImage8* scaled = nullptr;
    if (error err = MakeThumbnail(*file, boxW, boxH, scaled))
        return err;
    const int32_t tw = scaled->GetWidth(), th = scaled->GetHeight();
    // Centred in the thumbnail's box.
    const fCRect& box = mask->GetRect();
    // Worked out before SetImage, because box refers to the widget's live rectangle. A 64 x 32
    // picture in a 64 x 64 box is moved down by 16.
    const int32_t left = box.left + (boxW - tw) / 2, top = box.top + (boxH - th) / 2;
    // On success the widget owns the image; only a refused one is deleted here.
    if (mask->SetImage(scaled, 1, 0) != kNoErr) {
        delete scaled;
        return kErrObjectCreation;
    }
    mask->SetPosition(left, top, 0);
    mask->SetVisible(1, 0);
    mask->Invalidate(0);
    entry->SetOpacity(80, 0);
    return kNoErr;
}

// out is null after every failure. On success the caller owns the image and has to hand it on or
// delete it.
error CVL3FrisketPicker::MakeThumbnail(const fCFRef& file, int32_t boxW, int32_t boxH, CImage8*& out)
{
    out = nullptr;
    if (boxW <= 0 || boxH <= 0)
        return kErrBadParam;
    CImage8 picture;
    if (error err = LoadImageThumbnail(file, &picture, boxW, boxH))
        return err;
    const int32_t w = picture.GetWidth(), h = picture.GetHeight();
    if (w <= 0 || h <= 0)
        return kErrInvalidFile;
    // The larger ratio makes both sides fit: 400 x 200 in a box of 64 x 48 has ratios 6.25 and
    // about 4.17, and dividing by 6.25 gives 64 x 32. Smaller pictures are enlarged by the same
    // rule: 16 x 16 becomes 48 x 48.
    const double s = std::max(double(w) / boxW, double(h) / boxH);
    // At least one pixel each way: 1000 x 2 in a box 64 wide would otherwise round to a height of
    // 0.
    const int32_t tw = std::max(1, RoundHalfAway(w / s)), th = std::max(1, RoundHalfAway(h / s));
    auto* scaled = new CImage8(tw, th);
    // The width is tested too, to catch an image that was constructed without getting its size.
    if (!scaled || scaled->GetWidth() != tw) {
        delete scaled;
        return kErrOutOfMemory;
    }
    if (error err = ScaleImage(scaled, &picture, 1)) {
        delete scaled;
        return err;
    }
    out = scaled;
    return kNoErr;
}

error CVL3FrisketPicker::DrawPaintingThumbnail(CWidget* entry)
{
    if (!entry)
        return kErrBadParam;
    const int32_t index = entry->GetUserData(0);
    // The manager may have lost stencils since the entry was built, so the stored index is checked
    // against the present count.
    CFrisketWidget* stencil = index >= 0 && index < PaintingCount() ? PaintingFrisket(index) : nullptr;
    auto* thumb = dynamic_cast<CImWidget*>(entry->FindWidgetByID(kFrisketPaintingThumbID));
    if (!stencil || !thumb)
        return kErrBadParam;
    CImage* image = thumb->Image();
    // The thumbnail's image is used again while its size fits, so a redraw after a stencil change
    // normally allocates nothing.
    if (!image || image->GetWidth() != thumb->Width() || image->GetHeight() != thumb->Height()) {
        auto* made = new CImage(thumb->Width(), thumb->Height());
        if (!made || thumb->SetImage(made, 0, 0) != kNoErr) {
            delete made;
            return kErrOutOfMemory;
        }
        image = made;
    }
    stencil->DrawThumbnail(image);
    thumb->Invalidate(0);
    thumb->SetVisible(1, 1);
    return kNoErr;
}

// The stencil can be given by pointer or, when that is null, by index; the missing one is looked
// up. Without a button, the entry's user data 6 leads to it. Nothing happens unless the painting's
// folder is on show.
error CVL3FrisketPicker::UpdateVisibilityLabel(CFrisketWidget* stencil, int32_t index, CVL2Control* button,
                                               int32_t redraw)
{
    if (!mRootWidget || !mRootWidget->IsVisible() || mCurrentFolder != kFrisketFolderPainting)
        return kNoErr;
    CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
    if (stencil)
        index = manager ? manager->IndexOfFrisket(stencil) : -1;
    else
        stencil = PaintingFrisket(index);
    if (!stencil || index < 0)
        return kNoErr;
    if (!button && index < mEntryButtons.count) {
        CWidget* entry = mEntryButtons[index]->GetWidget();
        const int32_t slot = entry ? entry->GetUserData(6) : -1;
        button = slot >= 0 && slot < mPaintingButtons.count ? mPaintingButtons[slot] : nullptr;
    }
    if (!button || !button->GetWidget())
        return kNoErr;
    CVL2Control::SetLabelText(button->GetWidget()->FindWidgetByID(kFrisketVisibilityLabelID),
                              stencil->IsVisible() ? kStrShown : kStrHidden);
    if (redraw)
        button->GetWidget()->Invalidate(1);
    return kNoErr;
}

// With null, the whole list is rebuilt, which is needed when stencils come, go or change order.
// With a stencil, only its thumbnail is drawn again and the scroll position is kept.
error CVL3FrisketPicker::RefreshPaintingFriskets(const CFrisketWidget* stencil, int32_t redraw)
{
    if (mCurrentFolder != kFrisketFolderPainting || !mRootWidget || !mRootWidget->IsVisible())
        return kNoErr;
    if (!stencil)
        return SelectFolder(kFrisketFolderPainting, redraw);
    CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
    // -1 for a stencil the manager does not know; no entry carries that index, so none is redrawn.
    const int32_t index = manager ? manager->IndexOfFrisket(stencil) : -1;
    for (CVL2Control* button : mEntryButtons)
        if (CWidget* entry = button->GetWidget(); entry && entry->GetUserData(0) == index)
            DrawPaintingThumbnail(entry);
    if (redraw)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// ---- pressing an entry ------------------------------------------------------------------------

CFrisketWidget* CVL3FrisketPicker::MakeFrisket(const fCFRef* file, const fCPoint& place)
{
    if (!gFrisketPickerHost)
        return nullptr;
    // Comes before the image case, because the ruler's reference has no picture to load.
    if (IsRulerEntry(file))
        return gFrisketPickerHost->AddFrisketAt(place);
    // Goes by the folder on show, not by the file's path: the same file pressed in the recent
    // list, whose index is negative, is loaded with the paint mode.
    const bool special =
        mCurrentFolder >= 0 && mCurrentFolder < mFolders.count &&
        FolderName(*mFolders[mCurrentFolder]) == TableText(kStrSpecialFolder, 0, kStringTableError);
    return gFrisketPickerHost->LoadFrisketImage(file, special ? kFrisketMasksAndGuides : kFrisketMasksPaint,
                                                place);
}

// Tells a click from a drag by polling the pointer while the button is down. A press that stays
// within the slop makes the stencil on release. One that leaves it hides the panes, makes the
// stencil at once and hands the rest of the drag to the stencil manager.
error CVL3FrisketPicker::PressFileEntry(CVL2Control* control)
{
    CWidget* entry = control ? control->GetWidget() : nullptr;
    if (!entry)
        return kNoErr;
    const int32_t index = entry->GetUserData(0);
    const fCFRef* listed = index >= 0 && index < mFiles.count ? mFiles[index] : nullptr;
    if (!listed)
        return kNoErr;
    // The list may be rebuilt while the panes hide and show: work on a copy.
    const fCFRef file(*listed);
    CViewInputState& input = PaneHost::Input();
    CBackdrop* backdrop = PaneHost::Backdrop();
    const fCPoint press = input.GetMousePosition();
    const bool pushed = backdrop && backdrop->PushModal(entry) == kNoErr;
    CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
    bool tried = false;
    CFrisketWidget* stencil = nullptr;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (!tried) {
            // The slop applies to each axis by itself, so a diagonal move may go a little further
            // than a straight one before it counts as a drag.
            if (std::abs(p.x - press.x) <= kDragSlop && std::abs(p.y - press.y) <= kDragSlop)
                continue;
            // Set before the stencil is made, so that a failure still brings the panes back below
            // and is not tried again as a click.
            tried = true;
            if (gFrisketPickerHost)
                gFrisketPickerHost->ShowPanes(0, 1, 0);
            if (manager)
                manager->SetPlacing(1);
            stencil = MakeFrisket(&file, fCPoint(-2, -2));
            if (!stencil)
                break;
            continue;
        }
        if (p.x == press.x && p.y == press.y)
            continue;
        // A copy, since ScreenToLocal converts the point in place.
        fCPoint local = p;
        stencil->ScreenToLocal(local);
        CWidget* out = nullptr;
        if (manager)
            CVL3FrisketManager::TrackFrisketDrag(manager, stencil, out, local);
        break;
    }
    // The entry may have been deleted with its list by now, so its pointer is only compared and
    // never followed. Popping is left out when something else is on top.
    if (pushed && backdrop->GetTopModal() == entry)
        backdrop->PopModal();
    // Undoes the hiding and the placing state, also when no stencil could be made.
    if (tried) {
        if (manager)
            manager->SetPlacing(0);
        if (gFrisketPickerHost)
            gFrisketPickerHost->ShowPanes(1, 1, 1);
    } else {
        MakeFrisket(&file, fCPoint(-1, -1));
    }
    AddRecentFrisket(file);
    return kNoErr;
}

// A path already in the list keeps its place and is not moved to the end. New ones go to the end,
// and beyond kMaxRecent the oldest are deleted from the front.
void CVL3FrisketPicker::AddRecentFrisket(const fCFRef& file)
{
    const fCString path = file.GetPath();
    for (const fCFRef* recent : mRecent)
        if (recent->GetPath() == path)
            return;
    auto* copy = new fCFRef(path);
    if (!copy || mRecent.Add(copy) != kNoErr) {
        delete copy;
        return;
    }
    while (mRecent.count > kMaxRecent) {
        delete mRecent[0];
        mRecent.RemoveAt(0, 1);
    }
}

// ---- controls and menus -----------------------------------------------------------------------

error CVL3FrisketPicker::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    // These change which stencils there are, so the painting's list is rebuilt as a whole.
    case kMsgNewProject:
    case kMsgStencilCreated:
    case kMsgCreateStencil:
    case kMsgDeleteStencil:
        RefreshPaintingFriskets(nullptr, 1);
        return kNoErr;
    case kMsgStencilFlipH:
    case kMsgStencilFlipV:
    case kMsgStencilImageOption:
    case kMsgStencilRotation: {
        // The argument points to a record that begins with the stencil's pointer, hence the double
        // indirection; kMsgStencilVisibility below passes the stencil itself. When the record
        // names no stencil, the whole list is rebuilt, except for a rotation, which is then
        // ignored.
        const auto* record = MessageArgPointer<CFrisketWidget* const>(arg);
        if (record && *record)
            RefreshPaintingFriskets(*record, 0);
        else if (id != kMsgStencilRotation)
            RefreshPaintingFriskets(nullptr, 0);
        return kNoErr;
    }
    case kMsgStencilChanged:
        if (sender)
            RefreshPaintingFriskets(static_cast<CFrisketWidget*>(sender), 0);
        return kNoErr;
    case kMsgStencilVisibility:
        if (auto* stencil = MessageArgPointer<CFrisketWidget>(arg))
            UpdateVisibilityLabel(stencil, -1, nullptr, 1);
        return kNoErr;
    case kMsgControlPressed: {
        auto* control = static_cast<CVL2Control*>(sender);
        // File entries act on the press, not on the click, because the press may become a drag.
        // Returning kErrHandled marks the message as used.
        if (control && control->GetID() == kFrisketEntryID && mCurrentFolder != kFrisketFolderPainting) {
            PressFileEntry(control);
            return kErrHandled;
        }
        if (control &&
            (control->GetID() == kFrisketPickerGripLeftID || control->GetID() == kFrisketPickerGripRightID))
            return DragGrip(control);
        return kNoErr;
    }
    case kMsgControlClicked:
        return OnControlClicked(static_cast<CVL2Control*>(sender));
    case kMsgPopupChoice:
        DoOptionsCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
        return kErrHandled;
    // The answer to the name prompt that DoOptionsCommand opened for a new folder.
    case kMsgStringEntered:
        if (const auto* text = MessageArgPointer<const fCString>(arg))
            NewFolder(*text);
        return kNoErr;
    default:
        return kNoErr;
    }
}

// The control's id says what was clicked, and the widget's user data 0 says which folder or
// stencil it belongs to.
error CVL3FrisketPicker::OnControlClicked(CVL2Control* control)
{
    CWidget* widget = control ? control->GetWidget() : nullptr;
    if (!widget)
        return kNoErr;
    switch (control->GetID()) {
    case kFrisketFolderButtonID:
        return SelectFolder(widget->GetUserData(0), 1);
    case kFrisketPickerCloseID:
        return Hide(1, 1, 0);
    case kFrisketPickerOptionsID: {
        // The menu opens at the button's lower left corner. The rectangle is relative to the
        // parent, so it is the parent that converts the point.
        fCPoint at(widget->GetRect().left, widget->GetRect().bottom);
        if (CWidget* parent = widget->GetParent())
            parent->LocalToRoot(at);
        fCArray<int32_t> disabled;
        if (PaintingCount() == 0)
            for (int32_t item : {kCmdShowAll, kCmdHideAll, kCmdDeleteAll})
                disabled.Add(item);
        if (CVL2PopupManager* popups = PaneHost::PopupManager())
            popups->ShowPopup(this, kFrisketOptionsMenuID, 0, at, 0, &disabled, nullptr);
        return kNoErr;
    }
    case kFrisketVisibilityButtonID:
        return ToggleFrisketVisibility(widget->GetUserData(0));
    case kFrisketPaintingEntryID:
        if (CFrisketWidget* stencil = PaintingFrisket(widget->GetUserData(0)))
            stencil->Raise(1);
        return kNoErr;
    case kFrisketMenuButtonID: {
        CFrisketWidget* stencil = PaintingFrisket(widget->GetUserData(0));
        // This menu is opened through the stencils' own host and not for the pane, so the choice
        // does not come back to DoOptionsCommand.
        CVL3FrisketManager* manager = gFrisketPickerHost ? gFrisketPickerHost->GetFrisketManager() : nullptr;
        CFrisketHost* host = manager ? manager->GetHost() : nullptr;
        if (!stencil || !host)
            return kNoErr;
        fCPoint at(widget->GetRect().left, widget->GetRect().bottom);
        if (CWidget* parent = widget->GetParent())
            parent->LocalToRoot(at);
        fCArray<int32_t> disabled, checked;
        if (stencil->GetKind() == kFrisketKindRuler) {
            disabled.Add(kCmdStencilImageOption);
            disabled.Add(kCmdStencilExportMask);
        }
        if (!stencil->IsVisible())
            checked.Add(kCmdStencilHide);
        const int32_t modes[3] = {kCmdModeMasks, kCmdModeBoth, kCmdModeGuides};
        // The array is in the order of the mode values 0, 1 and 2, and the range test keeps any
        // other mode from reading past it.
        if (stencil->GetMode() >= 0 && stencil->GetMode() <= 2)
            checked.Add(modes[stencil->GetMode()]);
        return host->ShowPopup(stencil, kFrisketStencilMenuID, at, disabled, checked);
    }
    default:
        return kNoErr;
    }
}

error CVL3FrisketPicker::ToggleFrisketVisibility(int32_t index)
{
    if (index < 0 || index >= PaintingCount())
        return kNoErr;
    CFrisketWidget* stencil = PaintingFrisket(index);
    if (!stencil)
        return kNoErr;
    // Sent before the change, so that what is recorded is the stencil with its old visibility.
    SendToDocumentTarget(kMsgRecordStencils, this, MessageArg(stencil));
    return stencil->Show(stencil->IsVisible() ? 0 : 1, 1, 1);
}

error CVL3FrisketPicker::DoOptionsCommand(CVL2PopupMenu* menu, int32_t command)
{
    // Only the options menu is dealt with; a choice from another list is ignored.
    if (!menu || menu->GetListID() != kFrisketOptionsMenuID)
        return kNoErr;
    switch (command) {
    // The items say "Show All Stencils" (347) and "Hide All Stencils" (348).
    case kCmdShowAll:
        return gFrisketPickerHost ? gFrisketPickerHost->ShowAllFriskets(1) : kNoErr;
    case kCmdHideAll:
        return gFrisketPickerHost ? gFrisketPickerHost->ShowAllFriskets(0) : kNoErr;
    case kCmdNewFolder: {
        CStringPrompt* prompt = PaneHost::StringPrompt();
        if (!prompt)
            return kNoErr;
        // The pointer's position is in screen coordinates, while the prompt is placed in the
        // backdrop's.
        fCPoint at = PaneHost::Input().GetMousePosition();
        if (CBackdrop* backdrop = PaneHost::Backdrop())
            backdrop->ScreenToLocal(at);
        CStringPrompt::CStringPromptSetup setup(int32_t(kStrNewFolderTitle), at,
                                                TableText(kStrNewFolderInitial, 0, kStringTableError), 0,
                                                TableText(kStrNewFolderTitle, 0, kStringTableError));
        // Returns while the prompt is open; the name comes later as kMsgStringEntered. setup lives
        // on the stack, so its address is valid only during this call.
        return prompt->Show(1, 1, MessageArg(&setup), this);
    }
    case kCmdDeleteAll:
        return SendToDocumentTarget(kMsgDeleteStencil, this, 0);
    case kCmdLoadImage:
        if (gFrisketPickerHost)
            gFrisketPickerHost->LoadFrisketImage(nullptr, kFrisketMasksPaint, fCPoint(-1, -1));
        return kNoErr;
    case kCmdOpenUserFolder: {
        fCFolderRef user;
        if (GetUserFolder(user, 1) != kNoErr || user.OpenWithSystem() != kNoErr)
            Report(kErrObjectCreation, kStrOpenUserFailed);
        return kNoErr;
    }
    default:
        return kNoErr;
    }
}

// Makes the folder in the user's tree, never in the installed one, then lists and selects it. A
// folder that already exists under the name is not an error. Each failure on the way to the folder
// is reported and returned.
error CVL3FrisketPicker::NewFolder(const fCString& name)
{
    if (!FrisketPicker::IsFolderName(name)) {
        Report(kErrBadParam, kStrNewFolderFailed);
        return kErrBadParam;
    }
    fCFolderRef user, made;
    error err = GetUserFolder(user, 1);
    if (!err)
        err = user.GetSubFolder(name, made);
    if (!err && !FolderExists(made))
        err = CreateFolder(made);
    if (err) {
        Report(err, kStrNewFolderFailed);
        return err;
    }
    auto* folder = new fCFolderRef(made);
    if (!folder || mFolders.Add(folder) != kNoErr) {
        delete folder;
        return kErrOutOfMemory;
    }
    // Keeps the partner array as long as mFolders, which SelectFolder depends on.
    mUserFolders.Add(nullptr);
    BuildFolderButtons(0);
    return SelectFolder(mFolders.count - 1, 1);
}

// ---- scrolling --------------------------------------------------------------------------------

error CVL3FrisketPicker::LayoutScrollBars(int32_t redraw)
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    if (auto* image = dynamic_cast<CImWidget*>(root)) {
        CImage* background = CImage::CreateFromRes(kFrisketBackgroundImageID);
        if (background) {
            auto* picture = new CImage(root->Width(), root->Height());
            if (picture && StretchImage9Slice(picture, background, 0) == kNoErr &&
                image->SetImage(picture, 0, 0) == kNoErr)
                picture = nullptr;
            delete picture;
        }
    }
    const struct
    {
        int32_t trackID, imageID;
        CImWidget* thumb;
        CWidget* list;
        int32_t* length;
    } tracks[2] = {
        {kFrisketEntryTrackID, kFrisketEntryTrackImageID, mEntryThumb, mEntryList, &mEntryTrackLength},
        {kFrisketFolderTrackID, kFrisketFolderTrackImageID, mFolderThumb, mFolderList, &mFolderTrackLength}};
    for (const auto& t : tracks) {
        auto* track = dynamic_cast<CImWidget*>(root->FindWidgetByID(t.trackID));
        if (!track)
            continue;
        if (CImage* art = CImage::CreateFromRes(t.imageID)) {
            auto* picture = new CImage(track->Width(), track->Height());
            if (picture && StretchImage3Slice(picture, art, 0, 0) == kNoErr &&
                track->SetImage(picture, 0, 0) == kNoErr)
                picture = nullptr;
            delete picture;
        }
        *t.length = track->Height() - 10;
        SizeThumb(t.thumb, t.list, *t.length);
        PlaceThumb(t.thumb, t.list, *t.length);
    }
    root->Invalidate(redraw);
    return kNoErr;
}

void CVL3FrisketPicker::SizeThumb(CWidget* thumb, CWidget* list, int32_t trackLength)
{
    CWidget* view = Viewport(list);
    if (!thumb || !view)
        return;
    if (list->Height() <= view->Height()) {
        thumb->SetVisible(0, 0);
        return;
    }
    const int32_t height = LayerStack::ThumbHeight(view->Height(), trackLength, list->Height());
    thumb->SetVisible(1, 0);
    if (height != thumb->Height()) {
        thumb->GetLayoutInfo().height = float(height);
        thumb->SetSize(thumb->Width(), height, 0);
        if (auto* image = dynamic_cast<CImWidget*>(thumb); image && mThumbImage) {
            auto* picture = new CImage(thumb->Width(), height);
            if (picture && StretchImage3Slice(picture, mThumbImage, 0, 0) == kNoErr &&
                image->SetImage(picture, 0, 0) == kNoErr)
                picture = nullptr;
            delete picture;
        }
        thumb->Invalidate(0);
    }
}

void CVL3FrisketPicker::PlaceThumb(CWidget* thumb, CWidget* list, int32_t trackLength)
{
    CWidget* view = Viewport(list);
    if (!thumb || !view || list->Height() <= view->Height())
        return;
    const int32_t top = LayerStack::ThumbTop(list->GetRect().top, trackLength, thumb->Height(),
                                             list->Height(), view->Height());
    thumb->GetLayoutInfo().y = float(top);
    thumb->SetPosition(thumb->GetRect().left, top, 0);
}

void CVL3FrisketPicker::ClampLists(int32_t redraw)
{
    for (CWidget* list : {mEntryList, mFolderList}) {
        CWidget* view = Viewport(list);
        if (!view)
            continue;
        int32_t y = list->GetRect().top;
        if (list->GetRect().bottom < view->Height())
            y = view->Height() - list->Height();
        if (y > 0)
            y = 0;
        list->SetPosition(list->GetRect().left, y, 0);
    }
    LayoutScrollBars(redraw);
}

void CVL3FrisketPicker::ScrollFolderIntoView(int32_t index)
{
    CVL2Control* button = GetFolderButton(index);
    CWidget* view = Viewport(mFolderList);
    if (!button || !view || !button->GetWidget())
        return;
    const fCRect& rect = button->GetWidget()->GetRect();
    const int32_t top = rect.top + mFolderList->GetRect().top;
    const int32_t bottom = rect.bottom + mFolderList->GetRect().top;
    int32_t move = 0;
    if (top < 0)
        move = -top;
    else if (bottom > view->Height())
        move = -(bottom - view->Height());
    if (move == 0)
        return;
    mFolderList->OffsetPosition(0, move, 0);
    PlaceThumb(mFolderThumb, mFolderList, mFolderTrackLength);
}

// ---- drags ------------------------------------------------------------------------------------

error CVL3FrisketPicker::DragThumb(void* user, CWidget* widget, CWidget*& out, fCPoint& point)
{
    auto* pane = static_cast<CVL3FrisketPicker*>(user);
    out = widget;
    CWidget* list = widget == pane->mEntryThumb ? pane->mEntryList : pane->mFolderList;
    CWidget* view = pane->Viewport(list);
    if (!view)
        return kNoErr;
    PaneScroll::DragThumb(widget, point, view->Height(), list->Height(), pane->mRootWidget,
                          [list](int32_t top) { list->SetPosition(list->GetRect().left, top, 0); });
    return kNoErr;
}

error CVL3FrisketPicker::DragPane(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* pane = static_cast<CVL3FrisketPicker*>(user);
    out = widget;
    CWidget* root = pane ? pane->mRootWidget : nullptr;
    CBackdrop* backdrop = PaneHost::Backdrop();
    CWidget* parent = root ? root->GetParent() : nullptr;
    if (!root || !backdrop || !parent)
        return kNoErr;
    // To the front, its shadow lifted for the drag.
    if (parent->GetChild(parent->GetChildCount() - 1) != root && parent->DetachChild(root, 0) == kNoErr)
        parent->AddChild(root, 0);
    auto* shadow = dynamic_cast<CWidgetEffectShadow*>(root->GetEffect(0));
    if (shadow) {
        shadow->SetRadius(8.0f, 0);
        shadow->SetOffset(fCPoint(5, 5), 0);
        root->UpdateEffect(shadow, 0);
    }
    const bool pushed = backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = input.GetMousePosition();
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (p.x == last.x && p.y == last.y)
            continue;
        const fCPoint to = FrisketPicker::DragPosition(
            fCPoint(root->GetRect().left, root->GetRect().top), fCPoint(p.x - last.x, p.y - last.y),
            fCPoint(root->Width(), root->Height()), fCPoint(parent->Width(), parent->Height()));
        last = p;
        root->GetLayoutInfo().x = float(to.x);
        root->GetLayoutInfo().y = float(to.y);
        root->SetPosition(to, 1);
    }
    if (pushed)
        backdrop->PopModal();
    if (shadow) {
        shadow->SetRadius(5.0f, 0);
        shadow->SetOffset(fCPoint(3, 3), 0);
        root->UpdateEffect(shadow, 0);
    }
    root->Invalidate(1);
    return kNoErr;
}

error CVL3FrisketPicker::DragGrip(CVL2Control* grip)
{
    CWidget* widget = grip ? grip->GetWidget() : nullptr;
    CWidget* root = mRootWidget;
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!widget || !root || !backdrop)
        return kErrHandled;
    const bool pushed = backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    fCPoint last = input.GetMousePosition();
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint p = input.GetMousePosition();
        if (p.y == last.y)
            continue;
        const int32_t height =
            FrisketPicker::GripHeight(root->Height(), p.y - last.y, root->GetRect().top, backdrop->Height());
        last = p;
        if (height == root->Height())
            continue;
        root->GetLayoutInfo().height = float(height);
        root->SetSize(root->Width(), height, 0);
        ClampLists(1);
    }
    if (pushed)
        backdrop->PopModal();
    return kErrHandled;
}
