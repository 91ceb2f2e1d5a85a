/*
 * Checks three waveshapers against their closed forms, one sample at a time. For Clipper and
 * Wavefolder, each case builds a fresh object, sets its public fields, then feeds processSample a
 * shared sweep of inputs. Wavefolder carries an LFO phase from call to call, so the tests also
 * read lfoPhase after processing to confirm it moves only when both rate and depth are set.
 * analog_drive is a free function, checked at chosen points, at small-signal limits and with
 * invalid drives.
 */
#include "AnalogDrive.h"
#include "Clipper.h"
#include "Wavefolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Inputs from well below to well beyond full scale, both signs, including 0 and the clip edges.
std::vector<float> inputSweep()
{
    std::vector<float> xs;
    // 81 points from -4 to 4 in steps of 0.1, built as i * 0.1f, so 0 and ±1 (i = ±10) are in the
    // sweep.
    for (int i = -40; i <= 40; ++i)
        xs.push_back ((float) i * 0.1f);
    return xs;
}

} // namespace

TEST (Clipper, ModesFollowTheirClosedFormsOverASweep)
{
    struct Case { int mode; float gain; float ceiling; };
    const Case cases[] = {
        { 0, 1.0f, 1.0f }, { 0, 2.5f, 0.5f }, { 2, 3.0f, 0.7f },
        { 1, 1.0f, 1.0f }, { 1, 4.0f, 0.3f },
        { 3, 2.0f, 0.5f }, { -1, 0.5f, 0.5f }, // unknown modes pass the gained signal unclipped
    };

    for (const auto& c : cases)
    {
        norq::oss::Clipper clip;
        clip.mode = c.mode;
        clip.gain = c.gain;
        clip.ceiling = c.ceiling;

        for (float x : inputSweep())
        {
            // Modes 0 and 2 hard-clip at the ceiling, and mode 1 scales tanh by the ceiling. Modes
            // 3 and -1 fall through to the gained input. EXPECT_EQ is exact, so processSample must
            // round in the same float order.
            const float u = x * c.gain;
            float expected = u;
            if (c.mode == 0 || c.mode == 2)
                expected = u > c.ceiling ? c.ceiling : (u < -c.ceiling ? -c.ceiling : u);
            else if (c.mode == 1)
                expected = std::tanh (u / c.ceiling) * c.ceiling;

            EXPECT_EQ (clip.processSample (x), expected) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST (Clipper, SoftModeStaysBelowTheCeilingAndIsTransparentForSmallSignals)
{
    norq::oss::Clipper clip; // defaults: tanh, gain 1, ceiling 1
    EXPECT_EQ (clip.mode, 1);
    EXPECT_EQ (clip.gain, 1.0f);
    EXPECT_EQ (clip.ceiling, 1.0f);

    clip.gain = 3.0f;
    clip.ceiling = 0.25f;
    // tanh is bounded by 1, so even ±100 times gain 3 stays within the 0.25 ceiling.
    for (float x : { -100.0f, -2.0f, -0.5f, 0.5f, 2.0f, 100.0f })
        EXPECT_LE (std::fabs (clip.processSample (x)), 0.25f) << x;

    // tanh (v) ~ v - v^3/3: at |x * gain| = 3e-3 the relative error is below 5e-5.
    for (float x : { -1e-3f, 1e-4f, 1e-3f })
        EXPECT_NEAR (clip.processSample (x), x * 3.0f, std::fabs (x * 3.0f) * 5e-5f) << x;
}

TEST (Wavefolder, FoldsToTheSineOfTheDrivenInputOverASweep)
{
    struct Case { float drive; float fold; float bias; };
    const Case cases[] = { { 1.0f, 1.0f, 0.0f }, { 1.0f, 2.0f, 0.0f }, { 8.0f, 6.0f, 0.0f }, { 2.0f, 1.5f, 0.25f } };

    for (const auto& c : cases)
    {
        norq::oss::Wavefolder folder;
        folder.prepare (176400.0);
        folder.drive = c.drive;
        folder.fold = c.fold;
        folder.bias = c.bias;

        for (float x : inputSweep())
        {
            // Worked case, drive 1, fold 1, bias 0: x = 1 gives sin(pi/2) = 1, and x = 2 gives
            // sin(pi) = 0, which is the fold back checked below.
            const float y = std::sin ((c.fold * 1.5707963f) * (c.drive * x + c.bias));
            // mix 1 is computed as x + (y - x), which may round by one unit of |x|'s magnitude.
            EXPECT_NEAR (folder.processSample (x), y, 1e-6f * (1.0f + std::fabs (x))) << "x " << x;
        }
        EXPECT_EQ (folder.lfoPhase, 0.0f); // the LFO is off by default and must not move
    }
}

TEST (Wavefolder, UnitFoldPeaksAtFullScaleAndFoldsBackBeyondIt)
{
    norq::oss::Wavefolder folder;
    folder.fold = 1.0f;
    EXPECT_NEAR (folder.processSample (1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (folder.processSample (2.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (folder.processSample (-1.0f), -1.0f, 1e-6f);
}

TEST (Wavefolder, MixZeroReturnsTheInputExactly)
{
    norq::oss::Wavefolder folder;
    folder.mix = 0.0f;
    folder.drive = 5.0f;
    for (float x : inputSweep())
        EXPECT_EQ (folder.processSample (x), x);
}

TEST (Wavefolder, FullDepthLfoRingModulatesWithThePhaseBeforeItsStep)
{
    norq::oss::Wavefolder folder;
    // 1000 Hz with lfoRate 100 steps the phase by 0.1 per sample, so it wraps after ten samples.
    folder.prepare (1000.0);
    folder.fold = 1.0f;
    folder.lfoRate = 100.0f; // a tenth of a cycle per sample
    folder.lfoDepth = 1.0f;

    const float x = 0.5f;
    const float folded = std::sin (1.5707963f * x);
    float phase = 0.0f;
    for (int n = 0; n < 25; ++n)
    {
        // The phase is read before its step, so sample 0 uses sin(0) and comes out 0. At depth 1
        // the folded value is fully scaled by the LFO sine.
        const float expected = std::sin (6.2831855f * phase) * folded;
        EXPECT_NEAR (folder.processSample (x), expected, 2e-6f) << "sample " << n;
        phase += 0.1f;
        if (phase >= 1.0f)
            phase -= 1.0f;
        EXPECT_NEAR (folder.lfoPhase, phase, 1e-5f);
        EXPECT_LT (folder.lfoPhase, 1.0f);
    }
}

TEST (Wavefolder, LfoNeedsBothRateAndDepth)
{
    for (float rate : { 0.0f, 5.0f })
    {
        norq::oss::Wavefolder folder;
        folder.lfoRate = rate;
        // Each run sets only one of rate and depth, and both leave the output unmodulated and the
        // phase at 0. The expected value matches the closed form with fold 2 and drive 1.
        folder.lfoDepth = rate > 0.0f ? 0.0f : 1.0f;
        const float y = folder.processSample (0.3f);
        EXPECT_NEAR (y, std::sin (2.0f * 1.5707963f * 0.3f), 1e-6f);
        EXPECT_EQ (folder.lfoPhase, 0.0f);
    }
}

TEST (Wavefolder, PrepareReplacesUnusableRates)
{
    // A zero or negative rate falls back to 44100.
    for (double rate : { 0.0, -48000.0 })
    {
        norq::oss::Wavefolder folder;
        folder.prepare (rate);
        EXPECT_EQ (folder.sampleRate, 44100.0);
    }
    norq::oss::Wavefolder folder;
    folder.prepare (96000.0);
    EXPECT_EQ (folder.sampleRate, 96000.0);
}

TEST (AnalogDrive, MatchesKnownValuesAtUnityDrive)
{
    struct Case { double x; double expected; };
    // Drive-1 reference points, accurate to 5e-8. +1 maps to 1.381 but -1 to -1.488, which shows
    // the asymmetry.
    const Case cases[] = { { 0.1, 0.1005998 }, { 0.5, 0.5731374 }, { 1.0, 1.3810601 }, { -1.0, -1.4876832 }, { 0.0, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (nqa::analog_drive (c.x, 1.0), c.expected, 5e-8) << c.x;
}

TEST (AnalogDrive, HasUnitySmallSignalGainAtEveryDrive)
{
    // For small u the result is x + 0.6 drive^2 x^3: the relative deviation is 0.6 (drive x)^2.
    for (double drive : { 0.5, 1.0, 3.0, std::pow (10.0, 24.0 / 20.0) })
    {
        for (double x : { -1e-3, -1e-4, 1e-5, 1e-4, 1e-3 })
        {
            // Worked bound: drive 3 and x = 1e-3 give u = 3e-3, so the allowed relative deviation
            // is about 0.6 × 9e-6 × 1.01, or 5.5e-6.
            const double u = drive * x;
            EXPECT_NEAR (nqa::analog_drive (x, drive) / x, 1.0, 0.6 * u * u * 1.01 + 1e-12) << drive << " " << x;
        }
        EXPECT_EQ (nqa::analog_drive (0.0, drive), 0.0);
    }
}

TEST (AnalogDrive, TinyOrInvalidDriveReturnsTheInput)
{
    // Zero, near-zero, negative and NaN drives must all return x unchanged, including x = 3.
    for (double drive : { 0.0, 1e-9, -2.0, std::numeric_limits<double>::quiet_NaN() })
        for (double x : { -0.7, 0.0, 0.25, 3.0 })
            EXPECT_EQ (nqa::analog_drive (x, drive), x) << drive;
}

TEST (AnalogDrive, SaturatesIntoAnAsymmetricOffsetInsteadOfClipping)
{
    // g is about 15.85. The offsets are about +0.0307 for positive inputs and -0.0395 for negative
    // ones.
    const double g = std::pow (10.0, 24.0 / 20.0); // the "Tube" slot's largest drive
    EXPECT_NEAR (nqa::analog_drive (1.0, g), 1.0 + 0.4864 / g, 1e-4);
    EXPECT_NEAR (nqa::analog_drive (-1.0, g), -1.0 - 0.6264 / g, 1e-4);

    // Far into saturation the curve still follows the input plus a bounded offset.
    for (double x : { 2.0, 10.0, -10.0 })
        EXPECT_NEAR (nqa::analog_drive (x, g), x + (x > 0 ? 0.4864 : -0.6264) / g, 1e-4) << x;
}
