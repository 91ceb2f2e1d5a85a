// The chain runs each slot over a whole block, works out what the knobs decide once per block while
// they stand still, and runs the stereo processors on one channel where the slot listens to one. All
// of it must sound exactly as the sample-by-sample, two-channel run it replaces.
#include "Chorus.h"
#include "HfEngine.h"
#include "Module.h"
#include "OptoEngine.h"
#include "TapeEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using gravlok::Module;

namespace
{
constexpr double kSlotRate = 192000.0; // four times 48 kHz

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

// A decaying 55 Hz tone with a touch of noise and a loud burst now and then: enough to move every
// follower, gate and limiter through its states.
float testSignal (int n, std::mt19937& noise)
{
    const float tone = 0.8f * std::exp (-(float) (n % 20000) / 6000.0f) * std::sin (6.2831855f * 55.0f * (float) n / (float) kSlotRate);
    const float hiss = 0.01f * ((float) (noise() % 2001) / 1000.0f - 1.0f);
    return tone + hiss + ((n / 997) % 13 == 0 ? 0.9f : 0.0f);
}
} // namespace

// Knob targets move between blocks, at the knob ends as well as between them, so ramps of 20 ms start
// at block edges and end inside blocks of every size.
TEST (BlockProcessing, EveryKindRunsTheSameInBlocksAsSampleBySample)
{
    const int blockSizes[] = { 2048, 1, 700, 4096, 33, 2048, 5000 };

    for (int kind = 0; kind <= 38; ++kind)
    {
        Module blockwise, single;
        for (auto* m : { &blockwise, &single })
        {
            m->prepare (kind, kSlotRate);
            m->on = true;
        }

        std::mt19937 knobs ((std::uint32_t) kind), noiseA (1), noiseB (1);
        auto knob = [&knobs]
        {
            const auto k = knobs() % 4;
            return k == 0 ? 0.0f : k == 1 ? 1.0f : (float) (knobs() % 1001) / 1000.0f;
        };

        int t = 0;
        for (int block = 0; block < 14; ++block)
        {
            if (block % 3 == 0)
            {
                const float a = knob(), b = knob();
                for (auto* m : { &blockwise, &single })
                {
                    m->smoothA.setTargetValue (a);
                    m->smoothB.setTargetValue (b);
                }
            }

            const int n = blockSizes[block % 7];
            std::vector<float> samples ((size_t) n);
            for (int i = 0; i < n; ++i)
                samples[(size_t) i] = testSignal (t + i, noiseA);
            blockwise.processBlock (samples.data(), n);

            for (int i = 0; i < n; ++i, ++t)
            {
                const float expected = single.process (testSignal (t, noiseB));
                ASSERT_TRUE (sameBits (samples[(size_t) i], expected))
                    << "kind " << kind << " sample " << t << ": " << samples[(size_t) i] << " vs " << expected;
            }
        }
    }
}

// The one-channel paths give the left output of the two-channel step bit for bit. The chorus, echo
// and exciter are fed a different right input, which must not reach the left; the opto compressor
// mixes its channels, so its one-channel path is for both channels fed alike.
TEST (BlockProcessing, OneChannelPathsMatchTheStereoLeftOutput)
{
    std::mt19937 noise (3);
    std::vector<float> left (30000), right (30000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = testSignal ((int) i, noise);
        right[i] = 0.5f * testSignal ((int) i + 777, noise);
    }

    {
        norq::oss::Chorus stereo, mono;
        for (auto* c : { &stereo, &mono })
        {
            c->prepare (kSlotRate);
            c->voices = 3;
            c->spread = 0.3f;
            c->rate = 3.0f;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            float l = left[i], r = right[i];
            stereo.processSample (l, r);
            ASSERT_TRUE (sameBits (mono.processLeft (left[i]), l)) << "chorus, sample " << i;
        }
    }
    {
        norq::oss::TapeEcho stereo, mono;
        for (auto* e : { &stereo, &mono })
        {
            e->prepare (kSlotRate);
            e->time = 20.0f;
            e->feedback = 0.8f;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            float l = left[i], r = right[i];
            stereo.processSample (l, r);
            ASSERT_TRUE (sameBits (mono.processLeft (left[i]), l)) << "tape echo, sample " << i;
        }
    }
    {
        nqhf::Engine stereo, mono;
        for (auto* e : { &stereo, &mono })
        {
            e->prepare (kSlotRate);
            e->params[0] = 0.9;
            e->params[2] = 0.7;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The amount moves halfway, so the drive's gains are worked out again.
            if (i == left.size() / 2)
                stereo.params[0] = mono.params[0] = 0.2;
            double l = 0.0, r = 0.0;
            stereo.processSample (left[i], right[i], l, r);
            ASSERT_TRUE (sameBits (mono.processLeft (left[i]), l)) << "exciter, sample " << i;
        }
    }
    {
        nqop::Engine stereo, mono;
        for (auto* e : { &stereo, &mono })
        {
            e->prepare (kSlotRate);
            e->params[1] = 80.0;
        }

        // The makeup moves halfway. The one-channel path takes blocks, cut unevenly here.
        const size_t half = left.size() / 2;
        std::vector<float> monoOut (left);
        for (size_t start = 0, size = 1; start < left.size(); start += size, size = size * 3 % 4001 + 1)
        {
            if (start < half)
                size = std::min (size, half - start);
            if (start == half)
                mono.params[0] = 90.0;
            size = std::min (size, left.size() - start);
            mono.processMono (&monoOut[start], (int) size);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            if (i == half)
                stereo.params[0] = 90.0;
            float l = 0.0f, r = 0.0f;
            stereo.processBlock (&left[i], &left[i], &l, &r, 1);
            ASSERT_TRUE (sameBits (monoOut[i], l)) << "opto, sample " << i;
        }
    }
}

// The opto compressor's one-channel path takes a shortcut once its smoothing has settled, and must
// leave it for a sample the shortcut's reasoning does not hold for: the loudest float and a NaN, each
// arriving after the smoothing has settled.
TEST (BlockProcessing, OptoOneChannelPathMatchesStereoThroughExtremeSamples)
{
    const float extremes[] = { 3.4e38f, std::numeric_limits<float>::quiet_NaN() };
    for (const float extreme : extremes)
    {
        std::mt19937 noise (5);
        std::vector<float> input (20000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = testSignal ((int) i, noise);
        input[12001] = extreme;

        nqop::Engine stereo, mono;
        for (auto* e : { &stereo, &mono })
        {
            e->prepare (kSlotRate);
            e->params[1] = 60.0;
        }

        std::vector<float> monoOut (input);
        for (size_t start = 0; start < monoOut.size(); start += 512)
            mono.processMono (&monoOut[start], (int) std::min<size_t> (512, monoOut.size() - start));

        for (size_t i = 0; i < input.size(); ++i)
        {
            float l = 0.0f, r = 0.0f;
            stereo.processBlock (&input[i], &input[i], &l, &r, 1);
            ASSERT_TRUE (sameBits (monoOut[i], l)) << "extreme " << extreme << ", sample " << i;
        }
    }
}
