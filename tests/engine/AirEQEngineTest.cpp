#include "AirEQEngine.h"
#include "FrequencyResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using testing_support::FrequencyResponse;

namespace
{

constexpr double kPi = 3.141592653589793;

// Every rate the equaliser may meet: the four tabled rates, the slot rates of common host rates
// (four times 44.1, 48, 96 and 192 kHz) and one where the air corners lie above Nyquist.
const double kTabledRates[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
const double kDesignedRates[] = { 64000.0, 128000.0, 176400.0, 192000.0, 384000.0, 768000.0 };

std::complex<double> bqResponse (const AirEQEngine::BQ& d, double freq, double rate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * kPi * freq / rate); // z^-1
    return (d.b0 + z * (d.b1 + z * d.b2)) / (1.0 + z * (d.a1 + z * d.a2));
}

FrequencyResponse measure (AirEQEngine& eq)
{
    return FrequencyResponse (eq.sampleRate, [&eq] (float x)
    {
        float* channel[1] = { &x };
        eq.process (channel, 1, 1);
        return x;
    });
}

AirEQEngine preparedAt (double rate, int airBand, int airStep)
{
    AirEQEngine eq;
    eq.prepare (rate);
    eq.airBand = airBand;
    eq.designAir (airBand);
    eq.airStep = airStep;
    eq.updateGains();
    return eq;
}

} // namespace

TEST (AirEQEngine, PrepareLeavesAirOffGainsZeroAndOutputSilent)
{
    AirEQEngine eq;
    eq.prepare (176400.0);

    EXPECT_EQ (eq.airBand, 0);
    EXPECT_TRUE (eq.enabled);
    EXPECT_EQ (eq.outputGain, 1.0);
    EXPECT_EQ (eq.channels, 2);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (eq.bandStep[i], 10);
        EXPECT_EQ (eq.gain[i], 0.0);
    }
    // designAir(0) makes the air section a plain pass.
    EXPECT_EQ (eq.airBq.b0, 1.0);
    EXPECT_EQ (eq.airBq.b1, 0.0);
    EXPECT_EQ (eq.airBq.a1, 0.0);

    // No dry path: with the gains still 0 the output is silent.
    float x = 0.7f;
    float* channel[1] = { &x };
    eq.process (channel, 1, 1);
    EXPECT_EQ (x, 0.0f);
}

TEST (AirEQEngine, StandardRatesMatchWithinHalfAHertz)
{
    struct Case { double rate; int tableIndex; };
    const Case cases[] = {
        { 44100.0, 0 }, { 44100.5, 0 }, { 44099.5, 0 }, { 44100.6, -1 },
        { 48000.0, 1 }, { 88200.0, 2 }, { 96000.4, 3 }, { 96000.6, -1 }, { 176400.0, -1 },
    };

    for (const auto& c : cases)
    {
        AirEQEngine eq;
        eq.prepare (c.rate);
        eq.designAir (3);

        for (int band = 0; band < 5; ++band)
        {
            const AirEQEngine::BQ& got = eq.bq[band];
            if (c.tableIndex >= 0)
            {
                const AirEQEngine::BQ& want = AirEQEngine::exactBandStd[c.tableIndex][band];
                EXPECT_EQ (got.b0, want.b0) << c.rate << " band " << band;
                EXPECT_EQ (got.b1, want.b1) << c.rate << " band " << band;
                EXPECT_EQ (got.a1, want.a1) << c.rate << " band " << band;
                EXPECT_EQ (got.b2, want.b2) << c.rate << " band " << band;
                EXPECT_EQ (got.a2, want.a2) << c.rate << " band " << band;
            }
            else if (c.rate < 50000.0)
            {
                // Just off the standard rate the component design takes over; the measured table
                // differs from it by up to a few percent.
                const AirEQEngine::BQ& near = AirEQEngine::exactBandStd[0][band];
                EXPECT_NE (got.b0, near.b0) << c.rate << " band " << band;
                EXPECT_NEAR (got.b0, near.b0, 0.05 * std::abs (near.b0)) << c.rate << " band " << band;
            }
        }

        if (c.tableIndex >= 0)
        {
            EXPECT_EQ (eq.airBq.b0, AirEQEngine::airTbl[c.tableIndex][2].b0) << c.rate;
            EXPECT_EQ (eq.airBq.b1, AirEQEngine::airTbl[c.tableIndex][2].b1) << c.rate;
            EXPECT_EQ (eq.airBq.a1, AirEQEngine::airTbl[c.tableIndex][2].a1) << c.rate;
        }
        EXPECT_EQ (eq.airBq.b2, 0.0);
        EXPECT_EQ (eq.airBq.a2, 0.0);
    }
}

TEST (AirEQEngine, DesignedBandsHitTheirAnalogueGainsAtCentreAndEnds)
{
    // The bilinear transform is pre-warped at each band's own frequency, so at that frequency the
    // digital gain equals the analogue one: 6 at the centre of the peaks. The shelf is 1 at DC and
    // its resistor ratio at Nyquist (the image of infinite frequency).
    const double centres[4] = { 9.6458, 38.8183, 155.7289, 626.5943 };
    const double shelfRatio = 8.873651771956856;

    for (double rate : kDesignedRates)
    {
        AirEQEngine eq;
        eq.prepare (rate);

        for (int band = 0; band < 4; ++band)
        {
            EXPECT_NEAR (std::abs (bqResponse (eq.bq[band], centres[band], rate)), 6.0, 1e-3) << rate << " band " << band;
            // Poles within 1e-3 of z = 1 make the DC sum ill-conditioned in double.
            EXPECT_NEAR (std::abs (bqResponse (eq.bq[band], 0.0, rate)), 1.0, 1e-6) << rate << " band " << band;
            EXPECT_EQ (eq.bq[band].b1, eq.bq[band].a1) << rate << " band " << band;
        }

        EXPECT_NEAR (std::abs (bqResponse (eq.bq[4], 0.0, rate)), 1.0, 1e-9) << rate;
        EXPECT_NEAR (std::abs (bqResponse (eq.bq[4], rate / 2, rate)), shelfRatio, 1e-6) << rate;
        EXPECT_EQ (eq.bq[4].b2, 0.0);
        EXPECT_EQ (eq.bq[4].a2, 0.0);
    }
}

TEST (AirEQEngine, DesignedBandsFollowTheirClosedFormsExactly)
{
    // The component-value designs written out step by step in double; every coefficient must match
    // to the last bit, so a reordered product (K * K before Q, say) shows up here.
    const double A[5] = { 8250, 2050, 511, 127, 64.9 };
    const double Bc[5] = { 82500, 20500, 5110, 1270, 511 };
    const double C1 = 2e-6, C2 = 2e-7, C3 = 2.2e-6;
    const double twoPi = 2.0 * kPi;

    for (double rate : { 176400.0, 64000.0 })
    {
        const auto warpK = [rate, twoPi] (double f)
        {
            const double fw = std::min (0.49875 * rate, f);
            return twoPi * fw / std::tan (kPi * fw / rate);
        };

        AirEQEngine eq;
        eq.prepare (rate);

        for (int band = 0; band < 4; ++band)
        {
            const double R = A[band], Rb = Bc[band];
            const double P = C2 * Rb * R * C1;
            const double w0 = std::sqrt (P) * (1.0 / P);
            const double G = (Rb * C3 + R * C1) / (R * C1 + Rb * C2);
            const double f0 = w0 * 0.15915494309189535;
            const double w = twoPi * f0;
            const double Q = 1.0 / ((R * C1 + Rb * C2) * w0);
            const double K = warpK (f0);
            const double K2 = K * K;
            const double M = f0 * f0 * (39.478417604357432 * Q);
            const double d = M + w * K + Q * K2;
            const AirEQEngine::BQ& bq = eq.bq[band];
            EXPECT_EQ (bq.b0, (M + G * w * K + Q * K2) / d) << rate << " band " << band;
            EXPECT_EQ (bq.b1, (2.0 * M - 2.0 * K2 * Q) / d) << rate << " band " << band;
            EXPECT_EQ (bq.a1, bq.b1) << rate << " band " << band;
            EXPECT_EQ (bq.b2, (M - G * w * K + Q * K2) / d) << rate << " band " << band;
            EXPECT_EQ (bq.a2, (M - w * K + Q * K2) / d) << rate << " band " << band;
        }

        const double f0 = 1.0 / (A[4] * twoPi * C1);
        const double ratio = (Bc[4] + A[4]) / A[4];
        const double w = twoPi * f0;
        const double K = warpK (f0);
        EXPECT_EQ (eq.bq[4].b0, (w + ratio * K) / (w + K)) << rate;
        EXPECT_EQ (eq.bq[4].b1, (w - ratio * K) / (w + K)) << rate;
        EXPECT_EQ (eq.bq[4].a1, (w - K) / (w + K)) << rate;
    }
}

TEST (AirEQEngine, AirShelvesRiseFromUnityToElevenAtEveryRate)
{
    for (const auto* rates : { kTabledRates, kDesignedRates })
    {
        const int count = rates == kTabledRates ? 4 : 6;
        for (int r = 0; r < count; ++r)
        {
            const double rate = rates[r];
            AirEQEngine eq;
            eq.prepare (rate);

            for (int corner = 1; corner <= 5; ++corner)
            {
                eq.designAir (corner);
                const auto& d = eq.airBq;
                // Stable and finite even where the corner lies above Nyquist (pre-warp capped).
                EXPECT_LT (std::abs (d.a1), 1.0) << rate << " corner " << corner;
                EXPECT_NEAR (std::abs (bqResponse (d, 0.0, rate)), 1.0, 1e-9) << rate << " corner " << corner;
                // The designs map infinite frequency to Nyquist; the tabled coefficients are measured.
                if (rates == kDesignedRates)
                    EXPECT_NEAR (std::abs (bqResponse (d, rate / 2, rate)), 11.0, 1e-6) << rate << " corner " << corner;
            }
        }
    }
}

TEST (AirEQEngine, AirCornerAboveNyquistIsPrewarpedAtTheCapOnly)
{
    // Corner 5 (36.2 kHz) at 64 kHz: the pre-warp frequency is capped at 0.49875 x rate while the
    // analogue corner stays 36.2 kHz.
    const double rate = 64000.0;
    AirEQEngine eq;
    eq.prepare (rate);
    eq.designAir (5);

    const double fw = 0.49875 * rate;
    const double K = 2.0 * kPi * fw / std::tan (kPi * fw / rate);
    const double wc = 2.0 * kPi * 36171.57797543076;
    EXPECT_NEAR (eq.airBq.b0, (11.0 * K + wc) / (K + wc), 1e-12);
    EXPECT_NEAR (eq.airBq.b1, (wc - 11.0 * K) / (K + wc), 1e-12);
    EXPECT_NEAR (eq.airBq.a1, (wc - K) / (K + wc), 1e-12);
    EXPECT_TRUE (std::isfinite (eq.airSvf.v0) && std::isfinite (eq.airSvf.v1) && std::isfinite (eq.airSvf.k1));
}

TEST (AirEQEngine, DesignAirClampsTheCornerNumber)
{
    AirEQEngine eq;
    eq.prepare (176400.0);

    for (int band : { 0, -1, -40 })
    {
        eq.designAir (3);
        eq.designAir (band);
        EXPECT_EQ (eq.airBq.b0, 1.0) << band;
        EXPECT_EQ (eq.airBq.b1, 0.0) << band;
        EXPECT_EQ (eq.airBq.a1, 0.0) << band;
        EXPECT_EQ (eq.airSvf.v0, 1.0) << band;
        EXPECT_EQ (eq.airSvf.k1, 0.0) << band;
    }

    eq.designAir (5);
    const AirEQEngine::BQ five = eq.airBq;
    eq.designAir (7);
    EXPECT_EQ (eq.airBq.b0, five.b0);
    EXPECT_EQ (eq.airBq.b1, five.b1);
    EXPECT_EQ (eq.airBq.a1, five.a1);
    EXPECT_EQ (eq.airBand, 0); // the caller owns airBand
}

TEST (AirEQEngine, ToSvfMatchesTheClosedFormLadder)
{
    const AirEQEngine::SVF pass = AirEQEngine::toSVF ({ 1.0, 0.0, 0.0, 0.0, 0.0 });
    EXPECT_EQ (pass.k2, 0.0);
    EXPECT_EQ (pass.k1, 0.0);
    EXPECT_EQ (pass.v0, 1.0);
    EXPECT_EQ (pass.v1, 0.0);
    EXPECT_EQ (pass.v2, 0.0);

    std::vector<AirEQEngine::BQ> designs;
    for (const auto& rate : AirEQEngine::exactBandStd)
        for (const auto& d : rate)
            designs.push_back (d);
    for (const auto& rate : AirEQEngine::airTbl)
        for (const auto& d : rate)
            designs.push_back (d);
    designs.push_back ({ 0.2, -0.3, 0.5, 0.7, -0.6 }); // an arbitrary stable section that needs pivoting

    for (const auto& d : designs)
    {
        const AirEQEngine::SVF s = AirEQEngine::toSVF (d);
        const double k1 = d.a1 / (1.0 + d.a2);
        const double v2 = d.b2;
        const double v1 = d.b1 - d.a1 * d.b2;
        const double v0 = d.b0 - k1 * v1 - d.a2 * d.b2;
        // The solver and the closed form may differ in the last bits of the elimination.
        EXPECT_EQ (s.k2, d.a2);
        EXPECT_EQ (s.k1, k1);
        EXPECT_NEAR (s.v0, v0, 1e-12 * std::abs (d.b0)) << d.b0;
        EXPECT_NEAR (s.v1, v1, 1e-12 * std::abs (d.b0)) << d.b0;
        EXPECT_NEAR (s.v2, v2, 1e-12 * std::abs (d.b0)) << d.b0;
    }
}

TEST (AirEQEngine, LatticeSectionsReproduceTheirDesigns)
{
    // One band alone at a time (its weight 1, the others 0): the lattice must give the design's
    // response, including the 9.6 Hz band at 768 kHz, whose k1 lies within 3e-9 of -1.
    for (double rate : { 44100.0, 96000.0, 176400.0, 384000.0, 768000.0 })
    {
        AirEQEngine eq;
        eq.prepare (rate);

        for (int band = 0; band < 5; ++band)
        {
            eq.reset();
            for (int i = 0; i < 5; ++i)
                eq.gain[i] = i == band ? 1.0 : 0.0;
            const FrequencyResponse response = measure (eq);

            for (double f : { 20.0, 30.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0 })
            {
                const double binFreq = response.binFrequency (response.binOf (f));
                const double want = 20.0 * std::log10 (std::abs (bqResponse (eq.bq[band], binFreq, eq.sampleRate)));
                EXPECT_NEAR (response.gainDb (f), want, 0.001) << rate << " band " << band << " at " << f;
            }
        }
    }
}

TEST (AirEQEngine, MiddleStepsAreFlatFrom20HzTo20kHz)
{
    // All bands at step 10, air off: the designs sum to -0.113..+0.316 dB over 20 Hz..20 kHz at
    // every rate, and so does the output of process().
    for (const auto* rates : { kTabledRates, kDesignedRates })
    {
        const bool tabled = rates == kTabledRates;
        for (int r = 0; r < (tabled ? 4 : 6); ++r)
        {
            const double rate = rates[r];
            AirEQEngine eq = preparedAt (rate, 0, 20); // the air step is ignored while the air band is off
            EXPECT_EQ (eq.airGain, 0.0);

            for (double f = 20.0; f <= 20000.0; f *= 1.005)
            {
                std::complex<double> sum = 0.0;
                for (int band = 0; band < 5; ++band)
                    sum += eq.gain[band] * bqResponse (eq.bq[band], f, rate);
                const double db = 20.0 * std::log10 (std::abs (sum));
                ASSERT_TRUE (db >= -0.115 && db <= 0.32) << rate << " design at " << f << ": " << db;
            }

            const FrequencyResponse response = measure (eq);
            for (int bin = response.binOf (20.0); bin <= response.binOf (20000.0); ++bin)
            {
                // 0.002 dB for the float gains and the float sum.
                const double db = response.gainDbAtBin (bin);
                ASSERT_TRUE (db >= -0.117 && db <= 0.322) << rate << " measured at " << response.binFrequency (bin) << ": " << db;
            }
        }
    }
}

TEST (AirEQEngine, AirBandLiftAtTheSlotRate)
{
    struct Case { int corner; double freq; double expectedDb; };
    const Case cases[] = {
        { 1, 100.0, 5.9 }, { 1, 1000.0, 14.3 }, { 1, 5000.0, 20.1 },
        { 5, 100.0, 5.6 }, { 5, 20000.0, 14.2 },
    };

    for (const auto& c : cases)
    {
        AirEQEngine eq = preparedAt (176400.0, c.corner, 20);
        const FrequencyResponse response = measure (eq);
        // The reference values are given to 0.1 dB.
        EXPECT_NEAR (response.gainDb (c.freq), c.expectedDb, 0.1) << "corner " << c.corner << " at " << c.freq;
    }
}

TEST (AirEQEngine, OffsetInputSettlesToTheDesignDcGainAtHighRates)
{
    // A constant input drives the 9.6 Hz band's lattice states to ~1e7 times the input at 176.4 kHz;
    // the output must still settle on the sum of the weights (every section passes DC at unity)
    // rather than wander or drift.
    for (double rate : { 176400.0, 768000.0 })
    {
        AirEQEngine eq = preparedAt (rate, 0, 0);
        double expected = 0.0;
        for (int i = 0; i < 5; ++i)
            expected += (double) (float) eq.gain[i];

        float y = 0.0f;
        for (int n = 0; n < (int) rate * 3; ++n)
        {
            y = 0.5f;
            float* channel[1] = { &y };
            eq.process (channel, 1, 1);
            if (n > (int) rate)
                ASSERT_NEAR (y, 0.5 * expected, 1e-5) << rate << " sample " << n;
        }
    }
}

TEST (AirEQEngine, UpdateGainsReadsTheStepTables)
{
    AirEQEngine eq;
    eq.prepare (176400.0);
    const int steps[5] = { 0, 5, 10, 19, 20 };
    for (int i = 0; i < 5; ++i)
        eq.bandStep[i] = steps[i];
    eq.airStep = 14;

    eq.updateGains();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (eq.gain[i], AirEQEngine::kGain[i][steps[i]]);
    EXPECT_EQ (eq.airGain, 0.0);

    eq.airBand = 2;
    eq.updateGains();
    EXPECT_EQ (eq.airGain, AirEQEngine::kAirGainTab[14]);
    EXPECT_EQ (AirEQEngine::kAirGainTab[14], 0.15161626);
    EXPECT_EQ (AirEQEngine::kGain[4][19], AirEQEngine::kGain[2][19]);
}

TEST (AirEQEngine, AirStatesHoldWhileTheAirBandIsOffAndResetClearsOnlyStates)
{
    AirEQEngine eq = preparedAt (176400.0, 2, 10);
    std::vector<float> noise (64);
    juce::Random random (7);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;

    float* channel[1] = { noise.data() };
    eq.process (channel, 1, (int) noise.size());
    const double s1 = eq.state[5][0][0], s2 = eq.state[5][0][1];
    ASSERT_NE (s1, 0.0);

    eq.airBand = 0;
    eq.updateGains();
    eq.process (channel, 1, (int) noise.size());
    EXPECT_EQ (eq.state[5][0][0], s1);
    EXPECT_EQ (eq.state[5][0][1], s2);
    EXPECT_NE (eq.state[0][0][0], 0.0);

    const AirEQEngine::SVF svfBefore = eq.svf[3];
    const double airB0Before = eq.airBq.b0;
    eq.reset();
    for (const auto& section : eq.state)
        for (const auto& ch : section)
            EXPECT_TRUE (ch[0] == 0.0 && ch[1] == 0.0);
    EXPECT_EQ (eq.svf[3].v0, svfBefore.v0);
    EXPECT_EQ (eq.gain[0], AirEQEngine::kGain[0][10]);
    EXPECT_EQ (eq.airBq.b0, airB0Before);
}

TEST (AirEQEngine, DisabledLeavesSamplesAndChannelsKeepTheirOwnState)
{
    AirEQEngine eq = preparedAt (176400.0, 1, 10);

    std::vector<float> left { 1.0f, 0.0f, 0.0f, 0.0f }, right { 1.0f, 0.0f, 0.0f, 0.0f };
    float* both[2] = { left.data(), right.data() };
    eq.process (both, 2, 4);
    EXPECT_EQ (left, right); // identical inputs, separate but identical states

    // A second run on channel 0 alone continues channel 0's state and leaves channel 1's untouched.
    const double right0 = eq.state[0][1][0];
    float x = 0.0f;
    float* one[1] = { &x };
    eq.process (one, 1, 1);
    EXPECT_EQ (eq.state[0][1][0], right0);

    eq.enabled = false;
    std::vector<float> samples { 0.25f, -0.5f, 0.75f };
    const auto before = samples;
    float* ch[1] = { samples.data() };
    eq.process (ch, 1, 3);
    EXPECT_EQ (samples, before);
}

TEST (AirEQEngine, OutputGainScalesTheSum)
{
    AirEQEngine a = preparedAt (176400.0, 3, 12);
    AirEQEngine b = preparedAt (176400.0, 3, 12);
    b.outputGain = 0.5;

    for (int n = 0; n < 100; ++n)
    {
        float x = std::sin (0.01f * (float) n), y = x;
        float* ca[1] = { &x };
        float* cb[1] = { &y };
        a.process (ca, 1, 1);
        b.process (cb, 1, 1);
        EXPECT_EQ (y, 0.5f * x); // scaling by a power of two is exact
    }
}
