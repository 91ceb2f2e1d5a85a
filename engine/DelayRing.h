#pragma once

#include <vector>

namespace norq::oss
{

// Linear-interpolated read `delay` samples behind the last written sample of a ring buffer. The
// delay is held inside 0..length-2 so both interpolation points stay in the ring; NaN reads at 0.
inline float readRing (const std::vector<float>& ring, int length, int write, float delay)
{
    const float maxDelay = (float) (length - 2);
    if (! (delay >= 0.0f))
        delay = 0.0f;
    if (delay > maxDelay)
        delay = maxDelay;

    float q = (float) (write - 1) - delay;
    while (q < 0.0f)
        q += (float) length;

    int i = (int) q;
    const float f = q - (float) i;
    // A tiny negative q plus the length can round up to exactly the length in float.
    if (i >= length)
        i -= length;
    int j = i + 1;
    if (j >= length)
        j -= length;

    return ring[(size_t) i] + (ring[(size_t) j] - ring[(size_t) i]) * f;
}

} // namespace norq::oss
