#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "panes/CVL2Pane.h"

class CCoWidget;
class CImage;
class CImage8;
class CImWidget;
class CVL2Button;
class CVL2Control;
class CVL2PopupMenu;
class CWidget;

// Widget ids of the colour picker's layout (resource 5000).
enum : int32_t
{
    kColPickResourceID = 5000,
    kColPickHandleID = 5007,
    kColPickShadeID = 5015,
    kColPickTemplateID = 5016, // image: its alpha shapes the shade area
    kColPickShadeMarkerID = 5017,
    kColPickStripID = 5020,
    kColPickStripMarkerID = 5022,
    kColPickSwatchID = 5030,
    kColPickOptionsID = 5052,
    kColPickSmallSwatchID = 5054,
    kColPickNoticeID = 5060,
    kColPickNoticeCompanionID = 5070,
    kColPickLevelTrackID = 5072,
    kColPickLevelCaptionID = 5073,
    kColPickLevelKnobID = 5074,
    kColPickMenuID = 6500, // the options menu's text list
};

// The menu items of the options menu (string ids): the six views from
// kColPickViewItem, the tracing colour option and one the root is handed.
constexpr int32_t kColPickViewItem = int32_t(3000000087);
constexpr int32_t kColPickTracingItem = int32_t(3000000148);
constexpr int32_t kColPickRootItem = int32_t(3000000321);
// The notice's two-line caption, "first|second".
constexpr uint32_t kColPickCaptionText = 3000000078;

// The colour picker in the bottom-right corner of the main window: a quarter-disc
// shade area whose angle and radius carry two components of the colour, a strip
// that carries the third, two swatches, the value the controller keeps beside the
// colour, and an options menu. Six views put the components in place:
//
//   view  strip       angle      radius      (views 0-2 in HSL, 3-5 in RGB bytes)
//   0     saturation  hue        lightness
//   1     lightness   hue        saturation
//   2     hue         lightness  saturation
//   3     blue        red        green
//   4     green       red        blue
//   5     red         blue       green
//
// Every colour the user picks goes to the controller (kMsgColour); the picker takes
// the colour back when the controller passes the command on, and only then redraws
// the image that depends on the colour (the strip in views 0 and 1, the shade area
// in view 2). While the canvas picks colours from its tracing image, a round notice
// with a curved caption replaces the colour controls; a click on it turns that mode
// off. Slid away (state 1), the small swatch stands in for the shade area.
class CColPick : public CVL2Pane
{
public:
    // The shade area's apex keeps radius 0 within this many pixels.
    static constexpr int32_t kDeadCentre = 24;

    CColPick();
    // Deletes the options button and the notice button; the widgets are the tree's.
    ~CColPick() override;

    error Setup() override;
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnSlide(int32_t state) override;
    error OnSlideDone() override;

    // Selects a view 0-5 (others: kErrBadParam) and redraws both images and markers.
    error SetMode(int32_t view);
    int32_t GetMode() const { return mView; }
    // Paint the shade area and the strip for the current view. Shade: 6 without its
    // widget, 5 without pixels, 22 without the template, 24 for a template of another
    // size; pixels farther than w from the apex keep colour and alpha. Strip: 6, 5.
    error BuildShadeImage();
    error BuildStripImage();
    // Both markers on the current colour; 6 when a widget is missing.
    error PlaceMarkers();
    // Both swatches show the colour, opaque.
    error UpdateSwatches();
    // The level knob at value (0-1) across its track; a negative value asks the
    // controller (kMsgColourValue) and a failed query leaves the knob.
    error SetLevel(float value, int32_t update);
    // The notice disc in place of the colour controls (on, and only while the canvas
    // has a tracing image), or the colour controls back.
    error ShowTracingNotice(int32_t on, int32_t update);
    error ShowOptionsMenu();
    error OnMenuChoice(CVL2PopupMenu* menu, int32_t item);

    // The colour as the user picks it: views 0-2 set hue, lightness or saturation,
    // views 3-5 set bytes. Shared by the drags and the tests.
    void PickStrip(int32_t y, int32_t height);
    void PickShade(int32_t x, int32_t y, int32_t width, int32_t height);

    // The left-button-down callbacks of the strip's hit area and the shade area.
    static error StripDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);
    static error ShadeDrag(void* user, CWidget* widget, CWidget*& out, fCPoint& point);

    // The colour at a shade-area parameter pair and at a strip parameter, for a view
    // and the current hue, lightness and saturation (alpha 0xFF).
    CPixel ShadeColour(int32_t view, float angle, float radius) const;
    CPixel StripColour(int32_t view, float t) const;

    // Bends a W x h caption image (dark text on white) onto the ring of a disc's
    // mask: outer radius R, inner R - 2h/3, around a point 9 pixels beyond the mask's
    // bottom-right corner, centred on the diagonal. Pixels off the ring get 0.
    static error BendCaption(CImage* caption, CImage8* mask, int32_t outerRadius);

    CPixel GetColour() const { return mColour; }
    float GetHue() const { return mHue; }
    float GetLightness() const { return mLightness; }
    float GetSaturation() const { return mSaturation; }
    CImWidget* GetShadeWidget() const { return mShade; }
    CImWidget* GetStripWidget() const { return mStrip; }
    CWidget* GetNoticeDisc() const { return mNoticeDisc; }
    CVL2Button* GetOptionsButton() const { return mOptionsButton; }
    // Counts of the image builds, so that a caller can see which image a colour
    // change redrew.
    int32_t GetShadeBuilds() const { return mShadeBuilds; }
    int32_t GetStripBuilds() const { return mStripBuilds; }

private:
    // Hue, lightness and saturation from the colour.
    void ComputeHSL();
    // The colour from hue, lightness and saturation; its alpha stays.
    void ComputeColour();
    // Performs kMsgColour on the controller with the colour.
    error SendColour();
    // The curved caption of the notice disc; a failure leaves the disc without it.
    error BuildCaption();
    // Whether the canvas has a tracing image.
    bool HasTracingImage();

    CImWidget* mStrip = nullptr;
    CImWidget* mShade = nullptr;
    CWidget* mShadeMarker = nullptr;
    CWidget* mStripMarker = nullptr;
    CCoWidget* mSwatch = nullptr;
    CCoWidget* mSmallSwatch = nullptr;
    CWidget* mNoticeDisc = nullptr;
    CPixel mColour = CPixel(0xFF80A0FF);
    float mHue = 0.0f;
    float mLightness = 0.0f;
    float mSaturation = 0.0f;
    int32_t mView = 1;
    CVL2Button* mOptionsButton = nullptr; // owned
    fCArray<CVL2Control*> mControls;      // owned: the notice disc's button
    CWidget* mLevelTrack = nullptr;
    int32_t mShadeBuilds = 0;
    int32_t mStripBuilds = 0;
};
