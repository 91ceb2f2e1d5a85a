#include "OptoEngine.h"

#include <algorithm>
#include <cmath>

namespace nqop
{

namespace
{
    // Zero and subnormal values become +0.
    double flush (double v)
    {
        const auto c = std::fpclassify (v);
        return (c == FP_ZERO || c == FP_SUBNORMAL) ? 0.0 : v;
    }

    // Transposed direct form II; the state takes the unrounded output.
    double step (Biquad& f, double x)
    {
        const double y = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * y + f.z2;
        f.z2 = f.b2 * x - f.a2 * y;
        return y;
    }

    constexpr double kTubeGain = 2.371373705661655; // makes up the tube line's passband loss
}

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void Engine::reset()
{
    for (auto* f : { &sideShelf, &sidePeak, &sideHighPass })
        f->z1 = f->z2 = 0.0;

    tubeL.reset();
    tubeR.reset();
    attackPole = 0.97933;
    releasePole = 0.99791;
    envelope = 0.0;
    ratio = 20.0;
    threshold = 0.0;
    kneeWidth = 0.0;
    kneeLow = 0.0;
    kneeHigh = 0.0;
    updateQuietEnvelope();
    makeupSmoothed = 0.0;
    mixSmoothed = 0.0;
    lastTubeL = 0.0;
    lastTubeR = 0.0;
    dcOffset = 1.0e-15;
}

void Engine::design (Biquad& filter, int type, double fc, double q, double gainDb)
{
    // calc() is a pure function of these four fields, so an unchanged design needs no recompute.
    if (filter.type == type && filter.Fc == fc && filter.Q == q && filter.gainDb == gainDb)
        return;

    filter.type = type;
    filter.Fc = fc;
    filter.Q = q;
    filter.gainDb = gainDb;
    filter.calc();
}

void Engine::updateRateDependents (double rate)
{
    if (rate == cachedRate)
        return;

    cachedRate = rate;
    tubeL.computeCoefficients (rate);
    tubeR.computeCoefficients (rate);
    cachedSmoothing = std::exp ((-2.0 * 3.141592653589793) / (0.01 * rate));
    cachedAttackPole = std::pow (0.01, 1.0 / (10.0 * rate * 0.001));
    cachedSpread = -1.0;
}

void Engine::updateQuietEnvelope()
{
    // A level at or below both the threshold and the knee's lower edge gives no gain change, so an
    // envelope safely under that point needs no logarithm. The margin (about 9e-6 dB) is far wider
    // than the rounding of exp() here and of log() in finishStep(); an implausible threshold or a
    // NaN leaves 0, which sends every envelope through the logarithm.
    const double lowest = std::min (kneeLow, threshold);
    quietEnvelope = (lowest > -1000.0 && lowest < 1000.0) ? std::exp (lowest / 8.685889638065037) * 0.999999 : 0.0;
}

void Engine::processBlock (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    if (n < 1)
        return;

    beginStep();
    const auto inLeft = (double) inL[0];
    const auto inRight = (double) inR[0];

    // Each line runs two steps per call; the second, with silence, only advances its history.
    const double tL = kTubeGain * tubeL.Process (inLeft - dcOffset);
    const double tR = kTubeGain * tubeR.Process (inRight - dcOffset);
    tubeL.advance (0.0);
    tubeR.advance (0.0);

    double left = 0.0, right = 0.0;
    finishStep (inLeft, inRight, tL, tR, left, right);
    outL[0] = (float) left;
    outR[0] = (float) right;
}

[[gnu::always_inline]] inline double Engine::followSide (double t)
{
    const auto side = (double) (float) t;
    const double shelved = step (sideShelf, side);
    const double peaked = step (sidePeak, (double) (float) shelved);
    const double filtered = step (sideHighPass, (double) (float) peaked);
    const auto detected = (double) std::abs ((float) filtered);

    if (detected > envelope)
        envelope = (envelope - detected) * attackPole + detected;
    else
        envelope = (envelope - detected) * releasePole + detected;
    return envelope;
}

[[gnu::always_inline]] inline double Engine::gainFor (double env) const
{
    if (std::abs (env) < quietEnvelope)
        return 1.0;

    // 20 log10 via ln; an envelope of 0 gives -inf and therefore no gain change.
    const double level = std::log (std::abs (env)) * 8.685889638065037;

    const double k = 1.0 - 1.0 / ratio;
    double change;
    if (kneeWidth > 0.0 && kneeLow < level && level < kneeHigh)
        change = (kneeLow - level) * ((level - kneeLow) * k * 0.5 / kneeWidth);
    else
        change = std::min ((threshold - level) * k, 0.0);

    // exp (0) is exactly 1: below the threshold the call is skipped.
    return change != 0.0 ? std::exp (change * 0.1151292546497) : 1.0;
}

// Forced inline so that the mono path, which drops the right output, does not compute it.
[[gnu::always_inline]] inline void Engine::finishStep (double inLeft, double inRight, double tL, double tR, double& outLeft, double& outRight)
{
    const double r = sampleRate;
    const double targetRatio = ratioMode != 0 ? 2.0 : 20.0;
    const double e = cachedSmoothing;

    const double gain = gainFor (followSide ((tL + tR) * 0.5));

    if (targetRatio != ratio)
        ratio = targetRatio;

    const double targetThreshold = -0.5 * params[1];
    const double s1 = flush (threshold * e + targetThreshold * (1.0 - e));
    if (s1 != threshold)
    {
        threshold = flush (s1 * e + targetThreshold * (1.0 - e));
        kneeWidth = -0.05 * threshold;
        kneeLow = threshold - kneeWidth / 2.0;
        kneeHigh = threshold + kneeWidth / 2.0;
        updateQuietEnvelope();
    }

    makeupSmoothed = flush (makeupSmoothed * e + params[0] * (1.0 - e));

    const double wet = params[2] / 100.0;
    // Four smoothing steps per call. Once a step leaves the value where it was, every further step
    // would too, so a settled mix skips the other three.
    const double m1 = flush (mixSmoothed * e + wet * (1.0 - e));
    double m2 = m1, m3 = m1, m4 = m1;
    if (m1 != mixSmoothed)
    {
        m2 = flush (m1 * e + wet * (1.0 - e));
        m3 = flush (m2 * e + wet * (1.0 - e));
        m4 = flush (m3 * e + wet * (1.0 - e));
    }
    mixSmoothed = m4;

    // The smoothed makeup settles, and its gain is then kept rather than worked out again.
    if (! (makeupSmoothed == cachedMakeup))
    {
        cachedMakeup = makeupSmoothed;
        cachedOutputGain = std::pow (10.0, (makeupSmoothed / 100.0 * 40.0 - 10.0) / 20.0);
    }
    const double outputGain = cachedOutputGain;

    outLeft = m1 * ((tL * gain) * outputGain) + (1.0 - m2) * inLeft + dcOffset;
    outRight = m3 * ((tR * gain) * outputGain) + (1.0 - m4) * inRight + dcOffset;

    // Spread of the previous call's tube outputs. Undefined when their sum is 0 (always right
    // after reset, and after long digital silence); the release pole then keeps its last value
    // so that it stays a finite factor in [0, 1].
    const double sum = 0.5 * std::abs (lastTubeL + lastTubeR);
    if (sum > 0.0)
    {
        const double spread = std::max (std::abs (lastTubeL), std::abs (lastTubeR)) / sum;
        if (std::isfinite (spread))
        {
            if (spread != cachedSpread)
            {
                cachedSpread = spread;
                cachedReleasePole = std::pow (0.01, 1.0 / ((60.0 + 4940.0 * spread) * r * 0.001));
            }
            releasePole = cachedReleasePole;
        }
    }
    lastTubeL = tL;
    lastTubeR = tR;

    dcOffset = -dcOffset;
    attackPole = cachedAttackPole;
}

void Engine::processMono (float* samples, int n)
{
    // Nothing the designs and rate terms depend on changes within the call: they are checked once.
    beginStep();
    for (int start = 0; start < n; start += kChunk)
        processMonoChunk (samples + start, std::min (kChunk, n - start));
}

bool Engine::isSettled() const
{
    const double e = cachedSmoothing;
    const double targetRatio = ratioMode != 0 ? 2.0 : 20.0;
    const double targetThreshold = -0.5 * params[1];
    const double wet = params[2] / 100.0;

    // The spread of a mono pair is exactly 1 whenever it is defined, so a release pole made for a
    // spread of 1 is the one every mono step keeps or sets.
    return ratio == targetRatio
        && flush (threshold * e + targetThreshold * (1.0 - e)) == threshold
        && flush (makeupSmoothed * e + params[0] * (1.0 - e)) == makeupSmoothed
        && cachedMakeup == makeupSmoothed
        && flush (mixSmoothed * e + wet * (1.0 - e)) == mixSmoothed
        && attackPole == cachedAttackPole
        && cachedSpread == 1.0 && releasePole == cachedReleasePole;
}

// The tube line's recursion runs first over the chunk; it takes nothing from the rest of the step.
// Once nothing is left to smooth, the side chain with its envelope and then the gains and outputs
// follow in passes of their own, each sample's arithmetic that of finishStep(). The passes let the
// processor overlap one sample's logarithm and exponential with the next sample's filter steps
// rather than wait on each in turn.
void Engine::processMonoChunk (float* samples, int n)
{
    double in[kChunk], tube[kChunk], env[kChunk];

    // A tube output this large would make the pair's spread 0 (its sum overflows): such a chunk, and
    // one with a NaN, takes the step as written. The first step's spread is of the previous output.
    bool tame = lastTubeL == lastTubeR && std::abs (lastTubeL) < 1.0e300;
    double dc = dcOffset;
    for (int i = 0; i < n; ++i)
    {
        in[i] = (double) samples[i];
        tube[i] = kTubeGain * tubeL.Process (in[i] - dc);
        tubeL.advance (0.0);
        tame = tame && std::abs (tube[i]) < 1.0e300;
        dc = -dc;
    }

    if (! (tame && isSettled()))
    {
        for (int i = 0; i < n; ++i)
        {
            double left = 0.0, right = 0.0;
            finishStep (in[i], in[i], tube[i], tube[i], left, right);
            samples[i] = (float) left;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
        env[i] = followSide ((tube[i] + tube[i]) * 0.5);

    const double m = mixSmoothed;
    const double outputGain = cachedOutputGain;
    for (int i = 0; i < n; ++i)
    {
        samples[i] = (float) (m * ((tube[i] * gainFor (env[i])) * outputGain) + (1.0 - m) * in[i] + dcOffset);
        dcOffset = -dcOffset;
    }

    if (n > 0)
        lastTubeL = lastTubeR = tube[n - 1];
}

void Engine::beginStep()
{
    const double r = sampleRate;
    design (sideHighPass, 1, (params[3] + 50.0) / r, 0.707, 0.0);
    design (sidePeak, 4, params[5] * 100.0 / r, 0.707, params[4]);
    design (sideShelf, 6, 5000.0 / r, 0.707, 6.0 - params[6]);
    updateRateDependents (r);
}


} // namespace nqop
