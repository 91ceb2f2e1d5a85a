/*
 * Gates a stereo pair per sample: a smoothed mean of both channels' absolute levels, with
 * hysteresis and a hold count, decides whether the gate is open. Open aims at 0 dB; closed aims at
 * a downward-expander gain floored at range. The gain glides to that target through a one-pole
 * step, and prepare() must run first to set the factors and hold count.
 */
#include "NoiseGate.h"

#include "DynamicsMath.h"

#include <algorithm>
#include <cmath>

namespace norq::oss
{

void NoiseGate::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const auto r = (float) sampleRate;
    attackCoef = timeFactor (attack, r);
    releaseCoef = timeFactor (release, r);
    // Hold in samples, truncated: 10 ms at 48 kHz gives 480.
    holdSamples = (int) (0.001f * hold * r);
    reset();
}

void NoiseGate::reset()
{
    gain = std::pow (10.0f, range / 20.0f); // starts closed
    open = false;
    holdCounter = 0;
    level = 0.0f;
}

void NoiseGate::processSample (float& left, float& right)
{
    // Fixed one-pole level smoother: the same factor at every rate.
    level = flushSubnormal (level * 0.9f + ((std::abs (right) + std::abs (left)) * 0.5f) * 0.1f);
    const auto levelDb = levelToDb (level);
    const auto closeDb = threshold - hysteresis;
    auto targetDb = 0.0f;

    if (! open)
    {
        if (levelDb > threshold)
        {
            open = true;
            holdCounter = holdSamples;
        }
        else
        {
            // Example: threshold -40, hysteresis 3 and ratio 2 put the closing level at -43 dB, so
            // a level of -53 dB asks for -10 dB; range stops the target from going lower.
            targetDb = std::max (range, (ratio - 1.0f) * (levelDb - closeDb));
        }
    }
    else if (levelDb < closeDb)
    {
        if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            open = false;
            targetDb = std::max (range, (ratio - 1.0f) * (levelDb - closeDb));
        }
    }
    else
    {
        holdCounter = holdSamples;
    }

    const auto target = targetGain (targetDb);
    // The attack factor applies while the gain rises, the release factor while it falls.
    const auto k = target > gain ? attackCoef : releaseCoef;
    gain = (gain - target) * k + target;

    left *= gain;
    right *= gain;
}

} // namespace norq::oss
