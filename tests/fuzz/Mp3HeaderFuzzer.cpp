// Feeds arbitrary bytes to the reader of an MP3 file's encoder header, as a damaged or hostile
// file would. Whatever comes back must describe a span the header's fields can express: a start
// of the decoder's delay plus a 12-bit encoder delay, and a positive length.

#include "SampleCloner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using gravlok::SampleCloner;
    juce::MemoryInputStream in (data, size, false);
    if (const auto span = SampleCloner::readMp3Span (in))
    {
        const bool startFits = span->start >= SampleCloner::kMp3DecoderDelay && span->start <= SampleCloner::kMp3DecoderDelay + 4095;
        const bool lengthFits = span->length > 0 && span->length <= (juce::int64) 0xFFFFFFFF * 1152;
        if (! startFits || ! lengthFits)
            __builtin_trap();
    }
    return 0;
}
