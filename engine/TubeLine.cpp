/*
 * Designs the coefficients of two filters. Biquad::calc() turns type, Fc, Q and gainDb into five
 * coefficients already divided by a0. TubeLine::computeCoefficients() fills raw fourth-order
 * coefficients from polynomials in twice the sample rate and leaves the division by a0 to
 * filterStep(). prepare() computes the coefficients first and then clears the history, so the
 * first sample meets zero state.
 */
#include "TubeLine.h"

#include <cmath>

namespace nqop
{

void Biquad::calc()
{
    if (type < 0 || type > 6)
        return;

    // fabs makes V at least 1 for any gain; the sign only picks the boost or cut branch below. 6
    // dB gives V = 10^0.3, about 1.995, and -6 dB gives the same V.
    const double V = std::pow (10.0, std::fabs (gainDb) / 20.0);
    // Prewarped bilinear frequency: Fc = 0.25 gives K = tan (pi / 4) = 1, and the tangent grows
    // without bound as Fc nears 0.5.
    const double K = std::tan (3.141592653589793 * Fc);
    const double KK = K * K;
    const bool boost = gainDb >= 0.0;

    // Reciprocal of the unnormalised a0; the cut branches of cases 4 to 6 replace it with their
    // own denominator.
    double n = 1.0 / (1.0 + K / Q + KK);

    switch (type)
    {
        case 0:
            // With Fc = 0.25 and Q = 0.707, K/Q is about 1.414 and n about 0.293, giving b0 0.293,
            // b1 0.586, b2 0.293, a1 0 and a2 about 0.172; the taps sum to 1.172 over 1 + a1 + a2
            // = 1.172, so the DC gain is 1.
            b0 = KK * n;
            b1 = 2.0 * KK * n;
            b2 = KK * n;
            a1 = 2.0 * (KK - 1.0) * n;
            a2 = (1.0 - K / Q + KK) * n;
            break;

        case 1:
            b0 = n;
            b1 = -2.0 * n;
            b2 = n;
            a1 = 2.0 * (KK - 1.0) * n;
            a2 = (1.0 - K / Q + KK) * n;
            break;

        case 2:
            b0 = (K / Q) * n;
            b1 = 0.0;
            b2 = -(K / Q) * n;
            a1 = 2.0 * (KK - 1.0) * n;
            a2 = (1.0 - K / Q + KK) * n;
            break;

        case 3:
            b0 = (1.0 + KK) * n;
            b1 = 2.0 * (KK - 1.0) * n;
            b2 = (1.0 + KK) * n;
            a1 = 2.0 * (KK - 1.0) * n;
            a2 = (1.0 - K / Q + KK) * n;
            break;

        case 4:
            // A cut swaps the boost's numerator and denominator, so it undoes the boost exactly.
            if (boost)
            {
                // At DC (z = 1) numerator and denominator both sum to 4 KK in either branch, so
                // the peak leaves low frequencies at unity for any gain.
                b0 = (1.0 + V * K / Q + KK) * n;
                b1 = 2.0 * (KK - 1.0) * n;
                b2 = (1.0 - V * K / Q + KK) * n;
                a1 = 2.0 * (KK - 1.0) * n;
                a2 = (1.0 - K / Q + KK) * n;
            }
            else
            {
                n = 1.0 / (1.0 + V * K / Q + KK);
                b0 = (1.0 + K / Q + KK) * n;
                b1 = 2.0 * (KK - 1.0) * n;
                b2 = (1.0 - K / Q + KK) * n;
                a1 = 2.0 * (KK - 1.0) * n;
                a2 = (1.0 - V * K / Q + KK) * n;
            }
            break;

        case 5:
            // Q stands where a slope-1 shelf would have sqrt (2).
            if (boost)
            {
                b0 = (1.0 + V * K / Q + V * KK) * n;
                b1 = 2.0 * (V * KK - 1.0) * n;
                b2 = (1.0 - V * K / Q + V * KK) * n;
                a1 = 2.0 * (KK - 1.0) * n;
                a2 = (1.0 - K / Q + KK) * n;
            }
            else
            {
                n = 1.0 / (1.0 + V * K / Q + V * KK);
                b0 = (1.0 + K / Q + KK) * n;
                b1 = 2.0 * (KK - 1.0) * n;
                b2 = (1.0 - K / Q + KK) * n;
                a1 = 2.0 * (V * KK - 1.0) * n;
                a2 = (1.0 - V * K / Q + V * KK) * n;
            }
            break;

        case 6:
            if (boost)
            {
                b0 = (V + V * K / Q + KK) * n;
                b1 = 2.0 * (KK - V) * n;
                b2 = (V - V * K / Q + KK) * n;
                a1 = 2.0 * (KK - 1.0) * n;
                a2 = (1.0 - K / Q + KK) * n;
            }
            else
            {
                n = 1.0 / (V + V * K / Q + KK);
                b0 = (1.0 + K / Q + KK) * n;
                b1 = 2.0 * (KK - 1.0) * n;
                b2 = (1.0 - K / Q + KK) * n;
                a1 = 2.0 * (KK - V) * n;
                a2 = (V - V * K / Q + KK) * n;
            }
            break;

        default:
            break;
    }
}

void TubeLine::prepare (double sampleRate)
{
    computeCoefficients (sampleRate);
    reset();
}

void TubeLine::computeCoefficients (double sampleRate)
{
    // Bilinear-transform polynomials of the fixed circuit model, kept verbatim including their
    // small constant terms: rounding them would move the band edges and the gain.
    const double K = 2.0 * sampleRate;

    // The taps sum to zero at z = 1 and at z = -1 (4.42 - 8.84 + 8.84 - 4.42), so DC and Nyquist
    // are both blocked.
    b0 = 4.42189239180392e-06 * K;
    b1 = 8.84378478360785e-06 * K;
    b3 = -8.84378478360785e-06 * K;
    b4 = -4.42189239180392e-06 * K;

    // a4 is a0 with the odd powers of K negated, and a3 is a1 likewise. Every term of a0 is
    // positive for a positive rate, and filterStep divides by it.
    a0 = (((1.20275473057067e-20 * K + 2.22125411838863e-15) * K + 1.57031225260495e-10) * K
          + 6.67902279713139e-06) * K + 0.00081068027183072;
    a1 = ((-4.81101892228267e-20 * K - 4.44250823677727e-15) * (K * K) + 1.33580455942628e-05) * K
         + 3.24272108732288e-05;
    a2 = (7.21652838342401e-20 * (K * K) - 3.14062450520989e-10) * (K * K) + 4.86408163098432e-05;
    a3 = ((-4.81101892228267e-20 * K + 4.44250823677727e-15) * (K * K) - 1.33580455942628e-05) * K
         + 3.24272108732288e-05;
    a4 = (((1.20275473057067e-20 * K - 2.22125411838863e-15) * K + 1.57031225260495e-10) * K
          - 6.67902279713139e-06) * K + 0.00081068027183072;
}

void TubeLine::reset()
{
    // Only the delay lines are cleared; the coefficients survive, so reset() and
    // computeCoefficients() may run in either order.
    x1 = x2 = x3 = x4 = 0.0;
    y1 = y2 = y3 = y4 = 0.0;
}

} // namespace nqop
