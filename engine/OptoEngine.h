#pragma once

#include "TubeLine.h"

#include <limits>

namespace nqop
{

// Tube compressor with an optical gain cell. Each channel passes a tube line; their average feeds
// a side chain (high shelf, peak, high-pass) and an envelope with a 10 ms attack and a release that
// lengthens with the stereo spread; a soft-knee computer with ratio 2 or 20 turns it into gain
// reduction. Double precision inside, float at the edges. Audio thread only after prepare().
class Engine
{
public:
    // 0 output gain amount (0..100 -> -10..+30 dB), 1 threshold amount (0..100 -> 0..-50 dB),
    // 2 wet share %, 3 side-chain high-pass (value + 50 Hz), 4 side-chain peak gain dB,
    // 5 side-chain peak frequency (value x 100 Hz), 6 side-chain shelf cut (shelf gain 6 - value dB).
    double params[7] = { 30.0, 0.0, 100.0, 20.0, 0.0, 0.5, 0.0 };
    int ratioMode = 1; // nonzero: ratio 2, zero: ratio 20
    double sampleRate = 44100.0;
    Biquad sideShelf;
    Biquad sidePeak;
    Biquad sideHighPass;
    TubeLine tubeL;
    TubeLine tubeR;
    double attackPole = 0.97933;
    double releasePole = 0.99791;
    double envelope = 0.0;
    double ratio = 20.0;
    double threshold = 0.0; // dB
    double kneeWidth = 0.0;
    double kneeLow = 0.0;
    double kneeHigh = 0.0;
    double quietEnvelope = 0.0; // an envelope below this gives a gain of exactly 1 (see updateQuietEnvelope())
    double makeupSmoothed = 0.0;
    double mixSmoothed = 0.0;
    double lastTubeL = 0.0;
    double lastTubeR = 0.0;
    double dcOffset = 1.0e-15; // keeps the recursions away from denormals; sign flips every call

    // Values that depend only on the rate (and the spread for the release pole), kept so that a
    // call recomputes them only when their inputs change. NaN marks them stale.
    double cachedRate = std::numeric_limits<double>::quiet_NaN();
    double cachedSmoothing = 0.0;
    double cachedAttackPole = 0.0;
    double cachedSpread = -1.0;
    double cachedReleasePole = 0.0;
    double cachedMakeup = std::numeric_limits<double>::quiet_NaN();
    double cachedOutputGain = 0.0;

    // A rate of 0 or less is kept as given. Ends with reset().
    void prepare (double newSampleRate);

    // Clears the running state; params and ratioMode stay.
    void reset();

    // One frame: reads inL[0], inR[0], writes outL[0], outR[0]. n must be 1.
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int n);

    // n frames, each with samples[i] on both channels, replaced by its left output: the same as n
    // calls of processBlock() for an owner that always feeds both channels the same signal, whose tube
    // lines then run alike, so only the left line runs and stands in for both. Do not mix with stereo
    // calls.
    void processMono (float* samples, int n);

private:
    static constexpr int kChunk = 64;

    // The per-call work before the tube lines (filter designs, rate terms) and after them.
    void beginStep();
    void finishStep (double inLeft, double inRight, double tL, double tR, double& outLeft, double& outRight);
    // The side chain's level into the envelope: the part of finishStep() that carries state.
    double followSide (double t);
    // The gain the envelope asks for (1 below the knee).
    double gainFor (double env) const;
    // True when a mono step would leave every smoothed value, pole and ratio as it is.
    bool isSettled() const;
    // processMono() over at most kChunk samples.
    void processMonoChunk (float* samples, int n);
    void updateRateDependents (double rate);
    void updateQuietEnvelope();
    static void design (Biquad& filter, int type, double fc, double q, double gainDb);
};

} // namespace nqop
