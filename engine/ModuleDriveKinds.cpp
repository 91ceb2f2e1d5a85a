#include "Module.h"

#include "AnalogDrive.h"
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

float Module::processDriveKind (float x, float a, float b)
{
    float y = x;

    switch (type)
    {
        case 9: // "Soft Clip"
            y = std::tanh (decibelGain (30.0f * a) * x);
            break;

        case 10: // "Hard Clip"
            y = clipUnit (decibelGain (30.0f * a) * x);
            break;

        case 11: // "Tube"
            y = (float) nqa::analog_drive ((double) x, (double) decibelGain (24.0f * a));
            break;

        case 12: // "Tape"
        {
            if (tubeLine == nullptr)
                return x;

            // Drive in, the same gain out again, so the knob changes colour rather than level.
            const auto g = (double) decibelGain (18.0f * a);
            y = (float) (tubeLine->Process ((double) x * g) * kTapeMakeup / g);
            // The line runs two steps per slot sample; the second, fed silence, is not heard.
            tubeLine->Process (0.0);
            break;
        }

        case 13: // "Crunch": the negative half is squashed to 0.3 for an asymmetric, even-rich tone
        {
            const float u = decibelGain (24.0f * a) * x;
            const float t = std::tanh (u);
            y = u < 0.0f ? 0.3f * t : t;
            break;
        }

        case 14: // "Fuzz"
            y = clipUnit (1.3f * std::tanh (2.0f * decibelGain (36.0f * a) * x));
            break;

        case 15: // "Wave Fold"
            if (wavefolder == nullptr)
                return x;

            wavefolder->drive = std::max (0.0f, 7.0f * a + 1.0f);
            wavefolder->fold = std::max (1.0f, 5.0f * a + 1.0f);
            y = wavefolder->processSample (x);
            break;

        case 16: // "Sine Fold"
            y = std::sin (decibelGain (24.0f * a) * x * kHalfPi);
            break;

        case 17: // "Octave Fuzz": full-wave rectification doubles the fundamental
        {
            const float r = std::abs (x);
            const float y0 = (r + r) - (1.0f - a) * r + a * -0.3f;
            const float d = (y0 - dcX1) + dcY1 * kDcPole;
            dcX1 = y0;
            dcY1 = d;
            y = d;
            break;
        }

        case 18: // "Bit Crush": 2^16 steps per unit at a = 0 down to 4 at a = 1; halves round up
        {
            const float q = std::exp2 (16.0f - 14.0f * a);
            y = std::floor (q * x + 0.5f) / q;
            break;
        }

        case 19: // "Downsample": a new count only starts at the next capture
            if (holdCount > 0)
            {
                y = heldSample;
                --holdCount;
            }
            else
            {
                heldSample = x;
                holdCount = (int) std::lround (63.0f * a);
                y = x;
            }
            break;

        default:
            return x;
    }

    return mixB (x, y, b);
}

} // namespace gravlok
