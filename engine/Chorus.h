#pragma once

#include <vector>

namespace norq::oss
{

// Multi-voice stereo chorus: every voice reads one ring per channel at a delay swept by a sine LFO.
// prepare() allocates; reset() and processSample() do not.
class Chorus
{
public:
    double sampleRate = 44100.0;
    int voices = 3;          // at least 1: the wet sum is divided by it
    float rate = 0.5f;       // LFO rate, Hz
    float depth = 4.0f;      // LFO sweep, ms peak
    float baseDelay = 12.0f; // centre delay, ms
    float spread = 0.5f;     // the right voices run spread / 2 cycles ahead of the left
    float mix = 0.5f;        // wet share, 0..1

    std::vector<float> bufferL;
    int lengthL = 4;
    int writeL = 0;
    std::vector<float> bufferR;
    int lengthR = 4;
    int writeR = 0;

    float lfoPhase = 0.0f; // cycles, 0 <= phase < 1
    float wetL = 0.0f;
    float wetR = 0.0f;

    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);

    // The left channel alone: the left output processSample() would give for the left input x. The
    // channels share only the LFO, so an owner that listens to the left output need not run the right.
    float processLeft (float x);

private:
    // One channel's step; the right channel's voices run phaseShift cycles ahead.
    float processChannel (std::vector<float>& ring, int length, int& write, float& wet, float x, float phaseShift);
    void advanceLfo();
};

} // namespace norq::oss
