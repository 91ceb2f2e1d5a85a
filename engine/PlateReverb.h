#pragma once

#include <vector>

namespace norq::oss
{

// Plate reverberator: band-limited mono input, pre-delay, four input diffusers and a figure-of-eight
// tank of two halves feeding each other. Line lengths are given at a reference rate of 29761 Hz and
// scaled to the running rate. prepare() allocates; reset() and processSample() do not.
class PlateReverb
{
public:
    struct DelayLine
    {
        std::vector<float> buffer;
        int length = 1;   // at least 1
        int position = 0; // read, then written, this sample
    };

    struct AllpassLine
    {
        std::vector<float> buffer;
        int length = 1;
        int position = 0;
        float coefficient = 0.5f;
    };

    double sampleRate = 44100.0;
    float decay = 0.5f;       // gain in each tank half, 0..1
    float damping = 0.35f;    // the damping low-pass moves by (1 - damping) of the difference per sample
    float diffusion = 0.75f;  // coefficient of the first input diffuser
    float bandwidth = 0.9995f; // coefficient of the input low-pass
    float mix = 0.3f;         // wet share, 0 = dry

    DelayLine predelay;
    AllpassLine inputDiffuser1;
    AllpassLine inputDiffuser2;
    AllpassLine inputDiffuser3;
    AllpassLine inputDiffuser4;
    AllpassLine tankDiffuserL;
    AllpassLine tankDiffuserR;
    DelayLine tankDelayL1;
    DelayLine tankDelayR1;
    AllpassLine decayDiffuserL;
    AllpassLine decayDiffuserR;
    DelayLine tankDelayL2;
    DelayLine tankDelayR2;

    float dampStateL = 0.0f;
    float dampStateR = 0.0f;
    float bandwidthState = 0.0f;

    // Output tap offsets in samples; they depend on the rate only, so prepare() computes them.
    enum Tap
    {
        tapL266, tapL2974, tapL1913, tapL1996, tapL1990, tapL187, tapL1066,
        tapR353, tapR3627, tapR1228, tapR2673, tapR2111, tapR335, tapR121,
        numTaps
    };
    int tapOffset[numTaps] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

    void prepare (double newSampleRate);
    void reset();
    void processSample (float& left, float& right);
};

} // namespace norq::oss
