/*
 * Gives the editor tests access to internals. GravlokContentTestAccess and EnvelopeGraphTestAccess
 * expose private widgets and timer callbacks. EditorFixture builds a processor with its editor
 * directly. pointerEvent fakes mouse input, and HostRecorder logs what the host is told about
 * parameters. A typical test builds an EditorFixture, reaches widgets through the access structs,
 * sets values with setPlain and reads them back with plain.
 */
#pragma once

#include "GravlokContent.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Theme.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// Reaches the editor's private widgets for the tests (declared a friend by the editor classes).
struct GravlokContentTestAccess
{
    static GravlokContent& content (ZNGravlokAudioProcessorEditor& e) { return *e.contentPanel; }
    // Runs the timer body by hand, so tests can check what the next tick does without waiting on
    // the message loop.
    static void tick (GravlokContent& c) { c.timerCallback(); }
    static gravlok::FilmstripView& peakLed (GravlokContent& c) { return c.peakLed; }
    static gravlok::FilmstripView& pageIndicator (GravlokContent& c) { return c.pageIndicator; }
    static int currentPage (GravlokContent& c) { return c.currentPage; }
    static gravlok::FilmstripKnob& voiceKnob (GravlokContent& c, int i) { return *c.voiceKnobs[i]; }
    static gravlok::ValueLabel& voiceLabel (GravlokContent& c, int i) { return *c.voiceValueLabels[i]; }
    // Indices count within the current page: knob 2*s is slot s's first knob and 2*s+1 its second.
    static gravlok::FilmstripKnob& fxKnob (GravlokContent& c, int k) { return *c.fxKnobs[(size_t) k]; }
    static gravlok::ValueLabel& fxLabel (GravlokContent& c, int k) { return *c.fxValueLabels[(size_t) k]; }
    static juce::ToggleButton& moduleToggle (GravlokContent& c, int s) { return *c.moduleToggles[(size_t) s]; }
    static juce::TextButton& pageButton (GravlokContent& c, int i) { return *c.pageButtons[(size_t) i]; }
    static juce::TextButton& prevPage (GravlokContent& c) { return c.prevPageButton; }
    static juce::TextButton& nextPage (GravlokContent& c) { return c.nextPageButton; }
    static juce::TextButton& presetName (GravlokContent& c) { return c.presetNameButton; }
    static gravlok::EnvelopeGraph& envelope (GravlokContent& c) { return c.envelopeGraph; }
    static juce::Image& background (GravlokContent& c) { return c.backgroundImage; }
};

namespace gravlok
{
struct EnvelopeGraphTestAccess
{
    static juce::Rectangle<float> plotArea (const gravlok::EnvelopeGraph& g) { return g.plotArea(); }
    static gravlok::EnvelopeGraph::Handle handleAt (const gravlok::EnvelopeGraph& g, juce::Point<float> p) { return g.handleAt (p); }
    static void tick (gravlok::EnvelopeGraph& g) { g.timerCallback(); }
};
} // namespace gravlok
using gravlok::EnvelopeGraphTestAccess;

namespace gravlok::test
{

// A processor with its editor built directly (not through the bundle), so tests can reach inside.
struct EditorFixture
{
    // The editor is built on the processor created just before it. Members are initialised in
    // declaration order, processor first.
    EditorFixture()
        : processor (std::make_unique<ZNGravlokAudioProcessor>()),
          editor (std::make_unique<ZNGravlokAudioProcessorEditor> (*processor))
    {
    }

    ~EditorFixture()
    {
        // The editor is destroyed before the processor it was built on. The explicit resets keep
        // that order even after a test has replaced editor.
        editor.reset();
        processor.reset();
    }

    GravlokContent& content() { return GravlokContentTestAccess::content (*editor); }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->apvts.getParameter (id);
        // EXPECT_NE is used here because gtest's ASSERT macros compile only in functions that
        // return void.
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void setPlain (const juce::String& id, float v)
    {
        auto& p = param (id);
        // The plain value is converted into the parameter's 0 to 1 range and sent through the
        // notifying setter, so listeners, attachments and the raw value all follow.
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    // This reads the atomic raw value, which holds the plain, unnormalised number, e.g. 900 for a
    // decay set with setPlain ("decay", 900).
    float plain (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

    std::unique_ptr<ZNGravlokAudioProcessor> processor;
    std::unique_ptr<ZNGravlokAudioProcessorEditor> editor;
};

// A left-button event at `pos` of a press at `downAt`, as the framework delivers it to `target`.
inline juce::MouseEvent pointerEvent (juce::Component& target, juce::Point<float> pos, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    // The click count is 1. The final flag marks a drag only when pos differs from downAt.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downAt, now, 1, pos != downAt);
}

// Records what the host would see of parameter changes: gestures and values, in order.
struct HostRecorder : juce::AudioProcessorListener
{
    // The recorder registers in the constructor and unregisters in the destructor, so it must not
    // outlive the processor.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        events.push_back ("set " + id (p, index));
    }
    // Non-parameter changes are dropped, so events holds only gestures and values.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("begin " + id (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("end " + id (p, index));
    }

    static juce::String id (juce::AudioProcessor* p, int index)
    {
        // When the parameter is not a RangedAudioParameter, the index is used as its name.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index]))
            return ranged->paramID;
        return juce::String (index);
    }

    juce::AudioProcessor& processor;
    std::vector<juce::String> events;
};

} // namespace gravlok::test
