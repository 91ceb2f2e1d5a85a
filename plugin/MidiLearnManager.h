#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Learned MIDI controllers and their routing to parameters.
//
// The audio thread only reads the routing table and pushes (parameter, value) pairs into a
// single-producer single-consumer queue; the 16 ms timer on the message thread applies them with
// host notification, so no parameter is ever set from the audio thread. Everything except
// handleIncomingMidi runs on the message thread (or the thread of the state restore).
class MidiLearnManager : private juce::Timer
{
public:
    // Shared with the editor. The audio thread only tells Listening from the rest.
    enum LearnState : int
    {
        Idle = 0,
        Listening = 1,
        Captured = 2,
        Mapped = 3
    };

    struct Mapping
    {
        int cc = -1;         // controller number, 0..127 when usable
        int ch = -1;         // MIDI channel, 1..16 when usable
        juce::String param;  // parameter identifier
    };

    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float value = 0.0f; // normalised, controller value / 127
    };

    static constexpr int kNumChannels = 16;
    static constexpr int kNumControllers = 128;
    // No more mappings than channels and controllers are ever held: no more can route.
    static constexpr int kMaxMappings = kNumChannels * kNumControllers;
    // A mapping's parameter text is kept to this many characters; the longest identifier has 10.
    static constexpr int kMaxParamIdLength = 16;
    // One slot of the ring always stays free, so at most 511 values wait between two ticks.
    static constexpr int kQueueCapacity = 512;
    static constexpr int kTimerIntervalMs = 16;

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree);
    ~MidiLearnManager() override;

    // Audio thread, once per block before the block's MIDI is used elsewhere. Lock- and allocation-free.
    void handleIncomingMidi (const juce::MidiBuffer& midi) noexcept;

    // Message thread: applies queued values, then hands a captured controller over to the editor.
    void timerCallback() override;

    void rebuildAtomicTable();
    // Writes the mapping list into the live parameter tree (under treeLock), or into `root`, a tree
    // of the caller's such as the copy a state save is built from.
    void saveToState();
    void saveToState (juce::ValueTree root) const;

    // The entries of a mapping list that a restored state holds, kept as they are: numbers out of
    // range and unknown identifiers route nothing but are saved back. Any child element is an entry
    // and a missing number reads as -1; the identifier is made state text. An entry whose controller
    // or channel lies past the int range is dropped, as are entries past kMaxMappings.
    static std::vector<Mapping> mappingsFrom (const juce::XmlElement& list);

    void beginLearning();
    void mapLearnedTo (const juce::String& paramId);
    void endLearning();
    void clearAllMappings();

    // Installed by the editor; called on the message thread after every learn-state change.
    std::function<void()> onLearnStateChanged;

    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Mapping> mappings;

    // A host may save the state from a thread of its own while the message thread edits the mapping
    // list or the root of the parameter tree. Those edits, and the save's reading of both, hold this.
    // Never taken by the audio thread.
    juce::CriticalSection treeLock;

    // Indexed [channel - 1][controller]; null = not mapped. Read by the audio thread.
    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, kNumControllers>, kNumChannels> atomicTable;

    juce::AbstractFifo changeFifo { kQueueCapacity };
    std::array<PendingChange, kQueueCapacity> pendingChanges {};

    // Written by the audio thread while Listening: the pair first, `captured` last (release).
    std::atomic<bool> captured { false };
    std::atomic<int> capturedController { -1 };
    std::atomic<int> capturedChannel { -1 };

    // Every writer sets learnState first and audioLearnState second, to the same value.
    std::atomic<int> audioLearnState { Idle }; // read by the audio thread
    int learnState = Idle;                     // read by the timer and the editor

    juce::String lastParamId;
    int learnedController = -1;
    int learnedChannel = -1;

private:
    void setLearnState (LearnState newState);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnManager)
};
