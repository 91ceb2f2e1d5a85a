/*
 * Tests the filmstrip knob and view, and the level LED and lamp strips built from them. The
 * helpers paint each frame in a red level equal to its number, so reading one painted pixel back
 * tells which frame was drawn. A view takes either one tall strip or frames fetched one by one
 * through a callback. The tests check how a proportion picks a frame, how strips too short for
 * their frame count paint nothing, and that separate frames are fetched lazily and cached. They
 * also check that a frame change repaints only the drawn pixels, that 1:1 drawing is pixel-exact,
 * and that clicks pass through.
 */
#include "EditorTestAccess.h"
#include "FilmstripWidgets.h"
#include "RepaintRecorder.h"

using gravlok::test::EditorFixture;

namespace
{
// A strip whose frame k is filled with red level k, so a painted pixel tells which frame was drawn.
juce::Image numberedStrip (int width, int frameHeight, int frames)
{
    // The strip is one column of frames, cleared to transparent before each band is filled.
    juce::Image strip (juce::Image::ARGB, width, frameHeight * frames, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour (juce::Colour ((juce::uint8) k, 0, 0, (juce::uint8) 255));
        g.fillRect (0, k * frameHeight, width, frameHeight);
    }
    return strip;
}

// One frame of w x h that draws only `drawn`, opaque, in red level `number`.
juce::Image frameDrawing (juce::Image::PixelFormat format, int w, int h, juce::Rectangle<int> drawn, int number)
{
    // Clearing leaves an ARGB frame transparent outside `drawn`. An RGB frame has no alpha, so
    // every pixel counts as drawn.
    juce::Image frame (format, w, h, true);
    juce::Graphics g (frame);
    g.setColour (juce::Colour ((juce::uint8) number, 0, 0, (juce::uint8) 255));
    g.fillRect (drawn);
    return frame;
}

// Paints the component into a transparent image and reads the centre pixel. It returns -1 when
// nothing was drawn there, otherwise the red level, which is the frame number.
int paintedFrame (juce::Component& c)
{
    juce::Image out (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (out);
    c.paintEntireComponent (g, false);
    const auto centre = out.getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
    return centre.getAlpha() == 0 ? -1 : centre.getRed();
}
} // namespace

// The frame is proportion times (frames - 1), rounded half away from zero and clamped into the
// strip. For example, 0.5 of 64 is 31.5, which gives 32, and 0.49 of 64 is 30.87, which gives 31.
// Strips of 0 or 1 frames give 0.
TEST (Filmstrip, FrameForProportionRoundsHalfAwayAndClamps)
{
    struct Case { double proportion; int frames; int frame; };
    const Case cases[] = {
        { 0.0, 64, 0 },    { 1.0, 64, 63 },  { 0.5, 64, 32 }, // 31.5 rounds up
        { 0.49, 64, 31 },  { -0.2, 64, 0 },  { 1.3, 64, 63 }, // out of range stays inside the strip
        { 0.5, 9, 4 },     { 0.5, 1, 0 },    { 1.0, 0, 0 },   // degenerate strips never go negative
    };
    for (const auto& c : cases)
        EXPECT_EQ (gravlok::filmstripFrameFor (c.proportion, c.frames), c.frame) << c.proportion << " of " << c.frames;
}

TEST (Filmstrip, KnobPaintsTheFrameOfItsValueThroughTheSlidersMapping)
{
    gravlok::FilmstripKnob knob;
    knob.setBounds (0, 0, 20, 10);
    knob.setStrip (numberedStrip (20, 10, 64), 64);
    // The frame height is the strip height over the frame count: 640 / 64 = 10.
    EXPECT_EQ (knob.frameHeight, 10);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getVelocityBasedMode());

    juce::NormalisableRange<double> linear (0.0, 100.0);
    juce::NormalisableRange<double> skewed (0.0, 1000.0);
    skewed.setSkewForCentre (120.0);

    struct Case { juce::NormalisableRange<double> range; double value; int frame; };
    // The frame comes from the slider's own proportion of the value. Linear 25 of 100 is 0.25 * 63
    // = 15.75, which gives 16. The skewed centre 120 sits at proportion 0.5, which gives 32.
    const Case cases[] = {
        { linear, 0.0, 0 }, { linear, 100.0, 63 }, { linear, 50.0, 32 }, { linear, 25.0, 16 },
        { skewed, 120.0, 32 }, // the centre of a skewed range sits half-way round
        { skewed, 0.0, 0 },    { skewed, 1000.0, 63 },
    };
    for (const auto& c : cases)
    {
        knob.setNormalisableRange (c.range);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.frameIndex(), c.frame) << c.value;
        EXPECT_EQ (paintedFrame (knob), c.frame) << c.value;
    }
}

TEST (Filmstrip, StripsWithoutUsableFramesPaintNothing)
{
    gravlok::FilmstripKnob knob;
    knob.setBounds (0, 0, 20, 10);
    EXPECT_EQ (paintedFrame (knob), -1);
    // The frame height is divided as integers: 20 / 64 = 0. A zero height must paint nothing.
    knob.setStrip (numberedStrip (20, 1, 20), 64); // 20 rows for 64 frames
    EXPECT_EQ (knob.frameHeight, 0);
    EXPECT_EQ (paintedFrame (knob), -1);

    gravlok::FilmstripView view;
    view.setBounds (0, 0, 20, 10);
    EXPECT_EQ (paintedFrame (view), -1);

    // Frame heights of the editor's own strip sizes.
    view.setStrip (juce::Image (juce::Image::ARGB, 602, 15424, true), 32);
    // 15424 / 32 = 482 and 90 / 9 = 10.
    EXPECT_EQ (view.frameHeight, 482);
    view.setStrip (juce::Image (juce::Image::ARGB, 190, 90, true), 9);
    EXPECT_EQ (view.frameHeight, 10);

    view.setStrip (numberedStrip (20, 10, 9), 9);
    view.currentFrame = 7;
    EXPECT_EQ (paintedFrame (view), 7);
}

TEST (Filmstrip, SeparateFramesAreFetchedOnceEachWhenFirstNeeded)
{
    std::vector<int> fetched;
    gravlok::FilmstripView view;
    view.setBounds (0, 0, 20, 10);
    view.setFrames ([&fetched] (int k)
                    {
                        fetched.push_back (k);
                        return k == 2 ? juce::Image() // a frame that cannot be decoded
                                      : frameDrawing (juce::Image::ARGB, 20, 10, { 0, 0, 20, 10 }, k);
                    },
                    5);
    // Setting the frames fetches frame 0 at once, and its height becomes the frame height.
    EXPECT_EQ (fetched, std::vector<int> { 0 });
    EXPECT_EQ (view.frameHeight, 10);
    EXPECT_EQ (paintedFrame (view), 0);

    view.showFrame (3);
    EXPECT_EQ (view.currentFrame, 3);
    EXPECT_EQ (paintedFrame (view), 3);
    view.showFrame (0);
    view.showFrame (3);
    EXPECT_EQ (paintedFrame (view), 3);
    // Showing a frame again uses the cached image, so 0 and 3 are each fetched only once.
    EXPECT_EQ (fetched, (std::vector<int> { 0, 3 }));

    view.showFrame (2);
    // Frame 2's callback returns a null image, so nothing is painted. Indices outside 0..4 also
    // give null.
    EXPECT_EQ (paintedFrame (view), -1);
    EXPECT_TRUE (view.frameImage (5).isNull());
    EXPECT_TRUE (view.frameImage (-1).isNull());
}

TEST (Filmstrip, FrameChangeRepaintsOnlyWhatEitherFrameDraws)
{
    const juce::Rectangle<int> drawn0 { 10, 10, 5, 5 }, drawn1 { 70, 30, 10, 10 };
    struct Case
    {
        const char* name;
        bool separateFrames;
        juce::Image::PixelFormat format;
        int scale;                                    // view size / frame size
        std::vector<juce::Rectangle<int>> repainted; // exactly this, in the view's coordinates
    };
    // The drawn bounds grow by 2 px on each side in frame coordinates and are then scaled. For
    // example, {10, 10, 5, 5} becomes {8, 8, 9, 9}, and at scale 2 that becomes {16, 16, 18, 18}.
    const Case cases[] = {
        // Both drawn rectangles, two pixels wider on each side for scaled drawing.
        { "separate frames", true, juce::Image::ARGB, 1, { { 8, 8, 9, 9 }, { 68, 28, 14, 14 } } },
        { "one strip", false, juce::Image::ARGB, 1, { { 8, 8, 9, 9 }, { 68, 28, 14, 14 } } },
        { "stretched twice", true, juce::Image::ARGB, 2, { { 16, 16, 18, 18 }, { 136, 56, 28, 28 } } },
        // Without an alpha channel every pixel is drawn.
        { "opaque frames", true, juce::Image::RGB, 1, { { 0, 0, 100, 50 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::Image frames[] = { frameDrawing (c.format, 100, 50, drawn0, 1), frameDrawing (c.format, 100, 50, drawn1, 2) };

        gravlok::FilmstripView view;
        view.setBounds (0, 0, 100 * c.scale, 50 * c.scale);
        view.setVisible (true);
        if (c.separateFrames)
        {
            view.setFrames ([&frames] (int k) { return frames[k]; }, 2);
        }
        else
        {
            juce::Image strip (c.format, 100, 100, true);
            juce::Graphics g (strip);
            g.drawImageAt (frames[0], 0, 0);
            g.drawImageAt (frames[1], 0, 50);
            view.setStrip (strip, 2);
        }

        gravlok::test::RepaintRecorder recorder (view);
        view.showFrame (1);
        view.showFrame (1); // no change, no repaint
        // The recorded region must equal the expected one exactly: nothing expected may be missed,
        // and nothing else may be added.
        juce::RectangleList<int> expected, missed, extra (recorder.region);
        for (const auto& r : c.repainted)
            expected.add (r);
        missed = expected;
        missed.subtract (recorder.region);
        extra.subtract (expected);
        EXPECT_TRUE (missed.isEmpty()) << missed.getBounds().toString();
        EXPECT_TRUE (extra.isEmpty()) << extra.getBounds().toString();
    }

    // Frames that draw nothing repaint nothing.
    gravlok::FilmstripView view;
    view.setBounds (0, 0, 100, 50);
    view.setVisible (true);
    // Fully transparent frames have no drawn bounds, so switching between them repaints nothing.
    view.setFrames ([] (int) { return juce::Image (juce::Image::ARGB, 100, 50, true); }, 2);
    gravlok::test::RepaintRecorder recorder (view);
    view.showFrame (1);
    EXPECT_TRUE (recorder.region.isEmpty());
}

// Drawn 1:1 the view copies only the visible parts of its frame; the picture is exactly the frame
// drawn whole, everywhere or through a clip, for frames with soft edges, holes and nothing visible.
TEST (Filmstrip, OneToOneDrawingEqualsTheWholeFrameDrawn)
{
    constexpr int w = 120, h = 80;
    juce::Image frames[3];
    frames[0] = juce::Image (juce::Image::ARGB, w, h, true); // nothing visible
    for (int k = 1; k < 3; ++k)
    {
        frames[k] = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (frames[k]);
        // The rounded ring and the ellipse at fractional coordinates give antialiased edges with
        // partial alpha.
        g.setColour (juce::Colour (0xC0FF8020).withMultipliedAlpha (0.5f * (float) k));
        g.drawRoundedRectangle (4.5f, 4.5f, w - 9.0f, h - 9.0f, 8.0f, 3.0f * (float) k); // antialiased ring
        g.fillEllipse (30.3f, 20.7f, 17.0f, 11.0f);
        // Pixels with alpha 1/255 must still be copied, not treated as empty.
        g.setColour (juce::Colours::white.withAlpha (1.0f / 255.0f)); // the faintest visible pixels
        g.fillRect (100, 60, 3, 2);
    }

    // An opaque backdrop with detail, so any pixel drawn twice, or left out, shows.
    juce::Image backdrop (juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            backdrop.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 3), (juce::uint8) (x ^ y), (juce::uint8) 255));

    // The clip is several separate rectangles, so drawing through a clip that is not one rectangle
    // is also checked.
    juce::RectangleList<int> ring ({ 0, 0, w, 12 });
    ring.add ({ 0, 12, 9, h - 12 });
    ring.add ({ 35, 30, 40, 3 });

    gravlok::FilmstripView view;
    view.setBounds (0, 0, w, h);
    view.setFrames ([&frames] (int k) { return frames[k]; }, 3);
    const juce::RectangleList<int>* clips[] = { nullptr, &ring };
    for (int k = 0; k < 3; ++k)
    {
        view.currentFrame = k;
        for (const auto* clip : clips)
        {
            SCOPED_TRACE (testing::Message() << "frame " << k << (clip != nullptr ? ", clipped" : ""));
            auto viewDrawn = backdrop.createCopy(), wholeDrawn = backdrop.createCopy();
            {
                juce::Graphics g (viewDrawn);
                if (clip != nullptr)
                    g.reduceClipRegion (*clip);
                view.paintEntireComponent (g, true);
            }
            {
                juce::Graphics g (wholeDrawn);
                if (clip != nullptr)
                    g.reduceClipRegion (*clip);
                g.drawImageAt (frames[k], 0, 0);
            }
            // The view must match a whole-frame draw pixel for pixel, through the same clip.
            EXPECT_EQ (gravlok::test::differingPixels (viewDrawn, wholeDrawn), 0);
        }
    }
}

TEST (Filmstrip, ViewsLetClicksThroughToWhatLiesBeneath)
{
    juce::Component parent;
    parent.setBounds (0, 0, 100, 100);
    parent.setVisible (true);
    juce::TextButton beneath;
    beneath.setBounds (0, 0, 100, 100);
    parent.addAndMakeVisible (beneath);
    gravlok::FilmstripView view;
    view.setBounds (0, 0, 100, 100);
    parent.addAndMakeVisible (view);

    // The view is added last and so lies on top, yet the point must resolve to the button beneath
    // it.
    EXPECT_EQ (parent.getComponentAt (50, 50), &beneath);
}

TEST (LevelLed, FrameFollowsTheOutputMeter)
{
    EditorFixture f;
    auto& content = f.content();
    auto& led = GravlokContentTestAccess::peakLed (content);
    // 32 frames of 482 px match the editor's strip size from
    // StripsWithoutUsableFramesPaintNothing.
    ASSERT_EQ (led.numFrames, 32);
    ASSERT_EQ (led.frameHeight, 482);

    struct Case { float level; int frame; };
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 16 },  // 15.5 rounds up
        { 1.0f, 31 }, { 1.7f, 31 }, { -0.2f, 0 },
        { 0.25f, 8 },               // 7.75
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        f.processor->outputLevel.store (c.level);
        // The content's tick reads the stored level and moves the LED to the matching frame.
        GravlokContentTestAccess::tick (content);
        EXPECT_EQ (led.currentFrame, c.frame) << c.level;
    }
}

TEST (LevelLed, LampStripsNeverTakeAClick)
{
    EditorFixture f;
    auto& content = f.content();

    // The LED lies behind every control; the page lamps lie over the page buttons.
    EXPECT_EQ (content.getIndexOfChildComponent (&GravlokContentTestAccess::peakLed (content)), 0);
    EXPECT_EQ (content.getComponentAt (137, 320), &GravlokContentTestAccess::voiceKnob (content, 0));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (content.getComponentAt (255 + 19 * i + 9, 560), &GravlokContentTestAccess::pageButton (content, i)) << i;
}
