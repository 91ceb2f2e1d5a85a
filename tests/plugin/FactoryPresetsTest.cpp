/*
 * Checks the factory program bank: 250 programs, names built from ten categories of 25, a leading
 * tune pair and seven to fourteen pairs per program, pairs that name real parameters with every
 * switch at exactly 1, exact values for sample rows, and values that trend across a category.
 * byName finds a program by its name, and expectPairs compares its pairs in order. A wrong count
 * skips the value checks for that program.
 */
#include "FactoryPresets.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
using Pairs = std::vector<std::pair<juce::String, float>>;

// A linear search over the bank. On a miss it records a non-fatal failure and returns a static
// empty Preset, so the test goes on and then fails on the pair count rather than crashing.
const gravlok::Preset& byName (const juce::String& name)
{
    for (const auto& p : gravlok::factoryPresets())
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no program named " << name;
    static const gravlok::Preset none;
    return none;
}

void expectPairs (const gravlok::Preset& preset, const Pairs& expected)
{
    // ASSERT_EQ inside a void helper returns only from the helper. A size mismatch therefore skips
    // the loop below, which would otherwise index past the end of preset.params.
    ASSERT_EQ (preset.params.size(), expected.size()) << preset.name;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (preset.params[i].first, expected[i].first) << preset.name << " pair " << i;
        // Exact: every term is a + (b * v) with v a multiple of 0.25, so the float result is exact.
        EXPECT_EQ (preset.params[i].second, expected[i].second) << preset.name << " " << expected[i].first;
    }
}
} // namespace

TEST (FactoryPresets, BankShapeAndNames)
{
    const auto& bank = gravlok::factoryPresets();
    const auto& cats = gravlok::presetCategories();
    ASSERT_EQ (bank.size(), 250u);
    EXPECT_EQ (cats, juce::StringArray ({ "Essentials", "Trap", "Punch", "Sub Bass", "Growl", "Distorted", "Knock",
                                          "Lo-Fi", "Boom", "Classic" }));

    EXPECT_EQ (bank[0].name, "Init 808");
    EXPECT_TRUE (bank[0].params.empty());

    // Program 0 is skipped: it is "Init 808" with no pairs, checked above.
    for (int p = 1; p < 250; ++p)
    {
        // Worked example: p = 37 gives category 1 and index 12, so the name is "Trap 13". An index
        // below 9 is padded with a zero, so index 8 reads "09" and index 9 reads "10".
        const int category = p / 25, index = p % 25;
        const auto expected = cats[category] + " " + (index < 9 ? "0" : "") + juce::String (index + 1);
        EXPECT_EQ (bank[(size_t) p].name, expected);
        ASSERT_FALSE (bank[(size_t) p].params.empty());
        EXPECT_EQ (bank[(size_t) p].params.front().first, "tune") << expected;
        // The tune value comes from detail::tuneOf at index mod 5, so it repeats every five
        // programs within a category.
        EXPECT_EQ (bank[(size_t) p].params.front().second, gravlok::detail::tuneOf[index % 5]) << expected;
        EXPECT_GE (bank[(size_t) p].params.size(), 7u) << expected;
        EXPECT_LE (bank[(size_t) p].params.size(), 14u) << expected;
    }
    EXPECT_EQ (bank[1].name, "Essentials 02");
    EXPECT_EQ (bank[25].name, "Trap 01");
    EXPECT_EQ (bank[249].name, "Classic 25");
}

TEST (FactoryPresets, EveryPairNamesARealParameterWithinRange)
{
    const auto& ids = gravlok::parameterIds();
    for (const auto& preset : gravlok::factoryPresets())
        for (const auto& [id, value] : preset.params)
        {
            EXPECT_TRUE (ids.contains (id)) << preset.name << ": " << id;
            // A pair whose id ends in "_on" is a switch. The factory bank only ever turns switches
            // on, never writes them off.
            if (id.endsWith ("_on"))
                EXPECT_EQ (value, 1.0f) << preset.name << ": " << id;
        }
}

TEST (FactoryPresets, WorkedRows)
{
    expectPairs (byName ("Essentials 02"),
                 { { "tune", -5 }, { "decay", 400 }, { "pitch_amt", 18 }, { "click", 15 },
                   { "mod10_on", 1 }, { "mod10_a", 15 }, { "mod10_b", 100 } });
    expectPairs (byName ("Essentials 25"),
                 { { "tune", 5 }, { "decay", 1300 }, { "pitch_amt", 30 }, { "click", 40 },
                   { "mod10_on", 1 }, { "mod10_a", 40 }, { "mod10_b", 100 } });
    expectPairs (byName ("Boom 06"),
                 { { "tune", 0 }, { "decay", 1525 }, { "release", 387.5f }, { "pitch_amt", 29.5f },
                   { "pitch_time", 152.5f }, { "click", 10.5f }, { "mod7_on", 1 }, { "mod7_a", 36.25f },
                   { "mod7_b", 50 }, { "mod8_on", 1 }, { "mod8_a", 28.75f }, { "mod8_b", 100 } });
    expectPairs (byName ("Classic 25"),
                 { { "tune", 5 }, { "decay", 1000 }, { "pitch_amt", 20 }, { "click", 30 },
                   { "mod4_on", 1 }, { "mod4_a", 30 }, { "mod4_b", 82 }, { "mod9_on", 1 }, { "mod9_a", 45 },
                   { "mod9_b", 100 }, { "mod25_on", 1 }, { "mod25_a", 60 }, { "mod25_b", 25 } });

    // Index 0 of every category but the first is an ordinary program at v = 0, t = 0.
    expectPairs (byName ("Distorted 01"),
                 { { "tune", 0 }, { "decay", 700 }, { "sustain", 10 }, { "tone", 6200 }, { "level", -2 },
                   { "mod8_on", 1 }, { "mod8_a", 45 }, { "mod8_b", 100 }, { "mod11_on", 1 }, { "mod11_a", 30 },
                   { "mod11_b", 80 }, { "mod18_on", 1 }, { "mod18_a", 20 }, { "mod18_b", 100 } });
    expectPairs (byName ("Sub Bass 13"), // index 12: t = -2, v = 0.5
                 { { "tune", -2 }, { "sustain", 85 }, { "decay", 1550 }, { "release", 475 }, { "pitch_amt", 8 },
                   { "pitch_time", 120 }, { "click", 6 }, { "tone", 4450 }, { "mod6_on", 1 }, { "mod6_a", 45 },
                   { "mod6_b", 52.5f } });
}

TEST (FactoryPresets, RecipeTrendsAcrossACategory)
{
    // Returns the value of the first pair with that id. A missing id records a failure and yields
    // 0, so the remaining checks still run.
    auto valueOf = [] (const gravlok::Preset& p, const char* id)
    {
        for (const auto& [pid, value] : p.params)
            if (pid == id)
                return value;
        ADD_FAILURE() << p.name << " has no " << id;
        return 0.0f;
    };
    const auto& bank = gravlok::factoryPresets();

    // Classic: Low Punch knob A follows index mod 6, independent of the blocks of five.
    for (int index = 0; index < 25; ++index)
        EXPECT_EQ (valueOf (bank[(size_t) (225 + index)], "mod4_a"), 30.0f + 12.0f * (float) (index % 6))
            << "Classic index " << index;

    // A category index and the values expected at its first program (index 0) and its last (index
    // 24).
    struct Trend { int category; const char* id; float first, last; };
    const Trend trends[] = {
        { 1, "tone", 9000, 6000 }, // Trap gets darker as v rises
        { 7, "tone", 7000, 4400 }, // so does Lo-Fi
        { 4, "glide", 40, 120 },
        { 3, "click", 0, 12 },
    };
    for (const auto& t : trends)
    {
        // The first program of a category sits at category * 25 and the last at category * 25 +
        // 24. For example, Lo-Fi (category 7) spans bank entries 175 to 199.
        EXPECT_EQ (valueOf (bank[(size_t) (t.category * 25)], t.id), t.first) << t.id;
        EXPECT_EQ (valueOf (bank[(size_t) (t.category * 25 + 24)], t.id), t.last) << t.id;
    }
}
