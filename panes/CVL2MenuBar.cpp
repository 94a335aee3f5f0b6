/*
 * Builds a sliding menu bar and runs its commands. Setup makes the menu lists and the desktop's
 * own menu bar, then lays out titles, buttons, dividers and artwork on the root widget. Presses on
 * the four titles open popups; choices from those and from the desktop's menus both end in
 * DoMenuCommand, which sends messages to the document or interface or calls the menu host. Check
 * marks and disabled items are worked out anew by BuildMenuStates when one of these menus opens.
 * The zoom read-out turns into a modal edit field between StartZoomEdit and EndZoomEdit, and the
 * handle either drags the bar sideways or toggles its slide state.
 */
#include "panes/CVL2MenuBar.h"

#include <algorithm>
#include <cstdlib>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "painting/layers/CLayerBase.h"
#include "painting/stack/CLayerManager.h"
#include "painting/stack/StackMessages.h"
#include "painting/undo/UndoMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/COSMenuManager.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/PaneMessages.h"
#include "panes/TracingCommands.h"
#include "stencils/StencilMessages.h"
#include "tools/ToolMessages.h"

namespace {

// The recent documents' entries: ids 289 to 298 open entries 0 to 9.
constexpr int32_t kFirstRecentCommand = MenuCommand(289);
constexpr int32_t kRecentMenuEntries = 10;
constexpr int32_t kClearRecentCommand = MenuCommand(320);
// Tool ids serve as command ids as they stand, without MenuCommand: BuildMenuStates checks them in
// the range 4900 to 4915, both ends included, and DoMenuCommand sends the chosen one straight to
// the document.
constexpr int32_t kFirstToolID = 4900;
constexpr int32_t kLastToolID = 4915;
constexpr int32_t kUnlistedToolID = 4907; // the smudge base, never a tool of its own
// The bar: 250 wide besides the menu titles, which sit after the zoom group; its
// groups start 12 in from the ends; a drag starts beyond 4 pixels sideways.
constexpr int32_t kBarWidth = 250;
// The interface language whose menu texts come from its folder's "system.fsf".
constexpr int32_t kLanguageRussian = int32_t(3000000045);
// BuildBarImage also starts the centre piece of the artwork at this inset, so changing it moves
// both the button groups and the picture behind them.
constexpr int32_t kEndInset = 12;
constexpr int32_t kDragThreshold = 4;
// Added on all four sides of the handle when a release is tested, so a click that ends just off
// the handle still slides the bar.
constexpr int32_t kHandleSlop = 4;
// The total added to a label's width, not the amount for each side.
constexpr int32_t kTitlePadding = 12;
constexpr int32_t kTitleGap = 2;
constexpr int32_t kTitlesMargin = 4;
constexpr float kZoomButtonHighlight = 64.0f;
// Shown in place of a button's idle opacity while there is nothing to undo or redo.
constexpr int32_t kDisabledUndoOpacity = 48;
// A marker, not a zoom: SetZoomText compares with it exactly and then asks the document. It lies
// far above the field's limit of 8.0, and a float holds 99999 without rounding, so the comparison
// is reliable.
constexpr float kAskZoom = 99999.0f;
// The limits clamp what is typed into the zoom field, 5% to 800%. They are applied in EndZoomEdit
// and not to the zoom commands.
constexpr float kMinimumZoom = 0.05f;
constexpr float kMaximumZoom = 8.0f;
constexpr int32_t kKeyEnter = 13, kKeyTab = 9, kKeyEscape = 27;
// The menu titles of the bar, each its menu's list id.
constexpr int32_t kTitleIDs[] = {kFileMenuList, kEditMenuList, kToolsMenuList, kHelpMenuList};

// Takes the short number of a text: Text(104) reads string 3000000104. The sum is unsigned because
// such ids do not fit a positive int32_t.
fCString Text(uint32_t n)
{
    return TableText(3000000000u + n);
}

void ShowError(error code, uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, Text(textID));
}

// Turns success into kErrHandled, which tells the caller that the command was recognised; a real
// error passes through unchanged. DoMenuCommand answers a plain kNoErr for commands it does not
// know.
error Handled(error result)
{
    return result ? result : kErrHandled;
}

// A query whose answer is a number: receivers write a 32-bit or a 64-bit word, so
// the answer lands in a zeroed 64-bit word and its low 32 bits are the value.
error QueryNumber(bool document, MessageID id, void* sender, int32_t& value)
{
    int64_t answer = 0;
    error err = document ? fCCmdTarget::QueryDocumentTarget(id, sender, MessageArg(&answer))
                         : fCCmdTarget::QueryInterfaceTarget(id, sender, MessageArg(&answer));
    // The cast through unsigned keeps exactly the low 32 bits. On a little-endian machine a
    // receiver that writes -1 as a 32-bit word leaves 4294967295 in the answer, and this turns it
    // back into -1.
    value = int32_t(uint32_t(uint64_t(answer)));
    return err;
}

// Drops the query's error, so a query nobody answers reads as 0. Where 0 is also a real answer,
// such as the bottom layer, and the difference matters, call QueryNumber and test its result.
int32_t QueryDocumentWord(MessageID id, void* sender)
{
    int32_t value = 0;
    QueryNumber(true, id, sender, value);
    return value;
}

int32_t QueryInterfaceWord(MessageID id, void* sender)
{
    int32_t value = 0;
    QueryNumber(false, id, sender, value);
    return value;
}

// The index travels in through the spare field and the answer comes back in the same record. The
// error is dropped, so callers work with whatever the record holds after the query.
CLayerInfo LayerInfo(void* sender, int32_t index)
{
    CLayerInfo info;
    info.spare = index;
    fCCmdTarget::QueryDocumentTarget(kMsgLayerInfo, sender, MessageArg(&info));
    return info;
}

// A file name as a plain menu title: the markup characters of menu entries become
// look-alikes, and the leading "*" keeps a name like the separator text an item.
fCString RecentTitle(const fCString& path)
{
    int32_t start = 0;
    for (int32_t i = 0; i < path.GetLength(); ++i) {
        if (path[i] == u'/')
            start = i + 1;
    }
    fCString name = path.Mid(start, path.GetLength() - start);
    name.Trim(u"\t \n\r");
    if (name.IsEmpty())
        return name;
    name.ReplaceChar(u'>', u'\u203A');
    name.ReplaceChar(u'~', u'\u223C');
    return u"*" + name;
}

// The language menu's entry for the interface language's string id.
int32_t LanguageEntry(int32_t language)
{
    // String ids above 2147483647 are negative as int32_t, and the subtraction brings them back to
    // small numbers: 3000000045 is held as -1294967251, the base as -1294967296, and the
    // difference is 45, which gives entry 414. The entries do not follow the order of the
    // languages, so the mapping has to be spelled out.
    switch (language - int32_t(3000000000u)) {
    case 39:
        return MenuCommand(409);
    case 40:
        return MenuCommand(410);
    case 41:
        return MenuCommand(412);
    case 42:
        return MenuCommand(411);
    case 43:
        return MenuCommand(413);
    case 44:
        return MenuCommand(416);
    case 45:
        return MenuCommand(414);
    case 46:
        return MenuCommand(415);
    case 47:
        return MenuCommand(417);
    case 48:
        return MenuCommand(420);
    case 49:
        return MenuCommand(421);
    case 50:
        return MenuCommand(418);
    case 51:
        return MenuCommand(419);
    case 52:
        return MenuCommand(422);
    // Other ids fall back to entry 408, so one language entry is checked whatever the interface
    // language is.
    default:
        return MenuCommand(408);
    }
}

// Puts the id in exactly one of the two lists, so that a menu which keeps its state can be told
// both what to set and what to clear.
void Sort(bool yes, int32_t id, fCArray<int32_t>& ifYes, fCArray<int32_t>& ifNo)
{
    (yes ? ifYes : ifNo).Add(id);
}

int32_t Flag(int32_t which)
{
    return gMenuHost ? gMenuHost->GetRootFlag(which) : 0;
}

// Writes only 0 or 1; a flag holding some other nonzero value becomes 0.
void InvertFlag(int32_t which)
{
    if (gMenuHost)
        gMenuHost->SetRootFlag(which, Flag(which) ? 0 : 1);
}

// Changes x alone. The layout pass also applies the y already in the layout info, so a caller that
// moves both must set y first, as Setup does.
void PlaceRootAt(CWidget* root, int32_t x, int32_t update)
{
    root->GetLayoutInfo().x = float(x);
    root->RecalcLayout(update);
}

} // namespace

// The two positions differ in height by 23, the second being the higher one. Their x of 0 is only
// a start value: Setup and SetPosition give both states the same x, so a slide is purely vertical.
CVL2MenuBar::CVL2MenuBar()
{
    mResourceID = 8000;
    mHandleID = kMenuBarHandleID;
    mRootKind = FourCC("imwg");
    mStatePosition0 = fCRPoint(0.0f, -6.0f);
    mStatePosition1 = fCRPoint(0.0f, -29.0f);
}

// The bar owns its title list, its buttons and the desktop menu manager; pointers handed out by
// AddButton and FindControl are borrowed and end here.
CVL2MenuBar::~CVL2MenuBar()
{
    delete mTitleList;
    for (CVL2Button* control : mControls)
        delete control;
    mControls.RemoveAll();
    delete mOSMenuManager;
}

// ---- set-up ------------------------------------------------------------------------------------

void CVL2MenuBar::PrepareMenuLists()
{
    // The preferences: the Edit menu names them "MBPrefs_Preferences".
    if (CTextList* prefs = CTextList::CreateFromRes(kPrefsMenuList)) {
        // Emptied first, so filling the list again gives the same entries instead of a second set.
        // The list from CreateFromRes is changed in place and kept, while the one from NewFromRes
        // belongs to this method and is deleted after copying.
        prefs->RemoveAll();
        if (CTextList* source = CTextList::NewFromRes(kPrefsSourceList)) {
            for (int32_t i = 0; i < source->GetCount(); ++i)
                prefs->AddString(source->GetString(i), source->GetID(i));
            delete source;
        }
        prefs->SetID(kPrefsMenuList);
        prefs->SetName(fCString(u"MBPrefs_Preferences"));
    }
    // Page Setup joins File before Quit's group. Quit stays: a Linux desktop has no
    // application menu to hold it.
    if (CTextList* file = CTextList::CreateFromRes(kFileMenuList)) {
        for (int32_t i = 0; i < file->GetCount(); ++i) {
            if (file->GetID(i) != MenuCommand(105))
                continue;
            // Inserting one place before Quit's predecessor keeps that entry next to Quit: with
            // Quit at 8 and its separator at 7, Page Setup goes in at 7 and the others move to 8
            // and 9. The break is needed because Quit has moved one down and the loop would meet
            // it again.
            file->InsertString(i > 0 ? i - 1 : i, Text(104), MenuCommand(104));
            break;
        }
    }
}

// Overwrites chosen menu texts in the shared string table with those from the language folder. A
// missing folder or file counts as success, since the existing texts then simply stay; a file that
// cannot be opened or loaded gives an error, which Setup ignores.
error CVL2MenuBar::ReloadMenuStrings()
{
    fCFolderRef folder;
    if (PaneHost::LanguageFolder(folder) != kNoErr)
        return kNoErr;
    fCFRef file;
    if (folder.GetFileRef(fCString(u"system.fsf"), file) != kNoErr || !file.Exists())
        return kNoErr;
    fCFile stream;
    if (error err = stream.Open(file, fCFile::kRead))
        return err;
    fCStringTable own;
    if (error err = own.Load(&stream, fCStringTable::kFirstWins))
        return err;
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    if (!table)
        return kNoErr;
    auto take = [&](uint32_t id) {
        // An empty text is skipped, so an entry the file leaves blank keeps the text the table
        // already has.
        const fCString text = own.GetText(id);
        if (!text.IsEmpty())
            table->SetString(id, text);
    };
    for (uint32_t id : {8040u, 8041u, 8042u, 8045u})
        take(id);
    for (int32_t n : {79, 80, 81, 82, 119, 316, 204})
        take(uint32_t(MenuCommand(n)));
    for (int32_t n = 127; n <= 139; ++n)
        take(uint32_t(MenuCommand(n)));
    return kNoErr;
}

// Makes everything in a fixed order. Texts are replaced before a title is measured; the titles'
// width fixes the root's width; dividers, controls and artwork are then placed against that width;
// centring comes last because it needs the final size.
error CVL2MenuBar::Setup()
{
    // A damaged file leaves the texts as they were; the bar is made all the same.
    if (PaneHost::LanguageResourceID() == kLanguageRussian)
        ReloadMenuStrings();
    // Without the bar's layout only the window's menus are made.
    if (!mRootWidget) {
        PrepareMenuLists();
        return CreateOSMenu();
    }
    // Each piece is loaded only while none is held. All three are needed later by BuildBarImage,
    // which uses them without a null test.
    if (!mLeftImage)
        mLeftImage = CImage::CreateFromRes(8001);
    if (!mRightImage)
        mRightImage = CImage::CreateFromRes(8002);
    if (!mCentreImage)
        mCentreImage = CImage::CreateFromRes(8003);
    if (!mLeftImage || !mRightImage || !mCentreImage)
        return kErrObjectCreation;
    PrepareMenuLists();
    if (error err = CreateOSMenu())
        return err;

    CWidget* root = mRootWidget;
    // With titles 200 wide the bar becomes 250 + 200 + 2 * 4 = 458; without a titles group it
    // stays at 250.
    const int32_t titles = LayOutTitles();
    root->SetWidth(kBarWidth + (titles > 0 ? titles + 2 * kTitlesMargin : 0), 0);
    // The end dividers frame the inset of 12: this one starts at 10, two pixels before the left
    // group, and the other starts where the right group ends.
    if (error err = AddDivider(10))
        return err;
    if (error err = AddDivider(root->Width() - 12))
        return err;
    if (error err = BuildControls())
        return err;
    // Has to follow BuildControls, which finds the read-out's text widget; before that the call
    // would change nothing.
    SetZoomText(kAskZoom, 0);
    if (error err = BuildBarImage())
        return err;
    if (mHandleWidget)
        mHandleWidget->SetLButtonDownProc(HandleDragDown, this);
    // Centres the bar in its parent: a parent 1000 wide and a bar 458 wide give x = 500 - 229 =
    // 271. The height comes from the current slide state.
    if (CWidget* parent = root->GetParent()) {
        const int32_t x = parent->Width() / 2 - root->Width() / 2;
        mStatePosition0.x = float(x);
        mStatePosition1.x = float(x);
        root->GetLayoutInfo().y = StatePosition(mSlideState).y;
        PlaceRootAt(root, x, 0);
    }
    return kNoErr;
}

// Only a missing title list is an error to the caller. If the desktop menu cannot be made, the
// user is told and the result is still kNoErr, so the bar in the window gets built; mOSMenuManager
// then stays null, and the methods that use it test for that.
error CVL2MenuBar::CreateOSMenu()
{
    delete mTitleList;
    mTitleList = CTextList::NewFromRes(kMenuBarTitlesList);
    if (!mTitleList)
        return kErrResourceNotFound;
    delete mOSMenuManager;
    // Cleared at once, because the failure path below returns without setting it and must not
    // leave a pointer to the deleted manager.
    mOSMenuManager = nullptr;
    auto* manager = new COSMenuManager;
    CTextList* definition = manager ? CTextList::CreateFromRes(kOSMenuBarList) : nullptr;
    if (!manager || !definition || manager->CreateMenuBar(definition, this) != kNoErr) {
        ShowError(kErrObjectCreation, 35);
        delete manager;
        return kNoErr;
    }
    mOSMenuManager = manager;
    return kNoErr;
}

error CVL2MenuBar::AddDivider(int32_t x)
{
    CWidget* divider = CWidget::NewFromRes(kMenuBarDividerID);
    if (!divider)
        return kErrObjectCreation;
    if (mRootWidget->AddChild(divider, 0) != kNoErr) {
        // A failed AddChild may or may not have taken the divider in. If the root lists it, the
        // root must delete it; otherwise it is still ours. Deleting it the wrong way would leave a
        // dangling child or a leak.
        if (mRootWidget->IndexOfChild(divider) >= 0)
            mRootWidget->DeleteChild(divider, 0);
        else
            delete divider;
        return kErrObjectCreation;
    }
    // Dividers go behind the other children so that they do not cover a button they touch.
    divider->SendToBack(0);
    divider->SetPosition(x, 0, 0);
    return kNoErr;
}

// Wraps a widget in a button that reports to this bar. On success mControls owns the button and
// made gets a borrowed pointer; on failure the button is deleted and made is left untouched. A
// null widget is an error, which lets callers pass the result of a lookup directly.
error CVL2MenuBar::AddButton(CWidget* widget, CVL2Button** made)
{
    if (!widget)
        return kErrObjectCreation;
    auto* button = new CVL2Button;
    if (!button)
        return kErrObjectCreation;
    if (error err = button->Attach(widget, this, nullptr)) {
        delete button;
        return err;
    }
    if (mControls.Add(button)) {
        delete button;
        return kErrOutOfMemory;
    }
    if (made)
        *made = button;
    return kNoErr;
}

// Returns null for an unknown id. HandleMessage relies on this when it looks up -1 for a message
// without a sender, and OpenMenu accepts the null.
CVL2Button* CVL2MenuBar::FindControl(int32_t id) const
{
    for (CVL2Button* control : mControls) {
        if (control->GetID() == id)
            return control;
    }
    return nullptr;
}

// Sets the titles side by side and returns the group's width, which Setup needs before it sizes
// the bar. Labels 30 and 28 wide give titles of 42 and 40 at x 0 and 44, and a group 84 wide.
int32_t CVL2MenuBar::LayOutTitles()
{
    CWidget* group = mRootWidget ? mRootWidget->FindWidgetByID(kMenuBarTitlesID) : nullptr;
    if (!group)
        return 0;
    int32_t x = 0;
    for (int32_t id : kTitleIDs) {
        CWidget* title = group->FindWidgetByID(id);
        if (!title)
            continue;
        CWidget* label = title->GetChild(0);
        // The title's list id is also the id of its text. The text must be set before the width is
        // read below, or the title would be sized for the old label.
        if (label)
            CVL2Control::SetLabelText(label, uint32_t(id));
        title->SetWidth((label ? label->Width() : 0) + kTitlePadding, 0);
        title->SetXPosition(x, 0);
        x += title->Width() + kTitleGap;
    }
    // Takes off the gap after the last title; when no title was found x is still 0, and the
    // maximum keeps the width from becoming -2.
    const int32_t width = std::max(x - kTitleGap, 0);
    group->SetWidth(width, 0);
    return width;
}

// Works inward from both ends. The right-hand buttons leave rightLimit, the zoom group and then
// the titles leave leftLimit, and undo and redo are centred in what remains, so the groups must be
// placed in this order after the root has its final width.
error CVL2MenuBar::BuildControls()
{
    CWidget* root = mRootWidget;
    const int32_t width = root->Width();
    // The window buttons at the right end, from the right.
    int32_t x = kEndInset;
    int32_t rightLimit = width;
    for (int32_t id : {kMenuBarQuitHolderID, kMenuBarSizeHolderID, kMenuBarCollapseHolderID}) {
        CWidget* holder = root->FindWidgetByID(id);
        if (!holder)
            return kErrObjectCreation;
        // Here x is the distance from the right end. In a bar 458 wide, holders 20 wide land at
        // 426 and then 404, and the gap of 2 between them, starting at 424, takes the divider.
        holder->SetXPosition(width - (x + holder->Width()), 0);
        x += holder->Width() + 2;
        if (error err = AddButton(holder->GetChild(0)))
            return err;
        if (error err = AddDivider(holder->GetRect().left - 2))
            return err;
        rightLimit = holder->GetRect().left - 2;
    }

    // The zoom group at the left end.
    CWidget* left = root->FindWidgetByID(kMenuBarLeftGroupID);
    if (!left)
        return kErrObjectCreation;
    left->SetXPosition(kEndInset, 0);
    for (int32_t id : {kMenuBarZoomOutID, kMenuBarZoomInID}) {
        CVL2Button* button = nullptr;
        if (error err = AddButton(left->FindWidgetByID(id), &button))
            return err;
        button->SetHighlightOpacity(kZoomButtonHighlight);
    }
    if (error err = AddDivider(left->GetRect().right))
        return err;
    CWidget* zoom = left->FindWidgetByID(kMenuBarZoomID);
    if (error err = AddButton(zoom))
        return err;
    // AddButton has already failed for a null widget, so zoom can be used here.
    mZoomText = zoom->GetChild(0);
    // The cast gives null both for a missing field and for a widget of another type, and the test
    // below turns either into an error.
    mZoomField = dynamic_cast<CTxEdWidget*>(left->FindWidgetByID(kMenuBarZoomFieldID));
    if (!mZoomText || !mZoomField)
        return kErrObjectCreation;
    mZoomField->SetNumeric(1, 1);
    // The two procs are static functions and get the bar through the user pointer, so the bar must
    // outlive the field's use of them.
    mZoomField->SetKeyDownProc(ZoomFieldKeyDown, this);
    mZoomField->SetMessageProc(ZoomFieldMessage, this);
    mZoomField->SetJustify(2, 0, 0);
    if (PaneHost::LanguageResourceID() == kLanguageJapanese) {
        mZoomField->TextRenderer().mXOffset = 0.0f;
        mZoomField->TextRenderer().mYOffset = 8.0f;
    }
    int32_t leftLimit = left->GetRect().right + 2;

    // The menu titles after the zoom group.
    if (CWidget* titles = root->FindWidgetByID(kMenuBarTitlesID)) {
        // The group's width was set by LayOutTitles; its right edge, read below for the divider
        // and the new left limit, is correct only because of that.
        titles->SetXPosition(leftLimit + kTitlesMargin, 0);
        for (int32_t id : kTitleIDs) {
            if (error err = AddButton(titles->FindWidgetByID(id)))
                return err;
        }
        if (error err = AddDivider(titles->GetRect().right + kTitlesMargin))
            return err;
        leftLimit = titles->GetRect().right + kTitlesMargin + 2;
    }

    // Undo and redo, centred between the two.
    CWidget* middle = root->FindWidgetByID(kMenuBarMiddleGroupID);
    if (!middle)
        return kErrObjectCreation;
    // With limits 100 and 400 and a group 44 wide this gives 100 + 150 - 22 = 228.
    middle->SetXPosition(leftLimit + (rightLimit - leftLimit) / 2 - middle->Width() / 2, 0);
    for (int32_t id : {kMenuBarUndoHolderID, kMenuBarRedoHolderID}) {
        CWidget* holder = middle->FindWidgetByID(id);
        if (error err = AddButton(holder ? holder->GetChild(0) : nullptr))
            return err;
    }
    // The dividers stand before the group, after it and at a fixed 20 from its left edge, which is
    // meant to fall between the two holders; that offset does not follow the holders' widths.
    const fCRect& rect = middle->GetRect();
    for (int32_t at : {rect.left - 2, rect.right, rect.left + 20}) {
        if (error err = AddDivider(at))
            return err;
    }
    // Called once both buttons are in mControls, where it looks them up. The 0 leaves out the
    // redraw, as the bar's picture is not painted yet.
    UpdateUndoButtons(0);
    return kNoErr;
}

// Paints the bar's background from three pieces: the left piece up to the inset, the centre piece
// behind the handle, and the right piece stretched by tiling to the bar's end. It works on the
// root's own image at its current width, so that width must be set beforehand.
error CVL2MenuBar::BuildBarImage()
{
    auto* root = dynamic_cast<CImWidget*>(mRootWidget);
    CImage* image = root ? root->Image() : nullptr;
    if (!image || !image->IsAllocated())
        return kErrObjectCreation;
    const int32_t width = image->GetWidth(), height = image->GetHeight();
    // Cleared as a whole first, because a piece lower than the bar fills just its own height and
    // the rows beneath it would keep old pixels.
    CImNav(image).Fill(CPixel(0u));
    // Copies a part of a piece (tiled when the place is wider) to [x0, x1).
    auto place = [&](CImage* piece, int32_t from, int32_t to, int32_t x0, int32_t x1) -> error {
        // An empty span counts as done. A left piece 24 or more wide already reaches the inset
        // with its first half, for example, and its second half then has no room.
        if (x1 <= x0 || to <= from)
            return kNoErr;
        const int32_t h = std::min(height, piece->GetHeight());
        const fCRect source(from, 0, to, h), target(x0, 0, x1, h);
        CImNav dst(image, target), src(piece, source);
        if (!dst.IsLocked() || !src.IsLocked())
            return kErrObjectCreation;
        // Equal widths are copied; any other width goes to TileNav, including a target narrower
        // than the source, such as 10 columns into the 2 that remain before the inset.
        return x1 - x0 == to - from ? CopyNav(&dst, &src) : TileNav(&dst, &src, 0);
    };
    const int32_t leftHalf = mLeftImage->GetWidth() / 2;
    const int32_t rightHalf = mRightImage->GetWidth() / 2;
    const int32_t centreEnd = kEndInset + mCentreImage->GetWidth();
    const int32_t rightStart = width - rightHalf;
    error err = place(mLeftImage, 0, leftHalf, 0, leftHalf);
    if (!err)
        err = place(mLeftImage, leftHalf, mLeftImage->GetWidth(), leftHalf, kEndInset);
    if (!err)
        err = place(mCentreImage, 0, mCentreImage->GetWidth(), kEndInset, centreEnd);
    if (!err)
        err = place(mRightImage, 0, rightHalf, centreEnd, rightStart);
    // Counting back from the piece's end keeps source and target equally wide for odd widths too:
    // of 21 columns the last 10, from 11 to 20, are copied and column 10 is left out.
    if (!err)
        err = place(mRightImage, mRightImage->GetWidth() - rightHalf, mRightImage->GetWidth(), rightStart,
                    width);
    if (err)
        return err;
    // Centres the handle on the centre piece: a piece 100 wide and a handle 30 wide give 12 + 50 -
    // 15 = 47.
    if (mHandleWidget)
        mHandleWidget->SetXPosition(kEndInset + mCentreImage->GetWidth() / 2 - mHandleWidget->Width() / 2, 0);
    root->RefreshEffects(0);
    root->Invalidate(0);
    return kNoErr;
}

// ---- messages and buttons ----------------------------------------------------------------------

error CVL2MenuBar::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgPopupChoice: {
        CVL2PopupManager* popups = PaneHost::PopupManager();
        // The popup manager is shared, so a choice counts only while this bar owns the popup that
        // is open.
        if (!sender || !popups || popups->GetOwner() != this)
            return kNoErr;
        return DoMenuCommand(static_cast<CVL2PopupMenu*>(sender)->GetListID(), int32_t(arg));
    }
    case kMsgControlPressed:
        // Menus open on the press and buttons act on the click. A press on a button that is not a
        // menu title also gets here, and OpenMenu turns it away by its id.
        return OpenMenu(FindControl(sender ? static_cast<CVL2Control*>(sender)->GetID() : -1));
    case kMsgControlClicked:
        if (!sender)
            return kNoErr;
        return ButtonAction(static_cast<CVL2Control*>(sender)->GetID());
    case kMsgOSMenuCommand:
        return DoMenuCommand(MenuListOfSender(sender), int32_t(uint32_t(arg)));
    case kMsgOSMenuOpening:
        return UpdateOSMenuStates(int32_t(arg));
    case kMsgSetZoom:
        // The same message id is used to ask for the zoom and to set it, so the read-out follows
        // only when perform is set and the argument holds a float.
        if (const float* zoom = MessageArgPointer<const float>(arg); zoom && perform)
            SetZoomText(*zoom, 1);
        return kNoErr;
    case kMsgNewProject:
        SetZoomText(kAskZoom, 0);
        return kNoErr;
    case kMsgUndoChanged:
        UpdateUndoButtons(1);
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CVL2MenuBar::ButtonAction(int32_t control)
{
    switch (control) {
    case kMenuBarQuitID:
        if (CAppBase* app = GetAppBase())
            app->DoSystemQuit();
        return kNoErr;
    case kMenuBarDefaultSizeID:
        return gMenuHost ? gMenuHost->SetDefaultWindowSize() : kNoErr;
    case kMenuBarCollapseID:
        // Collapsing needs a CAppMac with a main window; with another application class the cast
        // gives null and the click does nothing.
        if (auto* app = dynamic_cast<CAppMac*>(GetAppBase()); app && app->GetMainWindow())
            app->CollapseMainWindow();
        return kNoErr;
    case kMenuBarZoomOutID:
        return SendToDocumentTarget(kMsgZoomOut, this, 0);
    case kMenuBarZoomInID:
        return SendToDocumentTarget(kMsgZoomIn, this, 0);
    case kMenuBarZoomID:
        return StartZoomEdit();
    case kMenuBarUndoID:
        return SendToDocumentTarget(kMsgUndo, this, 0);
    case kMenuBarRedoID:
        return SendToDocumentTarget(kMsgRedo, this, 0);
    default:
        return kNoErr;
    }
}

void CVL2MenuBar::UpdateUndoButtons(int32_t update)
{
    const struct
    {
        int32_t id;
        MessageID query;
    } buttons[] = {{kMenuBarUndoID, kMsgCanUndo}, {kMenuBarRedoID, kMsgCanRedo}};
    for (const auto& b : buttons) {
        CVL2Button* button = FindControl(b.id);
        if (!button)
            continue;
        // Reduced to 0 or 1, since the answer may be any number and a failed query reads as 0,
        // which leaves the button disabled.
        const int32_t enabled = QueryDocumentWord(b.query, this) != 0;
        button->SetEnabled(enabled, 1, 0);
        button->GetWidget()->SetOpacity(
            enabled ? RoundHalfAway(button->GetIdleOpacity()) : kDisabledUndoOpacity, 0);
    }
    // The buttons are changed without redrawing and the whole bar is then invalidated once.
    if (update && mRootWidget)
        mRootWidget->Invalidate(1);
}

// ---- sliding, dragging, resizing ---------------------------------------------------------------

error CVL2MenuBar::HandleDragDown(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    // Claims the press before anything can return. The rest runs its own loop until the button is
    // released: a sideways move drags the bar, a release on the handle without one toggles the
    // slide, and a drag or a release elsewhere ends in ReleaseNudge.
    out = widget;
    auto* bar = static_cast<CVL2MenuBar*>(user);
    CWidget* root = bar ? bar->mRootWidget : nullptr;
    if (!root || !widget)
        return kNoErr;
    bar->PressNudge();
    CBackdrop* backdrop = PaneHost::Backdrop();
    // Remembers whether the push worked, so that the pop below cannot remove a modal widget that
    // belongs to someone else.
    const bool pushed = backdrop && backdrop->PushModal(widget) == kNoErr;
    CViewInputState& input = PaneHost::Input();
    const fCPoint start = input.GetMousePosition();
    int32_t lastX = start.x;
    bool dragged = false;
    while (input.IsButtonDown()) {
        input.RunOneTick();
        const fCPoint at = input.GetMousePosition();
        // Once set, the flag stays set, so moving back to the start still counts as a drag. It
        // takes 5 pixels; lastX is still the start then, so the first step covers the whole
        // distance and the bar stays under the pointer.
        if (!dragged && std::abs(at.x - start.x) > kDragThreshold)
            dragged = true;
        if (dragged && at.x != lastX) {
            // Keeps the bar inside its parent: with a parent 1000 wide and a bar 458 wide, x stays
            // within 0 to 542. The maximum with 0 is needed when the bar is wider than its parent,
            // because std::clamp requires a lower bound that is not above the upper one.
            const int32_t parentWidth = root->GetParent() ? root->GetParent()->Width() : root->Width();
            const int32_t x =
                std::clamp(root->GetRect().left + at.x - lastX, 0, std::max(parentWidth - root->Width(), 0));
            PlaceRootAt(root, x, 1);
            lastX = at.x;
        }
    }
    if (pushed)
        backdrop->PopModal();
    // The handle's rectangle is in its parent's coordinates, so the pointer is converted to the
    // same ones before the test.
    fCPoint at = input.GetMousePosition();
    if (CWidget* parent = widget->GetParent())
        parent->ScreenToLocal(at);
    fCRect area = widget->GetRect();
    area.left -= kHandleSlop;
    area.top -= kHandleSlop;
    area.right += kHandleSlop;
    area.bottom += kHandleSlop;
    // The toggle 1 - mSlideState works only while the state is 0 or 1.
    if (!dragged && area.Contains(at))
        return bar->SetSlideState(1 - bar->mSlideState, 1);
    return bar->ReleaseNudge();
}

// Keeps the bar's centre at the same fraction of the parent's width after a resize. A bar 458 wide
// at 271 in a parent of 1000 has its centre at 500; in a parent of 1400 the centre becomes 700 and
// x 471. A previous width of 0 or less changes nothing, as it could not be divided by.
error CVL2MenuBar::SetPosition(fCPoint previousSize, int32_t flag)
{
    CWidget* root = mRootWidget;
    CWidget* parent = root ? root->GetParent() : nullptr;
    if (!parent || previousSize.x <= 0)
        return kNoErr;
    const int32_t width = root->Width();
    const int32_t centre = root->GetRect().left + width / 2;
    const int32_t newCentre = RoundHalfAway(float(centre) / float(previousSize.x) * float(parent->Width()));
    int32_t x = std::min(newCentre - width / 2, parent->Width() - width);
    // Comes after the limit on the right, so a bar wider than its parent starts at 0 and runs off
    // the right end instead of the left.
    if (x < 1)
        x = 0;
    mStatePosition0.x = float(x);
    mStatePosition1.x = float(x);
    PlaceRootAt(root, x, flag);
    return kNoErr;
}

// ---- the zoom read-out and field ---------------------------------------------------------------

error CVL2MenuBar::SetZoomText(float zoom, int32_t update)
{
    // The marker makes the bar ask the document. If the query fails the old read-out stays; if it
    // succeeds without an answer being written, 1.0 shows as 100%.
    if (zoom == kAskZoom) {
        zoom = 1.0f;
        if (error err = QueryDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom)))
            return err;
    }
    auto* text = dynamic_cast<CTxWidget*>(mZoomText);
    if (!text)
        return kNoErr;
    // Rounded to a whole percentage, so a zoom of 0.333 is shown as "33%".
    fCString shown(RoundHalfAway(zoom * 100.0f));
    shown.AppendText(u"%");
    text->SetString(shown, 1, 0);
    text->Invalidate(update);
    return kNoErr;
}

// Opens the edit field over the read-out. The guard on mZoomEditing makes the modal count go up
// once for each edit, which EndZoomEdit takes back.
error CVL2MenuBar::StartZoomEdit()
{
    if (!mZoomField || mZoomEditing)
        return kNoErr;
    float zoom = 1.0f;
    QueryDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom));
    // The field starts with the rounded percentage, so confirming it unchanged can alter the zoom
    // slightly: 0.333 is shown as 33 and applied as 0.33.
    mZoomField->SetString(fCString(RoundHalfAway(zoom * 100.0f)), 0, 0);
    mZoomEditing = 1;
    PaneHost::ChangeModalCount(1);
    // The desktop's menus are switched off during the edit, so that no command from them runs
    // while the field is open.
    if (mOSMenuManager)
        mOSMenuManager->DisableAllMenus();
    else
        PaneHost::SetOSMenusEnabled(0);
    mZoomField->SetVisible(1, 0);
    mZoomField->BringToFront(0);
    if (CBackdrop* root = PaneHost::Backdrop())
        root->PushModalPassHeartbeat(mZoomField);
    // With the whole text selected, the first key typed replaces the old value.
    mZoomField->SetFocus(1);
    mZoomField->SelectAll(1);
    return kNoErr;
}

// Closes the field and, if apply is set and the text is a number, sends the new zoom. Closing
// without applying takes the same path, so modal count, menus and focus are restored either way.
error CVL2MenuBar::EndZoomEdit(int32_t apply)
{
    if (!mZoomField || !mZoomEditing)
        return kNoErr;
    // Cleared before anything else, so a second call caused by closing the field returns at the
    // test above and the modal count is not lowered twice.
    mZoomEditing = 0;
    // A count that a failed show left below 0 must not keep the menus off.
    if (PaneHost::ChangeModalCount(-1) <= 0) {
        if (mOSMenuManager)
            mOSMenuManager->EnableAllMenus();
        else
            PaneHost::SetOSMenusEnabled(1);
    }
    const fCString text = mZoomField->String();
    // Text that is not a number closes the field and leaves the zoom alone.
    if (!text.IsDecimalNumber())
        apply = 0;
    // Converts the percentage and clamps it: 150 gives 1.5, 3 gives 0.03 and becomes 0.05, 1000
    // gives 10 and becomes 8.
    float zoom = text.ToFloat() / 100.0f;
    if (zoom <= kMinimumZoom)
        zoom = kMinimumZoom;
    if (zoom >= kMaximumZoom)
        zoom = kMaximumZoom;
    CBackdrop* root = PaneHost::Backdrop();
    {
        // Held while the field disappears and the zoom changes, and released at the end of this
        // block, before the bar is invalidated.
        CBlitLock lock(root);
        // Pops only the field itself; if another widget is on top of the modal stack, that one
        // must stay.
        if (root && root->GetTopModal() == mZoomField)
            root->PopModal();
        mZoomField->SetVisible(0, 0);
        if (root)
            root->SetFocusChild(nullptr, nullptr, 0);
        if (apply) {
            // The two view-changing messages, 0 before and 1 after, enclose the change and must
            // stay a pair.
            SendToDocumentTarget(kMsgViewChanging, this, 0);
            SendToDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom));
            SendToDocumentTarget(kMsgViewChanging, this, 1);
        }
    }
    if (mRootWidget)
        mRootWidget->Invalidate(1);
    return kNoErr;
}

// Enter and Tab apply the value, Escape drops it, and other keys go on to the field. The output is
// set to the widget on each path, which marks the key as taken.
error CVL2MenuBar::ZoomFieldKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* bar = static_cast<CVL2MenuBar*>(user);
    if (!bar || !bar->mZoomField) {
        out = widget;
        return kNoErr;
    }
    if (key == kKeyEnter || key == kKeyTab) {
        out = widget;
        return bar->EndZoomEdit(1);
    }
    if (key == kKeyEscape) {
        out = widget;
        return bar->EndZoomEdit(0);
    }
    // The field's own handling takes a key only while no widget has it.
    CWidget* taken = nullptr;
    // Naming the class calls that handler directly, without virtual dispatch.
    const error err = bar->mZoomField->CTxEdWidget::OnKeyDown(taken, key);
    out = widget;
    return err;
}

int32_t CVL2MenuBar::ZoomFieldMessage(void* user, CWidget*, MessageID id, void*, int64_t)
{
    auto* bar = static_cast<CVL2MenuBar*>(user);
    if (!bar)
        return 0;
    // A click with any of the three buttons outside the field cancels the edit and is reported as
    // taken with 1; other messages answer 0.
    if (id == kMsgModalLButtonOutside || id == kMsgModalMButtonOutside || id == kMsgModalRButtonOutside) {
        bar->EndZoomEdit(0);
        return 1;
    }
    return 0;
}

// ---- menus -------------------------------------------------------------------------------------

error CVL2MenuBar::OpenMenu(CVL2Button* control)
{
    if (!control || !control->GetWidget())
        return kNoErr;
    const int32_t list = control->GetID();
    if (list != kFileMenuList && list != kEditMenuList && list != kToolsMenuList && list != kHelpMenuList)
        return kNoErr;
    CVL2PopupManager* popups = PaneHost::PopupManager();
    if (!popups)
        return kNoErr;
    sMenuStates states;
    // The popup gets just what to disable and what to check; the opposite lists are used by
    // UpdateOSMenuStates.
    BuildMenuStates(list, 1, states);
    CWidget* widget = control->GetWidget();
    // The title's bottom left corner, converted to root coordinates and moved 5 further down, is
    // where the popup opens.
    fCPoint at(0, widget->Height());
    widget->LocalToRoot(at);
    at.y += 5;
    if (popups->ShowPopup(this, list, list, at, 0, &states.disable, &states.check) != kNoErr)
        return kNoErr;
    return kErrHandled;
}

// The desktop's items keep their state from one opening to the next, so both directions are sent:
// check and uncheck, enable and disable.
error CVL2MenuBar::UpdateOSMenuStates(int32_t list)
{
    if (list != kFileMenuList && list != kEditMenuList && list != kToolsMenuList && list != kHelpMenuList)
        return kNoErr;
    sMenuStates states;
    BuildMenuStates(list, 0, states);
    if (mOSMenuManager) {
        mOSMenuManager->CheckCommands(1, states.check, 0);
        mOSMenuManager->CheckCommands(0, states.uncheck, 0);
        mOSMenuManager->EnableCommands(1, states.enable, 0);
        mOSMenuManager->EnableCommands(0, states.disable, 0);
    }
    return kNoErr;
}

// Sorts the items of one title's menu, including those shown in its submenus, into the four lists.
// With inWindow set the states are for the bar's own popup, and a few items are then left out or
// judged differently.
void CVL2MenuBar::BuildMenuStates(int32_t list, int32_t inWindow, sMenuStates& s)
{
    auto check = [&](bool yes, int32_t id) { Sort(yes, id, s.check, s.uncheck); };
    auto disable = [&](bool yes, int32_t id) { Sort(yes, id, s.disable, s.enable); };
    switch (list) {
    case kFileMenuList:
        // The call has a second purpose: it refreshes the list of recent paintings each time the
        // File menu's states are built.
        disable(RebuildRecentMenu() == 0, kClearRecentCommand);
        disable(!gMenuHost || !gMenuHost->CanNewPainting(), MenuCommand(97));
        break;
    case kEditMenuList:
        check(Flag(kRootFlagSounds) != 0, MenuCommand(111));
        check(Flag(kRootFlagTransitions) != 0, MenuCommand(112));
        check(QueryInterfaceWord(kMsgPointerMode, this) != 0, MenuCommand(113));
        check(QueryInterfaceWord(kMsgPointerStyle, this) != 0, MenuCommand(114));
        // Every item of the preferences shows its state in both menus: the menu bar's
        // items are checkable only while checked, so one left out would never show on.
        check(Flag(kRootFlagDisplayMode) != 0, MenuCommand(115));
        // The sense is reversed here: the item is checked while the option reads 0.
        check(QueryDocumentWord(kMsgGlobalOption, this) == 0, MenuCommand(314));
        check(Flag(kRootFlagTablet) != 0, MenuCommand(516));
        check(Flag(kRootFlagOption) != 0, MenuCommand(518));
        if (!inWindow)
            check(QueryDocumentWord(kMsgMenuOption, this) != 0, MenuCommand(116));
        check(Flag(kRootFlagCanvasView) != 0, MenuCommand(517));
        disable(QueryDocumentWord(kMsgCanUndo, this) == 0, MenuCommand(106));
        disable(QueryDocumentWord(kMsgCanRedo, this) == 0, MenuCommand(107));
        disable(QueryDocumentWord(kMsgCanPaste, this) == 0, MenuCommand(364));
        break;
    case kToolsMenuList: {
        const int32_t index = QueryDocumentWord(kMsgCurrentLayer, this);
        const int32_t count = QueryDocumentWord(kMsgLayerCount, this);
        // Each record carries the layer's index in and the answer out. The value starts at 0, so a
        // failed query checks no blend mode and disables removal.
        sLayerLong blend{index, 0}, height{index, 0}, removable{index, 0};
        QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&blend));
        QueryDocumentTarget(kMsgHeightCombineName, this, MessageArg(&height));
        QueryDocumentTarget(kMsgCanRemoveLayer, this, MessageArg(&removable));
        for (int32_t n = 210; n <= 235; ++n) {
            if (!inWindow)
                disable(index == 0, MenuCommand(n));
            // The command is widened through uint32_t because a negative int32_t would otherwise
            // be sign-extended and not match. DoMenuCommand stores the value in the same way, and
            // the two must agree.
            check(blend.value == int64_t(uint32_t(MenuCommand(n))), MenuCommand(n));
        }
        for (int32_t n = 371; n <= 373; ++n) {
            if (!inWindow)
                disable(index == 0, MenuCommand(n));
            check(height.value == int64_t(uint32_t(MenuCommand(n))), MenuCommand(n));
        }
        // Removal needs at least two layers and the document's consent; the bar's own popup also
        // refuses it for layer 0.
        disable(count < 2 || removable.value == 0 || (inWindow && index == 0), MenuCommand(200));
        disable(count < 2, MenuCommand(203));
        // Move Layer Up acts only below the top layer.
        disable(index >= count - 1, MenuCommand(201));
        // The test for layer 0 comes first, so the layer below is not asked for with index -1.
        disable(index == 0 || LayerInfo(this, index - 1).kind != 0, MenuCommand(202));
        disable(index == 0, MenuCommand(204));
        const CLayerInfo current = LayerInfo(this, index);
        // Stays enabled for a layer whose kind is not 0, or for one inside a group whose record
        // has kind 1. The negative group index is ruled out before it is used for a query.
        disable(current.kind == 0 &&
                    (current.groupIndex < 0 || LayerInfo(this, current.groupIndex).kind != 1),
                MenuCommand(397));
        CImage* tracing = nullptr;
        QueryDocumentTarget(kMsgTracingImage, this, MessageArg(&tracing));
        for (int32_t n : {146, 147, 261})
            disable(tracing == nullptr, MenuCommand(n));
        check(QueryDocumentWord(kMsgTracingShown, this) != 0, MenuCommand(147));
        check(QueryDocumentWord(kMsgTracingPickColour, this) != 0, MenuCommand(148));
        // Without a host the view is -1 and no picker item is checked; view 2, for example, checks
        // command 89.
        const int32_t view = gMenuHost ? gMenuHost->GetColourPickerView() : -1;
        for (int32_t n = 87; n <= 92; ++n)
            check(view >= 0 && view <= 5 && n == 87 + view, MenuCommand(n));
        const int32_t tool = QueryDocumentWord(kMsgCurrentToolID, this);
        for (int32_t id = kFirstToolID; id <= kLastToolID; ++id) {
            if (id != kUnlistedToolID)
                check(id == tool, id);
        }
        const int32_t stencils = QueryInterfaceWord(kMsgCountStencils, this);
        for (int32_t n : {347, 348, 352})
            disable(stencils < 1, MenuCommand(n));
        break;
    }
    case kHelpMenuList: {
        const int32_t checked = LanguageEntry(PaneHost::LanguageResourceID());
        for (int32_t n = 407; n <= 422; ++n)
            check(MenuCommand(n) == checked, MenuCommand(n));
        break;
    }
    default:
        break;
    }
}

// Carries out a command of the given list. The result is kErrHandled for a command that was taken,
// kNoErr for one not known here, or the error that occurred; the stencil commands answer kNoErr
// even after acting. Without a host most commands that need one do nothing and still count as
// handled.
error CVL2MenuBar::DoMenuCommand(int32_t list, int32_t command)
{
    CMenuHost* host = gMenuHost;
    switch (list) {
    case kFileMenuList:
        switch (command) {
        case MenuCommand(97):
            return Handled(host ? host->NewPainting(0) : kNoErr);
        case MenuCommand(98):
            return Handled(host ? host->OpenPainting(nullptr, 0) : kNoErr);
        case MenuCommand(99):
            return Handled(host ? host->SavePainting(0) : kNoErr);
        case MenuCommand(100):
            return Handled(host ? host->SavePainting(1) : kNoErr);
        case MenuCommand(101):
            return Handled(host ? host->ExportImage() : kNoErr);
        case MenuCommand(102):
            return Handled(host ? host->OpenImageAsPainting(0) : kNoErr);
        case MenuCommand(103):
            return Handled(SendToDocumentTarget(kMsgPrint, this, 0));
        // Page Setup and Print share one message, told apart by the argument: 1 here, 0 for
        // printing.
        case MenuCommand(104):
            return Handled(SendToDocumentTarget(kMsgPrint, this, 1));
        case MenuCommand(105):
            if (CAppBase* app = GetAppBase())
                app->DoSystemQuit();
            return kErrHandled;
        case MenuCommand(362):
            return kErrHandled;
        default:
            return kNoErr;
        }
    case kEditMenuList:
        switch (command) {
        case MenuCommand(106):
            return Handled(SendToDocumentTarget(kMsgUndo, this, 0));
        case MenuCommand(107):
            return Handled(SendToDocumentTarget(kMsgRedo, this, 0));
        case MenuCommand(108):
            return kErrHandled;
        case MenuCommand(207):
            return Handled(
                SendToDocumentTarget(kMsgClearLayer, this, QueryDocumentWord(kMsgCurrentLayer, this)));
        case MenuCommand(318): {
            int32_t layer = 0;
            // Asks with QueryNumber because a failed query must not be taken for layer 0, which
            // would open the panel for the wrong layer.
            if (QueryNumber(true, kMsgCurrentLayer, this, layer) != kNoErr)
                return kErrHandled;
            return Handled(host ? host->ShowLayerTransformPanel(layer) : kNoErr);
        }
        case MenuCommand(319):
            return Handled(host ? host->ShowLayerTransformPanel(-1) : kNoErr);
        case MenuCommand(363):
            return Handled(
                SendToDocumentTarget(kMsgCopyLayer, this, QueryDocumentWord(kMsgCurrentLayer, this)));
        case MenuCommand(364):
            return Handled(SendToDocumentTarget(kMsgPasteLayer, nullptr, 0));
        default:
            return kNoErr;
        }
    case kToolsMenuList:
        switch (command) {
        case MenuCommand(118):
            // The settings are reset before the change is announced, so receivers read the new
            // ones. Only the announcement's error is returned.
            SendToDocumentTarget(kMsgResetToolSettings, this, 0);
            return Handled(SendToDocumentTarget(kMsgToolSettingsChanged, nullptr, 0));
        case MenuCommand(156): {
            float angle = 0.0f;
            SendToDocumentTarget(kMsgViewChanging, this, 0);
            error err = SendToDocumentTarget(kMsgSetAngle, this, MessageArg(&angle));
            // Sent even if setting the angle failed, so the change begun above is closed in any
            // case. The zoom and position commands below do the same.
            SendToDocumentTarget(kMsgViewChanging, this, 1);
            return Handled(err);
        }
        case MenuCommand(157): {
            float zoom = 1.0f;
            SendToDocumentTarget(kMsgViewChanging, this, 0);
            error err = SendToDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom));
            SendToDocumentTarget(kMsgViewChanging, this, 1);
            return Handled(err);
        }
        case MenuCommand(158): {
            float zoom = 1.0f;
            QueryDocumentTarget(kMsgSetZoom, this, MessageArg(&zoom));
            CProjectInfo* project = nullptr;
            fCPoint at(0, 0);
            CBackdrop* root = PaneHost::Backdrop();
            // Centres the painting at the current zoom: a root of 1000 by 800 and a project of
            // 1600 by 1200 at 0.5 give (100, 100). A painting larger than the window gives
            // negative values, and without a project or root the position sent is (0, 0).
            if (QueryDocumentTarget(kMsgProjectInfo, this, MessageArg(&project)) == kNoErr && project &&
                root) {
                at.x = RoundHalfAway(float(root->Width()) - float(project->width) * zoom) / 2;
                at.y = RoundHalfAway(float(root->Height()) - float(project->height) * zoom) / 2;
            }
            SendToDocumentTarget(kMsgViewChanging, this, 0);
            error err = SendToDocumentTarget(kMsgViewPosition, this, MessageArg(&at));
            SendToDocumentTarget(kMsgViewChanging, this, 1);
            return Handled(err);
        }
        case MenuCommand(121):
        case MenuCommand(321):
            return kErrHandled;
        case MenuCommand(335):
            return Handled(host ? host->AddRuler() : kNoErr);
        case MenuCommand(2203):
            return Handled(host ? host->ToggleSwatches() : kNoErr);
        default:
            return kNoErr;
        }
    case kToolListMenuList:
        return Handled(SendToDocumentTarget(kMsgSelectTool, this, command));
    case kHelpMenuList:
        switch (command) {
        case MenuCommand(122):
            return Handled(SendToInterfaceTarget(kMsgOpenManual, this, 0));
        case MenuCommand(123):
            return Handled(host ? host->ShowAbout() : kNoErr);
        case MenuCommand(124):
            return Handled(host ? host->ShowUpdatePane() : kNoErr);
        case MenuCommand(125):
            return Handled(SendToInterfaceTarget(kMsgOpenWebPage, this, 0));
        case MenuCommand(126):
            return Handled(SendToInterfaceTarget(kMsgOpenHelpFile, this, 0));
        case MenuCommand(522):
            return Handled(host ? host->OpenWebLink() : kNoErr);
        default:
            return kNoErr;
        }
    // These items arrive under their own list id, although their check marks are worked out with
    // the Edit menu's. A new preference needs a line in both places.
    case kPrefsMenuList:
        switch (command) {
        case MenuCommand(111):
            InvertFlag(kRootFlagSounds);
            return kErrHandled;
        case MenuCommand(112):
            InvertFlag(kRootFlagTransitions);
            return kErrHandled;
        case MenuCommand(113):
        case MenuCommand(114): {
            const MessageID id = command == MenuCommand(113) ? kMsgPointerMode : kMsgPointerStyle;
            int32_t value = QueryInterfaceWord(id, this) ? 0 : 1;
            return Handled(SendToInterfaceTarget(id, this, MessageArg(&value)));
        }
        case MenuCommand(115):
            InvertFlag(kRootFlagDisplayMode);
            return kErrHandled;
        case MenuCommand(314): {
            int32_t value = QueryDocumentWord(kMsgGlobalOption, this) ? 0 : 1;
            return Handled(SendToDocumentTarget(kMsgGlobalOption, this, MessageArg(&value)));
        }
        case MenuCommand(516):
            InvertFlag(kRootFlagTablet);
            return kErrHandled;
        case MenuCommand(517): {
            // The new value comes from the document's answer, not from the root flag; the flag is
            // then set to match, because BuildMenuStates reads it for the check mark.
            int32_t value = QueryDocumentWord(kMsgWheelPans, this) ? 0 : 1;
            if (host)
                host->SetRootFlag(kRootFlagCanvasView, value);
            return Handled(SendToDocumentTarget(kMsgWheelPans, this, MessageArg(&value)));
        }
        case MenuCommand(518):
            InvertFlag(kRootFlagOption);
            return kErrHandled;
        default:
            return kNoErr;
        }
    case kRecentMenuList:
        // Commands 289 to 298 become indexes 0 to 9, so 291 opens entry 2. Other commands of this
        // list, apart from the one that clears it, are taken without effect.
        if (command >= kFirstRecentCommand && command < kFirstRecentCommand + kRecentMenuEntries)
            return OpenRecent(command - kFirstRecentCommand);
        if (command == kClearRecentCommand)
            return Handled(SendToDocumentTarget(kMsgClearRecent, this, 0));
        return kErrHandled;
    case kLayerMenuList:
        // Both menus offer this command, so it is passed on to the Edit menu's case instead of
        // being repeated.
        if (command == MenuCommand(207))
            return DoMenuCommand(kEditMenuList, command);
        if (command == MenuCommand(205)) {
            const int32_t layer = QueryDocumentWord(kMsgCurrentLayer, this);
            if (error err = host ? host->ShowPaperControls(layer) : kErrObjectCreation) {
                ShowError(kErrObjectCreation, 74);
                return err;
            }
            return kErrHandled;
        }
        return LayerCommand(command);
    case kBlendMenuList:
    case kGroupBlendMenuList:
    case kHeightMenuList: {
        sLayerLong record{QueryDocumentWord(kMsgCurrentLayer, this), int64_t(uint32_t(command))};
        // Layer 0 takes no blend or height mode. The test is needed here because the bar's own
        // popup does not get these items disabled for that layer.
        if (record.index == 0)
            return kErrHandled;
        const MessageID id = list == kHeightMenuList ? kMsgHeightCombineName : kMsgBlendModeName;
        return Handled(SendToDocumentTarget(id, this, MessageArg(&record)));
    }
    case kStencilMenuList:
        switch (command) {
        case MenuCommand(347):
        case MenuCommand(348):
            if (host)
                host->ShowAllStencils(command == MenuCommand(348) ? 1 : 0, 1);
            return kNoErr;
        case MenuCommand(349):
            if (host)
                host->LoadStencilImage();
            return kNoErr;
        case MenuCommand(352):
            SendToDocumentTarget(kMsgDeleteStencil, this, 0);
            return kNoErr;
        default:
            return kNoErr;
        }
    case kPickerMenuList:
    case kTracingMenuList:
        // This command is accepted from both lists, so it is dealt with before they are told
        // apart.
        if (command == MenuCommand(148))
            return Handled(ToggleTracingPickColour(this));
        if (list == kPickerMenuList) {
            // The view's number is the distance from command 87, so 87 to 92 select views 0 to 5.
            if (command >= MenuCommand(87) && command <= MenuCommand(92))
                return Handled(host ? host->SetColourPickerView(command - MenuCommand(87)) : kNoErr);
            return kNoErr;
        }
        switch (command) {
        case MenuCommand(145):
            return Handled(host ? host->LoadTracingImage() : kNoErr);
        case MenuCommand(146):
        case MenuCommand(147):
            return DoTracingCommand(command, this);
        case MenuCommand(261):
            if (error err = host ? host->ShowTracingControls() : kErrObjectCreation) {
                ShowError(err, 73);
                return err;
            }
            return kErrHandled;
        case MenuCommand(263):
            return Handled(SendToDocumentTarget(kMsgPaintTracingImage, this, 0));
        default:
            return kNoErr;
        }
    case kLanguageMenuList:
        return Handled(host ? host->SetLanguage(command) : kNoErr);
    default:
        return kNoErr;
    }
}

// ---- recent paintings --------------------------------------------------------------------------

error CVL2MenuBar::OpenRecent(int32_t index)
{
    sRecentEntry entry;
    entry.index = index;
    // The query's error is not tested: a failure leaves the path empty, and that is treated below
    // like a missing painting.
    QueryDocumentTarget(kMsgRecentEntry, this, MessageArg(&entry));
    fCFRef file(entry.path);
    // A painting gone since it was listed is told of as not found (string 20) and
    // leaves the list.
    if (entry.path.IsEmpty() || !file.Exists()) {
        ShowError(kErrBadParam, 20);
        // Without a path there is nothing to remove from the list. The command counts as handled
        // all the same, because the user has already been told.
        if (!entry.path.IsEmpty())
            SendToDocumentTarget(kMsgForgetDocument, this, MessageArg(&entry.path));
        return kErrHandled;
    }
    // The open tells what went wrong with the painting itself; what it answers kept
    // it from trying, and is told with string 13 (could not be opened).
    if (CMenuHost* host = gMenuHost)
        if (const error err = host->OpenPainting(&file, 0))
            ShowError(err, 13);
    return kErrHandled;
}

// Refills the shared list of recent paintings, and the desktop's copy of it if there is one. The
// result is the document's full count, which may be more than the ten shown; BuildMenuStates only
// compares it with 0.
int32_t CVL2MenuBar::RebuildRecentMenu()
{
    const int32_t count = QueryDocumentWord(kMsgRecentCount, this);
    CTextList* list = CTextList::CreateFromRes(kRecentMenuList);
    if (!list)
        return count;
    list->RemoveAll();
    // Only ten entries have commands (289 to 298; 320 clears the list).
    for (int32_t i = 0; i < count && i < kRecentMenuEntries; ++i) {
        sRecentEntry entry;
        entry.index = i;
        QueryDocumentTarget(kMsgRecentEntry, this, MessageArg(&entry));
        fCString title = RecentTitle(entry.path);
        // The command follows the entry's index, not its place in the menu. If entry 3 has no
        // title and is left out, entry 4 still gets command 293, and OpenRecent finds the right
        // painting.
        if (!title.IsEmpty())
            list->AddString(title, kFirstRecentCommand + i);
    }
    // The two closing entries are added even when no painting is listed; the clearing command is
    // then disabled by BuildMenuStates.
    list->AddString(Text(83), MenuCommand(83));
    list->AddString(Text(320), kClearRecentCommand);
    if (mOSMenuManager)
        mOSMenuManager->RebuildMenu(list);
    return count;
}
