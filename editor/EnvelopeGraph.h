#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace gravlok
{

// Picture of the amplitude envelope (and, faintly, the pitch drop) and the only control for
// attack, decay, sustain and release: dragging its handles writes those parameters inside change
// gestures. It reads the parameter tree by identifier, polls it every 33 ms and repaints on change.
class EnvelopeGraph : public juce::Component, private juce::Timer
{
public:
    enum Handle : int
    {
        None = 0,
        Attack = 1,       // attack peak, p1
        DecaySustain = 2, // end of the decay at the sustain level, p2
        Release = 3       // end of the release, p4
    };

    static const juce::Colour kEnvColour;
    static const juce::Colour kPitchColour;

    explicit EnvelopeGraph (juce::AudioProcessorValueTreeState& parameterTree);
    ~EnvelopeGraph() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    // p0 start, p1 attack peak, p2 decay end, p3 sustain end, p4 release end, inside the plot.
    std::array<juce::Point<float>, 5> points (juce::Rectangle<float> plot) const;
    juce::String msText (const juce::String& paramId) const;
    static juce::StringArray idsFor (Handle);

    juce::AudioProcessorValueTreeState& apvts;
    Handle dragHandle = None;
    Handle hoverHandle = None;
    float paramChecksum = -1.0f; // sum of the six shown values at the last change-driven repaint
    bool drawChrome = true;      // own panel, border and title; off where the background art has them

private:
    void timerCallback() override;
    void endDrag(); // ends the gestures of the handle being dragged, if any
    juce::Rectangle<float> plotArea() const;
    Handle handleAt (juce::Point<float> position) const;

    float normalised (const char* paramId) const;
    float plain (const char* paramId) const;
    void write (const char* paramId, float normalisedValue);

    friend struct EnvelopeGraphTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeGraph)
};

} // namespace gravlok
