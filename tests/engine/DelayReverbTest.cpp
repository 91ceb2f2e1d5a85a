#include "Chorus.h"
#include "PlateReverb.h"
#include "TapeEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using norq::oss::Chorus;
using norq::oss::PlateReverb;
using norq::oss::TapeEcho;

namespace
{
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz

std::vector<float> noise (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

// Upward crossings of `level` by a signal, as sample indices.
std::vector<int> upwardCrossings (const std::vector<double>& v, double level)
{
    std::vector<int> at;
    for (size_t n = 1; n < v.size(); ++n)
        if (v[n - 1] < level && v[n] >= level)
            at.push_back ((int) n);
    return at;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Chorus

TEST (Chorus, PrepareSizesRingsForSixtyMillisecondsPlusFour)
{
    Chorus c;
    c.prepare (kSlotRate);
    EXPECT_EQ (c.lengthL, (int) (0.06 * kSlotRate) + 4);
    EXPECT_EQ (c.lengthR, c.lengthL);
    EXPECT_EQ ((int) c.bufferL.size(), c.lengthL);

    c.prepare (-1.0); // unusable rate runs at 44.1 kHz
    EXPECT_EQ (c.sampleRate, 44100.0);
    EXPECT_EQ (c.lengthL, 2646 + 4);
}

TEST (Chorus, ZeroDelayAndDepthIsTheFixedOnePole)
{
    Chorus c;
    c.prepare (kSlotRate);
    c.depth = 0.0f;
    c.baseDelay = 0.0f;
    c.mix = 1.0f;
    c.rate = 3.0f;
    c.voices = 2; // the average of two equal reads is exact in float

    // Every voice reads the sample just written, whatever the LFO does.
    const auto in = noise (5000, 1);
    float wet = 0.0f;
    for (float x : in)
    {
        wet += (x - wet) * 0.45f;
        const float expected = x + (wet - x) * 1.0f; // the mix formula at mix 1
        float l = x, r = x;
        c.processSample (l, r);
        ASSERT_EQ (l, expected);
        ASSERT_EQ (r, expected);
        ASSERT_NEAR (l, wet, 1.0e-6f);
    }
}

TEST (Chorus, SpreadZeroGivesIdenticalChannelsAndSpreadDiffers)
{
    const auto in = noise (20000, 2);
    for (float spread : { 0.0f, 0.5f })
    {
        Chorus c;
        c.prepare (kSlotRate);
        c.spread = spread;
        c.rate = 2.0f;
        double diff = 0.0;
        for (float x : in)
        {
            float l = x, r = x;
            c.processSample (l, r);
            diff = std::max (diff, (double) std::abs (l - r));
        }
        if (spread == 0.0f)
            EXPECT_EQ (diff, 0.0);
        else
            EXPECT_GT (diff, 0.01);
    }
}

TEST (Chorus, DelaySweepsAtTheLfoRateAndDepth)
{
    // One voice on a ramp: linear interpolation of a ramp returns the position read, so the wet
    // signal tells the delay directly (less the one-pole's steady lag of 0.55 / 0.45 samples).
    struct Case { double rate; float lfoHz; float depthMs; float baseMs; };
    for (const Case k : { Case { 44100.0, 2.0f, 3.0f, 10.0f }, Case { kSlotRate, 0.5f, 6.0f, 12.0f },
                          Case { kSlotRate, 4.0f, 1.0f, 5.0f } })
    {
        SCOPED_TRACE (k.lfoHz);
        Chorus c;
        c.prepare (k.rate);
        c.voices = 1;
        c.mix = 1.0f;
        c.rate = k.lfoHz;
        c.depth = k.depthMs;
        c.baseDelay = k.baseMs;

        const int n = (int) (4.0 * k.rate);
        const int settle = (int) (0.05 * k.rate);
        constexpr double lag = 0.55 / 0.45;
        std::vector<double> delayMs;
        for (int i = 0; i < n; ++i)
        {
            // Small ramp steps keep float resolution well under a sample over 4 s.
            const float x = (float) i * (1.0f / 64.0f);
            float l = x, r = x;
            c.processSample (l, r);
            if (i >= settle)
                delayMs.push_back (((x - l) * 64.0 - lag) * 1000.0 / k.rate);
        }

        const auto [lo, hi] = std::minmax_element (delayMs.begin(), delayMs.end());
        // Tolerance: the one-pole lag is exact only on a steady ramp; the sweep bends it slightly.
        EXPECT_NEAR (*hi, k.baseMs + k.depthMs, 0.02 + 0.01 * k.depthMs);
        EXPECT_NEAR (*lo, k.baseMs - k.depthMs, 0.02 + 0.01 * k.depthMs);

        const auto ups = upwardCrossings (delayMs, k.baseMs);
        ASSERT_GE (ups.size(), 2u);
        const double period = (double) (ups.back() - ups.front()) / (double) (ups.size() - 1) / k.rate;
        EXPECT_NEAR (1.0 / period, k.lfoHz, 0.01 * k.lfoHz);
    }
}

TEST (Chorus, RateZeroFreezesTheLfoAndResetClears)
{
    Chorus c;
    c.prepare (kSlotRate);
    c.rate = 1.0f;
    for (float x : noise (1000, 3))
    {
        float l = x, r = x;
        c.processSample (l, r);
    }
    const float phase = c.lfoPhase;
    EXPECT_GT (phase, 0.0f);
    c.rate = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        float l = 0.1f, r = 0.1f;
        c.processSample (l, r);
    }
    EXPECT_EQ (c.lfoPhase, phase);

    c.reset();
    EXPECT_EQ (c.lfoPhase, 0.0f);
    for (int i = 0; i < c.lengthL + 10; ++i)
    {
        float l = 0.0f, r = 0.0f;
        c.processSample (l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

TEST (Chorus, ExtremeSettingsStayInsideTheRing)
{
    // Delays beyond the ring or below zero, NaN and no voices: every read stays in the ring and the
    // output stays finite (NaN settings read at zero delay).
    Chorus c;
    c.prepare (1000.0);
    const auto in = noise (4000, 4);
    for (const float base : { -50.0f, 0.0f, 1.0e-6f, 59.9f, 1.0e6f, std::nanf ("") })
    {
        c.reset();
        c.baseDelay = base;
        c.depth = 0.0f;
        c.voices = base == 0.0f ? 0 : 3;
        for (float x : in)
        {
            float l = x, r = x;
            c.processSample (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << base;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Tape echo

TEST (TapeEcho, PrepareSizesRingsForTwoAndAHalfSeconds)
{
    TapeEcho e;
    e.prepare (kSlotRate);
    EXPECT_EQ (e.lengthL, 441000);
    EXPECT_EQ (e.lengthR, 441000);
    e.prepare (1.0);
    EXPECT_EQ (e.lengthL, 4);
}

TEST (TapeEcho, TimeZeroReturnsTheImpulseOneSampleLater)
{
    TapeEcho e;
    e.prepare (kSlotRate);
    e.time = 0.0f;
    e.feedback = 0.0f;
    e.mix = 0.5f;
    e.taps = 1;

    std::vector<float> outL, outR;
    for (int i = 0; i < 5; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        e.processSample (l, r);
        outL.push_back (l);
        outR.push_back (r);
    }
    EXPECT_EQ (outL, (std::vector<float> { 0.5f, 0.5f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (outR, outL);
}

TEST (TapeEcho, TapsRepeatAtMultiplesWeightedOneOverK)
{
    // No wow, no feedback: an impulse comes back at k * D + 1 samples with weight 1 / k.
    TapeEcho e;
    e.prepare (1000.0);
    e.wowDepth = 0.0f;
    e.feedback = 0.0f;
    e.mix = 1.0f;
    e.time = 100.0f; // 100 samples at 1 kHz
    e.taps = 3;

    std::vector<float> out;
    for (int i = 0; i < 400; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        e.processSample (l, r);
        out.push_back (l);
    }
    for (int i = 0; i < 400; ++i)
    {
        const float expected = i == 101 ? 1.0f : i == 201 ? 0.5f : i == 301 ? 1.0f / 3.0f : 0.0f;
        EXPECT_FLOAT_EQ (out[(size_t) i], expected) << i;
    }

    // No taps: the dry path scaled by 1 - mix, the feedback loop still running.
    e.reset();
    e.taps = 0;
    e.mix = 0.25f;
    e.feedback = 0.5f;
    float l = 1.0f, r = 1.0f;
    e.processSample (l, r);
    EXPECT_EQ (l, 0.75f);
    for (int i = 0; i < 101; ++i)
    {
        float s = 0.0f, t = 0.0f;
        e.processSample (s, t);
    }
    EXPECT_NE (e.toneL, 0.0f);
}

TEST (TapeEcho, DelayInSamplesFollowsTheTimeAtTheRunningRate)
{
    // With wow and flutter the delay wanders by at most (0.004 + 0.0015) x wowDepth of itself.
    for (const float ms : { 20.0f, 185.0f, 350.0f, 1000.0f })
    {
        TapeEcho e;
        e.prepare (kSlotRate);
        e.wowDepth = 0.15f;
        e.feedback = 0.0f;
        e.mix = 1.0f;
        e.taps = 1;
        e.time = ms;

        const double nominal = ms * 0.001 * kSlotRate;
        int first = -1;
        for (int i = 0; i < (int) (nominal * 1.1) + 10 && first < 0; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            e.processSample (l, r);
            if (std::abs (l) > 0.0f)
                first = i;
        }
        // The first nonzero output is the interpolated echo of the impulse at sample D + 1 (or its
        // neighbour below, when the read falls between two cells).
        EXPECT_NEAR (first, nominal + 1.0, nominal * 0.0055 * 0.15 + 1.0) << ms;
    }
}

TEST (TapeEcho, FeedbackLoopBoundedAtAnyFeedback)
{
    // The saturator limits every fed-back sample to 1 / s, s = 3 saturation + 1, so a cell never
    // holds more than |feedback| / s plus the input.
    const auto in = noise ((int) (3.0 * 44100), 5);
    for (const float fbk : { 0.85f, 1.1f, 4.0f, 100.0f })
    {
        TapeEcho e;
        e.prepare (44100.0);
        e.time = 20.0f;
        e.feedback = fbk;
        e.taps = 2;
        const float s = e.saturation * 3.0f + 1.0f;
        const float cellBound = fbk / s + 1.0f;
        float peak = 0.0f;
        for (float x : in)
        {
            float l = x, r = -x;
            e.processSample (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        const float cellPeak = std::max (*std::max_element (e.bufferL.begin(), e.bufferL.end()),
                                         -*std::min_element (e.bufferL.begin(), e.bufferL.end()));
        EXPECT_LE (cellPeak, cellBound * 1.0001f) << fbk;
        // Output: dry share plus the taps 1 and 1/2, each at most one cell.
        EXPECT_LE (peak, (1.0f - e.mix) + e.mix * 1.5f * cellBound * 1.0001f) << fbk;
        if (fbk >= 4.0f)
            EXPECT_GT (cellPeak, 1.5f) << "feedback this high must still recirculate";
    }
}

TEST (TapeEcho, FeedbackZeroRepeatsOnceAndResetSilences)
{
    TapeEcho e;
    e.prepare (kSlotRate);
    e.time = 50.0f;
    e.feedback = 0.0f;
    e.taps = 1;
    const int span = (int) (0.2 * kSlotRate);
    int nonzero = 0;
    for (int i = 0; i < span; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        e.processSample (l, r);
        if (i > 0 && l != 0.0f)
            ++nonzero;
    }
    EXPECT_GE (nonzero, 1);
    EXPECT_LE (nonzero, 2); // one echo, possibly spread over two samples by interpolation

    e.feedback = 0.8f;
    for (float x : noise (10000, 6))
    {
        float l = x, r = x;
        e.processSample (l, r);
    }
    e.reset();
    EXPECT_EQ (e.writeL, 0);
    EXPECT_EQ (e.wowPhase, 0.0f);
    for (int i = 0; i < span; ++i)
    {
        float l = 0.0f, r = 0.0f;
        e.processSample (l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}

TEST (TapeEcho, TimeBeyondTheRingReadsAtItsLastUsableSample)
{
    TapeEcho e;
    e.prepare (100.0); // 250-sample ring
    e.wowDepth = 0.0f;
    e.feedback = 0.0f;
    e.mix = 1.0f;
    e.taps = 1;
    e.time = 1.0e7f;
    int echoAt = -1;
    for (int i = 0; i < 600; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        e.processSample (l, r);
        if (l != 0.0f && echoAt < 0)
            echoAt = i;
    }
    EXPECT_EQ (echoAt, e.lengthL - 2 + 1);
}

// ---------------------------------------------------------------------------------------------
// Plate reverb

TEST (PlateReverb, LinesScaleFromTheReferenceRate)
{
    PlateReverb p;
    p.prepare (kSlotRate);
    const double k = kSlotRate / 29761.0;
    EXPECT_EQ (p.predelay.length, std::lround (k * 4800));
    EXPECT_EQ (p.tankDelayL1.length, std::lround (k * 4453));
    EXPECT_EQ (p.decayDiffuserR.length, std::lround (k * 2656));
    EXPECT_EQ (p.inputDiffuser2.length, std::lround (k * 107));
    EXPECT_EQ (p.inputDiffuser3.coefficient, 0.625f);
    EXPECT_EQ (p.tankDiffuserR.coefficient, 0.7f);
    EXPECT_EQ (p.decayDiffuserL.coefficient, 0.5f);
    // 161.3 ms of pre-delay at any rate.
    EXPECT_NEAR (p.predelay.length / kSlotRate, 0.1613, 0.0001);

    // At a very low rate every line and tap is at least one sample, and processing stays sound.
    p.prepare (50.0);
    EXPECT_EQ (p.inputDiffuser2.length, 1);
    for (int off : p.tapOffset)
        EXPECT_GE (off, 1);
    for (float x : noise (2000, 7))
    {
        float l = x, r = x;
        p.processSample (l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

TEST (PlateReverb, MixZeroReturnsTheDryInputWhileTheTankRuns)
{
    PlateReverb p;
    p.prepare (kSlotRate);
    p.mix = 0.0f;
    p.decay = 0.9f;
    const auto in = noise (50000, 8);
    for (size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i], r = -in[i] * 0.5f;
        p.processSample (l, r);
        ASSERT_EQ (l, in[i]);
        ASSERT_EQ (r, -in[i] * 0.5f);
    }
    p.mix = 1.0f;
    float l = 0.0f, r = 0.0f;
    p.processSample (l, r);
    EXPECT_NE (l, 0.0f);
}

TEST (PlateReverb, ImpulseArrivesAfterPredelayPlusFirstTap)
{
    // At the reference rate every length is the table's: the left wet output starts at
    // 4800 + 266 - 1 and the right at 4800 + 353 - 1 samples.
    PlateReverb p;
    p.prepare (29761.0);
    p.mix = 1.0f;
    int firstL = -1, firstR = -1;
    for (int i = 0; i < 6000; ++i)
    {
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        p.processSample (l, r);
        if (firstL < 0 && l != 0.0f)
            firstL = i;
        if (firstR < 0 && r != 0.0f)
            firstR = i;
    }
    EXPECT_EQ (firstL, 4800 + 266 - 1);
    EXPECT_EQ (firstR, 4800 + 353 - 1);
}

TEST (PlateReverb, DecayZeroLeavesOnlyTheFirstTankDelays)
{
    PlateReverb p;
    p.prepare (44100.0);
    p.decay = 0.0f;
    p.mix = 1.0f;
    bool channelsDiffer = false;
    for (float x : noise (40000, 9))
    {
        float l = x, r = x;
        p.processSample (l, r);
        channelsDiffer = channelsDiffer || l != r;
    }
    auto silent = [] (const auto& line)
    { return std::all_of (line.buffer.begin(), line.buffer.end(), [] (float v) { return v == 0.0f; }); };
    EXPECT_TRUE (silent (p.decayDiffuserL));
    EXPECT_TRUE (silent (p.decayDiffuserR));
    EXPECT_TRUE (silent (p.tankDelayL2));
    EXPECT_TRUE (silent (p.tankDelayR2));
    EXPECT_FALSE (silent (p.tankDelayL1));
    EXPECT_TRUE (channelsDiffer); // identical inputs, different taps
}

TEST (PlateReverb, EnergyDecaysFasterForSmallerDecay)
{
    // Impulse response energy in 0.25 s windows after the first arrivals.
    auto windows = [] (float decay)
    {
        PlateReverb p;
        p.prepare (44100.0);
        p.damping = 0.4f;
        p.decay = decay;
        p.mix = 1.0f;
        const int w = 11025;
        std::vector<double> e (8, 0.0);
        for (int i = 0; i < w * 9; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            p.processSample (l, r);
            if (i >= w)
                e[(size_t) (i / w - 1)] += (double) l * l + (double) r * r;
        }
        return e;
    };

    const auto small = windows (0.3f);
    const auto large = windows (0.97f);
    for (size_t k = 1; k < small.size(); ++k)
    {
        EXPECT_LT (small[k], small[k - 1]) << k;
        EXPECT_LT (large[k], large[k - 1]) << k;
    }
    // Fall over 1.5 s, in decibels.
    const double fallSmall = 10.0 * std::log10 (small[0] / small[6]);
    const double fallLarge = 10.0 * std::log10 (large[0] / large[6]);
    EXPECT_GT (fallSmall, 60.0);
    EXPECT_LT (fallLarge, 30.0);
    EXPECT_GT (fallSmall, 3.0 * fallLarge);
}

TEST (PlateReverb, ResetClearsEverything)
{
    PlateReverb p;
    p.prepare (kSlotRate);
    p.mix = 1.0f;
    for (float x : noise (30000, 10))
    {
        float l = x, r = x;
        p.processSample (l, r);
    }
    p.reset();
    EXPECT_EQ (p.predelay.position, 0);
    for (int i = 0; i < 100000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        p.processSample (l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
}
