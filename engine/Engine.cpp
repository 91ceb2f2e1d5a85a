#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gravlok
{

void Engine::setParams (const Params& p) noexcept
{
    params = p;
    sustain = juce::jlimit (0.0f, 1.0f, p.sustain);

    // ln 51: an attack from 0 towards 1.02 crosses 1.0 after exactly the attack time.
    // ln 1000: decay and release close 60 dB of the distance to their target over their time.
    const float R = (float) envRate;
    attackCoef = 1.0f - std::exp (-3.931826f / (std::max (p.attack, 0.05f) * 0.001f * R));
    decayCoef = 1.0f - std::exp (-6.907755f / (std::max (p.decay, 0.05f) * 0.001f * R));
    releaseCoef = 1.0f - std::exp (-6.907755f / (std::max (p.release, 0.05f) * 0.001f * R));

    const float S = (float) sampleRate;
    pitchCoef = 1.0f - std::exp (-1.0f / (std::max (p.pitch_time, 0.5f) * 0.001f * S));
    glideCoef = p.glide < 0.5f ? 1.0f : 1.0f - std::exp (-1.0f / (p.glide * 0.001f * S));

    for (int i = 0; i < kNumModules; ++i)
    {
        auto& m = modules[(size_t) i];
        m.on = p.mod[(size_t) i].on;
        m.smoothA.setTargetValue (p.mod[(size_t) i].a);
        m.smoothB.setTargetValue (p.mod[(size_t) i].b);
    }

    toneSmoother.setTargetValue (p.tone);
    levelSmoother.setTargetValue (p.level > -100.0f ? std::pow (10.0f, p.level * 0.05f) : 0.0f);
}

namespace
{
// Two 2x half-band polyphase IIR stages; at maximum quality the framework designs them with
// transition widths 0.05/0.06 and 0.10/0.12 and stop bands -90/-75 and -80/-65 dB.
std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler()
{
    using Oversampler = juce::dsp::Oversampling<float>;
    return std::make_unique<Oversampler> (1, 2, Oversampler::filterHalfBandPolyphaseIIR, true, false);
}
} // namespace

int Engine::latencySamples()
{
    // The filters' delay is fixed by their design, not by the rate, so it is known before prepare().
    return (int) makeOversampler()->getLatencyInSamples();
}

void Engine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // 6 ms click time constant.
    clickDecay = 1.0f - std::exp (-1.0f / (0.006f * (float) newSampleRate));

    oversampler.reset();
    oversampler = makeOversampler();
    oversamplerBlockSize = std::max (1, maximumBlockSize);
    oversampler->initProcessing ((size_t) oversamplerBlockSize);

    const double slotRate = (double) oversampler->getOversamplingFactor() * newSampleRate;
    envRate = newSampleRate;
    postRate = newSampleRate;
    svfIc1 = svfIc2 = 0.0f;
    svfTone = std::numeric_limits<float>::quiet_NaN();

    const auto& specs = moduleSpecs();
    for (int i = 0; i < kNumModules; ++i)
        modules[(size_t) i].prepare (specs[i].kind, slotRate);

    levelSmoother.reset ((int) std::floor (0.01 * newSampleRate)); // 10 ms
    toneSmoother.reset ((int) std::floor (0.02 * newSampleRate));  // 20 ms

    reset();
}

void Engine::reset() noexcept
{
    phase = 0.0f;
    glideNote = 60.0f;
    targetNote = 60.0f;
    pitchEnv = 0.0f;
    clickLevel = 0.0f;

    // A sounding note fades out with its release instead of stopping with a click.
    if (envStage != Idle)
        envStage = Release;

    svfIc1 = svfIc2 = 0.0f;

    for (auto& m : modules)
        m.reset();

    noiseState = 0x2545F491u;
    dcX1 = dcY1 = 0.0f;

    if (oversampler != nullptr)
        oversampler->reset();
}

float Engine::renderSample() noexcept
{
    return renderStep();
}

void Engine::renderBlock (float* out, int n) noexcept
{
    // The samples go to a local buffer first: stores there cannot touch the voice's state, so the
    // compiler need not reload it after every sample as it must when writing through `out`.
    constexpr int kChunk = 64;
    float chunk[kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int count = std::min (kChunk, n - start);
        for (int i = 0; i < count; ++i)
            chunk[i] = renderStep();
        std::copy (chunk, chunk + count, out + start);
    }
}

[[gnu::always_inline]] inline float Engine::renderStep() noexcept
{
    glideNote = glideNote + (targetNote - glideNote) * glideCoef;

    const float p = pitchEnv;
    pitchEnv = pitchEnv - pitchCoef * pitchEnv;

    // A held note settles on one pitch, whose frequency is then kept rather than worked out again.
    const float pitch = glideNote + params.tune + params.fine * 0.01f + pitchBend + p;
    if (! (pitch == oscPitch))
    {
        oscPitch = pitch;
        oscFrequency = 440.0f * std::exp2 ((pitch - 69.0f) / 12.0f);
    }

    // Below Nyquist with a margin, and never backwards.
    float inc = std::min (oscFrequency / (float) sampleRate, 0.49f);
    if (inc < 0.0f)
        inc = 0.0f;

    const float ph = phase;
    phase = ph + inc;
    if (phase >= 1.0f)
        phase -= 1.0f;

    // The click is the first difference of xorshift white noise: bright, no low end.
    float c = 0.0f;
    if (clickLevel > 0.0001f)
    {
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        const float n = (float) (std::int32_t) noiseState * 4.656613e-10f;
        const float d = n - clickPrev;
        clickPrev = n;
        c = d * clickLevel * 0.8f;
        clickLevel = clickLevel - clickDecay * clickLevel;
    }

    switch (envStage)
    {
        case Attack:
            // Aiming above 1 makes the exponential attack reach 1 in finite time.
            env = env + (1.02f - env) * attackCoef;
            if (env >= 1.0f)
            {
                env = 1.0f;
                envStage = Decay;
            }
            break;

        case Decay:
            env = env + (sustain - env) * decayCoef;
            if (sustain <= 0.0001f && env < 0.0001f)
            {
                env = 0.0f;
                envStage = Idle;
            }
            break;

        case Release:
            env = env + (0.0f - env) * releaseCoef;
            if (env < 0.0001f)
            {
                env = 0.0f;
                envStage = Idle;
            }
            break;

        default:
            env = 0.0f;
            break;
    }

    // A finite sine times a zero envelope (and the finite velocity gain) is a zero, and adding a zero
    // leaves the click as it is (the click is never -0): between notes the sine is not worked out.
    const float angle = 6.2831855f * ph;
    if (env == 0.0f && std::isfinite (angle))
        return c;

    return c + std::sin (angle) * env * velGain;
}

void Engine::retrigger() noexcept
{
    pitchEnv = params.pitch_amt;
    clickLevel = params.click;
    // env is kept: an attack during a release rises from the current level.
    envStage = Attack;
}

void Engine::noteOn (int note, int velocity, bool heldBefore) noexcept
{
    const float g = (float) velocity * 0.007874016f * 0.75f + 0.25f;
    targetNote = (float) note;

    if (envStage == Idle)
    {
        glideNote = (float) note;
        phase = 0.0f;
        velGain = g;
        retrigger();
    }
    else if (! heldBefore)
    {
        velGain = g;
        retrigger();
    }
    // else legato: only the pitch glides.
}

void Engine::returnToNote (int note) noexcept
{
    targetNote = (float) note;

    if (envStage == Idle)
    {
        // The held note's own velocity is not kept.
        glideNote = (float) note;
        phase = 0.0f;
        velGain = 0.85f;
        retrigger();
    }
}

void Engine::releaseNote() noexcept
{
    if (envStage != Idle)
        envStage = Release;
}

void Engine::setPitchWheel (int value) noexcept
{
    // Plus or minus two semitones.
    pitchBend = (float) (value - 8192) * 0.00012207031f * 2.0f;
}

void Engine::processChain (float* samples, int n) noexcept
{
    if (n <= 0)
        return;

    // Slot after slot over the whole block: each slot takes the previous slot's output and the slots
    // share no state, so this is the same as passing every sample through all 40 in turn.
    if (oversampler == nullptr)
    {
        for (auto& m : modules)
            m.processBlock (samples, n);
        return;
    }

    // The oversampler's buffers are sized for the block given to prepare(); a longer block is run in
    // pieces rather than overrunning them. The filters carry their state across the pieces.
    for (int start = 0; start < n; start += oversamplerBlockSize)
    {
        float* channel = samples + start;
        const int count = std::min (oversamplerBlockSize, n - start);
        juce::dsp::AudioBlock<float> block (&channel, 1, (size_t) count);

        auto up = oversampler->processSamplesUp (block);
        float* os = up.getChannelPointer (0);
        const int numUp = (int) up.getNumSamples();
        for (auto& m : modules)
            m.processBlock (os, numUp);

        oversampler->processSamplesDown (block);
    }
}

void Engine::updateTone (float t) noexcept
{
    // The coefficients depend on the cut-off alone, so they are worked out again only when it moves.
    if (t == svfTone)
        return;

    svfTone = t;
    const float fc = t < 20.0f ? 20.0f : std::min (t, (float) (0.49 * postRate));
    const float g = std::tan ((3.1415927f * fc) / (float) postRate);

    // Trapezoidal SVF low-pass; k = 1/Q with Q about 1.414, a slight resonance by design.
    const float k = 0.70710677f;
    svfA1 = 1.0f / ((g + k) * g + 1.0f);
    svfA2 = g * svfA1;
    svfA3 = g * svfA2;
}

namespace
{
// The output stage's filters and clip, on copies of the engine's coefficients and state.
struct OutputStage
{
    float a1, a2, a3;
    float ic1, ic2, dcX1, dcY1;

    float process (float x) noexcept
    {
        const float d = x - ic2;
        const float s1 = a1 * ic1 + a2 * d;
        const float s2 = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * s1 - ic1;
        ic2 = 2.0f * s2 - ic2;

        float y = s2 - dcX1 + 0.9995f * dcY1;
        dcX1 = s2;
        dcY1 = y;

        // tanh knee above 0.9: continuous value and slope, never beyond +-1.
        const float w = 1.0f - 0.9f;
        if (y > 0.9f)
            y = 0.9f + w * std::tanh ((y - 0.9f) / w);
        else if (y < -0.9f)
            y = -0.9f + w * std::tanh ((y + 0.9f) / w);
        return y;
    }
};
} // namespace

float Engine::postProcess (float x) noexcept
{
    float y = x;
    postProcessBlock (&y, 1);
    return y;
}

void Engine::postProcessBlock (float* samples, int n) noexcept
{
    // The state is held in a local copy over the block (the samples could otherwise alias it), and
    // once tone and level stand still the rest of the block needs no smoother steps or design checks.
    OutputStage stage { svfA1, svfA2, svfA3, svfIc1, svfIc2, dcX1, dcY1 };
    int i = 0;
    for (; i < n && (toneSmoother.isSmoothing() || levelSmoother.isSmoothing()); ++i)
    {
        updateTone (toneSmoother.getNextValue());
        stage.a1 = svfA1;
        stage.a2 = svfA2;
        stage.a3 = svfA3;
        const float y = stage.process (samples[i]);
        samples[i] = y * levelSmoother.getNextValue();
    }

    if (i < n)
    {
        updateTone (toneSmoother.getTargetValue());
        stage.a1 = svfA1;
        stage.a2 = svfA2;
        stage.a3 = svfA3;
        const float level = levelSmoother.getTargetValue();
        for (; i < n; ++i)
            samples[i] = stage.process (samples[i]) * level;
    }

    svfIc1 = stage.ic1;
    svfIc2 = stage.ic2;
    dcX1 = stage.dcX1;
    dcY1 = stage.dcY1;
}

} // namespace gravlok
