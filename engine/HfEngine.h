#pragma once

namespace nqhf
{

// Model of a small analogue high-frequency exciter: the input, raised by up to 24 dB, runs through a
// second-order filter whose coefficients are polynomials in two smoothed control positions and the
// rate, is inverted back, lightly saturated, brought back to the input level and mixed with the dry
// input. Double precision throughout; owns no memory.
class Engine
{
public:
    struct Channel
    {
        double drivePos = 0.0;   // W: the amount smoothed a second time
        double controlPos = 0.0; // U: follows 1 - params[1]
        double fs = 0.0;         // design rate: the running rate truncated, limited to 1..192000 once prepared
        double fs2 = 0.0;        // fs squared, kept with fs so a sample only evaluates the polynomials
        double z1 = 0.0;
        double z2 = 0.0;
    };

    // [0] amount 0..0.952, [1] second control, [2] mix 0..1, [3] output gain.
    double params[4] = { 0.0, 0.0, 1.0, 1.0 };
    int mode = 1;          // 1 processed mix, 0 inputs unchanged, anything else silence
    bool bypass = false;   // copies the inputs and advances nothing
    double sampleRate = 48000.0;
    double smoothCoef = 0.0;    // pole of the 200 Hz amount smoother
    double smoothCoefInv = 0.0; // 1 - smoothCoef
    double drive = 0.0;         // the amount after the 200 Hz smoother
    Channel ch[2];

    void prepare (double newSampleRate);
    void reset();
    void processSample (double inL, double inR, double& outL, double& outR);

private:
    void computeRateTerms();
    void clearState();
    double filterStep (Channel& c, double gain, double in);
};

} // namespace nqhf
