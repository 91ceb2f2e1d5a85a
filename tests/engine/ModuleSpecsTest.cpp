/*
 * Pins the table returned by moduleSpecs() in two ways. One test compares seven chosen slots field
 * by field with fixed rows. The other walks every slot up to kNumModules, requiring each entry to
 * be off by default with defaults from 0 to 1, and requiring forty distinct names overall.
 */
#include "ModuleSpecs.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using gravlok::moduleSpecs;

TEST (ModuleSpecs, RowsThatOtherCodeReliesOn)
{
    // A row's kind is checked separately from its slot, since the two need not match.
    struct Row { int slot; int kind; const char* name; const char* a; const char* b; float defA; float defB; };
    const Row rows[] = {
        { 0, 1, "DC Filter", "Mix", "Gain", 1.0f, 0.5f },
        { 4, 37, "Low Punch", "Freq", "Gain", 0.4f, 0.5f },
        { 8, 11, "Tube", "Drive", "Mix", 0.33f, 1.0f },
        { 18, 10, "Hard Clip", "Drive", "Mix", 0.2f, 1.0f },
        { 27, 22, "Transient", "Attack", "Sustain", 0.5f, 0.5f }, // kind 22, not 27
        { 35, 31, "Gain", "Gain", "Mix", 0.5f, 1.0f },
        { 39, 21, "Limiter", "Ceiling", "Gain", 0.94f, 0.5f },
    };
    for (const auto& r : rows)
    {
        const auto& s = moduleSpecs()[r.slot];
        SCOPED_TRACE (r.slot);
        EXPECT_EQ (s.kind, r.kind);
        EXPECT_STREQ (s.name, r.name);
        EXPECT_STREQ (s.labelA, r.a);
        EXPECT_STREQ (s.labelB, r.b);
        EXPECT_EQ (s.defaultA, r.defA);
        EXPECT_EQ (s.defaultB, r.defB);
    }
}

TEST (ModuleSpecs, TableInvariants)
{
    std::set<std::string> names;
    std::set<int> kinds;
    for (int i = 0; i < gravlok::kNumModules; ++i)
    {
        const auto& s = moduleSpecs()[i];
        EXPECT_FALSE (s.defaultOn) << i;
        names.insert (s.name);
        kinds.insert (s.kind);
        // The drive family (which the modulation wheel reaches) is exactly slots 8..18.
        EXPECT_EQ (s.kind >= 9 && s.kind <= 19, i >= 8 && i <= 18) << i;
        EXPECT_GE (s.defaultA, 0.0f);
        EXPECT_LE (s.defaultA, 1.0f);
        EXPECT_GE (s.defaultB, 0.0f);
        EXPECT_LE (s.defaultB, 1.0f);
    }
    EXPECT_EQ (names.size(), 40u);
    // Kind 27 must be absent, and every other kind from 1 to 37 must occur exactly once.
    for (int k = 1; k <= 37; ++k)
        EXPECT_EQ (kinds.count (k), k == 27 ? 0u : 1u) << "kind " << k;
    // Two calls give the same address, so the table is one stored object rather than rebuilt per
    // call.
    EXPECT_EQ (&moduleSpecs()[0], &moduleSpecs()[0]);
}
