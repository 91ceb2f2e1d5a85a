#include "PluginEditor.h"
#include "PluginProcessor.h"

ZNGravlokAudioProcessorEditor::ZNGravlokAudioProcessorEditor (ZNGravlokAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setResizable (true, true);
    // 490 x 525 and 1400 x 1500 are both exactly 700:750: scale factors 0.7 to 2.0.
    setResizeLimits (490, 525, 1400, 1500);
    getConstrainer()->setFixedAspectRatio ((double) kDesignWidth / (double) kDesignHeight);
    setSize (kDesignWidth, kDesignHeight);

    contentPanel = std::make_unique<GravlokContent> (processorRef);
    contentPanel->setBounds (0, 0, kDesignWidth, kDesignHeight);
    addAndMakeVisible (*contentPanel);

    resized();
}

ZNGravlokAudioProcessorEditor::~ZNGravlokAudioProcessorEditor()
{
    contentPanel.reset();
}

void ZNGravlokAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void ZNGravlokAudioProcessorEditor::resized()
{
    if (contentPanel == nullptr)
        return;

    // The panel keeps its design bounds; the transform alone maps it onto the window, so children,
    // mouse positions and painting all stay in design coordinates. The width alone sets the scale.
    const float scale = (float) getWidth() / 700.0f;
    contentPanel->setTransform (juce::AffineTransform::scale (scale));
}
