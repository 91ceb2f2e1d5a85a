#include "PresetManager.h"

#include "PluginProcessor.h"

#include <cfloat>
#include <cmath>

namespace
{
const juce::Identifier kPresetIndex { "presetIndex" };
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kMidiMappings { "MIDI_MAPPINGS" };
const juce::Identifier kParam { "PARAM" };

// What the framework's XML reader cannot take safely. It recurses once per nesting level (about a
// quarter of a kilobyte of stack each), so a file nested thousands deep exhausts the stack; it loops
// forever on a processing instruction inside an element that is followed by text; and a document
// type declaration brings in entity definitions whose text it parses again. Our files have none of
// this: the declaration, one root and a child per parameter. Counting every element start bounds
// the nesting whatever the quoting, so no attribute text can hide a level.
constexpr int kMaxElements = 1024;

bool unsafeForXmlReader (const juce::String& text)
{
    int elements = 0;
    bool beforeRoot = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '<')
            continue;

        const auto next = p[1];
        if (next == '/')
            continue;

        if (next == '?')
        {
            if (! beforeRoot)
                return true;
            continue;
        }

        if (next == '!')
        {
            // Comments and character data are opaque to the reader; skip them whole.
            const bool comment = p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0;
            const bool characterData = p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0;
            if (! comment && ! characterData)
                return true; // a document type declaration

            const int at = p.indexOf (juce::CharPointer_ASCII (comment ? "-->" : "]]>"));
            if (at < 0)
                return false; // unterminated: the reader stops there by itself
            p += at + 2;      // the loop steps past the closing '>'
            continue;
        }

        beforeRoot = false;
        if (++elements > kMaxElements)
            return true;
    }
    return false;
}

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
    currentName = name;
    const juce::ScopedLock lock (processor->midiLearn.treeLock); // a host may be saving on another thread
    processor->apvts.state.setProperty (kPresetName, name, nullptr);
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

    const auto target = withPresetExtension (chosen);
    if (! writeReplacing (*xml, target, fileFormat()))
        return false;

    setCurrentPresetName (target.getFileNameWithoutExtension());
    currentIndex = -1;
    storePresetIndexInState (currentIndex);
    presetDir = target.getParentDirectory();
    return true;
}

bool PresetManager::loadFromFile (const juce::File& chosen)
{
    if (! chosen.existsAsFile() || ! chosen.getFileName().endsWithIgnoreCase (fileExtension))
        return false;

    const auto text = chosen.loadFileAsString();
    if (unsafeForXmlReader (text))
        return false;

    const auto xml = juce::XmlDocument::parse (text);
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
