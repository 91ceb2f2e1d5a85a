#pragma once

#include "Module.h"
#include "ModuleSpecs.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace gravlok
{

// The whole sound engine: one monophonic voice, the 40-slot chain run four times oversampled and the
// output stage. Plain class with public state; everything runs on the audio thread except prepare()
// and reset(), which the host never calls during processing. Only prepare() allocates.
class Engine
{
public:
    // One slot's part of the snapshot; knobs 0..1.
    struct ModParams
    {
        bool on = false;
        float a = 0.5f;
        float b = 0.5f;
    };

    // The per-block parameter snapshot, in engine units.
    struct Params
    {
        float tune = 0.0f;         // semitones
        float fine = 0.0f;         // cents
        float glide = 0.0f;        // ms
        float pitch_amt = 24.0f;   // semitones
        float pitch_time = 60.0f;  // ms
        float attack = 2.0f;       // ms
        float decay = 500.0f;      // ms
        float sustain = 0.0f;      // 0..1
        float release = 200.0f;    // ms
        float tone = 12000.0f;     // Hz
        float click = 0.2f;        // 0..1
        float level = 0.0f;        // dB
        std::array<ModParams, kNumModules> mod {};
    };

    // Amplitude envelope stage, stored as an int. Decay doubles as sustain.
    enum EnvStage
    {
        Idle = 0,
        Attack = 1,
        Decay = 2,
        Release = 3
    };

    Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    void setParams (const Params& p) noexcept;
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset() noexcept;

    // Delay of the oversampled chain in host samples: the same for every rate and block size.
    // Allocates (it designs the filters); not for the audio thread.
    static int latencySamples();

    // Voice, one call per host sample.
    float renderSample() noexcept;
    // renderSample() for each of n host samples in turn.
    void renderBlock (float* out, int n) noexcept;
    // The step both of them take, inlined into each.
    float renderStep() noexcept;
    void noteOn (int note, int velocity, bool heldBefore) noexcept;
    void returnToNote (int note) noexcept;
    void releaseNote() noexcept;
    void setPitchWheel (int value) noexcept;
    void retrigger() noexcept;

    // The 40 slots at four times the rate, in place on channel 0.
    void processChain (float* samples, int n) noexcept;

    // Tone, DC blocker, soft clip and level for one host-rate sample.
    float postProcess (float x) noexcept;

    // postProcess() on each of n host-rate samples in place.
    void postProcessBlock (float* samples, int n) noexcept;

    // Designs the tone filter for the cut-off t unless it already is.
    void updateTone (float t) noexcept;

    double sampleRate = 44100.0;
    float clickDecay = 0.004f;
    Params params;
    float phase = 0.0f;
    float glideNote = 60.0f;
    float targetNote = 60.0f;
    float pitchEnv = 0.0f;
    // The pitch the oscillator frequency was computed for, and that frequency in hertz.
    float oscPitch = std::numeric_limits<float>::quiet_NaN();
    float oscFrequency = 0.0f;
    float pitchCoef = 0.05f;
    float glideCoef = 1.0f;
    float velGain = 1.0f;
    float pitchBend = 0.0f;
    float clickLevel = 0.0f;
    float clickPrev = 0.0f;
    std::uint32_t noiseState = 0x2545F491u;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;
    double envRate = 44100.0;
    int envStage = Idle;
    float env = 0.0f;
    float sustain = 0.0f;
    float attackCoef = 0.5f;
    float decayCoef = 0.01f;
    float releaseCoef = 0.05f;
    double postRate = 44100.0;
    float svfA1 = 0.0f, svfA2 = 0.0f, svfA3 = 0.0f;
    float svfTone = std::numeric_limits<float>::quiet_NaN(); // the cut-off svfA1..3 were computed for
    float svfIc1 = 0.0f, svfIc2 = 0.0f;
    std::array<Module, kNumModules> modules;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler; // destroyed before the slots
    juce::SmoothedValue<float> levelSmoother { 1.0f };
    juce::SmoothedValue<float> toneSmoother { 12000.0f };

    // Largest block the oversampler's buffers hold; longer blocks are run in pieces of this size.
    int oversamplerBlockSize = 0;
};

} // namespace gravlok
