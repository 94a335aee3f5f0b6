#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"
#include "painting/layers/LayerTransform.h"

class CLayerBase;
class fCStream;

// The 32-byte record of a canvas resize; its first two 32-bit words (little-endian)
// are the new width and height.
struct sCanvasResizeRecord
{
    uint8_t bytes[32] = {};
};

// What undo and redo need of the canvas, its layer manager and the stencils. The
// canvas implements it; none of these operations records an undo step. Layers are
// addressed by their index in the layer list (0 the bottom).
class CUndoTarget
{
public:
    virtual ~CUndoTarget() = default;

    // ---- the layer list ----
    virtual int32_t GetLayerCount() = 0;
    virtual CLayerBase* GetLayer(int32_t index) = 0;
    virtual int32_t GetCurrentLayer() = 0;
    virtual void SetCurrentLayer(int32_t index) = 0;
    // Removes the entry at index; a group header goes with its whole group.
    virtual error RemoveLayer(int32_t index) = 0;
    // A new empty entry of the kind (kLayerKindPaint, a group header, or a group end
    // marker) at index, into which a recorded layer is read; null when it cannot be
    // made. Nothing is recomputed.
    virtual CLayerBase* InsertLayer(int32_t index, int32_t kind) = 0;
    // A new paint layer at index as the New Layer command makes it (named, on the
    // paper of the paint layer below, its own paper clear), the groups recomputed.
    virtual error NewLayer(int32_t index) = 0;
    // Moves the entry (a group as a whole) and renders.
    virtual error MoveLayer(int32_t from, int32_t to) = 0;
    virtual error MergeLayers(int32_t lower, int32_t upper) = 0;
    virtual error FlattenLayers() = 0;
    // Merges the group whose header stands at index into one layer.
    virtual error MergeGroup(int32_t index) = 0;
    // A group end marker at index and a header of the mode at index + 1.
    virtual error AddGroup(int32_t index, int32_t mode) = 0;
    // The layer-manager operation that redoes a step of kind 6, whose undo removes
    // the layer at second.
    virtual error RedoStep6(int32_t first, int32_t second) = 0;
    // Applies a layer transform again to the entry at index: a paint layer, a group
    // header with its whole group, or with -1 every layer.
    virtual error RedoTransform(const sLayerTransform& transform, int32_t index) = 0;
    // Makes the nearest paint layer at or below (else above) the current index current.
    virtual void SelectNearestPaintLayer() = 0;
    // Recomputes the groups' bookkeeping after the list changed.
    virtual void UpdateGroups() = 0;

    // ---- the canvas ----
    virtual fCPoint GetCanvasSize() = 0;
    // Gives the canvas (its buffers, the scratch layer and the entries made from now
    // on) the size, cells untouched.
    virtual error SetCanvasSize(int32_t width, int32_t height) = 0;
    // Resizes the canvas and every layer as the resize record says.
    virtual error ResizeCanvas(const sCanvasResizeRecord& record) = 0;
    // Renders the whole canvas again.
    virtual void RenderAll() = 0;
    // Renders the rectangle after the cells of the layer at index changed there.
    virtual void RenderPainted(const fCRect& rect, int32_t index) = 0;

    // ---- the stencils, known by their identifiers ----
    virtual int32_t GetStencilCount() = 0;
    virtual uint32_t GetStencilID(int32_t index) = 0;
    // Writes the stencil's saved form (one tagged item): flag 1 with its shape
    // image, 0 its state only.
    virtual error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) = 0;
    // Loads a saved state of length bytes into the stencil and shows it again.
    virtual error LoadStencil(uint32_t id, fCStream* stream, int64_t length) = 0;
    // Builds a new stencil from its saved form of length bytes and gives it the id.
    virtual error BuildStencil(fCStream* stream, int64_t length, uint32_t id) = 0;
    virtual error RemoveStencil(uint32_t id) = 0;
    // Makes the stencil again from its source (the recorded parameter) with the id.
    virtual error AddStencilFromSource(int32_t parameter, uint32_t id) = 0;
};
