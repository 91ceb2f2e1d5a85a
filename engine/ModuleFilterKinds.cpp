#include "Module.h"

#include "AirEQEngine.h"
#include "ProgramEQLow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace gravlok
{

namespace
{
    // Pole of the DC blocker: a corner of about 14 Hz at 44.1 kHz and lower at the oversampled rate.
    constexpr float kDcPole = 0.9995f;

    // Full boost and cut of the shelving and peaking kinds, in decibels.
    constexpr float kEqRangeDb = 18.0f;
    constexpr float kTiltRangeDb = 9.0f;
    constexpr float kSubBoostMaxDb = 12.0f;

    // Low punch: 10^(12/20). With the 10/9.5 scale the boost weight tops out near 4.19 at the knob's end.
    constexpr double kPunchBoostTop = 3.981071705534972;
    // Above the centre the cut keeps acting at 30 % of the knob travel, so a boost comes with a dip above it.
    constexpr double kPunchCutWhileBoosting = 0.3;
} // namespace

void Module::createFilterObjects()
{
    // Constructed with defaults and prepared for the slot rate; the slot gives no further settings:
    // the presence equaliser starts with its air band off and every band at step 10, the low punch
    // equaliser at frequency step 2.
    if (type == 36)
    {
        airEq = std::make_unique<AirEQEngine>();
        airEq->prepare (sampleRate);
    }
    else if (type == 37)
    {
        programEq = std::make_unique<nqpl::ProgramEQLow>();
        programEq->prepare (sampleRate);
    }
}

void Module::tiltProcess (float* samples, int n, float a, float b)
{
    const float pivot = 200.0f * std::pow (20.0f, a);
    const float tilt = ((b - 0.5f) * 2.0f) * kTiltRangeDb;

    // Opposite shelves at the same pivot: the lows go down by as much as the highs go up.
    bq1.lowShelf (sampleRate, pivot, -tilt);
    bq2.highShelf (sampleRate, pivot, tilt);
    for (int i = 0; i < n; ++i)
        samples[i] = bq2.process (bq1.process (samples[i]));
}

// The designs depend on the knobs and the rate only, so each is made once for the block.
void Module::processFilterKind (float* samples, int n, float a, float b)
{
    switch (type)
    {
        case 1: // "DC Filter": knob A mixes in the DC-blocked signal, knob B is the output gain.
        {
            const float gain = gainOfB (b);
            for (int i = 0; i < n; ++i)
            {
                const float x = samples[i];
                const float d = (x - dcX1) + dcY1 * kDcPole;
                dcX1 = x;
                dcY1 = d;
                samples[i] = (x + a * (d - x)) * gain;
            }
            return;
        }

        case 2: // "High-Pass", 20..2000 Hz
            bq1.highpass (sampleRate, 20.0f * std::pow (100.0f, a), 6.0f * b + 0.3f);
            bq1.processBlock (samples, n);
            return;

        case 3: // "Low-Pass", 200..18000 Hz
            bq1.lowpass (sampleRate, 200.0f * std::pow (90.0f, a), 6.0f * b + 0.3f);
            bq1.processBlock (samples, n);
            return;

        case 4:
            tiltProcess (samples, n, a, b);
            return;

        case 5: // "Reso Filter", 60..8000 Hz with more resonance
            bq1.lowpass (sampleRate, 60.0f * std::pow (133.33333f, a), 8.0f * b + 0.5f);
            bq1.processBlock (samples, n);
            return;

        case 6: // "Phase": second-order all-pass, 50..5000 Hz, quality 0.7, mixed by knob B.
        {
            const float f = 50.0f * std::pow (100.0f, a);
            const double w = Biquad::angle (sampleRate, f);
            const double s = std::sin (w);
            const double c = std::cos (w);
            const double alpha = s / 1.4;
            const double a0 = 1.0 + alpha;
            bq1.b0 = (1.0 - alpha) / a0;
            bq1.b1 = (-2.0 * c) / a0;
            bq1.b2 = 1.0;
            bq1.a1 = (-2.0 * c) / a0;
            bq1.a2 = (1.0 - alpha) / a0;
            for (int i = 0; i < n; ++i)
                samples[i] = mixB (samples[i], bq1.process (samples[i]), b);
            return;
        }

        case 7: // "High Shelf", 1000..12000 Hz
            bq1.highShelf (sampleRate, 1000.0f * std::pow (12.0f, a), ((b - 0.5f) * 2.0f) * kEqRangeDb);
            bq1.processBlock (samples, n);
            return;

        case 8: // Peaking band, 40..8000 Hz
            bq1.peak (sampleRate, 40.0f * std::pow (200.0f, a), ((b - 0.5f) * 2.0f) * kEqRangeDb, 1.0f);
            bq1.processBlock (samples, n);
            return;

        case 25: // "Sub Boost": low shelf 30..120 Hz, 0..+12 dB
            bq1.lowShelf (sampleRate, 30.0f * std::exp2 (2.0f * a), kSubBoostMaxDb * b);
            bq1.processBlock (samples, n);
            return;

        case 36: // "Presence"
        {
            if (airEq == nullptr)
                return;

            // The air corner costs a redesign, so only a change of corner triggers one.
            const int band = (int) std::lround (4.0f * a) + 1;
            if (band != airEq->airBand)
            {
                airEq->airBand = band;
                airEq->designAir (band);
            }
            airEq->airStep = std::clamp ((int) std::lround (20.0f * b), 0, AirEQEngine::kNumSteps - 1);
            airEq->updateGains();

            float* channel[1] = { samples };
            airEq->process (channel, 1, n);
            return;
        }

        case 37: // "Low Punch"
        {
            if (programEq == nullptr)
                return;

            programEq->setFreqStep ((int) std::lround (5.0f * a));

            const float c = (b - 0.5f) * 2.0f;
            const double boostShape = std::pow ((double) std::min (1.0f, std::max (c, 0.0f)), 1.5);
            const double cutTravel = c > 0.0f ? kPunchCutWhileBoosting * (double) c : -(double) c;

            programEq->boost = boostShape * 10.0 / 9.5 * kPunchBoostTop;
            programEq->atten = cutTravel < 0.0 ? 0.0 : std::min (1.0, cutTravel) * 10.0 / 9.0;
            programEq->processBlock (samples, n);
            return;
        }

        default:
            return;
    }
}

} // namespace gravlok
