#pragma once

namespace nqa
{

// Saturation curve with unity small-signal gain: odd colouring from the sine of tanh of u^3 and u^5,
// and a level-dependent negative offset from tanh of u^6. It does not clip; callers limit the level.
// A drive not above 1e-9 (or NaN) returns x unchanged. Stateless, double precision throughout.
double analog_drive (double x, double drive);

} // namespace nqa
