// The MIDI-learn manager on its own: routing table, value queue, learn sequence and the saved list.
// The timer is ticked by hand (timerCallback) so every step is deterministic; one test lets the real
// 16 ms timer do it through the message loop.
#include "HostHarness.h"
#include "MidiLearnManager.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{

juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

juce::MidiBuffer buffer (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& m : messages)
        midi.addEvent (m, position++);
    return midi;
}

// Records every value a parameter announces, in order, as the host would see them.
struct ValueRecorder : juce::AudioProcessorParameter::Listener
{
    std::vector<float> values;
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
};

class MidiLearnManagerTest : public ::testing::Test
{
protected:
    ZNGravlokAudioProcessor processor;
    MidiLearnManager& learn = processor.midiLearn;
    int callbacks = 0;

    void SetUp() override { learn.onLearnStateChanged = [this] { ++callbacks; }; }

    void restore (std::vector<MidiLearnManager::Mapping> list)
    {
        learn.mappings = std::move (list);
        learn.rebuildAtomicTable();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
    float plain (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Audio-thread pass of one block, then one timer tick.
    void route (std::initializer_list<juce::MidiMessage> messages)
    {
        learn.handleIncomingMidi (buffer (messages));
        learn.timerCallback();
    }

    // Listening -> caught -> tick -> Captured, for the given controller.
    void capture (int channel, int number)
    {
        learn.beginLearning();
        route ({ controller (channel, number, 1) });
        ASSERT_EQ (learn.learnState, MidiLearnManager::Captured);
    }

    juce::ValueTree savedList() { return processor.apvts.state.getChildWithName ("MIDI_MAPPINGS"); }
};

TEST_F (MidiLearnManagerTest, ControllerValuesAreQueuedAsValueOver127)
{
    restore ({ { 7, 1, "level" } });

    struct Case { int value; float queued; float plainLevel; };
    const Case cases[] = {
        { 127, 1.0f, 6.0f },        // top of the controller is the top of the range
        { 0, 0.0f, -24.0f },        // bottom likewise
        { 64, 64.0f / 127.0f, -8.9f }, // -24 + 30 * 0.5039 = -8.88, snapped to the 0.1 dB grid
    };
    for (const auto& c : cases)
    {
        learn.handleIncomingMidi (buffer ({ controller (1, 7, c.value) }));
        ASSERT_EQ (learn.changeFifo.getNumReady(), 1) << c.value;
        int s1, n1, s2, n2;
        learn.changeFifo.prepareToRead (1, s1, n1, s2, n2);
        EXPECT_EQ (learn.pendingChanges[(size_t) s1].value, c.queued) << c.value;
        EXPECT_EQ (learn.pendingChanges[(size_t) s1].parameter, &param ("level"));

        learn.timerCallback();
        EXPECT_EQ (learn.changeFifo.getNumReady(), 0);
        EXPECT_NEAR (plain ("level"), c.plainLevel, 1e-4f) << c.value;
    }
}

TEST_F (MidiLearnManagerTest, SwitchTurnsOnFrom64)
{
    restore ({ { 20, 1, "mod8_on" } });

    const std::pair<int, float> cases[] = { { 64, 1.0f }, { 63, 0.0f }, { 127, 1.0f }, { 0, 0.0f }, { 65, 1.0f } };
    for (const auto& [value, expected] : cases)
    {
        route ({ controller (1, 20, value) });
        EXPECT_EQ (plain ("mod8_on"), expected) << "value " << value;
    }
}

TEST_F (MidiLearnManagerTest, StatusNibbleSelectsTheChannel)
{
    // Each controller sits on a different channel and drives a different parameter.
    restore ({ { 7, 1, "tone" }, { 7, 16, "level" }, { 7, 6, "glide" } });

    struct Case { juce::uint8 status; const char* reached; };
    const Case cases[] = { { 0xB0, "tone" }, { 0xBF, "level" }, { 0xB5, "glide" } };
    for (const auto& c : cases)
    {
        const float before[] = { plain ("tone"), plain ("level"), plain ("glide") };
        route ({ juce::MidiMessage (c.status, 7, 127) });

        const char* ids[] = { "tone", "level", "glide" };
        for (int i = 0; i < 3; ++i)
        {
            const bool reached = juce::String (ids[i]) == c.reached;
            const float expected = reached ? param (ids[i]).convertFrom0to1 (1.0f) : before[i];
            EXPECT_EQ (plain (ids[i]), expected) << "status " << (int) c.status << " parameter " << ids[i];
        }
    }

    // Channel 2 is mapped nowhere.
    learn.handleIncomingMidi (buffer ({ controller (2, 7, 10) }));
    EXPECT_EQ (learn.changeFifo.getNumReady(), 0);
}

TEST_F (MidiLearnManagerTest, FullQueueDropsTheRestAndAppliesInOrder)
{
    restore ({ { 7, 1, "level" } });
    ValueRecorder recorder;
    param ("level").addListener (&recorder);

    juce::MidiBuffer midi;
    for (int i = 0; i < 600; ++i)
        midi.addEvent (controller (1, 7, i % 128), i);
    learn.handleIncomingMidi (midi);
    EXPECT_EQ (learn.changeFifo.getNumReady(), 511);

    learn.timerCallback();
    ASSERT_EQ (recorder.values.size(), 511u);
    for (int i = 0; i < 511; ++i)
        ASSERT_EQ (recorder.values[(size_t) i], (float) (i % 128) / 127.0f) << "entry " << i;

    // Once drained, the queue takes values again (wrapping around its end).
    recorder.values.clear();
    route ({ controller (1, 7, 5), controller (1, 7, 99) });
    EXPECT_EQ (recorder.values, (std::vector<float> { 5.0f / 127.0f, 99.0f / 127.0f }));

    param ("level").removeListener (&recorder);
}

TEST_F (MidiLearnManagerTest, ListeningCatchesOnlyTheFirstControllerAndShowsCapturedAtTheNextTick)
{
    restore ({ { 7, 1, "level" } });
    const float levelBefore = plain ("level");

    learn.beginLearning();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Listening);
    EXPECT_EQ (callbacks, 1);

    // A note first (not a controller), then the already-mapped CC 7, then another controller.
    learn.handleIncomingMidi (buffer ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                                        controller (1, 7, 127), controller (3, 20, 127) }));
    EXPECT_EQ (learn.learnState, MidiLearnManager::Listening) << "not before the tick";
    EXPECT_EQ (learn.changeFifo.getNumReady(), 0) << "nothing is routed while listening";

    // A later block does not replace the catch.
    learn.handleIncomingMidi (buffer ({ controller (5, 30, 1) }));

    learn.timerCallback();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Captured);
    EXPECT_EQ (learn.audioLearnState.load(), MidiLearnManager::Captured);
    EXPECT_EQ (learn.learnedController, 7);
    EXPECT_EQ (learn.learnedChannel, 1);
    EXPECT_EQ (callbacks, 2);
    EXPECT_EQ (plain ("level"), levelBefore);

    // Captured routes again.
    route ({ controller (1, 7, 127) });
    EXPECT_EQ (plain ("level"), 6.0f);

    learn.timerCallback();
    EXPECT_EQ (callbacks, 2) << "no change, no callback";
}

TEST_F (MidiLearnManagerTest, MapLearnedToRemovesConflictingMappings)
{
    restore ({ { 7, 1, "tone" }, { 5, 1, "glide" }, { 10, 2, "level" }, { 7, 2, "decay" } });
    capture (1, 7);

    learn.mapLearnedTo ("level");
    EXPECT_EQ (learn.learnState, MidiLearnManager::Mapped);
    EXPECT_EQ (learn.lastParamId, "level");
    EXPECT_EQ (callbacks, 3);

    ASSERT_EQ (learn.mappings.size(), 3u);
    const std::tuple<int, int, const char*> expected[] = { { 5, 1, "glide" }, { 7, 2, "decay" }, { 7, 1, "level" } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (learn.mappings[i].cc, std::get<0> (expected[i]));
        EXPECT_EQ (learn.mappings[i].ch, std::get<1> (expected[i]));
        EXPECT_EQ (learn.mappings[i].param, std::get<2> (expected[i]));
    }

    // Routing follows the new list; the same controller on channel 2 still drives its own parameter.
    EXPECT_EQ (learn.atomicTable[0][7].load(), &param ("level"));
    EXPECT_EQ (learn.atomicTable[1][10].load(), nullptr);
    EXPECT_EQ (learn.atomicTable[1][7].load(), &param ("decay"));

    // The tree carries the list, in order.
    const auto saved = savedList();
    ASSERT_TRUE (saved.isValid());
    ASSERT_EQ (saved.getNumChildren(), 3);
    EXPECT_EQ (saved.getChild (2).getType().toString(), "MAP");
    EXPECT_EQ ((int) saved.getChild (2)["cc"], 7);
    EXPECT_EQ ((int) saved.getChild (2)["ch"], 1);
    EXPECT_EQ (saved.getChild (2)["param"].toString(), "level");
    EXPECT_EQ (processor.apvts.state.getChild (processor.apvts.state.getNumChildren() - 1), saved);
}

// The list never holds more entries than there are channels and controllers, so a restore keeps
// whatever it saves. A list full of entries that route nothing gives up its oldest to a learned one.
TEST_F (MidiLearnManagerTest, MapLearnedToAFullListDropsTheOldest)
{
    std::vector<MidiLearnManager::Mapping> full;
    for (int i = 0; i < MidiLearnManager::kMaxMappings; ++i)
        full.push_back ({ i, 0, "tune" });
    restore (full);
    capture (1, 7);

    learn.mapLearnedTo ("level");
    ASSERT_EQ (learn.mappings.size(), (size_t) MidiLearnManager::kMaxMappings);
    EXPECT_EQ (learn.mappings.front().cc, 1);
    EXPECT_EQ (learn.mappings.back().param, "level");
    EXPECT_EQ (learn.atomicTable[0][7].load(), &param ("level"));
}

TEST_F (MidiLearnManagerTest, MapLearnedToNeedsACapturedController)
{
    learn.mapLearnedTo ("level"); // Idle
    learn.beginLearning();
    learn.mapLearnedTo ("level"); // Listening, nothing caught
    EXPECT_TRUE (learn.mappings.empty());

    route ({ controller (1, 7, 1) });
    learn.mapLearnedTo ({}); // Captured, but no parameter
    EXPECT_TRUE (learn.mappings.empty());
    EXPECT_EQ (learn.learnState, MidiLearnManager::Captured);

    learn.mapLearnedTo ("tone");
    learn.mapLearnedTo ("level"); // Mapped now: ignored
    ASSERT_EQ (learn.mappings.size(), 1u);
    EXPECT_EQ (learn.mappings[0].param, "tone");
}

TEST_F (MidiLearnManagerTest, UnusableMappingsStayListedAndRouteNothing)
{
    restore ({ { 7, 0, "level" }, { 7, 17, "level" }, { 128, 1, "level" }, { -1, 1, "level" },
               { 8, 1, "no_such_param" }, { 9, 1, "tone" }, { 9, 1, "glide" } });

    int routed = 0;
    for (auto& row : learn.atomicTable)
        for (auto& entry : row)
            routed += entry.load() != nullptr ? 1 : 0;
    EXPECT_EQ (routed, 1);
    EXPECT_EQ (learn.atomicTable[0][9].load(), &param ("glide")) << "the later of two equal pairs wins";

    learn.saveToState();
    EXPECT_EQ (savedList().getNumChildren(), 7);
    EXPECT_EQ (learn.mappings.size(), 7u);
}

TEST_F (MidiLearnManagerTest, ClearAllDuringListeningKeepsListeningAndSavesAnEmptyList)
{
    restore ({ { 7, 1, "level" } });
    learn.saveToState();
    learn.beginLearning();
    const int callbacksBefore = callbacks;

    learn.clearAllMappings();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Listening);
    EXPECT_EQ (learn.audioLearnState.load(), MidiLearnManager::Listening);
    EXPECT_EQ (callbacks, callbacksBefore);
    EXPECT_TRUE (learn.mappings.empty());
    EXPECT_EQ (learn.atomicTable[0][7].load(), nullptr);

    // Exactly one, empty, list in the tree however often it is saved.
    learn.saveToState();
    int lists = 0;
    for (const auto& child : processor.apvts.state)
        lists += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;
    EXPECT_EQ (lists, 1);
    EXPECT_EQ (savedList().getNumChildren(), 0);

    // Listening still catches.
    route ({ controller (2, 3, 0) });
    EXPECT_EQ (learn.learnState, MidiLearnManager::Captured);
    EXPECT_EQ (learn.learnedChannel, 2);
}

TEST_F (MidiLearnManagerTest, EndLearningReturnsToIdleAndForgetsACatch)
{
    learn.beginLearning();
    learn.handleIncomingMidi (buffer ({ controller (1, 7, 1) }));
    learn.endLearning();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Idle);
    EXPECT_EQ (callbacks, 2);

    learn.timerCallback();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Idle) << "a catch from before the end is not handed over";

    learn.onLearnStateChanged = nullptr;
    learn.beginLearning(); // no callback installed: the state still changes
    EXPECT_EQ (learn.learnState, MidiLearnManager::Listening);
    EXPECT_EQ (learn.learnedController, -1);
}

// The real timer, driven by the message loop as in a host.
TEST_F (MidiLearnManagerTest, TimerAppliesQueuedValuesAndAdvancesLearning)
{
    auto pumpUntil = [] (auto&& done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            gravlok::test::pumpMessages (MidiLearnManager::kTimerIntervalMs);
        return done();
    };

    learn.beginLearning();
    learn.handleIncomingMidi (buffer ({ controller (4, 21, 90) }));
    ASSERT_TRUE (pumpUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    learn.mapLearnedTo ("pitch_amt");

    learn.handleIncomingMidi (buffer ({ controller (4, 21, 127) }));
    EXPECT_TRUE (pumpUntil ([&] { return plain ("pitch_amt") == 48.0f; }));
}

} // namespace
