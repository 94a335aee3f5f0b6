#pragma once

#include <cstdint>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CImWidget.h"

class CImNav;
class CImNav8;
class CVL3FrisketManager;
class fCStream;

constexpr uint32_t kFrisketWidgetTypeID = FourCC("frsk");

// Shape kinds.
enum : int32_t
{
    kFrisketKindNone = -1,
    kFrisketKindImage = 0,
    kFrisketKindRuler = 1,
};

// Modes: what a stencil does to painting.
enum : int32_t
{
    kFrisketMasksPaint = 0,
    kFrisketMasksAndGuides = 1,
    kFrisketGuides = 2,
};

// The tags of the stencil record (the outer item and its inner items).
enum : uint32_t
{
    kFrisketRecordTag = 0xFF003800,
    kFrisketScaleTag = 0xFF003801,
    kFrisketRotationTag = 0xFF003802,
    kFrisketPivotTag = 0xFF003803,
    kFrisketCentreTag = 0xFF003804,
    kFrisketFlipHTag = 0xFF003805,
    kFrisketFlipVTag = 0xFF003806,
    kFrisketImageOptionTag = 0xFF003807,
    kFrisketKindTag = 0xFF003808,
    kFrisketModeTag = 0xFF003809,
    kFrisketLengthTag = 0xFF00380A,
    kFrisketTopUnitTag = 0xFF00380B,
    kFrisketBottomUnitTag = 0xFF00380C,
    kFrisketImageTag = 0xFF00380D,
    kFrisketVisibleTag = 0xFF00380E,
};

// Coverage of a turned rectangle (w × h about centre, rotation in turns) max-combined
// into an 8-bit image within area, which is narrowed to the shape's bounds and to the
// image. Solid runs between short anti-aliased ramps; bytes are only ever raised, and
// nothing outside area is written. 0, or kErrOutOfMemory when the image cannot be locked.
error RasteriseTurnedRect(CImage8* mask, fCRect& area, const fCRPoint& centre, float w, float h, float turns);

// A stencil: a straightedge widget over the canvas view. Its pose (centre from the
// canvas centre, pivot offset, scale, rotation in turns, flips) is kept in canvas
// units; Refresh turns it into the widget's rectangle and outline in the view's
// coordinates (the manager's window space) through the manager's conversions.
//
// The manager creates rulers only; the image kind keeps its fields and record item
// but has no geometry, drawing or coverage.
class CFrisketWidget : public CImWidget
{
public:
    CFrisketWidget();
    ~CFrisketWidget() override;

    uint32_t TypeID() const override { return kFrisketWidgetTypeID; }

    // kErrBadParam for kFrisketKindNone and kFrisketKindImage (nothing changes).
    error SetKind(int32_t kind);
    // Makes the shape an image stencil; the image is not kept.
    error SetImage(CImage8* image);
    // A new mode takes its tint (colour and opacity) and refreshes; a value other than
    // 0, 1 or 2 is stored without a tint.
    error SetMode(int32_t mode, int32_t update);
    // Bounded below by 20 / the source's longer side, else 0.001. keepPivot keeps the
    // pivot point where it is.
    error SetScale(float scale, int32_t keepPivot, int32_t refresh);
    // Kept in [0, 1); keepPivot turns the shape about its pivot point.
    error SetRotation(float turns, int32_t keepPivot, int32_t refresh);
    // The pivot point stays where it was; the rotation is negated.
    error SetFlipHorizontal(int32_t on, int32_t refresh);
    error SetFlipVertical(int32_t on, int32_t refresh);
    error SetLength(float length, int32_t refresh);
    error SetCentre(const fCRPoint& centre, int32_t refresh);
    error SetPivotOffset(const fCRPoint& offset, int32_t refresh);
    error SetImageOption(int32_t on, int32_t refresh);
    // Ending an interaction redraws once more when the ruler was drawn during it, so
    // the change notice goes out.
    error SetInteracting(int32_t on, int32_t update);

    // Lifts the shadow (effect 0 of layer 0) for a drag, or lays it down again; 0
    // without a shadow.
    error SetLifted(int32_t lifted, int32_t update);

    // Recomputes the widget's rectangle and outline from the pose and redraws the
    // image when dirty. 0, or the non-zero answer of the change notice (dirty stays).
    error Refresh(int32_t update);
    // The shape's bounding rectangle in canvas pixels with a 2-pixel margin.
    void GetCanvasBounds(fCRect& bounds) const;
    // Max-combines the ruler's coverage into the canvas-size mask within area, which
    // is narrowed to the shape's bounds. Other kinds: 0, nothing touched.
    error RasteriseMask(CImage8* mask, fCRect& area) const;
    // 0 over the left end of a ruler, 1 over the right end, -1 elsewhere (local point).
    int32_t HitTestRulerEnd(const fCPoint& local);
    // Invalidates on the parent the area of a turned outline (window points), in ten
    // bands that follow it.
    void InvalidateQuad(const fCRPoint corners[4]);
    void InvalidateQuads(const fCRPoint first[4], const fCRPoint second[4], int32_t update);
    // Entry 0 of the image list, or null.
    CImage8* GetMaskImage() const { return mImages.count > 0 ? mImages[0] : nullptr; }

    // The record: Save appends it at the stream's position; Load reads one of length
    // bytes (outer header included) into this stencil. Load reads into a copy and
    // takes it over only on success, so a damaged record (kErrInvalidFile) or a
    // failing stream leaves the stencil as it was.
    error Save(fCStream* stream, int32_t withImage);
    error Load(fCStream* stream, int64_t length);

    // ---- the ruler's picture ----
    // The shared table of glyph images: digits 0-9 and "." (size 10), then the unit
    // labels of units 0-3 (size 12); 255 is ink. Built on the first ruler drawing.
    static error BuildDigitGlyphs();
    // Deletes the glyphs no resource pool owns and empties the table.
    static void FreeDigitGlyphs();
    static const fCArray<CImage8*>& GetDigitGlyphs();
    // The digits and points of text as one line centred on centre along the unit
    // direction; other characters are skipped. kErrBadParam when the table is short
    // or a glyph is missing or empty.
    static error DrawNumberText(const fCString& text, const fCRPoint& centre, const fCRPoint& direction,
                                CImNav& target);
    // An image centred on centre with its x axis along the unit direction: 8-bit
    // images are ink (pixels move toward black by the sample), 32-bit ones are mixed
    // in by their alpha; the target keeps its alpha. kErrOutOfMemory when the source
    // cannot be locked.
    static error DrawGlyphRotated(CImNav& target, CImageBase* image, const fCRPoint& centre,
                                  const fCRPoint& direction);
    // Bilinear sample at 16.16 fixed-point x, y; pixels outside count as 0.
    static int32_t SampleImage8Bilinear(const CImNav8& image, int32_t x, int32_t y);
    // The scale's step for m units per 20 screen pixels.
    static float ScaleStep(float m);
    // A label of more than four characters, or of four without a point: of two long
    // labels in a row on one edge only the first is drawn.
    static bool IsLongLabel(const fCString& text);

    // The ruler's on-screen length and thickness in pixels (at least 10 and 2).
    float ScreenLength() const;
    float ScreenThickness() const;

    void SetManager(CVL3FrisketManager* manager) { mManager = manager; }
    CVL3FrisketManager* GetManager() const { return mManager; }
    // Binds the pin (the view owns it): pressing it drags the pivot; the pin fades.
    void SetPin(CWidget* pin);
    CWidget* GetPin() const { return mPin; }

    // ---- life on screen ----
    // The pin shows at full strength, then fades out over 3.5 seconds.
    void StartFade();
    void ShowPin(int32_t show, int32_t update);
    // To the front with its pin; animate flashes the stencil and the pin.
    void Raise(int32_t animate);
    // Shows or hides the stencil with its masks, and tells the interface.
    error Show(int32_t show, int32_t animate, int32_t update);
    // Removes the pin and the stencil from the view, which destroys both.
    error Delete(int32_t update);
    error OnHeartbeat() override;
    // The pin's press: drags the pivot until the button goes up.
    static error DragPin(void* user, CWidget* pin, CWidget*& out, fCPoint& point);
    // Menu choices, the cursor query, the typed rotation, unit changes.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // A command of the context menu (list 51200); 0 for any other menu.
    error DoMenuCommand(void* popup, uint32_t command);
    // The stencil's picture fitted and centred into target.
    void DrawThumbnail(CImage* target) const;
    // An animator value as an opacity: rounded, held to 0..255.
    static int32_t FadeOpacity(float value);
    CTimeStep& GetPinFade() { return mPinFade; }
    CTimeStep& GetOpacityFade() { return mOpacityFade; }

    int32_t GetKind() const { return mKind; }
    int32_t GetMode() const { return mMode; }
    float GetScale() const { return mScale; }
    float GetRotation() const { return mRotation; }
    const fCRPoint& GetCentre() const { return mCentre; }
    const fCRPoint& GetPivotOffset() const { return mPivotOffset; }
    float GetLength() const { return mLength; }
    int32_t GetFlipHorizontal() const { return mFlipH; }
    int32_t GetFlipVertical() const { return mFlipV; }
    int32_t GetImageOption() const { return mImageOption; }
    int32_t GetTopUnit() const { return mTopUnit; }
    int32_t GetBottomUnit() const { return mBottomUnit; }
    void SetUnits(int32_t top, int32_t bottom)
    {
        mTopUnit = top;
        mBottomUnit = bottom;
    }
    int32_t GetIdentifier() const { return mIdentifier; }
    void SetIdentifier(int32_t id) { mIdentifier = id; }
    int32_t GetSavedVisibility() const { return mSavedVisibility; }
    void SetSavedVisibility(int32_t visible) { mSavedVisibility = visible; }
    int32_t IsDirty() const { return mDirty; }
    int32_t IsInteracting() const { return mInteracting; }
    int32_t GetBaseOpacity() const { return mBaseOpacity; }
    const fCRPoint* GetOutline() const { return mOutline; }

protected:
    // Draws the ruler into the widget's image (the body's coverage in the tint).
    virtual error DrawRuler();
    // Image stencils have no drawing.
    virtual error DrawImageStencil() { return kNoErr; }
    // The ruler's labels and glyph images go through these (DrawNumberText and
    // DrawGlyphRotated), so a test can see what is drawn where.
    virtual error DrawLabel(const fCString& text, const fCRPoint& centre, const fCRPoint& direction,
                            CImNav& target);
    virtual error DrawMark(CImNav& target, CImageBase* image, const fCRPoint& centre,
                           const fCRPoint& direction);
    // The end marker image (resource 52050), or null.
    virtual CImage* EndMarker();

private:
    // The canvas centre (half the canvas size); (0, 0) without a canvas.
    fCRPoint CanvasCentre() const;
    float Zoom() const;
    void ApplyModeTint();

    // The fields a record sets, copied as a whole by Load.
    struct sPose
    {
        float scale;
        float rotation;
        fCRPoint pivotOffset;
        fCRPoint centre;
        int32_t flipH;
        int32_t flipV;
        int32_t imageOption;
        int32_t kind;
        int32_t mode;
        float length;
        int32_t topUnit;
        int32_t bottomUnit;
        int32_t savedVisibility;
    };
    sPose GetPose() const;
    void SetPose(const sPose& pose);

    CVL3FrisketManager* mManager = nullptr;
    fCArray<CImage8*> mImages;
    int32_t mDirty = 1;
    float mScale = 1.0f;
    float mRotation = 0.0f;
    fCRPoint mPivotOffset{0.0f, 0.0f};
    fCRPoint mCentre{0.0f, 0.0f};
    fCRect mSourceRect{0, 0, 0, 0};
    int32_t mFlipH = 0;
    int32_t mFlipV = 0;
    // One axis of the last flip: the centre before it, and the centre and pivot offset
    // it left. Flipping back from exactly that state restores the centre noted before,
    // which adding the offset back would only approximate in floats.
    struct sFlipNote
    {
        float centreBefore = 0.0f;
        float centreAfter = 0.0f;
        float pivotAfter = 0.0f;
        bool held = false;
    };
    sFlipNote mFlipNoteH;
    sFlipNote mFlipNoteV;
    static void FlipAxis(float& centre, float& pivot, sFlipNote& note);
    int32_t mImageOption = 0;
    CWidget* mPin = nullptr;
    CTimeStep mPinFade{0.0f, 1.0f, 40.0f, 0.1f, 1};
    CTimeStep mOpacityFade{0.0f, 1.0f, 40.0f, 0.1f, 1};
    int32_t mInteracting = 0;
    int32_t mDrawnWhileInteracting = 1;
    int32_t mBaseOpacity = 180;
    int32_t mKind = kFrisketKindNone;
    int32_t mMode = kFrisketMasksPaint;
    float mLength = 350.0f;
    int32_t mTopUnit = 0;
    int32_t mBottomUnit = 1;
    int32_t mIdentifier = 0;
    fCRPoint mOutline[4];
    int32_t mSavedVisibility = 1;
};
