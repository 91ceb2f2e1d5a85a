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
    left = processChannel (bufferL, lengthL, writeL, wetL, left, 0.0f);
    right = processChannel (bufferR, lengthR, writeR, wetR, right, spread * 0.5f);
    advanceLfo();
}

float Chorus::processLeft (float x)
{
    const float y = processChannel (bufferL, lengthL, writeL, wetL, x, 0.0f);
    advanceLfo();
    return y;
}

float Chorus::processChannel (std::vector<float>& ring, int length, int& write, float& wet, float x, float phaseShift)
{
    const float r = (float) sampleRate;

    ring[(size_t) write] = x;
    if (++write >= length)
        write = 0;

    // The average divides by the voice count; a count below 1 runs as one voice.
    const int numVoices = voices >= 1 ? voices : 1;
    float acc = 0.0f;
    for (int v = 0; v < numVoices; ++v)
    {
        const float voiceOffset = (float) v / (float) numVoices;
        float p = (voiceOffset + lfoPhase) + phaseShift;
        if (p >= 1.0f)
            p -= 1.0f;

        const float d = (std::sin (kTwoPi * p) * depth + baseDelay) * 0.001f * r;
        acc += readRing (ring, length, write, d);
    }

    // Fixed one-pole on the wet path, deliberately independent of the rate.
    const float w = acc / (float) numVoices;
    wet += (w - wet) * 0.45f;
    return x + (wet - x) * mix;
}

void Chorus::advanceLfo()
{
    lfoPhase += rate / (float) sampleRate;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;
}

} // namespace norq::oss
