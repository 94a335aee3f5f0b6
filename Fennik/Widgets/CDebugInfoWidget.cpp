/*
 * Runs a panel that shows one widget's properties, likely event problems and place in the tree,
 * and lets the user move to another. Setup creates the child widgets and gives those needed later
 * an ID, by which other methods find them. A list selection arrives through Broadcast and
 * refreshes the fields and warnings; a search or a quick second selection also rebuilds the list,
 * whose rows are paired with mRowWidgets. The drag loops run application ticks, during which the
 * panel can be deleted, so they watch a flag that the destructor sets.
 */
#include "Fennik/Widgets/CDebugInfoWidget.h"

#include <algorithm>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CTableWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectBorder.h"
#include "Fennik/Widgets/CWidgetEffectCutout.h"
#include "Fennik/Widgets/CWidgetEffectShadow.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "platform/EventLoop.h"

namespace {

constexpr uint32_t kFieldEntry = FourCC("txed");
constexpr uint32_t kByID = FourCC("byID");
constexpr uint32_t kByName = FourCC("byNM");
constexpr uint32_t kAssert = FourCC("Asst");
constexpr uint32_t kNote = FourCC("note");
constexpr uint32_t kTrack = FourCC("scrl");
constexpr uint32_t kGrip = FourCC("grip");
constexpr uint32_t kList = FourCC("tabl");
// Shared by the walk upward, the list and the search, so that a loop in the tree ends them instead
// of running on.
constexpr int32_t kMaxDepth = 100;
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kEscape = 27;
constexpr const char16_t* kRecursionRow = u"*** Possible recursion error: Depth greater than 100 ***";

CAppMac* AppMac()
{
    return dynamic_cast<CAppMac*>(GetAppBase());
}

// The main window's root, where searches start.
CWidget* MainRoot()
{
    CAppWindow* window = GetAppWindow();
    return window ? dynamic_cast<CWidget*>(window->GetRootWidget()) : nullptr;
}

// The ancestors of widget from its parent upward; true when the chain is longer
// than the walk allows (a loop in the tree).
bool CollectAncestors(CWidget* widget, fCArray<CWidget*>& ancestors)
{
    for (CWidget* a = widget->GetParent(); a; a = a->GetParent()) {
        // The test comes before the add, so the array can hold 101 ancestors and the next one
        // brings the true return; the caller still has those 101 to show. A failed add returns
        // false with the ancestors gathered so far.
        if (ancestors.count > kMaxDepth)
            return true;
        if (ancestors.Add(a) != kNoErr)
            return false;
    }
    return false;
}

error AttachCutout(CWidget* widget, float radius)
{
    auto* cutout = new CWidgetEffectCutout;
    if (!cutout)
        return kErrOutOfMemory;
    cutout->SetOpacity(180, 0);
    // A radius of 0 leaves the effect's own default in place.
    if (radius > 0.0f)
        cutout->SetRadius(radius, 0);
    return widget->AttachEffectLayer2(cutout, 0, 0);
}

const char16_t* TrueFalse(bool value)
{
    return value ? u" True" : u" False";
}

fCString RectText(const fCRect& r)
{
    fCString text;
    text.Format(u" ( %d, %d ),  ( %d, %d)", r.left, r.top, r.right, r.bottom);
    return text;
}

bool Inside(const fCRect& inner, const fCRect& outer)
{
    // Shared edges count as inside: a span of 0 to 100 fits a parent 100 wide, 0 to 101 doesn't.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool AncestorHasOverlayEffect(CWidget* widget)
{
    // The walk starts at the parent, so the widget's own effects don't count; one filled slot of
    // the four on an ancestor is enough.
    for (CWidget* a = widget->GetParent(); a; a = a->GetParent())
        for (uint32_t i = 0; i < 4; ++i)
            if (a->GetEffectLayer2(i))
                return true;
    return false;
}

} // namespace

CDebugInfoWidget::CDebugInfoWidget()
{
    SetID(kDebugInfoWidgetID);
    SetName(fCString(kDebugInfoWidgetName));
    SetEventMask(0xFFFFFFFFu, 0);
    SetRadius(0.0f, 0, 0);
    SetBorderColour(CPixel(0xFF000000), 0, 0);
    SetBorderWidth(2.5f, 0, 0);
    SetTitleBarHeight(25.0f, 0, 0);

    if (auto* title = new CTxWidget) {
        title->SetFontPointHeight(18.0f, 0, 0);
        title->SetColour(CPixel(0xFFE0E0FF), 0);
        title->SetString(fCString(u"Debugging Information for CWidgets"), 1, 0);
        WidgetLayoutInfo& layout = title->GetLayoutInfo();
        layout.xCentred = 1;
        layout.y = 1.0f;
        title->SetVisible(1, 0);
        // A title that couldn't be added still belongs to this constructor and is deleted here.
        // Layout is worked out only after the add, because centring needs a parent to centre in.
        if (AddChild(title, 0) != kNoErr)
            delete title;
        else
            title->RecalcLayout(0);
    }
    if (auto* shadow = new CWidgetEffectShadow) {
        shadow->SetOpacity(100, 0);
        shadow->SetOffset(fCPoint(5, 5), 0);
        AttachEffect(shadow, 0, 0);
    }
}

CDebugInfoWidget::~CDebugInfoWidget()
{
    // The flag is a local variable of a running drag loop. Setting it is how that loop learns,
    // after a tick, that it must not touch the panel again.
    if (mGoneFlag)
        *mGoneFlag = 1;
}

CPixel CDebugInfoWidget::LightColour() const
{
    const uint32_t c = uint32_t(GetColour());
    uint32_t out = c & 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        const uint32_t x = (c >> shift) & 0xFF;
        // Moves each channel 80/256 of the way towards 256: 96 becomes 96 + (160 * 80 >> 8) = 146,
        // 0 becomes 80 and 255 stays 255, so no channel runs over into the next. Alpha is copied
        // unchanged.
        out |= ((x + (((256 - x) * 80) >> 8)) & 0xFF) << shift;
    }
    return CPixel(out);
}

// ---- building ----------------------------------------------------------------------------

error CDebugInfoWidget::AddText(CWidget* parent, const fCString& text, float points, const CPixel& colour,
                                int32_t x, int32_t y, CWidget** made)
{
    auto* label = new CTxWidget;
    if (!label)
        return kErrOutOfMemory;
    label->SetFontPointHeight(points, 0, 0);
    label->SetColour(colour, 0);
    // Until AddChild succeeds the label belongs to this method, so both failures delete it, and
    // made is written only on success.
    if (error err = label->SetString(text, 1, 0)) {
        delete label;
        return err;
    }
    label->SetPosition(x, y, 0);
    label->SetVisible(1, 0);
    if (error err = parent->AddChild(label, 0)) {
        delete label;
        return err;
    }
    if (made)
        *made = label;
    return kNoErr;
}

error CDebugInfoWidget::AddButton(uint32_t id, const char16_t* label, int32_t x, int32_t y)
{
    auto* button = new CCoWidget;
    if (!button)
        return kErrOutOfMemory;
    button->SetID(int32_t(id));
    button->SetOpaqueBlit(1);
    button->SetColour(LightColour(), 0);
    button->SetSize(50, 15, 0);
    button->SetPosition(x, y, 0);
    button->SetVisible(1, 0);
    button->SetEventMask(kWidgetEventLButton, 0);
    if (error err = AddChild(button, 0)) {
        delete button;
        return err;
    }
    CWidget* text = nullptr;
    // The button is a child of the panel by now, so a failure from here on returns without
    // deleting it.
    if (error err = AddText(button, fCString(label), 12.0f, CPixel(0xFFFFFFFF), 0, 0, &text))
        return err;
    text->GetLayoutInfo().xCentred = 1;
    text->RecalcLayout(0);
    // Clicks fall through the label to the button.
    text->SetActive(0);
    if (auto* border = new CWidgetEffectBorder)
        button->AttachEffectLayer2(border, 0, 0);
    if (auto* shadow = new CWidgetEffectShadow) {
        shadow->SetRadius(2.0f, 0);
        shadow->SetOffset(fCPoint(2, 2), 0);
        shadow->SetOpacity(160, 0);
        button->AttachEffect(shadow, 0, 0);
    }
    // The panel goes along as user, which ButtonProc casts straight back to CDebugInfoWidget
    // without a check.
    button->SetLButtonDownProc(ButtonProc, this);
    return kNoErr;
}

error CDebugInfoWidget::AddField(const char16_t* label, uint32_t id, int32_t labelX, int32_t valueX, int32_t right,
                                 int32_t y)
{
    if (error err = AddText(this, fCString(label), 12.0f, CPixel(0xFF000000), labelX, y, nullptr))
        return err;
    auto* value = new CTxWidget;
    if (!value)
        return kErrOutOfMemory;
    // This ID is what SetFieldText later looks for; the label beside the value has none because it
    // doesn't change.
    value->SetID(int32_t(id));
    value->SetFontPointHeight(12.0f, 0, 0);
    value->SetAutoSizeImage(0);
    value->SetPosition(valueX, y, 0);
    // In a narrow panel right can fall below valueX; the width then becomes 1 instead of negative.
    value->SetSize(std::max(1, right - valueX), 15, 0);
    value->SetVisible(1, 0);
    if (error err = AddChild(value, 0)) {
        delete value;
        return err;
    }
    value->SetOpaqueBlit(1);
    // The error is held back so that opaque blit goes off again whether or not the cutout could be
    // attached.
    error err = AttachCutout(value, 1.7f);
    value->SetOpaqueBlit(0);
    return err;
}

error CDebugInfoWidget::Setup(CWidget* target)
{
    // The positions below are worked out from the panel's size at this moment, so it has to be
    // sized before Setup is called.
    const int32_t W = Width();
    const int32_t H = Height();
    const int32_t T = W / 3;
    const int32_t M = W / 2;

    if (error err = AddText(this, fCString(u"Find Widget:"), 12.0f, CPixel(0xFF000000), 10, 30, nullptr))
        return err;
    auto* entry = new CTxEdWidget;
    if (!entry)
        return kErrOutOfMemory;
    entry->SetID(int32_t(kFieldEntry));
    entry->SetFontPointHeight(12.0f, 0, 0);
    entry->SetColour(LightColour(), 0);
    entry->SetOpaqueBlit(1);
    // Typed into: it takes presses, keys and the caret's heartbeat, and the focus.
    entry->SetEventMask(kWidgetEventKey | kWidgetEventHeartbeat | kWidgetEventMouseMove | kWidgetEventLButton, 0);
    entry->SetCanGetFocus(1);
    // It has no picture of its own: its whole rectangle takes presses.
    entry->SetOpaqueThreshold(0);
    entry->SetPosition(100, 30, 0);
    // The entry ends at W - 210, which leaves 10 before the By ID button at W - 200.
    entry->SetSize(std::max(1, W - 310), 15, 0);
    entry->SetVisible(1, 0);
    if (error err = AddChild(entry, 0)) {
        delete entry;
        return err;
    }
    if (error err = AttachCutout(entry, 0.0f))
        return err;

    if (error err = AddButton(kByID, u"By ID", W - 200, 30))
        return err;
    if (error err = AddButton(kByName, u"Name", W - 140, 30))
        return err;
    if (error err = AddButton(kAssert, u"Assert", W - 60, 30))
        return err;

    struct sField
    {
        const char16_t* label;
        const char* id;
        int32_t labelX, valueX, right, y;
    };
    // Three columns with values 74 wide: at W = 600, T is 200 and the values span 106 to 180, 306
    // to 380 and 516 to 590.
    const int32_t aL = 10, aV = T - 94, aR = T - 20;
    const int32_t bL = T + 20, bV = 2 * T - 94, bR = 2 * T - 20;
    const int32_t cL = 2 * T + 20, cV = W - 84, cR = W - 10;
    const sField fields[] = {
        {u"Resource Name:", "name", aL, 130, W - 10, 55},
        {u"Resource ID:", "rsid", aL, 130, M + 60, 72},
        {u"Widget Type:", "wgty", M + 120, W - 84, W - 10, 72},
        {u"E Key:", "evky", aL, aV, aR, 97},
        {u"E Timer:", "evtm", bL, bV, bR, 97},
        {u"E Heart:", "evhb", cL, cV, cR, 97},
        {u"E L Button:", "evbl", aL, aV, aR, 114},
        {u"E M Button:", "evbm", bL, bV, bR, 114},
        {u"E R Button:", "evbr", cL, cV, cR, 114},
        {u"E Mouse Move:", "evmm", aL, aV, aR, 131},
        {u"E Message:", "evms", bL, bV, bR, 131},
        {u"RenderProc:", "rend", cL, cV, cR, 131},
        {u"Visible:", "flvs", aL, aV, aR, 156},
        {u"Stay In Parent:", "flip", bL, bV, bR, 156},
        {u"Can Get Focus:", "flgf", cL, cV, cR, 156},
        {u"Active:", "flac", aL, aV, aR, 173},
        {u"Prop Opacity:", "flpo", bL, bV, bR, 173},
        {u"Opaque Blit:", "flob", cL, cV, cR, 173},
        {u"Opacity:", "inop", aL, aV, aR, 190},
        {u"Opac Thresh:", "inot", bL, bV, bR, 190},
        {u"Direct Blit:", "fldb", cL, cV, cR, 190},
        {u"Client Area:", "crpr", aL, 90, M - 20, 215},
        {u"Area Backdrop:", "crbk", M + 10, M + 100, W - 10, 215},
    };
    for (const sField& f : fields) {
        // Packs the four letters with the first one highest, so "name" becomes 0x6E616D65. The
        // result has to equal the FourCC that ShowWidgetInfo uses for the same field, or its text
        // finds no widget to go to.
        const uint32_t id = (uint32_t(uint8_t(f.id[0])) << 24) | (uint32_t(uint8_t(f.id[1])) << 16) |
                            (uint32_t(uint8_t(f.id[2])) << 8) | uint32_t(uint8_t(f.id[3]));
        if (error err = AddField(f.label, id, f.labelX, f.valueX, f.right, f.y))
            return err;
    }

    auto* note = new CTxWidget;
    if (!note)
        return kErrOutOfMemory;
    note->SetID(int32_t(kNote));
    note->SetFontPointHeight(12.0f, 0, 0);
    note->SetColour(CPixel(0xFFFF0000), 0);
    note->SetWordWrap(1, 0, 0);
    note->SetAutoSizeImage(0);
    note->SetPosition(10, 240, 0);
    note->SetSize(std::max(1, W - 20), 45, 0);
    note->SetVisible(1, 0);
    if (error err = AddChild(note, 0)) {
        delete note;
        return err;
    }
    if (error err = AttachCutout(note, 0.0f))
        return err;

    // The list and its track both start at 290 and share this height, which leaves 10 free at the
    // bottom.
    const int32_t listHeight = std::max(1, H - 300);
    auto* track = new CCoWidget;
    if (!track)
        return kErrOutOfMemory;
    track->SetID(int32_t(kTrack));
    track->SetColour(CPixel(0x50606080), 0);
    track->SetSize(16, listHeight, 0);
    track->SetPosition(W - 26, 290, 0);
    track->SetVisible(1, 0);
    track->SetEventMask(0x178, 0);
    if (error err = AddChild(track, 0)) {
        delete track;
        return err;
    }
    if (error err = AttachCutout(track, 0.0f))
        return err;

    auto* list = new CTableWidget;
    if (!list)
        return kErrOutOfMemory;
    list->SetID(int32_t(kList));
    list->SetColour(CPixel(0xFF9898B8), 0);
    list->SetAltRowColour(CPixel(0xFF9898C0), 0);
    list->SetUseTextShadow(0);
    list->SetAutoSelectRow(1);
    list->SetMultiSelect(0, 0);
    list->SetEventMask(0xFFFFFFFFu, 0);
    list->SetOpaqueBlit(1);
    // The list spans 10 to W - 28, so 2 stay free before the track at W - 26.
    list->SetSize(std::max(1, W - 38), listHeight, 0);
    list->SetPosition(10, 290, 0);
    list->SetVisible(1, 0);
    if (error err = AddChild(list, 0)) {
        delete list;
        return err;
    }
    if (error err = AttachCutout(list, 0.0f))
        return err;

    auto* grip = new CCoWidget;
    if (!grip)
        return kErrOutOfMemory;
    grip->SetID(int32_t(kGrip));
    grip->SetColour(CPixel(0x706090FF), 0);
    grip->SetSize(16, listHeight, 0);
    grip->SetPosition(0, 0, 0);
    grip->SetStayInParent(1);
    grip->SetVisible(1, 0);
    // As a child of the track the grip is positioned from the track's top, and GripProc can reach
    // the panel through the track's parent.
    if (error err = track->AddChild(grip, 0)) {
        delete grip;
        return err;
    }
    // GripProc expects the list as user, where ButtonProc expects the panel.
    grip->SetLButtonDownProc(GripProc, list);

    // Set once the track and grip exist and before the first rows go in, so that a message sent
    // while the list fills finds what Broadcast looks up.
    list->mMessageTarget = this;
    if (error err = ListHierarchy(list, target))
        return err;
    Update();
    return ShowWidgetInfo(target);
}

// ---- the shown widget ----------------------------------------------------------------------

fCString CDebugInfoWidget::FormatID(int32_t id)
{
    fCString text;
    // An id of 26 reads " 26,  (0x01A)". A negative id shows its 32-bit pattern after the decimal
    // number, so -1 gives 0x0FFFFFFFF.
    text.Format(u" %d,  (0x0%X)", id, uint32_t(id));
    return text;
}

fCString CDebugInfoWidget::EventText(uint32_t mask, uint32_t bit, int32_t hasFirst, int32_t hasSecond,
                                     int32_t two)
{
    // The word tells whether the mask admits the event, and each sign after it whether a proc is
    // set, + for yes and o for no. A button event that is admitted, with a down proc but no up
    // proc, reads " True +o".
    fCString text((mask & bit) ? u" True " : u" False ");
    text += hasFirst ? u"+" : u"o";
    if (two)
        text += hasSecond ? u"+" : u"o";
    return text;
}

error CDebugInfoWidget::SetFieldText(uint32_t id, const fCString& text)
{
    auto* field = dynamic_cast<CTxWidget*>(FindChild(id));
    // A field that isn't found is skipped and counts as success.
    return field ? field->SetString(text, 0, 0) : kNoErr;
}

error CDebugInfoWidget::ShowWidgetInfo(CWidget* widget)
{
    // Recorded first, even when null, because the next search steps on from this widget.
    mShownWidget = widget;
    if (!widget)
        return kNoErr;
    const uint32_t mask = widget->GetEventMask();
    auto has = [widget](int32_t index) { return widget->GetProc(index) ? 1 : 0; };
    const uint32_t type = widget->TypeID();
    fCString typeText(u" ");
    // Takes the type apart from the top byte down, so a plain CCoWidget reads as cowg.
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        typeText += char(uint8_t(type >> shift));

    fCString flipText = TrueFalse(widget->GetStayInParent());
    fCString blitText = TrueFalse(widget->GetBlitOnMove());
    // Three stars draw the eye to a doubtful value; here it is blitting on move under an ancestor
    // that has an overlay effect.
    if (widget->GetBlitOnMove() && AncestorHasOverlayEffect(widget))
        blitText += u"  ***";

    const fCRect rect = widget->GetRect();
    fCString area = RectText(rect);
    CWidget* parent = widget->GetParent();
    // The rectangle is in the parent's coordinates, so it is held against an area that starts at
    // 0, 0. A child reaching 110 in a parent 100 wide gets the stars; a widget without a parent is
    // not tested.
    if (parent && !Inside(rect, fCRect(0, 0, parent->Width(), parent->Height())))
        area += u"   ***";
    fCRect inRoot = rect;
    // LocalToRoot starts from the widget's own coordinates, so the rectangle has to be brought out
    // of the parent's first.
    widget->ParentToLocal(inRoot);
    widget->LocalToRoot(inRoot);
    fCString rootArea = RectText(inRoot);
    CWidget* mainRoot = MainRoot();
    if (parent && mainRoot && !Inside(inRoot, mainRoot->GetRect()))
        rootArea += u"   ***";
    fCString opacity, threshold;
    opacity.Format(u" %d", widget->GetOpacity());
    threshold.Format(u" %d", widget->GetOpaqueThreshold());

    // The texts are all gathered from the widget before the first field is changed.
    const struct
    {
        uint32_t id;
        fCString text;
    } values[] = {
        {FourCC("name"), fCString(u" ") + widget->GetName()},
        {FourCC("rsid"), FormatID(widget->GetID())},
        {FourCC("wgty"), typeText},
        {FourCC("evky"), EventText(mask, kWidgetEventKey, has(eKeyDownProc), has(eKeyUpProc), 1)},
        {FourCC("evtm"), EventText(mask, kWidgetEventTimer, has(eTimerProc), 0, 0)},
        {FourCC("evhb"), EventText(mask, kWidgetEventHeartbeat, has(eHeartbeatProc), 0, 0)},
        {FourCC("evbl"), EventText(mask, kWidgetEventLButton, has(eLButtonDownProc), has(eLButtonUpProc), 1)},
        {FourCC("evbm"), EventText(mask, kWidgetEventMButton, has(eMButtonDownProc), has(eMButtonUpProc), 1)},
        {FourCC("evbr"), EventText(mask, kWidgetEventRButton, has(eRButtonDownProc), has(eRButtonUpProc), 1)},
        {FourCC("evmm"), EventText(mask, kWidgetEventMouseMove, has(eMouseMoveProc), 0, 0)},
        {FourCC("evms"), EventText(mask, kWidgetEventMessage, has(eMessageProc), 0, 0)},
        {FourCC("rend"), fCString(u"   ") + (has(eRenderProc) ? u"+" : u"o")},
        {FourCC("flvs"), TrueFalse(widget->IsVisible())},
        {FourCC("flip"), flipText},
        {FourCC("flgf"), TrueFalse(widget->CanGetFocus())},
        {FourCC("flac"), TrueFalse(widget->IsActive())},
        {FourCC("flpo"), TrueFalse(widget->GetPropagateOpacity())},
        {FourCC("flob"), TrueFalse(widget->GetOpaqueBlit())},
        {FourCC("inop"), opacity},
        {FourCC("inot"), threshold},
        {FourCC("fldb"), blitText},
        {FourCC("crpr"), area},
        {FourCC("crbk"), rootArea},
    };
    for (const auto& v : values)
        if (error err = SetFieldText(v.id, v.text))
            return err;
    if (error err = ShowWarnings(widget))
        return err;
    Update();
    return kNoErr;
}

fCString CDebugInfoWidget::CheckAncestor(CWidget* ancestor, CWidget* widget)
{
    // Collects the complaints first; the heading that names the ancestor is built only when there
    // are some, so an ancestor without complaints adds nothing to the note.
    fCString found;
    if (!ancestor->IsVisible())
        found += u"Not visible.  ";
    if (!ancestor->IsActive())
        found += u"Not Active.  ";
    if (!ancestor->CanGetFocus())
        found += u"Can't get focus.  ";
    if (ancestor->GetOpacity() < 40)
        found += u"Opacity < 40  ";
    if (ancestor->GetOpaqueThreshold() > 200)
        found += u"OpaqueThreshold > 200  ";
    if (ancestor->TypeID() == kWidgetTypeID && widget->GetOpaqueThreshold() == 0)
        found += u"CWidget may need OpaqueThreshold > 0  ";
    static const struct
    {
        uint32_t bit;
        const char16_t* text;
    } kBits[] = {
        {kWidgetEventKey, u"eKeyEvent False.   "},
        {kWidgetEventTimer, u"eTimerEvent False.   "},
        {kWidgetEventHeartbeat, u"eHeartbeatEvent False.   "},
        {kWidgetEventMouseMove, u"eMouseMoveEvent False.   "},
        {kWidgetEventLButton, u"eLButtonEvent False.   "},
        {kWidgetEventMButton, u"eMButtonEvent False.   "},
        {kWidgetEventRButton, u"eRButtonEvent False.   "},
        {kWidgetEventMessage, u"eMessageEvent False.   "},
    };
    const uint32_t own = widget->GetEventMask();
    const uint32_t theirs = ancestor->GetEventMask();
    // An event is named only when the widget wants it and the ancestor refuses it. A widget with
    // the key and timer bits under an ancestor with just the timer bit gets the key text alone.
    for (const auto& b : kBits)
        if ((own & b.bit) && !(theirs & b.bit))
            found += b.text;
    if (found.IsEmpty())
        return found;
    fCString line(u"Warning: \"");
    line += ancestor->GetName();
    line += u"\"  - ID = ";
    line += FormatID(ancestor->GetID());
    line += u" : ";
    line += found;
    line += u"   ";
    return line;
}

fCString CDebugInfoWidget::WarningsText(CWidget* widget) const
{
    fCString text;
    if (!widget)
        return text;
    fCArray<CWidget*> ancestors;
    if (CollectAncestors(widget, ancestors))
        text += u"*** Possible recursion error: Depth greater than 100 ***   ";
    // A widget that takes no events gets no warnings about itself, but its ancestors are checked
    // all the same. The limits are strict: opacity 39 warns and 40 doesn't, threshold 201 warns
    // and 200 doesn't.
    if (widget->GetEventMask() != 0) {
        if (!widget->IsVisible())
            text += u"Warning: Not visible.   ";
        if (!widget->IsActive())
            text += u"Warning: Not Active.   ";
        if (!widget->CanGetFocus())
            text += u"Warning: Can't get focus.   ";
        if (widget->GetOpacity() < 40)
            text += u"Warning: Opacity < 40   ";
        if (widget->GetOpaqueThreshold() > 200)
            text += u"Warning: OpaqueThreshold > 200   ";
        if (widget->TypeID() == kWidgetTypeID && widget->GetOpaqueThreshold() == 0)
            text += u"Warning: CWidget may need OpaqueThreshold > 0   ";
    }
    // The array runs from the parent upward, so counting down names the outermost ancestor first.
    for (int32_t i = ancestors.count - 1; i >= 0; --i)
        text += CheckAncestor(ancestors[i], widget);
    return text;
}

error CDebugInfoWidget::ShowWarnings(CWidget* widget)
{
    auto* note = dynamic_cast<CTxWidget*>(FindChild(kNote));
    if (!widget || !note)
        return kNoErr;
    // An empty text is set as well, which wipes the warnings of the widget shown before.
    return note->SetString(WarningsText(widget), 0, 0);
}

// ---- the list --------------------------------------------------------------------------------

CWidget* CDebugInfoWidget::RowWidget(int32_t row) const
{
    auto* list = dynamic_cast<CTableWidget*>(const_cast<CDebugInfoWidget*>(this)->FindChild(kList));
    if (!list || row < 0 || row >= list->GetRowCount())
        return nullptr;
    // The row's ID, not its number, is the index into mRowWidgets. Recursion rows and forgotten
    // widgets hold null there, so callers must expect null even for a row that exists.
    const uint32_t index = list->GetRowID(row);
    return index < uint32_t(mRowWidgets.count) ? mRowWidgets[int32_t(index)] : nullptr;
}

error CDebugInfoWidget::AddRow(CTableWidget* list, const fCString& text, CWidget* widget)
{
    if (error err = list->AddRow(0))
        return err;
    const int32_t row = list->GetRowCount() - 1;
    if (error err = mRowWidgets.Add(widget))
        return err;
    // The ID is the place of the entry just added, so the third row gets 2. This holds only while
    // the rows and mRowWidgets are emptied together, as ListHierarchy does.
    list->SetRowID(row, uint32_t(mRowWidgets.count - 1));
    return list->SetCellText(row, 0, text, 0);
}

error CDebugInfoWidget::ListHierarchy(CTableWidget* list, CWidget* widget)
{
    if (!list)
        return kNoErr;
    list->DeleteAllRows(0);
    mRowWidgets.RemoveAll();
    if (!widget)
        return kNoErr;
    fCArray<CWidget*> ancestors;
    // The message row comes before the ancestors and stands for no widget, so selecting it does
    // nothing.
    if (CollectAncestors(widget, ancestors))
        if (error err = AddRow(list, fCString(kRecursionRow), nullptr))
            return err;
    fCString prefix;
    auto rowText = [](const fCString& lead, CWidget* w) {
        fCString text = lead;
        text += u"\"";
        text += w->GetName();
        text += u"\"  - ID = ";
        text += FormatID(w->GetID());
        return text;
    };
    // Each level moves in by three spaces: a widget with two ancestors stands six spaces in, and
    // its children start with those six followed by " : ".
    for (int32_t i = ancestors.count - 1; i >= 0; --i) {
        if (error err = AddRow(list, rowText(prefix, ancestors[i]), ancestors[i]))
            return err;
        prefix += u"   ";
    }
    if (error err = AddRow(list, rowText(prefix, widget), widget))
        return err;
    // The last row is the widget's own only until its children are added, so it is selected now;
    // scrolling to it waits until the rows are complete.
    list->SelectRow(list->GetRowCount() - 1, 0);
    prefix += u" : ";
    // The panel leaves itself out, so its own labels and buttons don't fill the list when its
    // parent is shown.
    for (int32_t i = 0; i < widget->GetChildCount(); ++i)
        if (CWidget* child = widget->GetChild(i); child && child != this)
            ListSubtree(list, child, prefix, 1);
    list->ScrollRowIntoView(list->GetNextSelectedRow(0), 0);
    list->Invalidate(1);
    return kNoErr;
}

void CDebugInfoWidget::ListSubtree(CTableWidget* list, CWidget* widget, const fCString& prefix, int32_t depth)
{
    // Children of the chosen widget come in at depth 1, so 100 levels are listed; one deeper gives
    // a message row and ends the branch.
    if (depth > kMaxDepth) {
        AddRow(list, fCString(kRecursionRow), nullptr);
        return;
    }
    fCString text = prefix;
    text += u"\"";
    text += widget->GetName();
    text += u"\"  - ID = ";
    text += FormatID(widget->GetID());
    // A row that can't be added drops this branch alone, and the caller goes on with the next
    // sibling.
    if (AddRow(list, text, widget) != kNoErr)
        return;
    fCString inner = prefix;
    inner += u" : ";
    for (int32_t i = 0; i < widget->GetChildCount(); ++i)
        if (CWidget* child = widget->GetChild(i); child && child != this)
            ListSubtree(list, child, inner, depth + 1);
}

// ---- searching -------------------------------------------------------------------------------

void CDebugInfoWidget::SearchFrom(CWidget* widget, int32_t number, const fCString& upper, int32_t byName,
                                  int32_t depth)
{
    // A depth-first walk, parent before children, steered by mSearchState. In kSearching the shown
    // widget hasn't been met and nothing is tested; in kPastShown each widget reached is tested;
    // kFound and kStopped end the recursion on all its levels. The panel and what it contains are
    // passed over.
    if (widget == this || mSearchState == kFound || mSearchState == kStopped)
        return;
    auto matches = [&](CWidget* w) {
        if (!byName)
            return w->GetID() == number;
        // An empty text or name matches nothing. Otherwise a part of the name is enough and case
        // is ignored, so "but" finds "Main Button"; the caller has already put upper into
        // capitals.
        if (upper.IsEmpty() || w->GetName().IsEmpty())
            return false;
        fCString name = w->GetName();
        name.MakeUpper();
        return name.Find(0, upper) >= 0;
    };
    if (widget == mShownWidget) {
        // The first meeting starts the testing with the widget after this one, so a repeated
        // search steps on from the present match. A meeting in kPastShown means the walk has come
        // full circle, and the shown widget itself is the last candidate.
        if (mSearchState == kSearching)
            mSearchState = kPastShown;
        else if (mSearchState == kPastShown) {
            mSearchState = matches(widget) ? kFound : kStopped;
            return;
        }
    } else if (mSearchState == kPastShown && matches(widget)) {
        mShownWidget = widget;
        mSearchState = kFound;
        return;
    }
    // Too deep a branch ends the whole search, not just the branch, and Find then reports a miss.
    if (depth > kMaxDepth) {
        mSearchState = kStopped;
        return;
    }
    for (int32_t i = 0; i < widget->GetChildCount(); ++i) {
        if (CWidget* child = widget->GetChild(i))
            SearchFrom(child, number, upper, byName, depth + 1);
        if (mSearchState == kFound || mSearchState == kStopped)
            return;
    }
}

error CDebugInfoWidget::Find(const fCString& text, int32_t byName)
{
    fCString upper = text;
    const int32_t number = byName ? 0 : text.ToLong();
    if (byName)
        upper.MakeUpper();
    CWidget* root = MainRoot();
    if (!root)
        root = GetRootWidget();
    mSearchState = kSearching;
    SearchFrom(root, number, upper, byName, 0);
    // The second pass covers what lies before the shown widget. In the order A, B, C with B shown
    // and only A matching, the first pass tests C and the second finds A. If the shown widget is
    // null or not in the tree, the first pass tests nothing and the second starts testing at the
    // root.
    if (mSearchState == kSearching || mSearchState == kPastShown) {
        mSearchState = kPastShown;
        SearchFrom(root, number, upper, byName, 0);
    }
    if (mSearchState == kFound) {
        if (error err = ListHierarchy(dynamic_cast<CTableWidget*>(FindChild(kList)), mShownWidget))
            return err;
        Update();
        return ShowWidgetInfo(mShownWidget);
    }
    fCString message = byName ? upper : text;
    message += u" : Cant find that widget in the hierarchy.";
    // A miss is told to the user here and returned as success.
    ShowStandardAlert(message, fCString(u"Message"));
    return kNoErr;
}

error CDebugInfoWidget::FindByID(const fCString& text)
{
    return Find(text, 0);
}

error CDebugInfoWidget::FindByName(const fCString& text)
{
    return Find(text, 1);
}

error CDebugInfoWidget::ButtonProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* panel = static_cast<CDebugInfoWidget*>(user);
    auto* entry = dynamic_cast<CTxEdWidget*>(panel->FindChild(kFieldEntry));
    if (!entry)
        return kNoErr;
    const uint32_t id = uint32_t(widget->GetID());
    // The search may alert and run ticks: the button is reported before it starts.
    out = widget;
    if (id == kByID)
        return panel->FindByID(entry->String());
    if (id == kByName)
        return panel->FindByName(entry->String());
    return kNoErr;
}

// ---- messages, keys and dragging ---------------------------------------------------------------

error CDebugInfoWidget::Broadcast(MessageID id, void* sender, int64_t)
{
    switch (uint32_t(id)) {
    case kMsgTableRowsChanged:
    case kMsgTableScrolled: {
        auto* list = static_cast<CTableWidget*>(sender);
        CWidget* track = FindChild(kTrack);
        CWidget* grip = FindChild(kGrip);
        // The sender is only compared at this point, so a message from a table other than the
        // panel's own list is dropped before a method is called on it.
        if (!list || !track || !grip || list != FindChild(kList))
            return kNoErr;
        if (uint32_t(id) == kMsgTableRowsChanged) {
            // The thumb is kept at 10 or more so that it can still be grabbed. One as long as the
            // track means there is nothing to scroll, and the track drops to opacity 80.
            const int32_t thumb = std::max(10, list->ScrollThumbSize(track->Height()));
            grip->SetSize(grip->Width(), thumb, 0);
            track->SetOpacity(thumb < track->Height() ? 255 : 80, 0);
        }
        // Follows the resize, because the position is worked out from the grip's present height.
        grip->SetPosition(0, list->ScrollThumbPos(track->Height(), grip->Height()), 1);
        return kNoErr;
    }
    case kMsgTableSelectionChanged: {
        auto* list = dynamic_cast<CTableWidget*>(FindChild(kList));
        if (!list)
            return kNoErr;
        CWidget* widget = RowWidget(list->GetNextSelectedRow(0));
        if (!widget)
            return kNoErr;
        // The same widget chosen again within 500 ms becomes the new centre of the list. The
        // pointer was taken out of mRowWidgets beforehand, since ListHierarchy empties that array.
        if (widget == mLastClickedRow && mClickTimer.GetElapsed() < kDoubleClickMs)
            if (error err = ListHierarchy(list, widget))
                return err;
        error err = ShowWidgetInfo(widget);
        mLastClickedRow = widget;
        // Restarted at the end, so the next selection is measured from here.
        mClickTimer.Reset();
        return err;
    }
    case kMsgModalLButtonOutside:
        Close();
        // Taken: the panel is gone, nothing may offer it more.
        return 1;
    default:
        return kNoErr;
    }
}

void CDebugInfoWidget::Close()
{
    auto* root = dynamic_cast<CBackdrop*>(GetRootWidget());
    // Without a CBackdrop as root, or when the panel is itself the root, it stays open.
    if (!root || static_cast<CWidget*>(root) == this)
        return;
    // Taken off the modal stack before it is deleted, so the root isn't left with a dead panel on
    // top.
    if (root->GetTopModal() == this)
        root->PopModal();
    // Deletes the object this method runs on, so neither the rest of it nor a caller may use a
    // member afterwards.
    if (CWidget* parent = GetParent())
        parent->DeleteChild(this, 1);
}

error CDebugInfoWidget::OnKeyDown(CWidget*& out, int32_t key)
{
    if (key != kEscape) {
        out = this;
        return kNoErr;
    }
    // Fetched while the panel still exists, because it can't be asked for its root after Close.
    CWidget* root = GetRootWidget();
    Close();
    // The panel is gone: the root stands for it.
    out = root;
    return kNoErr;
}

error CDebugInfoWidget::OnLButtonDown(CWidget*& out, fCPoint&)
{
    CAppMac* app = AppMac();
    CWidget* root = GetRootWidget();
    out = this;
    if (!app)
        return kNoErr;
    int32_t gone = 0;
    // From here mGoneFlag points into this stack frame, so it has to be cleared before the method
    // returns with the panel alive.
    mGoneFlag = &gone;
    fCPoint last = app->GetMousePosition();
    while (app->IsPrimaryButtonDown()) {
        const fCPoint mouse = app->GetMousePosition();
        // The panel moves by the distance since the last step: the mouse going from 200, 100 to
        // 206, 97 shifts it by 6, -3.
        if (mouse != last) {
            OffsetPosition(mouse.x - last.x, mouse.y - last.y, 1);
            last = mouse;
        }
        app->RunOneTick();
        // A tick can close the panel. From then on only local variables are used, and the root
        // read before the loop is reported in its place.
        if (gone) {
            out = root;
            return kNoErr;
        }
        platform::WaitForEvents(10);
    }
    mGoneFlag = nullptr;
    return kNoErr;
}

error CDebugInfoWidget::GripProc(void* user, CWidget* widget, CWidget*& out, fCPoint&)
{
    auto* list = static_cast<CTableWidget*>(user);
    CWidget* track = widget->GetParent();
    auto* panel = track ? dynamic_cast<CDebugInfoWidget*>(track->GetParent()) : nullptr;
    CAppMac* app = AppMac();
    out = widget;
    if (!panel || !app)
        return kNoErr;
    CWidget* root = panel->GetRootWidget();
    int32_t gone = 0;
    // A loop further out may already be watching the panel; its flag is kept so that it can be
    // passed the news or put back.
    int32_t* outer = panel->mGoneFlag;
    panel->mGoneFlag = &gone;
    error err = kNoErr;
    {
        // The block ends before the gone test, so the cursors are released whichever way the loop
        // was left.
        CHideAllCursors hidden;
        const fCPoint start = app->GetMousePosition();
        const int32_t startY = widget->GetRect().top;
        fCPoint last = start;
        while (app->IsPrimaryButtonDown()) {
            const fCPoint mouse = app->GetMousePosition();
            if (mouse != last) {
                last = mouse;
                // Measured from the press and not from the last step, so rounding can't add up: a
                // grip top of 40, pressed at 300 with the mouse now at 325, asks for 65. The loop
                // doesn't move the grip itself; Broadcast places it when the list reports a
                // scroll.
                err = list->VScrollToThumb(track->Height(), widget->Height(),
                                           fCPoint(0, startY + mouse.y - start.y), 1);
                if (err)
                    break;
            }
            app->RunOneTick();
            if (gone)
                break;
            platform::WaitForEvents(10);
        }
    }
    if (gone) {
        // The destructor set only this loop's flag, so the outer loop has to be told here. The
        // grip, track and list belonged to the panel and aren't touched any more.
        if (outer)
            *outer = 1;
        out = root;
        return err;
    }
    // Reached after a scroll error too, so the outer flag is back in place before the local one
    // goes out of scope.
    panel->mGoneFlag = outer;
    list->SetFocus(1);
    return err;
}

void CDebugInfoWidget::ForgetSubtree(const CWidget* gone)
{
    // Has to run while the widgets still exist, because IsDescendantOf is called on the held
    // pointers themselves.
    auto inSubtree = [gone](const CWidget* w) { return w && (w == gone || w->IsDescendantOf(gone)); };
    if (inSubtree(mShownWidget))
        mShownWidget = nullptr;
    if (inSubtree(mLastClickedRow))
        mLastClickedRow = nullptr;
    // Entries turn null instead of being removed: the row IDs are indexes into this array, and a
    // removal would shift the later ones onto the wrong widgets.
    for (int32_t i = 0; i < mRowWidgets.count; ++i)
        if (inSubtree(mRowWidgets[i]))
            mRowWidgets[i] = nullptr;
}
