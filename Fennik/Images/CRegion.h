#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fTypes.h"

// An area of pixels: a list of disjoint, non-empty rectangles with their cached
// bounds. Rectangles are never merged or sorted: the list is fixed by the order of
// the calls and by the band order of rectangle subtraction (above, below, left,
// right), so every operation leaves an exactly known list.
//
// Only memory can fail (kErrOutOfMemory). The region then still holds valid, disjoint
// rectangles and correct bounds, though the operation may be partly applied.
class CRegion : public fCBaseObject
{
public:
    CRegion() = default;
    // Copies bounds and rectangles in order; a copy that cannot get memory is empty.
    CRegion(const CRegion& other);
    CRegion& operator=(const CRegion&) = delete;
    virtual ~CRegion() = default;

    // The same as the copy constructor, with its result: 0, or kErrOutOfMemory leaving this unchanged.
    error CopyFrom(const CRegion& other);

    void Clear();
    // Union with one rectangle; an empty (or inverted) rectangle changes nothing.
    error AddRect(const fCRect& r);
    error AddRegion(const CRegion& other);
    error SubtractRect(const fCRect& r);
    error SubtractRegion(const CRegion& other);
    // The region becomes r less other.
    error SetRectMinusRegion(const CRegion& other, const fCRect& r);
    // Clips to c; true when a rectangle remains. A c without width or height, or an
    // empty region, answers false and leaves the region as it is.
    bool IntersectRect(const fCRect& c);
    // Moves every rectangle and the bounds; an empty region stays as it is.
    void Offset(const fCPoint& delta);
    // Sets out to the region's rectangles in order.
    error GetRects(fCArray<fCRect>& out) const;
    void RecalcBounds();

    const fCRect& GetBounds() const { return mBounds; }
    int32_t GetCount() const { return mRects.count; }
    const fCRect& GetRect(int32_t i) const { return mRects.data[i]; }
    const fCRect* begin() const { return mRects.begin(); }
    const fCRect* end() const { return mRects.end(); }

private:
    // Removes r from every rectangle without touching the bounds.
    error SubtractOne(const fCRect& r);

    fCRect mBounds;
    fCArray<fCRect> mRects;
};
