// Renders 10 s of audio at 48 kHz in 512-sample blocks through the processor and reports the CPU
// time per second of audio and the real-time factor (audio seconds rendered per CPU second).
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 10.0;

void render (benchmark::State& state, bool everySlotOn)
{
    ZNGravlokAudioProcessor processor;
    processor.setCurrentProgram (0);
    if (everySlotOn)
        for (int i = 0; i < 40; ++i)
            processor.apvts.getParameter (gravlok::moduleParamId (i, "_on"))->setValueNotifyingHost (1.0f);

    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer noteOn, none;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
    const int blocks = (int) (kSeconds * kRate) / kBlock;

    for (auto _ : state)
    {
        // The note is held for the whole run.
        processor.processBlock (buffer, noteOn);
        for (int b = 1; b < blocks; ++b)
            processor.processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
        state.PauseTiming();
        processor.processBlock (buffer, none);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        processor.processBlock (buffer, off);
        state.ResumeTiming();
    }

    const double audioSeconds = (double) blocks * kBlock / kRate;
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (audioSeconds * (double) state.iterations(),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);
}

void DefaultProgramNoteHeld (benchmark::State& state) { render (state, false); }
void EverySlotOn (benchmark::State& state) { render (state, true); }

BENCHMARK (DefaultProgramNoteHeld)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (EverySlotOn)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

int main (int argc, char** argv)
{
    // The processor's MIDI-learn timer needs the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
