/*
 * Exercises gravlok::Module as a single slot: its construction defaults, what prepare stores, and
 * pass-through when the slot is off or has type 0 or an unknown type. It also covers what reset
 * clears or keeps, and the static gain and mix helpers. Every test builds its own Module.
 * Smoothers are read through rampLength, which takes a copy, so counting leaves the module's own
 * ramp untouched.
 */
#include "Module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using gravlok::Module;

namespace
{
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz

// Compares bit patterns, so -0.0 must stay -0.0 and NaN must stay NaN, neither of which float ==
// can check.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// Counts getNextValue() calls until the smoother stops ramping.
int rampLength (juce::SmoothedValue<float> s)
{
    int n = 0;
    while (s.isSmoothing())
    {
        s.getNextValue();
        ++n;
    }
    return n;
}
} // namespace

TEST (Module, ConstructedSlotPassesThroughAndTakesFirstTargetsAtOnce)
{
    Module m;
    EXPECT_EQ (m.type, 0);
    EXPECT_FALSE (m.on);
    EXPECT_EQ (m.sampleRate, 44100.0);
    EXPECT_EQ (m.smoothA.getCurrentValue(), 0.5f);

    // No steps before the first prepare: the knobs jump.
    m.smoothA.setTargetValue (0.9f);
    m.smoothB.setTargetValue (0.1f);
    EXPECT_EQ (m.smoothA.getCurrentValue(), 0.9f);
    EXPECT_EQ (m.smoothB.getCurrentValue(), 0.1f);
    EXPECT_FALSE (m.smoothA.isSmoothing());

    m.on = true;
    EXPECT_EQ (m.process (0.25f), 0.25f);
}

TEST (Module, PrepareSetsRampAndFollowerFactors)
{
    Module m;
    m.smoothA.setTargetValue (0.2f); // jumps: not yet prepared
    m.prepare (99, kSlotRate);

    EXPECT_EQ (m.type, 99);
    EXPECT_EQ (m.sampleRate, kSlotRate);
    // prepare keeps the 0.2 reached by the earlier jump rather than restoring 0.5.
    EXPECT_EQ (m.smoothA.getCurrentValue(), 0.2f);

    // floor(0.02 * 176400) = 3528 steps per knob change.
    m.smoothA.setTargetValue (0.8f);
    m.smoothB.setTargetValue (0.0f);
    EXPECT_EQ (rampLength (m.smoothA), 3528);
    EXPECT_EQ (rampLength (m.smoothB), 3528);

    // Each follower factor is 1 - exp(-k / rate) with k of 30, 1250 and 3; at 176400 Hz the fast
    // one comes to about 0.0071.
    EXPECT_EQ (m.followerCoef, 1.0f - (float) std::exp (-30.0 / kSlotRate));
    EXPECT_EQ (m.followerFastCoef, 1.0f - (float) std::exp (-1250.0 / kSlotRate));
    EXPECT_EQ (m.followerSlowCoef, 1.0f - (float) std::exp (-3.0 / kSlotRate));
}

// An off slot returns exactly its input, whatever it is, and its knobs stand still; switching it on
// later resumes the ramp from where it stood.
TEST (Module, OffSlotIsExactPassThroughAndFreezesKnobs)
{
    for (int kind : { 1, 2, 8, 20, 30, 37 })
    {
        SCOPED_TRACE (kind);
        Module m;
        m.prepare (kind, kSlotRate);
        m.smoothA.setTargetValue (1.0f);
        m.smoothB.setTargetValue (0.0f);
        m.on = false;

        // Signed zeros, a subnormal, a near-maximum value, infinity and NaN must all come back bit
        // for bit.
        const float inputs[] = { 0.0f, -0.0f, 0.7f, -1.5f, 1e-42f, 3.0e38f,
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
        for (int rep = 0; rep < 100; ++rep)
            for (float x : inputs)
                EXPECT_TRUE (sameBits (m.process (x), x));

        // After 800 off calls the knobs still read 0.5 with all 3528 steps pending, so an off slot
        // advances nothing.
        EXPECT_EQ (m.smoothA.getCurrentValue(), 0.5f);
        EXPECT_EQ (m.smoothB.getCurrentValue(), 0.5f);
        EXPECT_EQ (rampLength (m.smoothA), 3528);
    }
}

TEST (Module, TypeZeroPassesThroughWithoutAdvancingKnobs)
{
    Module m;
    m.prepare (0, kSlotRate);
    m.on = true;
    m.smoothA.setTargetValue (1.0f);
    for (float x : { 0.3f, -0.9f, 5.0f })
        EXPECT_EQ (m.process (x), x);
    // Like an off slot, type 0 leaves the knob at 0.5 with the whole ramp still pending.
    EXPECT_EQ (m.smoothA.getCurrentValue(), 0.5f);
    EXPECT_EQ (rampLength (m.smoothA), 3528);
}

// Unknown codes (27 has a defined algorithm, so it is not among them) still consume one knob step
// per call while on.
TEST (Module, OutOfRangeTypePassesThroughButAdvancesKnobs)
{
    for (int kind : { -1, 38, 1000 })
    {
        SCOPED_TRACE (kind);
        Module m;
        m.prepare (kind, kSlotRate);
        m.on = true;
        m.smoothA.setTargetValue (1.0f);
        m.smoothB.setTargetValue (0.0f);

        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (m.process (0.125f * (float) i), 0.125f * (float) i);

        // The 1000 calls consumed 1000 steps, leaving 2528; the linear ramp puts A at 0.5 + 0.5 ×
        // 1000 / 3528 ≈ 0.6417.
        EXPECT_EQ (rampLength (m.smoothA), 3528 - 1000);
        EXPECT_EQ (rampLength (m.smoothB), 3528 - 1000);
        EXPECT_NEAR (m.smoothA.getCurrentValue(), 0.5f + 0.5f * 1000.0f / 3528.0f, 1e-4f);
    }
}

TEST (Module, ResetClearsRunningStateButKeepsCoefficientsAndHold)
{
    Module m;
    m.prepare (99, kSlotRate);
    m.bq1.lowpass (kSlotRate, 1000.0f, 0.7f);
    // A copy of the designed filter, to show that reset leaves the coefficients alone while
    // zeroing the states.
    const gravlok::Biquad designed = m.bq1;
    m.bq1.z1 = 0.1f; m.bq1.z2 = 0.2f; m.bq2.z1 = 0.3f; m.bq2.z2 = 0.4f;
    m.follower = m.followerFast = m.followerSlow = 0.5f;
    m.dcX1 = m.dcY1 = 0.6f;
    m.flip = m.prevPositive = true;
    m.heldSample = 0.7f;
    m.holdCount = 12;
    const float coef = m.followerCoef;

    m.reset();

    EXPECT_EQ (m.bq1.z1, 0.0f); EXPECT_EQ (m.bq1.z2, 0.0f);
    EXPECT_EQ (m.bq2.z1, 0.0f); EXPECT_EQ (m.bq2.z2, 0.0f);
    EXPECT_EQ (m.follower, 0.0f); EXPECT_EQ (m.followerFast, 0.0f); EXPECT_EQ (m.followerSlow, 0.0f);
    EXPECT_EQ (m.dcX1, 0.0f); EXPECT_EQ (m.dcY1, 0.0f);
    EXPECT_FALSE (m.flip); EXPECT_FALSE (m.prevPositive);

    EXPECT_EQ (m.bq1.b0, designed.b0);
    EXPECT_EQ (m.bq1.a2, designed.a2);
    EXPECT_EQ (m.followerCoef, coef);
    EXPECT_EQ (m.heldSample, 0.7f);
    EXPECT_EQ (m.holdCount, 12);
}

TEST (Module, SharedGainAndMixRules)
{
    struct Case { float d, expected, tol; };
    const Case gains[] = {
        { 0.0f, 1.0f, 0.0f },
        { 20.0f, 10.0f, 1e-5f },
        { -24.0f, 0.0630957f, 1e-6f },
        { -99.9f, 1.0116e-5f, 1e-8f }, // just above the floor: still a gain
        { -100.0f, 0.0f, 0.0f },       // the floor itself is silence
        { -1000.0f, 0.0f, 0.0f },
    };
    for (const auto& c : gains)
        EXPECT_NEAR (Module::decibelGain (c.d), c.expected, c.tol) << c.d << " dB";

    // Knob 0.5 leaves the sample unchanged, 0 scales it by decibelGain(-24) and 1 by 15.849, which
    // is +24 dB.
    EXPECT_EQ (Module::gainB (0.3f, 0.5f), 0.3f);
    EXPECT_NEAR (Module::gainB (1.0f, 0.0f), 0.0630957f, 1e-6f);
    EXPECT_NEAR (Module::gainB (1.0f, 1.0f), 15.848932f, 1e-4f);

    EXPECT_EQ (Module::mixB (0.3f, -0.8f, 0.0f), 0.3f);
    EXPECT_EQ (Module::mixB (0.3f, -0.8f, 1.0f), -0.8f);
    // The three cases fit dry + (wet - dry) × mix: 0.3 + (-0.7 - 0.3) × 0.5 = -0.2.
    EXPECT_NEAR (Module::mixB (0.3f, -0.7f, 0.5f), -0.2f, 1e-7f);
}
