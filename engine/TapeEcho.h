#pragma once

#include <vector>

namespace norq::oss
{

// Stereo tape-style echo: wow and flutter on the delay time, several output taps and a feedback path
// through a one-pole tone filter and a tanh saturator that bounds every fed-back sample.
// prepare() allocates; reset() and processSample() do not.
class TapeEcho
{
public:
    double sampleRate = 44100.0;
    float time = 300.0f;     // delay time, ms
    float feedback = 0.4f;
    float wowDepth = 0.2f;   // scales the wow and flutter modulation
    float saturation = 0.3f; // drive of the feedback saturator, 0..1
    float tone = 0.5f;       // brightness of the feedback filter, 0..1
    float mix = 0.35f;       // wet share, 0..1
    int taps = 2;            // output taps at 1, 2, ... times the delay, weighted 1/k

    std::vector<float> bufferL;
    int lengthL = 4;
    int writeL = 0;
    std::vector<float> bufferR;
    int lengthR = 4;
    int writeR = 0;

    float wowPhase = 0.0f;     // cycles
    float flutterPhase = 0.0f; // cycles
    float toneL = 0.0f;
    float toneR = 0.0f;

    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);

    // The left channel alone: the left output processSample() would give for the left input x. The
    // channels share only the modulation, so an owner that listens to the left output need not run
    // the right.
    float processLeft (float x);

private:
    // Advances wow and flutter; returns this sample's delay in samples.
    float advanceModulation();
    // One channel's step at the delay D.
    float processChannel (std::vector<float>& ring, int length, int& write, float& toneState, float x, float D);
};

} // namespace norq::oss
