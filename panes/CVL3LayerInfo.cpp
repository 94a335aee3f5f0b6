/*
 * Builds and runs the pop-up pane for one layer or one layer group of a painting, with its name,
 * opacity, blend mode and a column of commands. Setup lays out the widgets, taking the command
 * list that mGroup selects, and OnShowing then receives the layer index and fills the pane from
 * document queries. Presses, clicks, menu choices and typed values arrive in HandleMessage, whose
 * handlers pass changes on as document messages. mLayerIndex ties all of this to the layer last
 * shown, and mShownName holds the name last shown or sent, so that CommitName sends only a changed
 * one. Setup has to come before the first show, because the field, buttons and rows are found
 * through mControls.
 */
#include "panes/CVL3LayerInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageUtilities.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectGradient.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetMessages.h"
#include "painting/layers/CLayerBase.h"
#include "painting/stack/CLayerManager.h"
#include "painting/view/CViewInputState.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2TextEdit.h"
#include "stencils/StencilMessages.h"

namespace {

// The least width of the pane: Setup only ever raises its running width from here.
constexpr int32_t kStartWidth = 180;
// Added to the width of a field or bar plus that of its label: a field 120 wide with a label 60
// wide asks for a pane 210 wide.
constexpr int32_t kSectionSlack = 30;
// Between the widest label and the fields; right of the fields, at least.
constexpr int32_t kLabelGap = 8;
constexpr int32_t kRightMargin = 10;
constexpr int32_t kRowSlack = 30;
constexpr float kRowHighlight = 90.0f;
// The looks of enabled and disabled rows (their children) and of the blend button.
constexpr int32_t kEnabledOpacity = 180;
constexpr int32_t kDisabledOpacity = 80;
constexpr int32_t kBlendDisabledOpacity = 90;
// The row labels: black on the pane's light background, so that at the enabled
// rows' opacity they still read as dark text.
constexpr uint32_t kRowTextColour = 0xFF000000;
constexpr int32_t kLanguageFrench = 3000000039;
constexpr int32_t kLanguageGerman = 3000000040;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEnter = 3;
constexpr int32_t kKeyEscape = 27;

// Without an application object the failure goes unreported, and callers carry on in the same way.
void ReportFailure(uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(kErrObjectCreation, TableText(textID));
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. For opacities this also absorbs float
// error, since 0.29f times 100 is slightly below 29 and plain truncation would show 28.
int32_t RoundHalfAway(double value)
{
    return value >= 0.0 ? int32_t(value + 0.5) : int32_t(value - 0.5);
}

// Asks the document about one stack entry. The index travels in the spare field of the same record
// the answer is written to, so the result means something only when err is kNoErr.
CLayerInfo QueryInfo(fCCmdTarget* pane, int32_t index, error& err)
{
    CLayerInfo info;
    info.spare = index;
    err = fCCmdTarget::QueryDocumentTarget(kMsgLayerInfo, pane, MessageArg(&info));
    return info;
}

// The label of a command row: the text cut before a ">" or "~" after its first
// character.
fCString RowLabel(const fCString& text)
{
    fCString label;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        // The test on i keeps a leading mark as part of the label: "Clear~x" becomes "Clear",
        // while ">A>B" becomes ">A".
        if (i > 0 && (c == u'>' || c == u'~'))
            break;
        label.Append(fCString(c, 1));
    }
    return label;
}

// The group's hide and show rows share their ids (and so their list texts) with
// the stencils' visibility labels ("Shown", "Hidden"); as rows they read as the
// commands they are.
fCString RowText(uint32_t id, const fCString& text)
{
    uint32_t own = 0;
    if (id == kCmdHideGroup)
        own = kStrHideGroupRow;
    else if (id == kCmdShowGroup)
        own = kStrShowGroupRow;
    // An empty table text falls back to the list's own text, so a row is not left blank for lack
    // of a translation.
    const fCString label = own ? TableText(own) : fCString();
    return label.IsEmpty() ? text : label;
}

// The gradient is expected as the bar's first effect layer. Null comes back for a missing bar or
// another kind of effect, and callers then leave the fill alone.
CWidgetEffectGradient* BarFill(CWidget* bar)
{
    return bar ? dynamic_cast<CWidgetEffectGradient*>(bar->GetEffectLayer2(0)) : nullptr;
}

// Stretches the bar image along a bar with its ends kept.
error DrawBar(CWidget* widget, CImage* art)
{
    auto* bar = dynamic_cast<CImWidget*>(widget);
    // A bar without an image keeps its look and is not an error.
    if (!bar || !bar->Image())
        return kNoErr;
    // The pixels are rewritten between Decompress and Compress, and the effects are refreshed last
    // because they lie over the new picture.
    bar->Decompress();
    if (error err = StretchImage3Slice(bar->Image(), art, 1, 0))
        return err;
    bar->Compress();
    return bar->RefreshEffects(0);
}

} // namespace

CVL3LayerInfo::CVL3LayerInfo()
{
    mResourceID = kLayerInfoResourceID;
    mRootKind = FourCC("imwg");
    mModal = 1;
}

// The controls in mControls belong to the pane. That is why the error paths in Setup delete a
// control only when it did not get into the list.
CVL3LayerInfo::~CVL3LayerInfo()
{
    DeleteControls(mControls);
}

CVL2Control* CVL3LayerInfo::AddButton(CWidget* widget, float highlight)
{
    return AttachButton(mControls, widget, this, highlight);
}

// The name field, the bar buttons and the command rows share one id space in mControls, so a row's
// command id finds its control directly.
CVL2Control* CVL3LayerInfo::FindControl(int32_t id) const
{
    return FindControlByID(mControls, id);
}

// Lays the pane out from top to bottom with two running values: y is the bottom of what has been
// placed so far, and w is the widest need met so far. Sections from the layout come first, then
// the command rows made from the text list, and last the root's size and background, which depend
// on the final w and y. An error stops the work where it is.
error CVL3LayerInfo::Setup()
{
    CWidget* root = mRootWidget;
    if (!root)
        return kErrResourceNotFound;
    CImage* barArt = CImage::CreateFromRes(kLayerInfoBarImageID);
    if (!barArt)
        return kErrObjectCreation;
    root->SetKeyDownProc(RootKeyDown, this);
    root->SetMessageProc(OnRootMessage, this);

    int32_t w = kStartWidth;
    int32_t y = 0;
    auto labelWidth = [&](int32_t id) {
        CWidget* label = root->FindWidgetByID(id);
        return label ? label->Width() : 0;
    };
    // A field or bar that a label runs under (a long word such as the German
    // "Deckkraft:") moves right of the widest label.
    int32_t labelsRight = 0;
    for (int32_t id : {kLayerInfoNameLabelID, kLayerInfoOpacityLabelID, kLayerInfoBlendLabelID})
        if (CWidget* label = root->FindWidgetByID(id))
            labelsRight = std::max(labelsRight, label->GetRect().right);
    // With labelsRight at 70, a field starting at 60 moves to 78, and one already starting at 75
    // stays. The width is taken after the move, so the pane also makes room for a shifted field.
    auto placeRightOfLabels = [&](CWidget* widget) {
        if (widget->GetRect().left < labelsRight)
            widget->SetXPosition(labelsRight + kLabelGap, 0);
        w = std::max(w, widget->GetRect().right + kRightMargin);
    };

    if (CWidget* section = root->FindWidgetByID(kLayerInfoNameSectionID)) {
        CWidget* field = section->FindWidgetByID(kLayerInfoNameFieldID);
        auto* edit = new CVL2TextEdit;
        // Deleting here is right for both failures, as in neither case does mControls hold the
        // control.
        if (!edit || !field || edit->Attach(field, this, nullptr, kLayerInfoNameFieldID) != kNoErr ||
            mControls.Add(edit) != kNoErr) {
            delete edit;
            return kErrObjectCreation;
        }
        if (CTxEdWidget* text = edit->GetEditWidget()) {
            text->SetFontPointHeight(12.0f, 0, 0);
            text->SetKerningScale(1.15f, 0, 0);
            text->SetKeyDownProc(OnNameKey, this);
        }
        y = section->GetRect().bottom;
        w = std::max(w, field->Width() + labelWidth(kLayerInfoNameLabelID) + kSectionSlack);
        placeRightOfLabels(field);
    }

    const struct
    {
        int32_t section, bar, label;
    } bars[] = {{kLayerInfoOpacitySectionID, kLayerInfoOpacityBarID, kLayerInfoOpacityLabelID},
                {kLayerInfoBlendSectionID, kLayerInfoBlendBarID, kLayerInfoBlendLabelID}};
    for (const auto& entry : bars) {
        CWidget* section = root->FindWidgetByID(entry.section);
        // A layout without this section is allowed and leaves y alone, but a section without its
        // bar is an error.
        if (!section)
            continue;
        CWidget* bar = section->FindWidgetByID(entry.bar);
        if (!bar)
            return kErrObjectCreation;
        if (error err = DrawBar(bar, barArt))
            return err;
        // The bar's button is its child with the next id (54041, 54051).
        if (!AddButton(bar->FindWidgetByID(entry.bar + 1), kRowHighlight))
            return kErrObjectCreation;
        if (CWidgetEffectGradient* fill = BarFill(bar)) {
            fill->mBlendMode = kEffectBlendMultiply;
            bar->UpdateEffect(fill, 0);
        }
        if (entry.bar == kLayerInfoBlendBarID) {
            const int32_t language = PaneHost::LanguageResourceID();
            if (language == kLanguageFrench || language == kLanguageGerman)
                if (auto* text = dynamic_cast<CTxWidget*>(bar->FindWidgetByID(kLayerInfoBarTextID)))
                    text->SetFontPointHeight(12.0f, 1, 0);
        }
        y = section->GetRect().bottom;
        w = std::max(w, bar->Width() + labelWidth(entry.label) + kSectionSlack);
        placeRightOfLabels(bar);
    }

    // Places a separator at y and moves y below it. When AddChild fails, the separator is deleted
    // only if the root did not take it as a child, since otherwise it would be deleted twice. It
    // gets the width known so far, which later rows may still exceed.
    auto addSeparator = [&]() -> error {
        auto* separator = NewWidgetFromRes<CCoWidget>(kLayerInfoSeparatorID, nullptr, nullptr);
        if (!separator)
            return kErrObjectCreation;
        if (error err = root->AddChild(separator, 0)) {
            if (root->IndexOfChild(separator) < 0)
                delete separator;
            return err;
        }
        separator->SetPosition(0, y, 0);
        separator->SetWidth(w, 0);
        y = separator->GetRect().bottom;
        return kNoErr;
    };
    y += 10;
    if (error err = addSeparator())
        return err;

    CTextList* list =
        CTextList::CreateFromRes(mGroup ? kLayerInfoGroupCommandsID : kLayerInfoLayerCommandsID);
    const fCString separatorText = TableText(kStrMenuSeparator);
    fCArray<CWidget*> rows;
    // A list that could not be loaded yields no rows, and the pane still opens with its sections.
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        const fCString text = list->GetString(i);
        const uint32_t id = uint32_t(list->GetID(i));
        // Entries without text, entries starting with '%' and these two commands get no row. This
        // test has to come first, because text[0] is read only once the text is known not to be
        // empty.
        if (text.IsEmpty() || text[0] == u'%' || id == kCmdLayerCommands || id == kCmdNewLayer)
            continue;
        if (text == separatorText) {
            if (error err = addSeparator())
                return err;
            // The separator just added is the root's last child. It joins the rows so that it too
            // is widened once w is final.
            rows.Add(root->GetChild(root->GetChildCount() - 1));
            continue;
        }
        auto* row = NewWidgetFromRes<CCoWidget>(kLayerInfoRowID, nullptr, nullptr);
        if (!row)
            return kErrObjectCreation;
        auto* label = dynamic_cast<CTxWidget*>(row->FindWidgetByID(kLayerInfoRowLabelID));
        // The row is not yet a child of the root, so it has to be deleted by hand here. Once
        // AddChild has succeeded, later failures leave it to the root.
        if (!label) {
            delete row;
            return kErrResourceNotFound;
        }
        if (error err = root->AddChild(row, 0)) {
            if (root->IndexOfChild(row) < 0)
                delete row;
            return err;
        }
        row->SetPosition(0, y, 0);
        row->SetUserData(0, int32_t(id));
        label->SetColour(CPixel(kRowTextColour), 0);
        label->SetString(RowLabel(RowText(id, text)), 1, 0);
        auto* button = new CVL2Button;
        if (!button)
            return kErrObjectCreation;
        button->SetHighlightOpacity(kRowHighlight);
        // The control takes the command id as its own id, which is what OnButtonClicked switches
        // on and what SetRowEnabled searches for. It must be in mControls before SetRowEnabled is
        // called below, or that call would find nothing.
        if (button->Attach(row, this, nullptr, int32_t(id)) != kNoErr || mControls.Add(button) != kNoErr) {
            delete button;
            return kErrObjectCreation;
        }
        // Every row starts with the enabled look, so a row the enable table leaves
        // alone looks like one it enables.
        SetRowEnabled(int32_t(id), true);
        // Measured after the text is set, so that a long translation widens the pane.
        w = std::max(w, label->Width() + kRowSlack);
        y = row->GetRect().bottom;
        rows.Add(row);
    }
    // The rows and separators span the pane's final width.
    for (int32_t i = 0; i < rows.count; ++i)
        if (rows[i])
            rows[i]->SetWidth(w, 0);

    y += 10;
    if (error err = root->SetSize(w, y, 0))
        return err;
    // The background is drawn once the root has its final size. A root that is not an image
    // widget, or has no image, is left as it is.
    if (auto* image = dynamic_cast<CImWidget*>(root); image && image->Image()) {
        CImage* art = CImage::CreateFromRes(kLayerInfoBackgroundID);
        if (!art)
            return kErrResourceNotFound;
        image->Decompress();
        if (error err = StretchImage9Slice(image->Image(), art, 0))
            return err;
        image->Compress();
        image->RefreshEffects(0);
    }
    return kNoErr;
}

// Makes a row or the blend button active or inactive and dims it to match. An id without a control
// is ignored, so callers need not know which commands the list held.
void CVL3LayerInfo::SetRowEnabled(int32_t id, bool enabled)
{
    CVL2Control* control = FindControl(id);
    CWidget* widget = control ? control->GetWidget() : nullptr;
    if (!widget)
        return;
    widget->SetActive(enabled ? 1 : 0);
    // The blend button is dimmed as a whole and with its own value, whereas a command row keeps
    // its own opacity and dims its children.
    if (id == kLayerInfoBlendButtonID) {
        widget->SetOpacity(enabled ? kEnabledOpacity : kBlendDisabledOpacity, 0);
        return;
    }
    for (int32_t i = 0; i < widget->GetChildCount(); ++i)
        if (CWidget* child = widget->GetChild(i))
            child->SetOpacity(enabled ? kEnabledOpacity : kDisabledOpacity, 0);
}

// Takes the index of the layer to show in arg and refreshes the pane for it. Each query stands
// alone: one that fails leaves the rows, text or bar it feeds as they were. mLayerIndex is set
// before the queries, because the message handlers and CommitName work on it from then on.
error CVL3LayerInfo::OnShowing(int32_t, int32_t, int64_t arg)
{
    for (int32_t i = 0; i < mControls.count; ++i)
        mControls[i]->ResetState();
    mLayerIndex = int32_t(arg);
    const int32_t index = mLayerIndex;
    error infoErr = kNoErr;
    const CLayerInfo info = QueryInfo(this, index, infoErr);
    int64_t count = 0;
    const error countErr = QueryDocumentTarget(kMsgLayerCount, this, MessageArg(&count));

    if (!mGroup) {
        if (!countErr) {
            // With three layers, index 2 can be deleted but not moved up, since 2 < 2 is false.
            // Index 0 can move up but not be deleted. A painting with a single layer allows
            // neither, nor flattening.
            SetRowEnabled(int32_t(kCmdFlatten), count > 1);
            SetRowEnabled(int32_t(kCmdDeleteLayer), index != 0 && count > 1);
            // Nothing is above the top layer to move past.
            SetRowEnabled(int32_t(kCmdMoveLayerUp), index < count - 1);
        }
        if (!infoErr && info.kind == kLayerKindPaint)
            SetRowEnabled(int32_t(kCmdOutOfGroup), info.groupIndex >= 0);
        int64_t current = -1;
        // Clearing is offered only when the layer shown is also the current one.
        if (!QueryDocumentTarget(kMsgCurrentLayer, this, MessageArg(&current)))
            SetRowEnabled(int32_t(kCmdClearLayer), current == index);
        bool belowPainted = false;
        if (index > 0) {
            error belowErr = kNoErr;
            const CLayerInfo below = QueryInfo(this, index - 1, belowErr);
            belowPainted = !belowErr && below.kind == kLayerKindPaint;
        }
        // Merging needs a paint layer directly below. A group's header or end marker there, or a
        // failed query, keeps the row disabled.
        SetRowEnabled(int32_t(kCmdMergeDown), index != 0 && belowPainted);
    } else {
        if (!countErr)
            SetRowEnabled(int32_t(kCmdMoveGroupUp), index < count - 1);
        sLayerLong removable{index, 0};
        if (!QueryDocumentTarget(kMsgCanRemoveLayer, this, MessageArg(&removable)))
            SetRowEnabled(int32_t(kCmdDeleteGroup), removable.value != 0);
        // Counts only the paint entries of the group, so a group holding nothing but its end
        // marker offers neither merging nor transforming.
        sGroupCountRecord painted;
        painted.index = index;
        painted.paintOnly = 1;
        if (!QueryDocumentTarget(kMsgCountGroupEntries, this, MessageArg(&painted))) {
            SetRowEnabled(int32_t(kCmdMergeGroup), painted.count > 0);
            SetRowEnabled(int32_t(kCmdTransformLayer), painted.count > 0);
        }
        sLayerFloat shown{index, 1.0f};
        // Exactly one of the two rows is enabled after this, depending on whether the group's
        // value is zero.
        if (!QueryDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown))) {
            SetRowEnabled(int32_t(kCmdHideGroup), shown.value != 0.0f);
            SetRowEnabled(int32_t(kCmdShowGroup), shown.value == 0.0f);
        }
        // A group reaching the bottom of the stack shows no blend mode.
        int32_t end = -1;
        // A group's end marker carries the header's index in groupIndex, and the header lies above
        // it. The search runs from the bottom and stops at the first match. If none is found, end
        // stays -1 and the blend button stays enabled, because only an end at 0 disables it.
        for (int32_t i = 0; !countErr && i < count && end < 0; ++i) {
            error err = kNoErr;
            const CLayerInfo entry = QueryInfo(this, i, err);
            if (!err && entry.kind == kLayerKindGroupEnd && entry.groupIndex == index)
                end = i;
        }
        SetRowEnabled(kLayerInfoBlendButtonID, end != 0);
    }

    fCString name;
    sLayerString named{index, &name};
    if (!QueryDocumentTarget(kMsgLayerName, this, MessageArg(&named))) {
        // An unnamed layer shows the placeholder, and CommitName turns that text back into an
        // empty name. mShownName must match what the field shows, or closing the pane would count
        // as an edit.
        mShownName = name.IsEmpty() ? TableText(kStrLayerPlaceholder) : name;
        SetFieldText(mShownName);
    }
    sLayerFloat opacity{index, 1.0f};
    if (!QueryDocumentTarget(kMsgLayerOpacity, this, MessageArg(&opacity)))
        ShowOpacity(RoundHalfAway(double(opacity.value) * 100.0), 0);
    sLayerLong blend{index, 0};
    if (!QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&blend)))
        ShowBlendName(uint32_t(blend.value), 0);
    return kNoErr;
}

// Runs on a hide by any route, whether key, command or click outside, so a typed name is kept
// without a separate confirmation. An unchanged name sends nothing.
error CVL3LayerInfo::OnHiding(int32_t, int32_t, int64_t)
{
    CommitName();
    return kNoErr;
}

// The whole name is selected, so typing replaces it at once.
error CVL3LayerInfo::OnShowComplete()
{
    auto* edit = dynamic_cast<CVL2TextEdit*>(FindControl(kLayerInfoNameFieldID));
    if (CTxEdWidget* text = edit ? edit->GetEditWidget() : nullptr) {
        text->SetFocus(1);
        text->SelectAll(1);
    }
    return kNoErr;
}

fCString CVL3LayerInfo::GetFieldText() const
{
    auto* edit = dynamic_cast<CVL2TextEdit*>(FindControl(kLayerInfoNameFieldID));
    CTxEdWidget* text = edit ? edit->GetEditWidget() : nullptr;
    return text ? text->String() : fCString();
}

void CVL3LayerInfo::SetFieldText(const fCString& text)
{
    auto* edit = dynamic_cast<CVL2TextEdit*>(FindControl(kLayerInfoNameFieldID));
    if (CTxEdWidget* field = edit ? edit->GetEditWidget() : nullptr)
        field->SetString(text, 1, 0);
}

// Both bars hold a text child with the same id, so the search has to start at the bar. Searching
// from the root could return the other bar's text.
fCString CVL3LayerInfo::GetBarText(int32_t barID) const
{
    CWidget* bar = mRootWidget ? mRootWidget->FindWidgetByID(barID) : nullptr;
    auto* text = bar ? dynamic_cast<CTxWidget*>(bar->FindWidgetByID(kLayerInfoBarTextID)) : nullptr;
    return text ? text->String() : fCString();
}

// Sends the field's text as the layer's name if it differs from mShownName. It can run several
// times for one edit, from a key, a loss of focus and the hide, and relies on mShownName to send
// only once. A negative layer index sends nothing.
void CVL3LayerInfo::CommitName()
{
    if (mLayerIndex < 0 || !FindControl(kLayerInfoNameFieldID))
        return;
    const fCString text = GetFieldText();
    if (text == mShownName)
        return;
    // Once sent, the text is what the pane shows: a later commit of the same text
    // (Return, then the hide) sends nothing.
    mShownName = text;
    // The placeholder stands for no name, so it is sent as an empty string rather than as the word
    // itself.
    fCString name = text == TableText(kStrLayerPlaceholder) ? fCString() : text;
    sLayerString record{mLayerIndex, &name};
    SendToDocumentTarget(kMsgLayerName, this, MessageArg(&record));
}

// Changes only what the pane shows; the document is written by the callers. Percent is a whole
// number, while the document holds a fraction from 0 to 1.
void CVL3LayerInfo::ShowOpacity(int32_t percent, int32_t redraw)
{
    CWidget* bar = mRootWidget ? mRootWidget->FindWidgetByID(kLayerInfoOpacityBarID) : nullptr;
    if (!bar)
        return;
    if (auto* text = dynamic_cast<CTxWidget*>(bar->FindWidgetByID(kLayerInfoBarTextID))) {
        fCString shown(percent);
        shown.Append(TableText(kStrPercentSuffix));
        text->SetString(shown, 1, 0);
    }
    if (CWidgetEffectGradient* fill = BarFill(bar)) {
        // At 40 percent a bar 150 wide is filled up to 60, and the effect's area from 60 to 150 is
        // invalidated below. The clamp keeps that edge inside the bar for a percent outside 0 to
        // 100.
        const int32_t filled = RoundHalfAway(double(percent) / 100.0 * bar->Width());
        fill->Refresh(0);
        // Only the filled part of the bar shows the effect.
        fill->InvalidateRect(fCRect(std::clamp(filled, 0, bar->Width()), 0, bar->Width(), bar->Height()), 0);
    }
    bar->Invalidate(redraw);
}

// The document identifies a blend mode by the text id of its name, so the value of
// kMsgBlendModeName can be looked up in the text table directly.
void CVL3LayerInfo::ShowBlendName(uint32_t nameID, int32_t redraw)
{
    CWidget* bar = mRootWidget ? mRootWidget->FindWidgetByID(kLayerInfoBlendBarID) : nullptr;
    auto* text = bar ? dynamic_cast<CTxWidget*>(bar->FindWidgetByID(kLayerInfoBarTextID)) : nullptr;
    if (!text)
        return;
    text->SetString(TableText(nameID), 1, 0);
    bar->Invalidate(redraw);
}

// Reads the leading whole number and limits it to 0 to 100: "45%" gives 45, "12.7" gives 12, "250"
// gives 100, and "-3" or "abc" gives 0. The upper limit is tested while the value is still a long,
// so that a huge number cannot wrap when narrowed.
int32_t CVL3LayerInfo::PromptPercent(const fCString& text)
{
    const char* narrow = text.ToSystemText();
    const long value = narrow ? std::strtol(narrow, nullptr, 10) : 0;
    if (value > 100)
        return 100;
    if (value <= 0)
        return 0;
    return int32_t(value);
}

// Adds the group's number of entries, from end marker to header, to the header's index. A header
// at 5 with its end at 2 spans four entries and gives 5 + 3 + 1 = 9. Without an end marker the
// index comes back unchanged.
int32_t CVL3LayerInfo::GroupMoveUpDestination(int32_t index, int32_t end)
{
    return end < 0 ? index : index + (index - end) + 1;
}

// Puts the pane's right edge at the point and the middle of the opacity section level with it. For
// a pane 200 wide with that section from 50 to 80, the point (400, 300) gives the position (200,
// 235). Without the section, the pane's own middle is used.
void CVL3LayerInfo::PlaceAtPoint(const fCPoint& point, int32_t redraw)
{
    if (!mRootWidget)
        return;
    int32_t centre = mRootWidget->Height() / 2;
    if (CWidget* section = mRootWidget->FindWidgetByID(kLayerInfoOpacitySectionID)) {
        const fCRect& rect = section->GetRect();
        centre = (rect.top + rect.bottom) / 2;
    }
    mRootWidget->SetPosition(point.x - mRootWidget->Width(), point.y - centre, redraw);
}

// Follows the mouse in a loop of its own until the button is released. The bar is updated
// throughout, but the document gets the value once, at the end. A press that never moves past
// kDragThreshold returns kNoErr and changes nothing; a finished drag returns kErrHandled, even
// when the opacity ended where it began.
error CVL3LayerInfo::DragOpacity(CVL2Control* control)
{
    if (!control || control->GetID() != kLayerInfoOpacityButtonID)
        return kNoErr;
    CWidget* widget = control->GetWidget();
    CBackdrop* backdrop = PaneHost::Backdrop();
    if (!widget || !backdrop)
        return kNoErr;
    CViewInputState& input = PaneHost::Input();
    // The widget is made modal for the length of the loop. Ticks run inside it and could alter the
    // modal stack, so it is popped afterwards only if the push succeeded and it is still on top.
    const bool pushed = backdrop->PushModal(widget) == kNoErr;
    auto local = [&] {
        fCPoint p = input.GetMousePosition();
        backdrop->ScreenToLocal(p);
        widget->RootToLocal(p);
        return p;
    };
    const fCPoint p0 = local();
    bool dragging = false;
    float v = 0.0f;
    while (input.IsButtonDown()) {
        const fCPoint p = local();
        // Only sideways movement counts. Once begun, the drag continues even if the pointer
        // returns to its starting point.
        if (!dragging && std::abs(p.x - p0.x) > kDragThreshold)
            dragging = true;
        if (dragging) {
            const int32_t width = std::max(widget->Width(), 1);
            // The value follows the pointer's place on the button, not the distance moved: x = 50
            // on a width of 200 gives 0.25. Beyond either end it stays at 0 or 1. The minimum
            // width of 1 avoids dividing by zero.
            v = std::clamp(float(p.x) / float(width), 0.0f, 1.0f);
            ShowOpacity(RoundHalfAway(double(v) * 100.0), 1);
        }
        // Lets input and drawing advance; without it the button state and the mouse position would
        // not change and the loop would not end.
        input.RunOneTick();
    }
    if (pushed && backdrop->GetTopModal() == widget)
        backdrop->PopModal();
    if (!dragging)
        return kNoErr;
    sLayerFloat record{mLayerIndex, 1.0f};
    QueryDocumentTarget(kMsgLayerOpacity, this, MessageArg(&record));
    if (record.value != v) {
        record.value = v;
        SendToDocumentTarget(kMsgLayerOpacity, this, MessageArg(&record));
    }
    return kErrHandled;
}

// Gives the sender for the commands that remove, move, merge or clear layers: the owning layer
// stack, or the pane itself when it has no owner. Receivers that compare the sender therefore see
// the stack.
fCCmdTarget* CVL3LayerInfo::StackSender()
{
    return mOwner ? mOwner : this;
}

error CVL3LayerInfo::OpenBlendPopup(CWidget* button)
{
    CVL2PopupManager* popups = PaneHost::PopupManager();
    if (!popups || !button)
        return kNoErr;
    fCPoint at(0, button->Height());
    button->LocalToRoot(at);
    // The layer's current mode is passed as the menu's checked item. If the query fails, the menu
    // opens with nothing checked.
    fCArray<int32_t> checked;
    sLayerLong blend{mLayerIndex, 0};
    if (!QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&blend)))
        checked.Add(int32_t(blend.value));
    return popups->ShowPopup(this, mGroup ? int32_t(kLayerInfoGroupBlendID) : int32_t(kBlendMenuListID),
                             mLayerIndex, at, 0, nullptr, &checked);
}

// Carries out a click on a bar button or a command row. Most commands send their message and then
// close the pane at the end. The opacity prompt and the blend menu return early and leave it open,
// because their answers still need it, and so do commands that fail with a report.
error CVL3LayerInfo::OnButtonClicked(CVL2Control* control)
{
    if (!control)
        return kNoErr;
    const int32_t index = mLayerIndex;
    auto close = [&] { Hide(0, 1, 0); };
    auto pair = [&](MessageID id, int32_t first, int32_t second) {
        // The two indices are passed as the address of a local array, so the receiver has to read
        // them before the send returns.
        int32_t values[2] = {first, second};
        return SendToDocumentTarget(id, StackSender(), MessageArg(values));
    };
    // Ids are compared unsigned because some do not fit a signed 32-bit value and are negative
    // when held in one.
    switch (uint32_t(control->GetID())) {
    case uint32_t(kLayerInfoOpacityButtonID): {
        CStringPrompt* prompt = PaneHost::StringPrompt();
        CWidget* bar = control->GetWidget() ? control->GetWidget()->GetParent() : nullptr;
        if (!prompt || !bar)
            return kNoErr;
        fCPoint centre(bar->Width() / 2, bar->Height() / 2);
        bar->LocalToRoot(centre);
        sLayerFloat opacity{index, 1.0f};
        QueryDocumentTarget(kMsgLayerOpacity, this, MessageArg(&opacity));
        fCString label = TableText(uint32_t(kLayerInfoOpacityLabelID));
        // The label's last character, its colon, is dropped before the suffix is added:
        // "Deckkraft:" becomes "Deckkraft", a space and the percent suffix.
        if (label.GetLength() > 0)
            label = label.Left(label.GetLength() - 1);
        label.Append(fCString(u" "));
        label.Append(TableText(kStrPercentSuffix));
        CStringPrompt::CStringPromptSetup setup(
            -1, centre, fCString(RoundHalfAway(double(opacity.value) * 100.0)), 1, label);
        // The typed text comes back later as kMsgStringEntered in HandleMessage, which applies it
        // to the layer shown at that time.
        prompt->Show(1, 1, MessageArg(&setup), this);
        return kNoErr;
    }
    case uint32_t(kLayerInfoBlendButtonID):
        return OpenBlendPopup(control->GetWidget());
    case kCmdHideGroup:
    case kCmdShowGroup: {
        sLayerFloat shown{index, control->GetID() == int32_t(kCmdShowGroup) ? 1.0f : 0.0f};
        SendToDocumentTarget(kMsgLayerVisible, this, MessageArg(&shown));
        break;
    }
    case kCmdDeleteLayer:
    case kCmdDeleteGroup:
        SendToDocumentTarget(kMsgRemoveLayer, StackSender(), index);
        break;
    case kCmdMoveLayerUp:
        pair(kMsgMoveLayer, index, index + 1);
        break;
    case kCmdMergeDown:
        // There is nothing below the bottom layer. The pane stays open in that case.
        if (index <= 0)
            return kNoErr;
        pair(kMsgMergeDown, index, index - 1);
        break;
    case kCmdFlatten:
        SendToDocumentTarget(kMsgFlattenLayers, this, 0);
        break;
    case kCmdPaperControls: {
        // The paper controls tell the layer stack (this pane's owner) when the
        // layer's paper changed, so that it redraws the thumbnails.
        fCCmdTarget* stack = mOwner;
        close();
        if (PaneHost::ShowPaperControls(index, stack) != kNoErr)
            ReportFailure(kStrPaperControlsFailed);
        return kNoErr;
    }
    case kCmdOutOfGroup: {
        // Above its group's header the layer leaves that group (one undo step).
        error infoErr = kNoErr;
        const CLayerInfo info = QueryInfo(this, index, infoErr);
        // For a layer at 3 in a group whose header is at 6, this sends a move from 3 to 6. A layer
        // outside a group has a negative groupIndex and sends nothing.
        if (!infoErr && info.kind == kLayerKindPaint && info.groupIndex > index)
            pair(kMsgMoveLayer, index, info.groupIndex);
        break;
    }
    case kCmdNewLayer:
        if (SendToDocumentTarget(kMsgAddLayerRequest, this, 0) != kNoErr) {
            ReportFailure(kStrLayerCommandFailed);
            return kNoErr;
        }
        break;
    case kCmdClearLayer:
        SendToDocumentTarget(kMsgClearLayer, StackSender(), index);
        break;
    case kCmdGroupNewLayer:
        // The layer manager places it under the header: an empty group's only
        // entry is its end marker, which cannot be current.
        if (SendToDocumentTarget(kMsgAddLayerInGroup, this, index) != kNoErr) {
            ReportFailure(kStrLayerCommandFailed);
            return kNoErr;
        }
        break;
    case kCmdMoveGroupUp: {
        int64_t count = 0;
        QueryDocumentTarget(kMsgLayerCount, this, MessageArg(&count));
        int32_t end = -1;
        for (int32_t i = 0; i < count && end < 0; ++i) {
            error err = kNoErr;
            const CLayerInfo entry = QueryInfo(this, i, err);
            if (!err && entry.kind == kLayerKindGroupEnd && entry.groupIndex == index)
                end = i;
        }
        // The lock lasts to the end of this case's braces, so it covers the move and is released
        // before the pane closes.
        CBlitLock lock(PaneHost::Backdrop());
        pair(kMsgMoveLayer, index, GroupMoveUpDestination(index, end));
        break;
    }
    case kCmdMergeGroup:
        SendToDocumentTarget(kMsgMergeGroup, StackSender(), index);
        break;
    case kCmdTransformLayer:
        // The pane is closed before the transform panel opens, and the return keeps close() from
        // running a second time.
        close();
        if (gMenuHost)
            gMenuHost->ShowLayerTransformPanel(index);
        return kNoErr;
    default:
        break;
    }
    close();
    return kNoErr;
}

error CVL3LayerInfo::PopupCommand(CVL2PopupMenu* level, int32_t command)
{
    if (!level)
        return kNoErr;
    // Going through uint32_t keeps a large id from being sign-extended. The id 3000000000 arrives
    // as -1294967296 and is restored to 3000000000, where a direct cast would store the negative
    // number.
    sLayerLong record{mLayerIndex, int64_t(uint32_t(command))};
    // The menu level's list id tells which setting the choice belongs to; the command itself is
    // only a text id. Other menus are not handled here.
    switch (level->GetListID()) {
    case kHeightMenuListID:
        SendToDocumentTarget(kMsgHeightCombineName, this, MessageArg(&record));
        if (CBackdrop* backdrop = PaneHost::Backdrop())
            backdrop->Invalidate(1);
        return kErrHandled;
    case kBlendMenuListID:
    case kBlendClassicListID:
    case kLayerInfoGroupBlendID:
    case kLayerInfoGroupBlendAltID:
        SendToDocumentTarget(kMsgBlendModeName, this, MessageArg(&record));
        // The bar shows what the layer now has (the pane's own message is not
        // shown back to it).
        record.value = 0;
        if (!QueryDocumentTarget(kMsgBlendModeName, this, MessageArg(&record)))
            ShowBlendName(uint32_t(record.value), 1);
        return kErrHandled;
    default:
        return kNoErr;
    }
}

error CVL3LayerInfo::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t)
{
    switch (id) {
    case kMsgLayerOpacity:
        // News about the layer's opacity matters only while the pane is visible and shows that
        // layer. OnShowing reads the value afresh anyway.
        if (const auto* record = MessageArgPointer<const sLayerFloat>(arg);
            record && IsVisible() && record->index == mLayerIndex)
            ShowOpacity(RoundHalfAway(double(record->value) * 100.0), 1);
        return kNoErr;
    case kMsgBlendModeName:
        // The pane's own changes are skipped here, because PopupCommand already queries and shows
        // the resulting mode itself.
        if (const auto* record = MessageArgPointer<const sLayerLong>(arg);
            record && IsVisible() && record->index == mLayerIndex && sender != this)
            ShowBlendName(uint32_t(record->value), 1);
        return kNoErr;
    // The sender is cast without a check here and in the two cases below, so these messages must
    // come from a control or a popup menu. The handlers accept null.
    case kMsgControlPressed:
        return DragOpacity(static_cast<CVL2Control*>(sender));
    case kMsgControlClicked:
        return OnButtonClicked(static_cast<CVL2Control*>(sender));
    case kMsgPopupChoice:
        return PopupCommand(static_cast<CVL2PopupMenu*>(sender), int32_t(arg));
    case kMsgStringEntered:
        if (const auto* text = MessageArgPointer<const fCString>(arg)) {
            sLayerFloat record{mLayerIndex, float(PromptPercent(*text)) / 100.0f};
            SendToDocumentTarget(kMsgLayerOpacity, this, MessageArg(&record));
        }
        return kNoErr;
    default:
        return kNoErr;
    }
}

// Handles keys that reach the root. Return and Escape close the pane, and setting out to the
// widget names it as the one that took the key. Other keys go to the widget's normal handling.
error CVL3LayerInfo::RootKeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* pane = static_cast<CVL3LayerInfo*>(user);
    if (pane && (key == kKeyReturn || key == kKeyEscape)) {
        out = widget;
        pane->Hide(1, 1, 0);
        return kNoErr;
    }
    return widget->OnKeyDown(out, key);
}

// Handles keys in the name field, which treats Enter like Return. Both commit the name before
// hiding, and the hide's own commit then finds nothing new to send.
error CVL3LayerInfo::OnNameKey(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    auto* pane = static_cast<CVL3LayerInfo*>(user);
    if (!pane)
        return widget->OnKeyDown(out, key);
    if (key == kKeyReturn || key == kKeyEnter) {
        out = widget;
        pane->CommitName();
        pane->Hide(1, 1, 0);
        return kNoErr;
    }
    if (key == kKeyEscape) {
        out = widget;
        // Closing without the name: the field shows the name again, so the hide
        // commits nothing.
        pane->SetFieldText(pane->mShownName);
        pane->Hide(1, 1, 0);
        return kNoErr;
    }
    return widget->OnKeyDown(out, key);
}

// A press of a mouse button outside the modal pane closes it and returns 1; anything else returns
// 0.
int32_t CVL3LayerInfo::OnRootMessage(void* user, CWidget*, MessageID id, void* a, int64_t)
{
    auto* pane = static_cast<CVL3LayerInfo*>(user);
    if (!pane)
        return 0;
    switch (id) {
    case kMsgModalLButtonOutside:
    case kMsgModalMButtonOutside:
    case kMsgModalRButtonOutside:
        pane->Hide(0, 1, 0);
        return 1;
    case kMsgFocusLost: {
        auto* edit = dynamic_cast<CVL2TextEdit*>(pane->FindControl(kLayerInfoNameFieldID));
        // Only the name field's loss of focus commits the name; the message can concern other
        // widgets too, so the one passed in a is compared first.
        if (edit && a == edit->GetEditWidget())
            pane->CommitName();
        return 0;
    }
    default:
        return 0;
    }
}
