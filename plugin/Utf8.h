#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <string>

// Strict UTF-8, shared by the readers of outside text and by the state's own text.
namespace gravlok::utf8
{

constexpr juce::uint32 kMalformed = 0xFFFFFFFF;
constexpr juce::uint32 kReplacement = 0xFFFD;

// A code point that text may hold: anything up to U+10FFFF but the surrogates.
constexpr bool isScalarValue (juce::uint32 c) noexcept
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes the sequence at text[i] and moves i past it. No overlong forms, surrogates or code points
// past U+10FFFF: for those it returns kMalformed and moves i one byte on, so each byte that is not
// part of a valid sequence counts once.
inline juce::uint32 next (const juce::uint8* text, std::size_t size, std::size_t& i) noexcept
{
    const auto start = i;
    const juce::uint32 lead = text[i++];
    if (lead < 0x80)
        return lead;

    std::size_t extra;
    juce::uint8 low = 0x80, high = 0xBF; // the allowed range of the second byte
    juce::uint32 value;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        extra = 1;
        value = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        extra = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        extra = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    }
    else
        return kMalformed; // a stray continuation byte or a lead byte that is never valid

    for (std::size_t k = 0; k < extra; ++k)
    {
        const auto byte = i < size ? text[i] : 0;
        if (k == 0 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80)
        {
            i = start + 1;
            return kMalformed;
        }
        value = (value << 6) | (byte & 0x3Fu);
        ++i;
    }
    return value;
}

inline bool isValid (const char* text, std::size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    for (std::size_t i = 0; i < size;)
        if (next (bytes, size, i) == kMalformed)
            return false;
    return true;
}

// Appends a scalar value as UTF-8.
inline void append (std::string& out, juce::uint32 c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xC0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xE0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3F));
        out += (char) (0x80 | ((c >> 6) & 0x3F));
        out += (char) (0x80 | (c & 0x3F));
    }
}

// The text that bytes show as: each byte that is not part of a valid sequence becomes U+FFFD, as
// the framework's strings read them. Stops at a null.
inline std::string wellFormed (const char* text, std::size_t size)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    for (std::size_t i = 0; i < size && bytes[i] != 0;)
    {
        const auto c = next (bytes, size, i);
        append (out, c == kMalformed ? kReplacement : c);
    }
    return out;
}

} // namespace gravlok::utf8
