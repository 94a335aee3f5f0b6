#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fCPoint.h"
#include "panes/CVL2Pane.h"

class CWidget;

enum : int32_t
{
    kAboutPaneID = 1100,
    kAboutPictureID = 1101,   // the program's picture, left of the centre
    kAboutHiddenID = 15,      // hidden on showing
    kAboutPairFirstID = 1102, // the picture pair shown one time in sixteen
    kAboutPairSecondID = 1104,
    kAboutTitlePanelID = 1110,
    kAboutTitleID = 1111,
    kAboutInfoPanelID = 1120,
    kAboutFirstLabelID = 1121, // labels 1121-1124 beside values 1125-1128
    kAboutFirstValueID = 1125,
    kAboutTextPanelID = 1130,
    kAboutVersionPanelID = 1150,
    kAboutVersionID = 1151,
    kAboutVersionNoteID = 1152,
    kAboutCreditID = 1153,
    kAboutLongTextID = 1154,
    kAboutClosePanelID = 1160,
    kAboutFrameImageID = 4151, // stretched over every panel and the logo pane
    // Room between the centre and the picture or the panel column, and between panels.
    kAboutCentreGap = 40,
    kAboutPanelGap = 10,
    kAboutLongTextWidth = 380,
    kAboutLogoTextWidth = 300,
    // The logo pane is its text's height and this much more.
    kAboutLogoRoom = 101,
};

// The about box: a modal pane that covers the window with a blurred picture of it and
// lays a column of framed panels (title, information, text, version and a close
// panel) right of the window's centre, the program's picture left of it and, when a
// provider's files are installed, the provider's logo pane in the left half. Return
// or Escape, or a click released on the close panel, hides it. Showing and hiding are
// its own (OnShowing and OnHiding answer 2): no transition plays; the pane is counted
// as modal and holds the top of the window root's modal stack while shown. Hidden,
// its root is 1 x 1 pixel, so the window-sized picture is released.
class CVL2About : public CVL2Pane
{
public:
    CVL2About();
    // Forgets the panel list; the widgets belong to the pane's tree.
    ~CVL2About() override;

    // Frames, texts and font sizes of the panels by language, the procs, the close
    // panel's hover animator, then the provider's branding. 24 without the frame image
    // or without memory for the animator; 22 when the close panel has no glow effect
    // (layer 2, entry 1).
    error Setup() override;
    // Answers every message with 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // The root takes the window's size and the blurred picture, the picture, the
    // panels and the pair are placed, the root is shown, focused and pushed on the
    // window root's modal stack. 2.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // Popped, the focus back to the window root, hidden and shrunk to 1 x 1. 2.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    // The provider's string file and resource file ("provider.fsf", "provider.frf"),
    // each from the language's folder, else from Resources, only when the language
    // folder exists. With a resource file the layout "OEM_LogoPane" is added to the
    // root; its text widget "OEM_Text" shows the provider's "OEM_LogoString_" + the
    // language code ("EN" for "??"), else "OEM_LogoString", wrapped at 300 pixels, and
    // the pane is framed and placed in the middle of the left half. Missing files,
    // layouts or texts leave the box without them. 0.
    error LoadProviderBranding();

    // Return (13) or Escape (27) hides the pane; every key is taken.
    static error KeyDownProc(void* user, CWidget* widget, CWidget*& out, int32_t key);
    // Holds the press on the window root's modal stack while the primary button is
    // down; hides the pane when the release is over the close panel.
    static error PanelButtonDown(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    // Moves the glow toward 80 while the pointer is over the close panel, toward 0
    // otherwise, and copies the rounded value into the glow's opacity.
    static error PanelHeartbeat(void* user, CWidget* widget);

    // The random state whose words decide the pair (shown when ((word0 ^ word1) & 15)
    // is 10): seeded from the clock and stepped once. Tests give their own; null
    // restores the clock.
    using PairStateSource = CRandomState (*)();
    static void SetPairStateSource(PairStateSource source);
    static bool PairShows(const CRandomState& state) { return ((state.mX ^ state.mY) & 15u) == 10u; }

    // The panels 1110, 1120, 1130, 1150, 1160 in this order; null for one the layout
    // lacks.
    const std::vector<CWidget*>& GetPanels() const { return mPanels; }
    // The provider's logo pane, null without one.
    CWidget* GetLogoPane() const { return mLogoPane; }

private:
    // The panels' own work in Setup.
    void SetUpTitle(CWidget* panel);
    void SetUpInformation(CWidget* panel);
    void SetUpTexts(CWidget* panel);
    void SetUpVersion(CWidget* panel);
    error SetUpClosePanel(CWidget* panel);

    std::vector<CWidget*> mPanels; // not owned
    CWidget* mLogoPane = nullptr;  // in the root's tree
    fCString mLanguageCode;        // upper case, as Setup found it
};
