#include "Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using gravlok::Biquad;

namespace
{
constexpr double kRate = 176400.0; // the slot rate at a 44.1 kHz host

// Magnitude in dB of the stored transfer function at f, evaluated in double.
double responseDb (const Biquad& bq, double f, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * f / rate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto num = bq.b0 + bq.b1 * z1 + bq.b2 * z2;
    const auto den = 1.0 + bq.a1 * z1 + bq.a2 * z2;
    return 20.0 * std::log10 (std::abs (num / den));
}
} // namespace

TEST (Biquad, DefaultPassesInputUnchanged)
{
    Biquad bq;
    for (float x : { 0.0f, 1.0f, -0.5f, 1e-30f, 3.0e5f })
        EXPECT_EQ (bq.process (x), x);
}

TEST (Biquad, ProcessIsTheDirectFormDifferenceEquation)
{
    Biquad bq;
    bq.lowpass (kRate, 3000.0f, 2.0f);

    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 64; ++n)
    {
        const float x = n == 0 ? 1.0f : (n % 7 == 3 ? -0.4f : 0.1f);
        const double y = bq.b0 * x + bq.b1 * x1 + bq.b2 * x2 - bq.a1 * y1 - bq.a2 * y2;
        EXPECT_NEAR (bq.process (x), y, 1e-5) << "sample " << n;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
    }
}

TEST (Biquad, ZeroGainDesignsAreExactlyFlat)
{
    using Design = std::function<void (Biquad&, float)>;
    const Design designs[] = {
        [] (Biquad& b, float f) { b.peak (kRate, f, 0.0f, 1.0f); },
        [] (Biquad& b, float f) { b.lowShelf (kRate, f, 0.0f); },
        [] (Biquad& b, float f) { b.highShelf (kRate, f, 0.0f); },
    };
    for (const auto& design : designs)
        for (float f : { 30.0f, 1000.0f, 12000.0f })
        {
            Biquad bq;
            design (bq, f);
            EXPECT_EQ (bq.b0, 1.0f);
            EXPECT_EQ (bq.b1, bq.a1);
            EXPECT_EQ (bq.b2, bq.a2);
            for (int n = 0; n < 32; ++n)
            {
                const float x = std::sin (0.37f * (float) n);
                EXPECT_NEAR (bq.process (x), x, 1e-6f);
            }
        }
}

TEST (Biquad, HighAndLowPassShareTheirPoles)
{
    Biquad hp, lp;
    hp.highpass (kRate, 440.0f, 0.9f);
    lp.lowpass (kRate, 440.0f, 0.9f);
    EXPECT_EQ (hp.a1, lp.a1);
    EXPECT_EQ (hp.a2, lp.a2);
}

TEST (Biquad, RedesignKeepsStateAndContinues)
{
    Biquad bq;
    bq.lowpass (kRate, 200.0f, 0.707f);
    for (int n = 0; n < 50; ++n)
        bq.process (1.0f);

    const double z1 = bq.z1, z2 = bq.z2;
    bq.highShelf (kRate, 5000.0f, 6.0f);
    EXPECT_EQ (bq.z1, z1);
    EXPECT_EQ (bq.z2, z2);
    EXPECT_EQ (bq.process (0.5f), (float) (bq.b0 * 0.5 + z1));
}

// The shelves use the quality form with Q = 1, which overshoots an octave from the corner (beyond
// the full gain on the shelf side, past 0 dB on the other). The slope-1 form gives the same corner
// and asymptotes but no overshoot (11.10 dB and -0.61 dB at these points), so only these tell them apart.
TEST (Biquad, ShelvesOvershootAnOctaveFromTheCorner)
{
    Biquad low, high;
    low.lowShelf (kRate, 1000.0f, 12.0f);
    high.highShelf (kRate, 3000.0f, -9.0f);
    EXPECT_NEAR (responseDb (low, 500.0, kRate), 12.7453, 0.01);
    EXPECT_NEAR (responseDb (low, 2000.0, kRate), -0.7455, 0.01);
    EXPECT_NEAR (responseDb (high, 1500.0, kRate), 0.6238, 0.01);
    EXPECT_NEAR (responseDb (high, 6000.0, kRate), -9.6244, 0.01);
}

// The cookbook designs at their own corner frequency: low- and high-pass give Q, the peak its full
// gain and the shelves half their gain. Evaluated from the coefficients, and once by running a sine.
TEST (Biquad, ResponseAtTheCorner)
{
    struct Case
    {
        const char* name;
        std::function<void (Biquad&)> design;
        double f, expectedDb, farF, farDb;
    };
    const Case cases[] = {
        { "lowpass Q 0.7071", [] (Biquad& b) { b.lowpass (kRate, 1000.0f, 0.70710678f); }, 1000, -3.0103, 20, 0.0 },
        { "lowpass Q 4", [] (Biquad& b) { b.lowpass (kRate, 1000.0f, 4.0f); }, 1000, 12.0412, 20, 0.0 },
        { "highpass Q 0.7071", [] (Biquad& b) { b.highpass (kRate, 100.0f, 0.70710678f); }, 100, -3.0103, 20000, 0.0 },
        { "peak +12", [] (Biquad& b) { b.peak (kRate, 2000.0f, 12.0f, 1.0f); }, 2000, 12.0, 20, 0.0 },
        { "peak -18", [] (Biquad& b) { b.peak (kRate, 300.0f, -18.0f, 1.0f); }, 300, -18.0, 30000, 0.0 },
        { "low shelf +12", [] (Biquad& b) { b.lowShelf (kRate, 1000.0f, 12.0f); }, 1000, 6.0, 20, 12.0 },
        { "high shelf -9", [] (Biquad& b) { b.highShelf (kRate, 3000.0f, -9.0f); }, 3000, -4.5, 60000, -9.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Biquad bq;
        c.design (bq);
        EXPECT_NEAR (responseDb (bq, c.f, kRate), c.expectedDb, 0.001);
        EXPECT_NEAR (responseDb (bq, c.farF, kRate), c.farDb, 0.05);

        // Steady-state peak of a sine at the corner, after the transient has died away.
        double peak = 0;
        for (int n = 0; n < 200000; ++n)
        {
            const float x = (float) std::sin (2.0 * 3.14159265358979323846 * c.f * n / kRate);
            const float y = bq.process (x);
            if (n > 150000)
                peak = std::max (peak, (double) std::abs (y));
        }
        EXPECT_NEAR (20.0 * std::log10 (peak), c.expectedDb, 0.02);
    }
}

// No design reaches the Nyquist limit: a request at or above 0.49 of the rate (the top of the
// "Low-Pass" range at an 8 kHz host's 32 kHz slot rate) is designed at 0.49 of it, stable.
TEST (Biquad, DesignsStopShortOfTheNyquistLimit)
{
    constexpr double rate = 32000.0;
    using Design = std::function<void (Biquad&, double)>;
    const Design designs[] = {
        [] (Biquad& b, double f) { b.lowpass (rate, f, 6.3); },
        [] (Biquad& b, double f) { b.highpass (rate, f, 6.3); },
        [] (Biquad& b, double f) { b.peak (rate, f, 18.0, 1.0); },
        [] (Biquad& b, double f) { b.lowShelf (rate, f, -18.0); },
        [] (Biquad& b, double f) { b.highShelf (rate, f, 18.0); },
    };
    for (const auto& design : designs)
    {
        Biquad atLimit;
        design (atLimit, 0.49 * rate);
        for (double f : { 16000.0, 18000.0, 1.0e6 })
        {
            Biquad bq;
            design (bq, f);
            EXPECT_EQ (bq.b0, atLimit.b0) << f;
            EXPECT_EQ (bq.a1, atLimit.a1) << f;
            EXPECT_EQ (bq.a2, atLimit.a2) << f;
            // Both poles inside the unit circle.
            EXPECT_LT (std::abs (bq.a2), 1.0) << f;
            EXPECT_LT (std::abs (bq.a1), 1.0 + bq.a2) << f;
        }
    }

    // Below the limit nothing changes.
    Biquad below, expected;
    below.lowpass (rate, 15000.0, 2.0);
    expected.lowpass (rate * 2.0, 30000.0, 2.0); // the same angle, well inside its own limit
    EXPECT_EQ (below.a1, expected.a1);
    EXPECT_EQ (below.b0, expected.b0);
}
