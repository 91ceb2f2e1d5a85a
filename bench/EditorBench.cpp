// Cost of the editor's level LED and of opening the editor.
//
// The window is painted offscreen as a host window's peer paints it: the editor draws itself into
// an image, clipped to the region that was invalidated. The region an LED change invalidates is
// recorded as it happens and then painted; for reference, the whole LED area is painted after other
// changes. Built against an earlier version of the editor, the same program measures that version's
// LED change: bench/compare.sh runs both and prints the ratios.
//
// Run it under a display server (xvfb-run) like the editor tests.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Reaches the panel's LED and its timer (declared a friend by the editor classes).
struct GravlokContentTestAccess
{
    static GravlokContent& content (ZNGravlokAudioProcessorEditor& e) { return *e.contentPanel; }
    static void tick (GravlokContent& c) { c.timerCallback(); }
    static gravlok::FilmstripView& peakLed (GravlokContent& c) { return c.peakLed; }
};

namespace
{
using Access = GravlokContentTestAccess;
using Clock = juce::Time;

double msSince (juce::int64 start)
{
    return Clock::highResolutionTicksToSeconds (Clock::getHighResolutionTicks() - start) * 1000.0;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Catches what a component invalidates, in its own coordinates, instead of passing it to a peer.
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& r) : region (r) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& region;
};

template <typename Action>
juce::RectangleList<int> recordRepaints (juce::Component& c, Action&& action)
{
    juce::RectangleList<int> region;
    c.setCachedComponentImage (new RepaintRecorder (region));
    action();
    c.setCachedComponentImage (nullptr);
    return region;
}

void paintRegion (juce::Component& c, juce::Image& canvas, const juce::RectangleList<int>& region)
{
    juce::Graphics g (canvas);
    g.reduceClipRegion (region);
    c.paintEntireComponent (g, true);
}

// A cold open decodes every picture: the image cache is emptied before each one.
void benchOpen()
{
    ZNGravlokAudioProcessor processor;
    std::vector<double> construct, firstPaint;
    for (int run = 0; run < 5; ++run)
    {
        juce::ImageCache::releaseUnusedImages();
        const auto start = Clock::getHighResolutionTicks();
        auto editor = std::make_unique<ZNGravlokAudioProcessorEditor> (processor);
        construct.push_back (msSince (start));
        juce::Image canvas (juce::Image::RGB, editor->getWidth(), editor->getHeight(), false);
        paintRegion (*editor, canvas, juce::RectangleList<int> (editor->getLocalBounds()));
        firstPaint.push_back (msSince (start));
    }
    std::printf ("editor open (cold, median of 5): %.1f ms to construct, %.1f ms to the first full paint\n",
                 median (construct), median (firstPaint));
}

void benchLedChanges (float scale)
{
    ZNGravlokAudioProcessor processor;
    ZNGravlokAudioProcessorEditor editor (processor);
    editor.setVisible (true); // as in a host's window; an invisible one ignores repaints
    editor.setSize (juce::roundToInt (700.0f * scale), juce::roundToInt (750.0f * scale));
    auto& content = Access::content (editor);
    auto& led = Access::peakLed (content);

    juce::Image canvas (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false);
    paintRegion (editor, canvas, juce::RectangleList<int> (editor.getLocalBounds()));

    // A meter moving up and down through every frame, in steps of varied size.
    std::vector<float> levels;
    for (int k = 0; k <= 31; k += 3)
        levels.push_back ((float) k / 31.0f);
    for (int k = 31; k >= 0; k -= 5)
        levels.push_back ((float) k / 31.0f);

    // Every frame once, so the cost measured is the steady one.
    for (int k = 0; k < 32; ++k)
    {
        processor.outputLevel.store ((float) k / 31.0f);
        Access::tick (content);
        paintRegion (editor, canvas, juce::RectangleList<int> (editor.getLocalBounds()));
    }

    // Each paint follows a frame change of its own, as in the editor: painting the whole area right
    // after the invalidated region (or the other way round) would find the new frame already cached.
    std::vector<double> changed, whole;
    double changedArea = 0.0, ledArea = 0.0;
    int rectangles = 0;
    for (int pass = 0; pass < 10; ++pass)
    {
        const bool wholeLed = pass % 2 == 1;
        for (float level : levels)
        {
            processor.outputLevel.store (level);
            const auto region = recordRepaints (editor, [&] { Access::tick (content); });
            if (region.isEmpty())
                continue; // the frame did not change

            if (wholeLed)
            {
                const auto fullLed = recordRepaints (editor, [&] { led.repaint(); });
                const auto start = Clock::getHighResolutionTicks();
                paintRegion (editor, canvas, fullLed);
                whole.push_back (msSince (start));
                for (auto r : fullLed)
                    ledArea += (double) r.getWidth() * r.getHeight();
                continue;
            }

            const auto start = Clock::getHighResolutionTicks();
            paintRegion (editor, canvas, region);
            changed.push_back (msSince (start));
            rectangles += region.getNumRectangles();
            for (auto r : region)
                changedArea += (double) r.getWidth() * r.getHeight();
        }
    }

    if (changed.empty() || whole.empty())
    {
        std::printf ("LED change at scale %.0f: no change was invalidated\n", (double) scale);
        return;
    }

    // The fastest run is the cost without other work on the machine getting in the way.
    const double now = median (changed), full = median (whole);
    const double nowFastest = *std::min_element (changed.begin(), changed.end());
    const double fullFastest = *std::min_element (whole.begin(), whole.end());
    const double share = 100.0 * (changedArea / (double) changed.size()) / (ledArea / (double) whole.size());
    std::printf ("LED change at scale %.0f: %.3f ms (fastest %.3f) over %d changes; %.1f %% of the LED's pixels "
                 "invalidated in %.0f rectangles\n"
                 "  for reference, the whole LED area repainted after a change: %.3f ms (fastest %.3f)\n",
                 (double) scale, now, nowFastest, (int) changed.size(), share,
                 (double) rectangles / (double) changed.size(), full, fullFastest);
}
} // namespace

// With no argument every case runs; "open", "1" or "2" runs one (to profile it alone).
int main (int argc, char** argv)
{
    const gravlok::test::TemporaryHome home; // the editor makes its preset folder in the documents folder
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String only = argc > 1 ? argv[1] : "";
    if (only.isEmpty() || only == "open")
        benchOpen();
    if (only.isEmpty() || only == "1")
        benchLedChanges (1.0f);
    if (only.isEmpty() || only == "2")
        benchLedChanges (2.0f);
    return 0;
}
