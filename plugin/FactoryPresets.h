#pragma once

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace gravlok
{

// One factory program: a name and the (parameter identifier, plain value) pairs it applies on top
// of the parameter defaults, in application order.
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> params;
};

// The ten category names; the position is the category number.
const juce::StringArray& presetCategories();

// All 250 factory programs, 25 per category in category order. Built on first use (thread-safe)
// and never changed afterwards, so any thread may read it without a lock.
const std::vector<Preset>& factoryPresets();

namespace detail
{
// Tune offsets in semitones, indexed by the program's index within its category mod 5.
constexpr float tuneOf[5] = { 0.0f, -5.0f, -2.0f, 3.0f, 5.0f };

// Builds program `index` (0..24) of `category` (0..9; anything else uses the last recipe).
Preset make (int category, int index);

// Switches effect slot `slot` on and sets its knobs A and B, in percent.
void mod (std::vector<std::pair<juce::String, float>>& list, int slot, float a, float b);
} // namespace detail

} // namespace gravlok
