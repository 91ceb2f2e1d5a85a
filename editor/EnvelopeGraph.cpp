/*
 * Draws the amplitude envelope, with a faint pitch-drop curve, from the normalised attack, decay,
 * sustain and release values, and turns drags on three handles back into writes of those values.
 * points() is the single mapping from parameters to the picture. Painting and hit testing both use
 * it, and mouseDrag inverts it piece by piece. A press begins change gestures for the grabbed
 * handle's parameters, drags write them, and endDrag closes them on release, on hiding, on
 * destruction or on a new press. A 33 ms timer compares a sum of six parameter values and repaints
 * when it moves.
 */
#include "EnvelopeGraph.h"
#include "Theme.h"

#include <cmath>

namespace gravlok
{

const juce::Colour EnvelopeGraph::kEnvColour { 0xFFD42A2A };
const juce::Colour EnvelopeGraph::kPitchColour { 0xFFE8E8E8 };

namespace
{
// Shares of the plot width: attack at most a fifth, decay and release at most 0.28 each and a fixed
// sustain plateau, so the whole shape never passes 0.9 of the width.
constexpr float kAttackShare = 0.2f;
constexpr float kDecayShare = 0.28f;
constexpr float kSustainShare = 0.14f;
constexpr float kReleaseShare = 0.28f;

// The drawn circles are 10 or 14 px across, so the 12 px hit radius reaches well outside them.
constexpr float kHandleRadius = 12.0f; // hit distance around a handle's centre

// Exponential segment shapes, normalised so each segment starts at its first point and ends at its
// last: 1 - e^-3, e^-4 and 1 - e^-4 in single precision.
constexpr float kOneMinusExpM3 = 0.95021296f;
constexpr float kExpM4 = 0.018315639f;
constexpr float kOneMinusExpM4 = 0.98168439f;

// Pins v to 0..1, so 1.3 becomes 1 and -0.2 becomes 0.
float clamp01 (float v)
{
    return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
}

// A division by a zero-sized plot must not push a written value outside 0..1.
float ratio (float numerator, float denominator)
{
    // For example, 30 over 60 gives 0.5 and 90 over 60 gives 1.
    return denominator > 0.0f ? clamp01 (numerator / denominator) : 0.0f;
}

juce::String shortest (float v)
{
    return juce::String (v, 0);
}
} // namespace

EnvelopeGraph::EnvelopeGraph (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    // Polls about 30 times a second, so changes from the host or automation show without a
    // listener.
    startTimer (33);
}

EnvelopeGraph::~EnvelopeGraph()
{
    // The timer stops first, so no poll runs while the graph is being torn down.
    stopTimer();
    // Closed mid-drag, the graph gets no mouse-up; the host must not be left with a gesture open.
    endDrag();
}

void EnvelopeGraph::endDrag()
{
    // With no drag, idsFor returns nothing, so a repeated call ends no gesture twice.
    for (const auto& id : idsFor (dragHandle))
        if (auto* p = apvts.getParameter (id))
            p->endChangeGesture();
    // With None set, later mouseDrag calls return at once.
    dragHandle = None;
}

void EnvelopeGraph::visibilityChanged()
{
    // Hidden mid-drag, the same: the drag ends here, and later drag events change nothing.
    if (! isVisible())
        endDrag();
}

float EnvelopeGraph::normalised (const char* paramId) const
{
    auto* p = apvts.getParameter (paramId);
    // A missing identifier reads as 0, which draws that segment at its shortest or lowest.
    return p != nullptr ? p->getValue() : 0.0f;
}

float EnvelopeGraph::plain (const char* paramId) const
{
    auto* raw = apvts.getRawParameterValue (paramId);
    // This is the parameter's value in its own units, not 0..1. Only the info line uses it.
    return raw != nullptr ? raw->load() : 0.0f;
}

void EnvelopeGraph::write (const char* paramId, float normalisedValue)
{
    if (auto* p = apvts.getParameter (paramId))
        p->setValueNotifyingHost (normalisedValue);
}

juce::StringArray EnvelopeGraph::idsFor (Handle h)
{
    // The decay handle moves two parameters at once, so it opens and closes two gestures.
    switch (h)
    {
        case Attack:       return { "attack" };
        case DecaySustain: return { "decay", "sustain" };
        case Release:      return { "release" };
        case None:         break;
    }
    return {};
}

juce::Rectangle<float> EnvelopeGraph::plotArea() const
{
    // For a 200 by 150 graph, the plot is x 14, y 30, width 172, height 90.
    auto r = getLocalBounds().toFloat().reduced (14.0f); // the framework keeps sizes non-negative
    r = r.withTrimmedTop (16.0f);                        // room for the title
    return r.withTrimmedBottom (16.0f);                  // room for the info line
}

std::array<juce::Point<float>, 5> EnvelopeGraph::points (juce::Rectangle<float> plot) const
{
    const float a = normalised ("attack");
    const float d = normalised ("decay");
    const float r = normalised ("release");
    const float s = normalised ("sustain");

    const float x = plot.getX(), y = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    const float bottom = plot.getBottom();

    std::array<juce::Point<float>, 5> p;
    p[0] = { x, bottom };
    // The peak is always at the top of the plot, and only its x follows attack.
    p[1] = { x + kAttackShare * w * a, y };
    p[2] = { p[1].x + kDecayShare * w * d, bottom - s * h };
    // The sustain plateau always spans 0.14 of the width at the sustain height. p3 has no handle.
    p[3] = { p[2].x + kSustainShare * w, p[2].y };
    // With the 172-wide plot at x 14, a = 0.5, d = 1, s = 0.5 and r = 1 give p1.x 31.2, p2 (79.36,
    // 75), p3.x 103.44 and p4.x 151.6.
    p[4] = { p[3].x + kReleaseShare * w * r, bottom };
    return p;
}

EnvelopeGraph::Handle EnvelopeGraph::handleAt (juce::Point<float> position) const
{
    // Positions are recomputed from the current parameters, so the hit areas follow automation.
    const auto p = points (plotArea());
    // Overlapping handles go to the earliest in this order.
    const std::pair<Handle, juce::Point<float>> candidates[] = { { Attack, p[1] }, { DecaySustain, p[2] }, { Release, p[4] } };
    for (const auto& [handle, centre] : candidates)
        if (centre.getDistanceFrom (position) < kHandleRadius)
            return handle;
    return None;
}

juce::String EnvelopeGraph::msText (const juce::String& paramId) const
{
    auto* raw = apvts.getRawParameterValue (paramId);
    const float v = raw != nullptr ? raw->load() : 0.0f;
    // Values of 1000 and up show in seconds with two decimals, so 1500 gives "1.50s". Values below
    // 10 keep one decimal, so 4.2 gives "4.2ms".
    if (v >= 1000.0f)
        return juce::String (v / 1000.0f, 2) + "s";
    return (v < 10.0f ? juce::String (v, 1) : shortest (v)) + "ms";
}

//==================================================================================================
void EnvelopeGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto h = handleAt (e.position);
    // It repaints only when the hovered handle changes, but sets the cursor on every move.
    if (h != hoverHandle)
    {
        hoverHandle = h;
        repaint();
    }
    setMouseCursor (h != None ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void EnvelopeGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverHandle != None)
    {
        hoverHandle = None;
        repaint();
    }
}

void EnvelopeGraph::mouseDown (const juce::MouseEvent& e)
{
    endDrag(); // a press from a second pointer starts afresh rather than nesting gestures
    // A press away from the handles yields None, so no gesture begins and the mouseDrag call below
    // changes nothing.
    dragHandle = handleAt (e.position);
    for (const auto& id : idsFor (dragHandle))
        if (auto* p = apvts.getParameter (id))
            p->beginChangeGesture();
    // The grabbed value jumps to the pointer straight away.
    mouseDrag (e);
}

void EnvelopeGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragHandle == None)
        return;

    const auto plot = plotArea();
    const float x = plot.getX(), y = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    const float bottom = plot.getBottom();
    // The pointer is clamped to the plot, so dragging outside it writes 0 or 1 and never a value
    // out of range.
    const float px = juce::jlimit (x, x + w, e.position.x);
    const float py = juce::jlimit (y, bottom, e.position.y);

    switch (dragHandle)
    {
        case Attack:
            // This inverts p1.x. In the example plot, px 31.2 gives 17.2 / 34.4 = 0.5.
            write ("attack", ratio (px - x, kAttackShare * w));
            break;
        case DecaySustain:
        {
            const float a = normalised ("attack");
            // Decay is measured from the current attack peak, so dragging this handle leaves
            // attack as it is.
            write ("decay", ratio (px - (x + kAttackShare * w * a), kDecayShare * w));
            // Sustain comes from the height above the bottom. In the example, py 75 gives 45 / 90
            // = 0.5.
            write ("sustain", ratio (bottom - py, h));
            break;
        }
        case Release:
        {
            const float a = normalised ("attack");
            const float d = normalised ("decay");
            // Release is measured from p3, which is rebuilt from the current attack and decay plus
            // the fixed plateau.
            write ("release", ratio (px - (x + kAttackShare * w * a + kDecayShare * w * d + kSustainShare * w),
                                     kReleaseShare * w));
            break;
        }
        case None:
            break;
    }
    // Repaints straight away rather than waiting for the next poll.
    repaint();
}

void EnvelopeGraph::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void EnvelopeGraph::timerCallback()
{
    const float sum = normalised ("attack") + normalised ("decay") + normalised ("sustain") + normalised ("release")
                    + normalised ("pitch_amt") + normalised ("pitch_time");
    // The checksum starts at -1 and the sum of normalised values is never negative, so the first
    // poll always repaints.
    if (std::abs (sum - paramChecksum) > 1.0e-6f)
    {
        paramChecksum = sum;
        repaint();
    }
}

//==================================================================================================
void EnvelopeGraph::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    if (drawChrome)
    {
        const auto b = juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H);
        g.setColour (theme::panel);
        g.fillRoundedRectangle (b, 8.0f);
        g.setColour (theme::grid);
        g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.0f);
        g.setColour (theme::accent);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawText ("AMP ENVELOPE", juce::Rectangle<int> (12, 0, juce::jmax (0, W - 24), juce::jmin (H, 22)),
                    juce::Justification::centredLeft, true);
    }

    const auto plot = plotArea();
    const float x = plot.getX(), y = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    const float bottom = plot.getBottom();

    // Five lines mark 0, 25, 50, 75 and 100 % of the plot height. They are skipped when the plot
    // has no width.
    if (w > 0.0f)
    {
        g.setColour (theme::grid.withAlpha ((juce::uint8) 0x80));
        for (int k = 0; k <= 4; ++k)
            g.drawHorizontalLine ((int) (y + (float) k * h * 0.25f), x, x + w);
    }

    const float pitchAmount = normalised ("pitch_amt");
    if (pitchAmount > 0.001f)
    {
        const float pitchTime = normalised ("pitch_time");
        // The pitch curve spans 0.12 of the width at pitch_time 0 and 0.62 at 1, and never less
        // than 6 px. For w 172 and pitch_time 0.5, that is 63.64 px.
        const float length = juce::jmax ((0.5f * pitchTime + 0.12f) * w, 6.0f);
        juce::Path pitch;
        pitch.startNewSubPath (x, bottom - pitchAmount * h);
        for (int i = 1; i <= 40; ++i)
        {
            const float t = (float) i / 40.0f;
            // e^-4t isn't normalised here, so the curve ends about 1.8 % of the drop above the
            // bottom.
            pitch.lineTo (x + length * t, bottom - pitchAmount * h * std::exp (-4.0f * t));
        }
        g.setColour (kPitchColour.withAlpha ((juce::uint8) 0x99));
        g.strokePath (pitch, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const auto p = points (plot);
    juce::Path env;
    env.startNewSubPath (p[0]);
    for (int i = 1; i <= 24; ++i)
    {
        const float t = (float) i / 24.0f;
        // Dividing by 1 - e^-3 makes t = 1 land exactly on p1. The rise is steep at first and then
        // flattens.
        env.lineTo (p[0].x + (p[1].x - p[0].x) * t, p[0].y + (p[1].y - p[0].y) * (1.0f - std::exp (-3.0f * t)) / kOneMinusExpM3);
    }
    auto falling = [&env] (juce::Point<float> from, juce::Point<float> to)
    {
        for (int i = 1; i <= 24; ++i)
        {
            const float t = (float) i / 24.0f;
            env.lineTo (from.x + (to.x - from.x) * t,
                        from.y + (to.y - from.y) * (1.0f - (std::exp (-4.0f * t) - kExpM4) / kOneMinusExpM4));
        }
    };
    falling (p[1], p[2]);
    // The sustain segment is straight, since p2 and p3 share a height.
    env.lineTo (p[3]);
    falling (p[3], p[4]);

    // A copy of the outline is closed along the bottom and filled faintly, so the stroke drawn
    // after it stays on top.
    auto fill = env;
    fill.lineTo (p[4].x, bottom);
    fill.lineTo (p[0].x, bottom);
    fill.closeSubPath();
    g.setColour (kEnvColour.withAlpha ((juce::uint8) 0x24));
    g.fillPath (fill);

    g.setColour (kEnvColour);
    g.strokePath (env, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    const std::pair<Handle, juce::Point<float>> handles[] = { { Attack, p[1] }, { DecaySustain, p[2] }, { Release, p[4] } };
    for (const auto& [handle, centre] : handles)
    {
        const bool hovered = hoverHandle == handle;
        // The hovered handle grows from 10 to 14 px and takes the pitch colour.
        const float diameter = hovered ? 14.0f : 10.0f;
        const juce::Rectangle<float> circle (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
        g.setColour (theme::background);
        g.fillEllipse (circle);
        g.setColour (hovered ? kPitchColour : kEnvColour);
        g.drawEllipse (circle, 2.0f);
    }

    // The info line uses the bottom 18 px, or the whole height when the graph is shorter.
    const int m = juce::jmin (H, 18);
    g.setColour (theme::textDim);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    // Sustain shows its plain value followed by "%", and the three times go through msText.
    g.drawText ("A " + msText ("attack") + "   D " + msText ("decay") + "   S " + shortest (plain ("sustain")) + "%"
                    + "   R " + msText ("release"),
                juce::Rectangle<int> (12, H - m + 2, juce::jmax (0, W - 24), juce::jmax (0, m - 4)),
                juce::Justification::centredRight, true);
}

} // namespace gravlok
