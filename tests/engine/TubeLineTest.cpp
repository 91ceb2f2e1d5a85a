/*
 * Checks nqop::TubeLine, a fourth-order filter whose output goes through a tanh shaper, and the
 * nqop::Biquad designs. Gains are checked without running audio: the helpers evaluate each
 * transfer function on the unit circle from the objects' public coefficient fields. Other tests
 * drive Process sample by sample and compare the filter state y1 and the shaped output with values
 * computed by hand. Every TubeLine test calls prepare at the slot rate before its first Process.
 */
#include "TubeLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz, the rate the slots run at

// Horner's rule in z^-1 over the line's own fields. The numerator has no z^-2 term, so its nested
// form skips b2. a0 is not normalised, so it divides out in the ratio.
double tubeLineGainDb (const nqop::TubeLine& t, double freq, double rate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * kPi * freq / rate); // z^-1
    const auto num = t.b0 + z * (t.b1 + z * (z * (t.b3 + z * t.b4)));
    const auto den = t.a0 + z * (t.a1 + z * (t.a2 + z * (t.a3 + z * t.a4)));
    return 20.0 * std::log10 (std::abs (num / den));
}

// fc is a fraction of the sample rate, so 0.5 is Nyquist. The denominator's leading 1 assumes calc
// leaves a1 and a2 already divided by a0.
std::complex<double> biquadResponse (const nqop::Biquad& bq, double fc)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * kPi * fc); // z^-1, fc relative to the rate
    return (bq.b0 + z * (bq.b1 + z * bq.b2)) / (1.0 + z * (bq.a1 + z * bq.a2));
}

nqop::Biquad design (int type, double fc, double q, double gainDb)
{
    nqop::Biquad bq;
    bq.type = type;
    bq.Fc = fc;
    bq.Q = q;
    bq.gainDb = gainDb;
    bq.calc();
    return bq;
}

// Hand copy of the shaper that Process applies after the filter. The y^4 term is even, so the
// curve is asymmetric. Example: y = 0.1 gives y^3 = 1e-3 and y^4 = 1e-4, so about 0.1 + 1e-5 +
// 9e-5 = 0.1001.
double shaped (double y)
{
    const double y3 = (y * y) * y;
    return y + 0.01 * std::tanh (y3) + 0.9 * std::tanh (y3 * y);
}

} // namespace

TEST (TubeLine, CoefficientsAtTheSlotRate)
{
    nqop::TubeLine t;
    t.prepare (kSlotRate);

    struct Case { const char* name; double actual; double expected; };
    // Tolerance is relative: 5e-9 of each reference value, matching its nine significant digits.
    const Case cases[] = {
        { "b0", t.b0, 1.56004364 }, { "b1", t.b1, 3.12008727 }, { "b3", t.b3, -3.12008727 }, { "b4", t.b4, -1.56004364 },
        { "a0", t.a0, 305.77647 }, { "a1", t.a1, -935.702551 }, { "a2", t.a2, 1078.9115 },
        { "a3", t.a3, -554.966888 }, { "a4", t.a4, 105.983202 },
    };
    // The reference values carry nine significant digits.
    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, std::fabs (c.expected) * 5e-9) << c.name;
}

TEST (TubeLine, ImpulseResponseBeforeTheShaperAndTheShaperAfterIt)
{
    nqop::TubeLine t;
    t.prepare (kSlotRate);

    // First six samples of the filter's unit impulse response, read from y1 before the shaper.
    const double expected[] = { 0.00510191, 0.0258161, 0.0609978, 0.094624, 0.114316, 0.117701 };
    double x = 1.0;
    for (double e : expected)
    {
        // Process returns the shaped value while y1 keeps the linear output, so each stage is
        // checked on its own.
        const double out = t.Process (x);
        x = 0.0;
        EXPECT_NEAR (t.y1, e, 1e-6);
        EXPECT_DOUBLE_EQ (out, shaped (t.y1));
    }
}

TEST (TubeLine, PassBandGainAtTheSlotRate)
{
    nqop::TubeLine t;
    t.prepare (kSlotRate);

    for (double f : { 30.0, 100.0, 300.0, 1000.0, 3000.0 })
    {
        const double g = tubeLineGainDb (t, f, kSlotRate);
        // Pass band is flat at about -3.5 dB from 30 Hz to 3 kHz, then falls to about -17 dB at 20
        // kHz.
        EXPECT_GT (g, -3.65) << f;
        EXPECT_LT (g, -3.35) << f;
    }
    EXPECT_NEAR (tubeLineGainDb (t, 10.0, kSlotRate), -3.9, 0.1);
    EXPECT_NEAR (tubeLineGainDb (t, 10000.0, kSlotRate), -4.3, 0.1);
    EXPECT_NEAR (tubeLineGainDb (t, 20000.0, kSlotRate), -17.0, 0.5);

    // The numerator sums to zero at DC and alternates to zero at Nyquist.
    EXPECT_NEAR (t.b0 + t.b1 + t.b3 + t.b4, 0.0, 1e-12);
    // This is the numerator at z = -1: b0 + b1(-1) + b3(-1)^3 + b4(-1)^4. With the reference
    // values, 1.560 - 3.120 + 3.120 - 1.560 = 0.
    EXPECT_NEAR (t.b0 - t.b1 - t.b3 + t.b4, 0.0, 1e-12);
}

TEST (TubeLine, ConstantInputSettlesToZero)
{
    nqop::TubeLine t;
    t.prepare (kSlotRate);
    // The lowest pole lies at a few hertz: a little over a second of a step decays below 1e-7.
    double out = 1.0;
    // 200000 samples is about 1.13 s at 176.4 kHz. A held 0.8 must still decay, because the DC
    // zero blocks it and shaped(0) is 0.
    for (int n = 0; n < 200000; ++n)
        out = t.Process (0.8);
    EXPECT_NEAR (t.y1, 0.0, 1e-7);
    EXPECT_NEAR (out, 0.0, 1e-7);
}

TEST (TubeLine, ResetClearsHistoryButKeepsCoefficientsAndRecomputingKeepsHistory)
{
    nqop::TubeLine t;
    t.prepare (kSlotRate);
    for (int n = 0; n < 10; ++n)
        t.Process (0.5);

    const double a0 = t.a0;
    const double y1 = t.y1;
    // Recomputing coefficients for another rate changes a0 but must leave both input history (x1)
    // and output history (y1) as they were.
    t.computeCoefficients (kSlotRate * 2.0);
    EXPECT_EQ (t.y1, y1);
    EXPECT_EQ (t.x1, 0.5);
    EXPECT_NE (t.a0, a0);

    t.computeCoefficients (kSlotRate);
    // After the rate is restored, reset clears all eight history values, and a0 must match its
    // first value.
    t.reset();
    EXPECT_EQ (t.a0, a0);
    for (double v : { t.x1, t.x2, t.x3, t.x4, t.y1, t.y2, t.y3, t.y4 })
        EXPECT_EQ (v, 0.0);

    // After a reset the line behaves exactly like a freshly prepared one.
    nqop::TubeLine fresh;
    fresh.prepare (kSlotRate);
    // Matching a freshly prepared line sample for sample shows that reset leaves the same state as
    // prepare.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ (t.Process (n == 0 ? 1.0 : 0.25), fresh.Process (n == 0 ? 1.0 : 0.25));
}

TEST (NqopBiquad, DesignsHaveTheirDefiningGains)
{
    // Normalised centre of 1000 / 48000, about 0.0208. v is 9 dB as a magnitude, about 2.818.
    const double fc = 1000.0 / 48000.0;
    const double v = std::pow (10.0, 9.0 / 20.0);

    struct Case { const char* name; int type; double gainDb; double at; double expectedMagnitude; };
    // Type codes, taken from the case names: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch, 4
    // peak, 5 low shelf, 6 high shelf.
    const Case cases[] = {
        { "low-pass at DC", 0, 0.0, 0.0, 1.0 },
        { "low-pass at Nyquist", 0, 0.0, 0.5, 0.0 },
        { "high-pass at DC", 1, 0.0, 0.0, 0.0 },
        { "high-pass at Nyquist", 1, 0.0, 0.5, 1.0 },
        { "band-pass at its centre", 2, 0.0, fc, 1.0 },
        { "band-pass at DC", 2, 0.0, 0.0, 0.0 },
        { "notch at its centre", 3, 0.0, fc, 0.0 },
        { "notch at DC", 3, 0.0, 0.0, 1.0 },
        { "peak boost at its centre", 4, 9.0, fc, v },
        { "peak cut at its centre", 4, -9.0, fc, 1.0 / v },
        { "peak at DC", 4, 9.0, 0.0, 1.0 },
        { "low shelf boost at DC", 5, 9.0, 0.0, v },
        { "low shelf cut at DC", 5, -9.0, 0.0, 1.0 / v },
        { "low shelf at Nyquist", 5, 9.0, 0.5, 1.0 },
        { "high shelf boost at Nyquist", 6, 9.0, 0.5, v },
        { "high shelf cut at Nyquist", 6, -9.0, 0.5, 1.0 / v },
        { "high shelf at DC", 6, 9.0, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto bq = design (c.type, fc, 0.707, c.gainDb);
        EXPECT_NEAR (std::abs (biquadResponse (bq, c.at)), c.expectedMagnitude, 1e-9) << c.name;
    }
}

TEST (NqopBiquad, CutUndoesTheBoostOfTheSameDesign)
{
    // For the peak and both shelves, cutting by g must invert boosting by g. Their product must be
    // 1 at DC, around the corner and up to 0.49.
    const double fc = 250.0 / 176400.0;
    for (int type : { 4, 5, 6 })
    {
        for (double g : { 3.0, 12.0, 24.0 })
        {
            const auto boost = design (type, fc, 0.707, g);
            const auto cut = design (type, fc, 0.707, -g);
            for (double f : { 0.0, fc * 0.3, fc, fc * 4.0, 0.1, 0.49 })
            {
                const auto h = biquadResponse (boost, f) * biquadResponse (cut, f);
                EXPECT_NEAR (std::abs (h - 1.0), 0.0, 1e-9) << "type " << type << " gain " << g << " at " << f;
            }
        }
    }
}

TEST (NqopBiquad, ZeroGainPeakIsUnity)
{
    // At 0 dB the peak's numerator equals its denominator, so b0 is 1 and the other coefficients
    // match.
    const auto bq = design (4, 0.01, 0.707, 0.0);
    EXPECT_NEAR (bq.b0, 1.0, 1e-15);
    EXPECT_EQ (bq.b1, bq.a1);
    EXPECT_EQ (bq.b2, bq.a2);
}

TEST (NqopBiquad, UnknownTypeKeepsCoefficientsAndCalcNeverTouchesState)
{
    auto bq = design (0, 0.01, 0.707, 0.0);
    bq.z1 = 0.25;
    bq.z2 = -0.5;
    const nqop::Biquad before = bq;

    // Types outside 0..6 leave the old coefficients in place even though Fc changed.
    for (int type : { 7, -1 })
    {
        bq.type = type;
        bq.Fc = 0.2;
        bq.calc();
        EXPECT_EQ (bq.b0, before.b0);
        EXPECT_EQ (bq.b1, before.b1);
        EXPECT_EQ (bq.b2, before.b2);
        EXPECT_EQ (bq.a1, before.a1);
        EXPECT_EQ (bq.a2, before.a2);
    }

    bq.type = 6;
    bq.gainDb = 6.0;
    // A valid type recomputes the coefficients but leaves the state z1 and z2 untouched.
    bq.calc();
    EXPECT_NE (bq.b0, before.b0);
    EXPECT_EQ (bq.z1, 0.25);
    EXPECT_EQ (bq.z2, -0.5);
}
