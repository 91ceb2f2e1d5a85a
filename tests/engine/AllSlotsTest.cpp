#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using gravlok::Engine;

namespace
{
struct Stats
{
    bool finite = true;
    int subnormals = 0;
    float outputPeak = 0.0f;
    float chainPeak = 0.0f;
};

// Ten seconds of notes through the voice, every slot switched on at random knobs (redrawn every two
// seconds), then the output stage; the last two seconds are silence so the tails ring out.
Stats playWithEverySlotOn (unsigned seed)
{
    // As on the audio thread: the processor turns denormals off before it runs the engine. Without
    // that, a signal a closed gate or a filter has brought near 1e-38 can pass through subnormal values.
    juce::ScopedNoDenormals noDenormals;

    constexpr double rate = 44100.0;
    constexpr int block = 512;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    std::uniform_int_distribution<int> pick (0, 2);
    // A third of the knobs at each end of their travel: the extremes (full drive, full resonance,
    // full feedback, +24 dB) are where a slot is most likely to run away.
    auto knob = [&] (std::mt19937& g)
    {
        const int k = pick (g);
        return k == 0 ? 0.0f : k == 1 ? 1.0f : uniform (g);
    };
    std::uniform_int_distribution<int> note (24, 72), velocity (1, 127);

    Engine e;
    e.prepare (rate, block);
    Engine::Params p;
    p.decay = 300.0f;
    auto drawKnobs = [&]
    {
        for (auto& m : p.mod)
        {
            m.on = true;
            m.a = knob (rng);
            m.b = knob (rng);
        }
    };
    drawKnobs();

    const int total = (int) (10.0 * rate);
    const int noteEvery = (int) (0.25 * rate);
    const int noteLength = (int) (0.15 * rate);
    const int lastNoteBefore = (int) (8.0 * rate);

    Stats s;
    std::vector<float> buffer ((size_t) block);
    for (int start = 0; start < total; start += block)
    {
        if (start % (int) (2.0 * rate) < block)
            drawKnobs();
        e.setParams (p);

        const int n = std::min (block, total - start);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            if (t < lastNoteBefore && t % noteEvery == 0)
                e.noteOn (note (rng), velocity (rng), false);
            if (t < lastNoteBefore && t % noteEvery == noteLength)
                e.releaseNote();
            buffer[(size_t) i] = e.renderSample();
        }

        e.processChain (buffer.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const float chain = buffer[(size_t) i];
            const float out = e.postProcess (chain);
            s.finite = s.finite && std::isfinite (chain) && std::isfinite (out);
            s.subnormals += (std::fpclassify (chain) == FP_SUBNORMAL) + (std::fpclassify (out) == FP_SUBNORMAL);
            s.chainPeak = std::max (s.chainPeak, std::abs (chain));
            s.outputPeak = std::max (s.outputPeak, std::abs (out));
        }
    }
    return s;
}
} // namespace

TEST (AllSlots, EverySlotOnAtRandomKnobsStaysFiniteBoundedAndNormal)
{
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        const auto s = playWithEverySlotOn (seed);
        EXPECT_TRUE (s.finite) << seed;
        EXPECT_EQ (s.subnormals, 0) << seed;
        // The output stage's soft clip never exceeds 1 at 0 dB level.
        EXPECT_LE (s.outputPeak, 1.0f) << seed;
        EXPECT_GT (s.outputPeak, 1.0e-4f) << seed; // random filters and the gate may leave little, but not nothing
        // Before the output stage: the limiter and clipper near the end hold it to a few units at most.
        EXPECT_LT (s.chainPeak, 100.0f) << seed;
    }
}

namespace
{
struct Run
{
    bool finite = true;
    float chainPeak = 0.0f;
    float outputPeak = 0.0f;
};

constexpr int kBlock = 256;

// Plays one note per phase through a prepared engine with one slot switched on: first at the knobs
// given, then with the knobs back at the slot's defaults, then with the slot switched off. Each
// phase is judged on its own, so a filter that blew up and poisoned the chain (a state that stays
// NaN, the oversampler's included) shows up in the later phases too.
std::array<Run, 3> playSlotAt (Engine& e, int slot, float a, float b)
{
    constexpr int block = kBlock;
    const double hostRate = e.sampleRate;
    e.reset();

    const auto& spec = gravlok::moduleSpecs()[slot];
    Engine::Params p;
    p.decay = 150.0f;
    p.mod[(size_t) slot] = { true, a, b };

    std::array<Run, 3> runs;
    std::vector<float> buffer ((size_t) block);
    const int phaseLength = (int) (0.1 * hostRate);
    for (int phase = 0; phase < 3; ++phase)
    {
        if (phase == 1)
            p.mod[(size_t) slot] = { true, spec.defaultA, spec.defaultB };
        if (phase == 2)
            p.mod[(size_t) slot].on = false;
        e.setParams (p);
        e.noteOn (36 + 12 * phase, 110, false);

        auto& r = runs[(size_t) phase];
        for (int start = 0; start < phaseLength; start += block)
        {
            const int n = std::min (block, phaseLength - start);
            for (int i = 0; i < n; ++i)
                buffer[(size_t) i] = e.renderSample();
            e.processChain (buffer.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const float chain = buffer[(size_t) i];
                const float out = e.postProcess (chain);
                r.finite = r.finite && std::isfinite (chain) && std::isfinite (out);
                r.chainPeak = std::max (r.chainPeak, std::abs (chain));
                r.outputPeak = std::max (r.outputPeak, std::abs (out));
            }
        }
        e.releaseNote();
    }
    return runs;
}
} // namespace

// Every slot on its own, its knobs at each end and the middle, at host rates from 8 kHz (a 32 kHz slot
// rate, where the top of the "Low-Pass" range lies above the slot rate's Nyquist limit) up to 192 kHz.
TEST (AllSlots, EverySlotAtKnobEndsAndEveryHostRateStaysFiniteAndRecovers)
{
    juce::ScopedNoDenormals noDenormals;
    const double hostRates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const float knobs[] = { 0.0f, 0.5f, 1.0f };
    const char* phases[] = { "at the knobs", "knobs back at their defaults", "slot switched off" };

    Engine e;
    for (double rate : hostRates)
        for (int slot = 0; slot < gravlok::kNumModules; ++slot)
        {
            e.prepare (rate, kBlock);
            for (float a : knobs)
                for (float b : knobs)
                {
                    const auto runs = playSlotAt (e, slot, a, b);
                    for (size_t phase = 0; phase < runs.size(); ++phase)
                    {
                        SCOPED_TRACE (testing::Message() << rate << " Hz, slot " << slot << " \""
                                                         << gravlok::moduleSpecs()[slot].name << "\", knobs "
                                                         << a << ", " << b << ", " << phases[phase]);
                        ASSERT_TRUE (runs[phase].finite);
                        // Largest gains a single slot has: +24 dB output gain, resonances up to q 8.5.
                        EXPECT_LT (runs[phase].chainPeak, 100.0f);
                        EXPECT_LE (runs[phase].outputPeak, 1.0f);
                        // Once the knobs are back the note is heard again (a slot stuck at NaN or silence is not).
                        if (phase > 0)
                            EXPECT_GT (runs[phase].outputPeak, 1e-3f);
                    }
                }
        }
}
