#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EnvelopeGraph.h"
#include "FilmstripWidgets.h"
#include "KnobAttachment.h"
#include "LookAndFeels.h"
#include "MidiLearnComponent.h"
#include "PresetManager.h"
#include "ValueLabel.h"

#include <array>
#include <memory>

class ZNGravlokAudioProcessor;

// The whole visible editor: a fixed 700 x 750 design that the editor window scales as one piece.
// Background art carries the look; filmstrip knobs, lamps, value labels, the envelope graph and
// invisible hotspot buttons sit on it at fixed positions. Everything runs on the message thread.
class GravlokContent : public juce::Component, private juce::Timer
{
public:
    using FlatLNF = gravlok::FlatLNF;
    using WhiteMenuLNF = gravlok::WhiteMenuLNF;
    using ValueLabel = gravlok::ValueLabel;

    static constexpr int kNumPages = 10;
    static constexpr int kSlotsPerPage = 4;

    // One of the texts painted over an effect page: slot titles and knob names.
    struct PageLabel
    {
        juce::Rectangle<int> area;
        juce::String text;
        float fontHeight;
    };

    explicit GravlokContent (ZNGravlokAudioProcessor&);
    ~GravlokContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The twelve texts of a page in drawing order: title, knob A name, knob B name of each slot.
    static std::array<PageLabel, 3 * kSlotsPerPage> pageLabels (int page);

private:
    void timerCallback() override;

    // Rebinds the effect knobs, switches and labels to the slots of currentPage and lights its lamp.
    void bindFxPage();
    void showPage (int page);

    // Factory program browsing: the category menu and the wrapping arrows.
    void showPresetMenu();
    void handlePresetMenuResult (int result);
    void selectAdjacentProgram (int step);

    // The main menu and the dispatch of its result (0 when dismissed).
    void showBurgerMenu();
    void handleMainMenuResult (int itemId);

    // User preset files and sample cloning, each through an asynchronous file chooser.
    void savePreset();
    void loadPreset();
    void cloneFromSample();
    void cloneFromFile (const juce::File& sample);

    // MIDI learn: the overlay, the manager's state-change callback and what the overlay asks.
    void startMidiLearn();
    void learnStateChanged();
    juce::String paramIdAt (juce::Point<int> position) const;
    juce::String paramDisplayName (const juce::String& paramId) const;

    ZNGravlokAudioProcessor& processor;
    juce::Image backgroundImage;
    FlatLNF flatLnf;
    WhiteMenuLNF menuLnf;
    gravlok::EnvelopeGraph envelopeGraph;

    // Every attachment is declared after the widget it binds, so it goes first.
    juce::OwnedArray<gravlok::FilmstripKnob> voiceKnobs;
    juce::OwnedArray<gravlok::KnobAttachment> voiceAttachments;
    juce::OwnedArray<ValueLabel> voiceValueLabels;

    std::array<std::unique_ptr<gravlok::FilmstripKnob>, 2 * kSlotsPerPage> fxKnobs;
    std::array<std::unique_ptr<gravlok::KnobAttachment>, 2 * kSlotsPerPage> fxAttachments;
    std::array<std::unique_ptr<juce::ToggleButton>, kSlotsPerPage> moduleToggles;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, kSlotsPerPage> moduleToggleAttachments;
    std::array<std::unique_ptr<ValueLabel>, 2 * kSlotsPerPage> fxValueLabels;

    juce::TextButton menuButton;
    juce::TextButton saveButton;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;
    juce::TextButton presetNameButton;
    juce::TextButton prevPageButton;
    juce::TextButton nextPageButton;
    std::array<std::unique_ptr<juce::TextButton>, kNumPages> pageButtons;

    gravlok::FilmstripView peakLed;
    gravlok::FilmstripView pageIndicator;

    int currentPage = 0; // effect page shown, 0 .. 9; not saved, every opening starts at 0

    // One chooser at a time (save, load or sample); replacing it cancels the previous dialog.
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<MidiLearnOverlay> midiLearnOverlay; // present only while learning
    std::unique_ptr<PresetManager> presetManager;

    friend struct GravlokContentTestAccess;
    friend struct GravlokContentFeatureAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GravlokContent)
};
