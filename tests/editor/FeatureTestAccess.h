#pragma once

#include "EditorTestAccess.h"
#include "HostHarness.h"
#include "EditorMenus.h"
#include "MidiLearnComponent.h"
#include "PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Reaches the content panel's menus, preset files, cloning and MIDI-learn flow for the tests.
struct GravlokContentFeatureAccess
{
    static void showPresetMenu (GravlokContent& c) { c.showPresetMenu(); }
    static void presetMenuResult (GravlokContent& c, int result) { c.handlePresetMenuResult (result); }
    static void showMainMenu (GravlokContent& c) { c.showBurgerMenu(); }
    static void mainMenuResult (GravlokContent& c, int id) { c.handleMainMenuResult (id); }
    static void cloneFromFile (GravlokContent& c, const juce::File& f) { c.cloneFromFile (f); }
    static juce::FileChooser* fileChooser (GravlokContent& c) { return c.fileChooser.get(); }
    static void closeFileChooser (GravlokContent& c) { c.fileChooser.reset(); }
    static PresetManager* presetManager (GravlokContent& c) { return c.presetManager.get(); }
    static void startMidiLearn (GravlokContent& c) { c.startMidiLearn(); }
    static MidiLearnOverlay* overlay (GravlokContent& c) { return c.midiLearnOverlay.get(); }
    static juce::String paramIdAt (GravlokContent& c, juce::Point<int> p) { return c.paramIdAt (p); }
    static void showPage (GravlokContent& c, int page) { c.showPage (page); }
    static juce::TextButton& menuButton (GravlokContent& c) { return c.menuButton; }
    static juce::TextButton& saveButton (GravlokContent& c) { return c.saveButton; }
    static juce::TextButton& prevPreset (GravlokContent& c) { return c.prevPresetButton; }
    static juce::TextButton& nextPreset (GravlokContent& c) { return c.nextPresetButton; }
};

namespace gravlok::test
{

// A fresh folder under the system's temporary folder, removed with the object.
struct TempFolder
{
    // mkdtemp makes the name and the folder in one step: test programs run side by side, and a name
    // merely checked to be free may be taken by another before it is created.
    TempFolder()
    {
        auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()
                        + "/gravlok-features-XXXXXX").toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }
    // Removed by a walk that takes names as bytes: tests leave names that are not UTF-8 here, which
    // the framework's own walk would read as text.
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

// A plain kick, a sine falling from 200 Hz to 50 Hz under a decaying envelope, written as a one
// second 16-bit WAV file at `path`, given as bytes: the name need not be UTF-8. It is written under a
// plain name in a folder of its own first and renamed as bytes.
// A file's bytes; empty when it cannot be read.
inline std::string contentOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

inline bool writeKickWav (const std::string& path)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> kick (1, (int) rate);
    double phase = 0.0;
    for (int i = 0; i < kick.getNumSamples(); ++i)
    {
        const double t = i / rate;
        phase += juce::MathConstants<double>::twoPi * (50.0 + 150.0 * std::exp (-t / 0.03)) / rate;
        kick.setSample (0, i, (float) (0.8 * std::exp (-t / 0.3) * std::sin (phase)));
    }
    const TempFolder scratch;
    const auto plain = scratch / "kick.wav";
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (plain);
        if (! stream->openedOk())
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (kick, 0, kick.getNumSamples()))
            return false;
    }
    std::error_code failed;
    std::filesystem::rename (plain.getFullPathName().toStdString(), path, failed);
    return ! failed;
}

// A mouse press at a point of `target`, as the framework would deliver it.
inline juce::MouseEvent pressAt (juce::Component& target, juce::Point<int> position)
{
    return pointerEvent (target, position.toFloat(), position.toFloat());
}

// The modal components currently shown (alerts, dialogs).
inline int numModal() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

// Closes every modal component and lets the framework delete them.
inline void dismissModals()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
}

// The framework's binary XML wrapper around some text: magic, length, text, zero.
inline juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// What a reader took, the plug-in saves, and a fresh instance reads that save back to the same bytes.
inline void expectFreshInstanceReadsBack (ZNGravlokAudioProcessor& p, const std::string& what)
{
    juce::MemoryBlock saved, again;
    p.getStateInformation (saved);
    ZNGravlokAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    fresh.getStateInformation (again);
    EXPECT_TRUE (again == saved) << what;
}

} // namespace gravlok::test
