#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

namespace gravlok
{

// Bounds on untrusted XML; see UntrustedXml.
struct XmlLimits
{
    // A saved state or preset is about 10 kB; a few thousand MIDI mappings still fit easily.
    std::size_t maxBytes = 1 << 20;
    // A state nests three levels deep (root, mapping list, mapping).
    int maxDepth = 64;
    // Elements and runs of text; a state has one per parameter and MIDI mapping.
    int maxElements = 16384;
    // A preset may carry every parameter as an attribute of its root. The framework's elements find
    // an attribute by walking the list, so many on one element cost time by the square.
    int maxAttributesPerElement = 256;
    int maxAttributes = 16384;
};

// Reads XML that comes from outside the plug-in (preset files, the text inside a saved state) with
// pugixml, a parser built and fuzzed for untrusted input: it never recurses on nesting and expands
// no entities beyond the five predefined ones and character references. The framework's own XML
// reader loops or recurses without bound on some inputs, so it only ever sees text the plug-in wrote.
//
// The result is the document's first element as the framework's XmlElement: attributes in document
// order (of a repeated attribute the first), child elements, and a text element for each run of text
// or character data that isn't only whitespace. What follows the root (comments, whitespace, text)
// is ignored, as the framework's reader does.
//
// Returns nullptr, having built nothing, when the text
// - is longer than the limits' `maxBytes` (counted up to the first zero byte, where the text ends, as the
//   framework's strings do),
// - isn't well-formed UTF-8,
// - isn't well-formed XML as the parser reads it, or has no element,
// - declares a document type (entity declarations live there; the plug-in writes none),
// - holds a processing instruction or XML declaration inside the root (the plug-in writes none),
// - nests elements deeper than `maxDepth` (the root is depth 1), or has more elements and runs of
//   text, attributes on one element or attributes in all than the limits allow.
class UntrustedXml
{
public:
    static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t sizeInBytes, const XmlLimits& limits);
    static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t sizeInBytes)
    {
        return parse (data, sizeInBytes, XmlLimits {});
    }

    // A whole file's bytes: UTF-8, or UTF-16 after a byte-order mark, decoded to UTF-8 first (at most
    // twice `maxBytes` long before decoding).
    static std::unique_ptr<juce::XmlElement> parseFile (const void* data, std::size_t sizeInBytes,
                                                        const XmlLimits& limits = {});

    // Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
    static bool isValidUtf8 (const char* text, std::size_t size);
};

} // namespace gravlok
