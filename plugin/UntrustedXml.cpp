#include "UntrustedXml.h"

#include "Utf8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace gravlok
{
namespace
{
// Instructions, declarations and document types become nodes so they can be refused. References
// are resolved here rather than by the parser, which takes "&#0;" or "&#x100000033;" and writes
// something else.
constexpr unsigned int kOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_pi
                                  | pugi::parse_declaration | pugi::parse_doctype;

// Every comment and run of text, whitespace too, becomes a node, at the top as well: after a complete
// first element anything at all then shows up as a node beside it.
constexpr unsigned int kTrailingOptions = kOptions | pugi::parse_comments | pugi::parse_fragment | pugi::parse_ws_pcdata;

// The longest markup the parser fails in without making a node for it: "<![CDATA" and a wrong character.
constexpr std::size_t kLongestFailedOpener = 8;

bool isOnlyWhitespace (const char* text)
{
    for (; *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Reads `text` (UTF-8) into `document`. What follows a complete first element is ignored even where
// the parser fails in it, as the framework's reader never looked there.
bool load (pugi::xml_document& document, const char* text, std::size_t size)
{
    if (document.load_buffer (text, size, kOptions, pugi::encoding_utf8))
        return true;

    const auto failure = document.load_buffer (text, size, kTrailingOptions, pugi::encoding_utf8);
    const auto root = document.document_element();
    if (root.empty())
        return false;
    if (failure || root.next_sibling())
        return true;

    // Nothing after the element made a node, so the markup the parser failed in starts at the
    // element's end: at a "<" a few characters before the point of failure. The text before it then
    // parses cleanly; an element that was still open never does.
    const auto stop = (std::size_t) failure.offset;
    for (std::size_t start = stop + 1; start-- > 0 && start + kLongestFailedOpener >= stop;)
        if (start < size && text[start] == '<' && document.load_buffer (text, start, kOptions, pugi::encoding_utf8)
            && ! document.document_element().empty())
            return true;
    return false;
}

// Attribute values and text with their references resolved: the five predefined entities and
// references to characters other than U+0000. Anything else after "&" refuses the document.
bool resolveReferences (const char* raw, juce::String& out)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }
    };

    std::string text;
    const char* p = raw;
    for (const char* amp; (amp = std::strchr (p, '&')) != nullptr;)
    {
        text.append (p, amp);
        p = amp + 1;

        juce::uint32 c = 0;
        if (*p == '#')
        {
            const bool hex = *++p == 'x';
            p += hex ? 1 : 0;
            int digits = 0;
            for (;; ++p, ++digits)
            {
                juce::uint32 digit;
                if (*p >= '0' && *p <= '9')
                    digit = (juce::uint32) (*p - '0');
                else if (hex && *p >= 'a' && *p <= 'f')
                    digit = (juce::uint32) (*p - 'a' + 10);
                else if (hex && *p >= 'A' && *p <= 'F')
                    digit = (juce::uint32) (*p - 'A' + 10);
                else
                    break;
                // Held just past U+10FFFF, so a long number cannot wrap round into range.
                c = juce::jmin (c * (hex ? 16u : 10u) + digit, 0x110000u);
            }
            if (digits == 0 || *p++ != ';' || c == 0 || ! utf8::isScalarValue (c))
                return false;
        }
        else
        {
            const auto* entity = std::find_if (std::begin (kEntities), std::end (kEntities), [p] (const auto& e)
                                               { return std::strncmp (p, e.first.data(), e.first.size()) == 0; });
            if (entity == std::end (kEntities))
                return false;
            c = (juce::uint8) entity->second;
            p += entity->first.size();
        }
        utf8::append (text, c);
    }
    text.append (p);

    // The input was checked already; the converted text of another encoding is checked here.
    if (! utf8::isValid (text.data(), text.size()))
        return false;
    out = juce::String::fromUTF8 (text.data(), (int) text.size());
    return true;
}

// The parsed tree as the framework's elements. Iterative, so nothing recurses on the input's
// nesting; children are prepended in reverse order because appending walks the sibling list.
std::unique_ptr<juce::XmlElement> convert (const pugi::xml_node root, const XmlLimits& limits)
{
    struct Pending
    {
        pugi::xml_node node;
        juce::XmlElement* parent; // nullptr for the root
        int depth;
    };

    std::unique_ptr<juce::XmlElement> result;
    std::vector<Pending> stack { { root, nullptr, 1 } };
    int elements = 1;
    int attributes = 0;

    // Counted before the framework sees a name: it keeps every distinct one.
    std::unordered_set<std::string_view> names;
    auto nameAllowed = [&] (const char* name)
    {
        names.insert (name);
        return (int) names.size() <= limits.maxDistinctNames;
    };

    while (! stack.empty())
    {
        const auto [node, parent, depth] = stack.back();
        stack.pop_back();

        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        {
            juce::String text;
            if (node.type() == pugi::node_cdata)
                text = juce::String::fromUTF8 (node.value());
            else if (! resolveReferences (node.value(), text))
                return {};
            parent->prependChildElement (juce::XmlElement::createTextElement (text));
            continue;
        }

        if (! nameAllowed (node.name()))
            return {};
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (node.name()));

        int attributesHere = 0;
        for (const auto attribute : node.attributes())
        {
            if (++attributesHere > limits.maxAttributesPerElement || ++attributes > limits.maxAttributes
                || ! nameAllowed (attribute.name()))
                return {};
            juce::String value;
            if (! resolveReferences (attribute.value(), value))
                return {};
            const auto name = juce::String::fromUTF8 (attribute.name());
            // The first of a repeated attribute is the one the plug-in's readers act on.
            if (! element->hasAttribute (name))
                element->setAttribute (juce::Identifier (name), value);
        }

        for (const auto child : node.children())
        {
            switch (child.type())
            {
                case pugi::node_element:
                    if (depth + 1 > limits.maxDepth || ++elements > limits.maxElements)
                        return {};
                    break;
                case pugi::node_pcdata:
                case pugi::node_cdata:
                    if (isOnlyWhitespace (child.value()))
                        continue;
                    if (++elements > limits.maxElements)
                        return {};
                    break;
                case pugi::node_pi:
                case pugi::node_declaration:
                case pugi::node_doctype:
                    return {};
                case pugi::node_null:
                case pugi::node_document:
                case pugi::node_comment:
                    continue;
            }
            // Popped last to first, so prepending keeps the document order.
            stack.push_back ({ child, element.get(), depth + 1 });
        }

        if (parent == nullptr)
            result = std::move (element);
        else
            parent->prependChildElement (element.release());
    }

    return result;
}

// Well-formed UTF-8 text, at most as long as the limits allow.
std::unique_ptr<juce::XmlElement> read (const char* text, std::size_t size, const XmlLimits& limits)
{
    if (! utf8::isValid (text, size))
        return {};

    pugi::xml_document document;
    if (! load (document, text, size))
        return {};

    const auto root = document.document_element();
    for (auto node = document.first_child(); node != root; node = node.next_sibling())
        if (node.type() == pugi::node_doctype)
            return {};

    return convert (root, limits);
}

// The text of another encoding as UTF-8, up to its first zero character. An unpaired surrogate, a
// code point past U+10FFFF or a trailing part of a code unit refuses it.
bool toUtf8 (const juce::uint8* bytes, std::size_t size, pugi::xml_encoding encoding, std::string& out)
{
    int unitSize = 1;
    bool bigEndian = false;
    switch (encoding)
    {
        case pugi::encoding_latin1: break;
        case pugi::encoding_utf16_le: unitSize = 2; break;
        case pugi::encoding_utf16_be: unitSize = 2; bigEndian = true; break;
        case pugi::encoding_utf32_le: unitSize = 4; break;
        case pugi::encoding_utf32_be: unitSize = 4; bigEndian = true; break;
        default: return false;
    }
    if (size % (std::size_t) unitSize != 0)
        return false;

    auto unit = [&] (std::size_t i)
    {
        juce::uint32 value = 0;
        for (int k = 0; k < unitSize; ++k)
            value |= (juce::uint32) bytes[i + (std::size_t) (bigEndian ? unitSize - 1 - k : k)] << (8 * k);
        return value;
    };

    out.reserve (size * 2);
    for (std::size_t i = 0; i < size; i += (std::size_t) unitSize)
    {
        auto c = unit (i);
        if (unitSize == 2 && c >= 0xD800 && c <= 0xDBFF)
        {
            i += 2;
            const auto low = i < size ? unit (i) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        if (c == 0)
            break;
        if (! utf8::isScalarValue (c))
            return false;
        utf8::append (out, c);
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const void* data, std::size_t sizeInBytes, const XmlLimits& limits)
{
    if (data == nullptr || sizeInBytes == 0)
        return {};

    const auto* text = static_cast<const char*> (data);
    std::size_t size = sizeInBytes;
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (std::size_t) (zero - text);

    if (size == 0 || size > limits.maxBytes)
        return {};
    return read (text, size, limits);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseFile (const void* data, std::size_t sizeInBytes, const XmlLimits& limits)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > limits.maxBytes)
        return {};

    // The parser finds the encoding from the byte-order mark or the declaration; converting here
    // keeps the reading above in one encoding, where its offsets mean the same.
    pugi::xml_document probe;
    const auto encoding = probe.load_buffer (data, sizeInBytes, pugi::parse_minimal, pugi::encoding_auto).encoding;
    if (encoding == pugi::encoding_utf8)
        return parse (data, sizeInBytes, limits);

    std::string text;
    if (! toUtf8 (static_cast<const juce::uint8*> (data), sizeInBytes, encoding, text) || text.empty())
        return {};
    return read (text.data(), text.size(), limits);
}

} // namespace gravlok
