#include "Module.h"

#include "Chorus.h"
#include "HfEngine.h"
#include "PlateReverb.h"
#include "TapeEcho.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace gravlok
{

namespace
{
    // These kinds' own low- and high-pass designs: quality 0.707 written as 2Q = 1.414. Designed in
    // double like the biquad's own, so the 60 Hz tone corner holds its gain at every slot rate.
    void lowpass707 (Biquad& bq, double w) noexcept
    {
        const double s = std::sin (w);
        const double c = std::cos (w);
        const double alpha = s / 1.414;
        const double a0 = 1.0 + alpha;
        bq.b0 = 0.5 * (1.0 - c) / a0;
        bq.b1 = (1.0 - c) / a0;
        bq.b2 = bq.b0;
        bq.a1 = -2.0 * c / a0;
        bq.a2 = (1.0 - alpha) / a0;
    }

    void highpass707 (Biquad& bq, double w) noexcept
    {
        const double s = std::sin (w);
        const double c = std::cos (w);
        const double alpha = s / 1.414;
        const double a0 = 1.0 + alpha;
        bq.b0 = 0.5 * (1.0 + c) / a0;
        bq.b1 = -(1.0 + c) / a0;
        bq.b2 = bq.b0;
        bq.a1 = -2.0 * c / a0;
        bq.a2 = (1.0 - alpha) / a0;
    }

    // The exciter model's amount tops out at 1/1.05 of its range.
    constexpr double kHfAmountScale = 0.9523809523809523;
} // namespace

void Module::createSpaceObjects()
{
    switch (type)
    {
        case 28:
            chorus = std::make_unique<norq::oss::Chorus>();
            chorus->prepare (sampleRate);
            // Two voices in phase on both channels, half dry and half chorused.
            chorus->voices = 2;
            chorus->spread = 0.0f;
            chorus->mix = 0.5f;
            break;

        case 29:
            tapeEcho = std::make_unique<norq::oss::TapeEcho>();
            tapeEcho->prepare (sampleRate);
            tapeEcho->wowDepth = 0.15f;
            tapeEcho->saturation = 0.3f;
            tapeEcho->mix = 0.5f;
            tapeEcho->taps = 1;
            break;

        case 30:
            plateReverb = std::make_unique<norq::oss::PlateReverb>();
            plateReverb->prepare (sampleRate);
            plateReverb->damping = 0.4f;
            break;

        case 35:
            hfEngine = std::make_unique<nqhf::Engine>();
            hfEngine->prepare (sampleRate);
            hfEngine->params[1] = 0.5;
            hfEngine->params[3] = 1.0;
            hfEngine->mode = 1;
            break;

        default:
            break;
    }
}

void Module::octaveProcess (float* samples, int n, float a, float b)
{
    const float F = (float) sampleRate;

    // The detector only sees the fundamental: everything above 180 Hz is filtered off first.
    lowpass707 (bq1, Biquad::angle (sampleRate, 180.0));

    // Knob B opens the sub's tone filter from 60 to 400 Hz.
    const float toneHz = 60.0f * std::pow (6.6666665f, b);
    lowpass707 (bq2, Biquad::angle (sampleRate, toneHz));

    // The sub follows the input's envelope: 2 ms attack, 60 ms release.
    const float attackFactor = 1.0f - std::exp (-1.0f / (0.002f * F));
    const float releaseFactor = 1.0f - std::exp (-1.0f / (0.06f * F));

    // The running state is held in locals over the block: stores to the samples could otherwise
    // alias it and force it back to memory on every sample.
    Biquad detector = bq1, tone = bq2;
    float level = follower;
    bool toggled = flip, wasPositive = prevPositive;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float lp = detector.process (x);

        // One toggle per rising zero crossing: a square at half the input frequency.
        if (lp > 0.0f && ! wasPositive)
            toggled = ! toggled;
        wasPositive = lp > 0.0f;

        const float r = std::abs (x);
        level += (r - level) * (r > level ? attackFactor : releaseFactor);

        const float square = toggled ? 1.5f * level : -1.5f * level;
        const float sub = tone.process (square);
        samples[i] = x + a * sub;
    }
    bq1 = detector;
    bq2 = tone;
    follower = level;
    flip = toggled;
    prevPositive = wasPositive;
}

void Module::exciterProcess (float* samples, int n, float a, float b)
{
    const float cornerHz = 1000.0f * std::pow (2.0f, 3.0f * b);
    highpass707 (bq1, Biquad::angle (sampleRate, cornerHz));
    for (int i = 0; i < n; ++i)
    {
        const float h = bq1.process (samples[i]);
        samples[i] = samples[i] + a * std::tanh (3.0f * h);
    }
}

// The object's settings depend on the knobs only, so they are given once for the block.
void Module::processSpaceKind (float* samples, int n, float a, float b)
{
    switch (type)
    {
        case 26:
            octaveProcess (samples, n, a, b);
            return;

        case 27:
            exciterProcess (samples, n, a, b);
            return;

        case 28: // "Chorus": rate 0.05..4.05 Hz, depth 0.5..8.5 ms
            if (chorus == nullptr) // not prepared for this kind
                return;
            chorus->rate = 4.0f * a + 0.05f;
            chorus->depth = 8.0f * b + 0.5f;
            for (int i = 0; i < n; ++i)
                samples[i] = chorus->processLeft (samples[i]);
            return;

        case 29: // "Slapback": time 20..350 ms, feedback 0..0.85
        {
            if (tapeEcho == nullptr)
                return;
            tapeEcho->time = 330.0f * a + 20.0f;
            const float fbk = 0.85f * b;
            tapeEcho->feedback = fbk < 0.0f ? 0.0f : std::min (1.1f, fbk);
            for (int i = 0; i < n; ++i)
                samples[i] = tapeEcho->processLeft (samples[i]);
            return;
        }

        case 30: // "Reverb": decay 0.3..0.97 from the size, knob B is the wet share
        {
            if (plateReverb == nullptr)
                return;
            const float v = 0.67f * a + 0.3f;
            plateReverb->decay = v < 0.0f ? 0.0f : std::min (0.999f, v);
            plateReverb->mix = b;
            for (int i = 0; i < n; ++i)
            {
                float left = samples[i], right = samples[i];
                plateReverb->processSample (left, right);
                samples[i] = (left + right) * 0.5f;
            }
            return;
        }

        case 35: // "Exciter"
            if (hfEngine == nullptr)
                return;
            hfEngine->params[0] = a < 0.0f ? 0.0 : (double) std::min (1.0f, a) * kHfAmountScale;
            hfEngine->params[2] = b < 0.0f ? 0.0 : (double) std::min (1.0f, b);
            for (int i = 0; i < n; ++i)
                samples[i] = (float) hfEngine->processLeft ((double) samples[i]);
            return;

        default:
            return;
    }
}

} // namespace gravlok
