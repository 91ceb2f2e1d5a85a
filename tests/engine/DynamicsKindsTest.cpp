/*
 * Tests the dynamics kinds of a Module slot. Each test builds a switched-on slot with fixed knobs
 * through slot(). It drives the slot with steady DC levels or the repeating kick-like hits()
 * signal. It then compares process() output with settled gains, peak bounds, exact pass-through,
 * hand-run follower formulas or a separately run reference engine. Kinds that own a compressor,
 * limiter, gate, clipper or opto object are checked through that object's fields, while the
 * transient and sustain kinds are checked through the slot's own follower fields.
 */
#include "Clipper.h"
#include "Compressor.h"
#include "Maximizer.h"
#include "Module.h"
#include "NoiseGate.h"
#include "OptoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using gravlok::Module;

namespace
{
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz

// A switched-on slot of `kind` whose knobs sit exactly at a and b (no ramp in progress).
std::unique_ptr<Module> slot (int kind, float a, float b, double rate = kSlotRate)
{
    auto m = std::make_unique<Module>();
    m->smoothA.setTargetValue (a); // not prepared yet: the targets are taken at once
    m->smoothB.setTargetValue (b);
    m->prepare (kind, rate);
    m->on = true;
    return m;
}

// Converts with the amplitude convention, e.g. -20 dB gives 0.1 and +24 dB about 15.85; linearToDb
// is its inverse in double, applied to output/input ratios.
float dbToLinear (float db) { return std::pow (10.0f, db / 20.0f); }
double linearToDb (double v) { return 20.0 * std::log10 (v); }

// A kick-like test signal: silence, a sharp attack, an exponential tail, repeated.
std::vector<float> hits (int length, double rate)
{
    std::vector<float> v ((size_t) length);
    // One hit every quarter second (44100 samples at the slot rate): the first half carries a 60
    // Hz sine at 0.8 peak under a 30 ms exponential decay, the second half is exact silence, and
    // the sine starts at 0 on each hit.
    const int period = (int) (0.25 * rate);
    for (int i = 0; i < length; ++i)
    {
        const int t = i % period;
        const double env = t < period / 2 ? std::exp (-t / (0.03 * rate)) : 0.0;
        v[(size_t) i] = (float) (0.8 * env * std::sin (2.0 * 3.141592653589793 * 60.0 * t / rate));
    }
    return v;
}

// Gain in dB the slot applies to a steady DC level once its detectors have settled.
double settledGainDb (Module& m, float level, int samples)
{
    // Only the last output counts, so the run must be long enough for the detectors to settle;
    // level must not be zero, since the ratio divides by it, and a zero output would give minus
    // infinity.
    float y = 0.0f;
    for (int i = 0; i < samples; ++i)
        y = m.process (level);
    return linearToDb (y / level);
}

//==============================================================================

TEST (DynamicsKinds, EachKindOwnsOnlyItsObject)
{
    struct Case { int kind; bool gate, limiter, clipper, compressor, opto; };
    const Case cases[] = {
        { 20, false, false, false, true, false },
        { 21, false, true, false, false, false },
        { 23, true, false, false, false, false },
        { 33, false, false, true, false, false },
        { 34, false, false, false, false, true },
        { 22, false, false, false, false, false },
        { 24, false, false, false, false, false },
        { 31, false, false, false, false, false },
        { 32, false, false, false, false, false },
    };

    Module m; // prepared again and again: each preparation replaces the last one's object
    for (const auto& c : cases)
    {
        m.prepare (c.kind, kSlotRate);
        // All five pointers are checked on every row, so an object left over from the previous
        // preparation fails just as a missing one does; kinds 22, 24, 31 and 32 must run with none
        // of them.
        EXPECT_EQ (m.noiseGate != nullptr, c.gate) << c.kind;
        EXPECT_EQ (m.maximizer != nullptr, c.limiter) << c.kind;
        EXPECT_EQ (m.clipper != nullptr, c.clipper) << c.kind;
        EXPECT_EQ (m.compressor != nullptr, c.compressor) << c.kind;
        EXPECT_EQ (m.optoEngine != nullptr, c.opto) << c.kind;
    }
}

TEST (DynamicsKinds, ObjectsGetTheSlotsTimesAtTheSlotRate)
{
    // Time constants in samples from the stored factors, within the float rounding of a factor
    // near 1 (at most 0.2 %).
    auto samples = [] (float factor) { return -1.0 / std::log ((double) factor); };
    auto expectTime = [&samples] (float factor, double seconds)
    {
        EXPECT_NEAR (samples (factor), seconds * kSlotRate, 0.002 * seconds * kSlotRate) << seconds;
    };

    auto comp = slot (20, 0.5f, 0.5f);
    EXPECT_EQ (comp->compressor->knee, 6.0f);
    EXPECT_EQ (comp->compressor->sampleRate, kSlotRate);
    expectTime (comp->compressor->attackCoef, 0.003);
    expectTime (comp->compressor->releaseCoef, 0.1);

    auto lim = slot (21, 0.5f, 0.5f);
    expectTime (lim->maximizer->releaseCoef, 0.06);
    // This one-sample lookahead matches the delay test below, where output lags input by exactly
    // one call.
    EXPECT_EQ (lim->maximizer->lookahead, 1);

    auto gate = slot (23, 0.5f, 0.5f);
    EXPECT_EQ (gate->noiseGate->range, -70.0f);
    EXPECT_FLOAT_EQ (gate->noiseGate->gain, dbToLinear (-70.0f)); // starts closed
    expectTime (gate->noiseGate->attackCoef, 0.0005);
    expectTime (gate->noiseGate->releaseCoef, 0.08);

    auto clip = slot (33, 0.5f, 0.5f);
    EXPECT_EQ (clip->clipper->mode, 1);
    EXPECT_EQ (clip->clipper->gain, 1.0f);

    auto opto = slot (34, 0.5f, 0.5f);
    EXPECT_EQ (opto->optoEngine->sampleRate, kSlotRate);
}

TEST (DynamicsKinds, CompressorThresholdAndRatioFromTheKnobs)
{
    struct Case { float a, b, levelDb; double gainDb; const char* why; };
    // The cases fit a threshold of 40a - 40 dB and a ratio of 1 + 9b. At a = 0.5, b = 1 a -10 dB
    // level sits 10 dB over -20 dB and comes out 1 dB over, so the gain is -9 dB. At a = 0.25, b =
    // 1/3 it is 20 dB over -30 dB at 4:1, so -15 dB. The last two levels lie 4 and 6 dB below
    // their thresholds, outside the knee.
    const Case cases[] = {
        { 0.5f, 1.0f, -10.0f, 10.0 * (0.1 - 1.0), "threshold -20, ratio 10, 10 dB over" },
        { 0.5f, 0.0f, -10.0f, 0.0, "ratio 1 leaves everything alone" },
        { 0.25f, 1.0f / 3.0f, -10.0f, 20.0 * (0.25 - 1.0), "threshold -30, ratio 4" },
        { 1.0f, 1.0f, -4.0f, 0.0, "threshold 0 dB, below the knee" },
        { 0.0f, 1.0f, -46.0f, 0.0, "threshold -40 dB, below the knee" },
    };

    for (const auto& c : cases)
    {
        auto m = slot (20, c.a, c.b);
        // 0.5 s is about 170 attack time constants; 2e-3 dB covers the float one-pole's stall.
        EXPECT_NEAR (settledGainDb (*m, dbToLinear (c.levelDb), (int) (0.5 * kSlotRate)), c.gainDb, 2.0e-3) << c.why;
    }
}

TEST (DynamicsKinds, LimiterIsAOneSampleDelayBelowItsCeiling)
{
    auto m = slot (21, 1.0f, 0.5f); // ceiling 0 dB, unity gain
    // A fixed seed keeps the random input the same each run; all of it stays within plus or minus
    // 1, under the 0 dB ceiling, so each output must equal the previous input bit for bit,
    // starting from 0.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    float previous = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        const float x = dist (rng);
        ASSERT_EQ (m->process (x), previous) << i;
        previous = x;
    }
}

TEST (DynamicsKinds, LimiterCeilingAndOutputGain)
{
    struct Case { float a, b; float ceilingDb, gainDb; };
    // The cases fit a ceiling of 18a - 18 dB and an output gain of 48b - 24 dB; e.g. a = 0.5, b =
    // 1 gives -9 + 24 = +15 dB, a peak bound of about 5.62.
    const Case cases[] = { { 0.0f, 0.5f, -18.0f, 0.0f }, { 0.5f, 0.5f, -9.0f, 0.0f }, { 0.5f, 1.0f, -9.0f, 24.0f }, { 1.0f, 0.25f, 0.0f, -12.0f } };

    for (const auto& c : cases)
    {
        auto m = slot (21, c.a, c.b);
        std::mt19937 rng (9);
        // Inputs up to plus or minus 2 overshoot every ceiling in the table, so the peak must land
        // within 10 % below the bound and at most a float rounding above it.
        std::uniform_real_distribution<float> dist (-2.0f, 2.0f);
        float largest = 0.0f;
        for (int i = 0; i < 20000; ++i)
            largest = std::max (largest, std::abs (m->process (dist (rng))));

        const float bound = dbToLinear (c.ceilingDb) * dbToLinear (c.gainDb);
        EXPECT_LE (largest, bound * 1.000001f) << c.a << " " << c.b;
        EXPECT_GT (largest, bound * 0.9f) << c.a << " " << c.b;
    }
}

TEST (DynamicsKinds, GateOpensAboveItsThresholdAndClosesToTheFloor)
{
    struct Case { float a, b, levelDb; double gainDb; const char* why; };
    // The cases fit a threshold of 50a - 60 dB, with knob B as an output gain of 48b - 24 dB. At a
    // = 0.5 a -48 dB level lies 10 dB under the -38 dB point, so the 2:1 expansion takes 10 dB
    // off. Far below, the gain stops at the -70 dB range.
    const Case cases[] = {
        { 0.5f, 0.5f, -30.0f, 0.0, "threshold -35: open" },
        { 0.5f, 1.0f, -30.0f, 24.0, "open, knob B +24 dB" },
        { 0.0f, 0.25f, -55.0f, -12.0, "threshold -60: open, knob B -12 dB" },
        { 0.5f, 0.5f, -48.0f, -10.0, "closed, expander 2:1 below -38 dB" },
        { 1.0f, 0.5f, -120.0f, -70.0, "closed at the -70 dB floor" },
    };

    for (const auto& c : cases)
    {
        auto m = slot (23, c.a, c.b);
        // 1 s is over 12 release time constants; 0.01 dB covers the float one-pole's stall.
        EXPECT_NEAR (settledGainDb (*m, dbToLinear (c.levelDb), (int) kSlotRate), c.gainDb, 0.01) << c.why;
    }
}

TEST (DynamicsKinds, SustainLiftsQuietPartsByHalfTheirDistanceAtMost12Db)
{
    struct Case { float a, b, levelDb; double boostDb; const char* why; };
    // The boost is min((t - level) * b / 2, 12) with threshold t = 40a - 50 dB, as the
    // sample-by-sample test below also computes; e.g. -56 dB under -50 dB at b = 1 gives 3 dB.
    const Case cases[] = {
        { 0.5f, 1.0f, -60.0f, 12.0, "30 dB under a -30 dB threshold: 15, limited to 12" },
        { 0.5f, 1.0f, -40.0f, 5.0, "10 dB under, full amount" },
        { 0.5f, 0.5f, -40.0f, 2.5, "10 dB under, half amount" },
        { 0.0f, 1.0f, -56.0f, 3.0, "threshold -50" },
        { 1.0f, 1.0f, -5.0f, 0.0, "above the -10 dB threshold" },
        { 0.5f, 1.0f, -30.0f, 0.0, "at the threshold" },
    };

    for (const auto& c : cases)
    {
        auto m = slot (24, c.a, c.b);
        EXPECT_NEAR (settledGainDb (*m, dbToLinear (c.levelDb), (int) kSlotRate), c.boostDb, 2.0e-3) << c.why;
    }

    // Never more than +12 dB, even for silence-like levels at the full amount.
    auto m = slot (24, 1.0f, 1.0f);
    // One slot runs the three levels in turn, 20000 samples each; the small tolerance allows float
    // rounding of the 12 dB cap.
    for (float level : { 1.0e-9f, 1.0e-6f, 1.0e-3f })
        EXPECT_LE (settledGainDb (*m, level, 20000), 12.0 + 1.0e-4) << level;
}

TEST (DynamicsKinds, NeutralSettingsReturnTheInputExactly)
{
    struct Case { int kind; float a, b; const char* why; };
    const Case cases[] = {
        { 22, 0.5f, 0.5f, "Transient at its centre" },
        { 24, 0.3f, 0.0f, "Sustain at zero amount" },
        { 31, 0.5f, 0.0f, "Gain at 0 dB" },
        { 31, 0.5f, 0.7f, "Gain at 0 dB, partly wet" },
        { 31, 0.5f, 1.0f, "Gain at 0 dB, fully wet" },
        { 31, 0.9f, 0.0f, "Gain fully dry" },
        { 32, 0.0f, 0.5f, "Polarity not inverted, unity gain" },
        { 33, 0.3f, 0.0f, "Clipper fully dry" },
    };

    // ASSERT_EQ asks for bit-exact output over both the decaying hits and the silent halves, so a
    // neutral setting may not even round the signal.
    const auto input = hits ((int) (0.6 * kSlotRate), kSlotRate);
    for (const auto& c : cases)
    {
        auto m = slot (c.kind, c.a, c.b);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (m->process (input[i]), input[i]) << c.why << " at " << i;
    }
}

TEST (DynamicsKinds, PolarityAndGainCurves)
{
    const float xs[] = { -1.0f, -0.3f, 0.0f, 0.123f, 0.9f };
    for (float b : { 0.0f, 0.3f, 0.5f, 1.0f })
    {
        auto mute = slot (32, 0.5f, b);
        auto invert = slot (32, 1.0f, 0.5f);
        // The gain slot at a = 1 is +24 dB, and knob B mixes from dry to wet as x + b(y - x), so b
        // = 0 is fully dry.
        auto gain = slot (31, 1.0f, b);
        for (float x : xs)
        {
            EXPECT_EQ (mute->process (x), 0.0f) << b; // half inverted cancels at every gain
            EXPECT_EQ (invert->process (x), -x);
            const float y = x * dbToLinear (24.0f);
            EXPECT_NEAR (gain->process (x), x + b * (y - x), 1.0e-5f) << x << " " << b;
        }
    }

    // Knob B is the output gain of the polarity slot: -24 dB at 0, +24 dB at 1.
    auto quiet = slot (32, 0.0f, 0.0f);
    auto loud = slot (32, 0.0f, 1.0f);
    EXPECT_NEAR (quiet->process (1.0f), dbToLinear (-24.0f), 1.0e-6f);
    EXPECT_NEAR (loud->process (1.0f), dbToLinear (24.0f), 1.0e-5f);
}

TEST (DynamicsKinds, ClipperIsTanhDrivenByTheCeiling)
{
    struct Case { float a, drive; };
    // The drives fit a linear ceiling of 0.2 + 0.8a driven by its reciprocal: a = 0 gives 0.2 and
    // drive 5, a = 0.5 gives 0.6 and drive 1/0.6, and a = 1 gives unity.
    const Case cases[] = { { 1.0f, 1.0f }, { 0.0f, 5.0f }, { 0.5f, 1.0f / 0.6f } };

    for (const auto& c : cases)
    {
        auto m = slot (33, c.a, 1.0f);
        // Steps of 1/16 are exact in float, so the loop visits all 65 points from -2 to 2 without
        // drift.
        for (float x = -2.0f; x <= 2.0f; x += 0.0625f)
        {
            const float out = m->process (x);
            EXPECT_NEAR (out, std::tanh (c.drive * x), 2.0e-6f) << c.a << " " << x;
            EXPECT_LE (std::abs (out), 1.0f); // level restored: full drive saturates at 1
        }
    }

    // Half wet: halfway between the input and the curve.
    auto half = slot (33, 1.0f, 0.5f);
    EXPECT_NEAR (half->process (1.5f), 1.5f + 0.5f * (std::tanh (1.5f) - 1.5f), 1.0e-6f);
}

TEST (DynamicsKinds, TransientShapesAttacksAndTails)
{
    const auto input = hits ((int) (0.5 * kSlotRate), kSlotRate);

    struct Shape { double attack, tail, largest; };

    // Mean output/input ratio over the first 2 ms of each hit and over its tail (60 to 120 ms),
    // and the largest ratio anywhere.
    auto measure = [&input] (float a, float b)
    {
        auto m = slot (22, a, b);
        double attackSum = 0.0, tailSum = 0.0, largest = 0.0;
        int attackCount = 0, tailCount = 0;
        const int period = (int) (0.25 * kSlotRate);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float y = m->process (input[i]);
            // Samples near zero are skipped so the ratio never divides by a near-zero input.
            if (std::abs (input[i]) < 1.0e-3f)
                continue;
            const double ratio = std::abs (y / input[i]);
            const int t = (int) i % period;
            largest = std::max (largest, ratio);
            // At the slot rate the attack window is the first 352 samples of each hit, and the
            // tail window runs from 10584 to 21168 samples.
            if (t < (int) (0.002 * kSlotRate))
            {
                attackSum += ratio;
                ++attackCount;
            }
            else if (t > (int) (0.06 * kSlotRate) && t < (int) (0.12 * kSlotRate))
            {
                tailSum += ratio;
                ++tailCount;
            }
        }
        return Shape { attackSum / attackCount, tailSum / tailCount, largest };
    };

    const auto punchy = measure (1.0f, 0.5f);
    EXPECT_GT (punchy.attack, 1.5);
    EXPECT_LE (punchy.largest, 8.0);

    // With knob B at 0.5 the slow follower's exponent 4(b - 0.5) is 0. At a = 0 the fast
    // follower's exponent is -1 on a ratio that is at least 1, which is why the gain here stays at
    // or below 1.
    const auto soft = measure (0.0f, 0.5f);
    EXPECT_LT (soft.attack, 0.7);
    EXPECT_LE (soft.largest, 1.0); // only a softening exponent: the gain cannot exceed 1

    // Tails: a held tone that then dies away over 50 ms. The slow follower still remembers the
    // held level while the main one follows the decay.
    auto tailRatio = [] (float b)
    {
        // A 0.5 amplitude 60 Hz tone is held for 0.5 s, then decays with a 50 ms time constant
        // over 150 ms; only samples from 30 ms into the decay are averaged.
        auto m = slot (22, 0.5f, b);
        const int held = (int) (0.5 * kSlotRate), decay = (int) (0.15 * kSlotRate);
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < held + decay; ++i)
        {
            const double env = i < held ? 0.5 : 0.5 * std::exp (-(i - held) / (0.05 * kSlotRate));
            const auto x = (float) (env * std::sin (2.0 * 3.141592653589793 * 60.0 * i / kSlotRate));
            const float y = m->process (x);
            if (i > held + (int) (0.03 * kSlotRate) && std::abs (x) > 1.0e-3f)
            {
                sum += std::abs (y / x);
                ++count;
            }
        }
        return sum / count;
    };
    EXPECT_GT (tailRatio (1.0f), 1.5);
    EXPECT_LT (tailRatio (0.0f), 1.0 / 1.5);

    // Silence: followers stay 0 and the output is 0, with no NaN from the ratios.
    auto m = slot (22, 1.0f, 1.0f);
    // The ratio adds 1e-12 under each square root, so all-zero followers give a finite gain and a
    // zero output.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (m->process (0.0f), 0.0f);
    EXPECT_EQ (m->follower, 0.0f);
    EXPECT_EQ (m->followerFast, 0.0f);
    EXPECT_EQ (m->followerSlow, 0.0f);
}

TEST (DynamicsKinds, TransientAndSustainFollowTheirFormulasSampleBySample)
{
    // Hand-run followers in float, in the formulas' own order, so any change of order or precision
    // shows. Values below the smallest normal float count as 0 (the slot flushes them).
    auto flush = [] (float v) { return std::abs (v) < 1.17549435e-38f ? 0.0f : v; };
    const auto input = hits ((int) (0.3 * kSlotRate), kSlotRate);
    const float rate = (float) kSlotRate;

    struct Knobs { float a, b; };
    for (const auto k : { Knobs { 1.0f, 0.0f }, Knobs { 0.2f, 0.85f }, Knobs { 0.7f, 0.4f } })
    {
        auto transient = slot (22, k.a, k.b);
        // The three smoothing factors correspond to time constants of 1/30 s, 0.8 ms and 1/3 s,
        // each computed in double and rounded to float.
        const float c = 1.0f - (float) std::exp (-30.0 / kSlotRate);
        const float cFast = 1.0f - (float) std::exp (-1250.0 / kSlotRate);
        const float cSlow = 1.0f - (float) std::exp (-3.0 / kSlotRate);
        float f = 0.0f, fast = 0.0f, slow = 0.0f;

        auto sustain = slot (24, k.a, k.b);
        const float t = 40.0f * k.a - 50.0f;
        float up = 0.0f;

        for (size_t i = 0; i < input.size(); ++i)
        {
            const float x = input[i];
            const float r = std::abs (x);

            f = flush (f + (r - f) * c);
            fast = flush (fast + (r - fast) * cFast);
            slow = flush (slow + (r - slow) * cSlow);
            // Each ratio is clamped to at least 1, so the sign of its exponent alone decides boost
            // or cut. At a = b = 0.5 both exponents are 0 and the gain is 1, and the product is
            // then held within 0 to 8.
            const float m1 = std::max (1.0f, std::sqrt (fast + 1e-12f) / std::sqrt (f + 1e-12f));
            const float m2 = std::max (1.0f, std::sqrt (slow + 1e-12f) / std::sqrt (f + 1e-12f));
            const float g = powf (m1, 2.0f * (k.a - 0.5f)) * powf (m2, 4.0f * (k.b - 0.5f));
            ASSERT_EQ (transient->process (x), x * (g < 0.0f ? 0.0f : std::min (8.0f, g))) << k.a << " " << k.b << " at " << i;

            // The sustain follower rises with a 5 ms time constant and falls with 120 ms; its
            // level is floored at -100 dB, and the added 1e-9 keeps log10 away from zero.
            const float time = r > up ? 0.005f * rate : 0.12f * rate;
            up = flush (up + (r - up) * (1.0f - std::exp (-1.0f / time)));
            const float level = std::max (-100.0f, 20.0f * std::log10 (up + 1e-9f));
            const float boost = std::min (level < t ? (t - level) * k.b * 0.5f : 0.0f, 12.0f);
            ASSERT_EQ (sustain->process (x), x * std::pow (10.0f, 0.05f * boost)) << k.a << " " << k.b << " at " << i;
        }
    }
}

TEST (DynamicsKinds, TransientGainNeverExceedsEight)
{
    // After long silence a sudden full-scale hit makes the fast follower tower over the main one.
    auto m = slot (22, 1.0f, 1.0f);
    // At 1e-6 the main follower settles near 1e-6, while the full-scale burst lifts the fast
    // follower toward 1 within a few samples. The fast/main square-root ratio then nears 1000 at
    // exponent 1, so only the clamp to 8 bounds the output.
    for (int i = 0; i < 10000; ++i)
        m->process (1.0e-6f);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = i % 2 == 0 ? 1.0f : -1.0f;
        ASSERT_LE (std::abs (m->process (x)), 8.0f) << i;
    }
}

TEST (DynamicsKinds, OptoSlotDrivesTheEngineWithBothKnobs)
{
    const float a = 0.6f, b = 0.35f;
    auto m = slot (34, a, b);

    nqop::Engine reference;
    reference.prepare (kSlotRate);
    // Knob B goes to parameter 0 and knob A to parameter 1, each scaled to 0..100. The reference
    // gets the same sample on both inputs one at a time, and the slot must match its left output
    // exactly.
    reference.params[0] = 100.0 * (double) b;
    reference.params[1] = 100.0 * (double) a;

    const auto input = hits ((int) (0.3 * kSlotRate), kSlotRate);
    for (size_t i = 0; i < input.size(); ++i)
    {
        float l = 0.0f, r = 0.0f;
        reference.processBlock (&input[i], &input[i], &l, &r, 1);
        ASSERT_EQ (m->process (input[i]), l) << i;
    }
    EXPECT_EQ (m->optoEngine->params[0], 100.0 * (double) b);
    EXPECT_EQ (m->optoEngine->params[1], 100.0 * (double) a);
}

TEST (DynamicsKinds, ResetClearsFollowersAndObjectState)
{
    const auto input = hits (20000, kSlotRate);
    // Bit-exact repetition after reset shows that reset restores every piece of state that shapes
    // the output, including the kind's own object; the list covers the compressor, limiter,
    // transient, gate, sustain and opto kinds.
    for (int kind : { 20, 21, 22, 23, 24, 34 })
    {
        auto m = slot (kind, 0.3f, 0.6f);
        std::vector<float> first;
        for (float x : input)
            first.push_back (m->process (x));
        m->reset();
        EXPECT_EQ (m->follower, 0.0f) << kind;
        // After a reset the slot repeats its first run exactly.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (m->process (input[i]), first[i]) << kind << " at " << i;
    }
}

TEST (DynamicsKinds, FollowersReachZeroAfterLongSilence)
{
    // Without flush-to-zero a float one-pole this slow would sit on a subnormal value for good.
    const double rate = 44100.0; // the kinds do not depend on the rate; fewer samples to run
    for (int kind : { 22, 24 })
    {
        auto m = slot (kind, 1.0f, 1.0f, rate);
        // The 4410 samples, 0.1 s of a sine, charge the followers before 40 s of silence, which is
        // 1764000 samples.
        for (int i = 0; i < 4410; ++i)
            m->process (std::sin (0.1f * (float) i));
        for (int i = 0; i < (int) (40.0 * rate); ++i)
            m->process (0.0f);
        EXPECT_EQ (m->follower, 0.0f) << kind;
        EXPECT_EQ (m->followerFast, 0.0f) << kind;
        EXPECT_EQ (m->followerSlow, 0.0f) << kind;

        // Once the followers are back at 0, a full-scale input must still give a finite output
        // within the transient kind's cap of 8, a bound the sustain kind's +12 dB cap of about
        // 3.98 also respects.
        for (int i = 0; i < 100; ++i)
        {
            const float y = m->process (1.0f);
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 8.0f) << kind;
        }
    }
}

} // namespace
