#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/undo/CStrokeContext.h"

class CCanvas;

// The round dabs of the tools that paint by dabs instead of swept segments (smudge,
// airbrush, glitter gun): the cells a dab may change, saved for undo before any
// changes, walked row by row under the stencils' mask, and added to the dirty
// rectangle the segment reports.

// The cells of the disc of radius r around centre, clipped to the layer: right and
// bottom exclusive; empty when the disc misses the layer.
fCRect DabRect(const CStrokeContext& target, const fCRPoint& centre, float r);

// Saves the cells of rect for undo (nothing without a canvas). An error means
// the cells must not be changed.
error SaveDabCells(CCanvas* canvas, CStrokeContext* target, const fCRect& rect);

// Widens dirty by rect (an empty dirty becomes rect).
void AddDabDirty(fCRect* dirty, const fCRect& rect);

// Before the first change of a cell under a partial stencil mask, keeps its tile as
// it was before the stroke in the scratch layer (an absent tile as an empty one).
void KeepTileUnderStencil(CStrokeContext* target, int32_t x, int32_t y);

// Calls fn(cell, x, y) for each cell of rect that the stencils leave open, making
// absent tiles on the way; cells under a fully closed mask are skipped. No tile
// stays locked afterwards.
template <typename F>
void ForEachDabCell(CStrokeContext* target, const fCRect& rect, F&& fn)
{
    CPaintCellNav& nav = *target->layerCells;
    const CImNav8* mask = target->strokeMask && target->strokeMask->mBase ? target->strokeMask : nullptr;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        if (nav.MoveTo(rect.left, y) != kNoErr)
            continue;
        const uint8_t* maskRow = mask && y < mask->mHeight ? mask->Row(y) : nullptr;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const uint32_t m = maskRow && x < mask->mWidth ? maskRow[x] : 0;
            if (m == 255) {
                nav.NextCell(1);
                continue;
            }
            if (m != 0)
                KeepTileUnderStencil(target, x, y);
            if (CPaintCell* cell = nav.NextCell(0))
                fn(*cell, x, y);
        }
    }
    nav.Release();
}

// A small deterministic hash of three words, for the scattered paint (droplets,
// flakes) that must repeat exactly for the same stroke.
inline uint32_t DabHash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// The brush falloff (1 at the centre, 0 at the rim) of an offset from a dab's
// centre, scale = 100 / radius; 0 outside the disc.
float DabFalloff(float dx, float dy, float scale);
