#include "TapeEcho.h"

#include <algorithm>
#include <cmath>

#include "DelayRing.h"

namespace norq::oss
{

namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

void TapeEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // 2.5 s of tape: well beyond the slot's longest time of 350 ms.
    const int n = std::max (4, (int) (2.5 * sampleRate));
    lengthL = n;
    lengthR = n;
    bufferL.assign ((size_t) n, 0.0f);
    bufferR.assign ((size_t) n, 0.0f);
    reset();
}

void TapeEcho::reset()
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    writeL = 0;
    writeR = 0;
    wowPhase = 0.0f;
    flutterPhase = 0.0f;
    toneL = 0.0f;
    toneR = 0.0f;
}

void TapeEcho::processSample (float& left, float& right)
{
    const float D = advanceModulation();
    left = processChannel (bufferL, lengthL, writeL, toneL, left, D);
    right = processChannel (bufferR, lengthR, writeR, toneR, right, D);
}

float TapeEcho::processLeft (float x)
{
    const float D = advanceModulation();
    return processChannel (bufferL, lengthL, writeL, toneL, x, D);
}

float TapeEcho::advanceModulation()
{
    const float r = (float) sampleRate;

    // Wow at 0.5 Hz, flutter at 6 Hz.
    wowPhase += 0.5f / r;
    if (wowPhase >= 1.0f)
        wowPhase -= 1.0f;
    flutterPhase += 6.0f / r;
    if (flutterPhase >= 1.0f)
        flutterPhase -= 1.0f;

    const float m = (std::sin (kTwoPi * wowPhase) * 0.004f + std::sin (kTwoPi * flutterPhase) * 0.0015f) * wowDepth;
    return (m + 1.0f) * (time * 0.001f * r);
}

float TapeEcho::processChannel (std::vector<float>& ring, int length, int& write, float& toneState, float x, float D)
{
    // Reads happen before this sample's write: a delay of 0 returns the previous sample's write.
    float acc = 0.0f;
    for (int k = 1; k <= taps; ++k)
    {
        const float d = std::max (0.0f, (float) k * D);
        acc += readRing (ring, length, write, d) / (float) k;
    }

    const float f = readRing (ring, length, write, std::max (0.0f, D));
    toneState += (f - toneState) * (tone * 0.75f + 0.2f);

    // tanh(v s) / s never exceeds 1 / s, which keeps the loop bounded for any feedback.
    const float s = saturation * 3.0f + 1.0f;
    const float v = std::tanh (toneState * s) / s;

    ring[(size_t) write] = v * feedback + x;
    if (++write >= length)
        write = 0;

    return x + (acc - x) * mix;
}

} // namespace norq::oss
