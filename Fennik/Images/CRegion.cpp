/*
 * Computes unions, differences and clips of pixel areas on a list of non-overlapping rectangles.
 * Adding and subtracting both first drop the listed rectangles that the operand swallows, then cut
 * what still overlaps with the global SubtractRect: an added rectangle is cut against the list,
 * while a subtraction cuts the list itself. The list and its cached bounds must change together.
 * SubtractOne leaves the bounds stale, so its callers recompute them, and bounds without width or
 * height make the edits treat the region as empty.
 */
#include "Fennik/Images/CRegion.h"

#include <algorithm>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Core/fMaths.h"

namespace {

// a lies inside b (edges may touch).
inline bool Inside(const fCRect& a, const fCRect& b)
{
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

// Tells the caller how much work is left after the swallowed rectangles are gone: kApart means no
// cutting is needed, kPartial that at least one remaining rectangle crosses r. kCovered is
// returned only when stopWhenCovered is set.
enum class Overlap
{
    kApart,
    kPartial,
    kCovered
};

// Drops the rectangles lying inside r and tells whether another one overlaps r.
// With stopWhenCovered, meeting a rectangle that holds r ends the walk: r is covered.
Overlap DropInside(fCArray<fCRect>& rects, const fCRect& r, bool stopWhenCovered)
{
    bool partial = false;
    for (int32_t i = 0; i < rects.count;) {
        const fCRect q = rects[i];
        // This test comes before the removal, so a rectangle equal to r counts as covering it and
        // stays in the list. Since the list is disjoint, nothing was dropped before a covering
        // rectangle is met.
        if (stopWhenCovered && Inside(r, q))
            return Overlap::kCovered;
        if (Inside(q, r)) {
            // The index stays put, because another entry now occupies slot i.
            rects.RemoveAt(i);
            continue;
        }
        if (!partial && q.Intersects(r))
            partial = true;
        ++i;
    }
    return partial ? Overlap::kPartial : Overlap::kApart;
}

} // namespace

// A constructor has no result to return, so a failed copy goes unreported here; call CopyFrom
// where that matters.
CRegion::CRegion(const CRegion& other) : fCBaseObject()
{
    CopyFrom(other);
}

error CRegion::CopyFrom(const CRegion& other)
{
    if (&other == this)
        return kNoErr;
    // The new storage is filled before the old list is released, which is what leaves the region
    // unchanged when memory runs out.
    fCArray<fCRect> copy;
    if (copy.SetSize(other.mRects.count, -1))
        return kErrOutOfMemory;
    std::copy(other.mRects.begin(), other.mRects.end(), copy.begin());
    mRects.RemoveAll();
    // Take over the new storage without another allocation.
    mRects.data = copy.data;
    mRects.count = copy.count;
    mRects.capacity = copy.capacity;
    // Detach the local array, or its destructor would free the storage now owned by mRects.
    copy.data = nullptr;
    copy.count = copy.capacity = 0;
    mBounds = other.mBounds;
    return kNoErr;
}

void CRegion::Clear()
{
    mBounds = fCRect(0, 0, 0, 0);
    mRects.RemoveAll();
}

void CRegion::RecalcBounds()
{
    if (mRects.count == 0) {
        mBounds = fCRect(0, 0, 0, 0);
        return;
    }
    // Start from a real rectangle: starting from zeros would pull the origin in, turning a lone
    // span of 5 to 9 into 0 to 9.
    fCRect bounds = mRects[0];
    for (int32_t i = 1; i < mRects.count; ++i) {
        const fCRect& r = mRects[i];
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    mBounds = bounds;
}

error CRegion::AddRect(const fCRect& r)
{
    if (r.IsEmpty())
        return kNoErr;
    if (mBounds.left == mBounds.right || mBounds.top == mBounds.bottom) {
        if (mRects.Add(r))
            return kErrOutOfMemory;
        mBounds = r;
        return kNoErr;
    }
    mBounds.left = std::min(mBounds.left, r.left);
    mBounds.top = std::min(mBounds.top, r.top);
    mBounds.right = std::max(mBounds.right, r.right);
    mBounds.bottom = std::max(mBounds.bottom, r.bottom);
    if (mRects.count == 0)
        return mRects.Add(r) ? kErrOutOfMemory : kNoErr;

    const Overlap overlap = DropInside(mRects, r, true);
    if (overlap == Overlap::kCovered)
        return kNoErr;
    if (overlap == Overlap::kApart)
        return mRects.Add(r) ? kErrOutOfMemory : kNoErr;

    // Cut r into the pieces that no rectangle of the region covers.
    fCArray<fCRect> work;
    if (work.Add(r))
        return kErrOutOfMemory;
    // The list is only read here and the pieces wait in work, so r is never cut against its own
    // pieces. If several rectangles cover r between them, work runs empty and nothing is added.
    // With 0 to 10 listed and 5 to 15 added over the same rows, only 10 to 15 is left to add.
    for (int32_t i = 0; i < mRects.count && work.count > 0; ++i) {
        const fCRect q = mRects[i];
        int32_t pieces = work.count; // pieces appended during q's turn are not tested again
        for (int32_t j = 0; j < pieces;) {
            fCRect out[4];
            const int32_t n = ::SubtractRect(work[j], q, out);
            if (n == 0) {
                work.RemoveAt(j);
                --pieces;
                continue;
            }
            work[j] = out[0];
            for (int32_t k = 1; k < n; ++k) {
                if (work.Add(out[k]))
                    return kErrOutOfMemory;
            }
            ++j;
        }
    }
    for (const fCRect& piece : work) {
        if (mRects.Add(piece))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

error CRegion::AddRegion(const CRegion& other)
{
    if (&other == this)
        return kNoErr; // every rectangle already lies inside itself
    for (const fCRect& r : other) {
        error err = AddRect(r);
        if (err)
            return err;
    }
    return kNoErr;
}

// Callers must refresh the bounds afterwards, even on an error, since some rectangles may already
// be cut.
error CRegion::SubtractOne(const fCRect& r)
{
    if (DropInside(mRects, r, false) == Overlap::kApart)
        return kNoErr;
    // Pieces appended below already lie outside r, so only the original entries are visited.
    const int32_t remaining = mRects.count;
    for (int32_t i = 0; i < remaining; ++i) {
        fCRect out[4];
        const int32_t n = ::SubtractRect(mRects[i], r, out);
        // At least one piece exists, because DropInside removed every rectangle lying inside r.
        // Punching a hole in the middle of a rectangle gives four: the first reuses the slot and
        // three are appended.
        mRects[i] = out[0];
        for (int32_t k = 1; k < n; ++k) {
            if (mRects.Add(out[k]))
                return kErrOutOfMemory;
        }
    }
    return kNoErr;
}

error CRegion::SubtractRect(const fCRect& r)
{
    if (r.IsEmpty() || mBounds.left == mBounds.right || mBounds.top == mBounds.bottom || mRects.count == 0)
        return kNoErr;
    const int32_t before = mRects.count;
    error err = SubtractOne(r);
    // Bounds stay valid after a partial failure too.
    if (err || mRects.count != before || r.Intersects(mBounds))
        RecalcBounds();
    return err;
}

error CRegion::SubtractRegion(const CRegion& other)
{
    // Handled apart because the loop below would walk the very list that SubtractOne edits.
    if (&other == this) {
        Clear();
        return kNoErr;
    }
    error err = kNoErr;
    for (const fCRect& s : other) {
        if ((err = SubtractOne(s)))
            break;
    }
    // One pass after the loop serves all the subtractions, and it runs after a failure too.
    RecalcBounds();
    return err;
}

error CRegion::SetRectMinusRegion(const CRegion& other, const fCRect& r)
{
    // Clear would wipe the operand when it is this region, so work from a copy. If the copy fails,
    // the region is still untouched.
    if (&other == this) {
        CRegion copy;
        error err = copy.CopyFrom(*this);
        if (err)
            return err;
        return SetRectMinusRegion(copy, r);
    }
    Clear();
    if (r.IsEmpty())
        return kNoErr;
    if (mRects.Add(r))
        return kErrOutOfMemory;
    mBounds = r;
    return SubtractRegion(other);
}

// Clipping only shrinks or removes rectangles, so the list stays disjoint and needs no new memory.
bool CRegion::IntersectRect(const fCRect& c)
{
    // Only a rectangle without width or height leaves the region alone; an inverted
    // one clips everything away.
    if (c.left == c.right || c.top == c.bottom || mBounds.left == mBounds.right ||
        mBounds.top == mBounds.bottom)
        return false;
    if (mRects.count == 0) {
        RecalcBounds();
        return false;
    }
    for (int32_t i = 0; i < mRects.count;) {
        fCRect q = mRects[i];
        if (!Inside(q, c)) {
            if (!q.Intersect(c)) {
                mRects.RemoveAt(i);
                continue;
            }
            mRects[i] = q;
        }
        ++i;
    }
    RecalcBounds();
    return mRects.count > 0;
}

void CRegion::Offset(const fCPoint& delta)
{
    if (mRects.count == 0)
        return;
    for (fCRect& r : mRects) {
        r.left += delta.x;
        r.right += delta.x;
        r.top += delta.y;
        r.bottom += delta.y;
    }
    // Everything moves by the same delta, so the bounds can be shifted instead of recomputed.
    mBounds.left += delta.x;
    mBounds.right += delta.x;
    mBounds.top += delta.y;
    mBounds.bottom += delta.y;
}

error CRegion::GetRects(fCArray<fCRect>& out) const
{
    if (out.SetSize(mRects.count, -1))
        return kErrOutOfMemory;
    std::copy(mRects.begin(), mRects.end(), out.begin());
    return kNoErr;
}
