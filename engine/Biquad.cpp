#include "Biquad.h"

#include <cmath>

namespace gravlok
{

namespace
{
    // 2 pi rounded to float; the product with f stays in float so every design sees the same angle.
    constexpr float kTwoPi = 6.2831855f;

    struct Angle
    {
        float s, c;
    };

    Angle angleOf (double sampleRate, float f) noexcept
    {
        const float w = (f * kTwoPi) / (float) sampleRate;
        return { std::sin (w), std::cos (w) };
    }
} // namespace

void Biquad::highpass (double sampleRate, float f, float q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const float alpha = s / (q + q);
    const float a0 = 1.0f + alpha;
    b0 = (0.5f * (1.0f + c)) / a0;
    b1 = (-(1.0f + c)) / a0;
    b2 = b0;
    a1 = (-2.0f * c) / a0;
    a2 = (1.0f - alpha) / a0;
}

void Biquad::lowpass (double sampleRate, float f, float q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const float alpha = s / (q + q);
    const float a0 = 1.0f + alpha;
    b0 = (0.5f * (1.0f - c)) / a0;
    b1 = (1.0f - c) / a0;
    b2 = b0;
    a1 = (-2.0f * c) / a0;
    a2 = (1.0f - alpha) / a0;
}

void Biquad::peak (double sampleRate, float f, float gainDb, float q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = s / (2.0f * q);
    const float a0 = 1.0f + alpha / A;
    b0 = (1.0f + alpha * A) / a0;
    b1 = (-2.0f * c) / a0;
    b2 = (1.0f - alpha * A) / a0;
    a1 = (-2.0f * c) / a0;
    a2 = (1.0f - alpha / A) / a0;
}

void Biquad::lowShelf (double sampleRate, float f, float gainDb) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float beta = std::sqrt (A) * s;
    const float a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
    b0 = (A * ((A + 1.0f) - (A - 1.0f) * c + beta)) / a0;
    b1 = (2.0f * A * ((A - 1.0f) - (A + 1.0f) * c)) / a0;
    b2 = (A * ((A + 1.0f) - (A - 1.0f) * c - beta)) / a0;
    a1 = (-2.0f * ((A - 1.0f) + (A + 1.0f) * c)) / a0;
    a2 = ((A + 1.0f) + (A - 1.0f) * c - beta) / a0;
}

void Biquad::highShelf (double sampleRate, float f, float gainDb) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const float A = std::pow (10.0f, gainDb / 40.0f);
    const float beta = std::sqrt (A) * s;
    const float a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
    b0 = (A * ((A + 1.0f) + (A - 1.0f) * c + beta)) / a0;
    b1 = (-2.0f * A * ((A - 1.0f) + (A + 1.0f) * c)) / a0;
    b2 = (A * ((A + 1.0f) + (A - 1.0f) * c - beta)) / a0;
    a1 = (2.0f * ((A - 1.0f) - (A + 1.0f) * c)) / a0;
    a2 = ((A + 1.0f) - (A - 1.0f) * c - beta) / a0;
}

} // namespace gravlok
