#include "Clipper.h"

#include <cmath>

namespace norq::oss
{

float Clipper::processSample (float x) const
{
    const float u = x * gain;

    switch (mode)
    {
        case 0:
        case 2:
            if (u > ceiling)
                return ceiling;
            if (u < -ceiling)
                return -ceiling;
            return u;

        case 1:
            // Scaled so the curve has unity slope at zero and approaches the ceiling asymptotically.
            return std::tanh (u / ceiling) * ceiling;

        default:
            return u;
    }
}

} // namespace norq::oss
