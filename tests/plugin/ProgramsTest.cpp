#include "FactoryPresets.h"
#include "HostHarness.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>

namespace
{
constexpr int kBoom06 = 8 * 25 + 5;

float plainValue (ZNGravlokAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Normalised values of all parameters, in host order.
std::vector<float> normalisedValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

void setPlain (ZNGravlokAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Moves a handful of parameters away from their defaults, so a reset shows.
void scramble (ZNGravlokAudioProcessor& p)
{
    setPlain (p, "level", -7.5f);
    setPlain (p, "attack", 31.0f);
    setPlain (p, "mod20_on", 1.0f);
    setPlain (p, "mod39_b", 3.0f);
    setPlain (p, "release", 1200.0f);
}
} // namespace

TEST (Programs, NamesAndCount)
{
    ZNGravlokAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 250);
    EXPECT_EQ (p.getProgramName (0), "Init 808");
    EXPECT_EQ (p.getProgramName (3), "Essentials 04");
    EXPECT_EQ (p.getProgramName (249), "Classic 25");
    for (int bad : { -1, 250, INT_MIN, INT_MAX })
        EXPECT_EQ (p.getProgramName (bad), juce::String()) << bad;

    p.changeProgramName (3, "Renamed");
    EXPECT_EQ (p.getProgramName (3), "Essentials 04");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (Programs, SelectingResetsEverythingThenAppliesTheProgram)
{
    ZNGravlokAudioProcessor p;
    scramble (p);
    p.apvts.state.setProperty ("presetName", "My Kick", nullptr);

    p.setCurrentProgram (kBoom06);
    EXPECT_EQ (p.getCurrentProgram(), kBoom06);

    // Snapped to the parameter intervals: 387.5 -> 388, 36.25 -> 36.3, 28.75 -> 28.8.
    EXPECT_EQ (plainValue (p, "release"), 388.0f);
    EXPECT_NEAR (plainValue (p, "mod7_a"), 36.3f, 1.0e-4f);
    EXPECT_NEAR (plainValue (p, "mod8_a"), 28.8f, 1.0e-4f);
    EXPECT_EQ (plainValue (p, "decay"), 1525.0f);
    EXPECT_NEAR (plainValue (p, "pitch_time"), 152.5f, 1.0e-3f);
    EXPECT_EQ (plainValue (p, "mod7_on"), 1.0f);
    EXPECT_EQ (plainValue (p, "mod8_on"), 1.0f);

    // Everything the program doesn't name is back at its default.
    juce::StringArray named;
    for (const auto& [id, value] : gravlok::factoryPresets()[kBoom06].params)
        named.add (id);
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        if (! named.contains (ranged->paramID))
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    }

    // Programs change parameters only, not the user-preset name.
    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), "My Kick");
}

TEST (Programs, InitAndReapplyOverwriteEdits)
{
    ZNGravlokAudioProcessor p;
    ZNGravlokAudioProcessor fresh;

    p.setCurrentProgram (kBoom06);
    const auto boom = normalisedValues (p);
    scramble (p);
    p.setCurrentProgram (kBoom06); // the same index applies the program again
    EXPECT_EQ (normalisedValues (p), boom);

    scramble (p);
    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (normalisedValues (p), normalisedValues (fresh));
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    ZNGravlokAudioProcessor p;
    p.setCurrentProgram (7);
    scramble (p);
    const auto before = normalisedValues (p);

    for (int bad : { -1, 250, 251, INT_MIN, INT_MAX })
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 7) << bad;
        EXPECT_EQ (normalisedValues (p), before) << bad;
    }
}

TEST (Programs, EveryProgramAppliesItsValuesSnapped)
{
    ZNGravlokAudioProcessor p;
    const auto& bank = gravlok::factoryPresets();
    for (int index = 0; index < (int) bank.size(); ++index)
    {
        p.setCurrentProgram (index);
        for (const auto& [id, value] : bank[(size_t) index].params)
        {
            auto* param = p.apvts.getParameter (id);
            ASSERT_NE (param, nullptr) << bank[(size_t) index].name << " " << id;
            // Within half an interval of the program's value: the framework snaps to the grid.
            const float halfStep = 0.5f * param->getNormalisableRange().interval;
            EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), value, halfStep + 1.0e-3f)
                << bank[(size_t) index].name << " " << id;
        }
    }
}

//==============================================================================
// As a host sees it: the framework's program list and program-change parameter.

TEST (HostedPrograms, ProgramListHasEveryFactoryName)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);

    const auto& bank = gravlok::factoryPresets();
    ASSERT_EQ (instance->getNumPrograms(), 250);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ (instance->getProgramName (i), bank[(size_t) i].name) << i;
    EXPECT_EQ (instance->getProgramName (250), juce::String());
    EXPECT_EQ (instance->getProgramName (-1), juce::String());
    EXPECT_NE (gravlok::test::findParameter (*instance, "Program"), nullptr);
}

TEST (HostedPrograms, ProgramParameterResetsThenApplies)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    auto* program = gravlok::test::findParameter (*instance, "Program");
    ASSERT_NE (program, nullptr);

    // A reference processor gives names and normalised values by identifier.
    ZNGravlokAudioProcessor reference;
    auto hosted = [&] (const char* id)
    {
        return gravlok::test::findParameter (*instance, reference.apvts.getParameter (id)->getName (1024));
    };

    // Edits made before the program change must not survive it. A block delivers them.
    hosted ("level")->setValueNotifyingHost (reference.apvts.getParameter ("level")->convertTo0to1 (-12.0f));
    hosted ("mod30_on")->setValueNotifyingHost (1.0f);
    gravlok::test::pumpMessages (50);
    gravlok::test::render (*instance, 512, 512);

    // The host's program parameter: program = floor(x * count), so the middle of the step is safe.
    program->setValueNotifyingHost (((float) kBoom06 + 0.5f) / 250.0f);
    gravlok::test::pumpMessages (100);
    gravlok::test::render (*instance, 512, 512);
    EXPECT_EQ (instance->getCurrentProgram(), kBoom06);

    // What the plug-in now holds, read from the state the host would save. (JUCE's Linux plug-in
    // client reports value changes back to the host only from its own message thread, so the
    // host's parameter cache can't be used to observe a change made during the host's own call.)
    const auto raw = gravlok::test::saveComponentState (*instance);
    ASSERT_GT (raw.getSize(), 69u);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (raw.getData(), (int) raw.getSize() - 60);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("presetIndex", -1), kBoom06);

    const auto& boom = gravlok::factoryPresets()[kBoom06].params;
    for (auto* param : reference.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        auto* child = xml->getChildByAttribute ("id", ranged->paramID);
        ASSERT_NE (child, nullptr) << ranged->paramID;
        const auto pair = std::find_if (boom.begin(), boom.end(), [&] (auto& p) { return p.first == ranged->paramID; });
        const float expected = pair != boom.end() ? ranged->convertFrom0to1 (ranged->convertTo0to1 (pair->second))
                                                  : ranged->convertFrom0to1 (ranged->getDefaultValue());
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), expected) << ranged->paramID;
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "release")->getStringAttribute ("value"), "388.0");
    EXPECT_EQ (xml->getChildByAttribute ("id", "mod7_a")->getStringAttribute ("value"), "36.29999923706055");
    EXPECT_EQ (xml->getChildByAttribute ("id", "mod8_a")->getStringAttribute ("value"), "28.80000114440918");
}
