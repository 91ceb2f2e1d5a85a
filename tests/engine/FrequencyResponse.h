#pragma once

// Measures a linear processor's magnitude response: the impulse response is captured at the
// processor's own rate and transformed with juce::dsp::FFT.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

namespace testing_support
{

class FrequencyResponse
{
public:
    // 2^18 points: long enough for the slowest section used here (a 10 Hz resonance, time constant
    // ~16 ms) to die out below float resolution even at 768 kHz, and a bin spacing of at most 3 Hz.
    static constexpr int kOrder = 18;
    static constexpr int kSize = 1 << kOrder;

    // `step` maps one input sample to one output sample; it is fed a unit impulse then silence.
    FrequencyResponse (double rate, const std::function<float (float)>& step)
        : sampleRate (rate), magnitudes ((size_t) kSize * 2, 0.0f)
    {
        for (int n = 0; n < kSize; ++n)
            magnitudes[(size_t) n] = step (n == 0 ? 1.0f : 0.0f);

        juce::dsp::FFT fft (kOrder);
        fft.performFrequencyOnlyForwardTransform (magnitudes.data());
    }

    // Gain at the bin nearest to `freq`, in decibels.
    double gainDb (double freq) const
    {
        const int bin = (int) std::lround (freq * kSize / sampleRate);
        return 20.0 * std::log10 ((double) magnitudes[(size_t) bin]);
    }

    double binFrequency (int bin) const { return bin * sampleRate / kSize; }
    int binOf (double freq) const { return (int) std::lround (freq * kSize / sampleRate); }
    double gainDbAtBin (int bin) const { return 20.0 * std::log10 ((double) magnitudes[(size_t) bin]); }

    double sampleRate;

private:
    std::vector<float> magnitudes;
};

} // namespace testing_support
