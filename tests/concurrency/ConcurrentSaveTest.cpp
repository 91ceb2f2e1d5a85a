// Hosts may save the state from a thread of their own (an autosave) while the message thread and the
// audio thread go on working. Built on its own so that it can run under ThreadSanitizer: any data race
// between the save and the rest is reported there as a failure.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kSaves = 300;

const char* const kLearnTargets[] = { "level", "tone", "decay", "mod3_on", "mod12_a" };

juce::MemoryBlock save (ZNGravlokAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (ConcurrentSave, SavesOnAHostThreadWhileParametersMoveAndMidiLearnMaps)
{
    ZNGravlokAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);

    std::atomic<bool> stop { false };
    std::atomic<int> nextController { 20 };

    // The audio thread: notes and, every block, one controller, which MIDI learn catches or routes.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; ! stop.load(); ++b)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 12, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, nextController.load(), b % 128), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + b % 12), 200);
            processor.processBlock (buffer, midi);
            std::this_thread::yield();
        }
    });

    // The host's own thread: saves, as fast as it can.
    std::vector<juce::MemoryBlock> blobs;
    std::atomic<bool> saving { true };
    std::thread host ([&] {
        for (int i = 0; i < kSaves; ++i)
            blobs.push_back (save (processor));
        saving = false;
    });

    // The message thread: the host and the editor move parameters, programs change, controllers are
    // learned and mappings cleared; the framework's and MIDI learn's timers run in between.
    auto& learn = processor.midiLearn;
    const auto& parameters = processor.getParameters();
    int round = 0, mapped = 0;
    while (saving.load())
    {
        for (int k = 0; k < 8; ++k)
        {
            auto* p = parameters[(round * 8 + k) % parameters.size()];
            p->setValueNotifyingHost (std::fmod (0.137f * (float) (round + k), 1.0f));
        }
        if (round % 25 == 0)
            processor.setCurrentProgram (round % processor.getNumPrograms());

        if (learn.learnState != MidiLearnManager::Listening && learn.learnState != MidiLearnManager::Captured)
        {
            nextController = 20 + round % 40;
            learn.beginLearning();
        }
        else if (learn.learnState == MidiLearnManager::Captured)
        {
            learn.mapLearnedTo (kLearnTargets[mapped++ % std::size (kLearnTargets)]);
            learn.endLearning();
        }
        if (round % 97 == 96)
            learn.clearAllMappings();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        ++round;
    }
    host.join();
    stop = true;
    audio.join();

    EXPECT_GT (mapped, 0) << "controllers were learned while saving";

    // Every blob is a whole state: restored into a fresh processor, it saves back byte for byte.
    ASSERT_EQ ((int) blobs.size(), kSaves);
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        ZNGravlokAudioProcessor restored;
        restored.setStateInformation (blobs[i].getData(), (int) blobs[i].getSize());
        EXPECT_EQ (save (restored), blobs[i]) << "blob " << i;
        auto xml = juce::AudioProcessor::getXmlFromBinary (blobs[i].getData(), (int) blobs[i].getSize());
        ASSERT_NE (xml, nullptr) << "blob " << i;
        EXPECT_EQ (xml->getNumChildElements(), 133) << "blob " << i << ": every parameter and one mapping list";
    }
}
