/*
 * Builds the host parameter layout from two constant float tables, voice rows first and output
 * rows last, with three parameters per module slot between them, taken from moduleSpecs().
 * parameterIds lists the same identifiers in that same order and builds the list once, on its
 * first call. The two functions must therefore walk the tables and slots in matching order,
 * because the list is read as host order.
 */
#include "Parameters.h"
#include "ModuleSpecs.h"

namespace gravlok
{
namespace
{
juce::AudioParameterFloatAttributes unit (const juce::String& label)
{
    return juce::AudioParameterFloatAttributes().withLabel (label);
}

// One row of the voice and output tables, which makeFloat turns into a float parameter.
struct FloatRow
{
    const char* id;
    const char* name;
    float start, end, interval;
    float centre; // 0 = linear; otherwise the value that sits at normalised 0.5
    float def;
    const char* label;
};

// Glide's row spans 0 to 1000 ms with a centre of 120, so the knob's midpoint reads 120 ms rather
// than 500.
constexpr FloatRow kVoiceRows[] = {
    { "tune",       "Tune",         -24.0f,  24.0f, 1.0f,    0.0f,  0.0f,   "st" },
    { "fine",       "Fine",        -100.0f, 100.0f, 1.0f,    0.0f,  0.0f,   "ct" },
    { "glide",      "Glide",          0.0f, 1000.0f, 0.1f, 120.0f,  0.0f,   "ms" },
    { "pitch_amt",  "Pitch Amount",   0.0f,  48.0f, 0.1f,    0.0f, 24.0f,   "st" },
    { "pitch_time", "Pitch Time",     1.0f, 500.0f, 0.1f,   60.0f, 60.0f,   "ms" },
    { "attack",     "Attack",         0.1f, 100.0f, 0.1f,    5.0f,  2.0f,   "ms" },
    { "decay",      "Decay",         20.0f, 2000.0f, 1.0f, 400.0f, 500.0f,  "ms" },
    { "sustain",    "Sustain",        0.0f, 100.0f, 0.1f,    0.0f,  0.0f,   "%" },
    { "release",    "Release",        5.0f, 1500.0f, 1.0f, 200.0f, 200.0f,  "ms" },
};

constexpr FloatRow kOutputRows[] = {
    { "tone",  "Tone",  200.0f, 18000.0f, 1.0f, 2000.0f, 12000.0f, "Hz" },
    { "click", "Click",   0.0f,   100.0f, 0.1f,    0.0f,    20.0f, "%" },
    { "level", "Level", -24.0f,     6.0f, 0.1f,    0.0f,     0.0f, "dB" },
};

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const FloatRow& row)
{
    // A skew of 1 keeps the range linear. Only a positive centre replaces it.
    juce::NormalisableRange<float> range (row.start, row.end, row.interval, 1.0f);
    if (row.centre > 0.0f)
        range.setSkewForCentre (row.centre);
    // Every parameter identifier carries version hint 1.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { row.id, 1 }, row.name, range,
                                                        row.def, unit (row.label));
}
} // namespace

// The slot is used as passed and is zero-based here, so slot 0 with "_on" gives "mod0_on".
juce::String moduleParamId (int slot, const char* suffix)
{
    return "mod" + juce::String (slot) + suffix;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& row : kVoiceRows)
        layout.add (makeFloat (row));

    const auto& specs = moduleSpecs();
    for (int i = 0; i < kNumModules; ++i)
    {
        const auto& spec = specs[i];
        // The display name counts from one, so the slot whose identifier is "mod0_a" shows as "1
        // ...".
        const juce::String prefix = juce::String (i + 1) + " " + spec.name;
        // Module knobs are percentages in 0.1 steps. A spec default of 0.5 becomes 50 %.
        const juce::NormalisableRange<float> knob (0.0f, 100.0f, 0.1f, 1.0f);

        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { moduleParamId (i, "_on"), 1 },
                                                                prefix + " On", spec.defaultOn));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { moduleParamId (i, "_a"), 1 },
                                                                 prefix + " " + spec.labelA, knob,
                                                                 100.0f * spec.defaultA, unit ("%")));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { moduleParamId (i, "_b"), 1 },
                                                                 prefix + " " + spec.labelB, knob,
                                                                 100.0f * spec.defaultB, unit ("%")));
    }

    for (const auto& row : kOutputRows)
        layout.add (makeFloat (row));

    return layout;
}

const juce::StringArray& parameterIds()
{
    // A function-local static, so it is built on the first call only. Its order must match
    // createParameterLayout: voice rows, then on, a and b for each slot, then output rows.
    static const juce::StringArray ids = [] {
        juce::StringArray result;
        for (const auto& row : kVoiceRows)
            result.add (row.id);
        for (int i = 0; i < kNumModules; ++i)
            for (auto* suffix : { "_on", "_a", "_b" })
                result.add (moduleParamId (i, suffix));
        for (const auto& row : kOutputRows)
            result.add (row.id);
        return result;
    }();
    return ids;
}

} // namespace gravlok
