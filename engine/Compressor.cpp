/*
 * Derives one gain per sample from the mean rectified level of both channels and applies it to
 * both, blended by mix.
 */
#include "Compressor.h"

#include "DynamicsMath.h"

#include <cmath>

namespace norq::oss
{

void Compressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const auto r = (float) sampleRate;
    attackCoef = timeFactor (attack, r);
    releaseCoef = timeFactor (release, r);
    reset();
}

void Compressor::reset()
{
    envelope = 0.0f;
    meanSquare = 0.0f;
}

void Compressor::processSample (float& left, float& right)
{
    auto d = (std::abs (right) + std::abs (left)) * 0.5f;

    if (detector == Detector::Rms)
    {
        // The 0.99 smoothing factor is fixed, independent of the rate.
        meanSquare = flushSubnormal (meanSquare * 0.99f + (0.01f * d) * d);
        d = std::sqrt (meanSquare);
    }

    const auto k = d > envelope ? attackCoef : releaseCoef;
    envelope = flushSubnormal ((envelope - d) * k + d);

    const auto over = levelToDb (envelope) - threshold;
    const auto h = 0.5f * knee;
    auto change = 0.0f;

    // With threshold -18, ratio 4 and knee 6, an envelope at -12 dB gives over = 6, which is at
    // least 3, so change = 6 · (-0.75) = -4.5 dB.
    if (knee > 0.0f && -h < over && over < h)
        change = (over + h) * (over + h) * (1.0f / ratio - 1.0f) / (2.0f * knee);
    else if (over >= h)
        change = over * (1.0f / ratio - 1.0f);

    const auto g = outputGain (change + makeup);
    left = left + (left * g - left) * mix;
    right = right + (right * g - right) * mix;
}

} // namespace norq::oss
