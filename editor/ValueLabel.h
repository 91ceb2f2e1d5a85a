#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace gravlok
{

// A small field under a knob: shows its parameter's value with the unit and takes a typed value,
// which reaches the host as one complete change gesture.
class ValueLabel : public juce::Label
{
public:
    ValueLabel();
    ~ValueLabel() override;

    // Display text of the bound parameter's value; requires a bound parameter.
    juce::String format() const;

    // Shows the current value unless nothing is bound or the user is typing.
    void refresh();

    // Not owned: the processor's parameter tree outlives every editor.
    juce::RangedAudioParameter* boundParameter = nullptr;

protected:
    void textWasEdited() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueLabel)
};

} // namespace gravlok
