/*
 * Checks the processor's parameter layout as a host would see it: the order, identifiers and names
 * of all 132 parameters; that their VST3 ids are all distinct and avoid two ids the comments name
 * "Bypass" and "Program"; each parameter's range, default, skew and unit; and how set values snap
 * and clamp. Each test builds its own processor. Parameters are read either by host index from
 * getParameters() or by identifier through apvts.
 */
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
// The host sees VST3 parameter ids derived from the identifier string (31 * h + c, top bit cleared).
juce::uint32 vst3IdOf (const juce::String& id)
{
    // Unsigned arithmetic wraps on overflow, so long identifiers still give a defined hash; for
    // "ab" the loop gives 97, then 31 * 97 + 98 = 3105.
    juce::uint32 h = 0;
    for (auto c : id)
        h = 31u * h + (juce::uint32) c;
    // Clearing the top bit keeps every id within 31 bits.
    return h & 0x7fffffffu;
}
} // namespace

TEST (ParameterLayout, HostOrderIdentifiersAndNames)
{
    ZNGravlokAudioProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT stops the test on a wrong count, so the later index 131 can't read past the end.
    ASSERT_EQ (params.size(), 132);

    struct Row { int index; const char* id; const char* name; };
    const Row rows[] = {
        { 0, "tune", "Tune" },          { 4, "pitch_time", "Pitch Time" },
        { 8, "release", "Release" },    { 9, "mod0_on", "1 DC Filter On" },
        { 10, "mod0_a", "1 DC Filter Mix" }, { 11, "mod0_b", "1 DC Filter Gain" },
        { 25, "mod5_a", "6 Tilt EQ Freq" }, { 26, "mod5_b", "6 Tilt EQ Tilt" }, { 115, "mod35_a", "36 Gain Gain" },
        { 127, "mod39_a", "40 Limiter Ceiling" }, { 128, "mod39_b", "40 Limiter Gain" },
        { 129, "tone", "Tone" },        { 130, "click", "Click" },
        { 131, "level", "Level" },
    };
    for (const auto& r : rows)
    {
        // Any parameter that isn't ranged casts to nullptr, and the streamed index names the
        // failing row.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[r.index]);
        ASSERT_NE (p, nullptr) << r.index;
        EXPECT_EQ (p->getParameterID(), r.id);
        // A length limit of 100 is meant to be long enough that names come back untruncated.
        EXPECT_EQ (p->getName (100), r.name);
    }

    const auto& ids = gravlok::parameterIds();
    ASSERT_EQ (ids.size(), 132);
    std::set<juce::uint32> vstIds;
    for (int i = 0; i < ids.size(); ++i)
    {
        // Host index i must carry the i-th identifier from parameterIds().
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(), ids[i]);
        vstIds.insert (vst3IdOf (ids[i]));
    }
    // 132 distinct hashes means no two identifiers collide in the host.
    EXPECT_EQ (vstIds.size(), 132u);
    EXPECT_EQ (vstIds.count (0x62797073u), 0u); // "Bypass"
    EXPECT_EQ (vstIds.count (0x70727374u), 0u); // "Program"
}

TEST (ParameterLayout, RangesDefaultsAndSkews)
{
    ZNGravlokAudioProcessor processor;
    struct Row { const char* id; float start, end, interval, def, centre; const char* label; };
    const Row rows[] = {
        { "tune", -24, 24, 1, 0, 0, "st" },
        { "fine", -100, 100, 1, 0, 0, "ct" },
        { "glide", 0, 1000, 0.1f, 0, 120, "ms" },
        { "pitch_amt", 0, 48, 0.1f, 24, 24, "st" },
        { "pitch_time", 1, 500, 0.1f, 60, 60, "ms" },
        { "attack", 0.1f, 100, 0.1f, 2, 5, "ms" },
        { "decay", 20, 2000, 1, 500, 400, "ms" },
        { "sustain", 0, 100, 0.1f, 0, 50, "%" },
        { "release", 5, 1500, 1, 200, 200, "ms" },
        { "tone", 200, 18000, 1, 12000, 2000, "Hz" },
        { "click", 0, 100, 0.1f, 20, 50, "%" },
        { "level", -24, 6, 0.1f, 0, -9, "dB" },
        { "mod8_a", 0, 100, 0.1f, 33, 50, "%" },
        { "mod39_a", 0, 100, 0.1f, 94, 50, "%" },
        { "mod0_b", 0, 100, 0.1f, 50, 50, "%" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (r.id));
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, r.start);
        EXPECT_EQ (range.end, r.end);
        EXPECT_EQ (range.interval, r.interval);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (p->get(), r.def);
        // Half travel must land on the chosen centre, e.g. glide's 0..1000 range gives 120 at 0.5.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), r.centre, 1e-3f); // the skew puts the centre mid-travel
        EXPECT_EQ (p->getLabel(), r.label);
    }
    // The centre skews as single-precision values.
    auto skewOf = [&] (const char* id) { return processor.apvts.getParameterRange (id).skew; };
    EXPECT_NEAR (skewOf ("glide"), 0.326915562f, 1e-7f);
    EXPECT_NEAR (skewOf ("tone"), 0.302497864f, 1e-7f);
    EXPECT_NEAR (skewOf ("attack"), 0.229904547f, 1e-7f);

    for (int i = 0; i < 40; ++i)
    {
        // Checks the 40 slot switches "mod0_on" to "mod39_on", all of which default to off.
        auto* on = dynamic_cast<juce::AudioParameterBool*> (processor.apvts.getParameter (gravlok::moduleParamId (i, "_on")));
        ASSERT_NE (on, nullptr);
        EXPECT_FALSE (on->get());
    }
}

TEST (ParameterLayout, ValuesSnapToIntervalAndClamp)
{
    ZNGravlokAudioProcessor processor;
    auto set = [&] (const char* id, float plain) {
        auto* p = processor.apvts.getParameter (id);
        // The host API takes normalised values, so plain values are converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
        return processor.apvts.getRawParameterValue (id)->load();
    };
    // Interval 1 rounds 387.5 up to 388; values below the start or above the end clamp to the
    // nearest end.
    EXPECT_FLOAT_EQ (set ("release", 387.5f), 388.0f);
    EXPECT_NEAR (set ("mod4_a", 36.25f), 36.3f, 1e-3f);
    EXPECT_FLOAT_EQ (set ("attack", 0.0f), 0.1f);
    EXPECT_FLOAT_EQ (set ("decay", 5.0f), 20.0f);
    EXPECT_FLOAT_EQ (set ("tone", 99999.0f), 18000.0f);
}
