/*
 * Tests the effect pages: ten pages of four slots each. Switching page rebinds eight shared knobs,
 * their value labels and four on/off toggles to that page's slot parameters. pageLabels supplies
 * each page's static texts and their drawing areas. The fixture tests check the bindings, the
 * immediate display, that the widgets write their parameters, page wrap-around, the nine-lamp
 * indicator and the toggle's lamp pixels. They also check that a new editor starts on page 0.
 * boundId names the parameter a value label is bound to.
 */
#include "EditorTestAccess.h"

using gravlok::test::EditorFixture;

namespace
{
using Access = GravlokContentTestAccess;

juce::String boundId (gravlok::ValueLabel& label)
{
    return label.boundParameter != nullptr ? label.boundParameter->paramID : juce::String ("<none>");
}
} // namespace

TEST (EffectPages, PageTextsNameTheSlotsAndTheirKnobs)
{
    struct Case { int page; std::vector<juce::String> texts; };
    const Case cases[] = {
        { 0, { "1 DC Filter", "Mix", "Gain", "2 High-Pass", "Freq", "Reso", "3 Mud Cut", "Freq", "Gain", "4 Low-Mid EQ", "Freq", "Gain" } },
    };
    for (const auto& c : cases)
    {
        // Each slot gives three entries, its title and then its two knob names, so a page has 12.
        const auto labels = GravlokContent::pageLabels (c.page);
        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ (labels[i].text, c.texts[i]) << "page " << c.page << " text " << i;
    }

    // Titles number slots from 1, so page 9 holds slots 37 to 40, which are indices 36 to 39.
    const auto last = GravlokContent::pageLabels (9);
    EXPECT_EQ (last[0].text, "37 Final Tilt");
    EXPECT_EQ (last[3].text, "38 Polarity");
    EXPECT_EQ (last[6].text, "39 Clipper");
    EXPECT_EQ (last[9].text, "40 Limiter");

    // Where they are drawn: titles 105 wide on a 145 pitch, knob names 66 wide round their knobs.
    const int titleX[] = { 63, 208, 353, 498 };
    // Titles step by 145 from x 63, and each pair of knob names sits about 65 apart around its
    // slot's title column.
    const int nameX[] = { 62, 127, 210, 275, 358, 424, 506, 572 };
    const auto page0 = GravlokContent::pageLabels (0);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ (page0[(size_t) (3 * s)].area, juce::Rectangle<int> (titleX[s], 422, 105, 14));
        EXPECT_FLOAT_EQ (page0[(size_t) (3 * s)].fontHeight, 12.0f);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ (page0[(size_t) (3 * s + 1 + k)].area, juce::Rectangle<int> (nameX[2 * s + k], 443, 66, 12));
            EXPECT_FLOAT_EQ (page0[(size_t) (3 * s + 1 + k)].fontHeight, 10.0f);
        }
    }
}

TEST (EffectPages, EachPageBindsItsFourSlots)
{
    EditorFixture f;
    auto& content = f.content();
    // These are set before any paging, so page 9 must show values that did not come through its
    // own widgets. mod37 is on page 9, slot 1.
    f.setPlain ("mod37_a", 12.5f);
    f.setPlain ("mod38_on", 1.0f);

    // The order 0, 9, 3 covers both ends and a jump back down.
    for (int page : { 0, 9, 3 })
    {
        Access::pageButton (content, page).onClick();
        ASSERT_EQ (Access::currentPage (content), page);
        for (int s = 0; s < 4; ++s)
        {
            // Parameter ids use the 0-based slot index; for example, page 3, slot 2 is mod14.
            const int m = 4 * page + s;
            const auto a = "mod" + juce::String (m) + "_a", b = "mod" + juce::String (m) + "_b";
            EXPECT_EQ (boundId (Access::fxLabel (content, 2 * s)), a);
            EXPECT_EQ (boundId (Access::fxLabel (content, 2 * s + 1)), b);

            // Shown at once, before any timer tick.
            EXPECT_DOUBLE_EQ (Access::fxKnob (content, 2 * s).getValue(), f.plain (a)) << a;
            // The label is the parameter's own text with " %" appended.
            EXPECT_EQ (Access::fxLabel (content, 2 * s).getText(), f.param (a).getCurrentValueAsText() + " %");
            EXPECT_EQ (Access::moduleToggle (content, s).getToggleState(),
                       f.plain ("mod" + juce::String (m) + "_on") > 0.5f);

            // The widgets drive the slot's parameters.
            Access::fxKnob (content, 2 * s + 1).setValue (33.0, juce::sendNotificationSync);
            // sendNotificationSync makes the knob's change reach the parameter before this check.
            EXPECT_FLOAT_EQ (f.plain (b), 33.0f) << b;
            const bool wasOn = f.plain ("mod" + juce::String (m) + "_on") > 0.5f;
            Access::moduleToggle (content, s).setToggleState (! wasOn, juce::sendNotificationSync);
            EXPECT_EQ (f.plain ("mod" + juce::String (m) + "_on") > 0.5f, ! wasOn);
        }
    }

    // Values live in the parameters: back on page 9 the knob shows what it was left at.
    Access::pageButton (content, 9).onClick();
    // Knob 3 is slot 1's second knob, set to 33 in the loop. Knob 2 still shows the 12.5 set
    // before any paging.
    EXPECT_DOUBLE_EQ (Access::fxKnob (content, 3).getValue(), 33.0);
    EXPECT_DOUBLE_EQ (Access::fxKnob (content, 2).getValue(), 12.5);
}

TEST (EffectPages, ArrowsWrapAroundAndLampsMapTenPagesOntoNine)
{
    EditorFixture f;
    auto& content = f.content();
    auto& lamps = Access::pageIndicator (content);
    // Nine lamp frames serve ten pages.
    ASSERT_EQ (lamps.numFrames, 9);
    EXPECT_EQ (Access::currentPage (content), 0);
    EXPECT_EQ (lamps.currentFrame, 0);

    Access::prevPage (content).onClick();
    EXPECT_EQ (Access::currentPage (content), 9);
    Access::nextPage (content).onClick();
    EXPECT_EQ (Access::currentPage (content), 0);

    // Pages 4 and 5 share lamp 4, and every later page is one lamp behind its index.
    const int expectedLamp[] = { 0, 1, 2, 3, 4, 4, 5, 6, 7, 8 };
    for (int page = 0; page < 10; ++page)
    {
        EXPECT_EQ (Access::currentPage (content), page);
        EXPECT_EQ (lamps.currentFrame, expectedLamp[page]) << "page " << page;
        Access::nextPage (content).onClick();
    }
    EXPECT_EQ (Access::currentPage (content), 0);
}

TEST (EffectPages, ReopenedEditorStartsOnTheFirstPage)
{
    EditorFixture f;
    Access::pageButton (f.content(), 6).onClick();
    // The new editor is built before the assignment destroys the old one, so two editors briefly
    // share the processor.
    f.editor = std::make_unique<ZNGravlokAudioProcessorEditor> (*f.processor);
    EXPECT_EQ (Access::currentPage (f.content()), 0);
    EXPECT_EQ (boundId (Access::fxLabel (f.content(), 0)), "mod0_a");
}

TEST (EffectPages, SwitchLampIsDrawnOnlyWhenOn)
{
    EditorFixture f;
    auto& toggle = Access::moduleToggle (f.content(), 0);
    ASSERT_EQ (toggle.getBounds(), juce::Rectangle<int> (167, 414, 27, 25));

    auto render = [&toggle]
    {
        // The image starts fully transparent, so any alpha comes from the toggle's own painting.
        juce::Image out (juce::Image::ARGB, toggle.getWidth(), toggle.getHeight(), true);
        juce::Graphics g (out);
        toggle.paintEntireComponent (g, false);
        return out;
    };

    // No tick runs between setPlain and render, so the toggle must already reflect the parameter.
    f.setPlain ("mod0_on", 0.0f);
    auto off = render();
    for (int y = 0; y < off.getHeight(); ++y)
        for (int x = 0; x < off.getWidth(); ++x)
            ASSERT_EQ (off.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    f.setPlain ("mod0_on", 1.0f);
    auto on = render();
    // Lamp at (8, 7.5, 11, 10): solid amber inside, untouched outside.
    EXPECT_EQ (on.getPixelAt (13, 12), gravlok::theme::accentWarm);
    EXPECT_EQ (on.getPixelAt (3, 12).getAlpha(), 0);
    EXPECT_EQ (on.getPixelAt (13, 3).getAlpha(), 0);
}
