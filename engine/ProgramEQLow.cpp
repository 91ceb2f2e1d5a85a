#include "ProgramEQLow.h"

#include <algorithm>
#include <cmath>

namespace nqpl
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Heavy damping makes each branch behave like a gentle first-order low-pass well below its
// tuning frequency (about 0.05 x boostF and 0.12 x attenF).
constexpr double kBoostDamping = 20.0;
constexpr double kAttenDamping = 8.333333333333334;

// Trapezoidal-integrator state-variable filter step; returns the low-pass output.
inline double runLowPass (const double* coef, double* ic, double x) noexcept
{
    const double t = x - ic[1];
    const double bp = coef[0] * ic[0] + coef[1] * t;
    const double lp = ic[1] + coef[1] * ic[0] + coef[2] * t;
    ic[0] = 2.0 * bp - ic[0];
    ic[1] = 2.0 * lp - ic[1];
    return lp;
}
} // namespace

const double ProgramEQLow::boostF[kNumFreqSteps] = { 420.0, 900.0, 1750.0, 2750.0, 3750.0, 4750.0 };
const double ProgramEQLow::attenF[kNumFreqSteps] = { 1450.0, 2600.0, 6075.0, 10000.0, 14000.0, 18000.0 };

void ProgramEQLow::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    design();
    reset();
}

void ProgramEQLow::reset()
{
    boostState[0] = boostState[1] = 0.0;
    attenState[0] = attenState[1] = 0.0;
}

void ProgramEQLow::setFreqStep (int step)
{
    step = std::clamp (step, 0, kNumFreqSteps - 1);
    if (step == freqStep)
        return;
    freqStep = step;
    design();
}

void ProgramEQLow::design()
{
    const int step = std::clamp (freqStep, 0, kNumFreqSteps - 1);

    // A tuning frequency at or above half the rate would turn tan() negative and the section
    // unstable (the top attenuation step at an 8 kHz host's 32 kHz slot rate): stop at 0.49 of the
    // rate, like the slots' biquads.
    const double limit = 0.49 * sampleRate;

    double g = std::tan (std::min (boostF[step], limit) * kPi / sampleRate);
    boostCoef[0] = 1.0 / ((kBoostDamping + g) * g + 1.0);
    boostCoef[1] = boostCoef[0] * g;
    boostCoef[2] = boostCoef[1] * g;

    g = std::tan (kPi * std::min (attenF[step], limit) / sampleRate);
    attenCoef[0] = 1.0 / ((kAttenDamping + g) * g + 1.0);
    attenCoef[1] = attenCoef[0] * g;
    attenCoef[2] = attenCoef[1] * g;
}

double ProgramEQLow::processSample (double x)
{
    const double lpBoost = runLowPass (boostCoef, boostState, x);
    const double lpAtten = runLowPass (attenCoef, attenState, x);
    return x + boost * lpBoost - atten * lpAtten;
}

void ProgramEQLow::processBlock (float* samples, int n) noexcept
{
    // Coefficients, weights and states are held in locals over the block, which lets them stay in
    // registers; the arithmetic is processSample()'s, step for step.
    const double bc[3] = { boostCoef[0], boostCoef[1], boostCoef[2] };
    const double ac[3] = { attenCoef[0], attenCoef[1], attenCoef[2] };
    double bs[2] = { boostState[0], boostState[1] };
    double as[2] = { attenState[0], attenState[1] };
    const double wBoost = boost;
    const double wAtten = atten;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) samples[i];
        const double lpBoost = runLowPass (bc, bs, x);
        const double lpAtten = runLowPass (ac, as, x);
        samples[i] = (float) (x + wBoost * lpBoost - wAtten * lpAtten);
    }

    boostState[0] = bs[0];
    boostState[1] = bs[1];
    attenState[0] = as[0];
    attenState[1] = as[1];
}

} // namespace nqpl
