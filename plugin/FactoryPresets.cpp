/*
 * Builds the factory program list once from per-category recipes. factoryPresets() calls
 * detail::make for every category and index; make() picks a tune and a step value from the index
 * and appends parameter pairs; mod() appends the three pairs that switch an effect slot on. Names
 * come from presetCategories(), so its order must match the recipe numbers in make().
 */
#include "FactoryPresets.h"

namespace gravlok
{

const juce::StringArray& presetCategories()
{
    static const juce::StringArray cats { "Essentials", "Trap", "Punch", "Sub Bass", "Growl",
                                          "Distorted", "Knock", "Lo-Fi", "Boom", "Classic" };
    return cats;
}

const std::vector<Preset>& factoryPresets()
{
    // A function-local static initialised by an immediately called lambda: C++ runs it once, on
    // the first call, and blocks concurrent callers until it finishes.
    static const std::vector<Preset> presets = []
    {
        constexpr int numCategories = 10, perCategory = 25;
        std::vector<Preset> list;
        // Reserving all 250 up front means the pushes never reallocate.
        list.reserve (numCategories * perCategory);
        for (int category = 0; category < numCategories; ++category)
            for (int index = 0; index < perCategory; ++index)
                list.push_back (detail::make (category, index));
        return list;
    }();
    return presets;
}

namespace detail
{

void mod (std::vector<std::pair<juce::String, float>>& list, int slot, float a, float b)
{
    // Slot 10 yields mod10_on = 1, then mod10_a and mod10_b, in that order.
    const juce::String prefix = "mod" + juce::String (slot);
    list.emplace_back (prefix + "_on", 1.0f);
    list.emplace_back (prefix + "_a", a);
    list.emplace_back (prefix + "_b", b);
}

Preset make (int category, int index)
{
    // Index 17 gives q = 3 and r = 2, so the tune is -2 semitones and v is 0.75; index 24 gives q
    // = 4 and r = 4, tune 5 and v 1.
    const int q = index / 5;
    const int r = index - 5 * q;
    const float t = tuneOf[r];
    // v steps 0, 0.25 .. 1 over blocks of five programs; every term below is a + (b * v) in float.
    const float v = (float) q * 0.25f;

    Preset preset;
    // This first program carries no pairs at all, so it is the parameter defaults alone, tune
    // included.
    if (category == 0 && index == 0)
    {
        preset.name = "Init 808";
        return preset;
    }

    auto& p = preset.params;
    auto add = [&p] (const char* id, float value) { p.emplace_back (id, value); };
    // Tune is the first pair of every other program.
    add ("tune", t);

    switch (category)
    {
        case 0: // Essentials
            // At v = 0.75 the decay is 400 + 675 = 1075.
            add ("decay", 400.0f + 900.0f * v);
            add ("pitch_amt", 18.0f + 12.0f * v);
            add ("click", 15.0f + 25.0f * v);
            mod (p, 10, 15.0f + 25.0f * v, 100.0f);
            break;

        case 1: // Trap
            add ("decay", 900.0f + 900.0f * v);
            add ("release", 250.0f + 200.0f * v);
            add ("pitch_amt", 14.0f + 10.0f * v);
            add ("pitch_time", 60.0f + 40.0f * v);
            add ("click", 10.0f + 20.0f * v);
            // Tone falls as v rises: 9000 at v = 0, 6000 at v = 1.
            add ("tone", 9000.0f - 3000.0f * v);
            mod (p, 8, 30.0f + 25.0f * v, 100.0f);
            mod (p, 10, 20.0f, 100.0f);
            break;

        case 2: // Punch
            add ("decay", 160.0f + 220.0f * v);
            add ("release", 90.0f + 80.0f * v);
            add ("pitch_amt", 26.0f + 14.0f * v);
            add ("pitch_time", 28.0f + 18.0f * v);
            add ("click", 40.0f + 35.0f * v);
            mod (p, 10, 25.0f + 15.0f * v, 100.0f);
            mod (p, 27, 60.0f + 25.0f * v, 45.0f);
            break;

        case 3: // Sub Bass
            add ("sustain", 75.0f + 20.0f * v);
            add ("decay", 1200.0f + 700.0f * v);
            add ("release", 350.0f + 250.0f * v);
            add ("pitch_amt", 5.0f + 6.0f * v);
            add ("pitch_time", 90.0f + 60.0f * v);
            // Click is exactly 0 for the first five Sub Bass programs, where v is 0.
            add ("click", 12.0f * v);
            add ("tone", 3200.0f + 2500.0f * v);
            mod (p, 6, 45.0f, 40.0f + 25.0f * v);
            break;

        case 4: // Growl
            add ("sustain", 60.0f + 25.0f * v);
            add ("decay", 700.0f + 500.0f * v);
            add ("glide", 40.0f + 80.0f * v);
            add ("tone", 5200.0f + 2400.0f * v);
            mod (p, 12, 25.0f + 30.0f * v, 45.0f + 25.0f * v);
            mod (p, 14, 20.0f + 30.0f * v, 35.0f + 20.0f * v);
            break;

        case 5: // Distorted
            add ("decay", 700.0f + 700.0f * v);
            add ("sustain", 10.0f);
            add ("tone", 6200.0f + 2200.0f * v);
            add ("level", -2.0f);
            mod (p, 8, 45.0f + 25.0f * v, 100.0f);
            mod (p, 11, 30.0f + 30.0f * v, 80.0f);
            mod (p, 18, 20.0f + 30.0f * v, 100.0f);
            break;

        case 6: // Knock
            add ("decay", 350.0f + 350.0f * v);
            add ("pitch_amt", 30.0f + 12.0f * v);
            add ("pitch_time", 22.0f + 20.0f * v);
            add ("click", 30.0f + 30.0f * v);
            mod (p, 3, 40.0f + 20.0f * v, 55.0f);
            mod (p, 10, 30.0f, 100.0f);
            mod (p, 27, 65.0f + 20.0f * v, 50.0f);
            break;

        case 7: // Lo-Fi
            add ("decay", 500.0f + 600.0f * v);
            add ("tone", 7000.0f - 2600.0f * v);
            mod (p, 16, 25.0f + 35.0f * v, 55.0f + 25.0f * v);
            mod (p, 17, 15.0f + 30.0f * v, 45.0f + 25.0f * v);
            mod (p, 10, 20.0f, 100.0f);
            break;

        case 8: // Boom
            add ("decay", 1400.0f + 500.0f * v);
            add ("release", 350.0f + 150.0f * v);
            add ("pitch_amt", 26.0f + 14.0f * v);
            add ("pitch_time", 130.0f + 90.0f * v);
            add ("click", 8.0f + 10.0f * v);
            mod (p, 7, 30.0f + 25.0f * v, 50.0f);
            mod (p, 8, 25.0f + 15.0f * v, 100.0f);
            break;

        default: // Classic
            add ("decay", 500.0f + 500.0f * v);
            add ("pitch_amt", 20.0f);
            add ("click", 18.0f + 12.0f * v);
            // Low Punch's knob A cycles with a period of six, out of step with v's blocks of five.
            mod (p, 4, 30.0f + (float) (12 * (index % 6)), 62.0f + 20.0f * v);
            mod (p, 9, 25.0f + 20.0f * v, 100.0f);
            mod (p, 25, 40.0f + 20.0f * v, 25.0f);
            break;
    }

    // paddedLeft pads the one-based number to two digits: category 1, index 4 is named Trap 05.
    preset.name = presetCategories()[category] + " " + juce::String (index + 1).paddedLeft ('0', 2);
    return preset;
}

} // namespace detail
} // namespace gravlok
