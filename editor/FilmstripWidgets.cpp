#include "FilmstripWidgets.h"

#include <cmath>

namespace gravlok
{

namespace
{
int frameHeightOf (const juce::Image& image, int frames)
{
    return image.isValid() && frames > 0 ? image.getHeight() / frames : 0;
}

void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameHeight, juce::Rectangle<int> area)
{
    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, strip.getWidth(), frameHeight);
}
} // namespace

int filmstripFrameFor (double proportion, int numFrames) noexcept
{
    const auto frame = (int) std::lround (proportion * (double) (numFrames - 1));
    return juce::jlimit (0, juce::jmax (0, numFrames - 1), frame);
}

int lampFrameFor (float v, int numFrames) noexcept
{
    v = v >= 0.0f ? juce::jmin (v, 1.0f) : 0.0f;
    const auto frame = (int) std::lroundf ((float) (numFrames - 1) * v);
    return juce::jlimit (0, juce::jmax (0, numFrames - 1), frame);
}

//==================================================================================================
FilmstripView::FilmstripView()
{
    setInterceptsMouseClicks (false, false);
}

FilmstripView::~FilmstripView() = default;

void FilmstripView::setStrip (juce::Image image, int frames)
{
    stripImage = std::move (image);
    numFrames = frames;
    frameHeight = frameHeightOf (stripImage, numFrames);
    repaint();
}

void FilmstripView::paint (juce::Graphics& g)
{
    if (stripImage.isNull() || frameHeight <= 0)
        return;
    drawFrame (g, stripImage, currentFrame, frameHeight, getLocalBounds());
}

//==================================================================================================
FilmstripKnob::FilmstripKnob()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setVelocityBasedMode (false);
}

FilmstripKnob::~FilmstripKnob() = default;

void FilmstripKnob::setStrip (juce::Image image, int frames)
{
    stripImage = std::move (image);
    numFrames = frames;
    frameHeight = frameHeightOf (stripImage, numFrames);
    repaint();
}

int FilmstripKnob::frameIndex()
{
    // Virtual on purpose: a skewed range maps the value to a frame as the slider maps it to travel.
    return filmstripFrameFor (valueToProportionOfLength (getValue()), numFrames);
}

void FilmstripKnob::paint (juce::Graphics& g)
{
    if (stripImage.isNull() || frameHeight <= 0)
        return;
    drawFrame (g, stripImage, frameIndex(), frameHeight, getLocalBounds());
}

} // namespace gravlok
