#pragma once

namespace gravlok
{

// Second-order section in transposed direct form II, float in and out. Designs, coefficients and
// state are double: at four times the host rate a low corner sits so close to z = 1 that float
// coefficients cannot hold 1 + a1 + a2, which sets the low-frequency gain (a 60 Hz shelf read a dB
// off at 44.1 kHz and far more at 192 kHz, and a deep cut could leave a DC offset behind).
//
// The designs write the five coefficients only and never touch z1/z2, so a slot can redesign on
// every sample without a click; the owner clears the state when it resets. Every design keeps its
// frequency below the Nyquist limit of the rate it is given (see designLimit), so no knob setting
// at a low host rate can place a pole outside the unit circle.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0; // feed-forward, already divided by a0
    double a1 = 0.0, a2 = 0.0;           // feedback, already divided by a0
    double z1 = 0.0, z2 = 0.0;

    float process (float in) noexcept
    {
        const double x = in;
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return (float) y;
    }

    // process() on each of n samples in place.
    void processBlock (float* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            samples[i] = process (samples[i]);
    }

    void highpass (double sampleRate, double f, double q) noexcept;
    void lowpass (double sampleRate, double f, double q) noexcept;
    void peak (double sampleRate, double f, double gainDb, double q) noexcept;

    // Shelves in the quality form with Q = 1 (not shelf slope 1).
    void lowShelf (double sampleRate, double f, double gainDb) noexcept;
    void highShelf (double sampleRate, double f, double gainDb) noexcept;

    // The highest frequency a design uses at this rate: 0.49 of it, the limit the output stage's
    // tone filter uses too. Higher requests are designed at the limit.
    static double designLimit (double sampleRate) noexcept { return 0.49 * sampleRate; }

    // Angle of f in radians per sample, f limited as above. For designs the owners write themselves.
    static double angle (double sampleRate, double f) noexcept;
};

} // namespace gravlok
