#include "StateBlob.h"

#include <cstring>

namespace gravlok
{
namespace
{
constexpr juce::uint32 kXmlBlobMagic = 0x21324356; // "VC2!" read little-endian
constexpr int kHeaderSize = 8;

struct Text
{
    const char* data;
    size_t size;

    bool startsWithAt (size_t at, const char* s) const
    {
        const auto n = std::strlen (s);
        return at + n <= size && std::memcmp (data + at, s, n) == 0;
    }

    bool contains (const char* s) const
    {
        const auto n = std::strlen (s);
        for (size_t i = 0; i + n <= size; ++i)
            if (std::memcmp (data + i, s, n) == 0)
                return true;
        return false;
    }

    // Index just after the next `s` at or after `from`, or the end of the text.
    size_t skipPast (size_t from, const char* s) const
    {
        const auto n = std::strlen (s);
        for (size_t i = from; i + n <= size; ++i)
            if (std::memcmp (data + i, s, n) == 0)
                return i + n;
        return size;
    }
};

// Whether elements nest deeper than `limit`, counted as the XML reader descends: comments, CDATA
// and processing instructions hold no elements, and a '>' inside a quoted attribute value does not
// end a tag. Anything the reader would reject earlier only makes this count higher, never lower.
bool nestsDeeperThan (const Text& text, int limit)
{
    int depth = 0;
    size_t i = 0;
    while (i < text.size)
    {
        if (text.data[i] != '<')
        {
            ++i;
            continue;
        }

        if (text.startsWithAt (i, "<!--"))
            i = text.skipPast (i + 4, "-->");
        else if (text.startsWithAt (i, "<![CDATA["))
            i = text.skipPast (i + 9, "]]>");
        else if (text.startsWithAt (i, "<?"))
            i = text.skipPast (i + 2, "?>");
        else if (text.startsWithAt (i, "</"))
        {
            depth = juce::jmax (0, depth - 1);
            i = text.skipPast (i + 2, ">");
        }
        else
        {
            // A start tag: it opens a level unless it closes itself with "/>".
            char quote = 0;
            bool selfClosing = false;
            for (++i; i < text.size; ++i)
            {
                const char c = text.data[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    selfClosing = text.data[i - 1] == '/';
                    ++i;
                    break;
                }
            }

            if (! selfClosing && ++depth > limit)
                return true;
        }
    }
    return false;
}

// Well-formed UTF-8. The XML reader's character stepping trusts the lead bytes of multi-byte
// sequences and can step past the end of the text on anything else.
bool isValidUtf8 (const Text& text)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (text.data);
    for (size_t i = 0; i < text.size;)
    {
        const auto lead = b[i];
        const size_t extra = lead < 0x80 ? 0
                           : (lead >= 0xC2 && lead <= 0xDF) ? 1
                           : (lead >= 0xE0 && lead <= 0xEF) ? 2
                           : (lead >= 0xF0 && lead <= 0xF4) ? 3
                           : 4; // a stray continuation byte or an invalid lead byte
        if (extra > 3 || extra > text.size - i - 1)
            return false;

        for (size_t k = 1; k <= extra; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return false;

        i += extra + 1;
    }
    return true;
}

// Processing instructions after the XML declaration. The reader loops forever on one that stands
// in an element's content before some text, and a state never has one.
bool hasInstructionAfterDeclaration (const Text& text)
{
    size_t start = 0;
    while (start < text.size && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) text.data[start]))
        ++start;
    if (text.startsWithAt (start, "<?xml"))
        start = text.skipPast (start + 5, "?>");

    return Text { text.data + start, text.size - start }.contains ("<?");
}

bool endsWithTagEnd (const Text& text)
{
    size_t end = text.size;
    while (end > 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) text.data[end - 1]))
        --end;
    return end > 0 && text.data[end - 1] == '>';
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kXmlBlobMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto available = (size_t) juce::jmin (sizeInBytes - kHeaderSize, length);
    const auto* start = bytes + kHeaderSize;
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, available));
    const Text text { start, zero != nullptr ? (size_t) (zero - start) : available };

    if (! endsWithTagEnd (text) || ! isValidUtf8 (text) || text.contains ("<!DOCTYPE")
        || hasInstructionAfterDeclaration (text) || nestsDeeperThan (text, kMaxStateNesting))
        return {};

    // The reader needs zero-terminated text; the caller's buffer has no zero where the text ends.
    juce::HeapBlock<char> copy (text.size + 1, true);
    std::memcpy (copy.get(), text.data, text.size);
    return juce::parseXML (juce::String (juce::CharPointer_UTF8 (copy.get())));
}

} // namespace gravlok
