#include "Compressor.h"
#include "Maximizer.h"
#include "NoiseGate.h"
#include "OptoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using norq::oss::Compressor;
using norq::oss::Maximizer;
using norq::oss::NoiseGate;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kSlotRate = 176400.0; // the slot rate at a 44.1 kHz host
constexpr double kPi = 3.141592653589793;

float dbToLinear (float db) { return std::pow (10.0f, db / 20.0f); }
double linearToDb (double v) { return 20.0 * std::log10 (v); }

bool isSubnormal (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }
bool isSubnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }

// Index of the first sample from which a one-pole value has covered 1 - 1/e of the distance from
// `from` to `to`: the time constant in samples. The float recursion can round the crossing by a
// sample either way, hence the +-2 tolerance the timing tests use.
template <typename Step>
int samplesToTimeConstant (float from, float to, Step&& step, int limit)
{
    const float mark = to + (from - to) * (float) std::exp (-1.0);
    for (int n = 1; n <= limit; ++n)
    {
        const float v = step();
        if ((to > from && v >= mark) || (to < from && v <= mark))
            return n;
    }
    return -1;
}

//==============================================================================
// Compressor

// Settles the detector on a DC level and returns the gain it applies, in dB.
double compressorGainDb (Compressor& comp, float level)
{
    comp.reset();
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        l = level;
        r = level;
        comp.processSample (l, r);
    }
    EXPECT_EQ (l, r);
    return linearToDb (l / level);
}

TEST (Compressor, StaticCurveThresholdRatioAndKnee)
{
    struct Case
    {
        const char* what;
        float knee, ratio, overDb; // level relative to a -20 dB threshold
        double expectedDb;
    };

    // Soft knee 6 dB, ratio 4: slope (1/4 - 1) = -0.75 above the knee, a quadratic inside it
    // running from 0 at -3 dB to the straight line at +3 dB.
    const Case cases[] = {
        { "well below threshold", 6.0f, 4.0f, -12.0f, 0.0 },
        { "lower knee edge", 6.0f, 4.0f, -3.0f, 0.0 },
        { "inside knee, below threshold", 6.0f, 4.0f, -1.5f, 1.5 * 1.5 * -0.75 / 12.0 },
        { "at threshold, knee centre", 6.0f, 4.0f, 0.0f, 3.0 * 3.0 * -0.75 / 12.0 },
        { "inside knee, above threshold", 6.0f, 4.0f, 2.0f, 5.0 * 5.0 * -0.75 / 12.0 },
        { "upper knee edge meets the line", 6.0f, 4.0f, 3.0f, 3.0 * -0.75 },
        { "above knee", 6.0f, 4.0f, 10.0f, 10.0 * -0.75 },
        { "ratio 10", 6.0f, 10.0f, 12.0f, 12.0 * -0.9 },
        { "ratio 1 never compresses", 6.0f, 1.0f, 15.0f, 0.0 },
        { "hard knee, just below", 0.0f, 4.0f, -0.5f, 0.0 },
        { "hard knee, at threshold", 0.0f, 4.0f, 0.0f, 0.0 },
        { "hard knee, above", 0.0f, 4.0f, 8.0f, 8.0 * -0.75 },
    };

    for (const auto& c : cases)
    {
        Compressor comp;
        comp.threshold = -20.0f;
        comp.knee = c.knee;
        comp.ratio = c.ratio;
        comp.prepare (kRate);
        // 1e-3 dB: the settled envelope is within a float ulp or two of the level.
        EXPECT_NEAR (compressorGainDb (comp, dbToLinear (-20.0f + c.overDb)), c.expectedDb, 1.0e-3) << c.what;
    }
}

TEST (Compressor, RmsDetectorMakeupAndMix)
{
    Compressor comp;
    comp.threshold = -20.0f;
    comp.ratio = 4.0f;
    comp.knee = 0.0f;
    comp.detector = Compressor::Detector::Rms;
    comp.prepare (kRate);
    // A DC level has an RMS equal to itself.
    EXPECT_NEAR (compressorGainDb (comp, dbToLinear (-10.0f)), -7.5, 1.0e-3);

    comp.detector = Compressor::Detector::Peak;
    comp.makeup = 6.0f;
    EXPECT_NEAR (compressorGainDb (comp, dbToLinear (-10.0f)), -7.5 + 6.0, 1.0e-3);
    EXPECT_NEAR (compressorGainDb (comp, dbToLinear (-40.0f)), 6.0, 1.0e-3);

    comp.mix = 0.0f;
    for (float level : { 0.001f, 0.3f, 1.0f })
        EXPECT_EQ (compressorGainDb (comp, level), 0.0) << level;
}

TEST (Compressor, DetectorAttackAndReleaseTimes)
{
    struct Case { float attackMs, releaseMs; double rate; };
    const Case cases[] = { { 10.0f, 120.0f, kRate }, { 3.0f, 100.0f, kSlotRate }, { 0.5f, 1000.0f, kRate } };

    for (const auto& c : cases)
    {
        Compressor comp;
        comp.attack = c.attackMs;
        comp.release = c.releaseMs;
        comp.prepare (c.rate);

        auto feed = [&comp] (float v)
        {
            return [&comp, v]
            {
                float l = v, r = v;
                comp.processSample (l, r);
                return comp.envelope;
            };
        };

        // The factor is a float: near 1 its rounding moves the time constant by up to
        // 2^-25 / (1 - k) relative (0.15 % for 1 s at 48 kHz). Measured times must match the
        // stored factor to within the recursion's own rounding, and the nominal time to 0.2 %.
        auto expectTime = [&c] (int measured, float factor, float nominalMs)
        {
            const double fromFactor = -1.0 / std::log ((double) factor);
            const double nominal = nominalMs * 0.001 * c.rate;
            EXPECT_NEAR (measured, fromFactor, 2.0) << nominalMs;
            EXPECT_NEAR (measured, nominal, std::max (2.0, 0.002 * nominal)) << nominalMs;
        };

        expectTime (samplesToTimeConstant (0.0f, 1.0f, feed (1.0f), 1 << 20), comp.attackCoef, c.attackMs);

        // A float one-pole stops short of its target once the step rounds away: at about
        // 2^-25 / (1 - k) below it, under 1e-4 here.
        for (int i = 0; i < 20 * (int) (c.attackMs * 0.001 * c.rate) + 10; ++i)
            feed (1.0f)();
        ASSERT_NEAR (comp.envelope, 1.0f, 1.0e-4f);

        expectTime (samplesToTimeConstant (comp.envelope, 0.0f, feed (0.0f), 1 << 22), comp.releaseCoef, c.releaseMs);
    }
}

TEST (Compressor, ZeroTimeFollowsAtOnceAndBadRateFallsBack)
{
    Compressor comp;
    comp.attack = 0.0f;
    comp.release = -5.0f;
    comp.prepare (-1.0);
    EXPECT_EQ (comp.sampleRate, 44100.0);
    EXPECT_EQ (comp.attackCoef, 0.0f);
    EXPECT_EQ (comp.releaseCoef, 0.0f);

    float l = 0.5f, r = 0.25f;
    comp.processSample (l, r);
    EXPECT_EQ (comp.envelope, 0.375f); // mean of the two magnitudes, no smoothing
    l = r = 0.0f;
    comp.processSample (l, r);
    EXPECT_EQ (comp.envelope, 0.0f);
}

//==============================================================================
// Noise gate

// Feeds a steady DC level until the gate's level smoother has settled.
void feedGate (NoiseGate& gate, float level, int samples = 400)
{
    for (int i = 0; i < samples; ++i)
    {
        float l = level, r = level;
        gate.processSample (l, r);
    }
}

TEST (NoiseGate, HysteresisBetweenClosingAndOpeningLevel)
{
    NoiseGate gate;
    gate.attack = 0.0f; // gain follows its target at once, so the static target shows
    gate.release = 0.0f;
    gate.prepare (kRate);
    // threshold -40 dB, hysteresis 3 dB: closing level -43 dB, expander ratio 2

    struct Step { const char* what; float levelDb; bool open; double gainDb; };
    const Step steps[] = {
        // closed between the levels: expander target above unity, (2 - 1) * (L - c)
        { "closed, inside hysteresis", -41.5f, false, 1.5 },
        { "opens above threshold", -39.0f, true, 0.0 },
        { "stays open inside hysteresis", -41.5f, true, 0.0 },
        { "closes below closing level, expanding", -50.0f, false, -7.0 },
        { "expander floor at the range", -140.0f, false, -70.0 },
        { "does not open at -40.5", -40.5f, false, 2.5 },
    };

    for (const auto& s : steps)
    {
        feedGate (gate, dbToLinear (s.levelDb), 2000);
        EXPECT_EQ (gate.open, s.open) << s.what;
        EXPECT_NEAR (linearToDb (gate.gain), s.gainDb, 1.0e-3) << s.what;
    }
}

TEST (NoiseGate, HoldKeepsItOpenForHoldSamples)
{
    for (double rate : { kRate, kSlotRate })
    {
        NoiseGate gate;
        gate.prepare (rate);
        ASSERT_EQ (gate.holdSamples, (int) (0.001f * 10.0f * (float) rate));

        feedGate (gate, 0.5f);
        ASSERT_TRUE (gate.open);

        const float closingLevel = dbToLinear (gate.threshold - gate.hysteresis);
        int firstBelow = -1, closedAt = -1;
        for (int n = 0; n < 100000 && closedAt < 0; ++n)
        {
            float l = 0.0f, r = 0.0f;
            gate.processSample (l, r);
            if (firstBelow < 0 && gate.level < closingLevel)
                firstBelow = n;
            if (! gate.open)
                closedAt = n;
        }
        ASSERT_GE (firstBelow, 0);
        // The sample that finds the counter at 0 closes the gate.
        EXPECT_EQ (closedAt - firstBelow, gate.holdSamples) << rate;
    }
}

TEST (NoiseGate, StartsClosedAtTheFloorAndSettlesThereInSilence)
{
    NoiseGate gate;
    gate.range = -70.0f;
    gate.prepare (kSlotRate);
    EXPECT_FLOAT_EQ (gate.gain, dbToLinear (-70.0f));
    EXPECT_FALSE (gate.open);

    feedGate (gate, 1.0f, 5000);
    EXPECT_NEAR (gate.gain, 1.0f, 1.0e-5f);

    // The float one-pole stalls a little above its target when the step rounds away
    // (about 2^-25 / (1 - k) relative, 8e-4 at this release): within 0.01 dB of the floor.
    feedGate (gate, 0.0f, (int) kSlotRate * 2);
    EXPECT_FALSE (gate.open);
    EXPECT_NEAR (linearToDb (gate.gain), -70.0, 0.01);

    float l = 0.25f, r = -0.25f;
    const float g = gate.gain;
    gate.processSample (l, r);
    EXPECT_FLOAT_EQ (l, -r); // both channels get the same gain
    EXPECT_GT (gate.gain, g); // opening: attack factor, not the release one
}

TEST (NoiseGate, AttackAndReleaseTimes)
{
    NoiseGate gate;
    gate.attack = 1.0f;
    gate.release = 100.0f;
    gate.ratio = 1000.0f; // a steep expander sends the target straight to the floor on closing
    gate.prepare (kRate);

    auto feed = [&gate] (float v)
    {
        return [&gate, v]
        {
            float l = v, r = v;
            gate.processSample (l, r);
            return gate.gain;
        };
    };

    // A half-scale step opens the gate on its first sample (level 0.05 > -40 dB).
    const float floor = gate.gain;
    EXPECT_NEAR (samplesToTimeConstant (floor, 1.0f, feed (0.5f), 100000), 1.0 * 0.001 * kRate, 2.0);
    feedGate (gate, 0.5f, 2000);

    // Silence: the level falls through the closing level, the hold runs out, then the gain falls
    // towards the floor with the release factor.
    int n = 0;
    while (gate.open && n++ < 100000)
        feed (0.0f)();
    ASSERT_FALSE (gate.open);
    EXPECT_NEAR (samplesToTimeConstant (gate.gain, floor, feed (0.0f), 100000), 100.0 * 0.001 * kRate, 2.0);
}

//==============================================================================
// Maximizer

TEST (Maximizer, BelowTheCeilingIsAOneSampleDelay)
{
    Maximizer lim;
    lim.prepare (kSlotRate);
    EXPECT_EQ (lim.lookahead, 1);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.99f, 0.99f);
    float previousL = 0.0f, previousR = 0.0f;
    for (int i = 0; i < 5000; ++i)
    {
        const float inL = dist (rng), inR = dist (rng);
        float l = inL, r = inR;
        lim.processSample (l, r);
        ASSERT_EQ (l, previousL) << i;
        ASSERT_EQ (r, previousR) << i;
        previousL = inL;
        previousR = inR;
    }
}

TEST (Maximizer, NeverExceedsTheCeiling)
{
    std::mt19937 rng (11);
    for (float ceiling : { 1.0f, 0.5f, 0.125f, 0.0001f })
    {
        Maximizer lim;
        lim.prepare (kRate);
        lim.ceiling = ceiling;
        lim.inputGain = 2.0f;
        std::uniform_real_distribution<float> dist (-4.0f, 4.0f);
        std::bernoulli_distribution burst (0.02);

        float largest = 0.0f;
        for (int i = 0; i < 50000; ++i)
        {
            // Mostly quiet with sudden isolated peaks: the case a slow gain would miss.
            const float scale = burst (rng) ? 1.0f : 0.01f;
            float l = dist (rng) * scale, r = dist (rng) * scale;
            lim.processSample (l, r);
            largest = std::max ({ largest, std::abs (l), std::abs (r) });
        }
        EXPECT_LE (largest, ceiling) << ceiling;
        EXPECT_GT (largest, 0.5f * ceiling) << ceiling;
    }
}

TEST (Maximizer, PeakLeavesAtTheCeilingThenGainRecovers)
{
    Maximizer lim;
    lim.release = 60.0f;
    lim.prepare (kSlotRate);

    const float in[] = { 0.5f, 2.0f, 0.5f, 0.5f };
    float out[4];
    for (int i = 0; i < 4; ++i)
    {
        float l = in[i], r = in[i];
        lim.processSample (l, r);
        out[i] = l;
    }
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.5f * 0.5f); // the gain for the peak arrives one sample before it does
    EXPECT_EQ (out[2], 1.0f);        // 2 at gain 0.5: exactly the ceiling
    EXPECT_LT (out[3], 0.5f);        // recovering from 0.5 towards 1

    // Release from gain 0.5 towards 1 with a 60 ms time constant.
    auto step = [&lim]
    {
        float l = 0.1f, r = 0.1f;
        lim.processSample (l, r);
        return lim.gain;
    };
    EXPECT_NEAR (samplesToTimeConstant (lim.gain, 1.0f, step, 1 << 20), 60.0 * 0.001 * kSlotRate, 2.0);
}

TEST (Maximizer, ResetClearsRingsAndGain)
{
    Maximizer lim;
    lim.prepare (kRate);
    float l = 3.0f, r = 3.0f;
    lim.processSample (l, r);
    lim.reset();
    EXPECT_EQ (lim.gain, 1.0f);
    EXPECT_EQ (lim.delayL.size(), 2u);
    l = r = 0.25f;
    lim.processSample (l, r);
    EXPECT_EQ (l, 0.0f); // nothing left in the ring from before the reset
}

//==============================================================================
// Opto compressor

nqop::Engine preparedOpto (double rate = kSlotRate)
{
    nqop::Engine e;
    e.prepare (rate);
    return e;
}

float optoStep (nqop::Engine& e, float x)
{
    float outL = 0.0f, outR = 0.0f;
    // The channels differ while the wet share ramps (each uses its own smoothing stages).
    e.processBlock (&x, &x, &outL, &outR, 1);
    return outL;
}

TEST (OptoEngine, DryWhenWetShareIsZero)
{
    auto e = preparedOpto();
    e.params[2] = 0.0;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = dist (rng);
        const double offset = e.dcOffset;
        ASSERT_EQ (optoStep (e, x), (float) ((double) x + offset)) << i;
        ASSERT_EQ (e.dcOffset, -offset); // alternates every call
    }
    EXPECT_EQ (e.mixSmoothed, 0.0);
}

TEST (OptoEngine, RatioTakesEffectFromTheSecondCall)
{
    for (int mode : { 0, 1 })
    {
        auto e = preparedOpto();
        e.ratioMode = mode;
        EXPECT_EQ (e.ratio, 20.0);
        optoStep (e, 0.1f);
        EXPECT_EQ (e.ratio, mode != 0 ? 2.0 : 20.0);
        e.reset();
        EXPECT_EQ (e.ratio, 20.0);
        EXPECT_EQ (e.dcOffset, 1.0e-15);
    }
}

TEST (OptoEngine, ThresholdRampsAndSetsTheKnee)
{
    auto e = preparedOpto();
    e.params[1] = 40.0; // -20 dB
    for (int i = 0; i < 20000; ++i)
        optoStep (e, 0.0f);
    EXPECT_NEAR (e.threshold, -20.0, 1.0e-9);
    EXPECT_NEAR (e.kneeWidth, 1.0, 1.0e-9);
    EXPECT_NEAR (e.kneeLow, -20.5, 1.0e-9);
    EXPECT_NEAR (e.kneeHigh, -19.5, 1.0e-9);
    EXPECT_NEAR (e.makeupSmoothed, 30.0, 1.0e-9);

    // Reset puts the threshold back to 0 dB; the settings survive.
    e.reset();
    EXPECT_EQ (e.threshold, 0.0);
    EXPECT_EQ (e.params[1], 40.0);
}

// Output level in dB of a steady 1 kHz sine after the detector has settled.
double optoOutputDb (float amplitude, double thresholdAmount, int ratioMode)
{
    auto e = preparedOpto();
    e.params[1] = thresholdAmount;
    e.ratioMode = ratioMode;
    const int settle = (int) (0.3 * kSlotRate), measure = (int) (0.1 * kSlotRate);
    double sum = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const float x = amplitude * (float) std::sin (2.0 * kPi * 1000.0 * i / kSlotRate);
        const float y = optoStep (e, x);
        if (i >= settle)
            sum += (double) y * y;
    }
    return 10.0 * std::log10 (sum / measure);
}

TEST (OptoEngine, SlopeAboveThresholdFollowsTheRatio)
{
    // Threshold -40 dB, both levels far above it and its 2 dB knee: 6 dB more input gives 6 / ratio
    // dB more output. The tube stage's gentle shaping moves that by a few tenths at most.
    const double slope20 = optoOutputDb (0.2f, 80.0, 0) - optoOutputDb (0.1f, 80.0, 0);
    const double slope2 = optoOutputDb (0.2f, 80.0, 1) - optoOutputDb (0.1f, 80.0, 1);
    EXPECT_NEAR (slope20, 6.02 / 20.0, 0.3);
    EXPECT_NEAR (slope2, 6.02 / 2.0, 0.3);

    // Threshold 0 dB with a side chain far below it: no compression, the level follows the input.
    const double linear = optoOutputDb (0.02f, 0.0, 0) - optoOutputDb (0.01f, 0.0, 0);
    EXPECT_NEAR (linear, 6.02, 0.05);
}

// The engine's steps written out plainly, recomputing every design, pole and factor on every call.
// The engine may cache what depends only on unchanged settings, but its outputs must stay identical.
struct PlainOpto
{
    double params[7] = { 30.0, 0.0, 100.0, 20.0, 0.0, 0.5, 0.0 };
    int ratioMode = 1;
    double rate = kSlotRate;
    nqop::Biquad shelf, peak, highPass;
    nqop::TubeLine tubeL, tubeR;
    double attackPole = 0.97933, releasePole = 0.99791, envelope = 0.0, ratio = 20.0, threshold = 0.0;
    double kneeWidth = 0.0, kneeLow = 0.0, kneeHigh = 0.0, makeup = 0.0, mix = 0.0, lastL = 0.0, lastR = 0.0, dc = 1.0e-15;

    static double flush (double v) { return std::fpclassify (v) == FP_SUBNORMAL ? 0.0 : v + 0.0; }

    static double filter (nqop::Biquad& f, int type, double fc, double gainDb, double x)
    {
        f.type = type;
        f.Fc = fc;
        f.Q = 0.707;
        f.gainDb = gainDb;
        f.calc();
        const double y = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * y + f.z2;
        f.z2 = f.b2 * x - f.a2 * y;
        return y;
    }

    void process (float inL, float inR, float& outL, float& outR)
    {
        const double r = rate, targetRatio = ratioMode != 0 ? 2.0 : 20.0;
        tubeL.computeCoefficients (r);
        tubeR.computeCoefficients (r);
        const double e = std::exp (-2.0 * kPi / (0.01 * r));

        const double tL = 2.371373705661655 * tubeL.Process ((double) inL - dc);
        const double tR = 2.371373705661655 * tubeR.Process ((double) inR - dc);
        tubeL.Process (0.0);
        tubeR.Process (0.0);

        const auto s = (float) ((tL + tR) * 0.5);
        const double a = filter (shelf, 6, 5000.0 / r, 6.0 - params[6], s);
        const double b = filter (peak, 4, params[5] * 100.0 / r, params[4], (float) a);
        const double c = filter (highPass, 1, (params[3] + 50.0) / r, 0.0, (float) b);
        const double d = std::abs ((float) c);
        envelope = (envelope - d) * (d > envelope ? attackPole : releasePole) + d;

        const double level = std::log (std::abs (envelope)) * 8.685889638065037;
        const double k = 1.0 - 1.0 / ratio;
        const double g = kneeWidth > 0.0 && kneeLow < level && level < kneeHigh
                             ? (kneeLow - level) * ((level - kneeLow) * k * 0.5 / kneeWidth)
                             : std::min ((threshold - level) * k, 0.0);
        const double gain = std::exp (g * 0.1151292546497);
        ratio = targetRatio;

        const double t = -0.5 * params[1];
        const double s1 = flush (threshold * e + t * (1.0 - e));
        if (s1 != threshold)
        {
            threshold = flush (s1 * e + t * (1.0 - e));
            kneeWidth = -0.05 * threshold;
            kneeLow = threshold - kneeWidth / 2.0;
            kneeHigh = threshold + kneeWidth / 2.0;
        }
        makeup = flush (makeup * e + params[0] * (1.0 - e));
        const double w = params[2] / 100.0;
        const double m1 = flush (mix * e + w * (1.0 - e)), m2 = flush (m1 * e + w * (1.0 - e));
        const double m3 = flush (m2 * e + w * (1.0 - e)), m4 = flush (m3 * e + w * (1.0 - e));
        mix = m4;
        const double outputGain = std::pow (10.0, (makeup / 100.0 * 40.0 - 10.0) / 20.0);

        outL = (float) (m1 * ((tL * gain) * outputGain) + (1.0 - m2) * inL + dc);
        outR = (float) (m3 * ((tR * gain) * outputGain) + (1.0 - m4) * inR + dc);

        // Undefined spread (a zero sum) keeps the previous release pole.
        const double sum = 0.5 * std::abs (lastL + lastR);
        if (sum > 0.0)
            releasePole = std::pow (0.01, 1.0 / ((60.0 + 4940.0 * (std::max (std::abs (lastL), std::abs (lastR)) / sum)) * r * 0.001));
        lastL = tL;
        lastR = tR;
        dc = -dc;
        attackPole = std::pow (0.01, 1.0 / (10.0 * r * 0.001));
    }
};

TEST (OptoEngine, EveryCallMatchesThePlainStepsAcrossSettingAndRateChanges)
{
    std::mt19937 rng (21);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);

    // Equal channels (the slot's use) at two rates in a row, so nothing cached for the first rate
    // may survive into the second; then channels that differ.
    struct Run { double rate; bool stereo; };
    nqop::Engine engine;
    for (const auto run : { Run { kSlotRate, false }, Run { kRate, false }, Run { kSlotRate, true } })
    {
        const double rate = run.rate;
        engine.prepare (rate); // settings carry over; the plain model starts from its defaults too
        PlainOpto plain;
        plain.rate = rate;
        for (int i = 0; i < 7; ++i)
            plain.params[i] = engine.params[i];
        plain.ratioMode = engine.ratioMode;

        for (int n = 0; n < 40000; ++n)
        {
            if (n % 4000 == 0) // new settings, and the ratio mode toggled
            {
                const double p[7] = { 100.0 * unit (rng), 100.0 * unit (rng), 100.0 * unit (rng), 100.0 * unit (rng),
                                      24.0 * unit (rng) - 12.0, 50.0 * unit (rng), 12.0 * unit (rng) };
                std::copy (p, p + 7, engine.params);
                std::copy (p, p + 7, plain.params);
                engine.ratioMode = plain.ratioMode = (n / 4000) % 2;
            }
            // Loud, quiet, digital silence.
            const float scale = (n / 9000) % 3 == 0 ? 1.0f : ((n / 9000) % 3 == 1 ? 0.01f : 0.0f);
            const float inL = signal (rng) * scale;
            const float inR = run.stereo ? signal (rng) * scale : inL;

            float l = 0.0f, r = 0.0f, expectedL = 0.0f, expectedR = 0.0f;
            engine.processBlock (&inL, &inR, &l, &r, 1);
            plain.process (inL, inR, expectedL, expectedR);
            ASSERT_EQ (l, expectedL) << rate << " at " << n;
            ASSERT_EQ (r, expectedR) << rate << " at " << n;
        }
    }
}

//==============================================================================
// Long silence then a full-scale hit: no subnormal state, no NaN, bounded outputs.

TEST (Dynamics, LongSilenceThenFullScaleHit)
{
    const int silence = (int) (20.0 * kRate); // long enough for every release to decay past FLT_MIN
    const int hit = 2000;

    Compressor peak, rms;
    rms.detector = Compressor::Detector::Rms;
    NoiseGate gate;
    Maximizer lim;
    peak.prepare (kRate);
    rms.prepare (kRate);
    gate.prepare (kRate);
    lim.prepare (kRate);
    auto opto = preparedOpto (kRate);
    opto.params[1] = 60.0;

    auto run = [&] (float x, int i)
    {
        float l, r;
        l = r = x; peak.processSample (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::abs (l) <= 1.0f) << i;
        l = r = x; rms.processSample (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::abs (l) <= 1.0f) << i;
        l = r = x; gate.processSample (l, r);
        // The closed gate's expander may lift a level just under the threshold by up to 3 dB.
        ASSERT_TRUE (std::isfinite (l) && std::abs (l) <= 1.42f) << i;
        l = r = x; lim.processSample (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::abs (l) <= 1.0f) << i;
        const float o = optoStep (opto, x);
        ASSERT_TRUE (std::isfinite (o) && std::abs (o) < 30.0f) << i; // up to +30 dB makeup

        ASSERT_FALSE (isSubnormal (peak.envelope) || isSubnormal (rms.envelope) || isSubnormal (rms.meanSquare)) << i;
        ASSERT_FALSE (isSubnormal (gate.level) || isSubnormal (gate.gain) || isSubnormal (lim.gain)) << i;
        ASSERT_FALSE (isSubnormal (opto.envelope) || isSubnormal (opto.tubeL.y1) || isSubnormal (opto.sideHighPass.z1)) << i;
    };

    // A loud start so every detector has something to release. Stop at the first failing sample.
    for (int i = 0; i < hit && ! HasFatalFailure(); ++i)
        run (std::sin (0.05f * (float) i), i);
    for (int i = 0; i < silence && ! HasFatalFailure(); ++i)
        run (0.0f, i);

    EXPECT_EQ (peak.envelope, 0.0f);
    EXPECT_EQ (gate.level, 0.0f);
    EXPECT_TRUE (std::isfinite (opto.releasePole) && opto.releasePole >= 0.0 && opto.releasePole <= 1.0);

    for (int i = 0; i < hit && ! HasFatalFailure(); ++i)
        run (std::sin (0.05f * (float) i), i);
    EXPECT_GT (peak.envelope, 0.5f);
    EXPECT_TRUE (gate.open);
}

TEST (OptoEngine, ReleasePoleStaysFiniteAfterReset)
{
    // Right after reset both last tube outputs are 0 and the channel ratio is undefined.
    auto e = preparedOpto();
    optoStep (e, 0.0f);
    EXPECT_TRUE (std::isfinite (e.releasePole));
    EXPECT_GE (e.releasePole, 0.0);
    EXPECT_LE (e.releasePole, 1.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (std::isfinite (optoStep (e, 0.5f)));

    // With equal channels the ratio is 1: a 5 s release.
    EXPECT_DOUBLE_EQ (e.releasePole, std::pow (0.01, 1.0 / (5000.0 * kSlotRate * 0.001)));
    EXPECT_DOUBLE_EQ (e.attackPole, std::pow (0.01, 1.0 / (10.0 * kSlotRate * 0.001)));
}

} // namespace
