/*
 * Folds each sample through a sine, optionally ring-modulates it with a free-running sine LFO and
 * mixes dry and wet; prepare() only records the rate.
 */
#include "Wavefolder.h"

#include <cmath>

namespace norq::oss
{

void Wavefolder::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
}

float Wavefolder::processSample (float x)
{
    constexpr float halfPi = 1.5707963f;
    constexpr float twoPi = 6.2831855f;

    float y = std::sin ((fold * halfPi) * (drive * x + bias));

    if (lfoDepth > 0.0f && lfoRate > 0.0f)
    {
        // The modulator uses the phase before this sample's step.
        const float m = std::sin (twoPi * lfoPhase);
        lfoPhase += lfoRate / (float) sampleRate;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        // Depth 1 gives pure m * y ring modulation; depth 0.5 gives half of each.
        y = (1.0f - lfoDepth) * y + m * y * lfoDepth;
    }

    return x + (y - x) * mix;
}

} // namespace norq::oss
