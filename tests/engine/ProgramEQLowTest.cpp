#include "FrequencyResponse.h"
#include "ProgramEQLow.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::FrequencyResponse;

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kSlotRate = 176400.0; // four times 44.1 kHz, the rate the slots run at

nqpl::ProgramEQLow preparedAt (double rate, double boost, double atten)
{
    nqpl::ProgramEQLow eq;
    eq.prepare (rate);
    eq.boost = boost;
    eq.atten = atten;
    return eq;
}

FrequencyResponse measure (nqpl::ProgramEQLow& eq)
{
    return FrequencyResponse (eq.sampleRate, [&eq] (float x) { return (float) eq.processSample (x); });
}

} // namespace

TEST (ProgramEQLow, PrepareDesignsStepTwoAndFallsBackTo44100)
{
    for (double rate : { 0.0, -48000.0 })
    {
        nqpl::ProgramEQLow eq;
        eq.prepare (rate);
        EXPECT_EQ (eq.sampleRate, 44100.0) << rate;
    }

    nqpl::ProgramEQLow eq;
    eq.prepare (kSlotRate);
    EXPECT_EQ (eq.freqStep, 2);
    const double g = std::tan (1750.0 * kPi / kSlotRate);
    EXPECT_DOUBLE_EQ (eq.boostCoef[0], 1.0 / ((20.0 + g) * g + 1.0));
    EXPECT_DOUBLE_EQ (eq.boostCoef[2], eq.boostCoef[0] * g * g);
    const double ga = std::tan (kPi * 6075.0 / kSlotRate);
    EXPECT_DOUBLE_EQ (eq.attenCoef[0], 1.0 / ((8.333333333333334 + ga) * ga + 1.0));
    EXPECT_DOUBLE_EQ (eq.attenCoef[1], eq.attenCoef[0] * ga);
}

TEST (ProgramEQLow, SetFreqStepClampsAndSkipsUnchangedSteps)
{
    nqpl::ProgramEQLow eq = preparedAt (kSlotRate, 1.0, 0.5);
    for (int n = 0; n < 50; ++n)
        eq.processSample (std::sin (0.01 * n));

    // The same step again: coefficients and running states untouched.
    const double coef = eq.boostCoef[0], ic1 = eq.boostState[0], ic2 = eq.attenState[1];
    eq.setFreqStep (2);
    EXPECT_EQ (eq.boostCoef[0], coef);
    EXPECT_EQ (eq.boostState[0], ic1);
    EXPECT_EQ (eq.attenState[1], ic2);

    struct Case { int requested; int stored; };
    const Case cases[] = { { -3, 0 }, { 9, 5 }, { 4, 4 }, { 0, 0 }, { 5, 5 } };
    for (const auto& c : cases)
    {
        eq.setFreqStep (c.requested);
        EXPECT_EQ (eq.freqStep, c.stored) << c.requested;
        nqpl::ProgramEQLow fresh;
        fresh.freqStep = c.stored;
        fresh.prepare (kSlotRate);
        EXPECT_EQ (eq.boostCoef[0], fresh.boostCoef[0]) << c.requested;
        EXPECT_EQ (eq.attenCoef[2], fresh.attenCoef[2]) << c.requested;
    }
    // A step change redesigns but keeps the states.
    EXPECT_EQ (eq.boostState[0], ic1);
}

TEST (ProgramEQLow, ZeroWeightsPassTheInputExactlyWhileTheSectionsRun)
{
    nqpl::ProgramEQLow eq = preparedAt (kSlotRate, 0.0, 0.0);
    juce::Random random (3);
    for (int n = 0; n < 1000; ++n)
    {
        const double x = random.nextDouble() * 2.0 - 1.0;
        ASSERT_EQ (eq.processSample (x), x);
    }
    EXPECT_NE (eq.boostState[1], 0.0);
    EXPECT_NE (eq.attenState[0], 0.0);

    eq.reset();
    EXPECT_EQ (eq.boostState[0], 0.0);
    EXPECT_EQ (eq.boostState[1], 0.0);
    EXPECT_EQ (eq.attenState[0], 0.0);
    EXPECT_EQ (eq.attenState[1], 0.0);
}

TEST (ProgramEQLow, DcGainIsOnePlusBoostMinusAtten)
{
    struct Case { double boost, atten; };
    const Case cases[] = { { 1.0, 0.0 }, { 0.0, 1.0 }, { 4.19, 0.333 }, { 0.0, 10.0 / 9.0 } };
    for (const auto& c : cases)
    {
        nqpl::ProgramEQLow eq = preparedAt (kSlotRate, c.boost, c.atten);
        double y = 0.0;
        for (int n = 0; n < 200000; ++n)
            y = eq.processSample (0.5);
        EXPECT_NEAR (y, 0.5 * (1.0 + c.boost - c.atten), 1e-9) << c.boost << " " << c.atten;
    }
}

TEST (ProgramEQLow, BoostAndCutResponsesAtStepTwo)
{
    struct Case { double boost, atten, freq, expectedDb; };
    const Case cases[] = {
        { 1.0, 0.0, 50.0, 5.1 }, { 1.0, 0.0, 200.0, 1.7 }, { 1.0, 0.0, 5000.0, 0.0 },
        { 0.0, 1.0, 50.0, -23.3 }, { 0.0, 1.0, 500.0, -4.9 }, { 0.0, 1.0, 5000.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        nqpl::ProgramEQLow eq = preparedAt (kSlotRate, c.boost, c.atten);
        const FrequencyResponse response = measure (eq);
        // The reference values are given to 0.1 dB; "0 dB" at 5 kHz is within 0.15 dB.
        EXPECT_NEAR (response.gainDb (c.freq), c.expectedDb, c.expectedDb == 0.0 ? 0.15 : 0.1)
            << c.boost << " " << c.atten << " at " << c.freq;
    }
}

TEST (ProgramEQLow, BoostCornerRisesWithTheStep)
{
    // Each step moves the boost branch's -3 dB point up: about 0.05 x boostF.
    const double expectedCorner[6] = { 21.0, 45.0, 88.0, 138.0, 188.0, 238.0 };
    for (int step = 0; step < 6; ++step)
    {
        // The boost branch alone: with boost 1 and no cut, output minus input.
        nqpl::ProgramEQLow branch = preparedAt (kSlotRate, 1.0, 0.0);
        branch.setFreqStep (step);
        const FrequencyResponse lp (kSlotRate, [&branch] (float x) { return (float) (branch.processSample (x) - x); });
        EXPECT_NEAR (lp.gainDb (expectedCorner[step]), -3.0, 0.2) << "step " << step;
    }
}

// At an 8 kHz host the slot runs at 32 kHz and the top attenuation step (18 kHz) lies above half the
// rate: it is tuned at 0.49 of the rate instead, and the equaliser stays stable. Steps below the
// limit keep their tuning.
TEST (ProgramEQLow, TuningStopsShortOfTheNyquistLimit)
{
    constexpr double rate = 32000.0;
    nqpl::ProgramEQLow eq = preparedAt (rate, 1.0, 1.0);
    eq.setFreqStep (5);
    const double g = std::tan (kPi * 0.49);
    EXPECT_DOUBLE_EQ (eq.attenCoef[0], 1.0 / ((8.333333333333334 + g) * g + 1.0));
    EXPECT_DOUBLE_EQ (eq.attenCoef[1], eq.attenCoef[0] * g);
    const double gb = std::tan (4750.0 * kPi / rate);
    EXPECT_DOUBLE_EQ (eq.boostCoef[0], 1.0 / ((20.0 + gb) * gb + 1.0));

    eq.setFreqStep (4);
    const double g4 = std::tan (kPi * 14000.0 / rate);
    EXPECT_DOUBLE_EQ (eq.attenCoef[0], 1.0 / ((8.333333333333334 + g4) * g4 + 1.0));

    // A loud burst, then silence: finite throughout and nothing left after a second.
    eq.setFreqStep (5);
    double last = 0.0;
    for (int n = 0; n < (int) rate; ++n)
    {
        const double y = eq.processSample (n < 3200 ? 0.9 * std::sin (0.3 * n) + 0.1 : 0.0);
        ASSERT_TRUE (std::isfinite (y)) << n;
        last = y;
    }
    EXPECT_LT (std::abs (last), 1e-9);
}
