#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "painting/cells/CPaintCell.h"
#include "painting/layers/LayerTransform.h"

class CImage;
class CImage8;
class CLayer;
class CLayerBase;

struct CVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Scales to unit length; a zero vector stays as it is.
    void Normalise();
};

// The surface normal of a pixel from the height differences across it (x: left
// minus right, y: above minus below). The fixed z makes a difference of 112680
// a 45-degree slope; a flat pixel faces the viewer, (0, 0, -1).
CVector3 NormalFromGradient(int32_t gx, int32_t gy);

// One light of the renderer. The shading takes the products Lx·Nx − Ly·Ny − Lz·Nz,
// so a light with positive y stands towards the top of the picture and one with
// positive z in front of it.
struct sLight
{
    sLight() { SetDirection(-50.0f, 50.0f, 50.0f); }

    // The unit direction of (x, y, z) and the half vector between it and the viewer.
    void SetDirection(float x, float y, float z);
    // max(0, L·N) with the sign convention above, times the intensity.
    float Diffuse(const CVector3& n) const
    {
        const float d = direction.x * n.x - direction.y * n.y - direction.z * n.z;
        return (d > 0.0f ? d : 0.0f) * float(colour >> 24);
    }
    // The highlight d / (d + k − k·d) × S of d = H·N, 0 where d ≤ 0.
    float Specular(const CVector3& n) const
    {
        const float d = half.x * n.x - half.y * n.y - half.z * n.z;
        if (d <= 0.0f)
            return 0.0f;
        return d / (d + shininess - shininess * d) * strength;
    }

    uint32_t colour = 0x80FFFFFFu; // only the alpha byte: the diffuse intensity
    CVector3 half;
    CVector3 direction;
    uint32_t specular = 128; // non-zero: the light adds a highlight
    float shininess = 32.0f;
    float strength = 32.0f;
};

// The layer list as the renderer reads it. The canvas's layer manager provides
// it: the entries bottom (index 0) to top, the current layer's index and the
// floating layer (the paint being moved, mixed into the current layer under the
// floating mask).
class CRenderLayerList
{
public:
    virtual ~CRenderLayerList() = default;
    virtual int32_t GetLayerCount() const = 0;
    // Null for an index outside the list.
    virtual CLayerBase* GetLayerAt(int32_t index) const = 0;
    virtual int32_t GetCurrentLayerIndex() const = 0;
    virtual CLayer* GetFloatingLayer() const = 0;
};

// The entries a layer transform moves while it is previewed, first..last of the layer
// list: the renderer lays each paint layer among them as TransformCells would leave
// its cells, reading them through the transform, so that the picture is the one the
// kept transform gives and the layers themselves stay as they are.
struct sMovedLayers
{
    int32_t first = 0;
    int32_t last = -1;
    sLayerTransform transform;
};

// What the renderer reads of the canvas: its size, the dirty region that the
// tools widen (a row's span is minimum .. maximum x; an empty row has minimum
// 0x7FFFFFFF and maximum −1), its half-size scratch image, the paper grain used
// where a layer has none, the floating mask and the layer list. The span arrays
// are indexed by row − spanRow0.
struct sRenderCanvas
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t firstRow = 0;
    int32_t lastRow = -1;
    int32_t firstColumn = 0;
    int32_t lastColumn = -1;
    const int32_t* spanMin = nullptr;
    const int32_t* spanMax = nullptr;
    int32_t spanRow0 = 0;
    CImage* auxImage = nullptr; // 32-bit, half the canvas size; may be null
    CImage8* defaultGrain = nullptr;
    int32_t floatingMask = 0;
    CImage8* maskImage = nullptr; // 8-bit, canvas size
    CRenderLayerList* layers = nullptr;
    // ≥ 0: the destination is a band of the canvas, as wide as it, whose first row is
    // this canvas row. Rows outside the band are not rendered, and the band's edge
    // rows are lit with their neighbours in the canvas, so the band holds the bytes
    // of those rows of a render of the whole canvas.
    int32_t bandTop = -1;
    // Set by a stroke's render: since the renderer's last render only the current
    // layer's cells changed. The renderer may then take the layers below the current
    // one from what it kept of them; any render without it drops what was kept.
    int32_t onlyCurrentChanged = 0;
    // Set by the renders that repaint what the view shows (after a change of the layers,
    // the render before a stroke): the renderer also makes the kept state over all the
    // rows it renders, on the worker pool, and renders through it, so that a stroke
    // finds its tiles made rather than making them on its way.
    int32_t keepLayers = 0;
    // Set while a layer transform is previewed: the layers it moves (null: none).
    const sMovedLayers* moved = nullptr;
};

// Turns the paint of the canvas's layers into the picture the user sees: for a
// region it composites every layer's cells row by row over their paper through
// the blend kernels and, at the same time, piles up the paint thickness and the
// paper grain into heights; the slopes of the heights give a normal per pixel,
// which two lights shade with a diffuse term and a highlight that follows the
// paint's shine.
class CVL3Renderer : public fCCmdTarget
{
public:
    CVL3Renderer();
    ~CVL3Renderer() override;

    // The two standard lights (upper left raised, right lower) and the
    // auxiliary image resource 10. kErrOutOfMemory when a light cannot be added.
    error SetupLights();
    error SetAuxImageOwned(int32_t owned);
    CImage8* GetAuxImage() const { return mAuxImage; }
    void SetLayerTransform(const sLayerTransform& transform) { mLayerTransform = transform; }
    sLayerTransform GetLayerTransform() const { return mLayerTransform; }

    void SetSuspended(int32_t suspended) { mSuspended = uint32_t(suspended); }
    int32_t IsSuspended() const { return int32_t(mSuspended); }
    // The lighting flag: 1 lit, 0 flat; any value but 0 is 1.
    void SetLighting(int32_t lighting) { mLighting = lighting != 0 ? 1 : 0; }
    int32_t GetLighting() const { return int32_t(mLighting); }
    const fCArray<sLight>& GetLights() const { return mLights; }

    // Renders and lights the canvas's dirty region (whole 0) or the whole
    // destination into destination. layer ≥ 0 renders that layer alone (drawn
    // even when hidden, copied rather than blended), −1 all layers over the
    // checkerboard, any other negative value all layers over transparency. With
    // lighting off and a sample cell given, the cell receives the colour and
    // finish of the first pixel of the last row rendered.
    error RenderRegion(CImage* destination, const sRenderCanvas& canvas, int32_t whole, int32_t layer,
                       CPaintCell* sample);

    // The pixels of a render of the whole canvas (layer as RenderRegion takes it)
    // at the crossings of columns and rows (cells inside the canvas): out[j · stride
    // + i] is the pixel at (columns[i], rows[j]), lit from the same neighbours, so
    // it holds the bytes of the whole render there. The work and the buffers follow
    // what is asked, not the canvas; the zoomed-out view draws from it.
    error RenderSamples(CPixel* out, int32_t stride, const sRenderCanvas& canvas, int32_t layer,
                        const int32_t* columns, int32_t columnCount, const int32_t* rows, int32_t rowCount);
    // The same for a list of places: out[i] is the pixel of the whole render at (xs[i],
    // ys[i]); a place outside the canvas gets 0 (the turned view's samples past the
    // canvas's edges).
    error RenderPoints(CPixel* out, const sRenderCanvas& canvas, int32_t layer, const int32_t* xs,
                       const int32_t* ys, int32_t count);

    // The colour shaded by the lights for a normal; shine 0..255 scales the
    // highlights. Light beyond full brightness spills into the other channels, so a
    // strong highlight turns a colour towards white. Alpha 0 gives 0.
    CPixel LightPixel(const CVector3& normal, CPixel colour, const void* unused, int32_t shine) const;
    // Lights count pixels in place as LightPixel does, each for the normal of its
    // slope (NormalFromGradient(gx[i], gy[i])) and its shine; the renderer's rows.
    void LightPixels(const int32_t* gx, const int32_t* gy, const int32_t* shine, CPixel* pixels,
                     int32_t count) const;

    // The colour sampler's read at point: the lit display pixel, or (unlit) the
    // composited colour and finish of all layers or the current layer's cell.
    // The display pixels around the point are put back afterwards.
    CPaintCell SampleCanvasPoint(CImage* image, const sRenderCanvas& canvas, fCRPoint point,
                                 int32_t currentOnly, int32_t lit);

    // Forgets the kept state of the layers below the current one; the memory of its
    // tiles stays for the next state unless release is set.
    void DropLayerCache(bool release = false);
    // The bytes kept for the layers below the current one (0: none).
    size_t GetLayerCacheBytes() const;
    // Whether the layers called for kept state at the last render that could keep it
    // (its tiles may since have been forgotten).
    bool HoldsLayerCache() const { return mLayerCache != nullptr; }
    // Strokes keep the other layers' state only when at least this many visible
    // layers besides the current one are drawn: with fewer, making the kept tiles
    // costs more than laying the layers again. At four others a stroke that moves
    // costs as much either way and one in place about half.
    void SetLayerCacheMinimum(int32_t layers) { mLayerCacheMinimum = layers; }

private:
    struct sRegion;
    struct sGroupRows;
    struct sMovedRows;
    struct sRowBuffers;
    struct sLayerConstants;
    struct sRowWork;
    struct sLayerCache;
    struct sPlaces;

    // The body of RenderSamples and RenderPoints.
    error RenderPlaces(const sPlaces& places, const sRenderCanvas& canvas, int32_t layer);

    // Each layer's constants (all, or layer ≥ 0 alone), its grain locked.
    error MakeLayerConstants(const sRenderCanvas& canvas, int32_t count, int32_t layer,
                             std::vector<sLayerConstants>& constants) const;
    // Grows the row buffers to bands sets as wide as the canvas.
    error ResizeRows(int32_t width, int32_t bands);
    error RenderRows(const sRegion& region, sRowBuffers& rows, int32_t rowBegin, int32_t rowEnd,
                     const sLayerConstants* constants, CPaintCell* sample);
    // Lays layers begin..end − 1 on one row's colours and on the heights of the row below it.
    static void LayLayers(const sRegion& region, const sLayerConstants* constants, int32_t begin, int32_t end,
                          sRowWork& work);
    // Whether the layers begin..end − 1 may pass over the columns a cell above covers:
    // paint layers only, without a floating mask, and one of them able to cover.
    static bool CanSkipCovered(const sRegion& region, const sLayerConstants* constants, int32_t begin,
                               int32_t end);
    // Marks each column x0..x1 of the row with one more than the topmost layer of
    // begin + 1..end − 1 whose cell there covers what lies below it (0: none).
    static void MarkCovered(const sLayerConstants* constants, int32_t begin, int32_t end, int32_t y,
                            int32_t x0, int32_t x1, uint8_t* cover);
    // With the cache: lays the current layer on a row started from the kept state
    // below it, then the layers above, taking their kept state where it holds.
    static void LayAbove(const sRegion& region, const sLayerConstants* constants, const sLayerCache& cache,
                         const sRowBuffers& rows, sRowWork& work);
    // Makes the cache fit the layers and keeps the tiles the rows and columns need;
    // null when the render cannot use it.
    const sLayerCache* PrepareLayerCache(const sRegion& region, const sLayerConstants* constants, int32_t top,
                                         int32_t bottom, int32_t left, int32_t right);
    void LightRow(const sRegion& region, const sRowBuffers& rows, int32_t y, CPixel* target, int32_t x0,
                  int32_t x1) const;
    static void GrainRow(const sLayerConstants& k, int32_t row, int32_t* grain, int32_t x0, int32_t x1);
    void ReleaseAuxImage();
    // The summed 16.16 diffuse and highlight weights of the lights for a normal.
    void LightWeights(const CVector3& normal, int32_t shine, int64_t& diffuse, int64_t& highlight) const;

    uint32_t mSuspended = 0;
    uint32_t mLighting = 1;
    fCArray<sLight> mLights;
    uint32_t mAuxImageOwned = 1;
    CImage8* mAuxImage = nullptr;
    // Per band of rows: three rotating rows of paint heights and of grain heights,
    // and one row of shine (bits 16-23) and finish (bits 0-7), as wide as the canvas.
    CMemBlockT<int32_t> mHeightRows;
    CMemBlockT<int32_t> mGrainRows;
    CMemBlockT<uint32_t> mShineRow;
    sLayerTransform mLayerTransform;
    std::unique_ptr<sLayerCache> mLayerCache;
    // The colour sampler's own renders leave the cache as it is.
    int32_t mKeepLayerCache = 0;
    int32_t mLayerCacheMinimum = 4;
};
