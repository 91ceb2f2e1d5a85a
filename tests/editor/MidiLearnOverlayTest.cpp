/*
 * Drives the MIDI learn overlay end to end. A fixture prepares the processor so that controller
 * messages passed through processBlock reach the learn manager as a host would deliver them. The
 * tests open learning from the main menu, then pump the message loop so the manager's timer moves
 * it from Listening to Captured, then click the overlay to map the control beneath the click. They
 * check the manager's states, the overlay's text, buttons and geometry, which point on each page
 * maps to which parameter identifier, and that cancelling or closing the editor leaves the manager
 * in a usable state.
 */
#include "FeatureTestAccess.h"

#include <gtest/gtest.h>

using namespace gravlok::test;
using Access = GravlokContentFeatureAccess;

namespace
{
// The processor plays, so controllers reach the learn manager the way a host delivers them.
struct LearnFixture : EditorFixture
{
    // Prepares at 48 kHz with 256-sample blocks, the same block size sendController uses; the
    // destructor releases the processor again.
    LearnFixture() { processor->prepareToPlay (48000.0, 256); }
    ~LearnFixture() { processor->releaseResources(); }

    MidiLearnManager& learn() { return processor->midiLearn; }
    MidiLearnOverlay* overlay() { return Access::overlay (content()); }

    // Sends one controller event at sample offset 10 of a 256-sample stereo block. processBlock
    // only catches it, so the learn state changes after pumpMessages lets the manager's timer run.
    void sendController (int channel, int number, int value)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 10);
        processor->processBlock (buffer, midi);
    }

    void clickOverlay (juce::Point<int> p)
    {
        auto* o = overlay();
        // An ASSERT inside a void helper returns from this helper only; the calling test carries
        // on.
        ASSERT_NE (o, nullptr);
        // Whatever lies beneath, the overlay is what the panel's hit test finds.
        EXPECT_EQ (content().getComponentAt (p), o);
        // The press goes straight to the overlay at the point the hit test checked. Nothing under
        // it receives the click.
        o->mouseDown (pressAt (*o, p));
    }

    // Moves controller 74 on channel 1 while listening and lets the manager's timer catch it.
    void capture (int channel = 1, int number = 74)
    {
        // Each call reopens learning from the menu and then moves the controller to value 100. The
        // defaults move CC 74 on channel 1.
        Access::mainMenuResult (content(), gravlok::menuMidiLearn);
        sendController (channel, number, 100);
        pumpMessages (100);
        ASSERT_EQ (learn().learnState, MidiLearnManager::Captured);
    }
};

// The centre of the component's bounds, in its parent's coordinates.
juce::Point<int> centreOf (juce::Component& c) { return c.getBounds().getCentre(); }
} // namespace

TEST (MidiLearnOverlay, LearningEndToEnd)
{
    LearnFixture f;
    auto& content = f.content();
    // Selecting a known program first means tune reads 0 before any mapping exists, which the
    // Captured check below relies on.
    f.processor->setCurrentProgram (0);

    Access::mainMenuResult (content, gravlok::menuMidiLearn);
    auto* overlay = f.overlay();
    ASSERT_NE (overlay, nullptr);
    // The overlay covers the whole panel and is the last child, so it sits on top and takes every
    // click.
    EXPECT_EQ (overlay->getBounds(), content.getLocalBounds());
    EXPECT_EQ (content.getChildren().getLast(), overlay);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Listening);
    EXPECT_EQ (overlay->messageText(), "Touch a MIDI control to begin");
    EXPECT_TRUE (overlay->cancelButton.isVisible());
    EXPECT_FALSE (overlay->okButton.isVisible());

    // Listening: a click on a knob does nothing, and the controller moves nothing yet.
    f.clickOverlay (centreOf (GravlokContentTestAccess::voiceKnob (content, 0)));
    // In Listening no controller is held yet, so a click on a control cannot make a mapping.
    EXPECT_TRUE (f.learn().mappings.empty());

    f.sendController (1, 74, 100);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Listening); // caught, handed over at the next tick
    pumpMessages (100);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Captured);
    EXPECT_EQ (overlay->messageText(), "Now touch a control in the plugin");
    // Capturing a controller must not move any parameter yet.
    EXPECT_EQ (f.plain ("tune"), 0.0f);

    // A click inside the box never maps, whatever lies beneath it.
    f.clickOverlay ({ 300, 100 });
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Captured);

    // This is the same knob as before, but now in Captured. The click makes the single mapping
    // from CC 74, channel 1, to the knob's "tune" identifier.
    f.clickOverlay (centreOf (GravlokContentTestAccess::voiceKnob (content, 0)));
    ASSERT_EQ (f.learn().mappings.size(), 1u);
    EXPECT_EQ (f.learn().mappings[0].cc, 74);
    EXPECT_EQ (f.learn().mappings[0].ch, 1);
    EXPECT_EQ (f.learn().mappings[0].param, "tune");
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Mapped);
    EXPECT_EQ (overlay->messageText(), "Tune is now mapped to CC 74  (Ch 1)");
    EXPECT_TRUE (overlay->okButton.isVisible());
    EXPECT_FALSE (overlay->cancelButton.isVisible());

    // The learned controller now drives the knob's parameter.
    f.sendController (1, 74, 127);
    pumpMessages (100);
    // Value 127 lands on the top of tune's range (24) and value 0 on the bottom (-24), so the
    // mapping spans the full range.
    EXPECT_EQ (f.plain ("tune"), 24.0f);
    f.sendController (1, 74, 0);
    pumpMessages (100);
    EXPECT_EQ (f.plain ("tune"), -24.0f);

    // "OK" ends learning and takes the overlay away; the mapping stays.
    overlay->okButton.triggerClick();
    // triggerClick is delivered through the message loop, so the overlay is only gone after
    // pumping.
    pumpMessages (50);
    EXPECT_EQ (Access::overlay (content), nullptr);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Idle);
    EXPECT_EQ (f.learn().mappings.size(), 1u);
}

TEST (MidiLearnOverlay, GeometryAtTheDesignSize)
{
    LearnFixture f;
    Access::startMidiLearn (f.content());
    auto* overlay = f.overlay();
    ASSERT_NE (overlay, nullptr);
    // The box is centred across the 700-wide panel: 157 + 385 + 157 = 699. Both buttons share one
    // rectangle, centred at 294 + 55 = 349, because only one of them shows at a time.
    EXPECT_EQ (overlay->boxBounds(), juce::Rectangle<int> (157, 45, 385, 135));
    EXPECT_EQ (overlay->cancelButton.getBounds(), juce::Rectangle<int> (294, 136, 110, 30));
    EXPECT_EQ (overlay->okButton.getBounds(), juce::Rectangle<int> (294, 136, 110, 30));
    EXPECT_EQ (overlay->cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (overlay->okButton.getButtonText(), "OK");
    EXPECT_EQ (overlay->okButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (overlay->okButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xFF000000));

    // The overlay paints over the whole panel without failing in any state.
    juce::Image image (juce::Image::ARGB, 700, 750, true);
    juce::Graphics g (image);
    // The point (5, 5) lies outside the box, so its alpha of 0xB8 is the dimming laid over the
    // whole panel.
    overlay->paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0xB8);
}

TEST (MidiLearnOverlay, ClicksMapTheControlUnderThemOnTheShownPage)
{
    // Each case gives a zero-based page, a way to find a point from that page's controls, and the
    // identifier a click there should map.
    struct Case
    {
        const char* what;
        int page;
        std::function<juce::Point<int> (GravlokContent&)> where;
        const char* expected; // "" = nothing learnable there
    };
    // Bounds include the top-left corner. getRight() is one past the last column, so that point
    // falls outside the knob. Page index 2 is the third page and 9 the tenth.
    const Case cases[] = {
        { "voice knob: click", 0, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::voiceKnob (c, 6)); }, "click" },
        { "voice knob: level", 0, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::voiceKnob (c, 7)); }, "level" },
        { "knob top-left corner is inside", 0, [] (GravlokContent& c) { return GravlokContentTestAccess::voiceKnob (c, 1).getPosition(); }, "fine" },
        { "knob right edge is outside", 0, [] (GravlokContent& c) { auto& k = GravlokContentTestAccess::voiceKnob (c, 1); return juce::Point<int> (k.getRight(), k.getY()); }, "" },
        { "page 3, effect knob 5", 2, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::fxKnob (c, 5)); }, "mod10_b" },
        { "page 3, effect knob 0", 2, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::fxKnob (c, 0)); }, "mod8_a" },
        { "page 3, first switch", 2, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::moduleToggle (c, 0)); }, "mod8_on" },
        { "page 10, last switch", 9, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::moduleToggle (c, 3)); }, "mod39_on" },
        { "the envelope graph", 0, [] (GravlokContent& c) { return juce::Point<int> (350, 200); }, "" },
        { "a value label", 0, [] (GravlokContent& c) { return centreOf (GravlokContentTestAccess::voiceLabel (c, 0)); }, "" },
        { "the menu button", 0, [] (GravlokContent& c) { return centreOf (Access::menuButton (c)); }, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, so no mapping or shown page carries over from an earlier case.
        LearnFixture f;
        Access::showPage (f.content(), c.page);
        const auto point = c.where (f.content());
        // The content's own lookup must agree with what the click then maps.
        EXPECT_EQ (Access::paramIdAt (f.content(), point), c.expected) << c.what;

        f.capture();
        f.clickOverlay (point);
        // An empty expectation means the click is ignored and the manager stays Captured, still
        // waiting for a control.
        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_TRUE (f.learn().mappings.empty()) << c.what;
            EXPECT_EQ (f.learn().learnState, MidiLearnManager::Captured) << c.what;
        }
        else
        {
            ASSERT_EQ (f.learn().mappings.size(), 1u) << c.what;
            EXPECT_EQ (f.learn().mappings[0].param, c.expected) << c.what;
            EXPECT_EQ (f.learn().learnState, MidiLearnManager::Mapped) << c.what;
        }
    }
}

TEST (MidiLearnOverlay, MappedTextNamesTheSlotParameterAndChannel)
{
    LearnFixture f;
    Access::showPage (f.content(), 2);
    // Channel 16 and controller 7 check that the text carries the captured pair. It also checks
    // that an effect knob's name starts with its slot number as displayed.
    f.capture (16, 7);
    f.clickOverlay (centreOf (GravlokContentTestAccess::fxKnob (f.content(), 5)));
    EXPECT_EQ (f.overlay()->messageText(), "11 Soft Clip Mix is now mapped to CC 7  (Ch 16)");
}

TEST (MidiLearnOverlay, CancelEndsWithoutMappingAndEveryPassStartsAfresh)
{
    LearnFixture f;
    auto& content = f.content();

    // startMidiLearn opens the same listening state as the menu item, without going through the
    // menu.
    Access::startMidiLearn (content);
    f.overlay()->cancelButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (Access::overlay (content), nullptr);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Idle);
    EXPECT_TRUE (f.learn().mappings.empty());

    // Cancel after a capture: still no mapping.
    f.capture();
    // Cancelling from Captured drops the held controller, and no mapping is made.
    f.overlay()->cancelButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (Access::overlay (content), nullptr);
    EXPECT_TRUE (f.learn().mappings.empty());

    // Closing the editor in Mapped leaves the manager there, with no callback into the closed panel.
    f.capture();
    f.clickOverlay (centreOf (GravlokContentTestAccess::voiceKnob (content, 2)));
    // Destroying the editor must clear the manager's onLearnStateChanged, so that later state
    // changes call into nothing.
    f.editor.reset();
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Mapped);
    EXPECT_FALSE (f.learn().onLearnStateChanged);
    // endLearning here checks that ending from Mapped works with no editor present.
    f.learn().endLearning(); // reaches nothing of the closed editor

    // A new editor's "MIDI Learn" starts listening again with a fresh overlay.
    f.learn().mapLearnedTo ("tone"); // not Captured: ignored
    // The new editor is built on the same processor. Learning restarts at Listening, while the
    // glide mapping from the earlier pass stays.
    f.editor = std::make_unique<ZNGravlokAudioProcessorEditor> (*f.processor);
    Access::mainMenuResult (f.content(), gravlok::menuMidiLearn);
    EXPECT_EQ (f.learn().learnState, MidiLearnManager::Listening);
    ASSERT_NE (f.overlay(), nullptr);
    EXPECT_EQ (f.overlay()->messageText(), "Touch a MIDI control to begin");
    EXPECT_EQ (f.learn().mappings.size(), 1u);
    EXPECT_EQ (f.learn().mappings[0].param, "glide");
}
