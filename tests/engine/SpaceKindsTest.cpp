#include "Chorus.h"
#include "HfEngine.h"
#include "Module.h"
#include "PlateReverb.h"
#include "TapeEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using gravlok::Module;

namespace
{
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz
constexpr double kPi = 3.141592653589793;

// A prepared, switched-on slot whose knobs sit at a and b from the start (before the first prepare
// the smoothers have no ramp, so the targets are taken at once).
struct Slot
{
    Slot (int kind, float a, float b, double rate = kSlotRate)
    {
        m.smoothA.setTargetValue (a);
        m.smoothB.setTargetValue (b);
        m.prepare (kind, rate);
        m.on = true;
    }

    std::vector<float> run (const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = m.process (in[i]);
        return out;
    }

    Module m;
};

std::vector<float> sine (double freq, float amp, int n, double rate = kSlotRate)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * kPi * freq * i / rate);
    return v;
}

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

std::vector<float> impulse (int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[0] = 1.0f;
    return v;
}

// Amplitude of the component at `freq` over [from, from + count), by correlation.
double amplitudeAt (const std::vector<float>& v, size_t from, size_t count, double freq, double rate = kSlotRate)
{
    std::complex<double> acc;
    for (size_t i = from; i < from + count; ++i)
        acc += (double) v[i] * std::polar (1.0, -2.0 * kPi * freq * (double) i / rate);
    return 2.0 * std::abs (acc) / (double) count;
}
} // namespace

TEST (SpaceKinds, EachKindOwnsOnlyItsObject)
{
    struct Case { int kind; bool reverb, chorus, hf, echo; };
    for (const Case c : { Case { 30, true, false, false, false }, Case { 28, false, true, false, false },
                          Case { 35, false, false, true, false }, Case { 29, false, false, false, true },
                          Case { 26, false, false, false, false }, Case { 27, false, false, false, false } })
    {
        Slot s (c.kind, 0.5f, 0.5f);
        EXPECT_EQ (s.m.plateReverb != nullptr, c.reverb) << c.kind;
        EXPECT_EQ (s.m.chorus != nullptr, c.chorus) << c.kind;
        EXPECT_EQ (s.m.hfEngine != nullptr, c.hf) << c.kind;
        EXPECT_EQ (s.m.tapeEcho != nullptr, c.echo) << c.kind;
    }

    // Settings given at preparation.
    Slot chorus (28, 0.5f, 0.5f);
    EXPECT_EQ (chorus.m.chorus->voices, 2);
    EXPECT_EQ (chorus.m.chorus->spread, 0.0f);
    EXPECT_EQ (chorus.m.chorus->mix, 0.5f);
    EXPECT_EQ (chorus.m.chorus->sampleRate, kSlotRate);
    Slot echo (29, 0.5f, 0.5f);
    EXPECT_EQ (echo.m.tapeEcho->wowDepth, 0.15f);
    EXPECT_EQ (echo.m.tapeEcho->saturation, 0.3f);
    EXPECT_EQ (echo.m.tapeEcho->mix, 0.5f);
    EXPECT_EQ (echo.m.tapeEcho->taps, 1);
    Slot reverb (30, 0.5f, 0.5f);
    EXPECT_EQ (reverb.m.plateReverb->damping, 0.4f);
    EXPECT_EQ (reverb.m.plateReverb->sampleRate, kSlotRate);
    Slot hf (35, 0.5f, 0.5f);
    EXPECT_EQ (hf.m.hfEngine->params[1], 0.5);
    EXPECT_EQ (hf.m.hfEngine->params[3], 1.0);
    EXPECT_EQ (hf.m.hfEngine->mode, 1);
    EXPECT_EQ (hf.m.hfEngine->sampleRate, kSlotRate);

    // Re-preparing for another kind drops the old object.
    reverb.m.prepare (29, kSlotRate);
    EXPECT_EQ (reverb.m.plateReverb, nullptr);
    EXPECT_NE (reverb.m.tapeEcho, nullptr);
}

TEST (SpaceKinds, OctaveSubFlipFlopMakesASquareAtHalfTheFrequency)
{
    // A steady 50 Hz sine, well below the detector's 180 Hz low-pass.
    Slot s (26, 1.0f, 1.0f);
    const auto in = sine (50.0, 0.5f, (int) (2.0 * kSlotRate));
    std::vector<float> sub (in.size());
    int toggles = 0;
    std::vector<int> toggleAt;
    bool last = s.m.flip;
    for (size_t i = 0; i < in.size(); ++i)
    {
        sub[i] = s.m.process (in[i]) - in[i];
        if (s.m.flip != last)
        {
            ++toggles;
            toggleAt.push_back ((int) i);
            last = s.m.flip;
        }
    }
    // One toggle per rising crossing: 100 toggles in 2 s, evenly one input period apart.
    EXPECT_NEAR (toggles, 100, 1);
    for (size_t k = 2; k < toggleAt.size(); ++k)
        EXPECT_NEAR (toggleAt[k] - toggleAt[k - 1], kSlotRate / 50.0, 2.0);

    // The sub is a 25 Hz square at 1.5 times the envelope: its fundamental is about
    // (4 / pi) x 1.5 x the follower's level (about 0.45 for a 0.5 sine); odd harmonics only.
    const size_t from = (size_t) kSlotRate;
    const size_t count = (size_t) kSlotRate; // one second: whole periods of 25 and 50 Hz
    const double fundamental = amplitudeAt (sub, from, count, 25.0);
    EXPECT_GT (fundamental, 0.6);
    EXPECT_LT (fundamental, 1.0);
    EXPECT_LT (amplitudeAt (sub, from, count, 50.0), 0.05 * fundamental);
    EXPECT_GT (amplitudeAt (sub, from, count, 75.0), 0.2 * fundamental); // square, not sine
}

TEST (SpaceKinds, OctaveSubEdges)
{
    // Amount 0: exactly the input, while the flip-flop and follower keep running.
    Slot dry (26, 0.0f, 0.5f);
    const auto in = sine (60.0, 0.7f, 40000);
    EXPECT_EQ (dry.run (in), in);
    EXPECT_GT (dry.m.follower, 0.1f);

    // Silence: the follower stays 0 and the output is the input.
    Slot quiet (26, 1.0f, 0.5f);
    const std::vector<float> zeros (20000, 0.0f);
    EXPECT_EQ (quiet.run (zeros), zeros);
    EXPECT_EQ (quiet.m.follower, 0.0f);

    // Knob B opens the tone filter: a brighter sub at b = 1 than at b = 0.
    Slot dark (26, 1.0f, 0.0f), bright (26, 1.0f, 1.0f);
    const auto tone = sine (50.0, 0.5f, (int) kSlotRate);
    const auto outDark = dark.run (tone), outBright = bright.run (tone);
    std::vector<float> subDark (tone.size()), subBright (tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
    {
        subDark[i] = outDark[i] - tone[i];
        subBright[i] = outBright[i] - tone[i];
    }
    const size_t from = tone.size() / 2, count = (size_t) (kSlotRate / 25.0) * 10;
    EXPECT_GT (amplitudeAt (subBright, from, count, 125.0), 2.0 * amplitudeAt (subDark, from, count, 125.0));
}

TEST (SpaceKinds, UnusedKind27IsAHighPassTanhExciter)
{
    Slot off (27, 0.0f, 0.5f);
    const auto in = noise (10000, 20);
    EXPECT_EQ (off.run (in), in);

    // At b = 0 the corner is 1 kHz: a 5 kHz tone gets x + a tanh(3h), a 50 Hz tone is barely touched.
    Slot high (27, 1.0f, 0.0f), low (27, 1.0f, 0.0f);
    const auto hiIn = sine (5000.0, 0.2f, 20000), loIn = sine (50.0, 0.2f, 20000);
    const auto hiOut = high.run (hiIn), loOut = low.run (loIn);
    double hiAdded = 0.0, loAdded = 0.0;
    for (size_t i = 10000; i < 20000; ++i)
    {
        hiAdded = std::max (hiAdded, (double) std::abs (hiOut[i] - hiIn[i]));
        loAdded = std::max (loAdded, (double) std::abs (loOut[i] - loIn[i]));
    }
    EXPECT_NEAR (hiAdded, std::tanh (3.0 * 0.2), 0.05); // the high-pass passes 5 kHz nearly unchanged
    EXPECT_LT (loAdded, 0.01);
}

TEST (SpaceKinds, ChorusKnobsSetRateAndDepth)
{
    // A single voice on a ramp reveals the delay read; the slot's 50 % mix is undone by wet = 2 out - x.
    // The LFO phase is a float: at the slowest rate its step (2.8e-7 cycles at the slot rate) is only a
    // few float steps of the phase, which rounds the rate by up to about 6 %.
    struct Case { float a, b; double hz, depthMs, rateTolerance; };
    for (const Case c : { Case { 0.0f, 0.0f, 0.05, 0.5, 0.06 }, Case { 0.4875f, 0.5f, 2.0, 4.5, 0.01 },
                          Case { 1.0f, 1.0f, 4.05, 8.5, 0.01 } })
    {
        SCOPED_TRACE (c.a);
        Slot s (28, c.a, c.b);
        s.m.chorus->voices = 1;
        const int n = (int) ((c.hz < 1.0 ? 21.0 : 2.0) * kSlotRate);
        std::vector<double> delayMs;
        delayMs.reserve ((size_t) n);
        constexpr double lag = 0.55 / 0.45; // steady lag of the wet one-pole on a ramp, samples
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) i * (1.0f / 64.0f);
            const float out = s.m.process (x);
            const double wet = 2.0 * out - x;
            if (i > 10000)
                delayMs.push_back (((x - wet) * 64.0 - lag) * 1000.0 / kSlotRate);
        }
        const auto [lo, hi] = std::minmax_element (delayMs.begin(), delayMs.end());
        // Ramp quantisation over 21 s costs about 0.1 sample, plus the lag's bend under the sweep.
        EXPECT_NEAR (*hi - *lo, 2.0 * c.depthMs, 0.02 + 0.01 * c.depthMs);
        EXPECT_NEAR ((*hi + *lo) * 0.5, 12.0, 0.02);

        // Crossings of the centre, either way, come every half period.
        std::vector<int> crossings;
        for (size_t i = 1; i < delayMs.size(); ++i)
            if ((delayMs[i - 1] < 12.0) != (delayMs[i] < 12.0))
                crossings.push_back ((int) i);
        ASSERT_GE (crossings.size(), 2u);
        const double halfPeriod = (double) (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
        const double hz = kSlotRate / (2.0 * halfPeriod);
        EXPECT_NEAR (hz, c.hz, c.rateTolerance * c.hz);
    }
}

TEST (SpaceKinds, SlapbackTimeAndSingleEcho)
{
    // Time 330 a + 20 ms at the slot rate; wow and flutter (depth 0.15) move it by at most 0.0825 %.
    struct Case { float a; double ms; };
    for (const Case c : { Case { 0.0f, 20.0 }, Case { 0.5f, 185.0 }, Case { 1.0f, 350.0 } })
    {
        Slot s (29, c.a, 0.0f);
        const double nominal = c.ms * 0.001 * kSlotRate;
        const auto out = s.run (impulse ((int) (3.5 * nominal) + 100));
        EXPECT_EQ (out[0], 0.5f); // half dry
        int first = -1, last = -1;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] != 0.0f)
            {
                if (first < 0)
                    first = (int) i;
                last = (int) i;
            }
        EXPECT_NEAR (first, nominal + 1.0, nominal * 0.000825 + 1.0) << c.ms;
        // b = 0: no feedback, so one echo (spread over at most two samples) and nothing after it.
        EXPECT_LE (last - first, 1) << c.ms;
    }

    // With feedback the echo repeats; feedback 0.85 b stays bounded.
    Slot fb (29, 0.0f, 1.0f);
    EXPECT_EQ (fb.m.process (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (fb.m.tapeEcho->feedback, 0.85f);
    const auto out = fb.run (noise ((int) kSlotRate, 21));
    for (float v : out)
        ASSERT_LT (std::abs (v), 2.0f);
}

TEST (SpaceKinds, ReverbMixAndDecay)
{
    // b = 0: both channels hold x and are averaged, so the dry input comes back exactly.
    Slot dry (30, 0.7f, 0.0f);
    const auto in = noise (30000, 22);
    EXPECT_EQ (dry.run (in), in);
    EXPECT_FLOAT_EQ (dry.m.plateReverb->decay, 0.67f * 0.7f + 0.3f);

    // Energy of the impulse response in 0.25 s windows falls, and falls faster for a smaller "Size".
    auto windows = [] (float size)
    {
        Slot s (30, size, 1.0f);
        const int w = (int) (0.25 * kSlotRate);
        const auto out = s.run (impulse (w * 7));
        std::vector<double> e (6, 0.0);
        for (size_t i = (size_t) w; i < out.size(); ++i)
            e[i / (size_t) w - 1] += (double) out[i] * out[i];
        return e;
    };
    const auto small = windows (0.0f), mid = windows (0.5f), large = windows (1.0f);
    for (size_t k = 1; k < small.size(); ++k)
    {
        EXPECT_LT (small[k], small[k - 1]) << k;
        EXPECT_LT (mid[k], mid[k - 1]) << k;
        EXPECT_LT (large[k], large[k - 1]) << k;
    }
    auto fall = [] (const std::vector<double>& e) { return 10.0 * std::log10 (e.front() / e.back()); };
    EXPECT_GT (fall (small), fall (mid));
    EXPECT_GT (fall (mid), fall (large));
    EXPECT_GT (fall (large), 1.0); // size 1 still decays (decay 0.97)
}

TEST (SpaceKinds, ExciterClampsItsKnobs)
{
    constexpr double full = 0.9523809523809523;
    struct Case { float a, b; double amount, mix; };
    for (const Case c : { Case { 1.0f, 1.0f, full, 1.0 }, Case { 1.5f, 2.0f, full, 1.0 },
                          Case { -0.3f, -1.0f, 0.0, 0.0 }, Case { 0.5f, 0.25f, 0.5 * full, 0.25 } })
    {
        Slot s (35, c.a, c.b);
        s.m.process (0.1f);
        EXPECT_EQ (s.m.hfEngine->params[0], c.amount) << c.a;
        EXPECT_EQ (s.m.hfEngine->params[2], c.mix) << c.b;
        EXPECT_EQ (s.m.hfEngine->params[1], 0.5);
        EXPECT_EQ (s.m.hfEngine->params[3], 1.0);
    }

    // Mix 0 returns the input; the model's left output is the slot's output.
    Slot dry (35, 0.8f, 0.0f);
    const auto in = noise (5000, 23);
    EXPECT_EQ (dry.run (in), in);

    Slot wet (35, 0.8f, 1.0f);
    nqhf::Engine ref;
    ref.prepare (kSlotRate);
    ref.params[0] = (double) 0.8f * full;
    ref.params[1] = 0.5;
    ref.params[2] = 1.0;
    for (float x : in)
    {
        double l, r;
        ref.processSample (x, x, l, r);
        ASSERT_EQ (wet.m.process (x), (float) l);
    }
}

TEST (SpaceKinds, ResetSilencesEveryKind)
{
    // After running noise and a reset, silence in gives exactly silence out.
    for (const int kind : { 26, 27, 28, 29, 30, 35 })
    {
        Slot s (kind, 0.6f, 0.7f);
        s.run (noise (50000, 24));
        s.m.reset();
        const std::vector<float> zeros ((size_t) (0.5 * kSlotRate), 0.0f);
        EXPECT_EQ (s.run (zeros), zeros) << kind;
    }
}

TEST (SpaceKinds, SwitchedOffSlotPassesAndKeepsState)
{
    Slot s (30, 0.9f, 1.0f);
    s.run (impulse (1000));
    s.m.on = false;
    const auto in = noise (2000, 25);
    EXPECT_EQ (s.run (in), in);
    // Switching on again continues the running tail.
    s.m.on = true;
    const std::vector<float> zeros ((size_t) kSlotRate / 2, 0.0f);
    const auto tail = s.run (zeros);
    EXPECT_TRUE (std::any_of (tail.begin(), tail.end(), [] (float v) { return v != 0.0f; }));
}

// The sub's tone filter at its lowest corner (60 Hz) sits close to z = 1 at the slot rates of high
// host rates; the sub's level must not depend on the host rate.
TEST (SpaceKinds, OctaveSubLevelIsTheSameAtEveryHostRate)
{
    double reference = 0.0;
    for (double host : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const double rate = 4.0 * host;
        Slot s (26, 1.0f, 0.0f, rate);
        const auto in = sine (50.0, 0.5f, (int) (2.0 * rate), rate);
        const auto out = s.run (in);
        std::vector<float> sub (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            sub[i] = out[i] - in[i];

        // The 25 Hz fundamental over the second second, once the follower has settled.
        const double level = 20.0 * std::log10 (amplitudeAt (sub, (size_t) rate, (size_t) rate, 25.0, rate));
        if (reference == 0.0)
            reference = level;
        EXPECT_NEAR (level, reference, 0.1) << host;
    }
}
