#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "GravlokContent.h"

#include <memory>

class ZNGravlokAudioProcessor;

// The window the host shows: a thin frame that keeps the 700:750 design's aspect ratio within its
// size limits and scales the one content panel as a whole. No timer and no state of its own.
class ZNGravlokAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kDesignWidth = 700;
    static constexpr int kDesignHeight = 750;

    explicit ZNGravlokAudioProcessorEditor (ZNGravlokAudioProcessor&);
    ~ZNGravlokAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ZNGravlokAudioProcessor& processorRef;
    std::unique_ptr<GravlokContent> contentPanel; // null only while the constructor runs

    friend struct GravlokContentTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZNGravlokAudioProcessorEditor)
};
