#include "FilmstripWidgets.h"

#include <algorithm>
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

// Where a picture is not fully transparent, as a few rectangles: a clip made of many small ones
// costs more to paint through than the few pixels it saves. Each row is reduced to runs of visible
// pixels, taking in gaps narrower than kSlack; a run then extends the rectangle reaching down from
// the row above if that one would be at most kSlack pixels wider than its narrowest row.
juce::RectangleList<int> visibleArea (const juce::Image& image)
{
    constexpr int kSlack = 16;

    juce::RectangleList<int> area;
    if (! image.isValid())
        return area;
    if (! image.hasAlphaChannel())
    {
        area.add (image.getBounds());
        return area;
    }

    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    const bool argb = bits.pixelFormat == juce::Image::ARGB;
    auto visible = [&] (const juce::uint8* line, int x)
    {
        const auto* pixel = line + x * bits.pixelStride;
        return (argb ? reinterpret_cast<const juce::PixelARGB*> (pixel)->getAlpha() : *pixel) != 0;
    };

    struct Block
    {
        juce::Rectangle<int> bounds;
        int narrowest;
    };
    std::vector<Block> reaching, next; // blocks that reach the row above
    std::vector<juce::Range<int>> runs;
    for (int y = 0; y < bits.height; ++y)
    {
        const auto* line = bits.getLinePointer (y);
        runs.clear();
        int start = -1, end = -1;
        for (int x = 0; x < bits.width; ++x)
        {
            if (! visible (line, x))
                continue;
            if (start >= 0 && x - end >= kSlack)
            {
                runs.push_back ({ start, end });
                start = -1;
            }
            if (start < 0)
                start = x;
            end = x + 1;
        }
        if (start >= 0)
            runs.push_back ({ start, end });

        next.clear();
        for (auto run : runs)
        {
            auto above = std::find_if (reaching.begin(), reaching.end(), [run] (const Block& b)
            {
                const juce::Range<int> columns (b.bounds.getX(), b.bounds.getRight());
                return columns.intersects (run)
                       && columns.getUnionWith (run).getLength() - juce::jmin (b.narrowest, run.getLength()) <= kSlack;
            });
            if (above != reaching.end())
            {
                const auto columns = juce::Range<int> (above->bounds.getX(), above->bounds.getRight()).getUnionWith (run);
                next.push_back ({ { columns.getStart(), above->bounds.getY(), columns.getLength(), above->bounds.getHeight() + 1 },
                                  juce::jmin (above->narrowest, run.getLength()) });
                reaching.erase (above);
            }
            else
            {
                next.push_back ({ { run.getStart(), y, run.getLength(), 1 }, run.getLength() });
            }
        }
        for (const auto& b : reaching)
            area.add (b.bounds);
        std::swap (reaching, next);
    }
    for (const auto& b : reaching)
        area.add (b.bounds);
    return area;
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
    frameSource = nullptr;
    this->frames.clear();
    drawnAreas.assign ((size_t) juce::jmax (0, frames), std::nullopt);

    stripImage = std::move (image);
    numFrames = frames;
    frameHeight = frameHeightOf (stripImage, numFrames);
    repaint();
}

void FilmstripView::setFrames (FrameSource source, int frames)
{
    stripImage = {};
    frameSource = std::move (source);
    this->frames.assign ((size_t) juce::jmax (0, frames), juce::Image());
    drawnAreas.assign ((size_t) juce::jmax (0, frames), std::nullopt);

    numFrames = frames;
    frameHeight = frameImage (0).getHeight(); // frame 0 is the first one shown anyway
    repaint();
}

juce::Image FilmstripView::frameImage (int frame)
{
    if (frame < 0 || frame >= numFrames)
        return {};

    if (frameSource != nullptr)
    {
        auto& image = frames[(size_t) frame];
        if (image.isNull())
            image = frameSource (frame);
        return image;
    }

    if (stripImage.isNull() || frameHeight <= 0)
        return {};
    return stripImage.getClippedImage ({ 0, frame * frameHeight, stripImage.getWidth(), frameHeight });
}

const juce::RectangleList<int>& FilmstripView::drawnArea (int frame)
{
    static const juce::RectangleList<int> nothing;
    if (frame < 0 || frame >= (int) drawnAreas.size())
        return nothing;

    auto& area = drawnAreas[(size_t) frame];
    if (! area.has_value())
        area = visibleArea (frameImage (frame));
    return *area;
}

juce::RectangleList<int> FilmstripView::localDrawnArea (int frame)
{
    // A frame pixel reaches its neighbours when the picture is drawn scaled, so the area grows by
    // two pixels on every side before it is mapped onto the view.
    constexpr int kResamplingReach = 2;

    juce::RectangleList<int> local;
    const auto& pixels = drawnArea (frame);
    if (pixels.isEmpty())
        return local;

    const auto image = frameImage (frame);
    const auto toView = juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                      (float) getHeight() / (float) image.getHeight());
    for (const auto& r : pixels)
        local.add (r.expanded (kResamplingReach).toFloat().transformedBy (toView).getSmallestIntegerContainer()
                       .getIntersection (getLocalBounds()));
    return local;
}

void FilmstripView::showFrame (int frame)
{
    if (frame == currentFrame)
        return;

    auto area = localDrawnArea (currentFrame);
    area.add (localDrawnArea (frame));
    currentFrame = frame;

    for (const auto& r : area)
        repaint (r);
}

void FilmstripView::paint (juce::Graphics& g)
{
    const auto image = frameImage (currentFrame);
    if (image.isNull())
        return;

    // Drawn 1:1, only the frame's visible parts are copied: blending its transparent rest costs as
    // much as the picture and changes no pixel. Scaled, the frame is drawn whole, so the resampling
    // round the edges of its visible parts stays exactly what it is.
    if (image.getBounds() == getLocalBounds() && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        for (const auto& r : drawnArea (currentFrame))
            if (g.clipRegionIntersects (r))
                g.drawImageAt (image.getClippedImage (r), r.getX(), r.getY());
        return;
    }

    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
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
