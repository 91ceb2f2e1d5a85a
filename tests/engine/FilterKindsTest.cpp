#include "AirEQEngine.h"
#include "FrequencyResponse.h"
#include "Module.h"
#include "ProgramEQLow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using testing_support::FrequencyResponse;

namespace
{

constexpr double kSlotRate = 176400.0; // four times 44.1 kHz, the rate the slots run at

// Prepares a slot of `kind`, switches it on and holds both knobs still (no ramp).
void setUp (gravlok::Module& m, int kind, float a, float b, double rate = kSlotRate)
{
    m.prepare (kind, rate);
    m.on = true;
    m.smoothA.setCurrentAndTargetValue (a);
    m.smoothB.setCurrentAndTargetValue (b);
}

FrequencyResponse measure (int kind, float a, float b, double rate = kSlotRate)
{
    auto m = std::make_shared<gravlok::Module>();
    setUp (*m, kind, a, b, rate);
    return FrequencyResponse (rate, [m] (float x) { return m->process (x); });
}

std::vector<float> noise (int count, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) count);
    for (auto& s : v)
        s = random.nextFloat() * 2.0f - 1.0f;
    return v;
}

double db (double gain) { return 20.0 * std::log10 (gain); }

} // namespace

TEST (FilterKinds, NeutralKnobsPassTheSignalUnchanged)
{
    struct Case { int kind; float a, b; const char* why; };
    const Case cases[] = {
        { 1, 0.0f, 0.5f, "DC blocker mixed out, 0 dB gain" },
        { 4, 0.0f, 0.5f, "flat tilt, lowest pivot" },
        { 4, 0.63f, 0.5f, "flat tilt, middle pivot" },
        { 4, 1.0f, 0.5f, "flat tilt, highest pivot" },
        { 6, 0.3f, 0.0f, "all-pass mixed out" },
        { 7, 0.4f, 0.5f, "0 dB shelf" },
        { 8, 0.0f, 0.5f, "0 dB peak, lowest" },
        { 8, 1.0f, 0.5f, "0 dB peak, highest" },
        { 25, 0.5f, 0.0f, "0 dB sub shelf" },
        { 37, 0.4f, 0.5f, "low punch centre" },
        { 37, 1.0f, 0.5f, "low punch centre, top step" },
    };

    const auto input = noise (4000, 11);
    for (const auto& c : cases)
    {
        gravlok::Module m;
        setUp (m, c.kind, c.a, c.b);
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_EQ (m.process (input[n]), input[n]) << c.kind << " (" << c.why << ") sample " << n;
    }
}

TEST (FilterKinds, DcFilterDecaysByItsPoleAndMixesAndGains)
{
    gravlok::Module m;
    setUp (m, 1, 1.0f, 0.5f);

    // A step input decays by 0.9995 per sample once fully blocked.
    float expected = 1.0f;
    for (int n = 0; n < 5000; ++n)
    {
        const float y = m.process (1.0f);
        ASSERT_FLOAT_EQ (y, expected) << n;
        expected *= 0.9995f;
    }
    EXPECT_NEAR (m.process (1.0f), std::pow (0.9995, 5000.0), 1e-4);

    // Knob A mixes: halfway is the mean of input and blocked signal; the blocker keeps running at a = 0.
    gravlok::Module half;
    setUp (half, 1, 0.5f, 0.5f);
    half.process (1.0f);
    EXPECT_FLOAT_EQ (half.process (1.0f), 1.0f + 0.5f * (0.9995f - 1.0f));

    gravlok::Module dry;
    setUp (dry, 1, 0.0f, 0.5f);
    dry.process (1.0f);
    EXPECT_EQ (dry.dcX1, 1.0f);
    EXPECT_EQ (dry.dcY1, 1.0f);

    // Knob B: -24 dB at 0, +24 dB at 1.
    struct Case { float b; double expectedDb; };
    for (const Case& c : { Case { 0.0f, -24.0 }, Case { 1.0f, 24.0 }, Case { 0.75f, 12.0 } })
    {
        gravlok::Module g;
        setUp (g, 1, 0.0f, c.b);
        EXPECT_NEAR (db (g.process (0.25f) / 0.25), c.expectedDb, 1e-4) << c.b;
    }
}

TEST (FilterKinds, ResonantFiltersPeakAtTheirQualityAtTheCorner)
{
    // The cookbook high- and low-pass have a gain of exactly q at their corner frequency. (Corners
    // below 60 Hz are checked by EveryBiquadKindFollowsItsDesignAtEveryHostRate, where the FFT's
    // 0.67 Hz bins would be too coarse for a sharp resonance.)
    struct Case { int kind; float a, b; double corner, q; };
    const Case cases[] = {
        { 2, 0.5f, 0.0f, 200.0, 0.3 },                 // 20 * 100^0.5
        { 2, 0.5f, 1.0f, 200.0, 6.3 },
        { 2, 0.25f, 0.0f, 20.0 * std::sqrt (10.0), 0.3 },
        { 2, 1.0f, 0.5f, 2000.0, 3.3 },
        { 3, 0.5f, 0.0f, 200.0 * std::sqrt (90.0), 0.3 },
        { 3, 1.0f, 1.0f, 18000.0, 6.3 },
        { 5, 0.5f, 1.0f, 60.0 * std::sqrt (400.0 / 3.0), 8.5 },
        { 5, 0.0f, 0.0f, 60.0, 0.5 },
    };

    for (const auto& c : cases)
    {
        const FrequencyResponse r = measure (c.kind, c.a, c.b);
        // Nearest bin within 0.34 Hz of the corner; at the corner the slope is small.
        EXPECT_NEAR (r.gainDb (c.corner), db (c.q), c.corner < 100.0 ? 0.1 : 0.02) << c.kind << " at " << c.corner;

        // Three octaves into the stop band, second order: at least 30 dB down. Thirty times the
        // corner into the pass band even q = 0.3 is within 0.05 dB of unity.
        const double stop = c.kind == 2 ? c.corner / 8.0 : c.corner * 8.0;
        if (stop < kSlotRate * 0.45)
            EXPECT_LT (r.gainDb (stop), -30.0) << c.kind << " stop band " << c.corner;
        const double pass = c.kind == 2 ? c.corner * 30.0 : c.corner / 30.0;
        EXPECT_NEAR (r.gainDb (pass), 0.0, 0.05) << c.kind << " pass band " << c.corner;
    }
}

TEST (FilterKinds, ShelvesPeaksAndTiltReachTheirGains)
{
    // Low corners hold their gain down to DC as well as kilohertz corners do: the designs, coefficients
    // and state are double, so 1 + a1 + a2 keeps its digits even when the corner is a small fraction
    // of the slot rate.
    constexpr double kLowCornerDc = 0.01;
    struct Point { double freq, expectedDb, tolerance; };
    struct Case { int kind; float a, b; std::vector<Point> points; };
    const double nyquist = kSlotRate / 2.0;
    const Case cases[] = {
        // Peaking band at 40 * 200^0.5 = 565.7 Hz, +-18 dB, neutral far away.
        { 8, 0.5f, 1.0f, { { 565.685, 18.0, 0.01 }, { 0.0, 0.0, 1e-3 }, { nyquist, 0.0, 1e-4 } } },
        { 8, 0.5f, 0.0f, { { 565.685, -18.0, 0.01 } } },
        { 8, 0.2f, 0.75f, { { 40.0 * std::pow (200.0, 0.2), 9.0, 0.01 } } },
        // High shelf at 1000 * 12^0.5: full gain at Nyquist, half (in dB) at the corner.
        { 7, 0.5f, 1.0f, { { 0.0, 0.0, 1e-4 }, { 3464.1, 9.0, 0.01 }, { nyquist, 18.0, 1e-3 } } },
        { 7, 0.5f, 0.0f, { { 3464.1, -9.0, 0.01 }, { nyquist, -18.0, 1e-3 } } },
        // Sub boost at 30 * 2^(2 * 0.5) = 60 Hz, up to +12 dB.
        { 25, 0.5f, 1.0f, { { 0.0, 12.0, kLowCornerDc }, { 60.0, 6.0, 0.1 }, { 2000.0, 0.0, 0.01 } } },
        // (The bin nearest 30 Hz is 30.28 Hz, where this steep shelf is already 0.10 dB below its 3 dB.)
        { 25, 0.0f, 0.5f, { { 0.0, 6.0, kLowCornerDc }, { 30.0, 2.898, 0.01 }, { 2000.0, 0.0, 0.01 } } },
        // Tilt around a 200 Hz pivot: lows -9 dB, highs +9 dB, 0 dB at the pivot.
        { 4, 0.0f, 1.0f, { { 0.0, -9.0, kLowCornerDc }, { 200.0, 0.0, 0.05 }, { nyquist, 9.0, 1e-3 } } },
        { 4, 0.0f, 0.0f, { { 0.0, 9.0, kLowCornerDc }, { 200.0, 0.0, 0.05 }, { nyquist, -9.0, 1e-3 } } },
        // Pivot 200 * 20^0.5 = 894 Hz at half tilt: +-4.5 dB; pivot 4000 Hz at full tilt.
        { 4, 0.5f, 0.75f, { { 0.0, -4.5, 0.1 }, { 894.43, 0.0, 0.01 }, { nyquist, 4.5, 1e-3 } } },
        { 4, 1.0f, 1.0f, { { 0.0, -9.0, 0.02 }, { 4000.0, 0.0, 0.01 }, { nyquist, 9.0, 1e-3 } } },
    };

    for (const auto& c : cases)
    {
        const FrequencyResponse r = measure (c.kind, c.a, c.b);
        for (const auto& p : c.points)
            EXPECT_NEAR (r.gainDb (p.freq), p.expectedDb, p.tolerance) << "kind " << c.kind << " a " << c.a << " b " << c.b << " at " << p.freq;
    }
}

TEST (FilterKinds, PhaseMixEndsAndNotch)
{
    // b = 1: the bare all-pass, flat everywhere.
    const FrequencyResponse allPass = measure (6, 0.5f, 1.0f);
    for (double f : { 20.0, 100.0, 500.0, 2000.0, 20000.0, 80000.0 })
        EXPECT_NEAR (allPass.gainDb (f), 0.0, 0.001) << f;

    // b = 0.5: input plus all-pass cancel where the all-pass turns by half a cycle, at its
    // frequency 50 * 100^0.5 = 500 Hz; DC and Nyquist pass.
    const FrequencyResponse notch = measure (6, 0.5f, 0.5f);
    EXPECT_LT (notch.gainDb (500.0), -40.0);
    EXPECT_NEAR (notch.gainDb (0.0), 0.0, 1e-3);
    EXPECT_NEAR (notch.gainDb (kSlotRate / 2.0), 0.0, 1e-3);
    EXPECT_NEAR (notch.gainDb (5000.0), 0.0, 0.2);

    // A steady sine through the bare all-pass keeps its amplitude.
    gravlok::Module m;
    setUp (m, 6, 0.2f, 1.0f);
    float peak = 0.0f;
    for (int n = 0; n < 200000; ++n)
    {
        const float y = m.process (0.8f * std::sin (2.0f * 3.14159265f * 300.0f * (float) n / (float) kSlotRate));
        if (n > 100000)
            peak = std::max (peak, std::abs (y));
    }
    EXPECT_NEAR (peak, 0.8f, 1e-3f);
}

TEST (FilterKinds, PresenceRedesignsOnlyWhenTheBandNumberChanges)
{
    gravlok::Module m;
    setUp (m, 36, 0.1f, 0.4f);
    ASSERT_NE (m.airEq, nullptr);
    EXPECT_EQ (m.airEq->airBand, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (m.airEq->bandStep[i], 10);

    m.process (0.0f);
    EXPECT_EQ (m.airEq->airBand, 1); // lroundf(0.4) + 1
    EXPECT_EQ (m.airEq->airStep, 8); // lroundf(8)

    // Mark the air section: it must survive further samples on the same band...
    m.airEq->airSvf.v0 = 123.0;
    for (int n = 0; n < 10; ++n)
        m.process (0.1f);
    EXPECT_EQ (m.airEq->airSvf.v0, 123.0);

    // ...and be redesigned once the band number changes (a = 0.2 maps 0.8 to band 2).
    m.smoothA.setCurrentAndTargetValue (0.2f);
    m.process (0.0f);
    EXPECT_EQ (m.airEq->airBand, 2);
    AirEQEngine reference;
    reference.prepare (kSlotRate);
    reference.designAir (2);
    EXPECT_EQ (m.airEq->airSvf.v0, reference.airSvf.v0);
    EXPECT_EQ (m.airEq->airSvf.k1, reference.airSvf.k1);
}

TEST (FilterKinds, PresenceStepFollowsKnobBAndIsClamped)
{
    struct Case { float a, b; int band, step; };
    const Case cases[] = {
        { 0.0f, 0.0f, 1, 0 }, { 0.125f, 0.52f, 2, 10 }, { 0.5f, 0.4f, 3, 8 }, { 0.8f, 0.974f, 4, 19 },
        { 1.0f, 1.0f, 5, 20 }, { 1.0f, 1.3f, 5, 20 }, { 0.0f, -0.2f, 1, 0 },
    };

    for (const auto& c : cases)
    {
        gravlok::Module m;
        setUp (m, 36, c.a, c.b);
        m.process (0.0f);
        EXPECT_EQ (m.airEq->airBand, c.band) << c.a;
        EXPECT_EQ (m.airEq->airStep, c.step) << c.b;
        EXPECT_EQ (m.airEq->airGain, AirEQEngine::kAirGainTab[c.step]) << c.b;
        EXPECT_EQ (m.airEq->gain[2], AirEQEngine::kGain[2][10]);
    }
}

TEST (FilterKinds, PresenceAirLiftThroughTheSlot)
{
    struct Case { float a; double freq, expectedDb; };
    const Case cases[] = {
        { 0.0f, 100.0, 5.9 }, { 0.0f, 1000.0, 14.3 }, { 0.0f, 5000.0, 20.1 },
        { 1.0f, 100.0, 5.6 }, { 1.0f, 20000.0, 14.2 },
    };
    for (const auto& c : cases)
    {
        const FrequencyResponse r = measure (36, c.a, 1.0f);
        EXPECT_NEAR (r.gainDb (c.freq), c.expectedDb, 0.1) << "a " << c.a << " at " << c.freq;
    }
}

TEST (FilterKinds, LowPunchAmountsAndStep)
{
    struct Case { float a, b; int step; double boost, atten; };
    const Case cases[] = {
        { 0.4f, 0.5f, 2, 0.0, 0.0 },
        { 0.4f, 1.0f, 2, 10.0 / 9.5 * std::pow (10.0, 0.6), 1.0 / 3.0 },
        { 0.0f, 0.0f, 0, 0.0, 10.0 / 9.0 },
        { 1.0f, 0.75f, 5, std::pow (0.5, 1.5) * 10.0 / 9.5 * std::pow (10.0, 0.6), 0.15 * 10.0 / 9.0 },
        { 0.5f, 0.25f, 3, 0.0, 0.5 * 10.0 / 9.0 }, // lroundf(2.5) rounds away from zero
    };

    for (const auto& c : cases)
    {
        gravlok::Module m;
        setUp (m, 37, c.a, c.b);
        ASSERT_NE (m.programEq, nullptr);
        m.process (0.0f);
        EXPECT_EQ (m.programEq->freqStep, c.step) << c.a;
        EXPECT_NEAR (m.programEq->boost, c.boost, 1e-12) << c.b;
        EXPECT_NEAR (m.programEq->atten, c.atten, 1e-12) << c.b;
    }

    // Full boost at step 2: DC rises to 1 + 4.19 - 0.333, the lows lift and the highs stay.
    const FrequencyResponse r = measure (37, 0.4f, 1.0f);
    EXPECT_NEAR (r.gainDb (0.0), db (1.0 + 10.0 / 9.5 * std::pow (10.0, 0.6) - 1.0 / 3.0), 1e-3);
    EXPECT_NEAR (r.gainDb (20000.0), 0.0, 0.2);
}

TEST (FilterKinds, OwnedObjectsFollowTheKind)
{
    gravlok::Module m;
    m.prepare (36, kSlotRate);
    EXPECT_NE (m.airEq, nullptr);
    EXPECT_EQ (m.programEq, nullptr);
    EXPECT_EQ (m.airEq->sampleRate, kSlotRate);

    m.prepare (37, kSlotRate);
    EXPECT_EQ (m.airEq, nullptr);
    ASSERT_NE (m.programEq, nullptr);
    EXPECT_EQ (m.programEq->sampleRate, kSlotRate);
    EXPECT_EQ (m.programEq->freqStep, 2);

    for (int kind : { 1, 2, 3, 4, 5, 6, 7, 8, 25 })
    {
        m.prepare (kind, kSlotRate);
        EXPECT_EQ (m.airEq, nullptr) << kind;
        EXPECT_EQ (m.programEq, nullptr) << kind;
    }

    // The slot's reset clears the object's running state.
    setUp (m, 37, 0.4f, 1.0f);
    for (int n = 0; n < 100; ++n)
        m.process (0.5f);
    ASSERT_NE (m.programEq->boostState[1], 0.0);
    m.reset();
    EXPECT_EQ (m.programEq->boostState[1], 0.0);
    EXPECT_EQ (m.programEq->attenState[0], 0.0);
}

TEST (FilterKinds, StableAndFiniteAtTabledAndOtherRates)
{
    // The presence equaliser's exact tables apply at 44.1/48/88.2/96 kHz; the slot normally runs at
    // four times the host rate (32 kHz for an 8 kHz host, where the top of the "Low-Pass" range lies
    // above the Nyquist limit, up to 768 kHz).
    const double rates[] = { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 128000.0, 176400.0, 384000.0, 768000.0 };
    const int kinds[] = { 1, 2, 3, 4, 5, 6, 7, 8, 25, 36, 37 };
    const float knobs[][2] = { { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.5f, 0.5f } };

    for (double rate : rates)
        for (int kind : kinds)
            for (const auto& k : knobs)
            {
                gravlok::Module m;
                setUp (m, kind, k[0], k[1], rate);

                // 50 ms of a loud, offset sweep, then 2 s of silence: bounded while driven, quiet after.
                const int driven = (int) (0.05 * rate);
                float phase = 0.0f, peak = 0.0f, tail = 0.0f;
                for (int n = 0; n < driven + (int) (2.0 * rate); ++n)
                {
                    float x = 0.0f;
                    if (n < driven)
                    {
                        phase += 6.2831855f * (40.0f + 20000.0f * (float) n / (float) driven) / (float) rate;
                        x = 0.2f + 0.8f * std::sin (phase);
                    }
                    const float y = m.process (x);
                    ASSERT_TRUE (std::isfinite (y)) << rate << " kind " << kind << " sample " << n;
                    peak = std::max (peak, std::abs (y));
                    if (n >= driven + (int) (1.9 * rate))
                        tail = std::max (tail, std::abs (y));
                }
                // Largest gains: +24 dB (kind 1), q 8.5 resonance, the presence air lift.
                EXPECT_LT (peak, 40.0f) << rate << " kind " << kind << " knobs " << k[0] << "," << k[1];
                EXPECT_LT (tail, 1e-3f) << rate << " kind " << kind << " knobs " << k[0] << "," << k[1];
            }
}

namespace
{
constexpr double kPi = 3.141592653589793;

// A second-order section designed in double with exact constants: the reference every biquad kind is
// measured against. The formulas are the cookbook's (shelves in the quality form with Q = 1).
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    std::complex<double> at (double freq, double rate) const
    {
        const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * freq / rate), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }

    static Section normalised (double b0, double b1, double b2, double a0, double a1, double a2)
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    enum Form { lowPass, highPass, peak, lowShelf, highShelf, allPass };

    static Section design (Form form, double rate, double f, double q, double gainDb = 0.0)
    {
        const double w = 2.0 * kPi * f / rate, s = std::sin (w), c = std::cos (w);
        const double alpha = s / (2.0 * q), A = std::pow (10.0, gainDb / 40.0), beta = std::sqrt (A) * s;
        switch (form)
        {
            case lowPass:  return normalised ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
            case highPass: return normalised ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
            case peak:     return normalised (1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
            case allPass:  return normalised (1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha);
            case lowShelf:
                return normalised (A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                                   A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                                   -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta);
            case highShelf:
                return normalised (A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                                   A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                                   2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta);
        }
        return {};
    }
};

// What a biquad kind's knobs ask for, as a complex response at `freq` for a slot at `rate`.
std::complex<double> designedResponse (int kind, double a, double b, double freq, double rate)
{
    using S = Section;
    switch (kind)
    {
        case 2: return S::design (S::highPass, rate, 20.0 * std::pow (100.0, a), 6.0 * b + 0.3).at (freq, rate);
        case 3: return S::design (S::lowPass, rate, 200.0 * std::pow (90.0, a), 6.0 * b + 0.3).at (freq, rate);
        case 4:
        {
            const double pivot = 200.0 * std::pow (20.0, a), tilt = (b - 0.5) * 18.0;
            return S::design (S::lowShelf, rate, pivot, 1.0, -tilt).at (freq, rate)
                 * S::design (S::highShelf, rate, pivot, 1.0, tilt).at (freq, rate);
        }
        case 5: return S::design (S::lowPass, rate, 60.0 * std::pow (400.0 / 3.0, a), 8.0 * b + 0.5).at (freq, rate);
        case 6: return 1.0 + b * (S::design (S::allPass, rate, 50.0 * std::pow (100.0, a), 0.7).at (freq, rate) - 1.0);
        case 7: return S::design (S::highShelf, rate, 1000.0 * std::pow (12.0, a), 1.0, (b - 0.5) * 36.0).at (freq, rate);
        case 8: return S::design (S::peak, rate, 40.0 * std::pow (200.0, a), 1.0, (b - 0.5) * 36.0).at (freq, rate);
        case 25: return S::design (S::lowShelf, rate, 30.0 * std::pow (4.0, a), 1.0, 12.0 * b).at (freq, rate);
        default: return 1.0;
    }
}

// Gains at these frequencies of a recorded impulse response, by a direct transform in double: exact
// at any frequency, however low, where an FFT's bins would be Hz apart at these rates.
std::vector<double> gainsDb (const std::vector<float>& impulseResponse, const std::vector<double>& freqs, double rate)
{
    std::vector<double> gains;
    for (double f : freqs)
    {
        const std::complex<double> turn = std::polar (1.0, -2.0 * kPi * f / rate);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (float h : impulseResponse)
        {
            sum += (double) h * phasor;
            phasor *= turn;
        }
        gains.push_back (db (std::abs (sum)));
    }
    return gains;
}
} // namespace

// Every biquad kind at the slot rates of the usual host rates: the measured response from 2 Hz up to
// 20 kHz follows the cookbook design computed in double, and nothing is left once the input stops.
// The lowest corners sit very close to z = 1 at these rates (a 20 Hz corner at 768 kHz), which is
// where a single-precision filter drifts by several dB or holds an offset.
TEST (FilterKinds, EveryBiquadKindFollowsItsDesignAtEveryHostRate)
{
    struct Case { int kind; float a, b; const char* what; };
    const Case cases[] = {
        { 2, 0.0f, 1.0f, "high-pass 20 Hz, q 6.3" },
        { 2, 0.5f, 0.0f, "high-pass 200 Hz, q 0.3" },
        { 3, 0.0f, 1.0f, "low-pass 200 Hz, q 6.3" },
        { 3, 1.0f, 0.0f, "low-pass 18 kHz, q 0.3" },
        { 4, 0.0f, 0.0f, "tilt at 200 Hz, lows +9 dB" },
        { 4, 0.5f, 1.0f, "tilt at 894 Hz, lows -9 dB" },
        { 5, 0.0f, 1.0f, "reso 60 Hz, q 8.5" },
        { 5, 1.0f, 0.5f, "reso 8 kHz, q 4.5" },
        { 6, 0.0f, 0.7f, "phase 50 Hz, 70 % all-pass" },
        { 6, 1.0f, 0.5f, "phase 5 kHz notch" },
        { 7, 0.0f, 0.0f, "high shelf 1 kHz, -18 dB" },
        { 7, 1.0f, 1.0f, "high shelf 12 kHz, +18 dB" },
        { 8, 0.0f, 0.0f, "peak 40 Hz, -18 dB" },
        { 8, 0.0f, 1.0f, "peak 40 Hz, +18 dB" },
        { 8, 0.5f, 0.25f, "peak 566 Hz, -9 dB" },
        { 25, 0.5f, 0.4f, "sub boost 60 Hz, +4.8 dB (default)" },
        { 25, 0.0f, 1.0f, "sub boost 30 Hz, +12 dB" },
        { 25, 1.0f, 1.0f, "sub boost 120 Hz, +12 dB" },
    };
    const double hostRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const std::vector<double> freqs = { 2, 5, 10, 20, 31.5, 50, 80, 125, 200, 315, 500, 800,
                                        1250, 2000, 3150, 5000, 8000, 12500, 20000 };

    for (double host : hostRates)
    {
        const double rate = 4.0 * host;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at a " << host << " Hz host");

            // Two seconds of impulse response: the slowest case (20 Hz, q 6.3) decays by e^-25 in that time.
            gravlok::Module m;
            setUp (m, c.kind, c.a, c.b, rate);
            std::vector<float> h ((size_t) (2.0 * rate));
            for (size_t n = 0; n < h.size(); ++n)
                h[n] = m.process (n == 0 ? 1.0f : 0.0f);

            const auto measured = gainsDb (h, freqs, rate);
            for (size_t i = 0; i < freqs.size(); ++i)
            {
                const double expected = db (std::abs (designedResponse (c.kind, c.a, c.b, freqs[i], rate)));
                // Far down a stop band the float output samples alone limit the measurement.
                if (expected > -60.0)
                    EXPECT_NEAR (measured[i], expected, 0.1) << "at " << freqs[i] << " Hz";
            }

            // 100 ms of a loud input with an offset, then silence: after 1.5 s nothing is left.
            gravlok::Module tail;
            setUp (tail, c.kind, c.a, c.b, rate);
            const int driven = (int) (0.1 * rate), silent = (int) (1.5 * rate);
            for (int n = 0; n < driven; ++n)
                tail.process (0.5f + 0.4f * (float) std::sin (2.0 * kPi * 45.0 * n / rate));
            float left = 0.0f;
            for (int n = 0; n < silent; ++n)
            {
                const float y = tail.process (0.0f);
                if (n >= silent - (int) (0.1 * rate))
                    left = std::max (left, std::abs (y));
            }
            EXPECT_LT (left, 1e-6f);
        }
    }
}
