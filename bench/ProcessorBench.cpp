// Renders audio at 48 kHz in 512-sample blocks through the processor and reports the CPU time per
// second of audio and the real-time factor (audio seconds rendered per CPU second): the default
// program and every slot switched on for 10 s each, and every factory program for 2 s each, with the
// average over the bank and its slowest program. Each is played two ways: one note held, which in the
// default program dies away and leaves most of the 10 s exactly silent (silence the processor skips
// cheaply), and a kick struck again every 250 ms, which keeps every program sounding.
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

enum class Playing
{
    NoteHeld, // struck in the first block and held for all the others
    Kick      // struck every 250 ms (eighths at 120 BPM) and released 125 ms after each strike
};

constexpr int kKickSpacing = (int) (0.25 * kRate);
constexpr int kKickLength = kKickSpacing / 2;
static_assert (kKickLength > kBlock, "at most one event per block");

// The events of the block that starts at sample `start`. The kick's strikes and releases fall at
// varying places inside the blocks (the spacing is not a multiple of the block size). A release
// before each strike lets it start the envelope again; a strike over a held note would only glide.
void addEventsOfBlock (juce::MidiBuffer& midi, Playing playing, int start)
{
    if (playing == Playing::NoteHeld)
    {
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
        return;
    }

    const int intoStep = start % kKickSpacing;
    const int toStrike = (kKickSpacing - intoStep) % kKickSpacing;
    const int toRelease = (kKickLength - intoStep + kKickSpacing) % kKickSpacing;
    if (toStrike < kBlock)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), toStrike);
    if (toRelease < kBlock)
        midi.addEvent (juce::MidiMessage::noteOff (1, 36), toRelease);
}

void play (ZNGravlokAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
           Playing playing, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        addEventsOfBlock (midi, playing, b * kBlock);
        processor.processBlock (buffer, midi);
    }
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

void render (benchmark::State& state, bool everySlotOn, Playing playing)
{
    auto processor = makeProcessor (0, everySlotOn);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const int blocks = blocksIn (10.0);

    for (auto _ : state)
    {
        play (*processor, buffer, midi, playing, blocks);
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

// Each program gets a fresh processor. A program's figure is the least CPU time of the iterations,
// which keeps a moment of load on a shared machine from naming the wrong slowest program.
void allFactoryPrograms (benchmark::State& state, Playing playing)
{
    const auto& bank = gravlok::factoryPresets();
    const int blocks = blocksIn (2.0);
    std::vector<double> leastCpu (bank.size(), std::numeric_limits<double>::max());
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (size_t p = 0; p < bank.size(); ++p)
        {
            state.PauseTiming();
            auto processor = makeProcessor ((int) p, false);
            state.ResumeTiming();

            const double start = threadCpuSeconds();
            play (*processor, buffer, midi, playing, blocks);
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

void DefaultProgramNoteHeld (benchmark::State& state) { render (state, false, Playing::NoteHeld); }
void EverySlotOnNoteHeld (benchmark::State& state) { render (state, true, Playing::NoteHeld); }
void AllFactoryProgramsNoteHeld (benchmark::State& state) { allFactoryPrograms (state, Playing::NoteHeld); }
void DefaultProgramKick (benchmark::State& state) { render (state, false, Playing::Kick); }
void EverySlotOnKick (benchmark::State& state) { render (state, true, Playing::Kick); }
void AllFactoryProgramsKick (benchmark::State& state) { allFactoryPrograms (state, Playing::Kick); }

BENCHMARK (DefaultProgramNoteHeld)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (EverySlotOnNoteHeld)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (AllFactoryProgramsNoteHeld)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (DefaultProgramKick)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (EverySlotOnKick)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (AllFactoryProgramsKick)->Unit (benchmark::kMillisecond)->Iterations (2);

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
