#include "UntrustedXml.h"

#include <pugixml.hpp>

#include <cstring>
#include <vector>

namespace gravlok
{
namespace
{
bool isOnlyWhitespace (const char* text)
{
    for (; *text != 0; ++text)
        if (! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (juce::uint8) *text))
            return false;
    return true;
}

// Attribute values and text are validated again: a character reference such as "&#xD800;" makes
// bytes that are not UTF-8, and the framework's strings trust their lead bytes.
bool toString (const char* utf8, juce::String& out)
{
    const auto size = std::strlen (utf8);
    if (! UntrustedXml::isValidUtf8 (utf8, size))
        return false;
    out = juce::String::fromUTF8 (utf8, (int) size);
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

    while (! stack.empty())
    {
        const auto [node, parent, depth] = stack.back();
        stack.pop_back();

        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        {
            if (isOnlyWhitespace (node.value()))
                continue;
            juce::String text;
            if (! toString (node.value(), text))
                return {};
            parent->prependChildElement (juce::XmlElement::createTextElement (text));
            continue;
        }

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (node.name()));

        int attributesHere = 0;
        for (const auto attribute : node.attributes())
        {
            if (++attributesHere > limits.maxAttributesPerElement || ++attributes > limits.maxAttributes)
                return {};
            juce::String value;
            if (! toString (attribute.value(), value))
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
} // namespace

bool UntrustedXml::isValidUtf8 (const char* text, std::size_t size)
{
    const auto* b = reinterpret_cast<const juce::uint8*> (text);
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = b[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra;
        juce::uint8 low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        }
        else
            return false; // a stray continuation byte or a lead byte that is never valid

        if (extra > size - i - 1 || b[i + 1] < low || b[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((b[i + k] & 0xC0) != 0x80)
                return false;

        i += extra + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parse (const void* data, std::size_t sizeInBytes, const XmlLimits& limits)
{
    if (data == nullptr || sizeInBytes == 0)
        return {};

    const auto* text = static_cast<const char*> (data);
    std::size_t size = sizeInBytes;
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, size)))
        size = (std::size_t) (zero - text);

    if (size == 0 || size > limits.maxBytes || ! isValidUtf8 (text, size))
        return {};

    // Processing instructions, declarations and the document type become nodes so they can be refused.
    constexpr unsigned int options = pugi::parse_default | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;
    pugi::xml_document document;
    if (! document.load_buffer (text, size, options, pugi::encoding_utf8))
        return {};

    for (const auto node : document.children())
        if (node.type() == pugi::node_doctype)
            return {};

    const auto root = document.document_element();
    if (root.empty())
        return {};

    return convert (root, limits);
}

std::unique_ptr<juce::XmlElement> UntrustedXml::parseFile (const void* data, std::size_t sizeInBytes, const XmlLimits& limits)
{
    if (data == nullptr || sizeInBytes < 2)
        return parse (data, sizeInBytes, limits);

    // UTF-16, as some text editors save: the framework decodes it (bounded by the size) to UTF-8.
    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data))
    {
        if (sizeInBytes > limits.maxBytes * 2)
            return {};
        const auto decoded = juce::String::createStringFromData (data, (int) sizeInBytes);
        return parse (decoded.toRawUTF8(), decoded.getNumBytesAsUTF8(), limits);
    }
    return parse (data, sizeInBytes, limits);
}

} // namespace gravlok
