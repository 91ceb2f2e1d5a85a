#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace gravlok
{

// Frame of an n-frame strip for a proportion 0..1 of its travel: rounded half away from zero and
// kept inside the strip, so an out-of-range value never reads a row outside the image.
int filmstripFrameFor (double proportion, int numFrames) noexcept;

// Frame of a lamp strip for a level v: v is limited to 0..1 (NaN counts as 0) and the frame
// computed in single precision, (numFrames - 1) * v rounded half away from zero.
int lampFrameFor (float v, int numFrames) noexcept;

// A passive picture showing one frame of a vertical filmstrip; its owner picks the frame.
// Clicks fall through to whatever lies beneath.
class FilmstripView : public juce::Component
{
public:
    // Supplies frame k of a strip whose frames are stored as separate pictures.
    using FrameSource = std::function<juce::Image (int frame)>;

    FilmstripView();
    ~FilmstripView() override;

    void setStrip (juce::Image image, int frames);

    // The frames as separate pictures, each fetched the first time it is needed: a large strip
    // then costs one frame's decoding when the view opens instead of the whole strip's.
    void setFrames (FrameSource source, int frames);

    // Shows another frame and repaints only what the old or the new frame draws on: a glow round
    // the edge repaints that edge, not everything lying in the middle of the view.
    void showFrame (int frame);

    // The picture of one frame; null without a strip or outside it.
    juce::Image frameImage (int frame);

    void paint (juce::Graphics&) override;

    juce::Image stripImage;
    int numFrames = 1;
    int frameHeight = 0;  // height of one frame, 0 without an image
    int currentFrame = 0; // the frame shown; its owner keeps it inside 0 .. numFrames - 1 (showFrame)

private:
    // Where a frame is not fully transparent, in the frame's own pixels (computed once per frame).
    const juce::RectangleList<int>& drawnArea (int frame);
    // The same in the view's coordinates, widened by what scaled drawing lets a pixel reach.
    juce::RectangleList<int> localDrawnArea (int frame);

    FrameSource frameSource;                  // set for separately stored frames
    std::vector<juce::Image> frames;          // frames fetched so far from frameSource
    std::vector<std::optional<juce::RectangleList<int>>> drawnAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripView)
};

// A rotary slider drawn as one frame of a vertical filmstrip chosen from its value.
class FilmstripKnob : public juce::Slider
{
public:
    FilmstripKnob();
    ~FilmstripKnob() override;

    void setStrip (juce::Image image, int frames);
    void paint (juce::Graphics&) override;

    // The frame the knob shows for its current value.
    int frameIndex();

    juce::Image stripImage;
    int numFrames = 1;
    int frameHeight = 0; // stripImage height / numFrames, 0 without an image

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripKnob)
};

} // namespace gravlok
