// A knob's change gesture must end whenever its binding goes away, also in the middle of a drag:
// a host keeps a parameter whose gesture never ends in touch or write state.

#include "EditorTestAccess.h"
#include "HostHarness.h"
#include "X11Pointer.h"

#include <functional>
#include <map>

using gravlok::test::EditorFixture;
using gravlok::test::HostRecorder;

namespace
{
using Access = GravlokContentTestAccess;

gravlok::FilmstripKnob& knobOf (GravlokContent& content, bool voiceKnob, int k)
{
    return voiceKnob ? Access::voiceKnob (content, k) : Access::fxKnob (content, k);
}
} // namespace

TEST (KnobGestures, ABindingGoneMidDragEndsItsGesture)
{
    enum class Away { none, editorClosed, pageChanged };
    struct Case
    {
        const char* what;
        bool voiceKnob;
        int knob;
        Away away;
        std::vector<juce::String> events;
    };
    const Case cases[] = {
        { "voice knob, dragged and released", true, 0, Away::none, { "begin tune", "set tune", "end tune" } },
        { "voice knob, editor closed while dragging", true, 0, Away::editorClosed, { "begin tune", "set tune", "end tune" } },
        { "effect knob, editor closed while dragging", false, 1, Away::editorClosed, { "begin mod0_b", "set mod0_b", "end mod0_b" } },
        // The drag goes on with the knob's new parameter, inside a gesture of its own.
        { "effect knob, page changed while dragging", false, 1, Away::pageChanged,
          { "begin mod0_b", "set mod0_b", "end mod0_b", "begin mod4_b", "set mod4_b", "end mod4_b" } },
    };

    for (const auto& c : cases)
    {
        EditorFixture f;
        auto& content = f.content();
        auto& knob = knobOf (content, c.voiceKnob, c.knob);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        const auto up = centre.translated (0.0f, -30.0f), further = centre.translated (0.0f, -60.0f);

        HostRecorder host (*f.processor);
        knob.mouseDown (gravlok::test::pointerEvent (knob, centre, centre));
        knob.mouseDrag (gravlok::test::pointerEvent (knob, up, centre));

        switch (c.away)
        {
            case Away::none:
                knob.mouseUp (gravlok::test::pointerEvent (knob, up, centre));
                f.editor.reset();
                break;
            case Away::editorClosed:
                f.editor.reset();
                break;
            case Away::pageChanged:
                Access::pageButton (content, 1).onClick();
                knob.mouseDrag (gravlok::test::pointerEvent (knob, further, centre));
                knob.mouseUp (gravlok::test::pointerEvent (knob, further, centre));
                f.editor.reset();
                break;
        }
        EXPECT_EQ (host.events, c.events) << c.what;
    }
}

//==================================================================================================
// The same through the bundle, with mouse events sent by the X server to the plug-in's own window.

namespace
{
// Gestures and value changes of a hosted instance's parameters, as the host receives them.
struct HostGestures : juce::AudioProcessorParameter::Listener
{
    explicit HostGestures (juce::AudioPluginInstance& i) : instance (i)
    {
        for (auto* p : instance.getParameters())
            p->addListener (this);
    }
    ~HostGestures() override
    {
        for (auto* p : instance.getParameters())
            p->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++changes[index]; }
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }

    juce::AudioPluginInstance& instance;
    std::map<int, int> begins, ends, changes;
};

// Runs the message loop until `done` holds; the bound only ends a run that went wrong.
bool pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        gravlok::test::pumpMessages (20);
    return done();
}
} // namespace

TEST (KnobGestures, HostedEditorClosedMidDragEndsEveryGesture)
{
    gravlok::test::X11Pointer pointer;
    ASSERT_TRUE (pointer.ready()) << "needs libX11 and a display";

    const struct { const char* what; bool voiceKnob; int knob; const char* parameter; bool released; } cases[] = {
        { "voice knob, closed mid-drag", true, 0, "Tune", false },
        { "effect-page knob, closed mid-drag", false, 1, "1 DC Filter Gain", false },
        { "voice knob, released before closing", true, 0, "Tune", true },
    };
    // Where the knobs lie in the panel, which the hosted editor shows at its design size.
    EditorFixture layout;

    for (const auto& c : cases)
    {
        auto instance = gravlok::test::loadBundle();
        ASSERT_NE (instance, nullptr);
        auto* dragged = gravlok::test::findParameter (*instance, c.parameter);
        ASSERT_NE (dragged, nullptr) << c.parameter;
        const int index = dragged->getParameterIndex();
        HostGestures host (*instance);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_EQ (editor->getWidth(), 700) << c.what;
        ASSERT_NE (editor->getPeer(), nullptr);
        void* window = editor->getPeer()->getNativeHandle();

        // The host's window holds an embedding window, which holds the plug-in's window.
        const auto onScreen = editor->localPointToGlobal (knobOf (layout.content(), c.voiceKnob, c.knob).getBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return pointer.depthAt (window, onScreen) >= 2; })) << c.what;

        ASSERT_TRUE (pointer.press (window, onScreen)) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return host.begins[index] > 0; })) << c.what << ": the press began no gesture";
        pointer.dragTo (onScreen.translated (0, -20));
        pointer.dragTo (onScreen.translated (0, -40));
        ASSERT_TRUE (pumpUntil ([&] { return host.changes[index] > 0; })) << c.what << ": the drag changed nothing";
        EXPECT_EQ (host.ends[index], 0) << c.what;

        if (c.released)
        {
            pointer.release (onScreen.translated (0, -40));
            ASSERT_TRUE (pumpUntil ([&] { return host.ends[index] > 0; })) << c.what << ": the release ended no gesture";
        }
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        gravlok::test::pumpMessages (50);

        EXPECT_EQ (host.begins[index], 1) << c.what;
        EXPECT_EQ (host.begins, host.ends) << c.what << ": a gesture was left open";
        instance->releaseResources();
    }
}
