#include "Chorus.h"

#include <algorithm>
#include <cmath>

namespace norq::oss
{

namespace
{
constexpr float kTwoPi = 6.2831855f;

// Linear-interpolated read `delay` samples behind the last written sample. The delay is held inside
// 0..n-2 so both interpolation points stay in the ring; NaN reads at 0.
float readRing (const std::vector<float>& ring, int length, int write, float delay)
{
    const float maxDelay = (float) (length - 2);
    if (! (delay >= 0.0f))
        delay = 0.0f;
    if (delay > maxDelay)
        delay = maxDelay;

    float q = (float) (write - 1) - delay;
    while (q < 0.0f)
        q += (float) length;

    int i = (int) q;
    const float f = q - (float) i;
    // A tiny negative q plus the length can round up to exactly the length in float.
    if (i >= length)
        i -= length;
    int j = i + 1;
    if (j >= length)
        j -= length;

    return ring[(size_t) i] + (ring[(size_t) j] - ring[(size_t) i]) * f;
}
} // namespace

void Chorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // 60 ms covers the largest centre delay plus sweep the chorus slot asks for.
    const int n = std::max (0, (int) (0.06 * sampleRate)) + 4;
    lengthL = n;
    lengthR = n;
    bufferL.assign ((size_t) n, 0.0f);
    bufferR.assign ((size_t) n, 0.0f);
    reset();
}

void Chorus::reset()
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    writeL = 0;
    writeR = 0;
    lfoPhase = 0.0f;
    wetL = 0.0f;
    wetR = 0.0f;
}

void Chorus::processSample (float& left, float& right)
{
    const float r = (float) sampleRate;

    bufferL[(size_t) writeL] = left;
    if (++writeL >= lengthL)
        writeL = 0;
    bufferR[(size_t) writeR] = right;
    if (++writeR >= lengthR)
        writeR = 0;

    // The average divides by the voice count; a count below 1 runs as one voice.
    const int numVoices = voices >= 1 ? voices : 1;
    float accL = 0.0f;
    float accR = 0.0f;
    for (int v = 0; v < numVoices; ++v)
    {
        const float voiceOffset = (float) v / (float) numVoices;
        float p = voiceOffset + lfoPhase;
        if (p >= 1.0f)
            p -= 1.0f;
        float pR = (voiceOffset + lfoPhase) + spread * 0.5f;
        if (pR >= 1.0f)
            pR -= 1.0f;

        const float dL = (std::sin (kTwoPi * p) * depth + baseDelay) * 0.001f * r;
        const float dR = (std::sin (kTwoPi * pR) * depth + baseDelay) * 0.001f * r;
        accL += readRing (bufferL, lengthL, writeL, dL);
        accR += readRing (bufferR, lengthR, writeR, dR);
    }

    const float wL = accL / (float) numVoices;
    const float wR = accR / (float) numVoices;
    // Fixed one-pole on the wet path, deliberately independent of the rate.
    wetL += (wL - wetL) * 0.45f;
    wetR += (wR - wetR) * 0.45f;

    left = left + (wetL - left) * mix;
    right = right + (wetR - right) * mix;

    lfoPhase += rate / r;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
}

} // namespace norq::oss
