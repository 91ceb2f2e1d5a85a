// Block processing, the parameter snapshot and learned controllers on a processor constructed
// directly, where a test can place MIDI anywhere in a block and read the snapshot.
#include "HostHarness.h"
#include "ModuleSpecs.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage cc (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

struct Processor
{
    explicit Processor (int channels = 2, int block = kBlock)
    {
        p.setPlayConfigDetails (0, channels, kRate, block);
        p.prepareToPlay (kRate, block);
    }

    void set (const juce::String& id, float plain)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    float raw (const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

    // One block of n samples with events at any position (also outside the block).
    juce::AudioBuffer<float> block (int n, std::initializer_list<std::pair<juce::MidiMessage, int>> events = {})
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : events)
            midi.addEvent (message, position);
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), n);
        buffer.clear();
        p.processBlock (buffer, midi);
        return buffer;
    }

    ZNGravlokAudioProcessor p;
};

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (0, i) != b.getSample (0, i))
            return false;
    return true;
}

TEST (ProcessingTest, EventsAtOrBeyondTheEndActFromTheNextBlock)
{
    Processor late, early;
    // A note at 100 in a 64-sample block is applied after its last sample...
    auto lateFirst = late.block (64, { { noteOn (40), 100 } });
    auto earlyFirst = early.block (64);
    EXPECT_EQ (lateFirst.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_TRUE (identical (lateFirst, earlyFirst));

    // ...so it sounds exactly like a note at the first sample of the next; negative positions act
    // before the first sample too.
    auto lateSecond = late.block (kBlock);
    auto earlySecond = early.block (kBlock, { { noteOn (40), -5 } });
    EXPECT_GT (earlySecond.getMagnitude (0, 0, kBlock), 0.01f);
    EXPECT_TRUE (identical (lateSecond, earlySecond));
}

TEST (ProcessingTest, VoiceEventsActAtTheirSamplePosition)
{
    const std::pair<const char*, juce::MidiMessage> cases[] = {
        { "bend up", juce::MidiMessage::pitchWheel (1, 16383) },
        { "bend down, channel 9", juce::MidiMessage::pitchWheel (9, 0) },
        { "all notes off", cc (123, 0) },
        { "all sound off, channel 16", cc (120, 0, 16) },
        { "note-off", juce::MidiMessage::noteOff (1, 40) },
        { "note-on velocity 0", noteOn (40, 0) },
        { "legato note, channel 2", noteOn (52, 20, 2) },
    };
    const int at = 300;
    for (const auto& [name, message] : cases)
    {
        Processor with, without;
        for (auto* proc : { &with, &without })
        {
            proc->set ("sustain", 100.0f);
            proc->set ("click", 0.0f);
            proc->set ("pitch_amt", 0.0f);
            proc->block (kBlock, { { noteOn (40), 0 } });
        }
        const auto a = with.block (kBlock, { { message, at } });
        const auto b = without.block (kBlock);

        float before = 0.0f, after = 0.0f;
        for (int i = 0; i < kBlock; ++i)
            (i < at ? before : after) = juce::jmax (i < at ? before : after, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        EXPECT_EQ (before, 0.0f) << name << ": nothing changes before its position";
        EXPECT_GT (after, 1e-3f) << name << ": acts from its position";
    }
}

// A message shorter than its status needs is damage, whatever its kind: none of them acts, where the
// three-byte forms above all do.
TEST (ProcessingTest, ShortMessagesAreIgnoredWhateverTheirKind)
{
    struct Case
    {
        const char* name;
        juce::uint8 bytes[2];
    };
    const Case cases[] = {
        { "note-on", { 0x90, 52 } },
        { "note-off of the held note", { 0x80, 40 } },
        { "note-on of the held note (velocity 0 if it were complete)", { 0x90, 40 } },
        { "all notes off", { 0xB0, 123 } },
        { "all sound off", { 0xB5, 120 } },
        { "pitch wheel", { 0xE0, 0x7F } },
    };
    for (const auto& c : cases)
    {
        Processor with, without;
        for (auto* proc : { &with, &without })
        {
            proc->set ("sustain", 100.0f);
            proc->set ("click", 0.0f);
            proc->block (kBlock, { { noteOn (40), 0 } });
        }
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes, 2, 100);
        ASSERT_EQ ((*midi.begin()).numBytes, 2) << c.name;
        juce::AudioBuffer<float> a (2, kBlock);
        with.p.processBlock (a, midi);
        const auto b = without.block (kBlock);
        EXPECT_TRUE (identical (a, b)) << c.name;
        EXPECT_TRUE (identical (with.block (kBlock * 4), without.block (kBlock * 4))) << c.name << ", later";
    }
}

TEST (ProcessingTest, TwoNoteOnsAtOnePositionPlayLegato)
{
    // The second note only moves the pitch (glide 0: at once); its velocity is not used.
    Processor pair, single;
    pair.set ("sustain", 100.0f);
    single.set ("sustain", 100.0f);
    auto a = pair.block (kBlock * 4, { { noteOn (45, 100), 10 }, { noteOn (57, 20), 10 } });
    auto b = single.block (kBlock * 4, { { noteOn (57, 100), 10 } });
    EXPECT_TRUE (identical (a, b));

    // Releasing the later note returns to the earlier one, which differs from releasing the voice.
    auto back = pair.block (kBlock * 4, { { juce::MidiMessage::noteOff (1, 57), 0 } });
    auto released = single.block (kBlock * 4, { { juce::MidiMessage::noteOff (1, 57), 0 } });
    EXPECT_GT (back.getMagnitude (0, kBlock * 3, kBlock), 2.0f * released.getMagnitude (0, kBlock * 3, kBlock));
}

TEST (ProcessingTest, NoteOffOfAnUnheldNoteReturnsToTheHeldOne)
{
    // The held note's envelope has ended; a note-off of a note never pressed brings it back.
    Processor with, without;
    for (auto* proc : { &with, &without })
    {
        proc->set ("decay", 20.0f);
        proc->block (kBlock, { { noteOn (40), 0 } });
        proc->block (kBlock * 100);
        ASSERT_LT (proc->block (kBlock).getMagnitude (0, 0, kBlock), 1e-6f) << "only the filters' tail is left";
    }
    EXPECT_GT (with.block (kBlock, { { juce::MidiMessage::noteOff (1, 70), 0 } }).getMagnitude (0, 0, kBlock), 0.1f);
    EXPECT_LT (without.block (kBlock).getMagnitude (0, 0, kBlock), 1e-6f);
}

TEST (ProcessingTest, PrepareAndReleaseForgetHeldNotes)
{
    // After either, a new note is a fresh note, not legato to the one held before: it plays exactly as
    // if that note had been let go first.
    const std::pair<const char*, std::function<void (ZNGravlokAudioProcessor&)>> cases[] = {
        { "releaseResources", [] (ZNGravlokAudioProcessor& p) { p.releaseResources(); } },
        { "prepareToPlay", [] (ZNGravlokAudioProcessor& p) { p.prepareToPlay (kRate, kBlock); } },
    };
    for (const auto& [name, forget] : cases)
    {
        Processor fresh, letGo;
        for (auto* proc : { &fresh, &letGo })
        {
            proc->set ("sustain", 100.0f);
            proc->block (kBlock, { { noteOn (40, 127), 0 } });
            proc->block (kBlock * 4);
            forget (proc->p);
        }
        const auto a = fresh.block (kBlock * 8, { { noteOn (52, 30), 0 } });
        const auto b = letGo.block (kBlock * 8, { { juce::MidiMessage::noteOff (1, 40), 0 }, { noteOn (52, 30), 0 } });
        EXPECT_GT (a.getMagnitude (0, kBlock * 7, kBlock), 0.05f) << name << ": the new note sounds";
        EXPECT_TRUE (identical (a, b)) << name;
    }
}

TEST (ProcessingTest, EmptyBlockAppliesMidiAndLetsTheMeterFall)
{
    Processor proc;
    proc.set ("level", 6.0f);
    proc.set ("mod35_on", 1.0f); // "Gain" slot, fully up: the output peaks well above 1
    proc.set ("mod35_a", 100.0f);
    proc.block (kBlock, { { noteOn (36, 127), 0 } });
    const float loud = proc.p.outputLevel.load();
    EXPECT_EQ (loud, 1.0f) << "the meter is limited to 1";

    // A block of no samples still applies its note-off; the meter falls to 0.6 of its value.
    proc.block (0, { { juce::MidiMessage::noteOff (1, 36), 0 } });
    EXPECT_FLOAT_EQ (proc.p.outputLevel.load(), 0.6f * loud);

    Processor reference;
    reference.set ("level", 6.0f);
    reference.set ("mod35_on", 1.0f);
    reference.set ("mod35_a", 100.0f);
    reference.block (kBlock, { { noteOn (36, 127), 0 } });
    auto releasedNow = reference.block (kBlock * 8, { { juce::MidiMessage::noteOff (1, 36), 0 } });
    EXPECT_TRUE (identical (proc.block (kBlock * 8), releasedNow));
}

TEST (ProcessingTest, SnapshotAtDefaultsHoldsTheParameterDefaults)
{
    Processor proc;
    const auto s = proc.p.readParams();
    const float voice[] = { s.tune, s.fine, s.glide, s.pitch_amt, s.pitch_time, s.attack, s.decay, s.sustain,
                            s.release, s.tone, s.click, s.level };
    const float expected[] = { 0, 0, 0, 24, 60, 2, 500, 0, 200, 12000, 0.2f, 0 };
    for (size_t i = 0; i < std::size (voice); ++i)
        EXPECT_FLOAT_EQ (voice[i], expected[i]) << "field " << i;

    const auto& specs = gravlok::moduleSpecs();
    for (size_t i = 0; i < gravlok::kNumModules; ++i)
    {
        EXPECT_FALSE (s.mod[i].on);
        EXPECT_FLOAT_EQ (s.mod[i].a, 100.0f * specs[i].defaultA * 0.01f) << "slot " << i;
        EXPECT_FLOAT_EQ (s.mod[i].b, 100.0f * specs[i].defaultB * 0.01f) << "slot " << i;
    }
}

TEST (ProcessingTest, ModWheelRaisesDriveKnobsOnly)
{
    struct Case { int slot; float knobA; float wheel; float expectedA; };
    const Case cases[] = {
        { 8, 33.0f, 127, 0.68f },   // "Tube": 0.33 + 0.35
        { 8, 100.0f, 127, 1.0f },   // clamped at the top
        { 18, 0.0f, 127, 0.35f },   // "Hard Clip", last of the family
        { 10, 20.0f, 0, 0.2f },     // wheel down: the knob as set
        { 7, 40.0f, 127, 0.4f },    // "Octave Sub", just before the family
        { 19, 30.0f, 127, 0.3f },   // "Exciter", just after
        { 23, 85.0f, 127, 0.85f },  // "Low-Pass"
    };
    for (const auto& c : cases)
    {
        Processor proc;
        proc.set (gravlok::moduleParamId (c.slot, "_a"), c.knobA);
        const float knobB = proc.p.readParams().mod[(size_t) c.slot].b;
        proc.block (kBlock, { { cc (1, (int) c.wheel, 7), 3 } });
        const auto s = proc.p.readParams();
        EXPECT_NEAR (s.mod[(size_t) c.slot].a, c.expectedA, 1e-6f) << "slot " << c.slot;
        EXPECT_EQ (s.mod[(size_t) c.slot].b, knobB) << "knob B never moves, slot " << c.slot;
    }
}

// Output of `blocks` blocks of a note, with the wheel at 127 from block `wheelBlock` (or never).
std::vector<juce::AudioBuffer<float>> playWithWheel (std::initializer_list<int> slotsOn, int wheelBlock, int blocks)
{
    Processor proc;
    for (int slot : slotsOn)
        proc.set (gravlok::moduleParamId (slot, "_on"), 1.0f);
    std::vector<juce::AudioBuffer<float>> out;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 0)
            out.push_back (proc.block (kBlock, { { noteOn (40, 110), 0 } }));
        else if (b == wheelBlock)
            out.push_back (proc.block (kBlock, { { cc (1, 127), 200 } }));
        else
            out.push_back (proc.block (kBlock));
    }
    return out;
}

TEST (ProcessingTest, ModWheelDrivesTheTubeFromTheNextBlockAndLeavesFiltersAlone)
{
    const int wheelBlock = 3, blocks = 8;
    const int tube = 8, lowPass = 23;

    const auto still = playWithWheel ({ tube }, -1, blocks);
    const auto moved = playWithWheel ({ tube }, wheelBlock, blocks);
    for (int b = 0; b <= wheelBlock; ++b)
        EXPECT_TRUE (identical (still[(size_t) b], moved[(size_t) b])) << "block " << b << " is untouched";

    // More drive, more distortion: the difference to the undriven output is large, not rounding.
    float difference = 0.0f;
    for (int b = wheelBlock + 1; b < blocks; ++b)
        for (int i = 0; i < kBlock; ++i)
            difference = juce::jmax (difference, std::abs (moved[(size_t) b].getSample (0, i) - still[(size_t) b].getSample (0, i)));
    EXPECT_GT (difference, 0.02f);

    const auto filterStill = playWithWheel ({ lowPass }, -1, blocks);
    const auto filterMoved = playWithWheel ({ lowPass }, wheelBlock, blocks);
    for (int b = 0; b < blocks; ++b)
        EXPECT_TRUE (identical (filterStill[(size_t) b], filterMoved[(size_t) b])) << "filter, block " << b;
}

TEST (ProcessingTest, LearnedControllersReachTheirParametersAtTheNextTick)
{
    Processor proc;
    auto& learn = proc.p.midiLearn;
    auto pumpUntil = [] (auto&& done)
    {
        for (int i = 0; i < 100 && ! done(); ++i)
            gravlok::test::pumpMessages (MidiLearnManager::kTimerIntervalMs);
        return done();
    };

    // Learn CC 123 on channel 2 for the "Tube" switch, through the processor's own MIDI path.
    learn.beginLearning();
    proc.block (kBlock, { { cc (123, 0, 2), 7 } });
    ASSERT_TRUE (pumpUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    learn.mapLearnedTo ("mod8_on");
    learn.endLearning();

    // Learn CC 1 for "tone" too: the wheel keeps its own effect as well.
    learn.beginLearning();
    proc.block (kBlock, { { cc (1, 0), 0 } });
    ASSERT_TRUE (pumpUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    learn.mapLearnedTo ("tone");
    learn.endLearning();

    proc.block (kBlock, { { noteOn (40), 0 } });
    proc.set ("sustain", 100.0f);
    proc.block (kBlock * 8);
    auto before = proc.block (kBlock);
    EXPECT_FALSE (proc.p.readParams().mod[8].on);

    proc.block (kBlock, { { cc (123, 127, 2), 0 }, { cc (1, 127), 1 } });
    EXPECT_FALSE (proc.p.readParams().mod[8].on) << "applied on the message thread, not from the audio thread";
    EXPECT_TRUE (pumpUntil ([&] { return proc.raw ("mod8_on") == 1.0f && proc.raw ("tone") == 18000.0f; }));
    EXPECT_TRUE (proc.p.readParams().mod[8].on);
    EXPECT_NEAR (proc.p.readParams().mod[8].a, 0.68f, 1e-6f) << "the wheel still drives the slot";

    // CC 123 also released the voice: 400 ms later the held note is silent.
    proc.block (kBlock * 40);
    EXPECT_GT (before.getMagnitude (0, 0, kBlock), 0.3f);
    EXPECT_LT (proc.block (kBlock).getMagnitude (0, 0, kBlock), 1e-4f);
}

// Output is finite and never denormal, with every parameter at an end of its range.
TEST (ProcessingTest, OutputStaysFiniteAndNormalAtParameterExtremes)
{
    struct Case { const char* name; int pattern; bool slotsOn; };
    // pattern: 0 all minimum, 1 all maximum, 2+ a random mix of ends (seeded).
    const Case cases[] = { { "all minimum, slots on", 0, true },  { "all maximum, slots on", 1, true },
                           { "all minimum, slots off", 0, false }, { "all maximum, slots off", 1, false },
                           { "mixed 2", 2, true }, { "mixed 3", 3, true }, { "mixed 4", 4, true } };

    for (const auto& c : cases)
    {
        Processor proc;
        std::mt19937 random ((unsigned) c.pattern);
        for (auto* param : proc.p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const bool isSwitch = ranged->getParameterID().endsWith ("_on");
            const float end = c.pattern < 2 ? (float) c.pattern : (float) (random() & 1u);
            param->setValueNotifyingHost (isSwitch ? (c.slotsOn ? 1.0f : 0.0f) : end);
        }

        // Notes, legato, bend to both ends, the wheel, all-notes-off, then silence and a new note.
        const std::pair<juce::MidiMessage, int> script[][3] = {
            { { noteOn (127, 127), 0 }, { juce::MidiMessage::pitchWheel (1, 16383), 50 }, { cc (1, 127), 60 } },
            { { noteOn (0, 1), 10 }, { juce::MidiMessage::pitchWheel (1, 0), 300 }, { noteOn (60, 64), 400 } },
            { { cc (123, 0), 0 }, { cc (1, 0), 1 }, { noteOn (24, 127), 511 } },
        };
        int bad = 0, firstBad = -1;
        for (int b = 0; b < 100; ++b)
        {
            juce::AudioBuffer<float> out;
            if (b < 3)
                out = proc.block (kBlock, { script[b][0], script[b][1], script[b][2] });
            else if (b == 60)
                out = proc.block (kBlock, { { noteOn (30), 0 } });
            else
                out = proc.block (kBlock);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float x = out.getSample (ch, i);
                    if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < FLT_MIN))
                        if (bad++ == 0)
                            firstBad = b * kBlock + i;
                }
        }
        EXPECT_EQ (bad, 0) << c.name << ": first at sample " << firstBad;
    }
}

} // namespace
