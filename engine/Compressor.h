#pragma once

#include "DynamicsMath.h"

#include <cstdint>

namespace norq::oss
{

// Feed-forward compressor with a soft knee and a peak or RMS detector. Both channels get the
// same gain. Settings are public and read on every sample; whoever changes attack or release
// after prepare() recomputes the matching factor with timeFactor() (DynamicsMath.h).
class Compressor
{
public:
    enum class Detector : std::uint8_t
    {
        Peak = 0,
        Rms = 1
    };

    double sampleRate = 44100.0;
    float threshold = -18.0f; // dB
    float ratio = 4.0f;       // >= 1
    float knee = 6.0f;        // dB
    float attack = 10.0f;     // ms
    float release = 120.0f;   // ms
    float makeup = 0.0f;      // dB
    float mix = 1.0f;         // wet share 0..1
    Detector detector = Detector::Peak;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float envelope = 0.0f;   // linear
    float meanSquare = 0.0f; // RMS detector state
    DecibelGain outputGain;

    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);
};

} // namespace norq::oss
