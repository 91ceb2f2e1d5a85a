// Renders audio at 48 kHz in 512-sample blocks through the processor with one note held and reports
// the CPU time per second of audio and the real-time factor (audio seconds rendered per CPU second):
// the default program and every slot switched on for 10 s each, and every factory program for 2 s
// each, with the average over the bank and its slowest program.
#include "FactoryPresets.h"
#include "PluginProcessor.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::unique_ptr<ZNGravlokAudioProcessor> makeProcessor (int program, bool everySlotOn)
{
    auto processor = std::make_unique<ZNGravlokAudioProcessor>();
    processor->setCurrentProgram (program);
    if (everySlotOn)
        for (int i = 0; i < 40; ++i)
            processor->apvts.getParameter (gravlok::moduleParamId (i, "_on"))->setValueNotifyingHost (1.0f);

    processor->setPlayConfigDetails (0, 2, kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    return processor;
}

int blocksIn (double seconds) { return (int) (seconds * kRate) / kBlock; }

double audioSecondsOf (int blocks) { return (double) blocks * kBlock / kRate; }

// The note is struck in the first block and held for all the others.
void playHeldNote (ZNGravlokAudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer noteOn, none;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
    processor.processBlock (buffer, noteOn);
    for (int b = 1; b < blocks; ++b)
        processor.processBlock (buffer, none);
    benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
}

void releaseNote (ZNGravlokAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer none, off;
    processor.processBlock (buffer, none);
    off.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
    processor.processBlock (buffer, off);
}

void setRateCounters (benchmark::State& state, double audioSecondsPerIteration)
{
    const double audioSeconds = audioSecondsPerIteration * (double) state.iterations();
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void render (benchmark::State& state, bool everySlotOn)
{
    auto processor = makeProcessor (0, everySlotOn);
    juce::AudioBuffer<float> buffer (2, kBlock);
    const int blocks = blocksIn (10.0);

    for (auto _ : state)
    {
        playHeldNote (*processor, buffer, blocks);
        state.PauseTiming();
        releaseNote (*processor, buffer);
        state.ResumeTiming();
    }

    setRateCounters (state, audioSecondsOf (blocks));
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void DefaultProgramNoteHeld (benchmark::State& state) { render (state, false); }
void EverySlotOn (benchmark::State& state) { render (state, true); }

// Each program gets a fresh processor. A program's figure is the least CPU time of the iterations,
// which keeps a moment of load on a shared machine from naming the wrong slowest program.
void AllFactoryPrograms (benchmark::State& state)
{
    const auto& bank = gravlok::factoryPresets();
    const int blocks = blocksIn (2.0);
    std::vector<double> leastCpu (bank.size(), std::numeric_limits<double>::max());
    juce::AudioBuffer<float> buffer (2, kBlock);

    for (auto _ : state)
    {
        for (size_t p = 0; p < bank.size(); ++p)
        {
            state.PauseTiming();
            auto processor = makeProcessor ((int) p, false);
            state.ResumeTiming();

            const double start = threadCpuSeconds();
            playHeldNote (*processor, buffer, blocks);
            leastCpu[p] = std::min (leastCpu[p], threadCpuSeconds() - start);

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }
    }

    const double audioSeconds = audioSecondsOf (blocks);
    double sum = 0.0;
    size_t slowest = 0;
    for (size_t p = 0; p < bank.size(); ++p)
    {
        sum += leastCpu[p];
        if (leastCpu[p] > leastCpu[slowest])
            slowest = p;
    }

    setRateCounters (state, audioSeconds * (double) bank.size());
    state.counters["avg_ms_per_audio_s"] = 1000.0 * sum / ((double) bank.size() * audioSeconds);
    state.counters["slowest_ms_per_audio_s"] = 1000.0 * leastCpu[slowest] / audioSeconds;
    state.SetLabel ("slowest: " + bank[slowest].name.toStdString());
}

BENCHMARK (DefaultProgramNoteHeld)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (EverySlotOn)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (AllFactoryPrograms)->Unit (benchmark::kMillisecond)->Iterations (2);

} // namespace

int main (int argc, char** argv)
{
    const gravlok::test::TemporaryHome home; // as the tests do: nothing the framework writes reaches the real home
    // The processor's MIDI-learn timer needs the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
