#pragma once

#include <cstdint>

// Compile-time maths for tables the compiler fills (the gamma tables).
namespace fConstMaths {

// Compile-time logarithm and exponential in double precision, accurate to a few
// units in the last place: enough for every entry to round as the C library's
// pow rounds (a test compares all of them).
inline constexpr double kLn2 = 0.69314718055994530942;

constexpr double Log(double x)
{
    int32_t e = 0;
    while (x < 0.70710678118654752440) {
        x *= 2.0;
        --e;
    }
    while (x >= 1.41421356237309504880) {
        x *= 0.5;
        ++e;
    }
    double s = (x - 1.0) / (x + 1.0);
    double s2 = s * s;
    double term = s;
    double sum = 0.0;
    for (int32_t k = 1; k < 60; k += 2) {
        sum += term / k;
        term *= s2;
    }
    return 2.0 * sum + e * kLn2;
}

constexpr double Exp(double y)
{
    double kf = y / kLn2;
    int32_t k = int32_t(kf < 0 ? kf - 0.5 : kf + 0.5);
    double r = y - k * kLn2;
    double sum = 1.0;
    double term = 1.0;
    for (int32_t n = 1; n < 30; ++n) {
        term *= r / n;
        sum += term;
    }
    for (; k > 0; --k)
        sum *= 2.0;
    for (; k < 0; ++k)
        sum *= 0.5;
    return sum;
}

// x in [0, 1].
constexpr double Pow(double x, double p)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return Exp(p * Log(x));
}

constexpr int32_t RoundPositive(double v)
{
    return int32_t(v + 0.5);
}

} // namespace fConstMaths
