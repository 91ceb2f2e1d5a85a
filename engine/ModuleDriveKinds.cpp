#include "Module.h"

#include "AnalogDrive.h"
#include "SaturatedTanh.h"
#include "TubeLine.h"
#include "Wavefolder.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace gravlok
{

namespace
{
    // Fixed output make-up of the tape's tube line (+7.5 dB), part of the tape voicing.
    constexpr double kTapeMakeup = 2.371373705661655;

    // Pole of the octave fuzz's DC blocker, the same as the "DC Filter" slot's.
    constexpr float kDcPole = 0.9995f;

    constexpr float kHalfPi = 1.5707964f;

    float clipUnit (float v) noexcept { return v < -1.0f ? -1.0f : std::min (1.0f, v); }
} // namespace

void Module::createDriveObjects()
{
    switch (type)
    {
        case 12:
            tubeLine = std::make_unique<nqop::TubeLine>();
            tubeLine->prepare (sampleRate);
            break;

        case 15:
            wavefolder = std::make_unique<norq::oss::Wavefolder>();
            wavefolder->prepare (sampleRate);
            // Full wet and the ring-modulation LFO kept off: the slot mixes by knob B itself.
            wavefolder->mix = 1.0f;
            wavefolder->lfoPhase = 0.0f;
            break;

        default:
            break;
    }
}

void Module::processDriveKind (float* samples, int n, float a, float b)
{
    // The shaped value y of each sample, mixed with the sample by knob B.
    auto shapeAndMix = [samples, n, b] (auto&& shape)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = mixB (samples[i], shape (samples[i]), b);
    };

    switch (type)
    {
        case 9: // "Soft Clip"
        {
            const float drive = decibelGain (30.0f * a);
            shapeAndMix ([drive] (float x) { return saturatedTanh (drive * x); });
            return;
        }

        case 10: // "Hard Clip"
        {
            const float drive = decibelGain (30.0f * a);
            shapeAndMix ([drive] (float x) { return clipUnit (drive * x); });
            return;
        }

        case 11: // "Tube"
        {
            const auto drive = (double) decibelGain (24.0f * a);
            shapeAndMix ([drive] (float x) { return (float) nqa::analog_drive ((double) x, drive); });
            return;
        }

        case 12: // "Tape"
        {
            if (tubeLine == nullptr)
                return;

            // Drive in, the same gain out again, so the knob changes colour rather than level.
            const auto g = (double) decibelGain (18.0f * a);
            auto& line = *tubeLine;
            shapeAndMix ([&line, g] (float x)
            {
                const auto y = (float) (line.Process ((double) x * g) * kTapeMakeup / g);
                // The line runs two steps per slot sample; the second, fed silence, is not heard.
                line.advance (0.0);
                return y;
            });
            return;
        }

        case 13: // "Crunch": the negative half is squashed to 0.3 for an asymmetric, even-rich tone
        {
            const float drive = decibelGain (24.0f * a);
            shapeAndMix ([drive] (float x)
            {
                const float u = drive * x;
                const float t = saturatedTanh (u);
                return u < 0.0f ? 0.3f * t : t;
            });
            return;
        }

        case 14: // "Fuzz"
        {
            const float drive = 2.0f * decibelGain (36.0f * a);
            shapeAndMix ([drive] (float x) { return clipUnit (1.3f * saturatedTanh (drive * x)); });
            return;
        }

        case 15: // "Wave Fold"
        {
            if (wavefolder == nullptr)
                return;

            wavefolder->drive = std::max (0.0f, 7.0f * a + 1.0f);
            wavefolder->fold = std::max (1.0f, 5.0f * a + 1.0f);
            auto& folder = *wavefolder;
            shapeAndMix ([&folder] (float x) { return folder.processSample (x); });
            return;
        }

        case 16: // "Sine Fold"
        {
            const float drive = decibelGain (24.0f * a);
            shapeAndMix ([drive] (float x) { return std::sin (drive * x * kHalfPi); });
            return;
        }

        case 17: // "Octave Fuzz": full-wave rectification doubles the fundamental
        {
            const float keep = 1.0f - a;
            const float offset = a * -0.3f;
            shapeAndMix ([this, keep, offset] (float x)
            {
                const float r = std::abs (x);
                const float y0 = (r + r) - keep * r + offset;
                const float d = (y0 - dcX1) + dcY1 * kDcPole;
                dcX1 = y0;
                dcY1 = d;
                return d;
            });
            return;
        }

        case 18: // "Bit Crush": 2^16 steps per unit at a = 0 down to 4 at a = 1; halves round up
        {
            const float q = std::exp2 (16.0f - 14.0f * a);
            shapeAndMix ([q] (float x) { return std::floor (q * x + 0.5f) / q; });
            return;
        }

        case 19: // "Downsample": a new count only starts at the next capture
        {
            const int hold = (int) std::lround (63.0f * a);
            shapeAndMix ([this, hold] (float x)
            {
                if (holdCount > 0)
                {
                    --holdCount;
                    return heldSample;
                }
                heldSample = x;
                holdCount = hold;
                return x;
            });
            return;
        }

        default:
            return;
    }
}

} // namespace gravlok
