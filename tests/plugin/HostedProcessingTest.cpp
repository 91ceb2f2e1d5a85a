// The built VST3 bundle played as a host plays it: MIDI in, audio out, through JUCE's VST3 hosting.
// That host sends controllers and pitch bend as the plug-in's MIDI-controller parameters, which reach
// the plug-in at the start of the block whatever their position; those events are placed on block
// boundaries here, and their sample accuracy is tested on the processor directly.
#include "HostHarness.h"
#include "MidiLearnManager.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Plain value to the host's normalised value, through the plug-in's own ranges.
float normalised (const juce::String& id, float plain)
{
    static ZNGravlokAudioProcessor reference;
    return reference.apvts.getParameter (id)->convertTo0to1 (plain);
}

void setPlain (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& id, float plain)
{
    auto* p = gravlok::test::findParameter (instance, name);
    ASSERT_NE (p, nullptr) << name;
    p->setValueNotifyingHost (normalised (id, plain));
}

// A steady tone: no click, full sustain, no pitch drop unless a test asks for one.
std::unique_ptr<juce::AudioPluginInstance> loadSteady()
{
    auto instance = gravlok::test::loadBundle (kRate, kBlock);
    if (instance == nullptr)
        return nullptr;
    setPlain (*instance, "Click", "click", 0.0f);
    setPlain (*instance, "Sustain", "sustain", 100.0f);
    setPlain (*instance, "Pitch Amount", "pitch_amt", 0.0f);
    gravlok::test::render (*instance, kBlock, kBlock); // the parameter changes reach the processor
    return instance;
}

// Rising zero crossings, linearly interpolated, in samples.
std::vector<double> risingCrossings (const float* x, int start, int end)
{
    std::vector<double> result;
    for (int i = juce::jmax (1, start); i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            result.push_back (i - 1 + (double) x[i - 1] / (double) (x[i - 1] - x[i]));
    return result;
}

double semitonesAbove (double frequency, int note)
{
    return 12.0 * std::log2 (frequency / (440.0 * std::pow (2.0, (note - 69) / 12.0)));
}

// Mean pitch over a window, from the first to the last rising crossing in it.
double windowPitch (const juce::AudioBuffer<float>& out, int start, int end, int note)
{
    const auto c = risingCrossings (out.getReadPointer (0), start, end);
    if (c.size() < 2)
        return std::nan ("");
    return semitonesAbove ((double) (c.size() - 1) * kRate / (c.back() - c.front()), note);
}

juce::MidiBuffer events (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
{
    juce::MidiBuffer midi;
    for (const auto& [message, position] : list)
        midi.addEvent (message, position);
    return midi;
}

class HostedProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = loadSteady();
        ASSERT_NE (instance, nullptr) << "bundle " << gravlok::test::bundleFile().getFullPathName();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedProcessingTest, NoteStartsPitchAmountAboveAndFallsToIt)
{
    struct Case { float amount; float timeMs; };
    const Case cases[] = { { 24.0f, 60.0f }, { 12.0f, 60.0f }, { 36.0f, 150.0f } };
    const int note = 45; // 110 Hz

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pitch amount " << c.amount << " st, time " << c.timeMs << " ms");
        auto hosted = loadSteady();
        ASSERT_NE (hosted, nullptr);
        setPlain (*hosted, "Pitch Amount", "pitch_amt", c.amount);
        setPlain (*hosted, "Pitch Time", "pitch_time", c.timeMs);
        gravlok::test::render (*hosted, kBlock, kBlock);

        const int length = (int) (kRate * 12.0 * c.timeMs * 0.001) + kBlock;
        const auto out = gravlok::test::render (*hosted, length, kBlock,
                                                events ({ { juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0 } }));
        const double latency = hosted->getLatencySamples();
        const auto crossings = risingCrossings (out.getReadPointer (0), 0, length);
        ASSERT_GT (crossings.size(), 20u);

        // Every period follows the exponential fall amount * exp(-t / time) within 0.2 st: the
        // window of one period averages a slightly curved trajectory.
        const double tau = c.timeMs * 0.001 * kRate;
        for (size_t i = 0; i + 1 < crossings.size(); ++i)
        {
            const double mid = 0.5 * (crossings[i] + crossings[i + 1]) - latency;
            const double measured = semitonesAbove (kRate / (crossings[i + 1] - crossings[i]), note);
            const double expected = c.amount * std::exp (-mid / tau);
            ASSERT_NEAR (measured, expected, 0.2) << "period at " << mid << " samples";
        }

        const double first = semitonesAbove (kRate / (crossings[1] - crossings[0]), note);
        EXPECT_GT (first, c.amount - 2.0) << "starts near the full amount above the note";
        EXPECT_NEAR (windowPitch (out, length - (int) (tau * 2.0), length, note), 0.0, 0.02) << "ends on the note";
    }
}

TEST_F (HostedProcessingTest, PitchBendMovesTwoSemitonesEachWay)
{
    struct Case { int wheel; double semitones; };
    const Case cases[] = { { 8192, 0.0 }, { 16383, 8191.0 / 4096.0 }, { 0, -2.0 }, { 4096, -1.0 }, { 12288, 1.0 } };
    const int note = 57;
    const int section = 47 * kBlock;

    juce::MidiBuffer midi = events ({ { juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0 } });
    for (size_t i = 0; i < std::size (cases); ++i)
        midi.addEvent (juce::MidiMessage::pitchWheel ((int) i % 16 + 1, cases[i].wheel), (int) i * section);

    const auto out = gravlok::test::render (*instance, (int) std::size (cases) * section, kBlock, midi);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Skip the first 50 ms of each section, where the filters still carry the previous pitch.
        const int start = (int) i * section + 2400;
        EXPECT_NEAR (windowPitch (out, start, (int) (i + 1) * section, note), cases[i].semitones, 0.01)
            << "wheel " << cases[i].wheel << " (on channel " << (int) i % 16 + 1 << ")";
    }
}

TEST_F (HostedProcessingTest, NotesSoundFromTheirSamplePosition)
{
    const auto noteAt = [] (int position)
    {
        return events ({ { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), position } });
    };
    const int length = 4 * kBlock;
    const auto reference = gravlok::test::render (*instance, length, kBlock, noteAt (0));
    ASSERT_GT (reference.getMagnitude (0, 0, length), 0.1f);

    // Inside a block, its last sample, the first of the next, and in a later block.
    for (int position : { 1, 300, kBlock - 1, kBlock, 700 })
    {
        auto hosted = loadSteady();
        ASSERT_NE (hosted, nullptr);
        const auto out = gravlok::test::render (*hosted, length, kBlock, noteAt (position));
        EXPECT_EQ (out.getMagnitude (0, 0, position), 0.0f) << "silent before the note at " << position;
        float worst = 0.0f;
        for (int i = 0; i + position < length; ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (0, i + position) - reference.getSample (0, i)));
        EXPECT_LT (worst, 1e-5f) << "the same note, delayed by exactly " << position << " samples";
    }
}

TEST_F (HostedProcessingTest, AllNotesOffReleasesTheVoice)
{
    for (int number : { 123, 120 })
    {
        SCOPED_TRACE (testing::Message() << "controller " << number);
        auto hosted = loadSteady();
        ASSERT_NE (hosted, nullptr);

        const int off = 47 * kBlock;
        const auto out = gravlok::test::render (*hosted, 72000, kBlock,
                                                events ({ { juce::MidiMessage::noteOn (1, 45, (juce::uint8) 127), 0 },
                                                          { juce::MidiMessage::noteOn (1, 52, (juce::uint8) 127), 100 },
                                                          { juce::MidiMessage::controllerEvent (3, number, 0), off } }));
        EXPECT_GT (out.getMagnitude (0, off - 4800, 4800), 0.3f) << "held notes sustain";
        // A 200 ms release: fading, not cut, 25 ms later; silent 400 ms later.
        const float fading = out.getMagnitude (0, off + 1200, 480);
        EXPECT_GT (fading, 0.1f);
        EXPECT_LT (fading, 0.9f * out.getMagnitude (0, off - 480, 480));
        EXPECT_LT (out.getMagnitude (0, off + 19200, 72000 - off - 19200), 1e-4f);
    }
}

TEST_F (HostedProcessingTest, StereoChannelsAreIdentical)
{
    const auto out = gravlok::test::render (*instance, 8 * kBlock, kBlock,
                                            events ({ { juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 17 },
                                                      { juce::MidiMessage::pitchWheel (1, 12000), 900 },
                                                      { juce::MidiMessage::noteOn (1, 48, (juce::uint8) 60), 1500 } }));
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "sample " << i;
}

TEST_F (HostedProcessingTest, MonoLayoutPlaysTheSameSignal)
{
    const auto midi = events ({ { juce::MidiMessage::noteOn (1, 43, (juce::uint8) 100), 5 } });
    const auto stereo = gravlok::test::render (*instance, 6 * kBlock, kBlock, midi);

    auto mono = gravlok::test::loadBundle (kRate, kBlock);
    ASSERT_NE (mono, nullptr);
    mono->releaseResources();
    auto layout = mono->getBusesLayout();
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (mono->setBusesLayout (layout));
    mono->prepareToPlay (kRate, kBlock);
    ASSERT_EQ (mono->getMainBusNumOutputChannels(), 1);

    setPlain (*mono, "Click", "click", 0.0f);
    setPlain (*mono, "Sustain", "sustain", 100.0f);
    setPlain (*mono, "Pitch Amount", "pitch_amt", 0.0f);
    gravlok::test::render (*mono, kBlock, kBlock, {}, 1);

    const auto out = gravlok::test::render (*mono, 6 * kBlock, kBlock, midi, 1);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), stereo.getSample (0, i)) << "sample " << i;
}

TEST_F (HostedProcessingTest, LearnedControllersReachTheirParameters)
{
    // Mappings reach a hosted instance through its state.
    ZNGravlokAudioProcessor source;
    source.midiLearn.mappings = { { 74, 3, "tone" }, { 21, 1, "mod8_on" }, { 1, 1, "mod8_b" } };
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    gravlok::test::restoreComponentState (*instance, blob);

    auto* tone = gravlok::test::findParameter (*instance, "Tone");
    auto* tubeOn = gravlok::test::findParameter (*instance, "9 Tube On");
    auto* tubeMix = gravlok::test::findParameter (*instance, "9 Tube Mix");
    ASSERT_TRUE (tone != nullptr && tubeOn != nullptr && tubeMix != nullptr);
    ASSERT_EQ (tubeOn->getValue(), 0.0f);

    gravlok::test::render (*instance, kBlock, kBlock,
                           events ({ { juce::MidiMessage::controllerEvent (3, 74, 0), 0 },
                                     { juce::MidiMessage::controllerEvent (1, 21, 64), 0 },
                                     { juce::MidiMessage::controllerEvent (1, 1, 0), 0 } }));
    auto applied = [&] { return tone->getValue() == 0.0f && tubeOn->getValue() > 0.5f && tubeMix->getValue() == 0.0f; };
    for (int i = 0; i < 50 && ! applied(); ++i)
        gravlok::test::pumpMessages (MidiLearnManager::kTimerIntervalMs);
    EXPECT_TRUE (applied()) << "the host sees the learned values";
}

TEST_F (HostedProcessingTest, ReportsTheOversamplerLatency)
{
    // The plug-in learns its latency while it is activated and tells the host asynchronously.
    for (int i = 0; i < 50 && instance->getLatencySamples() == 0; ++i)
        gravlok::test::pumpMessages (20);
    const int hosted = instance->getLatencySamples();
    EXPECT_GT (hosted, 0);

    // The same whole number whatever the rate and block size.
    for (auto [rate, block] : { std::pair { 44100.0, 256 }, { 48000.0, 512 }, { 96000.0, 1024 }, { 48000.0, 0 } })
    {
        ZNGravlokAudioProcessor direct;
        direct.setPlayConfigDetails (0, 2, rate, block);
        direct.prepareToPlay (rate, block);
        EXPECT_EQ (direct.getLatencySamples(), hosted) << rate << " Hz, block " << block;
    }
}

} // namespace

namespace
{
// A host reads the latency as soon as it has the plug-in, before any block: straight after its first
// prepare, with no message loop in between, and on a processor that was never prepared.
TEST (HostedLatency, KnownBeforeTheFirstActivation)
{
    ZNGravlokAudioProcessor prepared;
    prepared.setPlayConfigDetails (0, 2, 48000.0, 512);
    prepared.prepareToPlay (48000.0, 512);
    const int expected = prepared.getLatencySamples();
    ASSERT_GT (expected, 0);

    for (const double rate : { 44100.0, 96000.0 })
    {
        ZNGravlokAudioProcessor other;
        other.setPlayConfigDetails (0, 2, rate, 64);
        other.prepareToPlay (rate, 64);
        EXPECT_EQ (other.getLatencySamples(), expected) << rate << " Hz";
    }

    const ZNGravlokAudioProcessor fresh;
    EXPECT_EQ (fresh.getLatencySamples(), expected);

    auto instance = gravlok::test::loadBundle (44100.0, 256);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getLatencySamples(), expected);
}
} // namespace
