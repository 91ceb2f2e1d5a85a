/*
 * Two look-and-feels. FlatLNF leaves every button face to the background art, prints text-button
 * captions centred in the theme text colour, and draws a toggle only while it is on, as a small
 * warm rounded lamp. WhiteMenuLNF only sets popup-menu colours: black text on white, with a light
 * grey highlight.
 */
#include "LookAndFeels.h"
#include "Theme.h"

namespace gravlok
{

FlatLNF::~FlatLNF() = default;

void FlatLNF::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
    // The background picture carries the button's face.
}

void FlatLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (theme::text);
    // The font is half the button's height, so a 30-pixel button gets 15-pixel text; the true
    // passed to drawText lets a caption too long for the button end in an ellipsis.
    g.setFont (juce::Font ((float) button.getHeight() * 0.5f, juce::Font::plain));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()),
                juce::Justification::centred, true);
}

void FlatLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // An off switch paints nothing at all, so only the background beneath shows.
    if (! button.getToggleState())
        return;

    // 11 x 10 lamp centred in the switch; half-pixel positions are kept, the lamp window in the art matches.
    constexpr float lampW = 11.0f, lampH = 10.0f;
    g.setColour (theme::accentWarm);
    g.fillRoundedRectangle (((float) button.getWidth() - lampW) / 2.0f, ((float) button.getHeight() - lampH) / 2.0f,
                            lampW, lampH, 2.0f);
}

//==================================================================================================
WhiteMenuLNF::WhiteMenuLNF()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFE6E6E6));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
}

WhiteMenuLNF::~WhiteMenuLNF() = default;

} // namespace gravlok
