// Feeds arbitrary bytes to the processor's state restore, as a damaged project would.
//
// Beyond not crashing (ASan and UBSan watch every access), each input must leave the processor in a
// state that a fresh processor reads back: whatever was accepted saves, restores into a new instance
// and saves again to the same bytes, and no parameter ends up holding a non-finite value. (Restoring
// into the same processor would hide a save that its reader refuses: the refusal changes nothing.)

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
juce::MemoryBlock saveState (ZNGravlokAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The processor's timers need the framework's message manager. It stays up until the process
    // ends: shutting it down from a static destructor would run after the framework's own statics.
    [[maybe_unused]] static const bool juceReady = (juce::initialiseJuce_GUI(), true);

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    // A fresh processor per input keeps every run reproducible from its input alone.
    ZNGravlokAudioProcessor processor;
    processor.setStateInformation (data, (int) size);

    for (auto* parameter : processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            __builtin_trap();

    const auto first = saveState (processor);
    ZNGravlokAudioProcessor fresh;
    fresh.setStateInformation (first.getData(), (int) first.getSize());
    if (saveState (fresh) != first)
        __builtin_trap();

    return 0;
}
