#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gravlok
{

// Turns text buttons into invisible hotspots over the background art (only their text shows) and
// draws the effect-slot switches as small amber lamps.
class FlatLNF : public juce::LookAndFeel_V4
{
public:
    ~FlatLNF() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// Popup menus in black on white.
class WhiteMenuLNF : public juce::LookAndFeel_V4
{
public:
    WhiteMenuLNF();
    ~WhiteMenuLNF() override;
};

} // namespace gravlok
