#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCResourceObject.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Images/CRegion.h"
#include "Fennik/Widgets/WidgetLayoutInfo.h"
#include "Fennik/Widgets/WidgetMessages.h"

class CImage;
class CImage8;
class CResourceIndex;
class CWidget;
class CWidgetEffectBase;
class fCMemFile;
class fCStream;

// The event mask: a widget takes an event kind, and passes it to its children, only
// while its bit is set; a widget receives a kind only when it and every ancestor
// have the bit.
enum : uint32_t
{
    kWidgetEventKey = 0x1,
    kWidgetEventTimer = 0x2,
    kWidgetEventHeartbeat = 0x4,
    kWidgetEventMouseMove = 0x8,
    kWidgetEventLButton = 0x10,
    kWidgetEventMButton = 0x20,
    kWidgetEventRButton = 0x40,
    kWidgetEventMessage = 0x80, // set in every new widget
    kWidgetEventWheel = 0x100,
    kWidgetEventCaptured = 0x200,
};

// The entries of the handler table, the index of GetProc.
enum eWidgetProc : int32_t
{
    eKeyDownProc,
    eKeyUpProc,
    eTimerProc,
    eHeartbeatProc,
    eMouseMoveProc,
    eLButtonDownProc,
    eLButtonUpProc,
    eMButtonDownProc,
    eMButtonUpProc,
    eRButtonDownProc,
    eRButtonUpProc,
    eMessageProc,
    eRenderProc,
    eMouseWheelProc,
    eCapturedEventProc,
    kWidgetProcCount
};

constexpr uint32_t kWidgetTypeID = FourCC("wdgt");

// Event procedures: plain functions that replace a widget's virtual handler for one
// event kind. Each receives its user argument (pointer-sized, so a pane can pass
// itself) and the widget first. A handler that takes an event stores a widget,
// normally its own, into out; a non-zero error ends the dispatch.
using WidgetKeyProc = error (*)(void* user, CWidget* widget, CWidget*& out, int32_t key);
using WidgetTimerProc = error (*)(void* user, CWidget* widget, CWidget*& out, int32_t word);
using WidgetHeartbeatProc = error (*)(void* user, CWidget* widget);
using WidgetPointerProc = error (*)(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
using WidgetWheelProc = error (*)(void* user, CWidget* widget, CWidget*& out, fCPoint& point, fCPoint amount);
// Answers non-zero when it has answered the message; a carries the sender or the
// widget concerned, b the argument (a number or a whole pointer).
using WidgetMessageProc = int32_t (*)(void* user, CWidget* widget, MessageID id, void* a, int64_t b);
using WidgetRenderProc = error (*)(void* user, CWidget* widget, const fCRect& rect, CImage* image,
                                   int32_t opacity);
using WidgetCapturedProc = error (*)(void* user, CWidget* widget, CWidget*& out, fCPoint& point, int64_t data,
                                     int32_t phase);
// Any of the above, as the handler table holds it.
using WidgetProc = void (*)();

// The node of every widget tree. Children are owned and kept in an array whose index
// 0 is the front: drawn last, offered pointer, key, timer and message events first;
// the heartbeat reaches the last child first. A widget holds its rectangle in its
// parent's coordinates and the layout parameters it is computed from, an event mask
// with a table of event procedures, a focus link, up to twelve effects in three
// layers, eight user words and eight owned user objects.
//
// A widget in a tree is deleted through its parent's delete operations, or with its
// parent; when a widget leaves a tree (deleted or detached), the focus links of its
// ancestors and its root's records that lead into its subtree are cleared.
class CWidget : public fCResourceObject
{
public:
    CWidget();
    ~CWidget() override;

    // ---- default event handlers: each does nothing and answers 0 -----------------------
    virtual error OnKeyDown(CWidget*& out, int32_t key);
    virtual error OnKeyUp(CWidget*& out, int32_t key);
    virtual error OnTimer(CWidget*& out, int32_t word);
    virtual error OnHeartbeat();
    virtual error OnMouseMove(CWidget*& out, fCPoint& point);
    virtual error OnLButtonDown(CWidget*& out, fCPoint& point);
    virtual error OnLButtonUp(CWidget*& out, fCPoint& point);
    virtual error OnMButtonDown(CWidget*& out, fCPoint& point);
    virtual error OnMButtonUp(CWidget*& out, fCPoint& point);
    virtual error OnMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point);
    virtual error OnRButtonDown(CWidget*& out, fCPoint& point);
    virtual error OnRButtonUp(CWidget*& out, fCPoint& point);
    virtual error OnCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase);

    // Offers a message to the widget (its message proc, else Broadcast), then to each
    // child from index 0, depth first; the first non-zero answer, else 0.
    virtual int32_t DispatchMessage(MessageID id, void* a, int64_t b);

    // ---- event procedures: each stores its entry and sets its event bit ------------------
    virtual void SetKeyDownProc(WidgetKeyProc proc, void* user);
    virtual void SetKeyUpProc(WidgetKeyProc proc, void* user);
    virtual void SetTimerProc(WidgetTimerProc proc, void* user);
    virtual void SetHeartbeatProc(WidgetHeartbeatProc proc, void* user);
    virtual void SetMouseMoveProc(WidgetPointerProc proc, void* user);
    virtual void SetLButtonDownProc(WidgetPointerProc proc, void* user);
    virtual void SetLButtonUpProc(WidgetPointerProc proc, void* user);
    virtual void SetMButtonDownProc(WidgetPointerProc proc, void* user);
    virtual void SetMButtonUpProc(WidgetPointerProc proc, void* user);
    virtual void SetRButtonDownProc(WidgetPointerProc proc, void* user);
    virtual void SetRButtonUpProc(WidgetPointerProc proc, void* user);
    virtual void SetMessageProc(WidgetMessageProc proc, void* user);
    // Only stores: the render callback has no event bit.
    virtual void SetRenderProc(WidgetRenderProc proc, void* user);
    virtual void SetMouseWheelProc(WidgetWheelProc proc, void* user);
    virtual void SetCapturedEventProc(WidgetCapturedProc proc, void* user);
    // The proc of entry 0-14; null when empty or for another index.
    virtual WidgetProc GetProc(int32_t index) const;

    // The recursive forms: nothing here or below when this widget lacks the event's
    // bit; otherwise its own setter (unless skipSelf) and then every child's
    // recursive setter with skipSelf 0.
    virtual void SetKeyDownProcRecursive(WidgetKeyProc proc, void* user, int32_t skipSelf);
    virtual void SetKeyUpProcRecursive(WidgetKeyProc proc, void* user, int32_t skipSelf);
    virtual void SetTimerProcRecursive(WidgetTimerProc proc, void* user, int32_t skipSelf);
    virtual void SetHeartbeatProcRecursive(WidgetHeartbeatProc proc, void* user, int32_t skipSelf);
    virtual void SetMouseMoveProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetLButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetLButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetMButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetMButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetRButtonDownProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetRButtonUpProcRecursive(WidgetPointerProc proc, void* user, int32_t skipSelf);
    virtual void SetMessageProcRecursive(WidgetMessageProc proc, void* user, int32_t skipSelf);
    virtual void SetMouseWheelProcRecursive(WidgetWheelProc proc, void* user, int32_t skipSelf);
    virtual void SetCapturedEventProcRecursive(WidgetCapturedProc proc, void* user, int32_t skipSelf);

    // ORs bits into the mask and, with withAncestors, into every ancestor's.
    virtual void SetEventMask(uint32_t bits, int32_t withAncestors);
    // Clears bits of this widget's own mask only.
    virtual void ClearEventMask(uint32_t bits) { mEventMask &= ~bits; }
    virtual uint32_t GetEventMask() const { return mEventMask; }

    // ---- opacity flags -----------------------------------------------------------------
    virtual void SetPropagateOpacity(int32_t flag, int32_t update);
    virtual int32_t GetPropagateOpacity() const { return mPropagateOpacity; }

    virtual uint32_t TypeID() const { return kWidgetTypeID; }

    // ---- user data and user objects: index 0-7 ----------------------------------------
    // Deletes the eight user objects.
    virtual void ReleaseUserObjects();
    // 1 when stored; 0 and nothing stored for an index above 7.
    virtual int32_t SetUserData(uint32_t index, int32_t word);
    virtual int32_t GetUserData(uint32_t index) const { return index < 8 ? mUserData[index] : 0; }
    // The widget owns the object; one already in the slot is not deleted.
    virtual int32_t SetUserObject(uint32_t index, fCCmdTarget* object);
    virtual fCCmdTarget* GetUserObject(uint32_t index) const
    {
        return index < 8 ? mUserObjects[index] : nullptr;
    }

    // ---- size and flags ----------------------------------------------------------------
    virtual error SetSize(int32_t width, int32_t height, int32_t update);
    virtual error SetSize(const fCPoint& size, int32_t update) { return SetSize(size.x, size.y, update); }
    virtual error SetWidth(int32_t width, int32_t update);
    virtual error SetHeight(int32_t height, int32_t update);
    virtual void SetVisible(int32_t visible, int32_t update);
    // Only stores: an inactive subtree is drawn but takes no events and no focus.
    virtual void SetActive(int32_t active) { mActive = active; }
    virtual void SetOpacity(int32_t opacity, int32_t update);
    virtual void SetStayInParent(int32_t flag) { mStayInParent = flag; }
    virtual void SetOpaqueThreshold(int32_t threshold) { mOpaqueThreshold = threshold; }
    virtual void SetOpaqueBlit(int32_t flag) { mOpaqueBlit = flag; }
    // A visible widget that moves without a size change then moves its pixels by copying.
    virtual void SetBlitOnMove(int32_t flag) { mBlitOnMove = flag; }
    virtual void SetCanGetFocus(int32_t flag) { mCanGetFocus = flag; }
    virtual int32_t IsVisible() const { return mVisible; }
    virtual int32_t IsActive() const { return mActive; }
    virtual int32_t GetOpacity() const { return mOpacity; }
    virtual int32_t Width() const { return mRect.right - mRect.left; }
    virtual int32_t Height() const { return mRect.bottom - mRect.top; }
    virtual int32_t GetOpaqueThreshold() const { return mOpaqueThreshold; }
    virtual int32_t GetOpaqueBlit() const { return mOpaqueBlit; }
    virtual int32_t GetBlitOnMove() const { return mBlitOnMove; }
    virtual int32_t CanGetFocus() const { return mCanGetFocus; }
    virtual int32_t GetStayInParent() const { return mStayInParent; }
    // The layout parameters, for reading and writing; call RecalcLayout after a change.
    virtual WidgetLayoutInfo& GetLayoutInfo() { return mLayout; }
    // The topmost ancestor, or this widget when it has none.
    virtual CWidget* GetRootWidget();

    // ---- opaque region: local rectangles declared opaque, and the rest of the drawn bounds
    virtual error AddOpaqueRect(const fCRect& rect);
    virtual error RemoveOpaqueRect(const fCRect& rect);
    virtual void ClearOpaqueRegion();

    // ---- position and layout -----------------------------------------------------------
    virtual error SetPosition(int32_t x, int32_t y, int32_t update);
    virtual error SetPosition(const fCPoint& position, int32_t update)
    {
        return SetPosition(position.x, position.y, update);
    }
    virtual error SetXPosition(int32_t x, int32_t update);
    virtual error SetYPosition(int32_t y, int32_t update);
    virtual error OffsetPosition(int32_t dx, int32_t dy, int32_t update);
    virtual error OffsetPosition(const fCPoint& offset, int32_t update)
    {
        return OffsetPosition(offset.x, offset.y, update);
    }
    // Computes the widget rectangle from the layout parameters and the parent's size.
    virtual error RecalcLayout(int32_t update);

    // ---- the tree ----------------------------------------------------------------------
    // Inserts the child at index 0 (the front) and lays it out: 0, 5 when the array
    // cannot grow (nothing changed), or the child's layout error (the child stays).
    virtual error AddChild(CWidget* child, int32_t update);
    // This widget or the first descendant, depth first from index 0, with that id or
    // name; a widget without a name never matches a name.
    virtual CWidget* FindWidgetByName(fCString name);
    virtual CWidget* FindWidgetByID(int32_t id);
    // The child's index, or -1.
    virtual int32_t IndexOfChild(const CWidget* child) const;

    // ---- focus -------------------------------------------------------------------------
    virtual CWidget* GetFocusChild() const { return mFocusChild; }
    // Makes this widget the focused one when it is visible and active.
    virtual void SetFocus(int32_t notify);
    virtual void ActivateFocus(int32_t notify) { SetFocus(notify); }

    virtual int32_t GetChildCount() const { return mChildren.count; }
    // The child at index, or null outside 0 to count - 1.
    virtual CWidget* GetChild(int32_t index) const;
    // The delete operations remove a child, delete it and invalidate where it was;
    // the detach operations only remove it and hand it to the caller. All answer 0
    // and do nothing but the requested update when no child matches.
    virtual error DeleteChild(CWidget* child, int32_t update);
    virtual error DeleteChildAt(int32_t index, int32_t update);
    virtual error DeleteChildByName(const fCString& name, int32_t update);
    virtual error DeleteChildByID(int32_t id, int32_t update);
    virtual error DeleteAllChildren(int32_t update);
    virtual error DetachChild(CWidget* child, int32_t update);
    virtual error DetachChildAt(int32_t index, int32_t update);

    // The deepest visible, active widget of the subtree under a local point whose
    // OpaquePixel accepts it, or null.
    virtual CWidget* GetWidgetAt(fCPoint& point);
    // 1 plus the children's counts: the widgets of the subtree.
    virtual int32_t CountWidgets() const;

    // ---- coordinate conversions, in place ----------------------------------------------
    virtual void LocalToParent(fCPoint& point) const;
    virtual void LocalToParent(fCRect& rect) const;
    virtual void ParentToLocal(fCPoint& point) const;
    virtual void ParentToLocal(fCRect& rect) const;
    virtual void ScreenToLocal(fCPoint& point) const;
    virtual void ScreenToLocal(fCRect& rect) const;
    virtual void LocalToScreen(fCPoint& point) const;
    virtual void LocalToScreen(fCRect& rect) const;
    virtual void RootToLocal(fCPoint& point) const;
    virtual void RootToLocal(fCRect& rect) const;
    virtual void LocalToRoot(fCPoint& point) const;
    virtual void LocalToRoot(fCRect& rect) const;

    // ---- drawing hooks and invalidation ------------------------------------------------
    // The widget's own drawing; a plain widget draws nothing.
    virtual error Render(const fCRect& rect, CImage* image, int32_t opacity);
    // The per-widget hook of the preparation pass; nothing here.
    virtual error PreRender(const fCRect& rect, CImage* image, int32_t opacity);
    // Adds the visible part of a local rectangle to the root's dirty region.
    virtual void InvalidateRect(const fCRect& rect, int32_t update);
    virtual void InvalidateParentRect(const fCRect& rect, int32_t update);
    virtual void InvalidateLocalRect(const fCRect& rect, int32_t update);
    // The widget with its effects.
    virtual void Invalidate(int32_t update);
    // The widget rectangle without its effects.
    virtual void InvalidateContent(int32_t update);
    // Climbs to the root, whose update copies its dirty region to the window.
    virtual void Update();
    // Moves the pixels of a parent-coordinate rectangle so that its top-left lands on to.
    virtual error ScrollRect(const fCRect& rect, const fCPoint& to);
    virtual error ScrollRegion(const CRegion& region, const fCPoint& offset);
    virtual error BlitRegion(const CRegion& region, const fCPoint& offset);

    // Whether a local point counts as a hit: here, whether the opaque threshold is set.
    virtual int32_t OpaquePixel(fCPoint& point);
    // The hit test of the captured pointer event.
    virtual int32_t PointInShape(fCPoint& point) { return OpaquePixel(point); }
    // Writes the widget's coverage into an image of its size; a plain widget writes nothing.
    virtual error GetAlpha(CImage8* image);

    // ---- effects: three layers of four entries (0 under the content, 1 over it, 2 over the children)
    // Adds the drawn bounds of the visible widgets in front of this one, moved by offset.
    virtual error GetObscuringRegion(CRegion& region, const fCPoint& offset);
    // Attaches an owned effect at entry 0-3 (6 for another), deleting the one there.
    virtual error AttachEffect(CWidgetEffectBase* effect, int32_t entry, int32_t update);
    virtual error AttachEffectLayer1(CWidgetEffectBase* effect, int32_t entry, int32_t update);
    virtual error AttachEffectLayer2(CWidgetEffectBase* effect, int32_t entry, int32_t update);
    virtual error UpdateEffect(CWidgetEffectBase* effect, int32_t update);
    virtual error UpdateAllEffects();
    // Tells every effect of the subtree that an area (parent coordinates) of a widget changed.
    virtual error NotifyEffectsOfChange(CWidget* changed, const fCRect& rect);
    virtual void UpdateEffectBounds();
    virtual void RemoveAllEffects();
    virtual void DeleteEffect(int32_t entry);
    virtual void DeleteEffectLayer1(int32_t entry);
    virtual void DeleteEffectLayer2(int32_t entry);
    // The effect at entry 0-3 of a layer; null for another entry.
    virtual CWidgetEffectBase* GetEffect(uint32_t entry) const { return EffectAt(0, entry); }
    virtual CWidgetEffectBase* GetEffectLayer1(uint32_t entry) const { return EffectAt(1, entry); }
    virtual CWidgetEffectBase* GetEffectLayer2(uint32_t entry) const { return EffectAt(2, entry); }
    // The first effect of that type here, else in the nearest ancestor that has one.
    virtual CWidgetEffectBase* FindEffect(uint32_t type);

    // ---- ancestors: from the parent upward, the widget itself never counts ----------------
    virtual int32_t HasAncestorNamed(const fCString& name) const;
    virtual int32_t HasAncestorWithID(int32_t id) const;
    virtual int32_t IsDescendantOf(const CWidget* widget) const;
    virtual CWidget* FindAncestorByName(const fCString& name) const;
    virtual CWidget* FindAncestorByID(int32_t id) const;

    // Whether the widget lies on the root's focus path.
    virtual int32_t HasFocus();
    // Deletes every child without invalidating anything.
    virtual void DestroyChildren();
    // Stores the parent; nothing else.
    virtual void SetParent(CWidget* parent) { mParent = parent; }
    CWidget* GetParent() const { return mParent; }
    // Records the focus path: the path child becomes the focus child and the parent
    // is told, up to the root; nothing while hidden or inactive.
    virtual void SetFocusChild(CWidget* pathChild, CWidget* focused, int32_t notify);

    // Told after the size changed, before the children are laid out again.
    virtual error OnSize();
    // Told at the end of a layout that changed the rectangle.
    virtual error OnRectChanged();

    // Invalidates the drawn bounds; a plain widget only what its effects, opaque
    // region and children can show.
    virtual void InvalidateSelf(int32_t update);
    virtual void InvalidateVisibleParts(const fCRect& rect, int32_t update);

    // ---- dispatchers: each answers 0 or the first error -----------------------------
    // Keys go down the focus path and bubble back up until one handler claims them.
    virtual error DispatchKeyDown(CWidget*& out, int32_t key);
    virtual error DispatchKeyUp(CWidget*& out, int32_t key);
    // Every child from the front until one claims, then this widget.
    virtual error DispatchTimer(CWidget*& out, int32_t word);
    // Every child from the back, then this widget; stops when the main window goes.
    virtual error DispatchHeartbeat();
    // Pointer events take a point in the parent's coordinates; the first claiming child wins.
    virtual error DispatchMouseMove(CWidget*& out, fCPoint& point);
    virtual error DispatchLButtonDown(CWidget*& out, fCPoint& point);
    virtual error DispatchLButtonUp(CWidget*& out, fCPoint& point);
    virtual error DispatchMButtonDown(CWidget*& out, fCPoint& point);
    virtual error DispatchMButtonUp(CWidget*& out, fCPoint& point);
    virtual error DispatchMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point);
    virtual error DispatchRButtonDown(CWidget*& out, fCPoint& point);
    virtual error DispatchRButtonUp(CWidget*& out, fCPoint& point);
    // Sets result to the deepest visible, active widget under a parent-coordinate point
    // whose OpaquePixel accepts it; leaves it alone when there is none.
    virtual void FindWidgetAtPoint(CWidget*& result, fCPoint& point);
    // Phase 0 goes by point and makes the claiming widget the captured one; every
    // later phase reaches the captured widget wherever the pointer is.
    virtual error DispatchCapturedEvent(CWidget*& out, fCPoint& point, int64_t data, int32_t phase);
    // The content step of drawing: the render proc when set, else Render.
    virtual error DrawContent(const fCRect& rect, CImage* image, int32_t opacity);

    // ---- drawing: the image's origin is moved to each widget's top-left for the time
    // of its drawing and is always put back; opacities are 0-255 ---------------------------
    // Draws the subtree inside a parent-coordinate rectangle: layer-0 effects, content,
    // layer-1 effects, the children from the back (index 0 lands on top), layer-2 effects.
    virtual error Draw(const fCRect& rect, CImage* image, int32_t opacity);
    // Draws, front to back, only what opaque widgets and opaque regions make final,
    // and reports that area in covered (local coordinates; the caller empties it).
    virtual error DrawOpaque(const fCRect& rect, CImage* image, int32_t opacity, fCRect& covered);
    // Children start, start - 1, ... 0, then the layer-2 effects (rect local).
    virtual error DrawChildrenFrom(const fCRect& rect, CImage* image, int32_t opacity, int32_t start);
    // Draws a widget's subtree inside rect (its parent's coordinates) by the occluding
    // road, falling back to Draw for what no opaque widget covers.
    virtual error DrawWidgetInto(const fCRect& rect, CWidget* widget, CImage* image);
    virtual error DrawEffects(const fCRect& rect, CImage* image, int32_t opacity);
    virtual error DrawEffectsLayer1(const fCRect& rect, CImage* image, int32_t opacity);
    virtual error DrawEffectsLayer2(const fCRect& rect, CImage* image, int32_t opacity);
    // Draws the effects of one layer inside a local rectangle, outside their hidden regions.
    virtual error RenderEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                                int32_t opacity);
    // The preparation pass that runs over a rectangle before it is drawn; walks like Draw.
    virtual error PreDrawPass(const fCRect& rect, CImage* image, int32_t opacity);
    virtual error PreRenderEffects(CWidgetEffectBase* const layer[4], const fCRect& rect, CImage* image,
                                   int32_t opacity);

    // ---- reordering within the parent: none can fail --------------------------------
    void BringToFront(int32_t update);
    void SendToBack(int32_t update);
    void MoveChildToFront(int32_t index, int32_t update);
    void MoveChildToBack(int32_t index, int32_t update);
    // Places a child directly before (in front of) or after (behind) another child.
    void MoveChildInFront(CWidget* child, CWidget* reference, int32_t update);
    void MoveChildBehind(CWidget* child, CWidget* reference, int32_t update);

    const fCRect& GetRect() const { return mRect; }
    const fCRect& GetDrawnBounds() const { return mDrawnBounds; }
    const CRegion& GetOpaqueRegion() const { return mOpaqueRegion; }
    const CRegion& GetSeeThroughRegion() const { return mSeeThroughRegion; }

    // The process-wide captured widget of the captured pointer event, or null.
    static CWidget* GetCapturedWidget() { return sCapturedWidget; }

    // ---- layout data: a widget read from its resource chunk ---------------------------
    // The record of one reading of a widget data block, handed to every chunk parser
    // and then to ConstructHierarchy: the children that 'hier' lists, type codes and
    // names in step (index i of one belongs to index i of the other).
    class CWidgetDataHolder : public fCBaseObject
    {
    public:
        CWidgetDataHolder() = default;
        virtual ~CWidgetDataHolder();
        CWidgetDataHolder(const CWidgetDataHolder&) = delete;
        CWidgetDataHolder& operator=(const CWidgetDataHolder&) = delete;

        fCArray<uint32_t> hierarchyTypes;
        fCArray<fCString> hierarchyNames;
    };

    // A new plain widget loaded from the 'wdgt' chunk of that id or name; null on failure.
    static CWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                   CResourceIndex* index = nullptr);
    // Finds the chunk whose type is this widget's type code and reads it with ReadData.
    // A null stream, or the application's own, means the application's resource file.
    virtual error GetFromRes(int32_t id, fCStream* stream, CResourceIndex* index);
    virtual error GetFromRes(const fCString& name, fCStream* stream, CResourceIndex* index);
    // Reads one widget data block from the stream's position, then builds its children.
    virtual error ReadData(fCStream* stream);
    // The base tags; anything else is "Unrecognised chunk in widget." and 6.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);
    // Builds the children that 'hier' listed, each added at the front, so the last
    // listed ends at index 0.
    virtual error ConstructHierarchy(CWidgetDataHolder* holder, fCStream* stream);

protected:
    // Fills the mask's part that the widget covers, from (0, 0); nothing for a mask
    // without plain pixels; 5 when it cannot be locked.
    error FillAlphaMask(CImage8* mask, uint8_t value) const;
    // Whether the widget is a plain container ('wdgt'), which draws nothing itself.
    bool IsPlain() const { return TypeID() == kWidgetTypeID; }
    fCPoint Position() const { return {mRect.left, mRect.top}; }
    // Sets the visible flag alone, with no invalidation: a widget resized and moved
    // while the flag is held at 0 redraws nothing (its caller invalidates what changed).
    void SetVisibleFlag(int32_t visible) { mVisible = visible; }
    // Whether a parent-coordinate point lies in the widget rectangle, edges included.
    bool ContainsPoint(const fCPoint& p) const { return mRect.Contains(p); }
    // Grows the rectangle at its right and bottom without a layout, so that the next
    // layout sees a changed size and calls OnSize (a sub-pixel move redraws this way).
    void GrowRect(int32_t dx, int32_t dy)
    {
        mRect.right += dx;
        mRect.bottom += dy;
    }

private:
    friend class CBackdrop;

    struct sProcEntry
    {
        WidgetProc proc = nullptr;
        void* user = nullptr;
    };

    void StoreProc(int32_t index, WidgetProc proc, void* user);
    template <typename Proc>
    Proc ProcAt(int32_t index) const
    {
        return reinterpret_cast<Proc>(mProcs[index].proc);
    }
    template <typename Proc>
    void SetProcRecursive(void (CWidget::*setter)(Proc, void*),
                          void (CWidget::*recursive)(Proc, void*, int32_t), uint32_t bit, Proc proc,
                          void* user, int32_t skipSelf);
    static void ClearCapturedWidget() { sCapturedWidget = nullptr; }
    // Whether the widget takes an event kind at all: visible, active and with the bit.
    bool TakesEvent(uint32_t bit) const { return mVisible && mActive && (mEventMask & bit); }
    error DispatchKey(int32_t procIndex, error (CWidget::*dispatch)(CWidget*&, int32_t),
                      error (CWidget::*handler)(CWidget*&, int32_t), CWidget*& out, int32_t key);
    template <typename ChildCall, typename OwnCall>
    error DispatchByPoint(uint32_t bit, CWidget*& out, fCPoint& point, ChildCall child, OwnCall own,
                          bool givesFocus);
    error DispatchPointer(int32_t procIndex, error (CWidget::*dispatch)(CWidget*&, fCPoint&),
                          error (CWidget::*handler)(CWidget*&, fCPoint&), CWidget*& out, fCPoint& point);

    // Shows a child that was added or moved: invalidates it, then updates when asked.
    void ShowChangedChild(CWidget* child, int32_t update);
    // Takes the child at index out of the array, clearing the focus links and the root's
    // records that lead into its subtree; the caller deletes or keeps it.
    CWidget* RemoveChildAt(int32_t index);
    void TakeOutChild(int32_t index, bool deleteIt, int32_t update);
    void MoveChild(int32_t from, int32_t to, int32_t update);
    void PlaceChildBeside(CWidget* child, CWidget* reference, int32_t behind, int32_t update);
    error LayOutResized(int32_t update);
    // Invalidates the widget after a change of visibility or opacity.
    void ShowVisibilityChange();

    // GetChild without the virtual call, for the drawing loops.
    CWidget* ChildAt(int32_t index) const
    {
        return index >= 0 && index < mChildren.count ? mChildren.data[index] : nullptr;
    }
    CWidgetEffectBase* EffectAt(int32_t layer, uint32_t entry) const
    {
        return entry < 4 ? mEffects[layer][entry] : nullptr;
    }
    template <typename EffectStep, typename ContentStep, typename ChildStep>
    error WalkDraw(const fCRect& rect, CImage* image, int32_t opacity, EffectStep step, ContentStep content,
                   ChildStep child);
    error AttachEffectToLayer(int32_t layer, CWidgetEffectBase* effect, int32_t entry, int32_t update);
    void DeleteEffectOfLayer(int32_t layer, int32_t entry);

    int32_t mUserData[8] = {};
    fCCmdTarget* mUserObjects[8] = {};
    sProcEntry mProcs[kWidgetProcCount];
    uint32_t mEventMask = kWidgetEventMessage;
    fCRect mRect;
    fCRect mDrawnBounds;
    fCArray<CWidget*> mChildren;
    CWidget* mParent = nullptr;
    int32_t mStayInParent = 0;
    int32_t mCanGetFocus = 1;
    int32_t mVisible = 0;
    int32_t mActive = 1;
    CWidget* mFocusChild = nullptr;
    int32_t mModalHeartbeat = 0; // set by the window root's modal push
    int32_t mOpacity = 255;
    int32_t mOpaqueThreshold = 0;
    int32_t mPropagateOpacity = 1;
    int32_t mOpaqueBlit = 0;
    int32_t mBlitOnMove = 0;
    int32_t mOpaquePass = 0; // set while DrawOpaque draws an opaque rectangle: no re-entry
    CWidgetEffectBase* mEffects[3][4] = {};
    WidgetLayoutInfo mLayout;
    CRegion mOpaqueRegion;
    CRegion mSeeThroughRegion;

    // The widget that claimed the last phase 0 of a captured pointer event: one per
    // process, cleared when that widget is deleted.
    static inline CWidget* sCapturedWidget = nullptr;
};
