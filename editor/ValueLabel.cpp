#include "ValueLabel.h"
#include "Theme.h"

namespace gravlok
{

ValueLabel::ValueLabel()
{
    setJustificationType (juce::Justification::centred);
    setFont (juce::Font (10.5f, juce::Font::plain));
    setColour (juce::Label::textColourId, theme::text.withAlpha ((juce::uint8) 0xD9));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF000000));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xFF888888));
    // The label hands its own colours to the editor it opens; without these the selection would be
    // the framework's white on pale blue, which cannot be read. Dark on the accent is about 10:1.
    setColour (juce::TextEditor::highlightColourId, theme::accent);
    setColour (juce::TextEditor::highlightedTextColourId, theme::background);
    // Editing on a single or double click; leaving the field commits what was typed.
    setEditable (true, true, false);
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

ValueLabel::~ValueLabel() = default;

juce::String ValueLabel::format() const
{
    const auto label = boundParameter->getLabel();
    if (label == "Hz")
    {
        const float v = boundParameter->convertFrom0to1 (boundParameter->getValue());
        if (v > 1000.0f)
            return juce::String (v / 1000.0f, 2) + " kHz";
        return juce::String (v, 1) + " Hz";
    }

    auto t = boundParameter->getCurrentValueAsText();
    // A value that rounds to zero from below would read "-0.0"; show it unsigned.
    if (t.startsWithChar ('-') && t.getDoubleValue() == 0.0)
        t = t.substring (1);
    return label.isNotEmpty() ? t + " " + label : t;
}

void ValueLabel::refresh()
{
    if (boundParameter == nullptr || isBeingEdited())
        return;
    setText (format(), juce::dontSendNotification);
}

void ValueLabel::textWasEdited()
{
    if (boundParameter == nullptr)
        return;

    const auto text = getText();
    const auto digits = text.retainCharacters ("0123456789.-");
    if (text.isEmpty() || digits.isEmpty())
    {
        refresh();
        return;
    }

    float v = digits.getFloatValue();
    // Frequencies accept a kilohertz shorthand: "2k", "2 kHz" and a bare "2" all mean 2000 Hz,
    // since no audible tone setting lies below 20 Hz.
    if (boundParameter->getLabel() == "Hz" && (text.containsIgnoreCase ("k") || std::abs (v) < 20.0f))
        v *= 1000.0f;

    boundParameter->beginChangeGesture();
    boundParameter->setValueNotifyingHost (boundParameter->convertTo0to1 (v));
    boundParameter->endChangeGesture();
    refresh();
}

} // namespace gravlok
