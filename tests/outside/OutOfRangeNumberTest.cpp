// Numbers past every range in a saved state, a preset file and a mapping. The framework's own
// readers overflow on them (undefined behaviour, or the wrong end of the range); this program also
// runs under UndefinedBehaviorSanitizer. Each number must read as the end of the range it means.

#include "FeatureTestAccess.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace gravlok::test;

namespace
{
void restoreText (ZNGravlokAudioProcessor& p, const juce::String& xml)
{
    const auto blob = stateBlob (xml.toStdString());
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

float plain (ZNGravlokAudioProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

void setPlain (ZNGravlokAudioProcessor& p, const juce::String& id, float v)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

const juce::String zeros400 = juce::String::repeatedString ("0", 400);
} // namespace

TEST (NumberText, ReadsTheEndOfTheRangeANumberMeans)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        juce::String text;
        double expected;
    } cases[] = {
        { "36.29999923706055", 36.29999923706055 },
        { "  -24.0", -24.0 },
        { "+1.5e3 ms", 1500.0 },
        { ".5", 0.5 },
        { "7.", 7.0 },
        { "1e", 1.0 },
        { "2e+", 2.0 },
        { "0x10", 0.0 },
        { "kick", 0.0 },
        { "-", 0.0 },
        { "", 0.0 },
        { "1e99999999999", inf },
        { "-1e99999999999", -inf },
        { "1e2147483648", inf },
        { "1e-2147483649", 0.0 },
        { "5e-2147483649", 0.0 },
        { "-5e-99999999999999999999999", 0.0 },
        { "0e99999999999", 0.0 },
        { "1e309", inf },
        { "-1e309", -inf },
        { "1e-400", 0.0 },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "4.9406564584124654e-324", 4.9406564584124654e-324 },
        { "1" + zeros400, inf },
        { "0." + zeros400 + "1", 0.0 },
        { "0." + zeros400 + "1e405", 1.0e4 },
        { "1" + zeros400 + "e-400", 1.0 },
        { "-INF", -inf },
        { "Infinity", inf },
    };
    for (const auto& c : cases)
        EXPECT_EQ (gravlok::doubleFromText (c.text), c.expected) << c.text;
    EXPECT_TRUE (std::isnan (gravlok::doubleFromText ("NaN")));

    const struct
    {
        juce::String text;
        int value;
        bool inRange;
    } whole[] = {
        { "42", 42, true },
        { " -7x", -7, true },
        { "+5", 0, true }, // as the framework reads whole numbers
        { "2147483647", 2147483647, true },
        { "-2147483648", std::numeric_limits<int>::min(), true },
        { "2147483648", 2147483647, false },
        { "-2147483649", std::numeric_limits<int>::min(), false },
        { "4294967297", 2147483647, false },
        { "-99999999999999999999999999", std::numeric_limits<int>::min(), false },
    };
    for (const auto& c : whole)
    {
        const auto n = gravlok::intFromText (c.text);
        EXPECT_EQ (n.value, c.value) << c.text;
        EXPECT_EQ (n.inRange, c.inRange) << c.text;
    }
}

// The same numbers as a state's PARAM value, a preset file's root attribute and a preset file's
// PARAM child: each lands on the end of the parameter's range it means.
TEST (OutOfRangeNumbers, ParameterValuesLandOnTheEndTheyMean)
{
    const struct
    {
        const char* id;
        juce::String text;
        float expected;
    } cases[] = {
        { "level", "1e99999999999", 6.0f },
        { "level", "-1e99999999999", -24.0f },
        { "level", "1e-2147483649", 0.0f },
        { "glide", "1e2147483648", 1000.0f },
        { "glide", "5e-2147483649", 0.0f },
        { "tune", "-99999999999999999999e99999999999999999999", -24.0f },
        { "decay", "1" + zeros400, 2000.0f },
        { "decay", "-1" + zeros400, 20.0f },
        { "sustain", "0." + zeros400 + "1", 0.0f },
        { "sustain", "0e99999999999", 0.0f },
        { "tone", "1e309", 18000.0f },
    };

    TempFolder docs;
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.id) + "=\"" + c.text.substring (0, 60) + "\"";
        SCOPED_TRACE (what.toStdString());
        // Every parameter of the table away from the end it should land on.
        const auto away = [] (ZNGravlokAudioProcessor& p)
        {
            for (const auto& [id, v] : { std::pair { "level", -3.0f }, { "glide", 500.0f }, { "tune", 5.0f },
                                         { "decay", 800.0f }, { "sustain", 40.0f }, { "tone", 900.0f } })
                setPlain (p, id, v);
        };

        ZNGravlokAudioProcessor restored;
        away (restored);
        restoreText (restored, "<PARAMETERS><PARAM id=\"" + juce::String (c.id) + "\" value=\"" + c.text + "\"/></PARAMETERS>");
        EXPECT_EQ (plain (restored, c.id), c.expected) << "state";
        expectFreshInstanceReadsBack (restored, "state " + what.toStdString());

        for (const auto& file : { "<PARAMS " + juce::String (c.id) + "=\"" + c.text + "\"/>",
                                  "<PARAMETERS><PARAM id=\"" + juce::String (c.id) + "\" value=\"" + c.text + "\"/></PARAMETERS>" })
        {
            ZNGravlokAudioProcessor loaded;
            away (loaded);
            PresetManager presets (loaded, docs.folder);
            const auto preset = docs / "numbers.gravlok";
            ASSERT_TRUE (preset.replaceWithText (file));
            ASSERT_TRUE (presets.loadFromFile (preset));
            EXPECT_EQ (plain (loaded, c.id), c.expected) << "preset file " << file.substring (0, 20);
            expectFreshInstanceReadsBack (loaded, "preset " + what.toStdString());
        }
    }
}

// A program index past the int range selects no program (it used to wrap round onto one), and a
// mapping whose controller or channel lies past the int range is dropped (it used to wrap round onto
// a real controller or channel). Numbers within the int range but outside the MIDI ranges stay in
// the list and route nothing, the channel -2147483648 included.
TEST (OutOfRangeNumbers, ProgramIndexAndMappingNumbers)
{
    for (const char* index : { "4294967296", "-4294967295", "99999999999999999999", "-99999999999999999999" })
    {
        ZNGravlokAudioProcessor p;
        p.setCurrentProgram (40);
        restoreText (p, "<PARAMETERS presetIndex=\"" + juce::String (index) + "\"/>");
        EXPECT_EQ (p.getCurrentProgram(), 40) << index;
        expectFreshInstanceReadsBack (p, index);
    }

    const struct
    {
        const char *cc, *ch;
        bool kept;
    } maps[] = {
        { "7", "1", true },
        { "8", "-2147483648", true },
        { "9", "2147483647", true },
        { "2147483647", "2", true },
        { "0", "2147483648", false },          // wrapped round to the int minimum
        { "4294967296", "1", false },          // wrapped round to controller 0
        { "1", "4294967297", false },          // wrapped round to channel 1
        { "-2147483649", "1", false },
        { "2", "-99999999999999999999999", false },
    };
    juce::String list;
    for (const auto& m : maps)
        list << "<MAP cc=\"" << m.cc << "\" ch=\"" << m.ch << "\" param=\"tune\"/>";

    ZNGravlokAudioProcessor p;
    restoreText (p, "<PARAMETERS><MIDI_MAPPINGS>" + list + "</MIDI_MAPPINGS></PARAMETERS>");
    std::vector<std::pair<int, int>> kept;
    for (const auto& m : p.midiLearn.mappings)
        kept.emplace_back (m.cc, m.ch);
    const std::vector<std::pair<int, int>> expected { { 7, 1 }, { 8, std::numeric_limits<int>::min() },
                                                      { 9, std::numeric_limits<int>::max() },
                                                      { std::numeric_limits<int>::max(), 2 } };
    EXPECT_EQ (kept, expected);

    // Only the one mapping within the MIDI ranges routes.
    int routed = 0;
    for (const auto& row : p.midiLearn.atomicTable)
        for (const auto& entry : row)
            routed += entry.load() != nullptr ? 1 : 0;
    EXPECT_EQ (routed, 1);
    EXPECT_NE (p.midiLearn.atomicTable[0][7].load(), nullptr);
    expectFreshInstanceReadsBack (p, "mappings");
}
