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

    // The controls settle, and the coefficients of settled controls are kept rather than worked out again.
    if (! (U == c.designU && W == c.designW && c.fs == c.designFs))
    {
        c.designU = U;
        c.designW = W;
        c.designFs = c.fs;

        const double W2 = W * W;
        const double A2 = 0.0 + kA2U * U + kA2W * W + kA2W2 * W2;
        const double A1 = kA1C + kA1U * U + kA1W * W + kA1W2 * W2;
        const double B2 = 0.0 + kB2U * U + kB2W * W + kB2W2 * W2;

        // Bilinear mapping with the channel's design rate.
        c.a0 = A2 * c.fs2 + A1 * c.fs + kA0;
        c.a1 = 2.0 * kA0 - 2.0 * A2 * c.fs2;
        c.a2 = A2 * c.fs2 - A1 * c.fs + kA0;
        c.b0 = B2 * c.fs2 + kB1 * c.fs;
        c.b1 = -2.0 * B2 * c.fs2;
        c.b2 = B2 * c.fs2 - kB1 * c.fs;
    }

    const double x0 = gain * in - (c.a1 * c.z1 + c.a2 * c.z2) / c.a0;
    const double y = (c.b0 * x0 + c.b1 * c.z1 + c.b2 * c.z2) / c.a0;
    c.z2 = c.z1;
    c.z1 = x0;
    return y;
}

void Engine::advanceDrive()
{
    drive = drive * smoothCoef + params[0] * smoothCoefInv;
    // Flushing subnormals lets a released amount settle to exactly 0.
    if (std::fpclassify (drive) == FP_SUBNORMAL)
        drive = 0.0;
    else if (drive == 0.0)
        drive = 0.0; // -0 becomes +0

    // The drive settles, and its gains are then kept rather than worked out again.
    if (! (drive == gainDrive))
    {
        gainDrive = drive;
        driveGain = std::exp (drive * 24.0 * kLn10Over20);
        // The processed path is returned to the input level, 8 dB lower per unit of drive, and by 1.3.
        makeupGain = std::exp (drive * -8.0 * kLn10Over20);
    }
}

double Engine::runChannel (Channel& c, double in)
{
    c.controlPos = c.controlPos * kKeep + (1.0 - params[1]) * kTake;
    c.drivePos = drive * kTake + c.drivePos * kKeep;
    return filterStep (c, driveGain, in);
}

double Engine::output (double in, double y) const
{
    if (mode == 0)
        return in;
    if (mode != 1)
        return 0.0;

    const double n = -y; // the filter inverts
    const double n3 = n * n * n;
    const double s = n - 0.001 * std::tanh (n3) + 0.001 * std::tanh (n3 * n);
    const double wet = makeupGain * s / 1.3 / driveGain;
    return (in * (1.0 - params[2]) + wet * params[2]) * params[3];
}

void Engine::processSample (double inL, double inR, double& outL, double& outR)
{
    if (bypass)
    {
        outL = inL;
        outR = inR;
        return;
    }

    advanceDrive();
    const double yL = runChannel (ch[0], inL);
    const double yR = runChannel (ch[1], inR);
    outL = output (inL, yL);
    outR = output (inR, yR);
}

double Engine::processLeft (double in)
{
    if (bypass)
        return in;

    advanceDrive();
    return output (in, runChannel (ch[0], in));
}

} // namespace nqhf
