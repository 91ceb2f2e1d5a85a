#pragma once

// Model of the passive resistor-capacitor presence equaliser behind the "Presence" slot: five fixed
// bands (four broad resonant peaks and a high shelf) plus a switchable air shelf, all fed the same
// input, each weighted from a 21-step gain table and summed. The sections are designed in double
// precision and run as lattice-ladder sections, also in double: at the oversampled rates the lowest
// band's k1 lies within 1e-7 of -1 (exactly -1 once rounded to float at 384 kHz and above), and its
// states reach 1e7 times the input, so a float lattice detunes and drowns the band in round-off.
// The weighted sum of the section outputs is formed in single precision.
//
// prepare() may be called on the message thread only; reset(), updateGains() and process() allocate
// nothing and are safe on the audio thread. designAir() costs a tan() and a 3 x 3 solve, so the slot
// calls it only when the air corner changes.
class AirEQEngine
{
public:
    // Transfer function (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). Fields in the order of the
    // stored coefficient tables (a1 before b2). First-order designs have b2 = a2 = 0.
    struct BQ
    {
        double b0, b1, a1, b2, a2;
    };

    // One runnable two-stage lattice: reflection coefficients k2, k1 and ladder taps v0, v1, v2.
    struct SVF
    {
        double k2, k1, v0, v1, v2;
    };

    static constexpr int kNumBands = 5;
    static constexpr int kNumSteps = 21;
    static constexpr int kMaxChannels = 2;

    double sampleRate = 48000.0;
    int channels = kMaxChannels;
    int bandStep[kNumBands] = { 10, 10, 10, 10, 10 };
    int airStep = 0;
    int airBand = 0; // air corner 1..5; 0 switches the air section off
    bool enabled = true;
    double outputGain = 1.0;
    double gain[kNumBands] = {};
    double airGain = 0.0;
    BQ bq[kNumBands] = {};
    BQ airBq = {};
    SVF svf[kNumBands] = {};
    SVF airSvf = {};
    // Per section (bands 0..4, then the air band), per channel: the lattice states s1, s2.
    double state[kNumBands + 1][kMaxChannels][2] = {};

    void prepare (double newSampleRate);
    void reset();
    void designBand (int band);
    void designAir (int band);
    static SVF toSVF (const BQ& design);
    void updateGains();
    void process (float* const* buffers, int numChannels, int numSamples);

    // Component values in ohms of the five fixed bands.
    static const double A[kNumBands];
    static const double Bc[kNumBands];
    // Air shelf corner frequencies in hertz, for air corners 1..5.
    static const double airF[5];
    // Measured coefficients that replace the designs at 44.1, 48, 88.2 and 96 kHz.
    static const BQ exactBandStd[4][kNumBands];
    static const BQ airTbl[4][5];
    // Section weights per gain step; step 10 of every band sums to a flat response.
    static const double kGain[kNumBands][kNumSteps];
    static const double kAirGainTab[kNumSteps];

private:
    // Index into the exact tables for a rate within half a hertz of a standard rate, else -1.
    int standardRateIndex() const;
    // Bilinear-transform constant with the frequency pre-warped, capped just below Nyquist.
    double bilinearK (double frequency) const;
};
