#include "KnobAttachment.h"

namespace gravlok
{

KnobAttachment::KnobAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& knob)
    : slider (knob),
      parameter (tree.getParameter (parameterId)),
      attachment (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, knob))
{
    // The framework's attachment listens to the knob's drag exactly as this does, so both count
    // the same begins and ends.
    slider.addListener (this);

    // A mouse drag under way (a rebinding in the middle of one) goes on writing this parameter and
    // ends with the framework's end of gesture; the begin it missed comes from here.
    if (parameter != nullptr && slider.getThumbBeingDragged() >= 0)
    {
        parameter->beginChangeGesture();
        ++openGestures;
    }
}

KnobAttachment::~KnobAttachment()
{
    slider.removeListener (this);
    // The framework's attachment goes first, so no event of the knob reaches the parameter after
    // its gesture has ended.
    attachment.reset();
    if (parameter != nullptr)
        for (; openGestures > 0; --openGestures)
            parameter->endChangeGesture();
}

void KnobAttachment::sliderDragStarted (juce::Slider*)
{
    ++openGestures;
}

void KnobAttachment::sliderDragEnded (juce::Slider*)
{
    if (openGestures > 0)
        --openGestures;
}

} // namespace gravlok
