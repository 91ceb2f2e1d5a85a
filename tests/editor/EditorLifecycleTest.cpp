/*
 * Checks that editors can be built and torn down again and again while audio keeps running. A
 * Player thread feeds blocks with note-on and note-off events to the processor while holding its
 * callback lock. Meanwhile the main thread opens an editor, pumps messages so the editor's timers
 * fire, and then destroys it. The first test builds the editor directly and checks that it
 * withdraws the MIDI-learn callback and leaves no desktop components. The second goes through the
 * loaded bundle using the host-style createEditorIfNeeded and editorBeingDeleted sequence.
 */
#include "EditorTestAccess.h"
#include "HostHarness.h"

#include <atomic>
#include <thread>

namespace
{
// Plays notes through a processor on its own thread, as a host's audio thread would.
struct Player
{
    explicit Player (juce::AudioProcessor& p) : processor (p)
    {
        // The lambda captures this, so a Player must stay where it was built. The destructor joins
        // the thread before any member is destroyed.
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            int block = 0;
            while (! stop.load())
            {
                juce::MidiBuffer midi;
                // The cycle is 40 blocks long: note 36 turns on at block 0 and off at block 30, so
                // notes start and end while editors come and go.
                if (block % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
                if (block % 40 == 30)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
                buffer.clear();
                {
                    // processBlock runs under the processor's callback lock, so it never overlaps
                    // other code that takes the same lock.
                    const juce::ScopedLock lock (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
                ++block;
                blocks.store (block);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    ~Player()
    {
        // The flag is set before join because the loop checks nothing else, so without it join
        // would wait forever.
        stop.store (true);
        thread.join();
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (EditorLifecycle, OpeningAndClosingWhilePlayingLeavesNothingBehind)
{
    ZNGravlokAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    Player player (processor);

    int stale = 0;
    for (int round = 0; round < 25; ++round)
    {
        // A callback a previous editor might have left installed must be withdrawn on close.
        processor.midiLearn.onLearnStateChanged = [&stale] { ++stale; };
        {
            ZNGravlokAudioProcessorEditor editor (processor);
            // Each round waits 20, 40 or 60 pump cycles, repeating in turn.
            gravlok::test::pumpMessages (20 + round % 3 * 20); // let the 50 ms and 33 ms timers run
        }
        EXPECT_FALSE ((bool) processor.midiLearn.onLearnStateChanged) << "round " << round;
    }

    // Timers of closed editors would fire into freed memory here.
    gravlok::test::pumpMessages (200);
    EXPECT_GT (player.blocks.load(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST (EditorLifecycle, HostedEditorOpensAndClosesRepeatedlyWhilePlaying)
{
    auto instance = gravlok::test::loadBundle (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    Player player (*instance);

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        gravlok::test::pumpMessages (60);
        // The instance is told about the editor before the editor is freed, in the same order a
        // host uses.
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        gravlok::test::pumpMessages (10);
    }
    gravlok::test::pumpMessages (150);
    EXPECT_GT (player.blocks.load(), 0);
}
