#pragma once

#include <cmath>
#include <cstdint>

// Coordinates grow to the right and downwards. Both point types are plain
// values (no heap data, no virtual operations) and start at (0, 0).

// A float to the nearest integer, halves away from zero: 2.5 gives 3, -2.5 gives -3.
// Rounds a double to the nearest integer, halves away from zero. Values beyond the
// 32-bit range saturate and NaN gives 0.
inline int32_t RoundHalfAwayDouble(double v)
{
    if (!(v == v))
        return 0;
    v = v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// Worked in double, where adding 0.5 to any float is exact, so 0.49999997 stays 0.
inline int32_t RoundHalfAway(float value)
{
    return RoundHalfAwayDouble(value);
}

struct fCRPoint;

struct fCPoint
{
    int32_t x = 0;
    int32_t y = 0;

    constexpr fCPoint() = default;
    constexpr fCPoint(int32_t px, int32_t py) : x(px), y(py) {}
    // Each coordinate rounded, halves away from zero.
    explicit fCPoint(const fCRPoint& p);

    constexpr bool operator==(const fCPoint&) const = default;

    constexpr fCPoint& operator+=(const fCPoint& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    constexpr fCPoint operator+(const fCPoint& p) const { return {x + p.x, y + p.y}; }
    constexpr fCPoint operator-(const fCPoint& p) const { return {x - p.x, y - p.y}; }
    // Truncates toward zero; d is never 0.
    constexpr fCPoint operator/(int32_t d) const { return {x / d, y / d}; }
};

struct fCRPoint
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr fCRPoint() = default;
    constexpr fCRPoint(float px, float py) : x(px), y(py) {}
    constexpr fCRPoint(const fCPoint& p) : x(float(p.x)), y(float(p.y)) {}

    // Exact comparison of both coordinates.
    constexpr bool operator==(const fCRPoint&) const = default;

    constexpr fCRPoint& operator+=(const fCRPoint& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    constexpr fCRPoint operator+(const fCRPoint& p) const { return {x + p.x, y + p.y}; }
    constexpr fCRPoint operator-(const fCRPoint& p) const { return {x - p.x, y - p.y}; }
    constexpr fCRPoint operator/(float d) const { return {x / d, y / d}; }

    // Rotates about the origin by a radians, in single precision.
    void Rotate(float a)
    {
        float s = std::sin(a);
        float c = std::cos(a);
        float nx = c * x - s * y;
        float ny = s * x + c * y;
        x = nx;
        y = ny;
    }

    void RotateAbout(const fCRPoint& centre, float a)
    {
        float s = std::sin(a);
        float c = std::cos(a);
        float dx = x - centre.x;
        float dy = y - centre.y;
        // Summed left to right, as written: float results depend on the order.
        x = centre.x + c * dx - s * dy;
        y = centre.y + s * dx + c * dy;
    }
};

inline fCPoint::fCPoint(const fCRPoint& p) : x(RoundHalfAway(p.x)), y(RoundHalfAway(p.y)) {}

static_assert(sizeof(fCPoint) == 8 && sizeof(fCRPoint) == 8);
