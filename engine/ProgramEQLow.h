#pragma once

namespace nqpl
{

// Low-frequency program equaliser behind the "Low Punch" slot: adds a boosted low-pass copy of the
// signal and subtracts an attenuated one. The attenuation branch is tuned higher than the boost
// branch, so boosting and cutting together lifts the sub region and dips the range just above it.
// Everything runs in double precision.
//
// prepare() belongs to the message thread; setFreqStep(), reset() and processSample() allocate
// nothing and are safe on the audio thread.
class ProgramEQLow
{
public:
    static constexpr int kNumFreqSteps = 6;

    double sampleRate = 44100.0;
    int freqStep = 2;
    double boost = 0.0; // weight of the boost branch, written by the owner
    double atten = 0.0; // weight of the attenuation branch, written by the owner
    double boostCoef[3] = {}; // a1, a2, a3
    double attenCoef[3] = {};
    double boostState[2] = {}; // ic1, ic2
    double attenState[2] = {};

    void prepare (double newSampleRate);
    void reset();
    // Clamps to 0..5 and redesigns only when the step actually changes, so calling it per sample is cheap.
    void setFreqStep (int step);
    void design();
    double processSample (double x);
    // The same as processSample() on each sample in turn, each result rounded back to float.
    void processBlock (float* samples, int n) noexcept;

    // Tuning frequencies of the two branches per step, in hertz.
    static const double boostF[kNumFreqSteps];
    static const double attenF[kNumFreqSteps];
};

} // namespace nqpl
