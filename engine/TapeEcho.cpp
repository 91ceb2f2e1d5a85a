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
    const float r = (float) sampleRate;

    // Wow at 0.5 Hz, flutter at 6 Hz.
    wowPhase += 0.5f / r;
    if (wowPhase >= 1.0f)
        wowPhase -= 1.0f;
    flutterPhase += 6.0f / r;
    if (flutterPhase >= 1.0f)
        flutterPhase -= 1.0f;

    const float m = (std::sin (kTwoPi * wowPhase) * 0.004f + std::sin (kTwoPi * flutterPhase) * 0.0015f) * wowDepth;
    const float D = (m + 1.0f) * (time * 0.001f * r);

    // Reads happen before this sample's write: a delay of 0 returns the previous sample's write.
    float accL = 0.0f;
    float accR = 0.0f;
    for (int k = 1; k <= taps; ++k)
    {
        const float d = std::max (0.0f, (float) k * D);
        accL += readRing (bufferL, lengthL, writeL, d) / (float) k;
        accR += readRing (bufferR, lengthR, writeR, d) / (float) k;
    }

    const float dFeedback = std::max (0.0f, D);
    const float fL = readRing (bufferL, lengthL, writeL, dFeedback);
    const float fR = readRing (bufferR, lengthR, writeR, dFeedback);

    const float c = tone * 0.75f + 0.2f;
    toneL += (fL - toneL) * c;
    toneR += (fR - toneR) * c;

    // tanh(v s) / s never exceeds 1 / s, which keeps the loop bounded for any feedback.
    const float s = saturation * 3.0f + 1.0f;
    const float vL = std::tanh (toneL * s) / s;
    const float vR = std::tanh (toneR * s) / s;

    bufferL[(size_t) writeL] = vL * feedback + left;
    if (++writeL >= lengthL)
        writeL = 0;
    bufferR[(size_t) writeR] = vR * feedback + right;
    if (++writeR >= lengthR)
        writeR = 0;

    left = left + (accL - left) * mix;
    right = right + (accR - right) * mix;
}

} // namespace norq::oss
