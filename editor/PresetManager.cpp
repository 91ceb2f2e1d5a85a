#include "PresetManager.h"

#include "ChosenPath.h"
#include "PluginProcessor.h"
#include "NumberText.h"
#include "StateText.h"
#include "UntrustedXml.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::Identifier kPresetIndex { "presetIndex" };
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kMidiMappings { "MIDI_MAPPINGS" };
const juce::Identifier kParam { "PARAM" };

// A chosen file's path as the file system is given it: the UTF-8 bytes of the text the dialog
// handed over. Taken apart, tested and written as bytes, so the file used is the one that text names.
struct PathBytes
{
    std::string folder; // "/" for the root
    std::string name;

    std::string full() const { return folder == "/" ? folder + name : folder + "/" + name; }
};

std::optional<PathBytes> splitPath (const juce::File& file)
{
    const std::string path = file.getFullPathName().toRawUTF8();
    const auto slash = path.rfind ('/');
    if (path.empty() || path.front() != '/' || slash == path.size() - 1)
        return std::nullopt; // no file chosen, or not a file's path
    return PathBytes { slash == 0 ? "/" : path.substr (0, slash), path.substr (slash + 1) };
}

// ASCII letters only, whatever the host's locale: the extension is ASCII.
bool endsWithIgnoringCase (const std::string& text, const std::string& ending)
{
    auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    if (text.size() < ending.size())
        return false;
    const auto offset = text.size() - ending.size();
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (lower (text[offset + i]) != lower (ending[i]))
            return false;
    return true;
}

bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (std::size_t) written;
    }
    return true;
}

// Writes next to the target and renames over it, so a failed write never leaves a partial file.
bool writeReplacing (const juce::XmlElement& xml, const PathBytes& target,
                     const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);

    // A short hidden name of our own: the target's name may already be as long as names can be.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
        temp = PathBytes { target.folder, ".gravlok-save-" + suffix.toStdString() }.full();
        fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (text.getData()), text.getDataSize());
    ok = ::close (fd) == 0 && ok;
    ok = ok && ::rename (temp.c_str(), target.full().c_str()) == 0;
    if (! ok)
        ::unlink (temp.c_str());
    return ok;
}

// The content of a regular file of at most `limit` bytes. Anything else (a device, a pipe, a folder,
// a link to one) is refused without waiting: the open never blocks, the kind is that of what was
// opened, and a file that grows past the limit is refused after reading one byte more.
bool readRegularFile (const std::string& path, std::size_t limit, juce::MemoryBlock& content)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    // Once the file is known to be regular it is read as one: a file system may honour the flag for
    // regular files too and answer "try again".
    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    if (ok)
    {
        const int flags = ::fcntl (fd, F_GETFL);
        ok = flags != -1 && ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
    }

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

// After a save or load: the preset's name and index in the state, and where the next dialog starts.
void recordChosenFile (PresetManager& presets, const PathBytes& file)
{
    // The name is the whole file name but our extension, which the file has by now.
    const auto stemLength = file.name.size() - presets.fileExtension.toStdString().size();
    presets.setCurrentPresetName (gravlok::toStateText (file.name.data(), stemLength, gravlok::kMaxPresetNameLength));
    presets.currentIndex = -1;
    presets.storePresetIndexInState (presets.currentIndex);
    presets.presetDir = juce::File (juce::String::fromUTF8 (file.folder.data(), (int) file.folder.size()));
}
} // namespace

PresetManager::PresetManager (ZNGravlokAudioProcessor& p, const juce::File& documentsFolder)
    : processor (&p)
{
    presetDir = documentsFolder.getChildFile (folderName);
    if (! presetDir.isDirectory())
    {
        // Folders are made only inside one that is there: the documents folder, or the home that
        // should hold it. A home whose name is not UTF-8 reaches us as text naming another, missing
        // folder, and making the whole path would plant a tree beside the real home.
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        if (! documentsFolder.isDirectory() && home.isDirectory() && documentsFolder.getParentDirectory() == home)
            documentsFolder.createDirectory();
        if (documentsFolder.isDirectory())
            presetDir.createDirectory(); // a failure leaves presetDir pointing at the missing folder
    }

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

bool PresetManager::saveToFile (const juce::File& chosen)
{
    auto target = splitPath (chosen);
    if (! target || gravlok::ChosenPath::isUnconvertible (chosen))
        return false;

    // The extension is replaced unless it is ours: the name loses its last dot and what follows (a
    // name without a dot keeps all of it) and gains ours.
    const auto extension = fileExtension.toStdString();
    if (! endsWithIgnoringCase (target->name, extension))
        target->name = target->name.substr (0, target->name.rfind ('.')) + extension;

    auto copy = processor->apvts.copyState();
    copy.removeChild (copy.getChildWithName (kMidiMappings), nullptr);
    if (! copy.isValid())
        return false;

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return false;

    // A folder is never a target: replacing one would delete it (and an empty one silently).
    struct stat info {};
    if (::stat (target->full().c_str(), &info) == 0 && S_ISDIR (info.st_mode))
        return false;
    if (! writeReplacing (*xml, *target, fileFormat()))
        return false;

    recordChosenFile (*this, *target);
    return true;
}

bool PresetManager::loadFromFile (const juce::File& chosen)
{
    const auto path = splitPath (chosen);
    if (! path || ! endsWithIgnoringCase (path->name, fileExtension.toStdString())
        || gravlok::ChosenPath::isUnconvertible (chosen))
        return false;

    const gravlok::XmlLimits limits;
    juce::MemoryBlock content;
    if (! readRegularFile (path->full(), limits.maxBytes, content))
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

    recordChosenFile (*this, *path);
    return true;
}

void PresetManager::setParameterFromText (const juce::String& id, const juce::String& text)
{
    auto* parameter = processor->apvts.getParameter (id);
    if (parameter == nullptr)
        return;

    // Text without a number reads as 0; "nan" is no number either. A number too large for the
    // reader is infinite, too small zero. Limiting to the float range keeps the narrowing defined;
    // the parameter's own range then clamps.
    double number = gravlok::doubleFromText (text);
    if (std::isnan (number))
        number = 0.0;
    const auto plain = (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, number);

    const float normalised = parameter->convertTo0to1 (plain);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}
