#pragma once

#include <limits>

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
        // The filter coefficients and the controls and design rate they were computed for (NaN: none yet).
        double designU = std::numeric_limits<double>::quiet_NaN();
        double designW = 0.0, designFs = 0.0;
        double a0 = 1.0, a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    };

    // [0] amount 0..0.952, [1] second control, [2] mix 0..1, [3] output gain.
    double params[4] = { 0.0, 0.0, 1.0, 1.0 };
    int mode = 1;          // 1 processed mix, 0 inputs unchanged, anything else silence
    bool bypass = false;   // copies the inputs and advances nothing
    double sampleRate = 48000.0;
    double smoothCoef = 0.0;    // pole of the 200 Hz amount smoother
    double smoothCoefInv = 0.0; // 1 - smoothCoef
    double drive = 0.0;         // the amount after the 200 Hz smoother
    // The input and makeup gains of the drive, and the drive they were computed for (NaN: none yet).
    double gainDrive = std::numeric_limits<double>::quiet_NaN();
    double driveGain = 1.0;
    double makeupGain = 1.0;
    Channel ch[2];

    void prepare (double newSampleRate);
    void reset();
    void processSample (double inL, double inR, double& outL, double& outR);

    // The left channel alone: the left output processSample() would give for the left input. The
    // channels share only the drive, so an owner that listens to the left output need not run the right.
    double processLeft (double in);

private:
    void computeRateTerms();
    void clearState();
    double filterStep (Channel& c, double gain, double in);
    void advanceDrive();
    double runChannel (Channel& c, double in);
    double output (double in, double y) const;
};

} // namespace nqhf
