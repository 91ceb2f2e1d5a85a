#include "AnalogDrive.h"

#include <cmath>

namespace nqa
{

double analog_drive (double x, double drive)
{
    // Written as a negated comparison so that a NaN drive also falls through to the dry input.
    if (! (drive > 1e-9))
        return x;

    const double u = x * drive;
    const double u3 = (u * u) * u;
    const double u5 = (u * u3) * u;
    const double u6 = u * u5;

    return (u + std::sin (0.6 * std::tanh (u3) - 0.01 * std::tanh (u5)) - 0.07 * std::tanh (u6)) / drive;
}

} // namespace nqa
