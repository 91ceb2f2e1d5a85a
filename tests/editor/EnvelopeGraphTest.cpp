/*
 * Tests the envelope graph by binding one to the processor's parameter tree at 528 x 146, setting
 * the four envelope parameters through their normalised values, and driving it with synthetic
 * pointer events. The tests check the plot rectangle, the five corner points of the envelope
 * shape, which handle a point hits, and the begin/set/end sequence a drag sends to the host.
 * HostRecorder turns that host traffic into strings such as "begin attack". Further tests cover
 * the time texts, the timer's checksum, and gestures that must end when the graph or the editor
 * goes away mid-drag.
 */
#include "EditorTestAccess.h"

using gravlok::EnvelopeGraph;
using gravlok::test::EditorFixture;
using gravlok::test::HostRecorder;

namespace
{
struct GraphFixture : EditorFixture
{
    // The base fixture is built before this member, so the processor's tree exists when the graph
    // binds to it. The 528 x 146 size is what makes the plot constants below hold.
    GraphFixture() : graph (processor->apvts) { graph.setBounds (0, 0, 528, 146); }

    void setNormalised (const char* id, float v) { param (id).setValueNotifyingHost (v); }
    float normalised (const char* id) { return param (id).getValue(); }

    // `pos` is where the pointer is now and `downAt` is where the press began, so a drag event for
    // `to` carries `from` as its origin.
    juce::MouseEvent event (juce::Point<float> pos, juce::Point<float> downAt)
    {
        return gravlok::test::pointerEvent (graph, pos, downAt);
    }

    // Press at `from`, drag through `to`, release there.
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        // The press on its own already writes a value (see PressNextToAHandleMovesItAtOnce), so
        // one call to drag sends two "set" events for each parameter it moves.
        graph.mouseDown (event (from, from));
        graph.mouseDrag (event (to, from));
        graph.mouseUp (event (to, from));
    }

    EnvelopeGraph graph;
};

// The plot at 528 x 146.
constexpr float px0 = 14.0f, py0 = 30.0f, w = 500.0f, h = 86.0f, bottom = 116.0f;
} // namespace

TEST (EnvelopeGraph, PlotAreaLeavesRoomForTitleAndInfoLine)
{
    GraphFixture f;
    struct Case { int width, height; juce::Rectangle<float> plot; };
    // The plot is inset 14 px on each side and takes 60 px off the height: 528 - 28 = 500 and 146
    // - 60 = 86. At 20 x 20 the result would be negative, so it is clamped to zero.
    const Case cases[] = {
        { 528, 146, { 14, 30, 500, 86 } },
        { 100, 60, { 14, 30, 72, 0 } },
        { 20, 20, { 14, 30, 0, 0 } }, // never negative
    };
    for (const auto& c : cases)
    {
        f.graph.setSize (c.width, c.height);
        EXPECT_EQ (EnvelopeGraphTestAccess::plotArea (f.graph), c.plot) << c.width << "x" << c.height;
    }
}

TEST (EnvelopeGraph, PointsFollowTheNormalisedValues)
{
    GraphFixture f;
    const juce::Rectangle<float> plot (px0, py0, w, h);

    struct Case { float a, d, s, r; std::array<juce::Point<float>, 5> p; };
    // Normalised values map straight onto lengths: attack is 0.2 w, decay is 0.28 w, the plateau
    // is a fixed 0.14 w and release is 0.28 w. Sustain sets the plateau height, with 1 at py0 and
    // 0 at bottom. At full, 100 + 140 + 70 + 140 = 450, which is 0.9 of 500.
    const Case cases[] = {
        // Everything at zero: attack peak top-left, decay end bottom-left, plateau 0.14 w long.
        { 0, 0, 0, 0, { { { px0, bottom }, { px0, py0 }, { px0, bottom }, { px0 + 70, bottom }, { px0 + 70, bottom } } } },
        // Everything at full: the shape reaches 0.9 of the width.
        { 1, 1, 1, 1, { { { px0, bottom }, { px0 + 100, py0 }, { px0 + 240, py0 }, { px0 + 310, py0 }, { px0 + 450, bottom } } } },
        { 1, 0, 1, 0, { { { px0, bottom }, { px0 + 100, py0 }, { px0 + 100, py0 }, { px0 + 170, py0 }, { px0 + 170, bottom } } } },
    };
    for (const auto& c : cases)
    {
        f.setNormalised ("attack", c.a);
        f.setNormalised ("decay", c.d);
        f.setNormalised ("sustain", c.s);
        f.setNormalised ("release", c.r);
        // The plot rectangle is passed in, so these points do not depend on the component's
        // bounds.
        const auto p = f.graph.points (plot);
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_FLOAT_EQ (p[i].x, c.p[i].x) << "p" << i;
            EXPECT_FLOAT_EQ (p[i].y, c.p[i].y) << "p" << i;
        }
    }
}

TEST (EnvelopeGraph, HitTestPrefersEarlierHandlesWhereTheyOverlap)
{
    GraphFixture f;
    using H = EnvelopeGraph::Handle;
    f.setNormalised ("attack", 0.0f);
    f.setNormalised ("decay", 0.0f);
    // With attack and decay at zero and sustain at 1, the decay-sustain handle lands exactly on
    // the attack peak at (px0, py0).
    f.setNormalised ("sustain", 1.0f); // decay end on the attack peak
    f.setNormalised ("release", 1.0f);

    struct Case { juce::Point<float> at; H handle; };
    const Case cases[] = {
        { { px0, py0 }, H::Attack },                // attack and decay-sustain coincide
        { { px0 + 11.9f, py0 }, H::Attack },
        { { px0 + 12.0f, py0 }, H::None },          // 12 px is already outside
        { { px0 + 70 + 140, bottom - 5 }, H::Release },
        { { 300, 80 }, H::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EnvelopeGraphTestAccess::handleAt (f.graph, c.at), c.handle) << c.at.toString();

    // At half sustain the decay-sustain handle drops 43 px below the attack peak, so it no longer
    // overlaps and is found on its own.
    f.setNormalised ("sustain", 0.5f);
    EXPECT_EQ (EnvelopeGraphTestAccess::handleAt (f.graph, { px0, bottom - 0.5f * h }), H::DecaySustain);
}

TEST (EnvelopeGraph, DraggingHandlesWritesParametersInsideGestures)
{
    GraphFixture f;
    struct Case
    {
        const char* name;
        float a, d, s, r;                    // normalised start values
        juce::Point<float> from, to;
        std::vector<juce::String> events;
        float attack, decay, sustain, release; // expected normalised results, < 0 = unchanged
    };
    const Case cases[] = {
        { "attack follows the pointer", 0.5f, 0.5f, 0.5f, 0.5f, { px0 + 50, py0 }, { px0 + 75, py0 + 40 },
          { "begin attack", "set attack", "set attack", "end attack" }, 0.75f, -1, -1, -1 },
        { "decay before sustain", 0.0f, 0.0f, 0.0f, 0.5f, { px0, bottom }, { px0 + 70, py0 - 50 },
          { "begin decay", "begin sustain", "set decay", "set sustain", "set decay", "set sustain", "end decay", "end sustain" },
          -1, 0.5f, 1.0f, -1 },
        { "release far left", 0.0f, 0.0f, 0.0f, 0.5f, { px0 + 70 + 70, bottom }, { -500, bottom },
          { "begin release", "set release", "set release", "end release" }, -1, -1, -1, 0.0f },
        { "release far right", 0.0f, 0.0f, 0.0f, 0.5f, { px0 + 70 + 70, bottom }, { 5000, bottom },
          { "begin release", "set release", "set release", "end release" }, -1, -1, -1, 1.0f },
        { "empty space", 0.2f, 0.2f, 0.2f, 0.2f, { 400, 40 }, { 10, 10 }, {}, -1, -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        f.setNormalised ("attack", c.a);
        f.setNormalised ("decay", c.d);
        f.setNormalised ("sustain", c.s);
        f.setNormalised ("release", c.r);
        const float before[] = { f.normalised ("attack"), f.normalised ("decay"), f.normalised ("sustain"), f.normalised ("release") };

        HostRecorder host (*f.processor);
        f.drag (c.from, c.to);
        EXPECT_EQ (host.events, c.events) << c.name;
        // Releasing the mouse must clear the handle being dragged.
        EXPECT_EQ (f.graph.dragHandle, EnvelopeGraph::None) << c.name;

        const char* ids[] = { "attack", "decay", "sustain", "release" };
        const float expected[] = { c.attack, c.decay, c.sustain, c.release };
        for (int i = 0; i < 4; ++i)
        {
            // The expected value goes through the parameter's own range and back, so any snapping
            // the range applies is matched. A negative expectation means the value read before the
            // drag.
            const float want = expected[i] < 0.0f ? before[i] : f.param (ids[i]).convertTo0to1 (f.param (ids[i]).convertFrom0to1 (expected[i]));
            EXPECT_NEAR (f.normalised (ids[i]), want, 1.0e-6f) << c.name << ": " << ids[i];
        }
    }
}

TEST (EnvelopeGraph, PressNextToAHandleMovesItAtOnce)
{
    GraphFixture f;
    f.setNormalised ("attack", 0.5f);
    const float a = f.normalised ("attack");
    // The press lands 5 px right of the attack handle, inside its 12 px reach.
    const juce::Point<float> press (px0 + 0.2f * w * a + 5.0f, py0);

    HostRecorder host (*f.processor);
    f.graph.mouseDown (f.event (press, press));
    // A 5 px offset over the 100 px attack span is +0.05 normalised. It is applied on the press
    // itself, before any drag.
    const float expected = a + 5.0f / (0.2f * w);
    auto& attack = f.param ("attack");
    EXPECT_NEAR (f.normalised ("attack"), attack.convertTo0to1 (attack.convertFrom0to1 (expected)), 1.0e-6f);
    EXPECT_EQ (host.events, (std::vector<juce::String> { "begin attack", "set attack" }));
    f.graph.mouseUp (f.event (press, press));
    EXPECT_EQ (host.events.back(), "end attack");
}

TEST (EnvelopeGraph, DragOnAnEmptyPlotStaysInRange)
{
    GraphFixture f;
    // By the plot rule, 28 x 60 leaves a plot of zero width and zero height. The drag must still
    // leave every value inside 0..1.
    f.graph.setSize (28, 60); // zero-width, zero-height plot
    f.setNormalised ("attack", 0.3f);
    f.drag ({ 14, 30 }, { 40, 40 });
    for (const char* id : { "attack", "decay", "sustain", "release" })
    {
        EXPECT_GE (f.normalised (id), 0.0f) << id;
        EXPECT_LE (f.normalised (id), 1.0f) << id;
    }
}

TEST (EnvelopeGraph, TimeTexts)
{
    GraphFixture f;
    struct Case { const char* id; float ms; const char* text; };
    const Case cases[] = {
        { "attack", 2.5f, "2.5ms" },     { "attack", 10.0f, "10ms" },   { "glide", 999.5f, "999.5ms" },
        { "decay", 1000.0f, "1.00s" },   { "decay", 2000.0f, "2.00s" }, { "release", 1500.0f, "1.50s" },
        { "decay", 500.0f, "500ms" },    { "glide", 523.7f, "523.7ms" }, { "attack", 0.1f, "0.1ms" },
    };
    for (const auto& c : cases)
    {
        auto& p = f.param (c.id);
        // convertTo0to1 takes the value in the parameter's own units, here milliseconds.
        p.setValueNotifyingHost (p.convertTo0to1 (c.ms));
        EXPECT_EQ (f.graph.msText (c.id), c.text) << c.id << " " << c.ms;
    }
    // An id that names no parameter still yields a text.
    EXPECT_EQ (f.graph.msText ("no_such_parameter"), "0.0ms");
}

TEST (EnvelopeGraph, TimerRepaintsOnlyWhenTheShownValuesChange)
{
    GraphFixture f;
    // The checksum is -1 until the first tick, which then stores a non-negative value.
    EXPECT_FLOAT_EQ (f.graph.paramChecksum, -1.0f);
    EnvelopeGraphTestAccess::tick (f.graph);
    const float first = f.graph.paramChecksum;
    EXPECT_GE (first, 0.0f);

    // One value up and another down by the same amount leaves the sum alone.
    // (Linear ranges on the 0.1 grid, so the values land exactly.)
    f.setNormalised ("sustain", 0.25f);
    // pitch_amt is one of the values the checksum reads, so changing it moves the sum.
    f.setNormalised ("pitch_amt", 0.75f);
    EnvelopeGraphTestAccess::tick (f.graph);
    const float second = f.graph.paramChecksum;
    EXPECT_NE (second, first);
    f.setNormalised ("sustain", 0.75f);
    f.setNormalised ("pitch_amt", 0.25f);
    EnvelopeGraphTestAccess::tick (f.graph);
    EXPECT_FLOAT_EQ (f.graph.paramChecksum, second);
}

TEST (EnvelopeGraph, GoingAwayMidDragEndsTheGestures)
{
    // All four values at zero: the decay-sustain handle sits at the plot's bottom-left corner and
    // the release handle 0.14 w to its right.
    const juce::Point<float> decayHandle (px0, bottom), releaseHandle (px0 + 70, bottom);
    // A press on the decay-sustain handle opens both gestures. Going away must close both, in the
    // same order.
    const std::vector<juce::String> decayDrag { "begin decay", "begin sustain", "set decay", "set sustain", "end decay", "end sustain" };

    enum class Away { editorClosed, graphDeleted, graphHidden };
    const struct { const char* what; Away away; juce::Point<float> handle; std::vector<juce::String> events; } cases[] = {
        { "editor closed while dragging", Away::editorClosed, decayHandle, decayDrag },
        { "graph deleted while dragging", Away::graphDeleted, releaseHandle, { "begin release", "set release", "end release" } },
        { "graph hidden while dragging; later drag events and the release do nothing", Away::graphHidden, decayHandle, decayDrag },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh fixture because one case destroys the editor.
        EditorFixture f;
        for (const char* id : { "attack", "decay", "sustain", "release" })
            f.param (id).setValueNotifyingHost (0.0f);

        auto own = std::make_unique<EnvelopeGraph> (f.processor->apvts);
        own->setBounds (0, 0, 528, 146);
        own->setVisible (true);
        // When the editor is closed, the graph under test is the editor's own. In the other cases
        // a free-standing graph that the test owns is used.
        auto& graph = c.away == Away::editorClosed ? GravlokContentTestAccess::envelope (f.content()) : *own;
        // Handle positions assume the 528 px width, so the editor's graph must be laid out at that
        // size.
        ASSERT_EQ (graph.getWidth(), 528);

        // The recorder starts after the values were zeroed, so only the press and the going-away
        // are recorded.
        HostRecorder host (*f.processor);
        graph.mouseDown (gravlok::test::pointerEvent (graph, c.handle, c.handle));
        ASSERT_NE (graph.dragHandle, EnvelopeGraph::None) << c.what;

        switch (c.away)
        {
            case Away::editorClosed:
                f.editor.reset();
                break;
            case Away::graphDeleted:
                own.reset();
                break;
            case Away::graphHidden:
                // Hiding the graph must end the gestures and clear the handle at once. The drag
                // and release that follow must add no events.
                graph.setVisible (false);
                EXPECT_EQ (graph.dragHandle, EnvelopeGraph::None) << c.what;
                graph.mouseDrag (gravlok::test::pointerEvent (graph, { 300, 40 }, c.handle));
                graph.mouseUp (gravlok::test::pointerEvent (graph, { 300, 40 }, c.handle));
                break;
        }
        EXPECT_EQ (host.events, c.events) << c.what;
    }
}
