#pragma once

#include "Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>

// ---- Forward declarations of the processor classes a slot can own (one line per class). ----
class AirEQEngine;
namespace nqpl { class ProgramEQLow; }
namespace norq::oss { class NoiseGate; }
namespace norq::oss { class Maximizer; }
namespace norq::oss { class Clipper; }
namespace norq::oss { class Compressor; }
namespace nqop { class Engine; }
namespace norq::oss { class Wavefolder; }
namespace nqop { struct TubeLine; }
namespace norq::oss { class PlateReverb; }
namespace norq::oss { class Chorus; }
namespace nqhf { class Engine; }
namespace norq::oss { class TapeEcho; }
// ---- end of forward declarations ----

namespace gravlok
{

// One slot of the 40-slot effect chain. Runs at the oversampled rate on the audio thread; prepare()
// and reset() run only while the host is not processing. Plain class with public state: the engine
// writes `on` and the knob targets once per block.
class Module
{
public:
    Module();
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Allocates: (re)creates the processor object of the kind. Ends with reset().
    void prepare (int kind, double rate);

    // Clears the running state of the slot and of its object; allocates nothing.
    void reset();

    // Per oversampled sample: the same as processBlock() on a block of one sample.
    float process (float x) noexcept
    {
        processBlock (&x, 1);
        return x;
    }

    // Runs n oversampled samples through the slot in place, exactly as n calls of process() one after
    // another would. An off slot (or type 0) leaves them untouched and its knob smoothers stand still;
    // an on slot advances both smoothers one step per sample whatever its type.
    void processBlock (float* samples, int n) noexcept
    {
        if (! on || type == 0)
            return;

        // During a knob ramp every sample has knob values of its own. Once both knobs stand still the
        // rest of the block shares one pair, so what the kind derives from them is worked out once.
        int i = 0;
        for (; i < n && (smoothA.isSmoothing() || smoothB.isSmoothing()); ++i)
        {
            const float a = smoothA.getNextValue();
            const float b = smoothB.getNextValue();
            processKind (samples + i, 1, a, b);
        }

        if (i < n)
            processKind (samples + i, n - i, smoothA.getTargetValue(), smoothB.getTargetValue());
    }

    // The algorithm of `type` over n samples in place, with the knob values a and b for all of them.
    void processKind (float* samples, int n, float a, float b) noexcept
    {
        switch (type)
        {
            case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
            case 25: case 36: case 37:
                processFilterKind (samples, n, a, b);
                return;

            case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16:
            case 17: case 18: case 19:
                processDriveKind (samples, n, a, b);
                return;

            case 20: case 21: case 22: case 23: case 24:
            case 31: case 32: case 33: case 34:
                processDynamicsKind (samples, n, a, b);
                return;

            case 26: case 27: case 28: case 29: case 30: case 35:
                processSpaceKind (samples, n, a, b);
                return;

            default:
                return;
        }
    }

    // Per-family kinds over a block with fixed knobs, each defined in its own Module*Kinds.cpp. Called
    // only with a kind of that family.
    void processFilterKind (float* samples, int n, float a, float b);   // kinds 1-8, 25, 36, 37
    void processDriveKind (float* samples, int n, float a, float b);    // kinds 9-19
    void processDynamicsKind (float* samples, int n, float a, float b); // kinds 20-24, 31-34
    void processSpaceKind (float* samples, int n, float a, float b);    // kinds 26-30, 35

    // Called by prepare(): each family creates, prepares and sets up the object of `type` when the
    // kind is one of its own, and does nothing otherwise. All four run on every prepare().
    void createFilterObjects();
    void createDriveObjects();
    void createDynamicsObjects();
    void createSpaceObjects();

    // Operations of single kinds, defined by their family.
    void tiltProcess (float* samples, int n, float a, float b);
    void transientProcess (float* samples, int n, float attackExponent, float tailExponent);
    float upwardProcess (float x, float threshold, float b, float riseFactor, float fallFactor);
    void octaveProcess (float* samples, int n, float a, float b);
    void exciterProcess (float* samples, int n, float a, float b);

    // Decibels to a linear factor; anything at or below -100 dB is silence.
    static float decibelGain (float d) noexcept
    {
        return d > -100.0f ? std::pow (10.0f, 0.05f * d) : 0.0f;
    }

    // Dry/wet by knob B: 0 is the input x, 1 the processed y.
    static float mixB (float x, float y, float b) noexcept { return x + b * (y - x); }

    // Output gain by knob B: -24 dB at 0, unity at 0.5, +24 dB at 1.
    static float gainB (float y, float b) noexcept { return y * gainOfB (b); }
    static float gainOfB (float b) noexcept { return decibelGain ((b - 0.5f) * 48.0f); }

    int type = 0;
    bool on = false;
    double sampleRate = 44100.0;
    juce::SmoothedValue<float> smoothA { 0.5f };
    juce::SmoothedValue<float> smoothB { 0.5f };
    Biquad bq1;
    Biquad bq2;
    float follower = 0.0f;
    float followerFast = 0.0f;
    float followerSlow = 0.0f;
    float followerCoef = 0.001f;
    float followerFastCoef = 0.03f;
    float followerSlowCoef = 0.0001f;
    float dcX1 = 0.0f;
    float dcY1 = 0.0f;
    float heldSample = 0.0f;
    int holdCount = 0;
    bool flip = false;
    bool prevPositive = false;

    // ---- Owned processor objects, at most one set (the one of `type`). Declaration order is fixed:
    // plateReverb, chorus, noiseGate, maximizer, clipper, compressor, wavefolder, optoEngine,
    // hfEngine, airEq, programEq, tubeLine, tapeEcho. ----
    std::unique_ptr<norq::oss::PlateReverb> plateReverb; // kind 30
    std::unique_ptr<norq::oss::Chorus> chorus;           // kind 28
    std::unique_ptr<norq::oss::NoiseGate> noiseGate;   // kind 23
    std::unique_ptr<norq::oss::Maximizer> maximizer;   // kind 21
    std::unique_ptr<norq::oss::Clipper> clipper;       // kind 33
    std::unique_ptr<norq::oss::Compressor> compressor; // kind 20
    std::unique_ptr<norq::oss::Wavefolder> wavefolder; // kind 15
    std::unique_ptr<nqop::Engine> optoEngine;          // kind 34
    std::unique_ptr<nqhf::Engine> hfEngine;            // kind 35
    std::unique_ptr<AirEQEngine> airEq;            // kind 36
    std::unique_ptr<nqpl::ProgramEQLow> programEq; // kind 37
    std::unique_ptr<nqop::TubeLine> tubeLine;      // kind 12
    std::unique_ptr<norq::oss::TapeEcho> tapeEcho;       // kind 29
    // ---- end of owned processor objects ----
};

} // namespace gravlok
