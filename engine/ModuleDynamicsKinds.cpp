#include "Module.h"

#include "Clipper.h"
#include "Compressor.h"
#include "DynamicsMath.h"
#include "Maximizer.h"
#include "NoiseGate.h"
#include "OptoEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace gravlok
{

namespace
{
    // The sustain kind never lifts a quiet tail by more than this.
    constexpr float kUpwardMaxDb = 12.0f;

    // The transient shaper's gain ceiling, so a sudden attack after silence cannot explode.
    constexpr float kTransientMaxGain = 8.0f;

    // Guards the limiter and clipper against a zero ceiling.
    constexpr float kMinCeiling = 0.0001f;

    // pow (1, e) and pow (r, 0) are exactly 1. A ratio held at 1 is the common case, so it skips the call.
    float powOrOne (float r, float e) noexcept
    {
        return r == 1.0f || e == 0.0f ? 1.0f : powf (r, e);
    }
} // namespace

void Module::createDynamicsObjects()
{
    // Times are given in seconds in the factors so they match the object's own ms settings.
    switch (type)
    {
        case 20:
        {
            compressor = std::make_unique<norq::oss::Compressor>();
            compressor->prepare (sampleRate);
            const auto r = (float) compressor->sampleRate;
            compressor->attack = 3.0f;
            compressor->release = 100.0f;
            compressor->attackCoef = std::exp (-1.0f / (0.003f * r));
            compressor->releaseCoef = std::exp (-1.0f / (0.1f * r));
            compressor->knee = 6.0f;
            break;
        }

        case 21:
        {
            maximizer = std::make_unique<norq::oss::Maximizer>();
            maximizer->prepare (sampleRate);
            const auto r = (float) maximizer->sampleRate;
            maximizer->release = 60.0f;
            maximizer->releaseCoef = std::exp (-1.0f / (0.06f * r));
            break;
        }

        case 23:
        {
            noiseGate = std::make_unique<norq::oss::NoiseGate>();
            noiseGate->prepare (sampleRate);
            const auto r = (float) noiseGate->sampleRate;
            noiseGate->range = -70.0f;
            noiseGate->attack = 0.5f;
            noiseGate->release = 80.0f;
            noiseGate->attackCoef = std::exp (-1.0f / (0.0005f * r));
            noiseGate->releaseCoef = std::exp (-1.0f / (0.08f * r));
            break;
        }

        case 33:
            clipper = std::make_unique<norq::oss::Clipper>();
            clipper->mode = 1; // tanh
            clipper->gain = 1.0f;
            break;

        case 34:
            optoEngine = std::make_unique<nqop::Engine>();
            optoEngine->prepare (sampleRate);
            break;

        default:
            break;
    }
}

void Module::transientProcess (float* samples, int n, float attackExponent, float tailExponent)
{
    // The followers are held in locals over the block: stores to the samples could otherwise alias
    // them and force them back to memory on every sample.
    float mainFollower = follower, fast = followerFast, slow = followerSlow;
    const float mainCoef = followerCoef, fastCoef = followerFastCoef, slowCoef = followerSlowCoef;
    for (int i = 0; i < n; ++i)
    {
        const float x = samples[i];
        const float r = std::abs (x);
        mainFollower = norq::oss::flushSubnormal (mainFollower + (r - mainFollower) * mainCoef);
        fast = norq::oss::flushSubnormal (fast + (r - fast) * fastCoef);
        slow = norq::oss::flushSubnormal (slow + (r - slow) * slowCoef);

        // The gain below is never negative or NaN, so a zero keeps its sign through it: in silence
        // only the followers move.
        if (x == 0.0f)
            continue;

        // The 1e-12 terms keep both ratios at 1 in silence.
        const float mainLevel = std::sqrt (mainFollower + 1.0e-12f);
        const float attackRatio = std::max (1.0f, std::sqrt (fast + 1.0e-12f) / mainLevel);
        const float tailRatio = std::max (1.0f, std::sqrt (slow + 1.0e-12f) / mainLevel);

        const float g = powOrOne (attackRatio, attackExponent) * powOrOne (tailRatio, tailExponent);
        samples[i] = x * (g < 0.0f ? 0.0f : std::min (kTransientMaxGain, g));
    }
    follower = mainFollower;
    followerFast = fast;
    followerSlow = slow;
}

float Module::upwardProcess (float x, float t, float b, float riseFactor, float fallFactor)
{
    const float r = std::abs (x);
    follower = norq::oss::flushSubnormal (follower + (r - follower) * (r > follower ? riseFactor : fallFactor));

    float levelDb = -100.0f;
    if (follower + 1.0e-9f > 0.0f)
        levelDb = std::max (-100.0f, 20.0f * std::log10 (follower + 1.0e-9f));

    float boost = levelDb < t ? (t - levelDb) * b * 0.5f : 0.0f;
    boost = std::min (boost, kUpwardMaxDb);
    // A gain of 0 dB is exactly 1: nothing to work out.
    return boost == 0.0f ? x : x * decibelGain (boost);
}

void Module::processDynamicsKind (float* samples, int n, float a, float b)
{
    // Each sample through a stereo processor fed the same sample on both sides; the left output is kept.
    auto throughStereo = [samples, n] (auto& processor)
    {
        for (int i = 0; i < n; ++i)
        {
            float left = samples[i], right = samples[i];
            processor.processSample (left, right);
            samples[i] = left;
        }
    };

    switch (type)
    {
        case 20: // "Compressor": threshold -40..0 dB, ratio 1..10
            if (compressor == nullptr)
                return;
            compressor->threshold = 40.0f * a - 40.0f;
            compressor->ratio = std::max (1.0f, 9.0f * b + 1.0f);
            throughStereo (*compressor);
            return;

        case 21: // "Limiter": ceiling -18..0 dB, then gain by knob B; one slot sample of delay
        {
            if (maximizer == nullptr)
                return;
            const float c = decibelGain (18.0f * a - 18.0f);
            maximizer->ceiling = c <= 0.0f ? kMinCeiling : c;
            throughStereo (*maximizer);
            const float gain = gainOfB (b);
            for (int i = 0; i < n; ++i)
                samples[i] *= gain;
            return;
        }

        case 22: // "Transient": exponents of 0 at the knob centres make the gain exactly 1 there.
        {
            const float attackExponent = 2.0f * (a - 0.5f);
            const float tailExponent = 4.0f * (b - 0.5f);
            transientProcess (samples, n, attackExponent, tailExponent);
            return;
        }

        case 23: // "Gate": threshold -60..-10 dB, then gain by knob B
        {
            if (noiseGate == nullptr)
                return;
            noiseGate->threshold = 50.0f * a - 60.0f;
            throughStereo (*noiseGate);
            const float gain = gainOfB (b);
            for (int i = 0; i < n; ++i)
                samples[i] *= gain;
            return;
        }

        case 24: // "Sustain": threshold -50..-10 dB; the follower rises in 5 ms and falls in 120 ms.
        {
            const float rate = (float) sampleRate;
            const float riseFactor = 1.0f - std::exp (-1.0f / (0.005f * rate));
            const float fallFactor = 1.0f - std::exp (-1.0f / (0.12f * rate));
            const float threshold = 40.0f * a - 50.0f;
            for (int i = 0; i < n; ++i)
                samples[i] = upwardProcess (samples[i], threshold, b, riseFactor, fallFactor);
            return;
        }

        case 31: // "Gain": -24..+24 dB, mixed by knob B
        {
            const float gain = decibelGain (48.0f * a - 24.0f);
            for (int i = 0; i < n; ++i)
                samples[i] = mixB (samples[i], gain * samples[i], b);
            return;
        }

        case 32: // "Polarity": x at a = 0, silence at 0.5, inverted at 1; gain by knob B
        {
            const float gain = gainOfB (b);
            for (int i = 0; i < n; ++i)
            {
                const float x = samples[i];
                samples[i] = ((-x - x) * a + x) * gain;
            }
            return;
        }

        case 33: // "Clipper": tanh(x / c), the ceiling setting the drive and the division the level
        {
            if (clipper == nullptr)
                return;
            const float c = 0.8f * a + 0.2f;
            clipper->ceiling = c <= 0.0f ? kMinCeiling : c;
            for (int i = 0; i < n; ++i)
                samples[i] = mixB (samples[i], clipper->processSample (samples[i]) / c, b);
            return;
        }

        case 34: // "Opto Comp": knob A the threshold amount, knob B the output gain amount
            if (optoEngine == nullptr)
                return;
            optoEngine->params[0] = 100.0 * (double) b;
            optoEngine->params[1] = 100.0 * (double) a;
            optoEngine->processMono (samples, n);
            return;

        default:
            return;
    }
}

} // namespace gravlok
