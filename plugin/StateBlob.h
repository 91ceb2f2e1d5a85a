#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace gravlok
{

// A saved state nests three levels deep (root, mapping list, mapping); anything much deeper is damage.
constexpr int kMaxStateNesting = 64;

// Reads the XML that a state blob carries in the framework's binary XML wrapper: the magic "VC2!",
// a 32-bit little-endian text length, the UTF-8 text and a zero byte.
//
// Returns nullptr when the blob is shorter than 9 bytes, has another magic, a length that isn't
// positive as a signed number, or text that isn't one complete XML element. The text is at most the
// length field long, never runs past the blob, and ends early at a zero byte.
//
// Beyond what the framework's reader checks, text is refused when it stops inside the root's start
// tag (the reader would return the root without its children), when it isn't well-formed UTF-8 (the
// reader can then step past the end of the text), when it declares a document type (the reader
// would expand entities declared there; a state never has one), when a processing instruction
// follows the XML declaration (the reader can loop forever on one inside an element) and when it
// nests elements deeper than kMaxStateNesting (the reader recurses once per level).
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

} // namespace gravlok
