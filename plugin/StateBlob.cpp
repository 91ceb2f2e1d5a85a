#include "StateBlob.h"

#include "UntrustedXml.h"

namespace gravlok
{
namespace
{
constexpr juce::uint32 kXmlBlobMagic = 0x21324356; // "VC2!" read little-endian
constexpr int kHeaderSize = 8;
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

    // The reader ends the text at a zero byte itself.
    XmlLimits limits;
    limits.maxDepth = kMaxStateNesting;
    return UntrustedXml::parse (bytes + kHeaderSize, (std::size_t) juce::jmin (sizeInBytes - kHeaderSize, length), limits);
}

} // namespace gravlok
