#pragma once

namespace norq::oss
{

// Sine folder with an optional ring-modulating LFO and a dry/wet mix. The LFO phase is the only
// running state and there is deliberately no reset: the phase survives engine resets.
class Wavefolder
{
public:
    double sampleRate = 44100.0; // used only by the LFO
    float drive = 1.0f;          // input gain before folding
    float fold = 2.0f;           // 1 maps -1..1 onto a quarter sine each way
    float bias = 0.0f;           // offset added after the drive
    float lfoRate = 0.0f;        // Hz; 0 keeps the LFO off
    float lfoDepth = 0.0f;       // 0..1; 0 keeps the LFO off
    float mix = 1.0f;            // wet share 0..1
    float lfoPhase = 0.0f;       // cycles, 0..1

    void prepare (double newSampleRate);
    float processSample (float x);
};

} // namespace norq::oss
