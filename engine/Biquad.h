#pragma once

namespace gravlok
{

// Single-precision second-order section in transposed direct form II. The designs write the five
// coefficients only and never touch z1/z2, so a slot can redesign on every sample without a click;
// the owner clears the state when it resets.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f; // feed-forward, already divided by a0
    float a1 = 0.0f, a2 = 0.0f;            // feedback, already divided by a0
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void highpass (double sampleRate, float f, float q) noexcept;
    void lowpass (double sampleRate, float f, float q) noexcept;
    void peak (double sampleRate, float f, float gainDb, float q) noexcept;

    // Shelves in the quality form with Q = 1 (not shelf slope 1).
    void lowShelf (double sampleRate, float f, float gainDb) noexcept;
    void highShelf (double sampleRate, float f, float gainDb) noexcept;
};

} // namespace gravlok
