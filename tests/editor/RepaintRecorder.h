#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace gravlok::test
{

// Catches what a component is asked to repaint (in its own coordinates), as its window's peer
// would; lets a test repaint exactly that region and compare the result with a full paint.
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c)
    {
        component.setCachedComponentImage (new Catcher (*this));
        armed = true; // installing it repaints everything once; that is not the action's
    }

    ~RepaintRecorder() { component.setCachedComponentImage (nullptr); }

    juce::RectangleList<int> region;

private:
    struct Catcher : juce::CachedComponentImage
    {
        explicit Catcher (RepaintRecorder& r) : owner (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            if (owner.armed)
                owner.region.add (owner.component.getLocalBounds());
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.region.add (area);
            return false;
        }
        void releaseResources() override {}

        RepaintRecorder& owner;
    };

    juce::Component& component;
    bool armed = false;
};

// Paints a component into an image, everything or only a region, as its window would.
inline void paintInto (juce::Image& image, juce::Component& c, const juce::RectangleList<int>& region)
{
    juce::Graphics g (image);
    g.reduceClipRegion (region);
    c.paintEntireComponent (g, true);
}

inline juce::Image fullPaint (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    paintInto (image, c, juce::RectangleList<int> (c.getLocalBounds()));
    return image;
}

// Number of pixels in which two images of the same size differ.
//
// With `repainted` given, b is a full paint and a had only that region repainted. Where one of its
// rectangles ends inside a scaled picture, JUCE's rasteriser draws the last pixel before the end
// with a coverage of 255/256 instead of all of it, one level darker per picture stacked there (it
// does so at the level LED's right edge whenever the LED alone is repainted, as it always was);
// such a pixel, at most two levels off, is not counted.
inline int differingPixels (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>* repainted = nullptr)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    auto edgeShade = [] (juce::Colour p, juce::Colour q)
    {
        auto close = [] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) <= 2; };
        return close (p.getRed(), q.getRed()) && close (p.getGreen(), q.getGreen()) && close (p.getBlue(), q.getBlue())
               && p.getAlpha() == q.getAlpha();
    };
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (p == q)
                continue;
            bool endOfClip = false;
            if (repainted != nullptr)
                for (const auto& r : *repainted)
                    endOfClip = endOfClip || (r.contains (x, y) && x == r.getRight() - 1);
            count += endOfClip && edgeShade (p, q) ? 0 : 1;
        }
    return count;
}

inline double pixelCount (const juce::RectangleList<int>& region)
{
    double n = 0.0;
    for (const auto& r : region)
        n += (double) r.getWidth() * (double) r.getHeight();
    return n;
}

} // namespace gravlok::test
