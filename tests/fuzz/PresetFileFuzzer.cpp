// Feeds arbitrary bytes to the user-preset loader as the content of a chosen ".gravlok" file.
//
// Beyond not crashing (ASan and UBSan watch every access), a rejected file must change nothing
// (parameters, preset name, preset folder), an accepted one may only move parameters within their
// ranges, and the MIDI mappings are never touched either way.

#include "PluginProcessor.h"
#include "PresetManager.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
std::vector<float> values (ZNGravlokAudioProcessor& processor)
{
    std::vector<float> v;
    for (auto* parameter : processor.getParameters())
        v.push_back (parameter->getValue());
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The processor's timers need the framework's message manager for the whole run. It is never
    // destroyed: at exit the framework's list of objects to delete at shutdown, a static created
    // after it, would already be gone when its destructor walks that list.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    // One scratch folder per run, as the documents folder and the preset's home; removed at exit.
    struct ScratchFolder
    {
        ScratchFolder() { folder.createDirectory(); }
        ~ScratchFolder() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("gravlok-preset-fuzz", "", false);
    };
    static const ScratchFolder scratch;
    const auto& folder = scratch.folder;

    const auto file = folder.getChildFile ("input.gravlok");
    file.deleteFile();
    if (! file.appendData (data, size))
        return 0;

    ZNGravlokAudioProcessor processor;
    processor.midiLearn.mappings.push_back ({ 3, 4, "tune" });
    PresetManager presets (processor, folder);
    presets.presetDir = folder.getChildFile ("elsewhere");

    const auto before = values (processor);
    const bool loaded = presets.loadFromFile (file);

    for (float v : values (processor))
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            __builtin_trap();

    if (! loaded && (values (processor) != before || presets.currentName != "Default"
                     || presets.presetDir != folder.getChildFile ("elsewhere")
                     || processor.apvts.state.hasProperty ("presetName")))
        __builtin_trap();

    if (loaded && (presets.currentName != "input" || presets.presetDir != folder))
        __builtin_trap();

    if (processor.midiLearn.mappings.size() != 1 || processor.midiLearn.mappings[0].param != "tune")
        __builtin_trap();

    return 0;
}
