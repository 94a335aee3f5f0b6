// The paper grid and paper settings shared by the new-painting dialog and the paper
// controls: the stored papers, the slots, the settings controls and the previews.
#include "panes/CPaperEditor.h"

#include <algorithm>
#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fPathConversions.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"
#include "painting/stack/StackMessages.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2Control.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "stencils/StencilMessages.h"
#include "tools/CProxyCanvas.h"

namespace {

constexpr uint32_t kStrProductFolder = 3000000001; // "Velmora 2"
constexpr uint32_t kStrCannotSavePaper = 3000000033;
constexpr uint32_t kStrDefaultPaperName = 3000000058;
constexpr uint32_t kStrPaperExtension = 3000000060;
constexpr uint32_t kStrPaperFileType = 3000000061;
constexpr uint32_t kStrCannotDeletePaper = 3000000076;
constexpr uint32_t kStrCannotListPapers = 3000000310;
constexpr uint32_t kStrPreviousLabel = 3000002150;
constexpr uint32_t kStrNextLabel = 3000002151;
constexpr uint32_t kStrSaveLabel = 3000002152;
// The veil a slot's button lays over its thumbnail under the pointer and while
// pressed: a tint that leaves the paper and its stroke in sight.
constexpr float kSlotHighlightOpacity = 96.0f;
constexpr uint32_t kPanelTextColour = 0xFF2A2620;
constexpr eFileType kPaperFileType = eFileType(0x7E02);
constexpr uint32_t kAnyMacType = FourCC("????");
// Paper files are small: larger files are not papers and are not read.
constexpr int64_t kMaxPaperFileBytes = 1 << 20;

// The program's own papers are shown under the string table's names, found by their
// grain image; their files hold the English names.
constexpr struct
{
    const char16_t* grain;
    uint32_t nameID;
} kShippedPaperNames[] = {
    {u"SmoothWatercolour", 3000001100}, {u"FineWatercolour", 3000001101}, {u"RoughWatercolour", 3000001102},
    {u"CanvasWeave", 3000001103},       {u"Linen", 3000001104},           {u"RoughPastel", 3000001105},
};

// Lookups here pass "%%" to TableText as the fallback, so a leading percent sign marks a text the
// table does not hold. A table text that really began with one would be treated as absent too.
bool Missing(const fCString& text)
{
    return text.IsEmpty() || text.data[0] == u'%';
}

// Callers join this directly to a name, so the dot is part of the text, as in the fallback;
// SavePaper removes it where the bare letters are needed.
fCString Extension()
{
    const fCString text = TableText(kStrPaperExtension, 0, u"%%");
    return Missing(text) ? fCString(u".paper") : text;
}

void ShowError(error code, const fCString& detail)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, detail);
}

// An absent text becomes an empty detail, so the "%%" marker is not shown to the user.
void ShowError(error code, uint32_t textID)
{
    const fCString text = TableText(textID, 0, u"%%");
    ShowError(code, Missing(text) ? fCString() : text);
}

// The resolved path of an existing item, or empty.
fCString Resolved(const fCString& path)
{
    FSRef ref;
    if (PathToFSRef(path, ref) != kNoErr)
        return fCString();
    return ref.path;
}

// True when the path names an item directly inside folder: its last component is one
// name and the folder that holds it is the folder once every link of both is
// resolved. The item itself may be a link, which deleting removes, never its target.
bool InsideFolder(const fCString& path, const fCFolderRef& folder)
{
    // Leaves slash just after the last separator: for "/a/b/x.paper" it is 5, giving the name
    // "x.paper" and the parent "/a/b/". A path without a separator ends at 0, and one that ends in
    // a separator leaves no name; both are refused.
    int32_t slash = path.length;
    while (slash > 0 && path.data[slash - 1] != u'/')
        --slash;
    if (slash <= 0 || slash == path.length)
        return false;
    const fCString name = path.Mid(slash, path.length - slash);
    if (!IsSingleComponentName(name))
        return false;
    const fCString resolvedFolder = Resolved(folder.GetPath());
    const fCString resolvedParent = Resolved(path.Left(slash));
    // Two folders that cannot be resolved would both be empty and compare equal, so an empty one
    // is refused first.
    return !resolvedFolder.IsEmpty() && resolvedFolder == resolvedParent;
}

// The preview canvases draw through the controller's renderer at its resolution; they
// paint their own crayon and record no undo.
class CPaperCanvasHost : public CCanvasHost
{
public:
    CVL3Renderer* GetRenderer() override
    {
        // Asked at each call rather than kept, so a canvas made before the controller's host
        // exists finds the renderer once there is one.
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetRenderer() : nullptr;
    }
    float GetResolution() override
    {
        CCanvasHost* host = PaneHost::CanvasHost();
        return host ? host->GetResolution() : 72.0f;
    }
};

// It holds no state, so one object serves the canvases of all editors. NewCanvas hands out its
// address, so it must last as long as they do.
CPaperCanvasHost gPaperCanvasHost;

// Replaces the canvas in the caller's pointer, freeing the old one first. The new one is stored at
// once, so after a failed step it is still in that pointer, and the next call or the destructor
// frees it.
error NewCanvas(CProxyCanvas*& canvas, int32_t width, int32_t height)
{
    delete canvas;
    canvas = new CProxyCanvas;
    if (!canvas)
        return kErrObjectCreation;
    canvas->SetPreviewKind(2);
    canvas->SetHost(&gPaperCanvasHost);
    if (error err = canvas->Initialise())
        return err;
    CProjectInfo project;
    // A side of 0 or less is raised to 1, so a widget of 0 by 40 gets a project of 1 by 40.
    project.width = std::max(width, 1);
    project.height = std::max(height, 1);
    return canvas->HandleMessage(kMsgNewProject, nullptr, MessageArg(&project), 1);
}

// Centres a label horizontally on its swatch.
void CentreLabel(CWidget* panel, int32_t swatchID, int32_t labelID)
{
    CWidget* swatch = panel->FindWidgetByID(swatchID);
    CWidget* label = panel->FindWidgetByID(labelID);
    if (!swatch || !label)
        return;
    const fCRect& rect = swatch->GetRect();
    // A swatch from 40 to 100 and a label 30 wide put the label's left at 70 - 15 = 55. Its top
    // stays where it was.
    label->SetPosition((rect.left + rect.right) / 2 - label->Width() / 2, label->GetRect().top, 0);
}

// The value travels as the address of this parameter, so it has to be read during the call. A null
// dial is skipped, which lets ShowSettings pass FindControl's answer unchecked.
void SetDial(CVL2Control* dial, float value)
{
    if (dial)
        dial->ProcessMessage(kMsgControlValue, nullptr, MessageArg(&value), 1);
}

} // namespace

// One entry of mPapers, made by LoadPapers and freed by FreePapers or DeletePaper. The page
// arithmetic and the popup menu carry indexes rather than pointers to these, because a reload
// frees them all.
struct CPaperEditor::sStoredPaper
{
    CCanvasInfo paper;
    fCString path; // the file it was read from
};

CPaperEditor::CPaperEditor(fCCmdTarget* owner, eGrainLook look) : mOwner(owner), mLook(look) {}

// Frees the controls, the slot buttons and the canvases. The slot widgets stay with the grid
// panel, their parent, and mPaper is not deleted because the editor only works on it.
CPaperEditor::~CPaperEditor()
{
    FreePapers();
    DeleteControls(mControls);
    for (CVL2Control* button : mSlotButtons)
        delete button;
    mSlotButtons.RemoveAll();
    delete mPreviewCanvas;
    delete mThumbnailCanvas;
}

// An owner that is null or not a CVL2Pane gives null, and UpdateRoot then does nothing.
CWidget* CPaperEditor::OwnerRoot() const
{
    auto* pane = dynamic_cast<CVL2Pane*>(mOwner);
    return pane ? pane->GetRootWidget() : nullptr;
}

void CPaperEditor::UpdateRoot()
{
    if (CWidget* root = OwnerRoot())
        root->Update();
}

CVL2Control* CPaperEditor::FindControl(int32_t id) const
{
    return FindControlByID(mControls, id);
}

// ---- binding -----------------------------------------------------------------------------------

error CPaperEditor::Bind(CWidget* gridPanel, CWidget* settingsPanel)
{
    // Both panels are required. Bind comes before BuildSlots, which needs mGridPanel, and before
    // MakeCanvases, which takes the preview's size from mPreview.
    if (!gridPanel || !settingsPanel)
        return kErrResourceNotFound;
    mGridPanel = gridPanel;
    mSettingsPanel = settingsPanel;
    // Widgets whose ids other panes' resources hold are loaded under their own.
    const std::pair<int32_t, int32_t> renamed[] = {{kPaperPreviewResID, kPaperPreviewID},
                                                   {kPaperNextResID, kPaperNextID},
                                                   {kPaperSaveResID, kPaperSaveID}};
    // Must come before the lookups below, which use the ids given here. A widget that is not there
    // is passed over.
    for (auto [from, to] : renamed)
        if (CWidget* widget = mGridPanel->FindWidgetByID(from))
            widget->SetID(to);
    // Only direct children are looked at, and the last match counts. If that is not a CImWidget,
    // or there is none, mPreview stays null and the large preview is left out without an error.
    mPreview = nullptr;
    for (int32_t i = 0; i < mGridPanel->GetChildCount(); ++i)
        if (CWidget* child = mGridPanel->GetChild(i); child && child->GetID() == kPaperPreviewID)
            mPreview = dynamic_cast<CImWidget*>(child);
    if (error err = BindSettingsControls())
        return err;
    return BindPageButtons();
}

// Stops at the first failure. Controls already in mControls stay there for the destructor, and the
// one that could not be attached or added is deleted on the spot. Swatch and dial widgets must
// exist, while CentreLabel tolerates a missing label.
error CPaperEditor::BindSettingsControls()
{
    for (auto [swatchID, labelID] :
         {std::pair{kPaperColourID, kPaperColourLabelID}, std::pair{kPaperGrainID, kPaperGrainLabelID}}) {
        CWidget* widget = mSettingsPanel->FindWidgetByID(swatchID);
        if (!widget)
            return kErrResourceNotFound;
        auto* button = new CVL2Button;
        if (!button)
            return kErrObjectCreation;
        if (error err = button->Attach(widget, mOwner, nullptr, swatchID)) {
            delete button;
            return err;
        }
        if (mControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        CentreLabel(mSettingsPanel, swatchID, labelID);
    }
    for (int32_t id : {kPaperRelief3DialID, kPaperGrain1DialID, kPaperLevelDialID, kPaperSoft5DialID}) {
        CWidget* widget = mSettingsPanel->FindWidgetByID(id);
        if (!widget)
            return kErrResourceNotFound;
        auto* dial = new CVL2RadialControl;
        if (!dial)
            return kErrObjectCreation;
        const int64_t label = id;
        // The order of the two tests matters: the dial enters mControls only once it is attached,
        // so after either failure this is the one place that still owns it.
        if (dial->Attach(widget, mOwner, &label, id) != kNoErr || mControls.Add(dial) != kNoErr) {
            delete dial;
            return kErrObjectCreation;
        }
        // Dark texts on the light panel.
        for (int32_t text : {int32_t(kRadialLabelID), int32_t(kRadialValueID)})
            if (auto* shown = dynamic_cast<CTxWidget*>(widget->FindWidgetByID(text)))
                shown->SetColour(CPixel(kPanelTextColour), 0);
    }
    CWidget* toggle = mSettingsPanel->FindWidgetByID(kPaperInvertID);
    CWidget* dial = mSettingsPanel->FindWidgetByID(kPaperRelief3DialID);
    if (!toggle)
        return kErrObjectCreation;
    // Overrides the left edge from the resource: a dial whose left is 120 puts the toggle at 112.
    if (dial)
        toggle->SetPosition(dial->GetRect().left - 8, toggle->GetRect().top, 0);
    auto* button = new CVL2FreeButton;
    if (!button)
        return kErrObjectCreation;
    const sFreeButtonSetup looks{kPaperInvertNormalImageID, kPaperInvertHoverImageID};
    if (button->Attach(toggle, mOwner, &looks, kPaperInvertID) != kNoErr || mControls.Add(button) != kNoErr) {
        delete button;
        return kErrObjectCreation;
    }
    return kNoErr;
}

// These buttons are optional, so a panel that lacks one simply goes without. An id already in
// mControls is skipped, so calling this again makes no duplicates.
error CPaperEditor::BindPageButtons()
{
    for (int32_t id : {kPaperPreviousID, kPaperNextID, kPaperSaveID}) {
        CWidget* widget = mGridPanel->FindWidgetByID(id);
        if (!widget || FindControl(id))
            continue;
        auto* button = new CVL2FreeButton;
        if (!button)
            return kErrObjectCreation;
        if (button->Attach(widget, mOwner, nullptr, id) != kNoErr || mControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        const uint32_t labelID = id == kPaperPreviousID ? kStrPreviousLabel
                                 : id == kPaperNextID   ? kStrNextLabel
                                                        : kStrSaveLabel;
        fCString label;
        // A text that cannot be had leaves the label unset and is not an error.
        if (CVL2Control::LabelText(labelID, label))
            button->SetLabel(label, 0);
    }
    return kNoErr;
}

// Places the page buttons, the save button and the preview under the slots. It depends on the slot
// count, so it has to run again whenever rows come or go; BuildSlots calls it last.
void CPaperEditor::LayOutGridFooter()
{
    if (!mGridPanel)
        return;
    const int32_t w = mGridPanel->Width();
    // Rounds up so that a partly filled row still takes its height: with 4 columns, 9 slots give
    // (9 + 3) / 4 = 3 rows.
    const int32_t rows = (mSlots.count + kPaperColumns - 1) / kPaperColumns;
    const int32_t top = kPaperRowHeight * rows + kPaperGridTop + 2;
    // The same sum as in AddRow, which makes the outer buttons line up with the edges of the grid;
    // change both together. A panel 500 wide with a grid of 440 would start at 30.
    const int32_t x0 = (w - kPaperGridWidth) / 2;
    if (CWidget* previous = mGridPanel->FindWidgetByID(kPaperPreviousID))
        previous->SetPosition(x0, top, 0);
    if (CWidget* next = mGridPanel->FindWidgetByID(kPaperNextID))
        next->SetPosition(x0 + kPaperGridWidth - next->Width(), top, 0);
    if (CWidget* save = mGridPanel->FindWidgetByID(kPaperSaveID))
        save->SetPosition(w / 2 - save->Width() / 2, top, 0);
    if (mPreview)
        mPreview->SetPosition(w / 2 - mPreview->Width() / 2, top + 36, 0);
}

// ---- stored papers -----------------------------------------------------------------------------

error CPaperEditor::GetUserFolder(fCFolderRef& folder, int32_t create)
{
    // Builds application support, product and papers folder in turn, and sets the caller's folder
    // only on success. The product has a fallback name but the papers folder has none, and its
    // name must be a single component so that the table's text cannot lead elsewhere.
    const fCString product = TableText(kStrProductFolder, 0, u"%%");
    const fCString name = TableText(kStrPapersFolder, 0, u"%%");
    if (Missing(name) || !IsSingleComponentName(name))
        return kErrObjectCreation;
    fCFolderRef data;
    if (GetApplicationSupportFolder(data) ||
        data.AppendFolder(Missing(product) ? fCString(u"Velmora 2") : product) || data.AppendFolder(name))
        return kErrObjectCreation;
    // With create at 0 the folder may not exist and the call still succeeds, so LoadPapers tests
    // FolderExists itself.
    if (create && !FolderExists(data) && data.Create())
        return kErrObjectCreation;
    folder = data;
    return kNoErr;
}

// Only looks the folder up. An unusable name gives kErrObjectCreation and an absent folder
// kErrResourceNotFound; LoadPapers takes both to mean that there are no shipped papers.
error CPaperEditor::GetShippedFolder(fCFolderRef& folder)
{
    const fCString name = TableText(kStrPapersFolder, 0, u"%%");
    if (Missing(name) || !IsSingleComponentName(name))
        return kErrObjectCreation;
    fCFolderRef shipped;
    if (shipped.SetFolderReference(fCString(u"Resources/") + name, 0) || !FolderExists(shipped))
        return kErrResourceNotFound;
    folder = shipped;
    return kNoErr;
}

// With the extension ".paper", "Linen" becomes "Linen.paper" and "Linen.paper" is returned
// unchanged. The length test keeps Right from being asked for more than the name holds.
fCString CPaperEditor::PaperFileName(const fCString& name)
{
    const fCString extension = Extension();
    if (name.length >= extension.length && name.Right(extension.length) == extension)
        return name;
    return name + extension;
}

// Pointers obtained from GetStoredPaper are dead after this; look the paper up again by its index
// once the list is filled.
void CPaperEditor::FreePapers()
{
    for (sStoredPaper* stored : mPapers)
        delete stored;
    mPapers.RemoveAll();
}

// The index counts through all the papers, not the slots of a page. Out of range gives null, which
// is how ShowPage recognises a slot with nothing to show.
CCanvasInfo* CPaperEditor::GetStoredPaper(int32_t index) const
{
    return index >= 0 && index < mPapers.count ? &mPapers[index]->paper : nullptr;
}

fCString CPaperEditor::GetStoredPath(int32_t index) const
{
    return index >= 0 && index < mPapers.count ? mPapers[index]->path : fCString();
}

// Fills mPapers afresh, shipped papers first and the user's after them. It returns kNoErr in every
// case: a missing folder name is shown to the user, and files that cannot be read are passed over.
// The slots are not redrawn here, so ShowPage has to follow.
error CPaperEditor::LoadPapers()
{
    FreePapers();
    if (Missing(TableText(kStrPapersFolder, 0, u"%%"))) {
        ShowError(kErrObjectCreation, kStrCannotListPapers);
        return kNoErr;
    }
    fCArray<fCFRef*> files;
    // Frees the listed references on every way out, the early break included.
    struct FreeList
    {
        fCArray<fCFRef*>& list;
        ~FreeList()
        {
            for (fCFRef* file : list)
                delete file;
            list.RemoveAll();
        }
    } freeList{files};
    // The program's own papers are only listed: their folder is never made. The
    // user's are listed whether or not the program's exist.
    fCFolderRef shipped;
    if (GetShippedFolder(shipped) == kNoErr)
        GetFolderContents(shipped, &files, nullptr);
    // Both folders fill the same list, so the boundary has to be taken between the two calls. With
    // 6 shipped files, indexes 0 to 5 go through NameShippedPaper and index 6 onwards keep the
    // names in their files.
    const int32_t shippedFiles = files.count;
    fCFolderRef user;
    if (GetUserFolder(user, 0) == kNoErr && FolderExists(user))
        GetFolderContents(user, &files, nullptr);

    for (int32_t i = 0; i < files.count; ++i) {
        fCFRef* file = files[i];
        fCFile stream;
        // A file that cannot be opened, or is larger than 1048576 bytes, is skipped; one of
        // exactly that size is still read.
        if (stream.Open(*file, fCFile::kRead) != kNoErr || stream.Length() > kMaxPaperFileBytes)
            continue;
        auto* stored = new sStoredPaper;
        if (!stored)
            break;
        // Read comes before Add, so a file that does not parse as a paper stays out of the list.
        // After either failure the entry is still owned here.
        if (stored->paper.Read(&stream) != kNoErr || mPapers.Add(stored) != kNoErr) {
            delete stored;
            continue;
        }
        // DeletePaper removes this path, not one put together from the paper's name.
        stored->path = file->GetPath();
        if (i < shippedFiles)
            NameShippedPaper(stored->paper);
    }
    return kNoErr;
}

// ---- the grid ----------------------------------------------------------------------------------

void CPaperEditor::NameShippedPaper(CCanvasInfo& paper)
{
    // Stops at the first matching grain even when the table has no text for it; the name read from
    // the file then stays. A user's paper on the same grain is not renamed, because LoadPapers
    // calls this for shipped files alone.
    for (const auto& entry : kShippedPaperNames) {
        if (!(paper.paperName == entry.grain))
            continue;
        const fCString name = TableText(entry.nameID, 0, u"%%");
        if (!Missing(name) && !name.IsEmpty())
            paper.name = name;
        return;
    }
}

CWidget* CPaperEditor::GetSlot(int32_t index) const
{
    return index >= 0 && index < mSlots.count ? mSlots[index] : nullptr;
}

CVL2Control* CPaperEditor::GetSlotButton(int32_t index) const
{
    return index >= 0 && index < mSlotButtons.count ? mSlotButtons[index] : nullptr;
}

// Needs at least one slot. When AddRow fails between adding a slot and adding its button,
// mSlotButtons is one shorter than mSlots, so the button is removed only if that index exists. The
// slot leaves mSlots before DeleteChild, so the list does not hold a deleted widget.
void CPaperEditor::RemoveLastSlot()
{
    const int32_t last = mSlots.count - 1;
    // The button goes before its widget.
    if (last < mSlotButtons.count) {
        delete mSlotButtons[last];
        mSlotButtons.RemoveAt(last);
    }
    CWidget* slot = mSlots[last];
    mSlots.RemoveAt(last);
    if (mGridPanel)
        mGridPanel->DeleteChild(slot, 0);
}

// Keeps mSlots and mSlotButtons in step: a slot and its button have the same index, which
// ChoosePaper and ShowPaperMenu rely on. On failure the slot in hand is removed but the earlier
// columns of the row stay, and the next BuildSlots clears them.
error CPaperEditor::AddRow(int32_t row)
{
    const int32_t y = kPaperRowHeight * row + kPaperGridTop;
    const int32_t x0 = (mGridPanel->Width() - kPaperGridWidth) / 2;
    for (int32_t column = 0; column < kPaperColumns; ++column) {
        CWidget* slot = CWidget::NewFromRes(kPaperSlotResID);
        if (!slot)
            return kErrObjectCreation;
        // ShowPage looks for these new ids. Every slot's children carry the same ones, so search
        // from the slot, not from the panel, which would not tell the slots apart.
        for (auto [from, to] : {std::pair{kPaperThumbnailResID, kPaperThumbnailID},
                                std::pair{kPaperSlotNameResID, kPaperSlotNameID},
                                std::pair{kPaperSlotButtonResID, kPaperSlotButtonID}})
            if (CWidget* child = slot->FindWidgetByID(from))
                child->SetID(to);
        // Until this succeeds the slot is deleted directly; afterwards the panel holds it and it
        // must go through DeleteChild.
        if (error err = mGridPanel->AddChild(slot, 0)) {
            delete slot;
            return err;
        }
        if (mSlots.Add(slot) != kNoErr) {
            mGridPanel->DeleteChild(slot, 0);
            return kErrObjectCreation;
        }
        slot->SetUserData(0, row);
        slot->SetUserData(1, column);
        slot->SetPosition(x0 + kPaperSlotStep * column, y, 0);
        CWidget* buttonWidget = slot->FindWidgetByID(kPaperSlotButtonID);
        // The slot and the panel pass the button's presses and heartbeats down.
        if (buttonWidget)
            buttonWidget->SetEventMask(buttonWidget->GetEventMask(), 1);
        auto* button = new CVL2Button;
        if (!button) {
            RemoveLastSlot();
            return kErrObjectCreation;
        }
        button->SetHighlightOpacity(kSlotHighlightOpacity);
        // All slot buttons share one id, so a click is matched to its slot by the control's
        // pointer.
        if (error err = button->Attach(buttonWidget, mOwner, nullptr, kPaperSlotButtonID)) {
            delete button;
            RemoveLastSlot();
            return err;
        }
        if (mSlotButtons.Add(button) != kNoErr) {
            delete button;
            RemoveLastSlot();
            return kErrObjectCreation;
        }
    }
    return kNoErr;
}

// Keeps the complete rows that are wanted and builds just the rest. With 4 columns, 10 slots and 3
// rows asked for, the count drops to 8 and only row 2 is built. Asking for 0 rows or fewer gives
// one.
error CPaperEditor::BuildSlots(int32_t rows)
{
    if (!mGridPanel)
        return kErrResourceNotFound;
    rows = std::max(rows, 1);
    while (mSlots.count > rows * kPaperColumns)
        RemoveLastSlot();
    // A partly built row is finished by removing it and building it again.
    while (mSlots.count % kPaperColumns)
        RemoveLastSlot();
    for (int32_t row = mSlots.count / kPaperColumns; row < rows; ++row)
        if (error err = AddRow(row))
            return err;
    LayOutGridFooter();
    return kNoErr;
}

// Follows Bind, which finds mPreview; without a preview only the thumbnail canvas is made. That
// one canvas serves every slot, as ShowPage paints the papers one after another.
error CPaperEditor::MakeCanvases()
{
    if (mPreview)
        if (error err = NewCanvas(mPreviewCanvas, mPreview->Width(), mPreview->Height()))
            return err;
    return NewCanvas(mThumbnailCanvas, kPaperThumbnailWidth, kPaperThumbnailHeight);
}

// The pointer is cleared because UpdatePreview tests it and skips drawing when it is null.
// Thumbnails have their own canvas and go on working.
void CPaperEditor::DeletePreviewCanvas()
{
    delete mPreviewCanvas;
    mPreviewCanvas = nullptr;
}

// Paints the demo stroke on mPaper's paper into the widget's image. It reads mPaper instead of
// taking a paper, which is why ShowPage exchanges mPaper around the call. A missing canvas, image,
// paper or layer 0 means there is nothing to draw and gives kNoErr.
error CPaperEditor::DrawDemo(CProxyCanvas* canvas, CImWidget* widget)
{
    if (!canvas || !widget || !widget->Image() || !mPaper)
        return kNoErr;
    auto* layer = dynamic_cast<CLayer*>(canvas->GetLayerManager()->GetLayer(0));
    if (!layer)
        return kNoErr;
    if (error err = layer->ApplyCanvasInfo(*mPaper))
        return err;
    const CPixel colour(kPaperDemoColour);
    widget->Decompress();
    error err;
    {
        // The braces limit the lock to the painting, so it is released before Invalidate. The
        // point passed is 20 right of the middle at the top: x 120, y 0 for a widget 200 wide.
        CBlitLock hold(PaneHost::Backdrop());
        err = canvas->PaintCrayonDemo(fCRPoint(float(widget->Width() / 2 + 20), 0.0f), widget->Image(),
                                      &colour);
    }
    widget->Invalidate(0);
    return err;
}

// Fills the slots from the current page: with 8 slots, slot 3 of page 2 shows paper 2 * 8 + 3 =
// 19. A slot past the last paper has its button and name hidden, so it cannot be clicked. A
// thumbnail that fails to draw does not stop the others.
error CPaperEditor::ShowPage(int32_t update)
{
    CCanvasInfo* kept = mPaper;
    for (int32_t i = 0; i < mSlots.count; ++i) {
        CWidget* slot = mSlots[i];
        const int32_t index = mPage * mSlots.count + i;
        CCanvasInfo* paper = GetStoredPaper(index);
        CWidget* button = slot->FindWidgetByID(kPaperSlotButtonID);
        auto* name = dynamic_cast<CTxWidget*>(slot->FindWidgetByID(kPaperSlotNameID));
        if (!paper) {
            if (button)
                button->SetVisible(0, 0);
            if (name)
                name->SetVisible(0, 0);
            continue;
        }
        if (button)
            button->SetVisible(1, 0);
        if (mThumbnailCanvas) {
            // Set for drawing, as UpdatePreview does for mPaper, but here it is left on the stored
            // paper.
            paper->shareGrain = 1;
            mPaper = paper;
            DrawDemo(mThumbnailCanvas, dynamic_cast<CImWidget*>(slot->FindWidgetByID(kPaperThumbnailID)));
            // Put back straight away: if mPaper stayed on a stored paper, the dials would edit the
            // library's entry and the pointer would dangle after FreePapers.
            mPaper = kept;
        }
        if (name) {
            name->SetVisible(1, 0);
            name->SetString(paper->name, 1, 0);
            // Centred after SetString, since the width used here depends on the text.
            name->SetPosition((slot->Width() - name->Width()) / 2, name->GetRect().top, 0);
        }
    }
    return UpdatePageButtons(update);
}

// With 17 papers and 8 slots, page 1 can go on because 17 > 16, and page 2 cannot because 17 is
// less than 24.
error CPaperEditor::UpdatePageButtons(int32_t update)
{
    if (CVL2Control* previous = FindControl(kPaperPreviousID))
        previous->SetEnabled(mPage != 0 ? 1 : 0, 1, 0);
    if (CVL2Control* next = FindControl(kPaperNextID))
        next->SetEnabled(mPapers.count > (mPage + 1) * mSlots.count ? 1 : 0, 1, 0);
    if (update)
        UpdateRoot();
    return kNoErr;
}

// Stops at both ends without wrapping round or redrawing. The tests mirror those in
// UpdatePageButtons, so mPage stays in range even if a click comes from a button that should be
// disabled.
error CPaperEditor::TurnPage(int32_t forward, int32_t update)
{
    if (forward) {
        if (mPapers.count <= (mPage + 1) * mSlots.count)
            return kNoErr;
        ++mPage;
    } else {
        if (mPage <= 0)
            return kNoErr;
        --mPage;
    }
    return ShowPage(update);
}

// ---- choosing, saving, deleting ----------------------------------------------------------------

error CPaperEditor::ChoosePaper(CVL2Control* control)
{
    // The button's place in mSlotButtons and the page together give the paper. Its values are
    // copied into mPaper one by one, so later edits leave the stored paper alone. A control that
    // is not a slot button changes nothing.
    for (int32_t i = 0; i < mSlotButtons.count; ++i) {
        if (mSlotButtons[i] != control)
            continue;
        CCanvasInfo* stored = GetStoredPaper(mPage * mSlots.count + i);
        if (!stored || !mPaper)
            return kNoErr;
        // ShowPage has set this flag to 1 on the stored paper for its thumbnail, so mPaper keeps
        // its own value.
        const int32_t previewFlag = mPaper->shareGrain;
        mPaper->name = stored->name;
        mPaper->paperName = stored->paperName;
        mPaper->paperColour = stored->paperColour;
        mPaper->paperOpacity = stored->paperOpacity;
        mPaper->grainValue1 = stored->grainValue1;
        // No dial edits grainValue2 or grainValue4, but both must be copied too, or values of the
        // former paper would stay behind unseen.
        mPaper->grainValue2 = stored->grainValue2;
        mPaper->grainValue3 = stored->grainValue3;
        mPaper->grainValue4 = stored->grainValue4;
        mPaper->grainValue5 = stored->grainValue5;
        mPaper->version = stored->version;
        mPaper->shareGrain = previewFlag;
        if (error err = ShowSettings(0))
            return err;
        // ShowSettings ran without updating, so all the changes appear together here.
        UpdateRoot();
        return kNoErr;
    }
    return kNoErr;
}

error CPaperEditor::ShowPaperMenu(CVL2Control* control)
{
    if (!control || control->GetID() != kPaperSlotButtonID)
        return kNoErr;
    for (int32_t i = 0; i < mSlotButtons.count; ++i) {
        if (mSlotButtons[i] != control)
            continue;
        // This index travels as the popup's id, and OnPopupChoice reads it back with GetPopupID.
        // It counts through all the papers, so it does not depend on the page once the menu is
        // open.
        const int32_t index = mPage * mSlots.count + i;
        if (!GetStoredPaper(index))
            return kNoErr;
        CVL2PopupManager* popups = PaneHost::PopupManager();
        CBackdrop* window = PaneHost::Backdrop();
        if (!popups || !window)
            return kNoErr;
        fCPoint at = PaneHost::Input().GetMousePosition();
        window->ScreenToLocal(at);
        return popups->ShowPopup(mOwner, kPaperMenuID, index, at, 0);
    }
    return kNoErr;
}

// An index of -1, which OnPopupChoice passes without a popup manager, ends at the range check.
// Failures are shown to the user and return kNoErr, and the paper leaves the list only after its
// file is gone. A shipped paper lies outside the user's folder, so it is refused with a message.
error CPaperEditor::DeletePaper(int32_t index)
{
    if (index < 0 || index >= mPapers.count)
        return kNoErr;
    fCFolderRef user;
    // Asks for the folder to be made if absent, because InsideFolder cannot resolve one that does
    // not exist.
    if (error err = GetUserFolder(user, 1)) {
        ShowError(err, kStrCannotSavePaper);
        return kNoErr;
    }
    // The file the paper came from, and only inside the user's folder: a name written
    // inside a paper file never chooses what is deleted.
    const fCString path = mPapers[index]->path;
    fCString failure = TableText(kStrCannotDeletePaper, 0, u"%%");
    if (Missing(failure))
        failure = fCString();
    if (path.IsEmpty() || !InsideFolder(path, user)) {
        ShowError(kErrStreamReadWrite, failure + path);
        return kNoErr;
    }
    if (error err = DeleteFile(fCFRef(path))) {
        ShowError(err, failure + path);
        return kNoErr;
    }
    delete mPapers[index];
    // Later papers move down one place, so paper 6 becomes 5 when 5 is deleted; the page is
    // redrawn to match.
    mPapers.RemoveAt(index);
    return ShowPage(1);
}

// Asks for a file, writes mPaper to it and reloads the list so that the new paper appears in the
// grid. Failures to find the folder or write the file are shown here and return kNoErr, so the
// caller has nothing more to report for them.
error CPaperEditor::SavePaper()
{
    if (!mPaper)
        return kNoErr;
    fCFolderRef folder;
    if (error err = GetUserFolder(folder, 1)) {
        ShowError(err, kStrCannotSavePaper);
        return kNoErr;
    }
    fCString name = TableText(kStrDefaultPaperName, 0, u"%%");
    if (Missing(name))
        name = fCString(u"Canvas");
    const fCString extension = Extension();
    fCFRef chosen;
    // Goes into the dialog as the suggested file and comes out as the user's choice.
    if (error err = folder.GetFileRef(name + extension, chosen)) {
        ShowError(err, kStrCannotSavePaper);
        return kNoErr;
    }
    fCFTypeList list;
    fCString typeName = TableText(kStrPaperFileType, 0, u"%%");
    if (Missing(typeName))
        typeName = fCString(u"Paper");
    fCString bare = extension;
    // The file type takes the extension without its dot: ".paper" becomes "paper".
    if (!bare.IsEmpty() && bare.data[0] == u'.')
        bare = bare.Mid(1, bare.length - 1);
    list.AddCustomType(kPaperFileType, typeName, bare, kAnyMacType);
    list.mAllFiles = 0;
    list.SetSelectedType(kPaperFileType);
    // kErrHandled ends the save without a message; other errors are shown.
    if (error err = ChooseSaveFile(chosen, &list)) {
        if (err != kErrHandled)
            ShowError(err, kStrCannotSavePaper);
        return kNoErr;
    }
    // Set before the writing, so the paper in the file bears the title the user chose.
    mPaper->name = chosen.GetFileTitle();
    // The drawing flag is held at 0 while the paper is written. It is put back before the error is
    // tested, so a failed save restores it as well.
    const int32_t previewFlag = mPaper->shareGrain;
    mPaper->shareGrain = 0;
    const error err =
        SaveFileDurably(chosen.GetPath(), false, [this](fCStream& stream) { return mPaper->Write(&stream); });
    mPaper->shareGrain = previewFlag;
    if (err) {
        ShowError(err, kStrCannotSavePaper);
        return kNoErr;
    }
    FreePapers();
    LoadPapers();
    // Asks for as many rows as there are now, and for one if none has been built: 8 slots in 4
    // columns ask for 2.
    if (error built = BuildSlots(std::max(1, mSlots.count / kPaperColumns)))
        return built;
    return ShowPage(1);
}

// ---- the settings ------------------------------------------------------------------------------

error CPaperEditor::ShowSettings(int32_t update)
{
    if (!mPaper)
        return kNoErr;
    // The opacity runs from 0 to 255 and the dial from 0 to 1: 102 shows as 0.4, which
    // OnDialChanged turns back into 102.
    SetDial(FindControl(kPaperLevelDialID), float(mPaper->paperOpacity) / 255.0f);
    SetDial(FindControl(kPaperGrain1DialID), mPaper->grainValue1);
    SetDial(FindControl(kPaperSoft5DialID), mPaper->grainValue5);
    // grainValue3 is shown in two parts, its size on the dial and its sign as the toggle's image:
    // -0.3 gives a dial at 0.3 and image 1.
    SetDial(FindControl(kPaperRelief3DialID), std::fabs(mPaper->grainValue3));
    if (mSettingsPanel) {
        if (auto* state = dynamic_cast<CImWidget*>(mSettingsPanel->FindWidgetByID(kPaperInvertStateID)))
            state->SetImageIndex(mPaper->grainValue3 < 0.0f ? 1 : 0, 0, 0);
        if (CWidget* swatch = mSettingsPanel->FindWidgetByID(kPaperColourID))
            if (auto* colour = dynamic_cast<CCoWidget*>(swatch->GetChild(0)))
                colour->SetColour(mPaper->paperColour, 0);
    }
    UpdateGrainSwatch(0);
    UpdatePreview(0);
    if (update && mSettingsPanel)
        mSettingsPanel->Update();
    return kNoErr;
}

error CPaperEditor::UpdateGrainSwatch(int32_t update)
{
    // Redraws the swatch from the paper's grain, tiled to the swatch's size. The alpha already in
    // the swatch's image is kept and just the colours are replaced, so its outline survives.
    if (!mPaper || !mSettingsPanel)
        return kNoErr;
    CWidget* swatch = mSettingsPanel->FindWidgetByID(kPaperGrainID);
    auto* child = swatch ? dynamic_cast<CImWidget*>(swatch->GetChild(0)) : nullptr;
    if (!child || !child->Image())
        return kNoErr;
    child->Decompress();
    CImage* target = child->Image();
    // This method owns the image from here on, whether it comes from the paper or is built from
    // the layer's map below, and deletes it at the end. The map itself is only read.
    CImage* grain = mPaper->GetGrainImage();
    if (!grain && mLook == kGrainGrey) {
        // The layer's own grain stands in for a paper that brings none.
        CImage8* map = nullptr;
        fCCmdTarget::QueryDocumentTarget(kMsgLayerGrainImage, &map, mLayerIndex);
        if (map && map->GetWidth() > 0 && map->GetHeight() > 0) {
            grain = new CImage;
            if (grain && grain->Create(map->GetWidth(), map->GetHeight()) == kNoErr) {
                CImNav out(grain);
                CImNav8 in(map);
                if (out.IsLocked() && in.IsLocked())
                    for (int32_t y = 0; y < map->GetHeight(); ++y)
                        for (int32_t x = 0; x < map->GetWidth(); ++x) {
                            const uint8_t g = in.Row(y)[x];
                            // Each 8-bit value becomes an opaque grey: 90 gives red, green and
                            // blue of 90 with alpha 255.
                            out.Row(y)[x] = MakePixel(255, g, g, g);
                        }
            } else {
                delete grain;
                grain = nullptr;
            }
        }
    }
    CImage tiled;
    // Tiling goes into a separate image so that the swatch's own alpha is still there to be read.
    // Without a grain, or if either step fails, the swatch is filled with white.
    const bool tiledOk = grain && tiled.Create(target->GetWidth(), target->GetHeight()) == kNoErr &&
                         TileImage(&tiled, grain, 0) == kNoErr;
    {
        CImNav out(target);
        // With no tiled image the target stands in as the source merely so that there is something
        // to lock; its pixels are not used for colour. The enclosing braces end both locks before
        // the widget is refreshed.
        CImNav in(tiledOk ? &tiled : target);
        if (out.IsLocked() && in.IsLocked()) {
            for (int32_t y = 0; y < out.mHeight; ++y) {
                CPixel* o = out.Row(y);
                const CPixel* s = in.Row(y);
                for (int32_t x = 0; x < out.mWidth; ++x) {
                    const int32_t a = o[x].GetAlpha();
                    if (!tiledOk) {
                        o[x] = MakePixel(a, 255, 255, 255);
                    } else if (mLook == kGrainRedBlue) {
                        o[x] = MakePixel(a, s[x].GetRed(), s[x].GetBlue(), s[x].GetBlue());
                    } else {
                        // The plain mean of the three channels: 30, 60 and 90 give 60.
                        const int32_t g = (s[x].GetRed() + s[x].GetGreen() + s[x].GetBlue()) / 3;
                        o[x] = MakePixel(a, g, g, g);
                    }
                }
            }
        }
    }
    delete grain;
    child->RefreshEffects(0);
    child->Invalidate(update);
    return kNoErr;
}

// The flag is raised for the drawing alone and put back even when DrawDemo fails, so the paper
// being edited does not keep it.
error CPaperEditor::UpdatePreview(int32_t update)
{
    if (!mPreview || !mPreviewCanvas || !mPaper)
        return kNoErr;
    const int32_t kept = mPaper->shareGrain;
    mPaper->shareGrain = 1;
    const error err = DrawDemo(mPreviewCanvas, mPreview);
    mPaper->shareGrain = kept;
    if (update)
        UpdateRoot();
    return err;
}

// The reverse of ShowSettings: writes one dial's value into mPaper and redraws the preview. The
// stored papers are not touched until SavePaper.
error CPaperEditor::OnDialChanged(CVL2Control* control, float value)
{
    if (!control || !mPaper)
        return kNoErr;
    switch (control->GetID()) {
    case kPaperGrain1DialID:
        mPaper->grainValue1 = value;
        break;
    case kPaperLevelDialID:
        // 0.4 gives 102; the clamp holds 1.2, which would be 306, at 255 and a negative value at
        // 0.
        mPaper->paperOpacity = std::clamp(CVL2Control::RoundHalfAway(value * 255.0f), 0, 255);
        break;
    case kPaperSoft5DialID:
        mPaper->grainValue5 = value;
        break;
    case kPaperRelief3DialID: {
        auto* state = mSettingsPanel
                          ? dynamic_cast<CImWidget*>(mSettingsPanel->FindWidgetByID(kPaperInvertStateID))
                          : nullptr;
        // The sign is taken from the toggle's image and not from grainValue3, so the choice
        // survives the dial passing through 0, where the value has no sign to keep.
        const bool negative = state && state->ImageList() && state->ImageIndex() == 1;
        mPaper->grainValue3 = negative ? -std::fabs(value) : std::fabs(value);
        break;
    }
    default:
        break;
    }
    return UpdatePreview(1);
}

error CPaperEditor::ToggleInvert()
{
    auto* state = mSettingsPanel
                      ? dynamic_cast<CImWidget*>(mSettingsPanel->FindWidgetByID(kPaperInvertStateID))
                      : nullptr;
    if (!state)
        return kNoErr;
    // The image is changed even without a paper, because it is the state that OnDialChanged reads.
    const int32_t now = state->ImageIndex() == 1 ? 0 : 1;
    state->SetImageIndex(now, 0, 1);
    if (!mPaper)
        return kNoErr;
    // Negates only when the sign disagrees with the new image. A value of 0 is left alone and
    // nothing is redrawn; the next turn of the dial applies the sign.
    if ((now == 0 && mPaper->grainValue3 < 0.0f) || (now == 1 && mPaper->grainValue3 > 0.0f)) {
        mPaper->grainValue3 = -mPaper->grainValue3;
        return UpdatePreview(1);
    }
    return kNoErr;
}

error CPaperEditor::OnColourPressed(CVL2Control* control)
{
    if (!control || control->GetID() != kPaperColourID || !mPaper)
        return kNoErr;
    // The floating colour answers the owner; a kMsgColourSample that the owner passes to
    // HandleMessage then reaches SetColour.
    PaneHost::ShowFloatingColour(control->GetWidget(), &mPaper->paperColour, mOwner);
    return kErrCompleted;
}

error CPaperEditor::SetColour(const CPixel& colour, int32_t update)
{
    // Unlike the control handlers, which ignore a missing paper, the two setters report it as
    // kErrBadParam.
    if (!mPaper)
        return kErrBadParam;
    mPaper->paperColour = colour;
    if (mSettingsPanel)
        if (CWidget* swatch = mSettingsPanel->FindWidgetByID(kPaperColourID))
            if (auto* shown = dynamic_cast<CCoWidget*>(swatch->GetChild(0)))
                shown->SetColour(colour, 0);
    return UpdatePreview(update);
}

// Redraws the swatch but not the preview. The kMsgGrainChosen case calls UpdatePreview afterwards,
// so the screen is updated once for both.
error CPaperEditor::SetGrainName(const fCString& name, int32_t update)
{
    if (!mPaper)
        return kErrBadParam;
    mPaper->paperName = name;
    return UpdateGrainSwatch(update);
}

error CPaperEditor::ShowGrainPicker(CVL2Control* control)
{
    CWidget* swatch = control ? control->GetWidget() : nullptr;
    if (!swatch)
        return kNoErr;
    // The swatch's rectangle is in its parent's coordinates, so the parent does the conversion to
    // the window root's. Without a parent the corner is used as it is.
    fCPoint corner(swatch->GetRect().left, swatch->GetRect().top);
    if (CWidget* parent = swatch->GetParent())
        parent->LocalToRoot(corner);
    return PaneHost::ShowGrainPicker(corner, mOwner);
}

// ---- messages ----------------------------------------------------------------------------------

bool CPaperEditor::HandleMessage(MessageID id, void* sender, int64_t arg, error& result)
{
    // True means the message was the editor's, with the outcome in result; false leaves it to the
    // owner, with result at kNoErr.
    result = kNoErr;
    // The cast is unchecked, so control messages must come from a CVL2Control. The colour and
    // grain cases do not touch the pointer, whatever their sender is.
    auto* control = static_cast<CVL2Control*>(sender);
    switch (id) {
    case kMsgControlPressed:
        if (!control || control->GetID() != kPaperColourID)
            return false;
        result = OnColourPressed(control);
        return true;
    case kMsgControlClicked:
        if (!control)
            return false;
        switch (control->GetID()) {
        case kPaperPreviousID:
            result = TurnPage(0, 1);
            return true;
        case kPaperNextID:
            result = TurnPage(1, 1);
            return true;
        case kPaperSaveID:
            result = SavePaper();
            return true;
        case kPaperSlotButtonID:
            result = ChoosePaper(control);
            return true;
        case kPaperGrainID:
            result = ShowGrainPicker(control);
            return true;
        case kPaperInvertID:
            result = ToggleInvert();
            return true;
        default:
            return false;
        }
    case kMsgControlRightClicked:
        if (!control || control->GetID() != kPaperSlotButtonID)
            return false;
        result = ShowPaperMenu(control);
        return true;
    case kMsgValueChanged: {
        if (!control)
            return false;
        const int32_t cid = control->GetID();
        // Dials that are not the editor's fall through to the owner.
        if (cid != kPaperRelief3DialID && cid != kPaperGrain1DialID && cid != kPaperLevelDialID &&
            cid != kPaperSoft5DialID)
            return false;
        const float* value = MessageArgPointer<float>(arg);
        // A null value counts as handled and changes nothing.
        result = value ? OnDialChanged(control, *value) : kNoErr;
        return true;
    }
    case kMsgColourSample:
        // The colour itself sits in the low 32 bits of arg, whereas the dial and grain messages
        // carry an address.
        result = SetColour(CPixel(uint32_t(arg)), 1);
        return true;
    case kMsgGrainChosen: {
        const fCString* name = MessageArgPointer<fCString>(arg);
        if (!name)
            return true;
        SetGrainName(*name, 0);
        result = UpdatePreview(1);
        return true;
    }
    default:
        return false;
    }
}

bool CPaperEditor::OnPopupChoice(CVL2PopupMenu* menu, int32_t item)
{
    if (!menu || menu->GetListID() != kPaperMenuID)
        return false;
    // String ids such as 3000000076 do not fit int32_t and arrive as negative numbers, here
    // -1294967220, so the item is cast back before the comparison.
    if (uint32_t(item) == kStrDeletePaper) {
        CVL2PopupManager* popups = PaneHost::PopupManager();
        DeletePaper(popups ? popups->GetPopupID() : -1);
    }
    // Other items of this menu count as handled too, since the menu is the editor's own.
    return true;
}
