#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiLearnManager;

// The dark layer laid over the whole content panel while a MIDI controller is being learned. It
// tells the user what to do next from the manager's learn state, swallows every click meant for
// the panel beneath, and in the Captured state maps the control under a click outside its box.
// Message thread only; the content panel owns it and keeps it in step with the manager.
class MidiLearnOverlay : public juce::Component
{
public:
    MidiLearnOverlay (MidiLearnManager& manager,
                      std::function<juce::String (juce::Point<int>)> paramIdAt,
                      std::function<juce::String (const juce::String&)> paramDisplayName);
    ~MidiLearnOverlay() override;

    // Shows the button that fits the learn state and repaints.
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The message box in overlay coordinates.
    juce::Rectangle<int> boxBounds() const;

    // What the box says in the current learn state ("" when idle).
    juce::String messageText() const;

    MidiLearnManager& manager;
    std::function<juce::String (juce::Point<int>)> paramIdAt;
    std::function<juce::String (const juce::String&)> paramDisplayName;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnOverlay)
};
