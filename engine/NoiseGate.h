#pragma once

#include "DynamicsMath.h"

namespace norq::oss
{

// Gate with hysteresis, hold and a downward-expander floor. Both channels get the same gain.
// Settings are public and read on every sample; whoever changes attack, release or hold after
// prepare() recomputes the derived factor or sample count.
class NoiseGate
{
public:
    double sampleRate = 44100.0;
    float threshold = -40.0f; // opening level, dB
    float hysteresis = 3.0f;  // dB below threshold at which the gate may close
    float range = -70.0f;     // lowest gain, dB
    float attack = 1.0f;      // ms, gain rising
    float hold = 10.0f;       // ms
    float release = 100.0f;   // ms, gain falling
    float ratio = 2.0f;       // expander ratio below the closing level
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    int holdSamples = 0;
    int holdCounter = 0;
    float level = 0.0f; // smoothed input level, linear
    float gain = 0.0f;  // current gain, linear
    bool open = false;
    DecibelGain targetGain;

    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);
};

} // namespace norq::oss
