#pragma once

#include "SaturatedTanh.h"

namespace nqop
{

// Second-order filter record of the opto side chain. calc() designs the coefficients (normalised to
// a0 = 1) and leaves the state alone; the owner runs the transposed-direct-form-II step itself.
struct Biquad
{
    int type = 0;         // 0 low-pass, 1 high-pass, 2 band-pass, 3 notch, 4 peak, 5 low shelf, 6 high shelf
    double Fc = 0.0;      // frequency / sample rate, 0 < Fc < 0.5
    double Q = 0.707;
    double gainDb = 0.0;  // peak and shelf designs only
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    // A type outside 0..6 keeps the previous coefficients.
    void calc();
};

// Fixed fourth-order band-pass whose coefficients are polynomials in twice the rate, followed by a
// static shaper adding a small odd term and a level-dependent positive offset (even harmonics).
struct TubeLine
{
    double b0 = 0.0, b1 = 0.0, b3 = 0.0, b4 = 0.0; // the x[n-2] tap is zero and has no field
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0;
    double x1 = 0.0, x2 = 0.0, x3 = 0.0, x4 = 0.0; // newest first
    double y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0; // filter outputs before the shaper, newest first

    // Coefficients for the rate and a cleared history. A rate of 0 or less is not replaced.
    void prepare (double sampleRate);

    // Coefficients only; the history stays (for owners that recompute them on every sample).
    void computeCoefficients (double sampleRate);

    // Clears the history and keeps the coefficients.
    void reset();

    // Defined here so that the per-sample callers can inline them.
    double Process (double x)
    {
        const double y = filterStep (x);
        const double y3p = (y * y) * y;
        const double y4p = y3p * y;
        return y + 0.01 * gravlok::saturatedTanh (y3p) + 0.9 * gravlok::saturatedTanh (y4p);
    }

    // The same step without the shaper, for owners that do not use the output: the history moves on
    // exactly as in Process().
    void advance (double x) { filterStep (x); }

    // The fourth-order filter alone; its output is what the history keeps.
    double filterStep (double x)
    {
        const double y = (b0 * x + b1 * x1 + 0.0 * x2 + b3 * x3 + b4 * x4
                          - a1 * y1 - a2 * y2 - a3 * y3 - a4 * y4) / a0;

        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace nqop
