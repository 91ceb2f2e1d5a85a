#include "GravlokContent.h"

#include "BinaryData.h"
#include "EditorMenus.h"
#include "ModuleSpecs.h"
#include "PluginProcessor.h"
#include "SampleCloner.h"
#include "Theme.h"

namespace
{
using Apvts = juce::AudioProcessorValueTreeState;

struct VoiceKnobSpec
{
    const char* image;
    int imageSize;
    const char* paramId;
    juce::Rectangle<int> bounds;
};

struct FxKnobSpec
{
    const char* image;
    int imageSize;
    juce::Rectangle<int> bounds;
};

// Design coordinates in the 700 x 750 panel. Attack, decay, sustain and release have no knob: the
// envelope graph sets them.
const VoiceKnobSpec kVoice[] = {
    { BinaryData::Knob_Tune_png, BinaryData::Knob_Tune_pngSize, "tune", { 106, 290, 63, 59 } },
    { BinaryData::Knob_Fine_png, BinaryData::Knob_Fine_pngSize, "fine", { 212, 290, 63, 58 } },
    { BinaryData::Knob_Glide_png, BinaryData::Knob_Glide_pngSize, "glide", { 318, 290, 63, 59 } },
    { BinaryData::Knob_Pitch_png, BinaryData::Knob_Pitch_pngSize, "pitch_amt", { 425, 290, 63, 58 } },
    { BinaryData::Knob_PTime_png, BinaryData::Knob_PTime_pngSize, "pitch_time", { 531, 290, 63, 59 } },
    { BinaryData::Knob_Tone_png, BinaryData::Knob_Tone_pngSize, "tone", { 178, 611, 72, 67 } },
    { BinaryData::Knob_Click_png, BinaryData::Knob_Click_pngSize, "click", { 398, 614, 72, 68 } },
    { BinaryData::Knob_Level_png, BinaryData::Knob_Level_pngSize, "level", { 548, 612, 71, 67 } },
};

// Value labels under the voice knobs; the lower three are placed to the art, not to the knobs.
const juce::Rectangle<int> kVoiceValue[] = {
    { 106, 351, 63, 14 }, { 212, 351, 63, 14 }, { 318, 351, 63, 14 }, { 425, 351, 63, 14 },
    { 531, 351, 63, 14 }, { 177, 680, 71, 14 }, { 398, 683, 71, 14 }, { 547, 681, 71, 14 },
};

// Knob A and B of page positions 0 .. 3. The art is the same whatever slot a page binds.
const FxKnobSpec kFx[] = {
    { BinaryData::Knob_1Mix_png, BinaryData::Knob_1Mix_pngSize, { 66, 457, 58, 54 } },
    { BinaryData::Knob_1Gain_png, BinaryData::Knob_1Gain_pngSize, { 131, 457, 58, 54 } },
    { BinaryData::Knob_2Freq_png, BinaryData::Knob_2Freq_pngSize, { 214, 457, 58, 54 } },
    { BinaryData::Knob_2Reso_png, BinaryData::Knob_2Reso_pngSize, { 279, 457, 58, 54 } },
    { BinaryData::Knob_3Freq_png, BinaryData::Knob_3Freq_pngSize, { 362, 457, 58, 54 } },
    { BinaryData::Knob_3Gain_png, BinaryData::Knob_3Gain_pngSize, { 428, 457, 58, 54 } },
    { BinaryData::Knob_4Freq_png, BinaryData::Knob_4Freq_pngSize, { 510, 457, 58, 54 } },
    { BinaryData::Knob_4Gain_png, BinaryData::Knob_4Gain_pngSize, { 576, 457, 58, 54 } },
};

constexpr int kModuleToggleX[] = { 167, 315, 464, 612 };
constexpr int kKnobFrames = 64;
constexpr int kLedFrames = 32;
constexpr int kPageLampFrames = 9;

juce::Image decoded (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// A picture without a single transparent pixel, held without its alpha channel: it is then copied
// onto the window instead of blended, the same pixels at a fraction of the cost of every repaint.
juce::Image withoutUnusedAlpha (const juce::Image& image)
{
    if (! image.hasAlphaChannel())
        return image;
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
            if (bits.getPixelColour (x, y).getAlpha() != 255)
                return image;
    return image.convertedToFormat (juce::Image::RGB);
}

// The level LED's frames are stored one picture each (Base_LED_00_png ..), so opening the editor
// decodes the resting glow alone; a brighter frame is decoded when the meter first reaches it.
juce::Image levelLedFrame (int frame)
{
    const auto name = "Base_LED_" + juce::String (frame).paddedLeft ('0', 2) + "_png";
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size))
        return decoded (data, size);
    return {};
}

juce::String slotParamId (int slot, const char* suffix)
{
    return "mod" + juce::String (slot) + suffix;
}

void drawLabelBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float fontHeight)
{
    // A near-black box hides the art beneath, so a changing text never shows through its predecessor.
    g.setColour (juce::Colour (0xFF0C0C0C));
    g.fillRect (area);
    g.setColour (gravlok::theme::text);
    g.setFont (juce::Font (fontHeight, juce::Font::plain));
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace

GravlokContent::GravlokContent (ZNGravlokAudioProcessor& p)
    : processor (p), envelopeGraph (p.apvts)
{
    auto& apvts = processor.apvts;

    backgroundImage = withoutUnusedAlpha (decoded (BinaryData::Background_png, BinaryData::Background_pngSize));

    envelopeGraph.drawChrome = false; // the background art has the panel, border and title
    envelopeGraph.repaint();
    envelopeGraph.setBounds (86, 90, 528, 146);
    addAndMakeVisible (envelopeGraph);

    for (int i = 0; i < (int) std::size (kVoice); ++i)
    {
        const auto& row = kVoice[i];
        auto* knob = new gravlok::FilmstripKnob();
        knob->setStrip (decoded (row.image, row.imageSize), kKnobFrames);
        knob->setBounds (row.bounds);
        knob->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (knob);
        voiceKnobs.add (knob);

        voiceAttachments.add (new gravlok::KnobAttachment (apvts, row.paramId, *knob));

        auto* label = new ValueLabel();
        label->setBounds (kVoiceValue[i]);
        label->boundParameter = apvts.getParameter (row.paramId);
        label->refresh();
        addAndMakeVisible (label);
        voiceValueLabels.add (label);
    }

    for (int j = 0; j < (int) fxKnobs.size(); ++j)
    {
        const auto& row = kFx[j];
        fxKnobs[(size_t) j] = std::make_unique<gravlok::FilmstripKnob>();
        auto& knob = *fxKnobs[(size_t) j];
        knob.setStrip (decoded (row.image, row.imageSize), kKnobFrames);
        knob.setBounds (row.bounds);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (knob);

        fxValueLabels[(size_t) j] = std::make_unique<ValueLabel>();
        fxValueLabels[(size_t) j]->setBounds (row.bounds.getX(), 522, row.bounds.getWidth(), 13);
        addAndMakeVisible (*fxValueLabels[(size_t) j]);
    }

    for (int s = 0; s < kSlotsPerPage; ++s)
    {
        moduleToggles[(size_t) s] = std::make_unique<juce::ToggleButton>();
        auto& toggle = *moduleToggles[(size_t) s];
        toggle.setLookAndFeel (&flatLnf);
        toggle.setBounds (kModuleToggleX[s], 414, 27, 25);
        toggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (toggle);
    }

    auto setupButton = [this] (juce::TextButton& button, juce::Rectangle<int> bounds, std::function<void()> onClick)
    {
        button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move (onClick);
        button.setBounds (bounds);
        addAndMakeVisible (button);
    };
    setupButton (menuButton, { 221, 32, 28, 26 }, [this] { showBurgerMenu(); });
    setupButton (saveButton, { 250, 32, 28, 26 }, [this] { savePreset(); });
    setupButton (presetNameButton, { 289, 32, 128, 26 }, [this] { showPresetMenu(); });
    setupButton (prevPresetButton, { 423, 33, 24, 24 }, [this] { selectAdjacentProgram (-1); });
    setupButton (nextPresetButton, { 450, 33, 24, 24 }, [this] { selectAdjacentProgram (1); });
    setupButton (prevPageButton, { 605, 401, 20, 17 }, [this] { showPage ((currentPage + kNumPages - 1) % kNumPages); });
    setupButton (nextPageButton, { 627, 401, 20, 17 }, [this] { showPage ((currentPage + 1) % kNumPages); });

    for (int i = 0; i < kNumPages; ++i)
    {
        pageButtons[(size_t) i] = std::make_unique<juce::TextButton>();
        auto& button = *pageButtons[(size_t) i];
        button.setLookAndFeel (&flatLnf);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.setBounds (255 + 19 * i, 549, 19, 22);
        button.onClick = [this, i] { showPage (i); };
        addAndMakeVisible (button);
    }

    // The level LED glows round the centre plate behind every control.
    peakLed.setFrames (levelLedFrame, kLedFrames);
    peakLed.setBounds (49, 66, 602, 482);
    addAndMakeVisible (peakLed);
    peakLed.toBack();

    // Over the page buttons; it ignores the mouse, so clicks reach the buttons beneath.
    pageIndicator.setStrip (decoded (BinaryData::PageIndicator_LED_png, BinaryData::PageIndicator_LED_pngSize),
                            kPageLampFrames);
    pageIndicator.setBounds (255, 555, 190, 10);
    addAndMakeVisible (pageIndicator);

    // Creates the user-preset folder when it is missing and picks up a stored preset name.
    presetManager = std::make_unique<PresetManager> (processor);

    bindFxPage();

    presetNameButton.setButtonText (processor.getProgramName (processor.getCurrentProgram()));

    startTimer (50);
    setSize (700, 750);
}

GravlokContent::~GravlokContent()
{
    // No learn-state change may reach a closed editor; the learn state itself stays as it is.
    processor.midiLearn.onLearnStateChanged = nullptr;

    stopTimer();

    for (auto& toggle : moduleToggles)
        if (toggle != nullptr)
            toggle->setLookAndFeel (nullptr);
    for (auto& button : pageButtons)
        if (button != nullptr)
            button->setLookAndFeel (nullptr);
    for (auto* button : { &menuButton, &saveButton, &presetNameButton, &prevPresetButton, &nextPresetButton,
                          &prevPageButton, &nextPageButton })
        button->setLookAndFeel (nullptr);

    presetManager.reset();
    midiLearnOverlay.reset();
    fileChooser.reset(); // an open dialog goes with it, so no completion arrives afterwards
}

//==================================================================================================
std::array<GravlokContent::PageLabel, 3 * GravlokContent::kSlotsPerPage> GravlokContent::pageLabels (int page)
{
    std::array<PageLabel, 3 * kSlotsPerPage> labels;
    for (int s = 0; s < kSlotsPerPage; ++s)
    {
        const int m = kSlotsPerPage * page + s;
        const auto& spec = gravlok::moduleSpecs()[m];
        const auto& knobA = kFx[2 * s].bounds;
        const auto& knobB = kFx[2 * s + 1].bounds;
        labels[(size_t) (3 * s)] = { { 63 + 145 * s, 422, 105, 14 }, juce::String (m + 1) + " " + spec.name, 12.0f };
        labels[(size_t) (3 * s + 1)] = { { knobA.getX() - 4, 443, knobA.getWidth() + 8, 12 }, spec.labelA, 10.0f };
        labels[(size_t) (3 * s + 2)] = { { knobB.getX() - 4, 443, knobB.getWidth() + 8, 12 }, spec.labelB, 10.0f };
    }
    return labels;
}

void GravlokContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF0A0A0A));
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat());

    for (const auto& label : pageLabels (currentPage))
        drawLabelBox (g, label.area, label.text, label.fontHeight);
}

void GravlokContent::resized()
{
    // Every bound is fixed; the editor window scales the whole panel with a transform.
}

void GravlokContent::showPage (int page)
{
    currentPage = juce::jlimit (0, kNumPages - 1, page);
    bindFxPage();
    repaint();
}

void GravlokContent::bindFxPage()
{
    // Release every old binding before making a new one, so no widget is ever tied to two parameters.
    // A knob dragged meanwhile ends the old parameter's gesture here and begins the new one's.
    for (int s = 0; s < kSlotsPerPage; ++s)
    {
        moduleToggleAttachments[(size_t) s].reset();
        fxAttachments[(size_t) (2 * s)].reset();
        fxAttachments[(size_t) (2 * s + 1)].reset();
    }

    auto& apvts = processor.apvts;
    for (int s = 0; s < kSlotsPerPage; ++s)
    {
        const int m = kSlotsPerPage * currentPage + s;
        const auto idA = slotParamId (m, "_a"), idB = slotParamId (m, "_b"), idOn = slotParamId (m, "_on");

        fxAttachments[(size_t) (2 * s)] = std::make_unique<gravlok::KnobAttachment> (apvts, idA, *fxKnobs[(size_t) (2 * s)]);
        fxAttachments[(size_t) (2 * s + 1)] = std::make_unique<gravlok::KnobAttachment> (apvts, idB, *fxKnobs[(size_t) (2 * s + 1)]);
        moduleToggleAttachments[(size_t) s] = std::make_unique<Apvts::ButtonAttachment> (apvts, idOn, *moduleToggles[(size_t) s]);

        fxValueLabels[(size_t) (2 * s)]->boundParameter = apvts.getParameter (idA);
        fxValueLabels[(size_t) (2 * s)]->refresh();
        fxValueLabels[(size_t) (2 * s + 1)]->boundParameter = apvts.getParameter (idB);
        fxValueLabels[(size_t) (2 * s + 1)]->refresh();
    }

    const int lamp = gravlok::lampFrameFor ((float) currentPage / 9.0f, pageIndicator.numFrames);
    if (lamp != pageIndicator.currentFrame)
        pageIndicator.showFrame (lamp);
}

void GravlokContent::timerCallback()
{
    // Any recent meter value will do: one lock-free read per tick.
    const int frame = gravlok::lampFrameFor (processor.outputLevel.load(), peakLed.numFrames);
    if (frame != peakLed.currentFrame)
        peakLed.showFrame (frame); // repaints the glow round the edge, not the controls inside it

    for (auto* label : voiceValueLabels)
        label->refresh();
    for (auto& label : fxValueLabels)
        label->refresh();

    const auto name = processor.getProgramName (processor.getCurrentProgram());
    if (name != presetNameButton.getButtonText())
    {
        presetNameButton.setButtonText (name);
        presetNameButton.repaint();
    }
}

//==================================================================================================
void GravlokContent::showPresetMenu()
{
    auto menu = gravlok::buildPresetMenu (processor.getCurrentProgram(), &menuLnf);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameButton),
                        [safeThis = juce::Component::SafePointer<GravlokContent> (this)] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->handlePresetMenuResult (result);
                        });
}

void GravlokContent::handlePresetMenuResult (int result)
{
    // Item ids are program index + 1; 0 is a dismissed menu.
    if (result > 0)
        processor.setCurrentProgram (result - 1);
}

void GravlokContent::selectAdjacentProgram (int step)
{
    const int n = processor.getNumPrograms();
    if (n == 0)
        return;
    // Both directions wrap: after the last program comes the first, before the first the last.
    processor.setCurrentProgram ((processor.getCurrentProgram() + n + step) % n);
}

void GravlokContent::showBurgerMenu()
{
    auto menu = gravlok::buildMainMenu (&menuLnf);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safeThis = juce::Component::SafePointer<GravlokContent> (this)] (int result)
                        {
                            if (result >= gravlok::menuReset && result <= gravlok::menuClearMidiMappings && safeThis != nullptr)
                                safeThis->handleMainMenuResult (result);
                        });
}

void GravlokContent::handleMainMenuResult (int itemId)
{
    switch (itemId)
    {
        case gravlok::menuReset:             processor.setCurrentProgram (0); break;
        case gravlok::menuSavePreset:        savePreset(); break;
        case gravlok::menuLoadPreset:        loadPreset(); break;
        case gravlok::menuCloneFromSample:   cloneFromSample(); break;
        case gravlok::menuMidiLearn:         startMidiLearn(); break;
        case gravlok::menuClearMidiMappings: processor.midiLearn.clearAllMappings(); break;
        case gravlok::menuManual:            gravlok::urlLauncher() (gravlok::manualUrl()); break;
        case gravlok::menuHelp:              gravlok::urlLauncher() (gravlok::helpUrl()); break;
        default: break; // dismissed, or the version line
    }
}

void GravlokContent::savePreset()
{
    fileChooser.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Save Gravlok preset", presetManager->presetDir,
                                                       "*" + presetManager->fileExtension);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser) { presetManager->saveToFile (chooser.getResult()); });
}

void GravlokContent::loadPreset()
{
    fileChooser.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Load Gravlok preset", presetManager->presetDir,
                                                       "*" + presetManager->fileExtension);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { presetManager->loadFromFile (chooser.getResult()); });
}

void GravlokContent::cloneFromSample()
{
    fileChooser.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Clone from sample",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       gravlok::SampleCloner::kFilePatterns, true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { cloneFromFile (chooser.getResult()); });
}

void GravlokContent::cloneFromFile (const juce::File& sample)
{
    using Cloner = gravlok::SampleCloner;
    // Unreadable or too short files are ignored silently; only a failed analysis is reported.
    if (Cloner::cloneFile (sample, processor) == Cloner::Outcome::failed)
        Cloner::showFailureAlert();
}

//==================================================================================================
void GravlokContent::startMidiLearn()
{
    midiLearnOverlay.reset();
    midiLearnOverlay = std::make_unique<MidiLearnOverlay> (
        processor.midiLearn,
        [this] (juce::Point<int> position) { return paramIdAt (position); },
        [this] (const juce::String& paramId) { return paramDisplayName (paramId); });

    // The last child, so it lies over every control and takes every click.
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (0, 0, getWidth(), getHeight());

    processor.midiLearn.onLearnStateChanged = [this] { learnStateChanged(); };
    processor.midiLearn.beginLearning();
    midiLearnOverlay->refresh();
}

void GravlokContent::learnStateChanged()
{
    if (midiLearnOverlay == nullptr)
        return;

    midiLearnOverlay->refresh();
    // Reached from inside the click of "OK" or "Cancel"; the button tolerates its own destruction.
    if (processor.midiLearn.learnState == MidiLearnManager::Idle)
        midiLearnOverlay.reset();
}

juce::String GravlokContent::paramIdAt (juce::Point<int> position) const
{
    for (const auto& row : kVoice)
        if (row.bounds.contains (position))
            return row.paramId != nullptr ? juce::String (row.paramId) : juce::String();

    for (int k = 0; k < (int) fxKnobs.size(); ++k)
        if (fxKnobs[(size_t) k] != nullptr && fxKnobs[(size_t) k]->getBounds().contains (position))
            return slotParamId (kSlotsPerPage * currentPage + k / 2, k % 2 == 0 ? "_a" : "_b");

    for (int s = 0; s < kSlotsPerPage; ++s)
        if (moduleToggles[(size_t) s] != nullptr && moduleToggles[(size_t) s]->getBounds().contains (position))
            return slotParamId (kSlotsPerPage * currentPage + s, "_on");

    return {}; // the envelope graph, the value labels and the buttons are not learnable
}

juce::String GravlokContent::paramDisplayName (const juce::String& paramId) const
{
    if (auto* parameter = processor.apvts.getParameter (paramId))
        return parameter->getName (64);
    return paramId;
}
