#include "BinaryData.h"
#include "EditorTestAccess.h"
#include "RepaintRecorder.h"

using gravlok::test::EditorFixture;
using Access = GravlokContentTestAccess;

namespace
{
juce::Rectangle<int> ledOnWindow (ZNGravlokAudioProcessorEditor& editor, GravlokContent& content)
{
    auto& led = Access::peakLed (content);
    return editor.getLocalArea (&content, led.getBounds().toFloat()).getSmallestIntegerContainer();
}
} // namespace

// The window is repainted only where the LED's old or new frame glows, and what it then shows is
// exactly a full repaint of the editor, which in turn is exactly the editor with the LED drawn from
// the single 32-frame strip its frames were cut from.
TEST (LevelLed, AChangeRepaintsOnlyTheGlowAndThePictureStaysTheSame)
{
    EditorFixture f, strip;
    auto& content = f.content();
    Access::peakLed (strip.content())
        .setStrip (juce::ImageCache::getFromMemory (BinaryData::Base_LED_png, BinaryData::Base_LED_pngSize), 32);

    // Frames 17, 31, 3, 23, 0: up, to the top, down, up again and back to rest.
    const float levels[] = { 0.55f, 1.0f, 0.1f, 0.75f, 0.0f };

    for (const float scale : { 1.0f, 2.0f })
    {
        for (auto* e : { f.editor.get(), strip.editor.get() })
        {
            e->setVisible (true); // as in a host's window; an invisible one ignores repaints
            e->setSize (juce::roundToInt (700.0f * scale), juce::roundToInt (750.0f * scale));
        }
        const auto ledArea = ledOnWindow (*f.editor, content);

        for (const float level : levels)
        {
            // What the window shows before the change, then the repaint of what the change invalidated.
            auto shown = gravlok::test::fullPaint (*f.editor);
            gravlok::test::RepaintRecorder recorder (*f.editor);
            f.processor->outputLevel.store (level);
            Access::tick (content);
            strip.processor->outputLevel.store (level);
            Access::tick (strip.content());

            const auto frame = Access::peakLed (content).currentFrame;
            SCOPED_TRACE (testing::Message() << "scale " << scale << ", frame " << frame);
            ASSERT_FALSE (recorder.region.isEmpty());
            EXPECT_TRUE (ledArea.contains (recorder.region.getBounds()));
            // The glow runs round the edge; the controls in the middle are left alone.
            EXPECT_LT (gravlok::test::pixelCount (recorder.region), 0.3 * ledArea.getWidth() * ledArea.getHeight());
            EXPECT_FALSE (recorder.region.intersectsRectangle (ledArea.withSizeKeepingCentre (40, 40)));

            gravlok::test::paintInto (shown, *f.editor, recorder.region);
            const auto full = gravlok::test::fullPaint (*f.editor);
            EXPECT_EQ (gravlok::test::differingPixels (shown, full, &recorder.region), 0);
            EXPECT_EQ (gravlok::test::differingPixels (full, gravlok::test::fullPaint (*strip.editor)), 0);
        }
    }
}

// The background art is held without its alpha channel (it has no transparent pixel), and the
// editor looks exactly as with the picture as decoded, at 1:1, twice the size and in between.
TEST (EditorPicture, BackgroundWithoutAlphaLooksTheSame)
{
    EditorFixture f;
    auto& held = Access::background (f.content());
    ASSERT_TRUE (held.isValid());
    EXPECT_FALSE (held.hasAlphaChannel());
    const auto asDecoded = juce::ImageCache::getFromMemory (BinaryData::Background_png, BinaryData::Background_pngSize);
    ASSERT_TRUE (asDecoded.hasAlphaChannel());

    f.editor->setVisible (true);
    for (const int width : { 700, 1400, 959 })
    {
        SCOPED_TRACE (testing::Message() << "width " << width);
        f.editor->setSize (width, juce::roundToInt ((float) width * 750.0f / 700.0f));
        const auto opaque = held;
        const auto now = gravlok::test::fullPaint (*f.editor);
        held = asDecoded;
        const auto before = gravlok::test::fullPaint (*f.editor);
        held = opaque;
        EXPECT_EQ (gravlok::test::differingPixels (now, before), 0);
    }
}

// The frames are decoded as the meter first reaches them, not when the editor opens.
TEST (LevelLed, OpeningDecodesOnlyTheRestingFrame)
{
    juce::ImageCache::releaseUnusedImages();
    EditorFixture f;
    auto& led = Access::peakLed (f.content());
    EXPECT_TRUE (led.stripImage.isNull());

    // The image cache holds what has been decoded; a frame not yet shown is not in it.
    int size = 0;
    const auto* frame31 = BinaryData::getNamedResource ("Base_LED_31_png", size);
    ASSERT_NE (frame31, nullptr);
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) frame31).isNull());

    f.processor->outputLevel.store (1.0f);
    Access::tick (f.content());
    EXPECT_EQ (led.currentFrame, 31);
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) frame31).isValid());
}
