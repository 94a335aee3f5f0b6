// The new-painting dialog's size section: the width, height and resolution fields,
// the unit, the size menu with the standard sizes and the user's presets, and the
// start image.
#include <algorithm>
#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CMaskWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "panes/CMenuHost.h"
#include "panes/CNewFile.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2TextEdit.h"
#include "panes/CVL3SizePreset.h"
#include "panes/PictureTypes.h"

namespace {

// Keeps the new painting's size, unit and resolution in step with the text fields that show them.
// The size is held in mSize in pixels, whatever the unit; the fields are a view of it in mUnit at
// mResolution. Control runs two ways: a menu choice, a preset, a unit or the start image sets the
// members and then calls RefreshSizeFields to write the fields, while typed text comes back
// through ValidateSizeField and ValidateResolution, which limit it and store it. BindSizeControls
// has to run first, since it creates the three field controls the others reach through GetField.
constexpr uint32_t kStrSeparator = 3000000083;
constexpr uint32_t kStrStandardFirst = 3000000378;
constexpr uint32_t kStrStandardLast = 3000000381;
constexpr uint32_t kStrPresetFolder = 3000000283;
constexpr uint32_t kStrPresetsFailed = 3000000386;
constexpr uint32_t kStrRemoveImage = 3000000030;
constexpr uint32_t kStrNoStartImage = 3000000031;
constexpr uint32_t kStrChooseImage = 2205;
constexpr uint32_t kStrImageFailed = 3000000019;
constexpr uint32_t kStrCannotChoose = 3000000306;
// The size buttons' labels.
constexpr uint32_t kStrWindowSize = 3000001806;
constexpr uint32_t kStrImageSize = 3000001807;
constexpr uint32_t kStrSizeMenu = 3000001808;
constexpr float kFieldPoints = 12.0f;
// Room between the panel's centre and the fields' right edges.
constexpr int32_t kFieldInset = 51;
// The least room between the resolution's unit name and the size buttons.
constexpr int32_t kUnitGap = 10;
// Larger start images are refused before they are read.
constexpr int64_t kMaxStartImageBytes = int64_t(1) << 30;

// The lookups here pass "%%" as their last argument, so a text that starts with a percent sign
// counts as not found, like an empty one.
bool Missing(const fCString& text)
{
    return text.IsEmpty() || text.data[0] == u'%';
}

// Without an application object the message is dropped silently; callers carry on in both cases.
void ShowError(error code, uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, TableText(textID, 0, u"%%"));
}

// The language codes whose size buttons take a smaller label.
bool SmallerLabels(const fCString& code)
{
    for (const char16_t* c : {u"JA", u"RU", u"PT", u"TR", u"PB", u"ESLA"})
        if (code == c)
            return true;
    for (const char16_t* c :
         {u"EN", u"FR", u"DE", u"NL", u"IT", u"ES", u"CN", u"SCN", u"CH", u"SCH", u"EL", u"KO"})
        if (code == c)
            return false;
    // A code in neither list takes the smaller label too, so a language that should keep the
    // layout's size has to be named in the second list.
    return true;
}

// The size buttons' label size in points for the language; 0 keeps the layout's.
float LabelPoints(int32_t buttonID, const fCString& code)
{
    // The size menu button has its own rule. RU gets 12 points on the other two buttons and 11
    // here; ES keeps the layout's size on those and gets 12 here; EN keeps the layout's size on
    // all three.
    if (buttonID != kNewSizeMenuButtonID)
        return SmallerLabels(code) ? 12.0f : 0.0f;
    if (code == u"ES" || code == u"JA")
        return 12.0f;
    return SmallerLabels(code) ? 11.0f : 0.0f;
}

} // namespace

// ---- numbers -----------------------------------------------------------------------------------

fCString CNewFile::FormatValue(float value, int32_t unit)
{
    if (!std::isfinite(value))
        value = 0.0f;
    // Compares the value rounded to hundredths with the value rounded to a whole: 8.004 gives 800
    // and 800 and shows as "8", while 8.27 gives 827 and 800 and goes on to two decimals.
    if (unit == kUnitPixels || std::nearbyint(value * 100.0f) == std::nearbyint(value) * 100.0f) {
        // Whole numbers (and every pixel count) without decimals.
        const double rounded = std::round(double(value));
        // The clamp keeps the conversion to int32_t defined for values beyond its range.
        return fCString(int32_t(std::clamp(rounded, -2147483647.0, 2147483647.0)));
    }
    fCString text;
    text.FromFloat(value, 2);
    return text;
}

int32_t CNewFile::LimitedPixels(float value, int32_t unit, float resolution)
{
    // A value or resolution that is not finite gives the least side, 50, so callers always get a
    // usable pixel count.
    if (!std::isfinite(value) || !std::isfinite(resolution))
        return kNewMinPixels;
    const int32_t pixels = UnitsToPixels(value, unit, resolution);
    // The limits apply to the pixels and not to the value in its unit: one inch at 30 pixels per
    // inch is 30 pixels and becomes 50.
    return std::clamp(pixels, kNewMinPixels, kNewMaxPixels);
}

fCString CNewFile::UnitNameForm(int32_t unit, int32_t field)
{
    // The check guards the index into kUnitNameIDs. An empty answer, here or for a missing text,
    // makes UnitLabelText pass on to its next form.
    if (unit < 0 || unit > 3)
        return fCString();
    const fCString text = TableText(kUnitNameIDs[unit], field, u"%%");
    return Missing(text) ? fCString() : text;
}

// ---- fields ------------------------------------------------------------------------------------

CVL2TextEdit* CNewFile::GetField(int32_t fieldID) const
{
    switch (fieldID) {
    case kNewWidthFieldID:
        return mWidthField;
    case kNewHeightFieldID:
        return mHeightField;
    case kNewResolutionFieldID:
        return mResolutionField;
    default:
        return nullptr;
    }
}

CTxEdWidget* CNewFile::GetEditWidget(int32_t fieldID) const
{
    CVL2TextEdit* field = GetField(fieldID);
    return field ? field->GetEditWidget() : nullptr;
}

fCString CNewFile::GetFieldText(int32_t fieldID) const
{
    CTxEdWidget* edit = GetEditWidget(fieldID);
    return edit ? edit->String() : fCString();
}

void CNewFile::SetFieldText(int32_t fieldID, const fCString& text)
{
    if (CTxEdWidget* edit = GetEditWidget(fieldID))
        edit->SetString(text, 1, 0);
}

// ---- binding -----------------------------------------------------------------------------------

error CNewFile::BindSizeControls()
{
    const fCString code = PaneHost::LanguageCode();
    for (int32_t id : {kNewWidthFieldID, kNewHeightFieldID, kNewResolutionFieldID}) {
        auto* field = new CVL2TextEdit;
        if (!field)
            return kErrObjectCreation;
        // The list owns the field from here on, so the error returns below leave it alone;
        // deleting it there as well would free it twice.
        if (mControls.Add(field)) {
            delete field;
            return kErrOutOfMemory;
        }
        (id == kNewWidthFieldID    ? mWidthField
         : id == kNewHeightFieldID ? mHeightField
                                   : mResolutionField) = field;
        CWidget* widget = mSizePanel->FindWidgetByID(id);
        if (!widget)
            return kErrResourceNotFound;
        if (error err = field->Attach(widget, this, nullptr, id))
            return err;
        // The second argument is 1 for pixels, which are whole numbers; RefreshSizeFields sets it
        // to 0 on width and height when the unit allows decimals.
        field->SetNumeric(1, 1);
        if (CTxEdWidget* edit = field->GetEditWidget()) {
            edit->SetLButtonDownProc(FieldLButtonDownProc, this);
            edit->SetKeyDownProc(FieldKeyDownProc, this);
            edit->SetCanGetFocus(0);
            edit->SetFontPointHeight(kFieldPoints, 0, 0);
        }
    }
    // Fills only the texts, with the root's size in pixels; mSize is not set here.
    SetFieldText(kNewWidthFieldID, fCString(mRootWidget->Width()));
    SetFieldText(kNewHeightFieldID, fCString(mRootWidget->Height()));
    SetFieldText(kNewResolutionFieldID, fCString(CVL2Control::RoundHalfAway(mResolution)));

    // The layout hangs on the panel's centre. In a panel 600 wide the centre is 300, so the fields
    // end at 249 and each label ends 10 to the left of its field.
    const int32_t centre = mSizePanel->Width() / 2;
    for (auto [fieldID, labelID] :
         {std::pair{kNewWidthFieldID, kNewWidthLabelID}, std::pair{kNewHeightFieldID, kNewHeightLabelID},
          std::pair{kNewResolutionFieldID, kNewResolutionLabelID}}) {
        CWidget* widget = GetField(fieldID)->GetWidget();
        widget->SetXPosition(centre - widget->Width() - kFieldInset, 0);
        if (CWidget* label = mSizePanel->FindWidgetByID(labelID))
            label->SetXPosition(widget->GetRect().left - label->Width() - 10, 0);
    }
    // The size buttons start right of the centre, or further right where the
    // resolution's unit name (at the unit names' size) would reach them.
    int32_t buttonsLeft = centre + 10 - (code == u"IT" ? 15 : 0);
    if (CWidget* unit = mSizePanel->FindWidgetByID(kNewResolutionUnitID)) {
        unit->SetXPosition(mResolutionField->GetWidget()->GetRect().right + 5, 0);
        // With the fields ending at 249, the unit name starts at 254; if it is 60 wide it ends at
        // 314, which moves the buttons from 310 to 324.
        buttonsLeft = std::max(buttonsLeft, unit->GetRect().right + kUnitGap);
    }

    // The size buttons: labelled, evenly wide, right of the centre.
    CWidget* buttons[3] = {};
    int32_t widest = 0;
    int32_t index = 0;
    for (auto [id, text] :
         {std::pair{kNewWindowSizeID, kStrWindowSize}, std::pair{kNewImageSizeID, kStrImageSize},
          std::pair{kNewSizeMenuButtonID, kStrSizeMenu}}) {
        CWidget* widget = mSizePanel->FindWidgetByID(id);
        // The slot is taken before the widget is tested, so a missing button leaves its own entry
        // null and the size menu button stays at index 2.
        const int32_t slot = index++;
        if (!widget)
            continue;
        CWidget* label = widget->FindWidgetByID(kFreeButtonLabelID);
        CVL2Control::SetLabelText(label, text);
        if (const float points = LabelPoints(id, code); label && points > 0.0f) {
            if (auto* labelText = dynamic_cast<CTxWidget*>(label))
                labelText->SetFontPointHeight(points, 1, 0);
            // Lowers the label by one pixel to go with its changed point size.
            label->SetYPosition(label->GetRect().top + 1, 0);
        }
        auto* button = new CVL2FreeButton;
        if (!button)
            return kErrObjectCreation;
        // A button that cannot be attached or stored is skipped and binding goes on. It is deleted
        // here because the list did not take it.
        if (button->Attach(widget, this, nullptr, id) || mControls.Add(button)) {
            delete button;
            continue;
        }
        buttons[slot] = widget;
        widest = std::max(widest, widget->Width());
    }
    // Widths and positions are evened out only when all three are bound; otherwise the buttons
    // stay where the layout put them.
    if (buttons[0] && buttons[1] && buttons[2]) {
        for (CWidget* widget : buttons) {
            if (widget->Width() < widest) {
                widget->SetWidth(widest, 0);
                // The images are built again because the control was attached while its widget was
                // narrower.
                if (CVL2Control* control = FindControl(widget->GetID()))
                    control->BuildImages(0);
            }
            widget->SetXPosition(buttonsLeft, 0);
        }
    }
    // The test for an existing arrow keeps a repeated call from adding a second one.
    if (CWidget* menuButton = buttons[2]; menuButton && !menuButton->FindWidgetByID(kNewSizeMenuArrowID)) {
        if (CMaskWidget* arrow = CMaskWidget::NewFromRes(kNewSizeMenuArrowID)) {
            // A failed add may still have put the arrow among the children. It is deleted only if
            // it is not there, since otherwise the menu button would keep a dangling child.
            if (menuButton->AddChild(arrow, 0) != kNoErr && menuButton->IndexOfChild(arrow) < 0)
                delete arrow;
        }
    }

    // The unit column over width and height.
    if (CWidget* units = mRootWidget->FindWidgetByID(kNewUnitsButtonID)) {
        if (code == u"JA")
            if (CWidget* height = units->FindWidgetByID(kNewHeightUnitID))
                height->SetYPosition(-10, 0);
        auto* button = new CVL2Button;
        if (button && button->Attach(units, this, nullptr, kNewUnitsButtonID) == kNoErr &&
            mControls.Add(button) == kNoErr) {
            const fCRect top = mWidthField->GetWidget()->GetRect();
            const fCRect bottom = mHeightField->GetWidget()->GetRect();
            units->SetPosition(top.right, top.top, 0);
            // The column fills the space from the fields' right edge to the parent's middle, 51
            // wide when the parent is 600 wide and the field ends at 249, and spans both fields in
            // height. The minimum of 1 keeps the size positive in a narrow parent.
            units->SetSize(std::max(units->GetParent()->Width() / 2 - top.right, 1),
                           std::max(bottom.bottom - top.top, 1), 0);
        } else {
            delete button;
            // Without a working control the unit column is hidden, and binding still succeeds.
            units->SetVisible(0, 0);
        }
    }
    return kNoErr;
}

// Puts the button and the image's name on either side of the panel's centre, 5 pixels from it
// each. Missing widgets are passed over, so this answers kNoErr in every case.
error CNewFile::BindStartImageControls()
{
    CWidget* widget = mStartImagePanel->FindWidgetByID(kNewStartButtonID);
    const int32_t centre = mStartImagePanel->Width() / 2;
    if (widget) {
        auto* button = new CVL2FreeButton;
        if (button && button->Attach(widget, this, nullptr, kNewStartButtonID) == kNoErr &&
            mControls.Add(button) == kNoErr)
            widget->SetXPosition(centre - 5 - widget->Width(), 0);
        else
            delete button;
    }
    if (CWidget* name = mStartImagePanel->FindWidgetByID(kNewStartNameID)) {
        name->SetXPosition(centre + 5, 0);
        const fCString code = PaneHost::LanguageCode();
        if (auto* text = dynamic_cast<CTxWidget*>(name)) {
            if (code == u"JA")
                text->SetFontPointHeight(11.0f, 1, 0);
            else if (code == u"IT" || code == u"PB" || code == u"ESLA")
                text->SetFontPointHeight(12.0f, 1, 0);
        }
    }
    return kNoErr;
}

// ---- writing and reading the fields ------------------------------------------------------------

error CNewFile::RefreshUnitLabel(int32_t labelID, float value)
{
    auto* label = dynamic_cast<CTxWidget*>(mSizePanel->FindWidgetByID(labelID));
    CWidget* parent = label ? label->GetParent() : nullptr;
    if (!label || !parent)
        return kNoErr;
    // The room runs from the label's left edge to its parent's right edge, and the text is
    // measured with the label's own renderer, so its current font counts.
    const int32_t room = parent->Width() - label->GetRect().left;
    const fCString text = UnitLabelText(mUnit, value, [&](const fCString& form) {
        return label->TextRenderer().GetTextExtent(form) <= room;
    });
    // When no form fits, the label keeps the text it had, and that is not an error.
    if (!text.IsEmpty())
        return label->SetString(text, 1, 0);
    return kNoErr;
}

// Writes width, height and their unit names from mSize, mUnit and mResolution. The resolution's
// own text is left alone, so callers that change mResolution write that field themselves.
error CNewFile::RefreshSizeFields(int32_t update)
{
    const bool pixels = mUnit == kUnitPixels;
    float shown[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t fieldID = i ? kNewHeightFieldID : kNewWidthFieldID;
        const float size = i ? mSize.y : mSize.x;
        // 2147483520 is the largest float below the int32_t limit, so the conversion cannot
        // overflow; a size that is not finite counts as 0.
        const int32_t whole =
            std::isfinite(size) ? int32_t(std::clamp(size, -2147483520.0f, 2147483520.0f)) : 0;
        const float value = PixelsToUnits(whole, mUnit, mResolution);
        if (CVL2TextEdit* field = GetField(fieldID))
            field->SetNumeric(1, pixels ? 1 : 0);
        const fCString text = FormatValue(value, mUnit);
        SetFieldText(fieldID, text);
        // The unit name follows the number as shown and not the exact one: 1.003 is displayed as
        // "1", reads back as 1 and so takes the singular form.
        shown[i] = pixels ? float(CVL2Control::RoundHalfAway(value)) : text.ToFloat();
    }
    if (error err = RefreshUnitLabel(kNewWidthUnitID, shown[0]))
        return err;
    if (error err = RefreshUnitLabel(kNewHeightUnitID, shown[1]))
        return err;
    CWidget* arrow = mSizePanel->FindWidgetByID(kNewUnitsArrowID);
    CWidget* height = mSizePanel->FindWidgetByID(kNewHeightUnitID);
    // Done after the unit names are set, as the arrow is centred on the height label as it then
    // stands.
    if (arrow && height)
        arrow->SetXPosition(height->GetRect().left + height->Width() / 2 - arrow->Width() / 2, 0);
    if (update)
        mRootWidget->Update();
    return kNoErr;
}

// Takes typed text into mSize. The field is rewritten from the limited pixel count, so it shows
// what was stored: "20" in pixels becomes "50".
error CNewFile::ValidateSizeField(int32_t fieldID, int32_t update)
{
    if (fieldID != kNewWidthFieldID && fieldID != kNewHeightFieldID)
        return kErrBadParam;
    const int32_t pixels = LimitedPixels(GetFieldText(fieldID).ToFloat(), mUnit, mResolution);
    SetFieldText(fieldID, FormatValue(PixelsToUnits(pixels, mUnit, mResolution), mUnit));
    (fieldID == kNewWidthFieldID ? mSize.x : mSize.y) = float(pixels);
    if (update)
        mRootWidget->Update();
    return kNoErr;
}

error CNewFile::ValidateResolution(int32_t update)
{
    const int32_t read = GetFieldText(kNewResolutionFieldID).ToLong();
    const int32_t limited = std::clamp(read, kNewMinResolution, kNewMaxResolution);
    // The text is rewritten only when the limit changed the number; 5 becomes "10", while 300 is
    // left as typed.
    if (limited != read) {
        fCString text;
        text.Format(u"%g", float(limited));
        SetFieldText(kNewResolutionFieldID, text);
    }
    // Stored before the fields are converted, because the conversions below read mResolution.
    mResolution = float(limited);
    if (mUnit != kUnitPixels) {
        // The physical size stays: the fields' values at the new resolution.
        for (int32_t fieldID : {kNewWidthFieldID, kNewHeightFieldID}) {
            // Two inches are 144 pixels at 72 and 600 at 300. The pixel limits still win: at 10,
            // two inches would be 20 pixels, so the side becomes 50 and the field shows 5.
            const int32_t pixels = LimitedPixels(GetFieldText(fieldID).ToFloat(), mUnit, mResolution);
            SetFieldText(fieldID, FormatValue(PixelsToUnits(pixels, mUnit, mResolution), mUnit));
            (fieldID == kNewWidthFieldID ? mSize.x : mSize.y) = float(pixels);
        }
    }
    if (update)
        mRootWidget->Update();
    return kNoErr;
}

// ---- units -------------------------------------------------------------------------------------

error CNewFile::ShowUnitsMenu()
{
    CVL2PopupManager* popups = PaneHost::PopupManager();
    CWidget* button = mRootWidget->FindWidgetByID(kNewUnitsButtonID);
    if (!popups || !button)
        return kNoErr;
    fCArray<int32_t> checked;
    // The menu's item ids are the unit names' string ids. They exceed the int32_t range, so the
    // cast turns them negative, and code that compares them has to cast the same way.
    if (mUnit >= 0 && mUnit <= 3)
        checked.Add(int32_t(kUnitNameIDs[mUnit]));
    fCPoint centre(button->Width() / 2, button->Height() / 2);
    // The popup is given its position in root coordinates, so the button's local centre is
    // converted first.
    button->LocalToRoot(centre);
    return popups->ShowPopup(this, kNewUnitsMenuID, 0, centre, 0, nullptr, &checked);
}

// An out-of-range unit keeps the present one, which is still stored and shown again. Only the
// display changes: 144 pixels at 72 read "144" in pixels and "2" in inches.
error CNewFile::SetUnit(int32_t unit)
{
    if (unit >= 0 && unit <= 3)
        mUnit = unit;
    if (gMenuHost)
        gMenuHost->SetRootFlag(kRootFlagSizeUnit, mUnit);
    return RefreshSizeFields(1);
}

// ---- the size menu -----------------------------------------------------------------------------

void CNewFile::FreeSizePresets()
{
    for (CVL3SizePreset* preset : mSizePresets)
        delete preset;
    // Emptied at once, so that no deleted preset stays reachable by its index.
    mSizePresets.RemoveAll();
}

error CNewFile::LoadSizePresets()
{
    mSizeMenu = CTextList::CreateFromRes(kNewSizeMenuID);
    if (!mSizeMenu)
        return kErrObjectCreation;
    // The list comes from a shared pool and may still hold the entries of an earlier load, which
    // would otherwise appear twice.
    mSizeMenu->RemoveAll();
    if (!mBuiltInSizes) {
        mBuiltInSizes = CTextList::NewFromRes(kNewBuiltInSizesID);
        if (!mBuiltInSizes)
            return kErrObjectCreation;
    }
    FreeSizePresets();
    for (int32_t i = 0; i < mBuiltInSizes->GetCount(); ++i)
        if (error err = mSizeMenu->AddString(mBuiltInSizes->GetString(i), mBuiltInSizes->GetID(i)))
            return err;

    if (Missing(TableText(kStrPresetFolder, 0, u"%%")))
        return kErrObjectCreation;
    // The shipped presets beside the program are listed, never written or created.
    fCArray<fCFRef*> files;
    // Frees the file references on every way out of the method, the early returns included.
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
    fCFolderRef shipped;
    // The shipped folder is optional: if it is absent or cannot be listed, loading goes on with
    // the user's folder.
    if (shipped.SetFolderReference(fCString(u"Resources/") + TableText(kStrPresetFolder, 0, u"%%"), 0) ==
            kNoErr &&
        FolderExists(shipped))
        GetFolderContents(shipped, &files, nullptr);
    fCFolderRef user;
    if (CVL3SizePreset::GetUserFolder(user, 1) == kNoErr)
        if (GetFolderContents(user, &files, nullptr) != kNoErr)
            return kNoErr;

    for (fCFRef* file : files) {
        auto* preset = new CVL3SizePreset;
        if (!preset) {
            ShowError(kErrOutOfMemory, kStrPresetsFailed);
            return kErrObjectCreation;
        }
        // Tested in this order, so only loaded and valid presets enter the list. One that fails is
        // deleted and the next file is tried, so a single bad file does not stop the load.
        if (preset->LoadFromFile(*file) != kNoErr || !preset->IsValid() || mSizePresets.Add(preset) != kNoErr)
            delete preset;
    }
    // No separator is added when nothing would follow it.
    if (mSizePresets.GetCount() == 0)
        return kNoErr;
    if (error err = mSizeMenu->AddString(TableText(kStrSeparator, 0, u"%%"), int32_t(kStrSeparator)))
        return err;
    // A preset's menu id is its index in mSizePresets, the number ApplySizePreset takes, so the
    // array must keep its order for as long as the menu is in use.
    for (int32_t i = 0; i < mSizePresets.GetCount(); ++i)
        if (error err = mSizeMenu->AddString(mSizePresets[i]->mName, i))
            return err;
    return kNoErr;
}

error CNewFile::ApplyStandardSize(int32_t itemID)
{
    // Item ids arrive signed; the cast back to unsigned makes them comparable with the string ids.
    // An unknown id changes nothing.
    switch (uint32_t(itemID)) {
    case kStrStandardFirst:
        mSize = fCRPoint(float(mRootWidget->Width()), float(mRootWidget->Height()));
        break;
    case kStrStandardFirst + 1:
        mSize = fCRPoint(640.0f, 480.0f);
        break;
    case kStrStandardFirst + 2:
        mSize = fCRPoint(800.0f, 600.0f);
        break;
    case kStrStandardLast:
        mSize = fCRPoint(1024.0f, 768.0f);
        break;
    default:
        return kNoErr;
    }
    // A standard size also resets resolution and unit to a new project's defaults. The unit goes
    // into mUnit directly, so unlike SetUnit this does not store it in the root flag.
    const CProjectInfo defaults;
    mResolution = defaults.resolution;
    mUnit = defaults.unit;
    SetFieldText(kNewResolutionFieldID, fCString(CVL2Control::RoundHalfAway(mResolution)));
    return RefreshSizeFields(1);
}

error CNewFile::ApplySizePreset(int32_t index)
{
    if (index < 0 || index >= mSizePresets.GetCount())
        return kNoErr;
    const CVL3SizePreset* preset = mSizePresets[index];
    if (!preset || !preset->IsValid())
        return kNoErr;
    // Set before the size, since a preset holds its sides in its own unit: 4 x 6 inches at 300
    // become 1200 x 1800 pixels.
    mResolution = preset->mResolution;
    mUnit = preset->mUnit;
    mSize = fCRPoint(float(UnitsToPixels(preset->mWidth, mUnit, mResolution)),
                     float(UnitsToPixels(preset->mHeight, mUnit, mResolution)));
    SetFieldText(kNewResolutionFieldID, fCString(CVL2Control::RoundHalfAway(mResolution)));
    return RefreshSizeFields(1);
}

error CNewFile::SaveSizePreset()
{
    CVL3SizePreset preset;
    // In a physical unit the fields' numbers are saved as shown, which avoids the rounding of a
    // trip through whole pixels.
    if (mUnit != kUnitPixels) {
        preset.mWidth = GetFieldText(kNewWidthFieldID).ToFloat();
        preset.mHeight = GetFieldText(kNewHeightFieldID).ToFloat();
    } else {
        preset.mWidth = mSize.x;
        preset.mHeight = mSize.y;
    }
    preset.mResolution = mResolution;
    preset.mUnit = mUnit;
    preset.SaveToFile();
    return kNoErr;
}

// ---- the start image ---------------------------------------------------------------------------

void CNewFile::ClearStartImage()
{
    delete mStartImageFile;
    mStartImageFile = nullptr;
    // A size of -1 x -1 stands for no image, and UseImageSize tests for it.
    mStartImageSize = fCPoint(-1, -1);
}

// Brings the panel in line with mStartImageFile: with an image the button offers removal and the
// image size button works; without one the button offers choosing and a fainter hint replaces the
// name.
error CNewFile::ShowStartImage(int32_t update)
{
    auto* name = dynamic_cast<CTxWidget*>(mStartImagePanel->FindWidgetByID(kNewStartNameID));
    if (!name)
        return kErrResourceNotFound;
    const bool has = mStartImageFile != nullptr;
    if (CVL2Control* sizeButton = FindControl(kNewImageSizeID))
        sizeButton->SetEnabled(has ? 1 : 0, 1, 0);
    if (auto* button = dynamic_cast<CVL2FreeButton*>(FindControl(kNewStartButtonID))) {
        const fCString label = TableText(has ? kStrRemoveImage : kStrChooseImage, 0, u"%%");
        if (!Missing(label))
            button->SetLabel(label, 1);
        if (CWidget* widget = button->GetWidget())
            widget->SetXPosition(mStartImagePanel->Width() / 2 - 5 - widget->Width(), 0);
    }
    if (has) {
        name->SetString(mStartImageFile->GetFileName(), 1, 0);
        name->SetOpacity(160, 0);
    } else {
        const fCString hint = TableText(kStrNoStartImage, 0, u"%%");
        if (!Missing(hint))
            name->SetString(hint, 1, 0);
        name->SetOpacity(80, 0);
    }
    if (update)
        mRootWidget->Update();
    return kNoErr;
}

error CNewFile::SetStartImage(const fCString& path)
{
    // The earlier image goes first, so any failure below leaves the dialog without one. Each later
    // step runs only while err is clear, and the first error is the one returned.
    ClearStartImage();
    fCFRef file(path);
    fCFile stream;
    error err = stream.Open(file, fCFile::kRead);
    // Checked before the load, so an oversized file is never read into memory; exactly 1 GiB still
    // passes.
    if (!err && stream.Length() > kMaxStartImageBytes)
        err = kErrOutOfMemory;
    fCMemFile memory;
    if (!err)
        err = LoadMemFile(memory, &stream);
    int32_t width = 0;
    int32_t height = 0;
    if (!err)
        err = ReadImageFileSize(memory.GetBlock(), width, height);
    // Both sides must lie in 1..32000, so 32000 x 1 passes here and 32001 x 1 does not. The
    // product is checked separately below.
    if (!err && (width <= 0 || height <= 0 || width > kNewMaxPixels || height > kNewMaxPixels))
        err = kErrOutOfMemory;
    if (!err)
        err = CheckImagePixelLimit(width, height);
    if (err)
        return err;
    // The members are set only after all checks have passed, so a file reference and a valid size
    // go together.
    mStartImageFile = new fCFRef(file);
    if (!mStartImageFile)
        return kErrOutOfMemory;
    mStartImageSize = fCPoint(width, height);
    return kNoErr;
}

error CNewFile::ChooseStartImage()
{
    fCFTypeList list;
    MakePictureTypeList(list);
    fCFRef chosen;
    if (error err = ChooseOpenFile(chosen, &list)) {
        // kErrHandled ends the choice without a message. In both cases SetStartImage is not
        // reached, so the image chosen before stays.
        if (err != kErrHandled)
            ShowError(err, kStrCannotChoose);
        return kNoErr;
    }
    if (error err = SetStartImage(chosen.GetPath())) {
        ShowError(err, kStrImageFailed);
        // SetStartImage has already dropped the earlier image, so the panel is redrawn to show
        // that there is none.
        return ShowStartImage(1);
    }
    return ShowStartImage(1);
}

error CNewFile::UseImageSize()
{
    // Without an image the size stays as it is and the fields are simply written again. Unit and
    // resolution are kept in both cases.
    if (mStartImageSize.x >= 0 || mStartImageSize.y >= 0)
        mSize = fCRPoint(float(mStartImageSize.x), float(mStartImageSize.y));
    return RefreshSizeFields(1);
}
