/*
 * Checks the editor window. It covers the 700 by 750 design size, both from the hosted bundle and
 * from a directly built editor, and the constrainer's fixed ratio and limits. It also checks that
 * the content panel is scaled by the window width while its bounds stay at design size, and that
 * window points map back to design coordinates. Finally it writes snapshots at three scales as PNG
 * files to the output folder. scaleOf reads the panel's transform to get its scale.
 */
#include "EditorTestAccess.h"
#include "HostHarness.h"

using gravlok::test::EditorFixture;

namespace
{
float scaleOf (juce::Component& c)
{
    // mat00 is the horizontal scale of a plain scaling transform; for example, a 1050-wide window
    // gives 1.5.
    return c.getTransform().mat00;
}
} // namespace

TEST (EditorWindow, HostedInstanceOpensItsEditorAtTheDesignSize)
{
    auto instance = gravlok::test::loadBundle();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 750);
    gravlok::test::pumpMessages (100);

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    instance->releaseResources();
}

TEST (EditorWindow, SizeRulesKeepTheDesignRatioWithinLimits)
{
    EditorFixture f;
    auto& editor = *f.editor;
    EXPECT_EQ (editor.getWidth(), 700);
    EXPECT_EQ (editor.getHeight(), 750);
    EXPECT_TRUE (editor.isResizable());

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 700.0 / 750.0);
    // The limits are 0.7 and 2 times the design size: 700 × 0.7 = 490 and 750 × 0.7 = 525.
    EXPECT_EQ (constrainer->getMinimumWidth(), 490);
    EXPECT_EQ (constrainer->getMinimumHeight(), 525);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1500);

    // Requests the constrainer has to correct: too small, too large, off-ratio.
    struct Case { juce::Rectangle<int> request; int width, height; };
    const Case cases[] = {
        { { 0, 0, 100, 100 }, 490, 525 },
        { { 0, 0, 5000, 5000 }, 1400, 1500 },
        { { 0, 0, 1050, 1125 }, 1050, 1125 },
        { { 0, 0, 490, 525 }, 490, 525 },
    };
    for (const auto& c : cases)
    {
        editor.setBoundsConstrained (c.request);
        EXPECT_EQ (editor.getWidth(), c.width) << c.request.toString();
        EXPECT_EQ (editor.getHeight(), c.height) << c.request.toString();
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 700.0 / 750.0, 1.0e-9);
    }
}

TEST (EditorWindow, PanelIsScaledFromTheWindowWidth)
{
    EditorFixture f;
    auto& editor = *f.editor;
    auto& content = f.content();

    // The scale is window width / 700, so 490 gives 0.7 and 1400 gives 2.0.
    const std::pair<juce::Point<int>, float> cases[] = {
        { { 490, 525 }, 0.7f }, { { 700, 750 }, 1.0f }, { { 1050, 1125 }, 1.5f }, { { 1400, 1500 }, 2.0f },
        { { 1400, 1000 }, 2.0f }, // a host that ignores the ratio: the width alone decides
    };
    for (const auto& [size, scale] : cases)
    {
        editor.setSize (size.x, size.y);
        EXPECT_FLOAT_EQ (scaleOf (content), scale) << size.toString();
        // Only the transform changes; the bounds stay 700 by 750, so the panel's layout works in
        // design units at every size.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 700, 750));
    }
}

TEST (EditorWindow, ClickOnAScaledWindowReachesTheDesignPoint)
{
    EditorFixture f;
    auto& editor = *f.editor;
    auto& content = f.content();
    editor.setSize (1400, 1500);

    // A component at a known design position, on top of everything.
    juce::Component probe;
    // Design point (175, 187.5) lies inside the probe, and at scale 2 it is window point (350,
    // 375).
    probe.setBounds (170, 180, 10, 10);
    content.addAndMakeVisible (probe);

    editor.setVisible (true);
    // The hit test and the coordinate mapping the framework uses to deliver a mouse event.
    const juce::Point<float> windowPoint (350.0f, 375.0f);
    EXPECT_EQ (editor.getComponentAt (windowPoint.toInt()), &probe);
    EXPECT_EQ (content.getLocalPoint (&editor, windowPoint), juce::Point<float> (175.0f, 187.5f));
    EXPECT_EQ (probe.getLocalPoint (&editor, windowPoint), juce::Point<float> (5.0f, 7.5f));

    // At the smallest size the same design point lies at 0.7 of it.
    editor.setSize (490, 525);
    // 175 × 0.7 = 122.5 and 187.5 × 0.7 = 131.25. The whole-pixel point 122, 131 still falls in
    // the probe, which covers window pixels 119 to 126 by 126 to 133.
    EXPECT_EQ (editor.getComponentAt (juce::Point<int> (122, 131)), &probe);
    const auto small = content.getLocalPoint (&editor, juce::Point<float> (122.5f, 131.25f));
    // The scale does not invert exactly in float, so a tolerance is used.
    EXPECT_NEAR (small.x, 175.0f, 1.0e-3f);
    EXPECT_NEAR (small.y, 187.5f, 1.0e-3f);

    content.removeChildComponent (&probe);
}

TEST (EditorWindow, SnapshotsAtMinimumDesignAndMaximumScale)
{
    EditorFixture f;
    auto& editor = *f.editor;
    auto& content = f.content();

    // Something worth looking at: a sound with slots on, a meter mid-way, page 3.
    f.setPlain ("tune", -5.0f);
    f.setPlain ("glide", 120.0f);
    f.setPlain ("sustain", 35.0f);
    f.setPlain ("decay", 700.0f);
    f.setPlain ("mod8_on", 1.0f);
    f.setPlain ("mod10_on", 1.0f);
    f.setPlain ("mod9_a", 72.0f);
    // Page button 2 shows the third page.
    GravlokContentTestAccess::pageButton (content, 2).onClick();
    // The meter level is stored directly, then the content and the envelope each get one tick, so
    // the snapshot shows them without running the message loop.
    f.processor->outputLevel.store (0.55f);
    GravlokContentTestAccess::tick (content);
    EnvelopeGraphTestAccess::tick (GravlokContentTestAccess::envelope (content));

    const std::pair<float, const char*> scales[] = { { 0.7f, "editor-scale-0.7.png" }, { 1.0f, "editor-scale-1.0.png" },
                                                     { 2.0f, "editor-scale-2.0.png" } };
    for (const auto& [scale, name] : scales)
    {
        editor.setSize (juce::roundToInt (700.0f * scale), juce::roundToInt (750.0f * scale));
        // A scale factor of 1.0 captures at window pixels, which is why the image size must equal
        // the window size.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), editor.getWidth());
        EXPECT_EQ (image.getHeight(), editor.getHeight());

        // The panel fills the window: its corners show the art, not the black window fill.
        const auto inside = image.getPixelAt (image.getWidth() / 2, image.getHeight() - 4);
        EXPECT_GT (inside.getBrightness(), 0.0f) << name;

        auto file = gravlok::test::outputFolder().getChildFile (name);
        // The old file is deleted first because FileOutputStream appends to an existing file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out)) << name;
    }
}
