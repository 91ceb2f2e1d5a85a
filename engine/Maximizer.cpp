/*
 * Limits both channels with one shared gain, in one pass per sample: each stereo input is scaled
 * by inputGain and written into the delay rings, and its larger absolute value goes into the peak
 * window. The gain follows the loudest peak in the window and is applied to the sample from one
 * call earlier. The output is then clamped to the ceiling.
 */
#include "Maximizer.h"

#include "DynamicsMath.h"

#include <algorithm>
#include <cmath>

namespace norq::oss
{

void Maximizer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // No look-ahead time is asked for, but the gain needs one sample to act before its peak.
    lookahead = 1;
    // A ring of lookahead + 1 entries lets a sample be read one call after it is written.
    const auto size = (size_t) lookahead + 1;
    delayL.assign (size, 0.0f);
    delayR.assign (size, 0.0f);
    peakWindow.assign (size, 0.0f);
    releaseCoef = timeFactor (release, (float) sampleRate);
    writeIndex = 0;
    windowIndex = 0;
    gain = 1.0f;
}

void Maximizer::reset()
{
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    std::fill (peakWindow.begin(), peakWindow.end(), 0.0f);
    writeIndex = 0;
    windowIndex = 0;
    gain = 1.0f;
}

void Maximizer::processSample (float& left, float& right)
{
    // Not prepared: nothing to delay through.
    if (delayL.empty() || peakWindow.empty())
        return;

    const auto a = left * inputGain;
    const auto b = right * inputGain;
    delayL[(size_t) writeIndex] = a;
    delayR[(size_t) writeIndex] = b;
    // With two entries, the window holds this input's peak and the previous one, so the delayed
    // sample's peak still counts when it leaves.
    peakWindow[(size_t) windowIndex] = std::max (std::abs (b), std::abs (a));

    auto peak = 0.0f;
    for (auto p : peakWindow)
        peak = std::max (peak, p);

    // For example, with a ceiling of 1 and a peak of 2, the target is 0.5.
    const auto target = peak > ceiling ? ceiling / peak : 1.0f;

    // The gain drops to the target at once and moves back toward it by releaseCoef each sample.
    if (gain > target)
        gain = target;
    else
        gain = target + (gain - target) * releaseCoef;

    writeIndex = (writeIndex + 1) % (int) delayL.size();
    auto outL = delayL[(size_t) writeIndex] * gain;
    auto outR = delayR[(size_t) writeIndex] * gain;
    windowIndex = (windowIndex + 1) % (int) peakWindow.size();

    left = std::clamp (outL, -ceiling, ceiling);
    right = std::clamp (outR, -ceiling, ceiling);
}

} // namespace norq::oss
