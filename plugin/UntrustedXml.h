#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <memory>

namespace gravlok
{

// Bounds on untrusted XML; see UntrustedXml. Each stays well above what the plug-in writes, so that
// nothing it saved is ever refused. The text of a state is bounded where it comes in (StateText,
// MidiLearnManager) and a restore keeps only what the plug-in knows, so the most it can write is
//   - the declaration and the root with a preset name of 256 characters, each escaped in at most 10
//     bytes ("&#1114111;"), and the program index: 2,643 bytes;
//   - 132 parameters of at most 57 bytes each (a ten-letter identifier, a value of at most 24
//     characters): 7,524 bytes;
//   - 2,048 MIDI mappings, as many as there are channels and controllers, of at most 209 bytes each
//     (two ten-digit negative numbers, a parameter text of 16 characters): 428,032 bytes;
//   - the mapping list's tags and the root's end tag: 44 bytes;
// 438,243 bytes in all (StateTest writes one within 2 kB of it), with 2,182 elements, 6,410 attributes,
// 3 levels, 3 attributes on an element and 11 distinct names. A preset file is the same tree without
// the mappings, about 10 kB, but one may carry all 132 parameters as attributes of its root.
struct XmlLimits
{
    // Counted in the text's own encoding, before anything is converted.
    std::size_t maxBytes = 1 << 20;
    int maxDepth = 64;
    // Elements and runs of text that are not only whitespace.
    int maxElements = 16384;
    // The framework's elements find an attribute by walking the list, so many on one element cost
    // time by the square.
    int maxAttributesPerElement = 256;
    int maxAttributes = 16384;
    // Element and attribute names together. Each distinct one goes into the framework's global
    // string pool, whose insertion cost grows with its size.
    int maxDistinctNames = 1024;
};

// Reads XML that comes from outside the plug-in (preset files, the text inside a saved state) with
// pugixml, a parser built and fuzzed for untrusted input: it never recurses on nesting and expands
// no entities. The framework's own XML reader loops or recurses without bound on some inputs, so it
// only ever sees text the plug-in wrote.
//
// The result is the document's first element as the framework's XmlElement: attributes in document
// order (of a repeated attribute the first), child elements, and a text element for each run of text
// or character data that isn't only whitespace. What follows the first element is ignored, as the
// framework's reader ignored it, even where it is not well-formed (text with a "<", an unclosed
// comment, a stray end tag). The parser has to tell that the element was complete before it failed,
// which it cannot for an instruction whose name runs to the end of the text, or a document type it
// fails in, straight after the element's end tag: those still refuse the text.
//
// Returns nullptr, having built nothing, when the text
// - is longer than the limits' `maxBytes`,
// - isn't well-formed in its encoding,
// - isn't well-formed XML as the parser reads it, or has no element,
// - holds a reference other than to the five predefined entities and to characters, or one to U+0000,
//   to a surrogate or past U+10FFFF,
// - declares a document type before its element (entity declarations live there; the plug-in writes
//   none),
// - holds a processing instruction or XML declaration inside the element (the plug-in writes none),
// - nests elements deeper than `maxDepth` (the first element is depth 1), or has more elements and
//   runs of text, attributes on one element, attributes in all or distinct names than the limits
//   allow.
class UntrustedXml
{
public:
    // UTF-8 text, whatever its declaration says, as the framework's state wrapper holds it: it ends
    // at the first zero byte, as the framework's strings do.
    static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t sizeInBytes, const XmlLimits& limits);
    static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t sizeInBytes)
    {
        return parse (data, sizeInBytes, XmlLimits {});
    }

    // A whole file's bytes, in the encoding that its byte-order mark or XML declaration names as the
    // parser detects it (UTF-8, UTF-16, UTF-32 or ISO-8859-1), converted to UTF-8 first when it is
    // another one. In UTF-8 it is read as `parse` reads it; in the others a zero character ends the
    // text just the same.
    static std::unique_ptr<juce::XmlElement> parseFile (const void* data, std::size_t sizeInBytes,
                                                        const XmlLimits& limits = {});
};

} // namespace gravlok
