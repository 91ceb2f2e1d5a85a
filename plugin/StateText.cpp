/*
 * Copies text one code point at a time through the UTF-8 decoder, writing each malformed result as
 * the replacement character and stopping at the character limit. The string overload measures the
 * bytes and forwards them.
 */
#include "StateText.h"

#include "Utf8.h"

#include <cstring>
#include <string>

namespace gravlok
{

juce::String toStateText (const char* text, std::size_t size, int maxCharacters)
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    std::string out;
    int characters = 0;
    // The limit counts characters, not bytes, so a limit of 0 or less yields empty text.
    for (std::size_t i = 0; i < size && characters < maxCharacters; ++characters)
    {
        const auto c = utf8::next (bytes, size, i);
        utf8::append (out, c == utf8::kMalformed ? utf8::kReplacement : c);
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String toStateText (const juce::String& text, int maxCharacters)
{
    const char* bytes = text.toRawUTF8();
    // strlen stops at the first zero byte.
    return toStateText (bytes, std::strlen (bytes), maxCharacters);
}

} // namespace gravlok
