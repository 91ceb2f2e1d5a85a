/*
 * Routes learned MIDI controllers to parameters across two threads. On the audio thread,
 * handleIncomingMidi either captures the first controller message while learning or looks the
 * message up in atomicTable and queues its value in pendingChanges. The message-thread timer
 * drains that queue into the parameters and turns a capture into learnedController and
 * learnedChannel. mapLearnedTo and clearAllMappings edit the mapping list under treeLock, then
 * rebuild the table and save the list into the parameter tree.
 */
#include "MidiLearnManager.h"

#include "NumberText.h"
#include "StateText.h"

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    // Before C++20 a default-constructed std::atomic holds no defined value, so every cell is set
    // to null explicitly.
    for (auto& row : atomicTable)
        for (auto& entry : row)
            entry.store (nullptr, std::memory_order_relaxed);

    // Started at construction, so routed values are applied whether or not learning ever runs.
    startTimer (kTimerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    // Stopped first, so no tick can run while the members are being destroyed.
    stopTimer();
}

void MidiLearnManager::handleIncomingMidi (const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
        return;

    // One reading for the whole block, so a block is either all capture or all routing.
    const bool listening = audioLearnState.load (std::memory_order_acquire) == Listening;

    // The raw bytes are read in place: copying a message out of the buffer could allocate.
    for (const auto event : midi)
    {
        const auto* data = event.data;
        // Status 0xB0..0xBF is a control change on any of the 16 channels; a message shorter than
        // status, controller and value is skipped.
        if (event.numBytes < 3 || (data[0] & 0xF0) != 0xB0)
            continue;

        const int channelIndex = data[0] & 0x0F;
        const int controller = data[1];

        if (listening)
        {
            // The first capture stays until the message thread clears the flag; controllers
            // arriving meanwhile are ignored.
            if (captured.load (std::memory_order_acquire))
                continue;

            capturedController.store (controller, std::memory_order_relaxed);
            // Stored one-based, 1..16, the form Mapping.ch uses.
            capturedChannel.store (channelIndex + 1, std::memory_order_relaxed);
            captured.store (true, std::memory_order_release);
            continue;
        }

        // data[1] is a raw byte and can reach 255, past the table's 128 columns.
        if (controller >= kNumControllers)
            continue;

        auto* parameter = atomicTable[(size_t) channelIndex][(size_t) controller].load (std::memory_order_acquire);
        if (parameter == nullptr)
            continue;

        int start1, size1, start2, size2;
        changeFifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            continue; // queue full: dropped without notice

        // 127 becomes 1.0 and 64 about 0.504. Only one slot was requested, so it lies in whichever
        // block is non-empty.
        pendingChanges[(size_t) (size1 > 0 ? start1 : start2)] = { parameter, (float) data[2] / 127.0f };
        changeFifo.finishedWrite (1);
    }
}

void MidiLearnManager::timerCallback()
{
    // Everything ready is taken in one pass; prepareToRead splits it into two blocks where the
    // ring wraps.
    const int ready = changeFifo.getNumReady();
    if (ready > 0)
    {
        int start1, size1, start2, size2;
        changeFifo.prepareToRead (ready, start1, size1, start2, size2);

        auto apply = [this] (int start, int size)
        {
            for (int i = start; i < start + size; ++i)
            {
                const auto& change = pendingChanges[(size_t) i];
                if (change.parameter == nullptr)
                    continue;
                // setValue changes the value; the second call then informs the parameter's
                // listeners.
                change.parameter->setValue (change.value);
                change.parameter->sendValueChangedMessageToListeners (change.value);
            }
        };
        apply (start1, size1);
        apply (start2, size2);
        changeFifo.finishedRead (size1 + size2);
    }

    if (learnState == Listening && captured.load (std::memory_order_acquire))
    {
        learnedController = capturedController.load (std::memory_order_relaxed);
        learnedChannel = capturedChannel.load (std::memory_order_relaxed);
        captured.store (false, std::memory_order_relaxed);
        setLearnState (Captured);
    }
}

void MidiLearnManager::rebuildAtomicTable()
{
    for (auto& row : atomicTable)
        for (auto& entry : row)
            entry.store (nullptr, std::memory_order_relaxed);

    for (const auto& mapping : mappings)
    {
        // ch 0 wraps to the largest unsigned value and fails the range test below; ch 1 becomes
        // row 0.
        const auto channelIndex = (unsigned int) mapping.ch - 1u; // unsigned: no overflow at the int minimum
        const auto controller = (unsigned int) mapping.cc;
        if (channelIndex >= (unsigned int) kNumChannels || controller >= (unsigned int) kNumControllers)
            continue;

        // An identifier the tree does not know leaves the cell null: the mapping stays in the list
        // but routes nothing.
        if (auto* parameter = apvts.getParameter (mapping.param))
            atomicTable[channelIndex][controller].store (parameter, std::memory_order_release);
    }
}

void MidiLearnManager::saveToState()
{
    const juce::ScopedLock lock (treeLock);
    saveToState (apvts.state);
}

void MidiLearnManager::saveToState (juce::ValueTree root) const
{
    if (! root.isValid())
        return;

    // Removing the old list first keeps a single MIDI_MAPPINGS child however often the state is
    // saved.
    root.removeChild (root.getChildWithName ("MIDI_MAPPINGS"), nullptr);

    juce::ValueTree list ("MIDI_MAPPINGS");
    for (const auto& mapping : mappings)
    {
        juce::ValueTree entry ("MAP");
        entry.setProperty ("cc", mapping.cc, nullptr);
        entry.setProperty ("ch", mapping.ch, nullptr);
        entry.setProperty ("param", mapping.param, nullptr);
        list.appendChild (entry, nullptr);
    }
    root.appendChild (list, nullptr);
}

std::vector<MidiLearnManager::Mapping> MidiLearnManager::mappingsFrom (const juce::XmlElement& list)
{
    auto number = [] (const juce::XmlElement& entry, const char* name) -> gravlok::WholeNumber
    {
        return entry.hasAttribute (name) ? gravlok::intFromText (entry.getStringAttribute (name))
                                         : gravlok::WholeNumber { -1, true };
    };

    std::vector<Mapping> result;
    for (auto* entry : list.getChildIterator())
    {
        if (entry->isTextElement())
            continue;
        // At most kMaxMappings (2048) entries are read; any further children are ignored.
        if ((int) result.size() == kMaxMappings)
            break;
        // A controller or channel past the int range has no value the list could keep and save back.
        const auto cc = number (*entry, "cc"), ch = number (*entry, "ch");
        if (! cc.inRange || ! ch.inRange)
            continue;
        result.push_back ({ cc.value, ch.value,
                            gravlok::toStateText (entry->getStringAttribute ("param"), kMaxParamIdLength) });
    }
    return result;
}

void MidiLearnManager::beginLearning()
{
    captured.store (false, std::memory_order_relaxed);
    learnedController = -1;
    learnedChannel = -1;
    setLearnState (Listening);
}

void MidiLearnManager::mapLearnedTo (const juce::String& paramId)
{
    // Needs a finished capture and a non-empty identifier; otherwise nothing changes.
    if (learnState != Captured || learnedController < 0 || paramId.isEmpty())
        return;

    const int cc = learnedController;
    const int ch = learnedChannel;
    {
        const juce::ScopedLock lock (treeLock);
        // A controller drives one parameter, and a parameter is driven by one controller.
        mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                        [&] (const Mapping& m)
                                        { return (m.cc == cc && m.ch == ch) || m.param == paramId; }),
                        mappings.end());
        // A restored list may be full of entries that route nothing; the oldest makes room.
        if ((int) mappings.size() >= kMaxMappings)
            mappings.erase (mappings.begin(), mappings.end() - (kMaxMappings - 1));
        mappings.push_back ({ cc, ch, paramId });
    }

    lastParamId = paramId;
    // The table is rebuilt before the save and the state change, so routing is already live when
    // the editor hears of Mapped.
    rebuildAtomicTable();
    saveToState();
    setLearnState (Mapped);
}

void MidiLearnManager::endLearning()
{
    captured.store (false, std::memory_order_relaxed);
    setLearnState (Idle);
}

void MidiLearnManager::clearAllMappings()
{
    {
        const juce::ScopedLock lock (treeLock);
        mappings.clear();
    }
    // Routing stops once the table is rebuilt; the empty list is then written to the tree.
    rebuildAtomicTable();
    saveToState();
}

void MidiLearnManager::setLearnState (LearnState newState)
{
    learnState = newState;
    audioLearnState.store (newState, std::memory_order_release);
    // Called synchronously on the calling thread, after both state fields hold the new value.
    if (onLearnStateChanged)
        onLearnStateChanged();
}
