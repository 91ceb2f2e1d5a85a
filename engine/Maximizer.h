#pragma once

#include <vector>

namespace norq::oss
{

// Peak limiter with a one-sample look-ahead: the gain that brings a peak down to the ceiling
// is in place by the time that sample leaves the delay ring. Both channels get the same gain.
class Maximizer
{
public:
    double sampleRate = 44100.0;
    float ceiling = 1.0f;   // output ceiling, linear, > 0
    float release = 100.0f; // ms
    float inputGain = 1.0f; // linear, applied before everything
    float releaseCoef = 0.0f;
    float gain = 1.0f;
    int lookahead = 0; // samples
    int writeIndex = 0;
    std::vector<float> delayL;
    std::vector<float> delayR;
    std::vector<float> peakWindow; // recent input peaks
    int windowIndex = 0;

    // Allocates the delay rings; call before the first sample.
    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);
};

} // namespace norq::oss
