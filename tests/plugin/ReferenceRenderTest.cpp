// Reference renders: one fixed phrase (notes, legato, return to a held note, pitch bend, modulation
// wheel, retrigger during the release, a change of program or knobs halfway) through every factory
// program and through all 40 slots at fixed random knob settings, at 44.1, 48 and 96 kHz, compared
// bit for bit with recorded hashes of both output channels. A change that is meant to leave the
// sound alone, such as an optimisation, keeps every hash.
//
// After a deliberate change of the sound, record the table again with the whole suite:
//   GRAVLOK_RECORD_REFERENCE=$PWD/tests/plugin/ReferenceRenderHashes.inc \
//       build/tests/plugin_tests --gtest_filter='*ReferenceRender*'
// and rebuild; recording writes the table and passes.
#include "FactoryPresets.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace
{

struct RecordedHashes
{
    int caseIndex;
    std::uint64_t at44100, at48000, at96000;
};

const std::vector<RecordedHashes> kRecorded = {
#include "ReferenceRenderHashes.inc"
};

constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int kMaxBlock = 512;
constexpr int kNumPrograms = 250;

// Cases 0..249 play the factory program of that number and switch to the next program halfway;
// the cases after them switch every slot on at knob setting (case - 250) and draw new knobs halfway.
constexpr int kNumKnobSettings = 4;
constexpr int kNumCases = kNumPrograms + kNumKnobSettings;

// Uneven block sizes, repeated: the chain must sound the same however the host cuts the stream.
constexpr int kBlockSizes[] = { 512, 200, 512, 61, 512, 333, 1 };

struct PhraseEvent
{
    double time; // seconds
    enum Kind { NoteOn, NoteOff, Bend, Wheel, Change } kind;
    int value1 = 0;
    int value2 = 0;
};

constexpr double kPhraseSeconds = 1.0;
const PhraseEvent kPhrase[] = {
    { 0.00, PhraseEvent::NoteOn, 36, 110 },
    { 0.12, PhraseEvent::NoteOn, 43, 90 }, // legato: only the pitch glides
    { 0.20, PhraseEvent::Bend, 12288 },    // one semitone up
    { 0.26, PhraseEvent::NoteOff, 43 },    // back to the held note
    { 0.32, PhraseEvent::Wheel, 100 },
    { 0.40, PhraseEvent::Change },         // between blocks, as a host changes programs
    { 0.50, PhraseEvent::NoteOff, 36 },
    { 0.56, PhraseEvent::NoteOn, 31, 127 }, // retriggered from the release
    { 0.66, PhraseEvent::Bend, 8192 },
    { 0.66, PhraseEvent::Wheel, 0 },
    { 0.80, PhraseEvent::NoteOff, 31 },
};

void setPlain (ZNGravlokAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Every slot on; a third of the knobs at each end of their travel, where slots are most likely to
// misbehave, the rest anywhere. The generator's sequence is fixed by the standard.
void switchEverySlotOn (ZNGravlokAudioProcessor& processor, std::mt19937& generator)
{
    auto knob = [&generator]
    {
        switch (generator() % 3)
        {
            case 0: return 0.0f;
            case 1: return 100.0f;
            default: return (float) (generator() % 10001) * 0.01f;
        }
    };

    for (int slot = 0; slot < 40; ++slot)
    {
        setPlain (processor, gravlok::moduleParamId (slot, "_on"), 1.0f);
        setPlain (processor, gravlok::moduleParamId (slot, "_a"), knob());
        setPlain (processor, gravlok::moduleParamId (slot, "_b"), knob());
    }
}

std::uint64_t fnv1a (std::uint64_t hash, const float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

// The hash of the whole phrase: block by block, channel 0's samples and then channel 1's. The
// processor copies channel 0 to channel 1; hashing both catches a second channel that stops getting
// the copy.
std::uint64_t renderPhrase (int caseIndex, double rate)
{
    ZNGravlokAudioProcessor processor;
    std::mt19937 generator ((std::uint32_t) caseIndex);
    const bool everySlotOn = caseIndex >= kNumPrograms;
    processor.setCurrentProgram (everySlotOn ? 0 : caseIndex);
    if (everySlotOn)
        switchEverySlotOn (processor, generator);

    processor.setPlayConfigDetails (0, 2, rate, kMaxBlock);
    processor.prepareToPlay (rate, kMaxBlock);

    juce::AudioBuffer<float> buffer (2, kMaxBlock);
    juce::MidiBuffer midi;
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const int total = (int) (kPhraseSeconds * rate);
    size_t nextEvent = 0;
    int blockIndex = 0;

    for (int start = 0; start < total; ++blockIndex)
    {
        const int n = std::min (kBlockSizes[(size_t) blockIndex % std::size (kBlockSizes)], total - start);
        midi.clear();

        for (; nextEvent < std::size (kPhrase); ++nextEvent)
        {
            const auto& e = kPhrase[nextEvent];
            const int position = (int) std::lround (e.time * rate) - start;
            if (position >= n)
                break;

            switch (e.kind)
            {
                case PhraseEvent::NoteOn: midi.addEvent (juce::MidiMessage::noteOn (1, e.value1, (juce::uint8) e.value2), position); break;
                case PhraseEvent::NoteOff: midi.addEvent (juce::MidiMessage::noteOff (1, e.value1), position); break;
                case PhraseEvent::Bend: midi.addEvent (juce::MidiMessage::pitchWheel (1, e.value1), position); break;
                case PhraseEvent::Wheel: midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, e.value1), position); break;
                case PhraseEvent::Change:
                    // Takes effect from the start of this block.
                    if (everySlotOn)
                        switchEverySlotOn (processor, generator);
                    else
                        processor.setCurrentProgram ((caseIndex + 1) % kNumPrograms);
                    break;
            }
        }

        buffer.setSize (2, n, false, false, true);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            hash = fnv1a (hash, buffer.getReadPointer (ch), n);
        start += n;
    }
    return hash;
}

std::string caseName (int caseIndex)
{
    if (caseIndex < kNumPrograms)
        return "program " + std::to_string (caseIndex) + " \"" + gravlok::factoryPresets()[(size_t) caseIndex].name.toStdString() + "\"";
    return "every slot on, knob setting " + std::to_string (caseIndex - kNumPrograms);
}

// Appends the rows of this run to the file named by the environment; the first row of the process
// starts the file afresh.
void record (const char* path, int caseIndex, const std::uint64_t (&hashes)[3])
{
    static std::mutex lock;
    static bool started = false;
    const std::lock_guard<std::mutex> guard (lock);

    std::FILE* file = std::fopen (path, started ? "a" : "w");
    ASSERT_NE (file, nullptr) << path;
    if (! started)
        std::fprintf (file, "// Recorded by ReferenceRenderTest: case, hashes of both channels at 44.1, 48 and 96 kHz.\n");
    started = true;
    std::fprintf (file, "{ %d, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull }, // %s\n", caseIndex,
                  hashes[0], hashes[1], hashes[2], caseName (caseIndex).c_str());
    std::fclose (file);
}

const RecordedHashes* recordedFor (int caseIndex)
{
    for (const auto& row : kRecorded)
        if (row.caseIndex == caseIndex)
            return &row;
    return nullptr;
}

// A group of consecutive cases, so ctest can run the groups side by side.
struct CaseGroup
{
    int first, end;
};

class ReferenceRender : public ::testing::TestWithParam<CaseGroup>
{
};

TEST_P (ReferenceRender, EveryCaseMatchesItsRecordedHashes)
{
    const char* recordPath = std::getenv ("GRAVLOK_RECORD_REFERENCE");

    for (int c = GetParam().first; c < GetParam().end; ++c)
    {
        std::uint64_t hashes[3];
        for (size_t r = 0; r < std::size (kRates); ++r)
            hashes[r] = renderPhrase (c, kRates[r]);

        if (recordPath != nullptr)
        {
            record (recordPath, c, hashes);
            continue;
        }

        const auto* row = recordedFor (c);
        ASSERT_NE (row, nullptr) << "no recorded hashes for " << caseName (c);
        EXPECT_EQ (hashes[0], row->at44100) << caseName (c) << " at 44100 Hz";
        EXPECT_EQ (hashes[1], row->at48000) << caseName (c) << " at 48000 Hz";
        EXPECT_EQ (hashes[2], row->at96000) << caseName (c) << " at 96000 Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ReferenceRender,
                          ::testing::Values (CaseGroup { 0, 50 }, CaseGroup { 50, 100 }, CaseGroup { 100, 150 },
                                             CaseGroup { 150, 200 }, CaseGroup { 200, 250 },
                                             CaseGroup { kNumPrograms, kNumCases }),
                          [] (const auto& info)
                          {
                              return info.param.first < kNumPrograms
                                         ? "Programs" + std::to_string (info.param.first) + "To" + std::to_string (info.param.end - 1)
                                         : std::string ("EverySlotOn");
                          });

} // namespace
