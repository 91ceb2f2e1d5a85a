#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace gravlok
{

// Binds a knob to a parameter through the framework's slider attachment, and ends the change
// gesture that attachment begins on mouse-down when the binding goes away before the mouse-up (the
// editor closed, or an effect page rebound, in the middle of a drag): the framework's attachment
// leaves it open, and the host would keep the parameter in touch or write state. A binding made
// while its knob is being dragged joins that drag, so the mouse-up ends a gesture it began.
// A normal drag reaches the host as before: one begin, the values, one end.
class KnobAttachment : private juce::Slider::Listener
{
public:
    KnobAttachment (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::Slider&);
    ~KnobAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    juce::RangedAudioParameter* parameter; // null for an unknown identifier; the tree outlives the editor
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    int openGestures = 0; // begun through this binding and not ended yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobAttachment)
};

} // namespace gravlok
