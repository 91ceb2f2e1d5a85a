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
// Returns nullptr when the blob is shorter than 9 bytes, has another magic, or a length that isn't
// positive as a signed number. The text is at most the length field long, never runs past the blob,
// and ends early at a zero byte; it is read as untrusted XML (UntrustedXml, nesting at most
// kMaxStateNesting deep) and refused on whatever that reader refuses.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

} // namespace gravlok
