#pragma once

#include <cmath>

namespace gravlok
{

// std::tanh with the saturated range and zero answered directly. From |x| = 20 (double) and 10 (float)
// on, 1 - tanh |x| is below a quarter of the spacing of the numbers just under 1, so the rounded
// result is exactly +-1; the library call would only confirm that, at the cost of an exponential.
// tanh (+-0) is +-0 by the C standard's IEEE annex, and silence feeds zeros by the block. Everything
// else, NaN included, goes to std::tanh, so the results are the same bit for bit.
inline double saturatedTanh (double x) noexcept
{
    if (x >= 20.0)
        return 1.0;
    if (x <= -20.0)
        return -1.0;
    if (x == 0.0)
        return x;
    return std::tanh (x);
}

inline float saturatedTanh (float x) noexcept
{
    if (x >= 10.0f)
        return 1.0f;
    if (x <= -10.0f)
        return -1.0f;
    if (x == 0.0f)
        return x;
    return std::tanh (x);
}

} // namespace gravlok
