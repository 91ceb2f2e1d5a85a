#include "AnalogDrive.h"

#include "SaturatedTanh.h"

#include <cmath>

namespace nqa
{

namespace
{
    // On loud input both tanh terms inside the sine saturate, and its argument is then one of two
    // values. Their sines are taken once, from the same library call (the volatile keeps the compiler
    // from working them out itself, possibly rounded differently).
    struct KnownSine
    {
        double argument;
        double sine;
    };

    KnownSine saturatedSine (double t)
    {
        volatile double argument = 0.6 * t - 0.01 * t;
        return { argument, std::sin (argument) };
    }

    const KnownSine kSaturatedUp = saturatedSine (1.0);
    const KnownSine kSaturatedDown = saturatedSine (-1.0);

    double colourSine (double v)
    {
        // sin (+-0) is +-0 (the C standard's IEEE annex): silence needs no library call.
        if (v == 0.0)
            return v;
        if (v == kSaturatedUp.argument)
            return kSaturatedUp.sine;
        if (v == kSaturatedDown.argument)
            return kSaturatedDown.sine;
        return std::sin (v);
    }
} // namespace

double analog_drive (double x, double drive)
{
    using gravlok::saturatedTanh;

    // Written as a negated comparison so that a NaN drive also falls through to the dry input.
    if (! (drive > 1e-9))
        return x;

    const double u = x * drive;
    const double u3 = (u * u) * u;
    const double u5 = (u * u3) * u;
    const double u6 = u * u5;

    return (u + colourSine (0.6 * saturatedTanh (u3) - 0.01 * saturatedTanh (u5)) - 0.07 * saturatedTanh (u6)) / drive;
}

} // namespace nqa
