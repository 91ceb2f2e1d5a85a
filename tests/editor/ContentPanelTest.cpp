/*
 * Checks the editor's content panel against its fixed artwork. The tests cover the order in which
 * children are stacked and their exact pixel bounds. They also cover the frame sizes of the image
 * strips, how voice knobs and labels bind to processor parameters, how the preset name follows
 * program changes on the panel's tick, and that hotspot buttons paint nothing but their text. Each
 * test builds a fresh EditorFixture and reaches private widgets through GravlokContentTestAccess.
 */
#include "BinaryData.h"
#include "EditorTestAccess.h"

using gravlok::test::EditorFixture;
using Access = GravlokContentTestAccess;

TEST (ContentPanel, ChildrenLieInTheirFixedPlacesFromBackToFront)
{
    EditorFixture f;
    auto& content = f.content();
    // The panel fills a 700 x 750 area at the editor's origin.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 700, 750));

    // 1 LED + graph + 8 x (knob, label) + 8 x (knob, label) + 4 switches + 7 buttons + 10 pages + lamps.
    ASSERT_EQ (content.getNumChildComponents(), 1 + 1 + 16 + 16 + 4 + 7 + 10 + 1);
    EXPECT_EQ (content.getChildComponent (0), &Access::peakLed (content));
    EXPECT_EQ (content.getChildComponent (1), &Access::envelope (content));
    for (int i = 0; i < 8; ++i)
    {
        // Voice knobs and labels alternate from index 2, and the effect pairs from index 18. For i
        // = 3 the voice knob is child 8 and its label 9, while the effect knob is 24 and its label
        // 25.
        EXPECT_EQ (content.getChildComponent (2 + 2 * i), &Access::voiceKnob (content, i)) << i;
        EXPECT_EQ (content.getChildComponent (3 + 2 * i), &Access::voiceLabel (content, i)) << i;
        EXPECT_EQ (content.getChildComponent (18 + 2 * i), &Access::fxKnob (content, i)) << i;
        EXPECT_EQ (content.getChildComponent (19 + 2 * i), &Access::fxLabel (content, i)) << i;
    }
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (content.getChildComponent (34 + s), &Access::moduleToggle (content, s)) << s;
    // Index 40 is the preset name, the third of the seven hotspot buttons at 38 to 44; 43 and 44
    // are the page arrows.
    EXPECT_EQ (content.getChildComponent (40), &Access::presetName (content));
    EXPECT_EQ (content.getChildComponent (43), &Access::prevPage (content));
    EXPECT_EQ (content.getChildComponent (44), &Access::nextPage (content));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (content.getChildComponent (45 + i), &Access::pageButton (content, i)) << i;
    // The lamp strip is the last child, so it lies over everything else, and it spans the ten
    // 19-pixel page buttons: x 255, width 190.
    EXPECT_EQ (content.getChildComponent (55), &Access::pageIndicator (content));

    struct Case { juce::Component* widget; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { &Access::envelope (content), { 86, 90, 528, 146 } },
        { &Access::voiceKnob (content, 0), { 106, 290, 63, 59 } },
        { &Access::voiceKnob (content, 7), { 548, 612, 71, 67 } },
        { &Access::voiceLabel (content, 5), { 177, 680, 71, 14 } },
        { &Access::fxKnob (content, 5), { 428, 457, 58, 54 } },
        { &Access::fxLabel (content, 5), { 428, 522, 58, 13 } },
        { &Access::moduleToggle (content, 3), { 612, 414, 27, 25 } },
        { &Access::presetName (content), { 289, 32, 128, 26 } },
        { &Access::prevPage (content), { 605, 401, 20, 17 } },
        { &Access::pageButton (content, 9), { 426, 549, 19, 22 } },
        { &Access::peakLed (content), { 49, 66, 602, 482 } },
        { &Access::pageIndicator (content), { 255, 555, 190, 10 } },
    };
    // The expected bounds go into the failure message, so a mismatch names which widget it was.
    for (const auto& c : cases)
        EXPECT_EQ (c.widget->getBounds(), c.bounds) << c.bounds.toString();
    EXPECT_FALSE (Access::envelope (content).drawChrome);

    // Every image decoded at the size its strip is laid out for.
    EXPECT_EQ (Access::voiceKnob (content, 6).frameHeight, 68);
    EXPECT_EQ (Access::fxKnob (content, 0).frameHeight, 54);
    EXPECT_EQ (Access::pageIndicator (content).frameHeight, 10);
}

TEST (ContentPanel, EveryKnobLabelAndHotspotSitsOnItsArt)
{
    EditorFixture f;
    auto& content = f.content();
    const auto pointingHand = juce::MouseCursor (juce::MouseCursor::PointingHandCursor);

    // Each knob's 64-frame strip has frames exactly the size of its bounds, so it draws unscaled.
    const juce::Rectangle<int> voice[] = { { 106, 290, 63, 59 }, { 212, 290, 63, 58 }, { 318, 290, 63, 59 },
                                           { 425, 290, 63, 58 }, { 531, 290, 63, 59 }, { 178, 611, 72, 67 },
                                           { 398, 614, 72, 68 }, { 548, 612, 71, 67 } };
    const juce::Rectangle<int> voiceValue[] = { { 106, 351, 63, 14 }, { 212, 351, 63, 14 }, { 318, 351, 63, 14 },
                                                { 425, 351, 63, 14 }, { 531, 351, 63, 14 }, { 177, 680, 71, 14 },
                                                { 398, 683, 71, 14 }, { 547, 681, 71, 14 } };
    // Effect knobs and their value labels each share one row, so only x differs: knobs sit at y
    // 457 and labels at y 522.
    const int fxX[] = { 66, 131, 214, 279, 362, 428, 510, 576 };
    for (int i = 0; i < 8; ++i)
    {
        struct Row { gravlok::FilmstripKnob& knob; juce::Rectangle<int> bounds; gravlok::ValueLabel& label; juce::Rectangle<int> labelBounds; };
        const Row rows[] = {
            { Access::voiceKnob (content, i), voice[i], Access::voiceLabel (content, i), voiceValue[i] },
            { Access::fxKnob (content, i), { fxX[i], 457, 58, 54 }, Access::fxLabel (content, i), { fxX[i], 522, 58, 13 } },
        };
        for (const auto& r : rows)
        {
            EXPECT_EQ (r.knob.getBounds(), r.bounds) << i;
            EXPECT_EQ (r.label.getBounds(), r.labelBounds) << i;
            EXPECT_EQ (r.knob.numFrames, 64) << i;
            EXPECT_EQ (r.knob.stripImage.getWidth(), r.bounds.getWidth()) << i;
            // A vertical strip of 64 frames at the bounds' size: voice knob 0, which is 59 high,
            // needs a 63 x 3776 image.
            EXPECT_EQ (r.knob.stripImage.getHeight(), 64 * r.bounds.getHeight()) << i;
            EXPECT_TRUE (r.knob.getMouseCursor() == pointingHand) << i;
        }
    }

    const int switchX[] = { 167, 315, 464, 612 };
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (Access::moduleToggle (content, s).getBounds(), juce::Rectangle<int> (switchX[s], 414, 27, 25)) << s;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (Access::pageButton (content, i).getBounds(), juce::Rectangle<int> (255 + 19 * i, 549, 19, 22)) << i;

    // The seven hotspots, from the child list (they follow the four switches in this order).
    const juce::Rectangle<int> hotspots[] = { { 221, 32, 28, 26 }, { 250, 32, 28, 26 }, { 289, 32, 128, 26 },
                                              { 423, 33, 24, 24 }, { 450, 33, 24, 24 }, { 605, 401, 20, 17 },
                                              { 627, 401, 20, 17 } };
    for (int k = 0; k < 7; ++k)
    {
        // k = 2 is child 40, the preset name, and k = 5 and 6 are children 43 and 44, the page
        // arrows.
        auto* button = content.getChildComponent (38 + k);
        EXPECT_EQ (button->getBounds(), hotspots[k]) << k;
        EXPECT_TRUE (button->getMouseCursor() == pointingHand) << k;
    }

    // The LED's 32 frames are stored one picture each, cut from the 602 x 15424 strip.
    auto& led = Access::peakLed (content);
    EXPECT_EQ (led.numFrames, 32);
    // 32 frames of 482 rows make exactly the 15424-row strip, so each frame is one 602 x 482 cut.
    for (int frame : { 0, 17, 31 })
    {
        EXPECT_EQ (led.frameImage (frame).getWidth(), 602) << frame;
        EXPECT_EQ (led.frameImage (frame).getHeight(), 482) << frame;
    }
    EXPECT_EQ (juce::ImageCache::getFromMemory (BinaryData::Base_LED_png, BinaryData::Base_LED_pngSize).getBounds(),
               juce::Rectangle<int> (0, 0, 602, 15424));
    auto& lamps = Access::pageIndicator (content);
    EXPECT_EQ (lamps.stripImage.getWidth(), 190);
    // At the lamps' frame height of 10, the 90-row strip holds nine frames.
    EXPECT_EQ (lamps.stripImage.getHeight(), 90);
}

TEST (ContentPanel, VoiceKnobsAndLabelsAreBoundToTheirParameters)
{
    EditorFixture f;
    auto& content = f.content();
    const char* ids[] = { "tune", "fine", "glide", "pitch_amt", "pitch_time", "tone", "click", "level" };
    for (int i = 0; i < 8; ++i)
    {
        auto& knob = Access::voiceKnob (content, i);
        auto& param = f.param (ids[i]);
        EXPECT_EQ (Access::voiceLabel (content, i).boundParameter, &param) << ids[i];
        EXPECT_DOUBLE_EQ (knob.getMinimum(), param.getNormalisableRange().start) << ids[i];
        EXPECT_DOUBLE_EQ (knob.getMaximum(), param.getNormalisableRange().end) << ids[i];

        // Three quarters of the knob's travel must reach the parameter as normalised 0.75, and the
        // synchronous notification makes it arrive before the check.
        knob.setValue (knob.proportionOfLengthToValue (0.75), juce::sendNotificationSync);
        EXPECT_NEAR (param.getValue(), 0.75f, 0.01f) << ids[i];
        // The drawn frame follows the knob's proportion of travel, not its raw value.
        EXPECT_EQ (knob.frameIndex(), gravlok::filmstripFrameFor (knob.valueToProportionOfLength (knob.getValue()), 64));
    }
}

TEST (ContentPanel, ProgramNameIsShownOnOpenAndFollowsWithinATick)
{
    EditorFixture f;
    ASSERT_GT (f.processor->getNumPrograms(), 5);
    f.processor->setCurrentProgram (3);
    // The editor is rebuilt after program 3 is selected, so the name must already be shown by the
    // constructor, without waiting for a tick.
    f.editor = std::make_unique<ZNGravlokAudioProcessorEditor> (*f.processor);
    auto& name = Access::presetName (f.content());
    EXPECT_EQ (name.getButtonText(), f.processor->getProgramName (3));

    f.processor->setCurrentProgram (5);
    EXPECT_EQ (name.getButtonText(), f.processor->getProgramName (3)); // not before the tick
    // One tick of the panel brings the name up to program 5, without running the message loop.
    Access::tick (f.content());
    EXPECT_EQ (name.getButtonText(), f.processor->getProgramName (5));
}

TEST (ContentPanel, HotspotButtonsDrawOnlyTheirText)
{
    gravlok::FlatLNF lnf;
    juce::TextButton button;
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 40, 26);

    // Paints a red background through lnf, highlighted and pressed, and then the whole button,
    // onto a cleared ARGB image. Any pixel with non-zero alpha means something was drawn.
    auto transparent = [&button, &lnf]
    {
        juce::Image out (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (out);
        lnf.drawButtonBackground (g, button, juce::Colours::red, true, true);
        button.paintEntireComponent (g, false);
        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x)
                if (out.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    EXPECT_TRUE (transparent());
    button.setToggleState (true, juce::dontSendNotification);
    // Neither the toggled-on nor the pressed state may draw a background.
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (transparent());
    button.setButtonText ("Kick");
    // Text is the only thing that shows up.
    EXPECT_FALSE (transparent());
    // Detaches lnf from the button before the locals are destroyed.
    button.setLookAndFeel (nullptr);
}
