#include "Module.h"

#include "AnalogDrive.h"
#include "TubeLine.h"
#include "Wavefolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using gravlok::Module;

namespace
{
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz
constexpr float kHalfPi = 1.5707964f;

// A switched-on slot of one kind with both knobs standing still at the given values.
struct DriveSlot
{
    DriveSlot (int kind, float a, float b)
    {
        m.prepare (kind, kSlotRate);
        m.on = true;
        setKnobs (a, b);
    }

    void setKnobs (float a, float b)
    {
        m.smoothA.setCurrentAndTargetValue (a);
        m.smoothB.setCurrentAndTargetValue (b);
    }

    float operator() (float x) { return m.process (x); }

    Module m;
};

// Inputs well beyond full scale in both directions, with 0 and the clip edges.
std::vector<float> inputSweep()
{
    std::vector<float> xs;
    for (int i = -30; i <= 30; ++i)
        xs.push_back ((float) i * 0.1f);
    xs.push_back (0.0137f);
    xs.push_back (-0.0042f);
    return xs;
}

// The slot's decibel gain, 10^(0.05 d) in float.
float dB (float d) { return std::pow (10.0f, 0.05f * d); }

float clipUnit (float v) { return std::fmax (-1.0f, std::fmin (1.0f, v)); }
} // namespace

TEST (DriveKinds, MixZeroReturnsTheInputExactlyWhileStateAdvances)
{
    for (int kind = 9; kind <= 19; ++kind)
    {
        for (float a : { 0.0f, 0.37f, 1.0f })
        {
            DriveSlot slot (kind, a, 0.0f);
            for (float x : inputSweep())
                ASSERT_EQ (slot (x), x) << "kind " << kind << " a " << a << " x " << x;
        }
    }

    // The stateful kinds keep running behind a dry output.
    DriveSlot tape (12, 0.5f, 0.0f);
    tape (0.5f);
    EXPECT_NE (tape.m.tubeLine->y2, 0.0); // two steps: the input is one call back already
    EXPECT_EQ (tape.m.tubeLine->x1, 0.0);

    DriveSlot octave (17, 0.5f, 0.0f);
    octave (-0.4f);
    EXPECT_FLOAT_EQ (octave.m.dcX1, 1.5f * 0.4f - 0.15f);
    EXPECT_EQ (octave.m.dcY1, octave.m.dcX1);

    DriveSlot hold (19, 1.0f, 0.0f);
    hold (0.7f);
    EXPECT_EQ (hold.m.heldSample, 0.7f);
    EXPECT_EQ (hold.m.holdCount, 63);
}

TEST (DriveKinds, MemorylessCurvesMatchTheirClosedForms)
{
    struct Case
    {
        const char* name;
        int kind;
        std::function<float (float x, float a)> shaped;
    };
    const Case cases[] = {
        { "Soft Clip", 9, [] (float x, float a) { return std::tanh (dB (30.0f * a) * x); } },
        { "Hard Clip", 10, [] (float x, float a) { return clipUnit (dB (30.0f * a) * x); } },
        { "Tube", 11, [] (float x, float a) { return (float) nqa::analog_drive (x, std::pow (10.0, 1.2 * a)); } },
        { "Crunch", 13, [] (float x, float a)
          {
              const float t = std::tanh (dB (24.0f * a) * x);
              return x < 0.0f ? 0.3f * t : t;
          } },
        { "Fuzz", 14, [] (float x, float a) { return clipUnit (1.3f * std::tanh (2.0f * dB (36.0f * a) * x)); } },
        { "Sine Fold", 16, [] (float x, float a) { return std::sin (kHalfPi * dB (24.0f * a) * x); } },
    };

    for (const auto& c : cases)
    {
        for (float a : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            for (float b : { 1.0f, 0.5f })
            {
                DriveSlot slot (c.kind, a, b);
                for (float x : inputSweep())
                {
                    const float y = c.shaped (x, a);
                    const float expected = x + b * (y - x);
                    // Float powers and products may differ in the last bits; sines of a large
                    // argument (Sine Fold at +24 dB) amplify that by the argument's size.
                    const float tol = 2e-6f * (1.0f + std::fabs (dB (36.0f * a) * x));
                    ASSERT_NEAR (slot (x), expected, tol) << c.name << " a " << a << " b " << b << " x " << x;
                }
            }
        }
    }
}

TEST (DriveKinds, MemorylessCurvesAreExactInTheirOwnOrderOfOperations)
{
    // The same curves as above, each written in float in the order its formula gives, compared bit
    // for bit: a reordered product or a double-precision step would show here.
    struct Case
    {
        int kind;
        std::function<float (float x, float a)> shaped;
    };
    const Case cases[] = {
        { 9, [] (float x, float a) { return std::tanh (dB (30.0f * a) * x); } },
        { 10, [] (float x, float a) { const float v = dB (30.0f * a) * x; return v < -1.0f ? -1.0f : std::min (1.0f, v); } },
        { 11, [] (float x, float a) { return (float) nqa::analog_drive ((double) x, (double) dB (24.0f * a)); } },
        { 13, [] (float x, float a)
          {
              const float u = dB (24.0f * a) * x;
              const float t = std::tanh (u);
              return u < 0.0f ? 0.3f * t : t;
          } },
        { 14, [] (float x, float a)
          {
              const float v = 1.3f * std::tanh (2.0f * dB (36.0f * a) * x);
              return v < -1.0f ? -1.0f : std::min (1.0f, v);
          } },
        { 16, [] (float x, float a) { return std::sin (dB (24.0f * a) * x * kHalfPi); } },
        { 18, [] (float x, float a)
          {
              const float q = std::exp2 (16.0f - 14.0f * a);
              return std::floor (q * x + 0.5f) / q;
          } },
    };

    for (const auto& c : cases)
    {
        for (float a : { 0.0f, 0.13f, 0.5f, 0.77f, 1.0f })
        {
            const float b = 0.6f;
            DriveSlot slot (c.kind, a, b);
            for (float x : inputSweep())
            {
                const float y = c.shaped (x, a);
                ASSERT_EQ (slot (x), x + b * (y - x)) << "kind " << c.kind << " a " << a << " x " << x;
            }
        }
    }
}

TEST (DriveKinds, UnityDriveCurves)
{
    // Hard Clip at unity drive leaves everything inside -1..1 alone.
    DriveSlot hard (10, 0.0f, 1.0f);
    for (float x : inputSweep())
        EXPECT_EQ (hard (x), std::fabs (x) <= 1.0f ? x : std::copysign (1.0f, x)) << x;

    DriveSlot sine (16, 0.0f, 1.0f);
    EXPECT_NEAR (sine (1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (sine (0.5f), std::sqrt (0.5f), 1e-6f);
    EXPECT_NEAR (sine (2.0f), 0.0f, 1e-6f);

    DriveSlot soft (9, 0.0f, 1.0f);
    EXPECT_NEAR (soft (1.0f), 0.7615942f, 1e-6f);

    DriveSlot tube (11, 0.0f, 1.0f);
    EXPECT_NEAR (tube (0.5f), 0.5731374f, 1e-6f);
    EXPECT_NEAR (tube (-1.0f), -1.4876832f, 1e-6f);
}

TEST (DriveKinds, FuzzNeverLeavesFullScale)
{
    for (float a : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        DriveSlot fuzz (14, a, 1.0f);
        for (float x : { -1000.0f, -3.0f, -1.0f, -0.2f, 0.0f, 0.01f, 0.5f, 1.0f, 7.0f, 1000.0f })
        {
            const float y = fuzz (x);
            EXPECT_LE (y, 1.0f) << a << " " << x;
            EXPECT_GE (y, -1.0f) << a << " " << x;
        }
    }
}

TEST (DriveKinds, WaveFoldFollowsKnobA)
{
    struct Case { float a; float drive; float fold; };
    const Case cases[] = { { 0.0f, 1.0f, 1.0f }, { 0.5f, 4.5f, 3.5f }, { 1.0f, 8.0f, 6.0f } };

    for (const auto& c : cases)
    {
        DriveSlot slot (15, c.a, 1.0f);
        for (float x : inputSweep())
        {
            const float expected = std::sin (c.fold * kHalfPi * c.drive * x);
            // The argument reaches about 150 radians: float sines there carry a few 1e-5.
            ASSERT_NEAR (slot (x), expected, 2e-6f * (1.0f + c.fold * c.drive * std::fabs (x))) << c.a << " " << x;
        }
        EXPECT_EQ (slot.m.wavefolder->drive, c.drive);
        EXPECT_EQ (slot.m.wavefolder->fold, c.fold);
        EXPECT_EQ (slot.m.wavefolder->lfoPhase, 0.0f);
    }
}

TEST (DriveKinds, OctaveFuzzRectifiesAndBlocksDc)
{
    const float a = 0.6f;
    DriveSlot slot (17, a, 1.0f);

    // Hand-run rectifier and DC blocker over one 100 Hz cycle and a bit.
    float px = 0.0f, py = 0.0f;
    for (int n = 0; n < 2000; ++n)
    {
        const float x = 0.8f * std::sin (2.0f * 3.1415927f * 100.0f * (float) n / 176400.0f);
        const float r = std::fabs (x);
        const float y0 = (1.0f + a) * r - 0.3f * a;
        const float d = (y0 - px) + py * 0.9995f;
        px = y0;
        py = d;
        ASSERT_NEAR (slot (x), d, 1e-5f) << n;
    }

    // The slot's reset clears the blocker.
    slot.m.reset();
    EXPECT_EQ (slot.m.dcX1, 0.0f);
    EXPECT_EQ (slot.m.dcY1, 0.0f);
}

TEST (DriveKinds, BitCrushQuantises)
{
    DriveSlot coarse (18, 1.0f, 1.0f); // 4 steps per unit
    struct Case { float x; float expected; };
    const Case cases[] = {
        { 0.3f, 0.25f }, { -0.3f, -0.25f }, { 0.125f, 0.25f }, { -0.125f, 0.0f }, // halves go up
        { 0.0f, 0.0f }, { 0.9f, 1.0f }, { -2.1f, -2.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (coarse (c.x), c.expected) << c.x;

    DriveSlot fine (18, 0.0f, 1.0f); // 2^16 steps: at most half a step of error
    for (float x : inputSweep())
        EXPECT_LE (std::fabs (fine (x) - x), 1.0f / 131072.0f) << x;
}

TEST (DriveKinds, DownsampleHoldsEachCaptureAndKeepsARunningCount)
{
    // a = 0: every sample passes.
    DriveSlot full (19, 0.0f, 1.0f);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (full ((float) n), (float) n);

    // a = 1: each capture is output 64 times in a row.
    DriveSlot slot (19, 1.0f, 1.0f);
    for (int n = 0; n < 192; ++n)
        ASSERT_EQ (slot ((float) n), (float) ((n / 64) * 64)) << n;

    // A knob change mid-hold does not shorten the running hold; the next capture uses the new
    // count, lroundf(63 * 0.1) = 6, so seven samples per capture.
    for (int n = 192; n < 200; ++n)
        slot ((float) n); // 8 samples into the capture taken at 192
    slot.setKnobs (0.1f, 1.0f);
    for (int n = 200; n < 256; ++n)
        ASSERT_EQ (slot ((float) n), 192.0f) << n;
    for (int n = 256; n < 270; ++n)
        ASSERT_EQ (slot ((float) n), (float) (256 + ((n - 256) / 7) * 7)) << n;

    // The slot's reset leaves the hold alone.
    slot ((float) 270); // captures 270 with 6 to go (270 - 256 = 14 = two full holds)
    slot.m.reset();
    EXPECT_EQ (slot.m.heldSample, 270.0f);
    EXPECT_EQ (slot.m.holdCount, 6);
    EXPECT_EQ (slot (1.0f), 270.0f);
}

TEST (DriveKinds, TapeRunsItsTubeLineTwicePerCall)
{
    for (float b : { 1.0f, 0.4f, 0.0f })
    {
        const float a = 0.5f;
        DriveSlot slot (12, a, b);

        nqop::TubeLine reference;
        reference.prepare (kSlotRate);
        const double g = (double) dB (18.0f * a);

        for (int n = 0; n < 300; ++n)
        {
            const float x = 0.6f * std::sin (0.01f * (float) n);
            const auto y = (float) (reference.Process ((double) x * g) * 2.371373705661655 / g);
            reference.Process (0.0);

            ASSERT_NEAR (slot (x), x + b * (y - x), 1e-6f) << "b " << b << " n " << n;
            ASSERT_NEAR (slot.m.tubeLine->y1, reference.y1, 1e-9);
            ASSERT_EQ (slot.m.tubeLine->x1, 0.0); // the second step's silent input
        }
    }
}

TEST (DriveKinds, PrepareCreatesOnlyTheKindsObjectAndResetLeavesTheFolder)
{
    Module m;
    m.prepare (12, kSlotRate);
    ASSERT_NE (m.tubeLine, nullptr);
    EXPECT_EQ (m.wavefolder, nullptr);
    EXPECT_EQ (m.tubeLine->a0, [] { nqop::TubeLine t; t.prepare (kSlotRate); return t.a0; }());

    m.on = true;
    m.process (0.5f);
    m.reset();
    EXPECT_EQ (m.tubeLine->y1, 0.0);
    EXPECT_EQ (m.tubeLine->x2, 0.0);

    m.prepare (15, kSlotRate);
    EXPECT_EQ (m.tubeLine, nullptr);
    ASSERT_NE (m.wavefolder, nullptr);
    EXPECT_EQ (m.wavefolder->sampleRate, kSlotRate);
    EXPECT_EQ (m.wavefolder->mix, 1.0f);
    EXPECT_EQ (m.wavefolder->lfoRate, 0.0f);
    EXPECT_EQ (m.wavefolder->lfoDepth, 0.0f);

    // The folder has no reset: its LFO phase survives the slot's reset.
    m.wavefolder->lfoPhase = 0.3f;
    m.reset();
    EXPECT_EQ (m.wavefolder->lfoPhase, 0.3f);

    for (int kind : { 9, 10, 11, 13, 14, 16, 17, 18, 19 })
    {
        m.prepare (kind, kSlotRate);
        EXPECT_EQ (m.tubeLine, nullptr) << kind;
        EXPECT_EQ (m.wavefolder, nullptr) << kind;
    }
}
