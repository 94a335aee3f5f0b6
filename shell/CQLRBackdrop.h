#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "shell/InterfaceHosts.h"
#include "stencils/CVL3FrisketManager.h"
#include "tools/CVL2CursorManager.h"

class CQLRBackbone;
class CVL2MenuBar;
class CVL2PopupManager;
class fCFRef;

// Widget ids of the main window's layout that the root keeps.
enum : int32_t
{
    kCanvasViewID = 5,
    kHideNoticeID = 3,
    kLayerNoticeID = 11,
};

// The root widget of the main window and the interface target: it builds the
// interface (the canvas view, the notices, the cursor manager), handles the
// interface messages and passes every one on to the receivers it owns, and carries
// the document commands (CQLRBackdropDocuments.cpp). Main thread only.
class CQLRBackdrop : public CBackdrop
{
public:
    static constexpr int32_t kStartToolID = 4900;

    CQLRBackdrop();
    ~CQLRBackdrop() override;

    // Initialises the controller, finds the canvas view (kErrResourceNotFound
    // without it or a notice) and makes it fill the window, attaches the canvas and
    // its input there, makes the menu bar (a window without menus when the resources
    // hold none), fills the document type and selects the start tool.
    error SetupInterface() override;
    // The canvas view keeps filling the window: it takes the root's new size, and the
    // canvas keeps its placement inside it.
    error SetSize(int32_t width, int32_t height, int32_t update) override;
    using CBackdrop::SetSize;
    // The interface root's own messages, then the forwarding to its receivers.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // ---- document commands ----
    // Each answers 0 when it ended (cancelled, done, or its error shown) or the error
    // it could not show. skipPrompt 1: the painting's changes are not asked about.
    error NewPainting(int32_t skipPrompt);
    error OpenPainting(const fCString* file, int32_t skipPrompt);
    error SavePainting(int32_t saveAs, const fCString* file, int32_t flag);
    error ExportImage();
    error OpenImageAsPainting(int32_t skipPrompt);
    error LoadTracingImage();

    CVL2CursorManager& GetCursorManager() { return mCursorManager; }
    // Whether panes show and hide with a transition (on at first).
    int32_t AreTransitionsEnabled() const { return mTransitionsEnabled; }
    void SetTransitionsEnabled(int32_t enabled) { mTransitionsEnabled = enabled; }
    // The modal panes shown: adds delta, answers the new count.
    int32_t ChangeModalCount(int32_t delta) { return mModalCount += delta; }
    int32_t GetModalCount() const { return mModalCount; }
    // The in-window menu bar pane, which owns the window's menu bar; null when the
    // resources hold no menus.
    CVL2MenuBar* GetMenuBar() const { return mMenuBar; }
    // The window's popup menus; null when their layer could not be made.
    CVL2PopupManager* GetPopupManager() const { return mPopupManager; }
    CWidget* GetCanvasView() const { return mCanvasView; }
    CVL3FrisketManager& GetFrisketManager() { return mFrisketManager; }
    // A ruler in mode 1 at a point of the stencils' view ((-1, -1): the manager's
    // choice, (-2, -2): the pointer), recorded for undo unless it is laid at the
    // pointer (the placing drag records it); null when none was made.
    CFrisketWidget* AddFrisketAt(const fCPoint& place);
    // The guide mask of the stencils: window-sized, remade with the window.
    CImage8& GetStencilMask() { return mStencilMask; }
    const fCFTypeList::sCustomFileType& GetDocumentType() const { return mDocumentType; }
    int32_t IsCommandPending() const { return mCommandPending; }
    // The controller this root works with (the document target when it is one).
    CQLRBackbone* GetBackbone() const;
    // The name proposed for a painting's file: the project's name with the document
    // extension.
    fCString ProposedDocumentName(const fCString& projectName) const;

private:
    // The save prompt's answers resume the command that raised it.
    error AskToSave(int64_t reason);
    error SaveAnswer(int32_t reason);
    error DontSaveAnswer(int32_t reason);
    void Quit();
    // The painting's modified flag, through the controller; its error when the query
    // fails.
    error QueryModified(int32_t& modified);
    void UpdateWindowTitle();
    // Forwards the message to every receiver the root owns.
    void ForwardToReceivers(MessageID id, void* sender, int64_t arg, int32_t perform);
    // Remakes the stencils' guide mask at the canvas view's size, empty.
    void MakeStencilMask();
    // The document type list of the open and save dialogs: the painting document only.
    error MakeDocumentTypeList(fCFTypeList& list) const;

    CVL2CursorManager mCursorManager;
    CVL3FrisketManager mFrisketManager;
    CImage8 mStencilMask;
    CBackdropMenuHost mMenuHost{*this};
    CBackdropPaneHost mPaneHost{*this};
    int32_t mTransitionsEnabled = 1;
    int32_t mModalCount = 0;
    CVL2MenuBar* mMenuBar = nullptr;
    CVL2PopupManager* mPopupManager = nullptr;
    fCFTypeList::sCustomFileType mDocumentType;
    fCString mPendingOpen;
    CWidget* mCanvasView = nullptr;
    CWidget* mHideNotice = nullptr;
    CWidget* mLayerNotice = nullptr;
    int32_t mCommandPending = 0;
    int32_t mSavedModified = 0;
    int32_t mTabletInput = 1;
    int32_t mCanvasViewOption = 0;
    fCArray<int32_t> mWordList;
};
