// Feeds arbitrary signals to the sample-cloning analysis, as a damaged or unusual sample would.
//
// Input layout: byte 0 picks the sample rate, byte 1 the length (a pitch frame plus up to seven
// hops, so a run stays fast), byte 2 how the rest is read (8-bit, 16-bit or raw 32-bit float
// samples, which include NaN, infinity and extreme values); the samples repeat to fill the length.
// Every estimate that comes back must be finite and inside the range its parameter expects.

#include "SampleCloner.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool inside (float v, float lo, float hi) { return std::isfinite (v) && v >= lo && v <= hi; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using gravlok::SampleCloner;
    if (size < 4)
        return 0;

    // Low rates keep the lag search short; the odd ones sit at the edges of the lag range.
    static constexpr double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 1000.0, 60.0, 2.0e6 };
    const double rate = rates[data[0] % 8];
    const int length = SampleCloner::kFrameLength - 8 + 512 * (data[1] % 8) + (data[1] >> 3) % 16;
    const int encoding = data[2] % 3;
    const std::uint8_t* body = data + 3;
    const std::size_t bodySize = size - 3;

    const std::size_t width = encoding == 0 ? 1 : (encoding == 1 ? 2 : 4);
    const std::size_t count = bodySize / width;
    if (count == 0)
        return 0;

    std::vector<float> x ((std::size_t) length);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const std::uint8_t* p = body + (i % count) * width;
        if (encoding == 0)
            x[i] = (float) (std::int8_t) p[0] / 128.0f;
        else if (encoding == 1)
            x[i] = (float) (std::int16_t) (p[0] | (p[1] << 8)) / 32768.0f;
        else
            std::memcpy (&x[i], p, 4);
    }

    const auto e = SampleCloner::analyse (x.data(), (int) x.size(), rate);
    if (! e)
        return 0;

    if (! inside (e->attack, 0.1f, 100.0f) || ! inside (e->decay, 20.0f, 2000.0f) || ! inside (e->sustain, 0.0f, 100.0f)
        || ! inside (e->click, 0.0f, 100.0f) || ! inside (e->fine, -100.0f, 100.0f)
        || ! inside (e->pitchAmount, 0.0f, 48.0f) || ! inside (e->pitchTime, 1.0f, 500.0f)
        || ! inside (e->harmonics, 0.0f, 100.0f) || ! inside (e->tone, 2000.0f, 18000.0f)
        || ! (e->f0 > 0.0f && std::isfinite (e->f0)))
        __builtin_trap();

    return 0;
}
