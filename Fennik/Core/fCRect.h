#pragma once

#include <algorithm>
#include <cstdint>

#include "Fennik/Core/fCPoint.h"

// An integer rectangle. For overlap, intersection and union it covers the
// half-open area [left, right) x [top, bottom) and is empty when right <= left or
// bottom <= top; Contains alone counts all four edges as inside. Nothing here
// normalises a rectangle whose edges are swapped.
struct fCRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr fCRect() = default;
    constexpr fCRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    constexpr fCRect(const fCPoint& topLeft, const fCPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }

    constexpr bool operator==(const fCRect&) const = default;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr fCPoint Size() const { return {right - left, bottom - top}; }

    constexpr bool Contains(const fCPoint& p) const
    {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }

    // True when r lies inside this rectangle; shared edges count as inside.
    constexpr bool Contains(const fCRect& r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }

    // Rectangles that only touch do not intersect.
    constexpr bool Intersects(const fCRect& r) const
    {
        return std::max(left, r.left) < std::min(right, r.right) &&
               std::max(top, r.top) < std::min(bottom, r.bottom);
    }

    // Clips this rectangle to r; true when something is left.
    constexpr bool Intersect(const fCRect& r)
    {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.right);
        bottom = std::min(bottom, r.bottom);
        return !IsEmpty();
    }

    // Grows this rectangle to take in r, even when r is empty; true when the result is not empty.
    constexpr bool Union(const fCRect& r)
    {
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return !IsEmpty();
    }

    constexpr fCRect operator|(const fCRect& r) const
    {
        fCRect u = *this;
        u.Union(r);
        return u;
    }

    constexpr fCRect& operator+=(const fCPoint& p)
    {
        left += p.x;
        right += p.x;
        top += p.y;
        bottom += p.y;
        return *this;
    }
    constexpr fCRect& operator-=(const fCPoint& p)
    {
        left -= p.x;
        right -= p.x;
        top -= p.y;
        bottom -= p.y;
        return *this;
    }
    constexpr fCRect operator+(const fCPoint& p) const
    {
        fCRect r = *this;
        return r += p;
    }
    constexpr fCRect operator-(const fCPoint& p) const
    {
        fCRect r = *this;
        return r -= p;
    }

    // Places the top-left corner at (x, y), keeping the size.
    constexpr void MoveTo(int32_t x, int32_t y)
    {
        right = x + (right - left);
        bottom = y + (bottom - top);
        left = x;
        top = y;
    }

    // Centres the rectangle on p, keeping the size; an odd size leaves the extra unit on the right and below.
    constexpr void CentreOn(const fCPoint& p)
    {
        int32_t w = right - left;
        int32_t h = bottom - top;
        left = p.x - (w >> 1);
        right = left + w;
        top = p.y - (h >> 1);
        bottom = top + h;
    }

    // Each edge scaled in single precision and rounded, halves away from zero.
    fCRect operator*(float f) const
    {
        return {RoundHalfAway(float(left) * f), RoundHalfAway(float(top) * f),
                RoundHalfAway(float(right) * f), RoundHalfAway(float(bottom) * f)};
    }
};

// A float rectangle: left, top, right, bottom.
struct fCRRect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr fCRRect() = default;
    constexpr fCRRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr fCRRect(const fCRPoint& topLeft, const fCRPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }
    constexpr fCRRect(const fCRect& r)
        : left(float(r.left)), top(float(r.top)), right(float(r.right)), bottom(float(r.bottom))
    {
    }

    constexpr bool operator==(const fCRRect&) const = default;

    constexpr void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
};

// Each edge rounded to the nearest integer, halves away from zero.
inline void RoundRect(fCRect& out, const fCRRect& in)
{
    out = {RoundHalfAway(in.left), RoundHalfAway(in.top), RoundHalfAway(in.right), RoundHalfAway(in.bottom)};
}

static_assert(sizeof(fCRect) == 16 && sizeof(fCRRect) == 16);
