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

float Module::transientShape (float x, float a, float b)
{
    const float r = std::abs (x);
    follower = norq::oss::flushSubnormal (follower + (r - follower) * followerCoef);
    followerFast = norq::oss::flushSubnormal (followerFast + (r - followerFast) * followerFastCoef);
    followerSlow = norq::oss::flushSubnormal (followerSlow + (r - followerSlow) * followerSlowCoef);

    // The 1e-12 terms keep both ratios at 1 in silence.
    const float mainLevel = std::sqrt (follower + 1.0e-12f);
    const float attackRatio = std::max (1.0f, std::sqrt (followerFast + 1.0e-12f) / mainLevel);
    const float tailRatio = std::max (1.0f, std::sqrt (followerSlow + 1.0e-12f) / mainLevel);

    // Exponents of 0 at the knob centres make the gain exactly 1 there.
    const float g = powf (attackRatio, 2.0f * (a - 0.5f)) * powf (tailRatio, 4.0f * (b - 0.5f));
    return x * (g < 0.0f ? 0.0f : std::min (kTransientMaxGain, g));
}

float Module::upwardProcess (float x, float t, float b)
{
    const float rate = (float) sampleRate;
    const float r = std::abs (x);

    // 5 ms rising, 120 ms falling, in samples.
    const float time = r > follower ? 0.005f * rate : 0.12f * rate;
    follower = norq::oss::flushSubnormal (follower + (r - follower) * (1.0f - std::exp (-1.0f / time)));

    float levelDb = -100.0f;
    if (follower + 1.0e-9f > 0.0f)
        levelDb = std::max (-100.0f, 20.0f * std::log10 (follower + 1.0e-9f));

    float boost = levelDb < t ? (t - levelDb) * b * 0.5f : 0.0f;
    boost = std::min (boost, kUpwardMaxDb);
    return x * decibelGain (boost);
}

float Module::processDynamicsKind (float x, float a, float b)
{
    switch (type)
    {
        case 20: // "Compressor": threshold -40..0 dB, ratio 1..10
        {
            if (compressor == nullptr)
                return x;
            compressor->threshold = 40.0f * a - 40.0f;
            compressor->ratio = std::max (1.0f, 9.0f * b + 1.0f);
            float left = x, right = x;
            compressor->processSample (left, right);
            return left;
        }

        case 21: // "Limiter": ceiling -18..0 dB, then gain by knob B; one slot sample of delay
        {
            if (maximizer == nullptr)
                return x;
            const float c = decibelGain (18.0f * a - 18.0f);
            maximizer->ceiling = c <= 0.0f ? kMinCeiling : c;
            float left = x, right = x;
            maximizer->processSample (left, right);
            return gainB (left, b);
        }

        case 22: // "Transient"
            return transientShape (x, a, b);

        case 23: // "Gate": threshold -60..-10 dB, then gain by knob B
        {
            if (noiseGate == nullptr)
                return x;
            noiseGate->threshold = 50.0f * a - 60.0f;
            float left = x, right = x;
            noiseGate->processSample (left, right);
            return gainB (left, b);
        }

        case 24: // "Sustain": threshold -50..-10 dB
            return upwardProcess (x, 40.0f * a - 50.0f, b);

        case 31: // "Gain": -24..+24 dB, mixed by knob B
            return mixB (x, decibelGain (48.0f * a - 24.0f) * x, b);

        case 32: // "Polarity": x at a = 0, silence at 0.5, inverted at 1; gain by knob B
            return gainB ((-x - x) * a + x, b);

        case 33: // "Clipper": tanh(x / c), the ceiling setting the drive and the division the level
        {
            if (clipper == nullptr)
                return x;
            const float c = 0.8f * a + 0.2f;
            clipper->ceiling = c <= 0.0f ? kMinCeiling : c;
            const float y = clipper->processSample (x) / c;
            return mixB (x, y, b);
        }

        case 34: // "Opto Comp": knob A the threshold amount, knob B the output gain amount
        {
            if (optoEngine == nullptr)
                return x;
            optoEngine->params[0] = 100.0 * (double) b;
            optoEngine->params[1] = 100.0 * (double) a;
            float outL = 0.0f, outR = 0.0f;
            optoEngine->processBlock (&x, &x, &outL, &outR, 1);
            return outL;
        }

        default:
            return x;
    }
}

} // namespace gravlok
