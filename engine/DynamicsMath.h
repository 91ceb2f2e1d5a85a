#pragma once

#include <cmath>
#include <limits>

namespace norq::oss
{

// Per-sample one-pole factor for a time constant in ms at the given rate; 0 (no smoothing) for
// a time of 0 or less.
inline float timeFactor (float timeMs, float rate)
{
    return timeMs > 0.0f ? std::exp (-1.0f / (timeMs * 0.001f * rate)) : 0.0f;
}

// Level in dB for the detectors; anything at or below 1e-9 is treated as -180 dB so the
// logarithm never sees zero.
inline float levelToDb (float level)
{
    return level <= 1.0e-9f ? -180.0f : 20.0f * std::log10 (level);
}

// Decaying one-pole states would otherwise settle on a subnormal value in silence (the factor
// is so close to 1 that the product rounds back to the same subnormal) and stay slow forever
// when the caller runs without flush-to-zero. Values this small are far below the -180 dB floor,
// so flushing them changes no audible result.
inline float flushSubnormal (float v)
{
    return std::abs (v) < std::numeric_limits<float>::min() ? 0.0f : v;
}

// 10^(dB / 20) for a level that often repeats (a settled gain, 0 dB while nothing happens): the last
// result is kept and given again for the same level instead of being worked out anew.
struct DecibelGain
{
    float db = std::numeric_limits<float>::quiet_NaN();
    float gain = 0.0f;

    float operator() (float newDb)
    {
        if (! (newDb == db))
        {
            db = newDb;
            gain = std::pow (10.0f, newDb / 20.0f);
        }
        return gain;
    }
};

} // namespace norq::oss
