/*
 * Draws the learn overlay and drives it from the manager's learnState. refresh picks the button,
 * messageText picks the wording, and mouseDown passes a click outside the box to the manager only
 * while Captured. Both buttons share one spot, and refresh makes at most one visible: OK when
 * Mapped, Cancel while Listening or Captured; either one ends learning. Layout, painting and
 * clicks each recompute the box from the overlay's current size, so they always agree.
 */
#include "MidiLearnComponent.h"

#include "MidiLearnManager.h"

MidiLearnOverlay::MidiLearnOverlay (MidiLearnManager& m,
                                    std::function<juce::String (juce::Point<int>)> idAt,
                                    std::function<juce::String (const juce::String&)> displayName)
    : manager (m), paramIdAt (std::move (idAt)), paramDisplayName (std::move (displayName))
{
    // Nothing beneath may be touched while learning.
    setInterceptsMouseClicks (true, true);

    for (auto* button : { &okButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xFFFFFFFF));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF000000));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF000000));
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Ending may destroy this overlay from inside the click; the framework's buttons allow that.
        button->onClick = [this] { manager.endLearning(); };
        addAndMakeVisible (*button);
    }

    refresh();
}

MidiLearnOverlay::~MidiLearnOverlay() = default;

void MidiLearnOverlay::refresh()
{
    const int state = manager.learnState;
    okButton.setVisible (state == MidiLearnManager::Mapped);
    cancelButton.setVisible (state == MidiLearnManager::Listening || state == MidiLearnManager::Captured);
    resized();
    repaint();
}

juce::Rectangle<int> MidiLearnOverlay::boxBounds() const
{
    const int w = getWidth(), h = getHeight();
    // For the 700 x 750 panel the width is 385, within 360 to 640; x is 157, y is 45 and the
    // height is 135, within 120 to 200.
    const int boxW = juce::jlimit (360, 640, (int) ((float) w * 0.55f));
    const int boxX = (w - boxW) / 2;
    const int boxY = (int) ((float) h * 0.06f);
    const int boxH = (int) juce::jlimit (120.0f, 200.0f, (float) h * 0.18f);
    return { boxX, boxY, boxW, boxH };
}

juce::String MidiLearnOverlay::messageText() const
{
    switch (manager.learnState)
    {
        case MidiLearnManager::Listening: return "Touch a MIDI control to begin";
        case MidiLearnManager::Captured:  return "Now touch a control in the plugin";
        case MidiLearnManager::Mapped:
            return paramDisplayName (manager.lastParamId) + " is now mapped to CC " + juce::String (manager.learnedController)
                   + "  (Ch " + juce::String (manager.learnedChannel) + ")";
        default: return {};
    }
}

void MidiLearnOverlay::resized()
{
    const auto box = boxBounds();
    // A 110 x 30 button centred under the box with its bottom 14 pixels above the box's bottom. On
    // the 700 x 750 panel: x = 157 + 192 - 55 = 294, y = 180 - 44 = 136.
    const juce::Rectangle<int> buttonArea (box.getX() + box.getWidth() / 2 - 55, box.getBottom() - 44, 110, 30);
    okButton.setBounds (buttonArea);
    cancelButton.setBounds (buttonArea);
}

void MidiLearnOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xB8000000));

    const auto box = boxBounds();
    g.setColour (juce::Colour (0xFF1C1C1C));
    g.fillRoundedRectangle (box.toFloat(), 10.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (box.toFloat(), 10.0f, 1.5f);

    g.setColour (juce::Colours::white);
    // The text is 16% of the box height, at most 22: 21.6 for a 135-high box. The text area leaves
    // 76 pixels below for the button, so it gets 59 pixels and up to three lines.
    g.setFont (font.withHeight (juce::jmin ((float) box.getHeight() * 0.16f, 22.0f)));
    const juce::Rectangle<int> textArea (box.getX() + 24, box.getY() + 16, box.getWidth() - 48,
                                         juce::jmax (0, box.getHeight() - 76));
    g.drawFittedText (messageText(), textArea, juce::Justification::centred, 3, 0.0f);
}

void MidiLearnOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Clicks in any other state, and clicks inside the box, are swallowed and do nothing.
    if (manager.learnState != MidiLearnManager::Captured)
        return;

    const auto box = boxBounds();
    const int x = e.x, y = e.y;
    if (box.getX() <= x && x < box.getRight() && box.getY() <= y && y < box.getBottom())
        return;

    // Overlay and content panel share coordinates; the manager ignores an empty identifier.
    manager.mapLearnedTo (paramIdAt ({ x, y }));
}
