/*
 * Tests the ValueLabel's formatting of a bound parameter's value with its unit, its parsing of
 * typed text back into that parameter, and the colours of its text editor. Most tests bind a label
 * to an EditorFixture parameter, call refresh() to show the value, and then type through the
 * helper that opens the editor, sets its text and closes it as if focus were lost. HostRecorder
 * captures what the processor reports to the host, so each accepted entry must arrive as a single
 * gesture, and unreadable or unchanged text must send nothing. The last test measures contrast on
 * a rendered snapshot of the selection.
 */
#include "EditorTestAccess.h"
#include "ValueLabel.h"

#include <algorithm>
#include <cmath>
#include <map>

using gravlok::test::EditorFixture;
using gravlok::test::HostRecorder;

namespace
{
// What the user does: open the field, type, leave it.
void type (gravlok::ValueLabel& label, const juce::String& text)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    // A fatal assertion here returns only from this helper, so the calling test still runs its own
    // checks afterwards.
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    // Passing false keeps the typed text instead of discarding it, which is what commits the entry
    // to the label.
    label.hideEditor (false);
}

// A parameter with a given unit and its own value text, for texts the real layout never produces.
std::unique_ptr<juce::AudioParameterFloat> standalone (const juce::String& unit, juce::NormalisableRange<float> range, float value)
{
    // The value text is the number with one decimal place, and the unit comes only from the
    // attribute label.
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (unit).withStringFromValueFunction (
        [] (float v, int) { return juce::String (v, 1); });
    auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p", 1 }, "P", range, value, attributes);
    return p;
}
} // namespace

// A fresh label opens its editor on a single or double click, keeps typed text when focus is lost,
// and has no parameter bound.
TEST (ValueLabel, ConstructionSettings)
{
    gravlok::ValueLabel label;
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.5f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xD9E6EAF0));
    EXPECT_EQ (label.findColour (juce::Label::backgroundWhenEditingColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (label.findColour (juce::Label::outlineWhenEditingColourId), juce::Colour (0xFF888888));
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_TRUE (label.isEditableOnDoubleClick());
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (label.boundParameter, nullptr);
}

TEST (ValueLabel, FormatsValuesWithTheirUnits)
{
    EditorFixture f;
    gravlok::ValueLabel label;

    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "tone", 1000.0f, "1000.0 Hz" },   // exactly 1000 stays in hertz
        { "tone", 1001.0f, "1.00 kHz" },
        { "tone", 12000.0f, "12.00 kHz" },
        { "tone", 200.0f, "200.0 Hz" },
        { "tune", -5.0f, "-5 st" },
        { "level", -0.5f, "-0.5 dB" },      // a real negative keeps its sign
        { "decay", 500.0f, "500 ms" },
        { "mod0_a", 36.25f, "36.3 %" },     // snapped to the 0.1 interval
    };
    // All the cases share one label, so after each rebinding refresh() has to read the newly bound
    // parameter.
    for (const auto& c : cases)
    {
        f.setPlain (c.id, c.value);
        label.boundParameter = &f.param (c.id);
        label.refresh();
        EXPECT_EQ (label.getText(), c.text) << c.id << " " << c.value;
    }

    // Texts the layout's own parameters don't produce: a negative zero and an empty unit.
    auto st = standalone ("st", { -1.0f, 1.0f }, -0.01f);
    label.boundParameter = st.get();
    EXPECT_EQ (label.format(), "0.0 st");
    // setValueNotifyingHost takes a normalised value: -0.5 in the -1..1 range becomes 0.25.
    st->setValueNotifyingHost (st->convertTo0to1 (-0.5f));
    EXPECT_EQ (label.format(), "-0.5 st");
    auto bare = standalone ("", { -1.0f, 1.0f }, 0.3f);
    label.boundParameter = bare.get();
    // With an empty unit no trailing space follows the number.
    EXPECT_EQ (label.format(), "0.3");
}

TEST (ValueLabel, TypedValuesReachTheHostInOneGesture)
{
    EditorFixture f;
    gravlok::ValueLabel label;

    struct Case { const char* id; float before; const char* typed; float after; const char* shown; };
    const Case cases[] = {
        { "tone", 12000.0f, "15", 15000.0f, "15.00 kHz" },       // bare number below 20 means kilohertz
        { "tone", 12000.0f, "20", 200.0f, "200.0 Hz" },          // 20 Hz, limited to the range
        { "tone", 12000.0f, "1.5k", 1500.0f, "1.50 kHz" },
        { "tone", 12000.0f, "2 kHz", 2000.0f, "2.00 kHz" },
        { "tone", 12000.0f, "440", 440.0f, "440.0 Hz" },
        { "level", 0.0f, "-3dB", -3.0f, "-3.0 dB" },
        { "level", 0.0f, "1.2.3", 1.2f, "1.2 dB" },              // reading stops at the second point
        { "level", -6.0f, "99", 6.0f, "6.0 dB" },                 // beyond the range: nearest end
        { "level", -6.0f, "-0.0", 0.0f, "0.0 dB" },
        { "decay", 500.0f, "5000", 2000.0f, "2000 ms" },
        { "mod0_a", 100.0f, "50 %", 50.0f, "50.0 %" },
    };
    for (const auto& c : cases)
    {
        f.setPlain (c.id, c.before);
        label.boundParameter = &f.param (c.id);
        label.refresh();

        // The recorder is created per case and after refresh(), so it holds only what typing
        // sends.
        HostRecorder host (*f.processor);
        type (label, c.typed);
        EXPECT_NEAR (f.plain (c.id), c.after, 1.0e-4f) << c.typed;
        EXPECT_EQ (label.getText(), c.shown) << c.typed;
        // Exactly three events are expected, in this order, all naming the typed parameter.
        const std::vector<juce::String> expected { juce::String ("begin ") + c.id, juce::String ("set ") + c.id,
                                                   juce::String ("end ") + c.id };
        EXPECT_EQ (host.events, expected) << c.typed;
    }
}

TEST (ValueLabel, TextWithoutANumberChangesNothing)
{
    EditorFixture f;
    gravlok::ValueLabel label;
    f.setPlain ("tone", 12000.0f);
    label.boundParameter = &f.param ("tone");
    label.refresh();

    // An empty entry and a unit with no number are treated like plain junk: the value, the text
    // and the host all stay as they were.
    for (const char* typed : { "abc", "", "kHz" })
    {
        HostRecorder host (*f.processor);
        type (label, typed);
        EXPECT_FLOAT_EQ (f.plain ("tone"), 12000.0f) << typed;
        // The field reverts to the parameter's formatted value, not to the typed text.
        EXPECT_EQ (label.getText(), "12.00 kHz") << typed;
        EXPECT_TRUE (host.events.empty()) << typed;
    }

    // Confirming the unchanged text sends nothing either.
    HostRecorder host (*f.processor);
    type (label, "12.00 kHz");
    EXPECT_TRUE (host.events.empty());
}

TEST (ValueLabel, UnboundLabelsKeepTheirText)
{
    gravlok::ValueLabel label;
    label.setText ("as set", juce::dontSendNotification);
    // With no parameter bound, refresh() leaves the text untouched, and a typed entry stays as
    // plain text.
    label.refresh();
    EXPECT_EQ (label.getText(), "as set");
    type (label, "42");
    EXPECT_EQ (label.getText(), "42");
}

TEST (ValueLabel, PanelRefreshSkipsTheLabelBeingTyped)
{
    EditorFixture f;
    auto& content = f.content();
    auto& tune = GravlokContentTestAccess::voiceLabel (content, 0);
    auto& fine = GravlokContentTestAccess::voiceLabel (content, 1);

    // The editor stays open with uncommitted text while both parameters change, and tick() then
    // updates the content's labels.
    tune.showEditor();
    tune.getCurrentTextEditor()->setText ("7", false);
    f.setPlain ("tune", 3.0f);
    f.setPlain ("fine", -20.0f);
    GravlokContentTestAccess::tick (content);

    // The open field keeps what the user typed even though tune moved to 3, while the neighbouring
    // label shows its new value.
    EXPECT_EQ (tune.getCurrentTextEditor()->getText(), "7");
    EXPECT_EQ (fine.getText(), "-20 ct");

    // Committing writes 7 over the 3 that was set in the meantime, and the label reformats the
    // value with its unit.
    tune.hideEditor (false);
    EXPECT_FLOAT_EQ (f.plain ("tune"), 7.0f);
    EXPECT_EQ (tune.getText(), "7 st");
}

namespace
{
// Contrast ratio of two opaque colours as the web accessibility guidelines define it (1 to 21).
double contrast (juce::Colour a, juce::Colour b)
{
    // Each sRGB channel is linearised (a straight segment up to 0.04045, a 2.4 power curve above
    // it) and then weighted by green, red and blue in falling order.
    auto luminance = [] (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // Each luminance is offset by 0.05 before dividing: black on white gives (1 + 0.05) / (0 +
    // 0.05) = 21, and equal colours give 1.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// Only exact ARGB equality counts, so a theme colour with a changed alpha is not in the palette.
bool inPalette (juce::Colour c)
{
    using namespace gravlok::theme;
    for (auto p : { background, panel, panelLight, grid, text, textDim, accent, accentB, accentWarm })
        if (c == p)
            return true;
    return false;
}
} // namespace

TEST (ValueLabel, SelectedTextIsReadable)
{
    EditorFixture f;
    auto& label = GravlokContentTestAccess::voiceLabel (f.content(), 0);
    label.showEditor(); // the field opens with its whole text selected
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    const auto selected = editor->getHighlightedRegion();
    ASSERT_FALSE (selected.isEmpty());

    const auto field = editor->findColour (juce::TextEditor::backgroundColourId);
    const auto fill = editor->findColour (juce::TextEditor::highlightColourId);
    const auto text = editor->findColour (juce::TextEditor::highlightedTextColourId);
    EXPECT_TRUE (inPalette (fill)) << fill.toDisplayString (true);
    EXPECT_TRUE (inPalette (text)) << text.toDisplayString (true);
    // The editor fills the selection at full strength while it has the keyboard focus, at half without.
    for (const float strength : { 1.0f, 0.5f })
        EXPECT_GE (contrast (field.overlaidWith (fill.withMultipliedAlpha (strength)), field.overlaidWith (text)), 4.5) << strength;

    // As drawn: inside the selection, the text's strongest pixels stand out from the fill by 4.5:1.
    editor->setCaretVisible (false);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    std::map<juce::uint32, int> counts;
    std::vector<juce::Colour> inside;
    // Each text rectangle is shrunk by one pixel on every side, so only pixels well inside the
    // selection are sampled.
    for (const auto& r : editor->getTextBounds (selected))
        for (int y = r.getY() + 1; y < r.getBottom() - 1; ++y)
            for (int x = r.getX() + 1; x < r.getRight() - 1; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                inside.push_back (c);
                ++counts[c.getARGB()];
            }
    ASSERT_FALSE (inside.empty());
    // The most frequent colour inside the selection is taken as the drawn fill, because glyph
    // pixels cover only part of it.
    const auto drawnFill = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    // The search starts at 1, the lowest ratio the helper can return.
    double strongest = 1.0;
    for (const auto& c : inside)
        strongest = std::max (strongest, contrast (drawnFill, c));
    EXPECT_GE (strongest, 4.5) << "fill " << drawnFill.toDisplayString (true);
    // Passing true discards the field's text, so nothing is committed to the parameter.
    label.hideEditor (true);
}
