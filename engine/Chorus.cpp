#include "Chorus.h"

#include <algorithm>
#include <cmath>

#include "DelayRing.h"

namespace norq::oss
{

namespace
{
constexpr float kTwoPi = 6.2831855f;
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
