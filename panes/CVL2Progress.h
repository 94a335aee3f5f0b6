#pragma once

#include <cstdint>
#include <memory>

#include "Fennik/Core/fCString.h"
#include "panes/CVL2Pane.h"
#include "panes/PaneSnapshot.h"

class CImage;
class CImWidget;
class CStaticWidget;
class CTxWidget;

enum : int32_t
{
    kProgressPaneID = 106500,
    kProgressTitleID = 106501,
    kProgressPercentID = 106502,
    kProgressTrackID = 106510,
    kProgressTrackArtID = 106511,
    kProgressBarID = 106512,
    kProgressFillArtID = 106513,
    kProgressMinWidth = 220,
};

// The progress of a long operation: a title, a percentage and a bar. Operations
// never call it: it listens on the application's message hub for the reports of
// progress reporters (fCProgress) of the bar kind (0), shows itself at a reporter's
// start over a snapshot of the window, follows its updates and hides at its end.
// Not modal. After each change it runs the event loop so that the window is drawn
// (RunBusyEventPasses: no user input), so a click, a key or a menu command cannot
// start a second document command inside the first. The snapshot and the passes are
// shared with the busy pane (PaneSnapshot.h).
class CVL2Progress : public CVL2Pane
{
public:
    CVL2Progress();
    // Leaves the hub and frees the fill image.
    ~CVL2Progress() override;

    // The keys are taken and ignored; the pane joins the hub; 24 without the
    // percentage or the bar widget or the fill artwork.
    error Setup() override;
    // The hub's messages; 0 always, so every other listener sees each one too.
    error Broadcast(MessageID id, void* sender, int64_t arg) override;
    // The snapshot, the title (arg: pointer to an fCString), the width (at least 220,
    // the title and the widest percentage), the background, track and fill when the
    // width changed (24 without the background image), then 0%.
    error OnShowing(int32_t reserved, int32_t redraw, int64_t arg) override;
    // The snapshot goes.
    error OnHiding(int32_t animate, int32_t redraw, int64_t arg) override;

    // Shows the fraction, limited to 0..1: the percentage, the bar as the left part
    // of the full-length artwork, then the event-loop passes. Nothing at all for the
    // fraction already shown. 0.
    error SetProgressValue(float fraction, int32_t redraw);

    float GetShownFraction() const { return mShownFraction; }
    CStaticWidget* GetSnapshot() const { return mSnapshot; }

private:
    CStaticWidget* mSnapshot = nullptr; // in the window's tree
    CTxWidget* mPercent = nullptr;
    CImWidget* mBar = nullptr;
    float mShownFraction = 0.0f;
    CImage* mFillArt = nullptr; // the pool's
    std::unique_ptr<CImage> mFill;
    fCString mTitle; // the reporter's title, copied at its start
};
