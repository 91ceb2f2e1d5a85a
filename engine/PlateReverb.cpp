/*
 * Runs a plate reverb one sample pair at a time. The two inputs are averaged, low-passed,
 * pre-delayed and passed through four all-pass diffusers, then into two tank halves that feed each
 * other. Fourteen taps on the tank lines build the two wet outputs, which are blended with the dry
 * signal. Each line is a vector with a wrapping position. prepare() must run before
 * processSample(), which indexes the buffers it allocates, and again whenever the rate changes.
 */
#include "PlateReverb.h"

#include <algorithm>
#include <cmath>

namespace norq::oss
{

namespace
{
// The line lengths and tap offsets below are in samples at this rate.
constexpr double kReferenceRate = 29761.0;

// Scaled length at least one sample, so every line works at any rate.
int lineSize (double rate, int referenceLength)
{
    // Rounded, then floored at 1: 142 at 44100 Hz is 142 × 1.4818 = 210.4, giving 210.
    const long n = std::lround ((rate / kReferenceRate) * referenceLength);
    return n < 2 ? 1 : (int) n;
}

int tapSize (double rate, int referenceOffset)
{
    // Also floored at 1, so a tap never reads further back than the sample written this call.
    const long d = std::lround (referenceOffset * rate / kReferenceRate);
    return d < 2 ? 1 : (int) d;
}

void sizeLine (PlateReverb::DelayLine& line, double rate, int referenceLength)
{
    line.length = lineSize (rate, referenceLength);
    line.buffer.assign ((size_t) line.length, 0.0f);
    line.position = 0;
}

void sizeLine (PlateReverb::AllpassLine& line, double rate, int referenceLength, float coefficient)
{
    line.length = lineSize (rate, referenceLength);
    line.buffer.assign ((size_t) line.length, 0.0f);
    line.position = 0;
    line.coefficient = coefficient;
}

// Keeps each line's size and only zeroes its contents and position.
template <typename Line>
void clearLine (Line& line)
{
    std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    line.position = 0;
}

// Returns the oldest cell, then overwrites it: a line of length L gives back its input from L
// calls earlier, so length 1 is a one-sample delay.
inline float delayStep (PlateReverb::DelayLine& line, float x)
{
    float& cell = line.buffer[(size_t) line.position];
    const float y = cell;
    cell = x;
    if (++line.position >= line.length)
        line.position = 0;
    return y;
}

// Stores x + c·y and outputs the stored value minus c·x, which gives (z^-L − c) / (1 − c·z^-L): an
// all-pass with an L-sample delay.
inline float allpassStep (PlateReverb::AllpassLine& line, float x)
{
    float& cell = line.buffer[(size_t) line.position];
    const float y = cell - line.coefficient * x;
    cell = line.coefficient * y + x;
    if (++line.position >= line.length)
        line.position = 0;
    return y;
}

// Reads `offset` samples back from the already advanced position: an offset of 1 is the value
// written this sample. Offsets never exceed the line length (prepare() makes sure), so one wrap does.
template <typename Line>
inline float tap (const Line& line, int offset)
{
    int index = line.position - offset;
    if (index < 0)
        index += line.length;
    return line.buffer[(size_t) index];
}
} // namespace

void PlateReverb::prepare (double newSampleRate)
{
    // A rate of 0 or less falls back to 44100 Hz.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const double r = sampleRate;

    // These calls do the only allocation; each also zeroes its line's position.
    sizeLine (predelay, r, 4800);
    sizeLine (inputDiffuser1, r, 142, 0.75f);
    sizeLine (inputDiffuser2, r, 107, 0.75f);
    sizeLine (inputDiffuser3, r, 379, 0.625f);
    sizeLine (inputDiffuser4, r, 277, 0.625f);
    sizeLine (tankDiffuserL, r, 688, 0.7f);
    sizeLine (tankDiffuserR, r, 924, 0.7f);
    sizeLine (tankDelayL1, r, 4453);
    sizeLine (tankDelayR1, r, 4217);
    sizeLine (decayDiffuserL, r, 1800, 0.5f);
    sizeLine (decayDiffuserR, r, 2656, 0.5f);
    sizeLine (tankDelayL2, r, 3720);
    sizeLine (tankDelayR2, r, 3163);

    // Each tap is paired with the length of the line it reads, so the clamp below uses that line's
    // limit.
    struct TapPlacement { int reference; int lineLength; };
    const TapPlacement placements[numTaps] = {
        { 266, tankDelayR1.length }, { 2974, tankDelayR1.length }, { 1913, decayDiffuserR.length },
        { 1996, tankDelayR2.length }, { 1990, tankDelayL1.length }, { 187, decayDiffuserL.length },
        { 1066, tankDelayL2.length },
        { 353, tankDelayL1.length }, { 3627, tankDelayL1.length }, { 1228, decayDiffuserL.length },
        { 2673, tankDelayL2.length }, { 2111, tankDelayR1.length }, { 335, decayDiffuserR.length },
        { 121, tankDelayR2.length },
    };
    // Each reference offset is shorter than its line, so the limit only guards against rounding.
    for (int i = 0; i < numTaps; ++i)
        tapOffset[i] = std::min (tapSize (r, placements[i].reference), placements[i].lineLength);

    // reset() also zeroes the three one-pole states, which sizing leaves alone.
    reset();
}

void PlateReverb::reset()
{
    clearLine (predelay);
    clearLine (inputDiffuser1);
    clearLine (inputDiffuser2);
    clearLine (inputDiffuser3);
    clearLine (inputDiffuser4);
    clearLine (tankDiffuserL);
    clearLine (tankDiffuserR);
    clearLine (tankDelayL1);
    clearLine (tankDelayR1);
    clearLine (decayDiffuserL);
    clearLine (decayDiffuserR);
    clearLine (tankDelayL2);
    clearLine (tankDelayR2);
    dampStateL = 0.0f;
    dampStateR = 0.0f;
    bandwidthState = 0.0f;
}

void PlateReverb::processSample (float& left, float& right)
{
    // The tank takes a mono sum; stereo comes only from the output taps.
    const float x = (left + right) * 0.5f;
    // One-pole low-pass; a bandwidth of 1 passes the input unchanged.
    bandwidthState += (x - bandwidthState) * bandwidth;

    const float p = delayStep (predelay, bandwidthState);

    // Only the first diffuser follows diffusion, re-read every sample; the other three keep the
    // coefficients prepare() gave them.
    inputDiffuser1.coefficient = diffusion;
    float u = allpassStep (inputDiffuser1, p);
    u = allpassStep (inputDiffuser2, u);
    u = allpassStep (inputDiffuser3, u);
    u = allpassStep (inputDiffuser4, u);

    // Cross-feedback is read before either half writes: each half hears the other's previous output.
    const float fL = decay * tankDelayR2.buffer[(size_t) tankDelayR2.position];
    const float fR = decay * tankDelayL2.buffer[(size_t) tankDelayL2.position];

    {
        const float a = allpassStep (tankDiffuserL, u + fL);
        const float b = delayStep (tankDelayL1, a);
        // Damping 0.35 moves the state 0.65 of the way to the input each sample; damping 0 passes
        // it straight through.
        dampStateL += (b - dampStateL) * (1.0f - damping);
        // Decay scales each half twice, here and in the cross-feedback read, so one pass through a
        // half is scaled by 0.25 at the default 0.5.
        const float c = allpassStep (decayDiffuserL, dampStateL * decay);
        // The returned value is the cell already read into fR, so it is dropped.
        delayStep (tankDelayL2, c);
    }
    {
        const float a = allpassStep (tankDiffuserR, u + fR);
        const float b = delayStep (tankDelayR1, a);
        dampStateR += (b - dampStateR) * (1.0f - damping);
        const float c = allpassStep (decayDiffuserR, dampStateR * decay);
        delayStep (tankDelayR2, c);
    }

    // Taps run after every line has advanced. wetL adds four taps from the right half's lines and
    // subtracts three from the left half's; wetR mirrors this.
    const float wetL = tap (tankDelayR1, tapOffset[tapL266]) + tap (tankDelayR1, tapOffset[tapL2974])
                       - tap (decayDiffuserR, tapOffset[tapL1913]) + tap (tankDelayR2, tapOffset[tapL1996])
                       - tap (tankDelayL1, tapOffset[tapL1990]) - tap (decayDiffuserL, tapOffset[tapL187])
                       - tap (tankDelayL2, tapOffset[tapL1066]);
    const float wetR = tap (tankDelayL1, tapOffset[tapR353]) + tap (tankDelayL1, tapOffset[tapR3627])
                       - tap (decayDiffuserL, tapOffset[tapR1228]) + tap (tankDelayL2, tapOffset[tapR2673])
                       - tap (tankDelayR1, tapOffset[tapR2111]) - tap (decayDiffuserR, tapOffset[tapR335])
                       - tap (tankDelayR2, tapOffset[tapR121]);

    // Crossfade: mix 0 keeps the dry signal, mix 1 gives 0.6 × wet, and the default 0.3 gives 0.7
    // × dry + 0.18 × wet.
    left = left + (0.6f * wetL - left) * mix;
    right = right + (0.6f * wetR - right) * mix;
}

} // namespace norq::oss
