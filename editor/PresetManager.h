#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZNGravlokAudioProcessor;

// User preset files: where they live, how they are named, and reading and writing them.
//
// A preset file is the parameter tree as indented XML without the MIDI mappings. Loading sets only
// the parameters the file names; everything that goes wrong at the file boundary (a file that
// cannot be written or read, a malformed document, a foreign root) is silent and changes nothing.
// Message thread only.
class PresetManager
{
public:
    // The default preset folder lives in the user's documents folder; tests pass another parent.
    // A missing preset folder is made inside the documents folder, and a missing documents folder
    // inside the home, only where that folder exists: nothing is made anywhere else.
    explicit PresetManager (ZNGravlokAudioProcessor& processor,
                            const juce::File& documentsFolder
                                = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    // Kept as state text (StateText): the name goes into the state.
    void setCurrentPresetName (const juce::String& name);
    void storePresetIndexInState (int index);

    // `chosen` is what the dialog handed over: text, whose UTF-8 bytes name the file used (a name
    // that is not UTF-8 reaches us with U+FFFD for each odd byte, so it names another file or none).
    // zenity's "(null)" is refused. After a success the preset's name is the file's name without the
    // extension, and the next dialog starts in the file's folder.

    // The completion of the save dialog: writes the current parameters to `chosen` (its extension
    // replaced by ".gravlok" unless it has that one). True when the file was written.
    bool saveToFile (const juce::File& chosen);

    // The completion of the load dialog. True when the file was accepted and applied. Only a regular
    // file (or a link to one) no longer than the XML limits is read, as untrusted XML (UntrustedXml);
    // whatever that refuses counts as malformed.
    bool loadFromFile (const juce::File& chosen);

    // The XML text a save writes (declaration, blank line, CR LF line ends, indented children).
    static juce::XmlElement::TextFormat fileFormat();

    ZNGravlokAudioProcessor* processor;
    juce::String folderName { "ZN Gravlok Presets" };
    juce::String fileExtension { ".gravlok" };
    juce::String currentName { "Default" };
    int currentIndex = -1; // -1 once a user preset has been saved or loaded
    juce::File presetDir;  // where the dialogs start; the last saved or loaded file's folder

private:
    void setParameterFromText (const juce::String& id, const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
