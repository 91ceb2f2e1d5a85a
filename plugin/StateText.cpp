#include "StateText.h"

#include "Utf8.h"

#include <string>

namespace gravlok
{

juce::String toStateText (const juce::String& text, int maxCharacters)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();

    std::string out;
    bool changed = false;
    int characters = 0;
    for (std::size_t i = 0; i < size; ++characters)
    {
        if (characters == maxCharacters)
        {
            changed = true;
            break;
        }
        auto c = utf8::next (bytes, size, i);
        if (c == utf8::kMalformed)
        {
            c = utf8::kReplacement;
            changed = true;
        }
        utf8::append (out, c);
    }

    return changed ? juce::String::fromUTF8 (out.data(), (int) out.size()) : text;
}

int intFromStateText (const juce::String& text)
{
    auto p = text.toRawUTF8();
    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;

    juce::uint32 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (juce::uint32) (*p - '0');
    return (int) (negative ? 0u - value : value);
}

} // namespace gravlok
