#include "PresetManager.h"

#include "PluginProcessor.h"
#include "StateText.h"
#include "UntrustedXml.h"

#include <cerrno>
#include <cfloat>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::Identifier kPresetIndex { "presetIndex" };
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kMidiMappings { "MIDI_MAPPINGS" };
const juce::Identifier kParam { "PARAM" };

// Writes next to the target and renames over it, so a failed write never leaves a partial file.
bool writeReplacing (const juce::XmlElement& xml, const juce::File& target,
                     const juce::XmlElement::TextFormat& format)
{
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        xml.writeTo (out, format);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

// The content of a regular file of at most `limit` bytes. Anything else (a device, a pipe, a folder,
// a link to one) is refused without waiting: the open never blocks, the kind is that of what was
// opened, and a file that grows past the limit is refused after reading one byte more.
bool readRegularFile (const juce::File& file, std::size_t limit, juce::MemoryBlock& content)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    std::size_t size = 0;
    if (ok)
    {
        content.setSize (limit + 1);
        while (size < limit + 1)
        {
            const auto got = ::read (fd, static_cast<char*> (content.getData()) + size, limit + 1 - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            size += (std::size_t) got;
        }
    }
    ::close (fd);

    content.setSize (size);
    return ok && size <= limit;
}
} // namespace

PresetManager::PresetManager (ZNGravlokAudioProcessor& p, const juce::File& documentsFolder)
    : processor (&p)
{
    presetDir = documentsFolder.getChildFile (folderName);
    if (! presetDir.isDirectory())
        presetDir.createDirectory(); // a failure leaves presetDir pointing at the missing folder

    const auto& state = processor->apvts.state;
    if (state.hasProperty (kPresetName))
        currentName = state[kPresetName].toString();
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    // A file name may hold bytes that are not UTF-8; the state only ever gets text it reads back.
    currentName = gravlok::toStateText (name, gravlok::kMaxPresetNameLength);
    const juce::ScopedLock lock (processor->midiLearn.treeLock); // a host may be saving on another thread
    processor->apvts.state.setProperty (kPresetName, currentName, nullptr);
}

void PresetManager::storePresetIndexInState (int index)
{
    // The next state save writes the factory program index over this.
    const juce::ScopedLock lock (processor->midiLearn.treeLock);
    processor->apvts.state.setProperty (kPresetIndex, index, nullptr);
}

juce::XmlElement::TextFormat PresetManager::fileFormat()
{
    // The library's default form: declaration and blank line, CR LF, indented, wrapped at 60.
    return {};
}

juce::File PresetManager::withPresetExtension (const juce::File& chosen) const
{
    const auto name = chosen.getFileName();
    if (name.endsWithIgnoreCase (fileExtension))
        return chosen;

    const int dot = name.lastIndexOfChar ('.');
    return chosen.getSiblingFile ((dot >= 0 ? name.substring (0, dot) : name) + fileExtension);
}

bool PresetManager::saveToFile (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    auto copy = processor->apvts.copyState();
    copy.removeChild (copy.getChildWithName (kMidiMappings), nullptr);
    if (! copy.isValid())
        return false;

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return false;

    // A folder is never a target: replacing one would delete it (and an empty one silently).
    const auto target = withPresetExtension (chosen);
    if (target.isDirectory() || ! writeReplacing (*xml, target, fileFormat()))
        return false;

    setCurrentPresetName (target.getFileNameWithoutExtension());
    currentIndex = -1;
    storePresetIndexInState (currentIndex);
    presetDir = target.getParentDirectory();
    return true;
}

bool PresetManager::loadFromFile (const juce::File& chosen)
{
    if (! chosen.getFileName().endsWithIgnoreCase (fileExtension))
        return false;

    const gravlok::XmlLimits limits;
    juce::MemoryBlock content;
    if (! readRegularFile (chosen, limits.maxBytes, content))
        return false;

    const auto xml = gravlok::UntrustedXml::parseFile (content.getData(), content.getSize(), limits);
    if (xml == nullptr)
        return false;

    const auto tag = xml->getTagName();
    if (! tag.equalsIgnoreCase (processor->apvts.state.getType().toString()) && ! tag.equalsIgnoreCase ("PARAMS"))
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (name == kPresetIndex || name == kPresetName)
            continue;
        setParameterFromText (name.toString(), tree[name].toString());
    }

    for (const auto& child : tree)
        if (child.hasType (kParam))
            setParameterFromText (child["id"].toString(), child["value"].toString());

    setCurrentPresetName (chosen.getFileNameWithoutExtension());
    currentIndex = -1;
    storePresetIndexInState (currentIndex);
    presetDir = chosen.getParentDirectory();
    return true;
}

void PresetManager::setParameterFromText (const juce::String& id, const juce::String& text)
{
    auto* parameter = processor->apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    // Text without a number reads as 0; "nan" is no number either. Limiting to the float range
    // keeps the narrowing defined; the parameter's own range then clamps.
    double number = text.getDoubleValue();
    if (std::isnan (number))
        number = 0.0;
    const auto plain = (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, number);

    const float normalised = parameter->convertTo0to1 (plain);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}
