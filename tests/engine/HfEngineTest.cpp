#include "HfEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kSlotRate = 176400.0;
constexpr double kFullAmount = 0.9523809523809523;

nqhf::Engine preparedEngine (double rate, double amount, double mix = 1.0)
{
    nqhf::Engine e;
    e.prepare (rate);
    e.params[0] = amount;
    e.params[1] = 0.5;
    e.params[2] = mix;
    e.params[3] = 1.0;
    e.mode = 1;
    return e;
}

// Steady-state gain in dB of a small sine through the processed path (left output).
double sineGainDb (double amount, double freq)
{
    auto e = preparedEngine (kSlotRate, amount);
    const double w = 2.0 * M_PI * freq / kSlotRate;
    constexpr double amp = 0.01; // small: the model is close to linear at this level
    // Settle for 2 s (the slowest pole sits near 10 Hz), then measure over whole periods.
    const int settle = (int) (2.0 * kSlotRate);
    const int periods = std::max (4, (int) std::ceil (0.5 * freq));
    const int measure = (int) std::lround (periods * kSlotRate / freq);
    double sumIn = 0.0, sumOut = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double x = amp * std::sin (w * n);
        double l = 0.0, r = 0.0;
        e.processSample (x, x, l, r);
        if (n >= settle)
        {
            sumIn += x * x;
            sumOut += l * l;
        }
    }
    return 10.0 * std::log10 (sumOut / sumIn);
}
} // namespace

TEST (HfEngine, PrepareAndResetDeriveTheDesignRate)
{
    struct Case { double rate; double fs; };
    for (const Case c : { Case { 176400.0, 176400.0 }, Case { 176400.9, 176400.0 }, Case { 384000.0, 192000.0 },
                          Case { 0.5, 1.0 } })
    {
        nqhf::Engine e;
        e.prepare (c.rate);
        EXPECT_EQ (e.ch[0].fs, c.fs) << c.rate;
        EXPECT_EQ (e.ch[1].fs, c.fs) << c.rate;
    }

    nqhf::Engine e;
    EXPECT_EQ (e.sampleRate, 48000.0);
    EXPECT_EQ (e.ch[0].fs, 0.0); // a constructed engine holds zero state until prepared
    e.prepare (kSlotRate);
    const double p = std::exp (-6.283185307179586 / (0.005 * kSlotRate));
    EXPECT_EQ (e.smoothCoef, p);
    EXPECT_EQ (e.smoothCoefInv, 1.0 - p);

    // reset keeps params and the rate, clears the smoothers and filters.
    e.params[0] = 0.7;
    double l, r;
    for (int i = 0; i < 100; ++i)
        e.processSample (0.3, -0.2, l, r);
    e.reset();
    EXPECT_EQ (e.params[0], 0.7);
    EXPECT_EQ (e.sampleRate, kSlotRate);
    EXPECT_EQ (e.drive, 0.0);
    EXPECT_EQ (e.ch[0].z1, 0.0);
    EXPECT_EQ (e.ch[1].controlPos, 0.0);
    EXPECT_EQ (e.ch[1].drivePos, 0.0);
}

TEST (HfEngine, ZeroInStaysExactlyZeroAndConstantInputDecays)
{
    auto e = preparedEngine (kSlotRate, 0.8);
    double l = 1.0, r = 1.0;
    for (int i = 0; i < 10000; ++i)
    {
        e.processSample (0.0, 0.0, l, r);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
    EXPECT_EQ (e.ch[0].z1, 0.0);

    // The numerator has no constant term: DC is blocked in the processed path.
    for (int i = 0; i < (int) (2.0 * kSlotRate); ++i)
        e.processSample (0.5, 0.5, l, r);
    EXPECT_LT (std::abs (l), 1.0e-4);
}

TEST (HfEngine, ModesMixAndBypass)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    // Mix 0: the input times the output gain, with the filters still advancing.
    auto dry = preparedEngine (kSlotRate, 0.6, 0.0);
    dry.params[3] = 0.5;
    for (int i = 0; i < 1000; ++i)
    {
        const double x = dist (rng);
        double l, r;
        dry.processSample (x, -x, l, r);
        ASSERT_EQ (l, x * 0.5);
        ASSERT_EQ (r, -x * 0.5);
    }
    EXPECT_NE (dry.ch[0].z1, 0.0);

    // Mode 0 passes the inputs, other modes are silent; the filters run in every mode.
    for (const int mode : { 0, 2, -1 })
    {
        auto e = preparedEngine (kSlotRate, 0.6);
        e.mode = mode;
        for (int i = 0; i < 100; ++i)
        {
            const double x = dist (rng);
            double l, r;
            e.processSample (x, 0.25, l, r);
            ASSERT_EQ (l, mode == 0 ? x : 0.0);
            ASSERT_EQ (r, mode == 0 ? 0.25 : 0.0);
        }
        EXPECT_NE (e.ch[0].z1, 0.0) << mode;
    }

    // Bypass copies and advances nothing.
    auto b = preparedEngine (kSlotRate, 0.6);
    b.bypass = true;
    double l, r;
    b.processSample (0.3, -0.4, l, r);
    EXPECT_EQ (l, 0.3);
    EXPECT_EQ (r, -0.4);
    EXPECT_EQ (b.drive, 0.0);
    EXPECT_EQ (b.ch[0].controlPos, 0.0);

    // Equal inputs give equal outputs.
    auto s = preparedEngine (kSlotRate, 0.9);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = dist (rng);
        s.processSample (x, x, l, r);
        ASSERT_EQ (l, r);
    }
}

TEST (HfEngine, ReleasedAmountSettlesToExactlyPositiveZero)
{
    auto e = preparedEngine (kSlotRate, 0.5);
    double l, r;
    for (int i = 0; i < 5000; ++i)
        e.processSample (0.0, 0.0, l, r);
    EXPECT_GT (e.drive, 0.4);

    e.params[0] = 0.0;
    bool sawSubnormal = false;
    for (int i = 0; i < 200000; ++i)
    {
        e.processSample (0.0, 0.0, l, r);
        sawSubnormal = sawSubnormal || std::fpclassify (e.drive) == FP_SUBNORMAL;
    }
    EXPECT_FALSE (sawSubnormal);
    EXPECT_EQ (e.drive, 0.0);
    EXPECT_FALSE (std::signbit (e.drive));
}

TEST (HfEngine, ResponseAtFullAndZeroAmount)
{
    // Reference levels of the model at the slot rate with the second control at 0.5; 0.3 dB
    // allows for rounding of the reference figures.
    struct Case { double amount; double freq; double gainDb; double tolerance; };
    const Case cases[] = {
        { kFullAmount, 50.0, -7.6, 0.3 },
        { kFullAmount, 1000.0, 4.9, 0.3 },
        { kFullAmount, 8000.0, 9.2, 0.3 },
        { 0.0, 10.0, -6.0, 0.5 },
        { 0.0, 1000.0, 0.0, 0.3 },
        { 0.0, 5000.0, 0.0, 0.3 },
        { 0.0, 15000.0, 0.0, 0.3 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (sineGainDb (c.amount, c.freq), c.gainDb, c.tolerance) << c.amount << " @ " << c.freq;
}
