#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Widgets/CImWidget.h"

class CImage16;
class CTransitionWidget;

constexpr uint32_t kTransitionWidgetTypeID = FourCC("xnwg");

// Redraws the transition widget's work image for a progress 0-1; 0 on success.
using TransitionProc = error (*)(void* user, CTransitionWidget* widget, float progress);

// An image widget that animates the passage between two captured pictures of
// widgets. CaptureWidget takes a widget's picture (index 0: the first, any other:
// the second); each SetProgress lets the procedure redraw the widget's own image,
// the work image, from them: progress 0 shows the first picture, 1 the second. A
// lone first picture is whole at 0 and gone at 1, a lone second one comes in from
// nothing at 0. Panes show and hide themselves through it.
//
// The dissolve and the burn keep a 16-bit noise map of the work image's size until
// that size changes; each new map advances the process-wide seed pair
// gTransitionRandomState. The fill colour is the tint of the wipe and the burn.
class CTransitionWidget : public CImWidget
{
public:
    CTransitionWidget();
    ~CTransitionWidget() override;

    uint32_t TypeID() const override { return kTransitionWidgetTypeID; }
    // A resize keeps the work image as it is: nothing is filled.
    error FillImageWithColour() override { return kNoErr; }

    // Stores both and marks the progress unset (-1); null ends the transition.
    void SetTransitionProc(TransitionProc proc, void* user);
    // Captures the widget's subtree, drawn alone and visible, with its effects; null
    // frees that index's picture. 5 when the picture cannot be made, or the drawing's
    // error (the caller then shows its widget without animation). The widget keeps
    // its parent and its visibility whatever happens.
    error CaptureWidget(CWidget* widget, int32_t index);
    // Makes the work image the widget's size and runs the procedure when one is set
    // and a picture exists; its error is returned and the progress kept.
    error SetProgress(float progress, int32_t update);
    // Invalidates the last drawn rectangle together with rect (local), then
    // remembers rect as the last drawn one.
    void InvalidateChanged(const fCRect& rect);

    static error TransitionSpin(void* user, CTransitionWidget* widget, float progress);
    static error TransitionZoom(void* user, CTransitionWidget* widget, float progress);
    static error TransitionWipe(void* user, CTransitionWidget* widget, float progress);
    static error TransitionFade(void* user, CTransitionWidget* widget, float progress);
    static error TransitionDissolve(void* user, CTransitionWidget* widget, float progress);
    static error TransitionBurn(void* user, CTransitionWidget* widget, float progress);

    CImage* GetCapturedImage(int32_t index) const { return index == 0 ? mFirstImage : mSecondImage; }
    fCPoint GetCapturedOffset(int32_t index) const { return index == 0 ? mFirstOffset : mSecondOffset; }
    float GetProgress() const { return mProgress; }
    const fCRect& GetLastDrawnRect() const { return mLastDrawn; }
    CImage16* GetNoiseMap() const { return mNoiseMap; }
    float GetWipeAngle() const { return mWipeAngle; }
    void SetWipeAngle(float turns) { mWipeAngle = turns; }
    float GetWipeEdgeWidth() const { return mWipeEdgeWidth; }
    void SetWipeEdgeWidth(float width) { mWipeEdgeWidth = width; }

private:
    // Fills the last drawn rectangle of the work image with 0.
    void ClearLastDrawn();
    // Makes the noise map of the work image's size when it is missing or of another
    // size; perlin chooses the burn's map over the dissolve's.
    error PrepareNoiseMap(bool perlin);

    CImage* mFirstImage = nullptr;
    CImage* mSecondImage = nullptr;
    TransitionProc mProc = nullptr;
    fCRect mLastDrawn{0, 0, 0, 0};
    float mProgress = -1.0f;
    void* mUser = nullptr;
    fCPoint mFirstOffset{0, 0};
    fCPoint mSecondOffset{0, 0};
    CImage16* mNoiseMap = nullptr;
    float mWipeAngle = 0.25f;
    float mWipeEdgeWidth = 0.04f;
};
