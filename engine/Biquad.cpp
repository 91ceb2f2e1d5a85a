/*
 * Fills a Biquad's five coefficients for the usual pass, peaking and shelving shapes: each routine
 * takes the sine and cosine of the limited angle from angleOf, builds its own a0, and divides
 * every coefficient by it.
 */
#include "Biquad.h"

#include <algorithm>
#include <cmath>

namespace gravlok
{

namespace
{
    constexpr double kTwoPi = 6.283185307179586;

    struct Angle
    {
        double s, c;
    };

    Angle angleOf (double sampleRate, double f) noexcept
    {
        const double w = Biquad::angle (sampleRate, f);
        return { std::sin (w), std::cos (w) };
    }
} // namespace

double Biquad::angle (double sampleRate, double f) noexcept
{
    // The limit is applied here, so every design shares it: at 44.1 kHz a 30 kHz request is
    // designed at 21609 Hz, an angle of 2π · 0.49 ≈ 3.079 rad.
    return kTwoPi * std::min (f, designLimit (sampleRate)) / sampleRate;
}

void Biquad::highpass (double sampleRate, double f, double q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const double alpha = s / (q + q);
    const double a0 = 1.0 + alpha;
    // The numerator sums to zero at z = 1 (b0 + b1 + b2 = 0), so DC is removed exactly.
    b0 = (0.5 * (1.0 + c)) / a0;
    b1 = (-(1.0 + c)) / a0;
    b2 = b0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::lowpass (double sampleRate, double f, double q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const double alpha = s / (q + q);
    const double a0 = 1.0 + alpha;
    // Here b0 - b1 + b2 = 0, which puts the zero at Nyquist.
    b0 = (0.5 * (1.0 - c)) / a0;
    b1 = (1.0 - c) / a0;
    b2 = b0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::peak (double sampleRate, double f, double gainDb, double q) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    // A is the square root of the linear gain, and the centre gain is A squared: +6 dB gives A ≈
    // 1.413.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    b0 = (1.0 + alpha * A) / a0;
    b1 = (-2.0 * c) / a0;
    b2 = (1.0 - alpha * A) / a0;
    a1 = (-2.0 * c) / a0;
    a2 = (1.0 - alpha / A) / a0;
}

void Biquad::lowShelf (double sampleRate, double f, double gainDb) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = std::sqrt (A) * s;
    // At 0 dB A is 1, each numerator term equals its denominator term, and the section passes the
    // signal unchanged.
    const double a0 = (A + 1.0) + (A - 1.0) * c + beta;
    b0 = (A * ((A + 1.0) - (A - 1.0) * c + beta)) / a0;
    b1 = (2.0 * A * ((A - 1.0) - (A + 1.0) * c)) / a0;
    b2 = (A * ((A + 1.0) - (A - 1.0) * c - beta)) / a0;
    a1 = (-2.0 * ((A - 1.0) + (A + 1.0) * c)) / a0;
    a2 = ((A + 1.0) + (A - 1.0) * c - beta) / a0;
}

void Biquad::highShelf (double sampleRate, double f, double gainDb) noexcept
{
    const auto [s, c] = angleOf (sampleRate, f);
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = std::sqrt (A) * s;
    const double a0 = (A + 1.0) - (A - 1.0) * c + beta;
    b0 = (A * ((A + 1.0) + (A - 1.0) * c + beta)) / a0;
    b1 = (-2.0 * A * ((A - 1.0) + (A + 1.0) * c)) / a0;
    b2 = (A * ((A + 1.0) + (A - 1.0) * c - beta)) / a0;
    a1 = (2.0 * ((A - 1.0) - (A + 1.0) * c)) / a0;
    a2 = ((A + 1.0) - (A - 1.0) * c - beta) / a0;
}

} // namespace gravlok
