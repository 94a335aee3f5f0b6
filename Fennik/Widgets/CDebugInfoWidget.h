#pragma once

#include <cstdint>

#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Widgets/CRoRectWidget.h"

class CTableWidget;

constexpr int32_t kDebugInfoWidgetID = int32_t(FourCC("_Db_"));
constexpr const char16_t* kDebugInfoWidgetName = u"CBackdrop Info Widget for Debugging.";

// A developer's panel inside a window's tree, opened about the widget under the
// mouse (CBackdrop::InspectWidget): the widget's identity, event switches, flags,
// opacity and areas; in red, why it may get no events (its own state and each
// ancestor's); its ancestors and subtree in a list where any row can be inspected;
// and a search of the window's tree by id or by name. Escape or a click outside
// closes it.
//
// The panel never keeps a pointer to a widget that has left the tree: the root tells
// it (ForgetSubtree) and every record naming the subtree is cleared.
class CDebugInfoWidget : public CRoRectWidget
{
public:
    // What a search came to.
    enum eSearchState : int32_t
    {
        kSearching,   // the shown widget not met yet
        kPastShown,   // past the shown widget: the next match wins
        kFound,       // a match (or the shown widget again) is shown
        kStopped,     // no match, or the tree is too deep
    };

    CDebugInfoWidget();
    ~CDebugInfoWidget() override;

    // Builds the fields, buttons, warning note and list at the panel's size, then
    // lists and shows target. kErrOutOfMemory when a child cannot be made.
    error Setup(CWidget* target);
    // Shows widget's properties and warnings (nothing more for null); it becomes the
    // starting point of the next search.
    error ShowWidgetInfo(CWidget* widget);
    error ShowWarnings(CWidget* widget);
    // The ancestors of widget, widget itself (selected) and its subtree.
    error ListHierarchy(CTableWidget* list, CWidget* widget);
    // From the shown widget on, round the tree once; an alert when nothing matches.
    error FindByID(const fCString& text);
    error FindByName(const fCString& text);

    static error ButtonProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error GripProc(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    error Broadcast(MessageID id, void* sender, int64_t arg) override;
    error OnKeyDown(CWidget*& out, int32_t key) override;
    error OnLButtonDown(CWidget*& out, fCPoint& point) override;

    // Clears every record that names gone or a widget below it.
    void ForgetSubtree(const CWidget* gone);

    CWidget* GetShownWidget() const { return mShownWidget; }
    int32_t GetSearchState() const { return mSearchState; }
    // The widget a list row stands for; null for a recursion row or one forgotten.
    CWidget* RowWidget(int32_t row) const;

    // The reports, also for tests.
    static fCString FormatID(int32_t id);
    static fCString EventText(uint32_t mask, uint32_t bit, int32_t hasFirst, int32_t hasSecond, int32_t two);
    fCString WarningsText(CWidget* widget) const;
    static fCString CheckAncestor(CWidget* ancestor, CWidget* widget);

private:
    error AddButton(uint32_t id, const char16_t* label, int32_t x, int32_t y);
    error AddField(const char16_t* label, uint32_t id, int32_t labelX, int32_t valueX, int32_t right, int32_t y);
    error AddText(CWidget* parent, const fCString& text, float points, const CPixel& colour, int32_t x,
                  int32_t y, CWidget** made);
    void ListSubtree(CTableWidget* list, CWidget* widget, const fCString& prefix, int32_t depth);
    error AddRow(CTableWidget* list, const fCString& text, CWidget* widget);
    error Find(const fCString& text, int32_t byName);
    void SearchFrom(CWidget* widget, int32_t number, const fCString& upper, int32_t byName, int32_t depth);
    error SetFieldText(uint32_t id, const fCString& text);
    // Pops the root's modal stack and has the root delete the panel.
    void Close();
    CWidget* FindChild(uint32_t id) { return FindWidgetByID(int32_t(id)); }
    CPixel LightColour() const;

    CWidget* mShownWidget = nullptr;      // not owned
    int32_t mSearchState = kSearching;
    CWidget* mLastClickedRow = nullptr;   // not owned
    CTimer mClickTimer;
    fCArray<CWidget*> mRowWidgets;        // a list row's id is its index here
    int32_t* mGoneFlag = nullptr;         // set by the destructor for a running drag
};
