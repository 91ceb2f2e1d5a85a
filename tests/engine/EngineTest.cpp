/*
 * Unit tests for the Engine voice, which is a click made from xorshift noise, a pitched voice with
 * a drop and glide, and an attack, decay and release envelope, followed by a slot chain run at
 * four times the host rate and a post stage of a filter, a DC blocker, level and soft clip. Most
 * tests call prepare, then setParams, then noteOn, then renderSample, and read the engine's fields
 * directly. Each expected value comes from the same float expression the engine uses, so EXPECT_EQ
 * is exact. Where the engine is never prepared, the tests check the behaviour without an
 * oversampler or ramps.
 */
#include "Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using gravlok::Engine;

namespace
{
// Turns off the click and the pitch drop, so the rendered output and the phase depend only on the
// note, tune and bend.
Engine::Params quietVoice()
{
    Engine::Params p;
    p.click = 0.0f;
    p.pitch_amt = 0.0f;
    return p;
}

// Fixture that prepares a fresh engine at 44.1 kHz with 512-sample blocks and default params
// before each test.
struct PreparedEngine : ::testing::Test
{
    Engine e;
    void SetUp() override { prepare (44100.0); }
    // Tests that change the rate call this again on the same engine, and it replaces the earlier
    // preparation.
    void prepare (double rate, const Engine::Params& p = {})
    {
        e.prepare (rate, 512);
        e.setParams (p);
    }
};

// Takes the smoother by value, so counting the remaining ramp steps never advances the engine's
// own smoother.
int rampLength (juce::SmoothedValue<float> s)
{
    int n = 0;
    for (; s.isSmoothing(); ++n)
        s.getNextValue();
    return n;
}

// Repeats the engine's noise step with shifts of 13, 17 and 5, so a test can predict each click
// sample from a known state.
std::uint32_t xorshift (std::uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
} // namespace

//==============================================================================
// Coefficients

TEST_F (PreparedEngine, SetParamsDerivesCoefficientsAndClamps)
{
    // The used fields hold the values after the engine's floors and clamps, and glideJumps marks
    // glide times below 0.5 ms, for which the coefficient is 1.
    struct Case { float attack, decay, release, pitchTime, glide, sustain; float usedAttack, usedPitchTime, usedSustain; bool glideJumps; };
    const Case cases[] = {
        { 2.0f, 500.0f, 200.0f, 60.0f, 0.0f, 0.0f, 2.0f, 60.0f, 0.0f, true },
        { 0.01f, 20.0f, 5.0f, 0.1f, 0.49f, 1.5f, 0.05f, 0.5f, 1.0f, true },   // floors: 0.05 ms, 0.5 ms
        { 100.0f, 2000.0f, 1500.0f, 500.0f, 0.5f, -0.2f, 100.0f, 500.0f, 0.0f, false },
        { 10.0f, 300.0f, 50.0f, 1.0f, 1000.0f, 0.6f, 10.0f, 1.0f, 0.6f, false },
    };
    // Each case runs at two rates, because every coefficient depends on the rate through the time
    // in samples, which is ms times 0.001 times the rate.
    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            // Prepares again so each case starts from fresh state instead of from the previous
            // case's ramps.
            prepare (rate);
            Engine::Params p;
            p.attack = c.attack; p.decay = c.decay; p.release = c.release;
            p.pitch_time = c.pitchTime; p.glide = c.glide; p.sustain = c.sustain;
            e.setParams (p);

            const float R = (float) rate;
            // The attack aims at 1.02 and uses ln 51. For case 2, an attack of 0.01 ms is floored
            // to 0.05 ms before the coefficient is formed.
            EXPECT_EQ (e.attackCoef, 1.0f - std::exp (-3.931826f / (c.usedAttack * 0.001f * R)));
            // The decay and release use ln 1000, so the envelope covers a factor of 1000 in the
            // stated time.
            EXPECT_EQ (e.decayCoef, 1.0f - std::exp (-6.907755f / (c.decay * 0.001f * R)));
            EXPECT_EQ (e.releaseCoef, 1.0f - std::exp (-6.907755f / (c.release * 0.001f * R)));
            EXPECT_EQ (e.pitchCoef, 1.0f - std::exp (-1.0f / (c.usedPitchTime * 0.001f * R)));
            if (c.glideJumps)
                EXPECT_EQ (e.glideCoef, 1.0f);
            else
                EXPECT_EQ (e.glideCoef, 1.0f - std::exp (-1.0f / (c.glide * 0.001f * R)));
            // Sustain is clamped to 0..1: 1.5 becomes 1 and -0.2 becomes 0.
            EXPECT_EQ (e.sustain, c.usedSustain);
        }
}

TEST (Engine, SetParamsBeforePrepareTakesValuesAtOnce)
{
    Engine e;
    Engine::Params p;
    p.tone = 800.0f;
    p.level = -6.0f;
    // The slot fields are on, then knob A, then knob B.
    p.mod[7] = { true, 0.9f, 0.1f };
    e.setParams (p);

    EXPECT_EQ (e.toneSmoother.getCurrentValue(), 800.0f);
    // Before prepare there is no ramp, so the current value already equals the target: -6 dB gives
    // 10^(-6/20) = 0.5011872.
    EXPECT_FLOAT_EQ (e.levelSmoother.getCurrentValue(), 0.5011872f);
    EXPECT_TRUE (e.modules[7].on);
    EXPECT_EQ (e.modules[7].smoothA.getCurrentValue(), 0.9f);
    EXPECT_EQ (e.modules[7].smoothB.getCurrentValue(), 0.1f);
    EXPECT_FALSE (e.modules[6].on);
    EXPECT_EQ (e.modules[6].smoothA.getCurrentValue(), 0.5f); // snapshot default for untouched slots
}

TEST (Engine, LevelTargetAndItsSilenceFloor)
{
    struct Case { float db, gain, tol; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f }, { 6.0f, 1.9952623f, 1e-6f }, { -24.0f, 0.0630957f, 1e-7f },
        { -99.99f, 1.0012e-5f, 1e-8f }, { -100.0f, 0.0f, 0.0f }, { -400.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Engine e;
        Engine::Params p;
        p.level = c.db;
        e.setParams (p);
        // Below -100 dB the level target is exactly 0. Just above it, -99.99 dB still gives about
        // 1e-5.
        EXPECT_NEAR (e.levelSmoother.getTargetValue(), c.gain, c.tol) << c.db;
    }
}

TEST (Engine, AttackCrossesOneOnTheExpectedSample)
{
    // ln 51 aims the attack at 1.02 so that it crosses 1.0 after the attack time: 4.41 samples for
    // 0.1 ms at 44.1 kHz, so on the fifth.
    struct Case { float attackMs; int sample; };
    for (const auto& c : { Case { 0.1f, 5 }, Case { 1.0f, 45 }, Case { 2.0f, 89 } })
    {
        Engine e;
        e.prepare (44100.0, 64);
        auto p = quietVoice();
        p.attack = c.attackMs;
        e.setParams (p);
        e.noteOn (60, 127, false);
        // Samples 1 to c.sample-1 must stay in Attack below 1.0. On sample c.sample the envelope
        // crosses, is set to exactly 1.0 and moves to Decay.
        for (int n = 1; n < c.sample; ++n)
        {
            e.renderSample();
            ASSERT_EQ (e.envStage, Engine::Attack) << c.attackMs << " ms, sample " << n;
            ASSERT_LT (e.env, 1.0f);
        }
        e.renderSample();
        EXPECT_EQ (e.envStage, Engine::Decay) << c.attackMs << " ms";
        EXPECT_EQ (e.env, 1.0f);
    }
}

//==============================================================================
// Preparation and reset

TEST (Engine, PrepareSetsRatesRampsAndSlots)
{
    Engine e;
    struct Case { double rate; int levelSteps, toneSteps; };
    // Prepared twice in a row: the second preparation replaces everything of the first.
    for (const auto& c : { Case { 44100.0, 441, 882 }, Case { 48000.0, 480, 960 } })
    {
        SCOPED_TRACE (c.rate);
        e.prepare (c.rate, 256);
        ASSERT_NE (e.oversampler, nullptr);
        EXPECT_EQ (e.oversampler->getOversamplingFactor(), 4u);
        EXPECT_EQ (e.envRate, c.rate);
        EXPECT_EQ (e.postRate, c.rate);
        // The click decays with a 6 ms time constant at the base rate.
        EXPECT_EQ (e.clickDecay, 1.0f - std::exp (-1.0f / (0.006f * (float) c.rate)));

        for (int i = 0; i < gravlok::kNumModules; ++i)
        {
            EXPECT_EQ (e.modules[(size_t) i].type, gravlok::moduleSpecs()[i].kind);
            // The slots run at the oversampled rate, four times the host rate.
            EXPECT_EQ (e.modules[(size_t) i].sampleRate, 4.0 * c.rate);
        }

        Engine::Params p;
        p.level = -12.0f;
        p.tone = 3000.0f;
        e.setParams (p);
        EXPECT_EQ (rampLength (e.levelSmoother), c.levelSteps);
        EXPECT_EQ (rampLength (e.toneSmoother), c.toneSteps);
        // Puts the defaults back, so the next rate's setParams starts its ramp from the same
        // values.
        e.setParams ({});
    }
}

TEST (Engine, NonPositiveBlockSizePreparesForSingleSamples)
{
    // A block size of zero or below still prepares the oversampler for one sample at a time.
    for (int blockSize : { 0, -7 })
    {
        Engine e;
        e.prepare (44100.0, blockSize);
        e.setParams ({});
        EXPECT_EQ (e.oversamplerBlockSize, 1);
        float x = 0.5f;
        for (int i = 0; i < 100; ++i)
            e.processChain (&x, 1);
        EXPECT_TRUE (std::isfinite (x));
    }
}

TEST_F (PreparedEngine, ResetSendsASoundingNoteToReleaseAndRestsTheRest)
{
    // Puts the bend away from centre, so the test can see that reset keeps it.
    e.setPitchWheel (12000);
    e.noteOn (40, 90, false);
    for (int i = 0; i < 200; ++i)
        e.renderSample();
    e.postProcess (0.3f);
    // These four values must survive reset. The voice sent to Release fades from its current
    // envelope instead of cutting off.
    const float env = e.env, vel = e.velGain, bend = e.pitchBend, prev = e.clickPrev;

    e.reset();
    EXPECT_EQ (e.envStage, Engine::Release);
    EXPECT_EQ (e.env, env);
    EXPECT_EQ (e.velGain, vel);
    EXPECT_EQ (e.pitchBend, bend);
    EXPECT_EQ (e.clickPrev, prev);
    EXPECT_EQ (e.phase, 0.0f);
    EXPECT_EQ (e.glideNote, 60.0f);
    EXPECT_EQ (e.targetNote, 60.0f);
    EXPECT_EQ (e.pitchEnv, 0.0f);
    EXPECT_EQ (e.clickLevel, 0.0f);
    // The noise state returns to its seed, so the click after reset repeats the same sequence.
    EXPECT_EQ (e.noiseState, 0x2545F491u);
    EXPECT_EQ (e.svfIc1, 0.0f);
    EXPECT_EQ (e.svfIc2, 0.0f);
    EXPECT_EQ (e.dcX1, 0.0f);
    EXPECT_EQ (e.dcY1, 0.0f);

    Engine idle;
    // A voice that was never started stays Idle and does not move to Release.
    idle.reset();
    EXPECT_EQ (idle.envStage, Engine::Idle);
}

//==============================================================================
// Voice

TEST_F (PreparedEngine, NoteOnFromIdleStartsWithTheClickAlone)
{
    auto p = quietVoice();
    p.click = 0.5f;
    e.setParams (p);
    e.phase = 0.3f; // forgotten on a fresh start
    e.noteOn (45, 127, false);

    const std::uint32_t s = xorshift (0x2545F491u);
    // The signed 32-bit state is scaled to about -1..1. The first click sample is this noise minus
    // a clickPrev of zero, times the level 0.5, times the click gain 0.8.
    const float n = (float) (std::int32_t) s * 4.656613e-10f;
    EXPECT_EQ (e.renderSample(), n * 0.5f * 0.8f);
}

TEST_F (PreparedEngine, ClickIsTheFirstDifferenceOfXorshiftNoise)
{
    // With the voice Idle, renderSample returns only the click, so each sample can be predicted
    // from the noise sequence.
    e.clickLevel = 0.6f;
    std::uint32_t s = e.noiseState;
    float prev = e.clickPrev, level = 0.6f;
    for (int i = 0; i < 16; ++i)
    {
        s = xorshift (s);
        const float n = (float) (std::int32_t) s * 4.656613e-10f;
        const float expected = (n - prev) * level * 0.8f;
        prev = n;
        // The level falls by clickDecay of itself each sample, matching the engine's one-pole
        // decay.
        level = level - e.clickDecay * level;
        ASSERT_EQ (e.renderSample(), expected) << i; // Idle voice: the click is all there is
    }
    EXPECT_EQ (e.noiseState, s);

    // At or below the threshold the click stops and the generator stands still.
    e.clickLevel = 0.0001f;
    // 0.0001 is at the stop threshold, so the output is 0 and the noise state does not advance.
    EXPECT_EQ (e.renderSample(), 0.0f);
    EXPECT_EQ (e.noiseState, s);
}

TEST_F (PreparedEngine, VelocitySetsGainFromQuarterToFull)
{
    struct Case { int velocity; float gain; };
    // The gain is 0.25 + 0.75 * velocity / 127. For example, velocity 64 gives 0.25 + 0.37795 =
    // 0.62795.
    for (const auto& c : { Case { 1, 0.2559055f }, Case { 64, 0.6279528f }, Case { 127, 1.0f } })
    {
        e.reset();
        e.envStage = Engine::Idle;
        e.noteOn (60, c.velocity, false);
        EXPECT_NEAR (e.velGain, c.gain, 1e-6f) << c.velocity;
    }
}

TEST_F (PreparedEngine, PitchFollowsNoteTuneBendAndDrop)
{
    auto p = quietVoice();
    p.pitch_amt = 24.0f;
    p.pitch_time = 10.0f;
    p.tune = -12.0f;
    p.fine = 50.0f;
    e.setParams (p);
    // 16383 is the wheel's top value. The bend is (16383 - 8192) / 8192 * 2, which is 1.99976
    // semitones.
    e.setPitchWheel (16383);
    e.noteOn (81, 100, false);

    // First sample: the full drop above note 81 - 12 + 0.5 + bend.
    const float bend = 8191.0f * 0.00012207031f * 2.0f;
    // Tune and fine (50 cents = 0.5 semitone) add to the note, and the full 24-semitone drop
    // applies on the first sample.
    const float pitch1 = 81.0f + -12.0f + 50.0f * 0.01f + bend + 24.0f;
    e.renderSample();
    // The phase starts at 0, so after one sample it equals the increment, which is the frequency
    // in Hz divided by the rate.
    EXPECT_EQ (e.phase, 440.0f * std::exp2 ((pitch1 - 69.0f) / 12.0f) / 44100.0f);

    // Second sample: the drop has decayed by one step.
    const float ph = e.phase;
    // The drop moves toward 0 by pitchCoef of itself each sample, the same step as the glide.
    const float drop2 = 24.0f - e.pitchCoef * 24.0f;
    const float pitch2 = 81.0f + -12.0f + 50.0f * 0.01f + bend + drop2;
    e.renderSample();
    EXPECT_FLOAT_EQ (e.phase - ph, 440.0f * std::exp2 ((pitch2 - 69.0f) / 12.0f) / 44100.0f);
}

TEST_F (PreparedEngine, PitchWheelRangeIsTwoSemitones)
{
    struct Case { int value; float bend; };
    // 0 gives the full -2 semitones and 8192 is centre. 16383 falls one step short of +2.
    for (const auto& c : { Case { 0, -2.0f }, Case { 4096, -1.0f }, Case { 8192, 0.0f }, Case { 16383, 1.9997559f } })
    {
        e.setPitchWheel (c.value);
        EXPECT_FLOAT_EQ (e.pitchBend, c.bend) << c.value;
    }
}

TEST_F (PreparedEngine, HighestPitchIsLimitedTo049CyclesPerSample)
{
    auto p = quietVoice();
    p.tune = 24.0f;
    p.pitch_amt = 48.0f;
    e.setParams (p);
    e.setPitchWheel (16383);
    // Note 127 plus 24 of tune, 48 of drop and 2 of bend is far above Nyquist, so the increment is
    // held at 0.49 cycles per sample and the phase wraps modulo 1.
    e.noteOn (127, 127, false);
    for (int i = 1; i <= 4; ++i)
    {
        e.renderSample();
        EXPECT_FLOAT_EQ (e.phase, std::fmod (0.49f * (float) i, 1.0f));
    }
}

// A note-on while a note is held (even the same one) only moves the pitch.
TEST_F (PreparedEngine, LegatoNoteOnOnlyGlides)
{
    struct Case { float glide; int secondNote; };
    // The glide times 0 and 0.4 ms jump, and 80 ms glides. One case legatos onto the same note,
    // 55.
    for (const auto& c : { Case { 0.0f, 67 }, Case { 0.4f, 48 }, Case { 80.0f, 67 }, Case { 0.0f, 55 } })
    {
        SCOPED_TRACE (c.secondNote);
        prepare (44100.0);
        auto p = quietVoice();
        p.glide = c.glide;
        p.pitch_amt = 12.0f;
        p.click = 0.3f;
        e.setParams (p);
        e.noteOn (55, 50, false);
        for (int i = 0; i < 300; ++i)
            e.renderSample();

        // Records every voice value a legato note must leave alone.
        const float env = e.env, vel = e.velGain, drop = e.pitchEnv, click = e.clickLevel, glideFrom = e.glideNote;
        const int stage = e.envStage;
        e.noteOn (c.secondNote, 127, true);
        EXPECT_EQ (e.envStage, stage);
        EXPECT_EQ (e.env, env);
        EXPECT_EQ (e.velGain, vel);
        EXPECT_EQ (e.pitchEnv, drop);
        EXPECT_EQ (e.clickLevel, click);
        EXPECT_EQ (e.targetNote, (float) c.secondNote);

        e.renderSample();
        // At or above 0.5 ms the glide takes one one-pole step of glideCoef toward the new note.
        if (c.glide < 0.5f)
            EXPECT_EQ (e.glideNote, (float) c.secondNote); // below 0.5 ms the pitch jumps
        else
            EXPECT_EQ (e.glideNote, glideFrom + ((float) c.secondNote - glideFrom) * e.glideCoef);
    }
}

TEST_F (PreparedEngine, NoteOnDuringReleaseRetriggersWithoutResettingPhaseOrPitch)
{
    auto p = quietVoice();
    p.glide = 50.0f;
    p.pitch_amt = 7.0f;
    p.click = 0.25f;
    e.setParams (p);
    e.noteOn (50, 127, false);
    for (int i = 0; i < 2000; ++i)
        e.renderSample();
    e.releaseNote();
    for (int i = 0; i < 500; ++i)
        e.renderSample();
    ASSERT_EQ (e.envStage, Engine::Release);

    const float env = e.env, phase = e.phase, glideNote = e.glideNote;
    // Velocity 1 checks that a retrigger takes the new velocity gain while it keeps the phase and
    // the glide position.
    e.noteOn (62, 1, false);
    EXPECT_EQ (e.envStage, Engine::Attack);
    EXPECT_EQ (e.env, env); // rises from where the release was
    EXPECT_EQ (e.phase, phase);
    EXPECT_EQ (e.glideNote, glideNote);
    EXPECT_EQ (e.targetNote, 62.0f);
    // The drop and the click restart at their full amounts, pitch_amt and click.
    EXPECT_EQ (e.pitchEnv, 7.0f);
    EXPECT_EQ (e.clickLevel, 0.25f);
    EXPECT_NEAR (e.velGain, 0.2559055f, 1e-6f);
}

TEST_F (PreparedEngine, SustainZeroEndsWhileHeldAndReturnRestartsAtFixedGain)
{
    auto p = quietVoice();
    p.attack = 0.1f;
    p.decay = 20.0f;
    // A 100 ms glide makes it visible that returnToNote after Idle jumps straight to note 40
    // instead of gliding.
    p.glide = 100.0f;
    e.setParams (p);
    e.noteOn (40, 20, false);
    // Legato on a held voice only retargets the pitch. Sustain 0 still lets the decay run to Idle.
    e.noteOn (52, 100, true);

    // ln(1e4)/ln(1e3) = 4/3 of the decay time to fall below 0.0001: about 1176 samples.
    int n = 0;
    while (e.envStage != Engine::Idle && n < 5000)
    {
        e.renderSample();
        ++n;
    }
    EXPECT_EQ (e.envStage, Engine::Idle);
    // There are about 5 attack samples at 0.1 ms, then 4/3 * 20 ms * 44.1 kHz = 1176 decay
    // samples.
    EXPECT_NEAR (n, 1176 + 5, 10);

    e.phase = 0.4f;
    e.returnToNote (40);
    EXPECT_EQ (e.envStage, Engine::Attack);
    // A restart after the voice died uses a fixed gain of 0.85, not the original velocity.
    EXPECT_EQ (e.velGain, 0.85f);
    EXPECT_EQ (e.phase, 0.0f);
    EXPECT_EQ (e.glideNote, 40.0f); // no glide from the dead note

    // While the voice sounds, returning only retargets the glide.
    e.renderSample();
    const float glideNote = e.glideNote, phase = e.phase;
    e.returnToNote (45);
    EXPECT_EQ (e.targetNote, 45.0f);
    EXPECT_EQ (e.glideNote, glideNote);
    EXPECT_EQ (e.phase, phase);
    EXPECT_EQ (e.envStage, Engine::Attack);
}

TEST_F (PreparedEngine, SustainAboveFloorHoldsAndReleaseEndsInIdle)
{
    auto p = quietVoice();
    p.sustain = 0.5f;
    p.decay = 20.0f;
    p.release = 5.0f;
    e.setParams (p);
    e.noteOn (60, 127, false);
    // One second is much longer than 20 ms of decay, so the envelope has settled near sustain
    // while the note is held.
    for (int i = 0; i < 44100; ++i)
        e.renderSample();
    EXPECT_EQ (e.envStage, Engine::Decay);
    EXPECT_NEAR (e.env, 0.5f, 1e-5f); // float steps stall a few ulps short

    e.releaseNote();
    // 1000 samples is about 23 ms, more than four release times of 5 ms, so the envelope falls
    // below its floor and is zeroed.
    for (int i = 0; i < 1000; ++i)
        e.renderSample();
    EXPECT_EQ (e.envStage, Engine::Idle);
    EXPECT_EQ (e.env, 0.0f);

    // Releasing an idle voice changes nothing.
    e.releaseNote();
    EXPECT_EQ (e.envStage, Engine::Idle);
}

//==============================================================================
// Output stage and chain

TEST_F (PreparedEngine, SoftClipAboveNinetyPercent)
{
    // With x = 0 and a resting filter, the DC blocker's stored input decides y exactly.
    auto clip = [this] (float y) {
        // With a zero input, the DC blocker outputs -dcX1 plus 0.9995 * dcY1. Setting dcX1 to -y
        // and dcY1 to 0 feeds y into the filter and the clip.
        e.svfIc1 = e.svfIc2 = 0.0f;
        e.dcX1 = -y;
        e.dcY1 = 0.0f;
        return e.postProcess (0.0f);
    };

    // w is the headroom above the 0.9 knee. Beyond the knee the output is 0.9 plus w times tanh of
    // the excess divided by w, which approaches 1.
    const float w = 1.0f - 0.9f;
    struct Case { float in, out, tol; };
    const Case cases[] = {
        { 0.5f, 0.5f, 0.0f },
        { 0.9f, 0.9f, 0.0f },
        { -0.9f, -0.9f, 0.0f },
        { 0.95f, 0.9f + w * std::tanh (0.05f / w), 1e-6f },
        { -1.2f, -0.9f + w * std::tanh (-0.3f / w), 1e-6f },
        { 10.0f, 1.0f, 1e-6f },
        { -10.0f, -1.0f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (clip (c.in), c.out, c.tol) << c.in;

    // The curve must never exceed 1, even for an input of 10.
    EXPECT_LE (clip (10.0f), 1.0f);
    EXPECT_LT (clip (1.5f), 1.0f);

    // Value and slope continue across the knee.
    const float h = 1e-3f;
    // A one-sided difference quotient across the knee should give a slope of 1 on both sides.
    EXPECT_NEAR ((clip (0.9f + h) - clip (0.9f)) / h, 1.0f, 2e-3f);
    EXPECT_NEAR ((clip (-0.9f) - clip (-0.9f - h)) / h, 1.0f, 2e-3f);
}

TEST_F (PreparedEngine, ToneCutoffIsLimitedToItsRange)
{
    struct Case { double rate; float tone, usedCutoff; };
    // The cutoff is clamped to 20 Hz at the bottom and to 0.49 times the rate at the top.
    const Case cases[] = {
        { 44100.0, 30000.0f, (float) (0.49 * 44100.0) }, // 21609 Hz
        { 44100.0, 18000.0f, 18000.0f },                 // passes unlimited at 44.1 kHz
        { 32000.0, 18000.0f, (float) (0.49 * 32000.0) },
        { 48000.0, 5.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        Engine fresh;
        Engine::Params p;
        p.tone = c.tone;
        fresh.setParams (p); // before prepare: no ramp
        fresh.prepare (c.rate, 64);
        fresh.postProcess (0.0f);

        // This is the filter's prewarped gain at the clamped cutoff, and it is compared exactly
        // with the engine's coefficients.
        const float g = std::tan ((3.1415927f * c.usedCutoff) / (float) c.rate);
        EXPECT_EQ (fresh.svfA1, 1.0f / ((g + 0.70710677f) * g + 1.0f)) << c.tone;
        EXPECT_EQ (fresh.svfA3, g * (g * fresh.svfA1));
    }
}

TEST_F (PreparedEngine, LevelAndToneRampThroughPostProcess)
{
    prepare (48000.0);
    Engine::Params p;
    p.level = -6.0f;
    p.tone = 2000.0f;
    e.setParams (p);
    // At 48 kHz the level ramp lasts 480 samples and the tone ramp 960, so isSmoothing turns false
    // on the last step of each.
    for (int i = 1; i <= 960; ++i)
    {
        e.postProcess (0.0f);
        ASSERT_EQ (e.levelSmoother.isSmoothing(), i < 480) << i;
        ASSERT_EQ (e.toneSmoother.isSmoothing(), i < 960) << i;
    }
    EXPECT_EQ (e.levelSmoother.getCurrentValue(), std::pow (10.0f, -6.0f * 0.05f));
}

TEST_F (PreparedEngine, ConstantInputSettlesToZero)
{
    float y = 1.0f;
    // Two seconds of a constant 0.5 must be blocked completely.
    for (int i = 0; i < 44100 * 2; ++i)
        y = e.postProcess (0.5f);
    EXPECT_NEAR (y, 0.0f, 1e-5f);

    // The blocker's pole: with a resting filter and no input its output decays by 0.9995 a sample.
    e.svfIc1 = e.svfIc2 = e.dcX1 = 0.0f;
    e.dcY1 = 0.5f;
    // With every other term zero, the output is only the feedback term, 0.9995 * dcY1.
    EXPECT_EQ (e.postProcess (0.0f), 0.9995f * 0.5f);
}

TEST (Engine, AllSlotsOffPassASineNearlyUnchanged)
{
    Engine e;
    e.prepare (48000.0, 480);
    Engine::Params p;
    p.tone = 18000.0f;
    e.setParams (p);

    std::vector<float> block (480);
    double peak = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 480; ++i)
            block[(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * 100.0 * (b * 480 + i) / 48000.0);
        e.processChain (block.data(), 480);
        for (auto& s : block)
            s = e.postProcess (s);
        if (b >= 50)
            for (auto s : block)
                peak = std::max (peak, (double) std::abs (s));
    }
    // With every slot off, only the oversampling round trip and the filters touch the signal, and
    // the peak stays within 1 % of 0.5.
    EXPECT_NEAR (peak, 0.5, 0.005);
}

// A host block longer than the prepared size is run in pieces: same result as one large buffer.
TEST (Engine, BlocksLongerThanPreparedSizeMatchALargerPreparation)
{
    Engine small, large;
    small.prepare (44100.0, 64);
    large.prepare (44100.0, 4096);
    Engine::Params p;
    p.mod[0] = { true, 1.0f, 0.5f }; // DC Filter, so a slot runs too
    small.setParams (p);
    large.setParams (p);

    std::vector<float> a (1000), b (1000);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = 0.3f * (float) std::sin (0.05 * (double) i) + 0.1f;
    // The small engine must split the 1000 samples into 64-sample pieces and produce the same
    // bytes as the single call.
    small.processChain (a.data(), (int) a.size());
    large.processChain (b.data(), (int) b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;

    // An empty block touches nothing.
    const float before = small.modules[0].smoothA.getCurrentValue();
    // A count of zero must not even advance the slot smoothers.
    small.processChain (a.data(), 0);
    EXPECT_EQ (small.modules[0].smoothA.getCurrentValue(), before);
}

TEST (Engine, UnpreparedChainRunsSlotsAtTheBaseRate)
{
    Engine e;
    float x[3] = { 0.1f, -0.2f, 0.3f };
    e.processChain (x, 3); // every slot off and of type 0
    // Without prepare, a slot that is off returns each sample unchanged.
    EXPECT_EQ (x[0], 0.1f);
    EXPECT_EQ (x[1], -0.2f);
    EXPECT_EQ (x[2], 0.3f);
}
