#include "HfEngine.h"

#include <cmath>

namespace nqhf
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLn10Over20 = 0.11512925464970229; // exp(dB * this) = 10^(dB / 20)

// The control smoothers use single-precision constants in double arithmetic (their sum is not exactly 1).
constexpr double kKeep = (double) 0.993f;
constexpr double kTake = (double) 0.007f;

// Circuit polynomials: constant, x U, x W, x W^2.
constexpr double kA2U = 2.3655102876496414e-10, kA2W = 1.1827552270915476e-09, kA2W2 = -1.1702375735112014e-09;
constexpr double kA1C = 7.885034847276984e-07, kA1U = 1.3225754713630522e-08, kA1W = 6.612877001543893e-08,
                 kA1W2 = -6.506085981072829e-08;
constexpr double kA0 = 4.408584936754778e-05;
constexpr double kB2U = -3.180820329351519e-10, kB2W = -1.590410136920184e-09, kB2W2 = 5.126665343612778e-23;
constexpr double kB1 = -1.0602733482301119e-06;
} // namespace

void Engine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    computeRateTerms();
    clearState();
}

void Engine::reset()
{
    clearState();
    computeRateTerms();
}

void Engine::clearState()
{
    drive = 0.0;
    for (auto& c : ch)
    {
        c.drivePos = 0.0;
        c.controlPos = 0.0;
        c.z1 = 0.0;
        c.z2 = 0.0;
    }
}

void Engine::computeRateTerms()
{
    // A rate that is not positive would make the pole blow up; the amount then follows at once.
    smoothCoef = sampleRate > 0.0 ? std::exp (-kTwoPi / (0.005 * sampleRate)) : 0.0;
    smoothCoefInv = 1.0 - smoothCoef;

    // The circuit is designed at the whole-hertz rate, never above 192 kHz.
    double fs = std::trunc (sampleRate);
    if (! (fs >= 1.0))
        fs = 1.0;
    if (fs > 192000.0)
        fs = 192000.0;

    for (auto& c : ch)
    {
        c.fs = fs;
        c.fs2 = fs * fs;
    }
}

double Engine::filterStep (Channel& c, double gain, double in)
{
    const double U = c.controlPos;
    const double W = c.drivePos;
    const double W2 = W * W;

    const double A2 = 0.0 + kA2U * U + kA2W * W + kA2W2 * W2;
    const double A1 = kA1C + kA1U * U + kA1W * W + kA1W2 * W2;
    const double B2 = 0.0 + kB2U * U + kB2W * W + kB2W2 * W2;

    // Bilinear mapping with the channel's design rate.
    const double a0 = A2 * c.fs2 + A1 * c.fs + kA0;
    const double a1 = 2.0 * kA0 - 2.0 * A2 * c.fs2;
    const double a2 = A2 * c.fs2 - A1 * c.fs + kA0;
    const double b0 = B2 * c.fs2 + kB1 * c.fs;
    const double b1 = -2.0 * B2 * c.fs2;
    const double b2 = B2 * c.fs2 - kB1 * c.fs;

    const double x0 = gain * in - (a1 * c.z1 + a2 * c.z2) / a0;
    const double y = (b0 * x0 + b1 * c.z1 + b2 * c.z2) / a0;
    c.z2 = c.z1;
    c.z1 = x0;
    return y;
}

void Engine::processSample (double inL, double inR, double& outL, double& outR)
{
    if (bypass)
    {
        outL = inL;
        outR = inR;
        return;
    }

    drive = drive * smoothCoef + params[0] * smoothCoefInv;
    // Flushing subnormals lets a released amount settle to exactly 0.
    if (std::fpclassify (drive) == FP_SUBNORMAL)
        drive = 0.0;
    else if (drive == 0.0)
        drive = 0.0; // -0 becomes +0

    const double gain = std::exp (drive * 24.0 * kLn10Over20);

    const double in[2] = { inL, inR };
    double y[2];
    for (int i = 0; i < 2; ++i)
    {
        auto& c = ch[i];
        c.controlPos = c.controlPos * kKeep + (1.0 - params[1]) * kTake;
        c.drivePos = drive * kTake + c.drivePos * kKeep;
        y[i] = filterStep (c, gain, in[i]);
    }

    if (mode == 0)
    {
        outL = inL;
        outR = inR;
        return;
    }
    if (mode != 1)
    {
        outL = 0.0;
        outR = 0.0;
        return;
    }

    // The processed path is returned to the input level, 8 dB lower per unit of drive, and by 1.3.
    const double makeup = std::exp (drive * -8.0 * kLn10Over20);
    double out[2];
    for (int i = 0; i < 2; ++i)
    {
        const double n = -y[i]; // the filter inverts
        const double n3 = n * n * n;
        const double s = n - 0.001 * std::tanh (n3) + 0.001 * std::tanh (n3 * n);
        const double wet = makeup * s / 1.3 / gain;
        out[i] = (in[i] * (1.0 - params[2]) + wet * params[2]) * params[3];
    }
    outL = out[0];
    outR = out[1];
}

} // namespace nqhf
