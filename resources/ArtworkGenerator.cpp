// Draws every picture the editor shows and writes them as PNG files into the folder given as the
// only argument. Run by the build; the PNGs are then compiled into the plug-in.
//
// The positions below follow the editor's fixed 700 x 750 layout: every hotspot, knob, switch and
// label of the content panel lands on the artwork drawn for it here.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "Theme.h"

#include <cmath>

namespace
{

namespace theme = gravlok::theme;
using juce::Colour;
using juce::Rectangle;

// Full turn constants for the angles below; the framework's angles here run clockwise from twelve
// o'clock, which is why the pointer direction in drawKnob is (sin a, -cos a).
constexpr float kPi = juce::MathConstants<float>::pi;

// Rotary travel of every knob: 270 degrees, centred on twelve o'clock.
constexpr float kKnobStart = -0.75f * kPi;
// The sweep is kKnobEnd - kKnobStart = 1.5 pi, so a proportion of 0.5 gives angle 0, straight up,
// and 0 and 1 give the lower-left and lower-right ends.
constexpr float kKnobEnd = 0.75f * kPi;

// Used for the badge's large label and the rule under it in drawOutputSection.
const Colour kEnvRed { 0xFFD42A2A };
const Colour kLabelBox { 0xFF0C0C0C };
// Default floor of `well`; callers that want a different depth pass their own colour.
const Colour kWell { 0xFF0B0D10 };
// Face of the centre plate that the level-LED tube runs round.
const Colour kPlate { 0xFF101216 };
// Colour of every knob name drawn above the voice and output knobs.
const Colour kKnobName { 0xFFB9C1CC };

// Builds the default sans-serif face at the given height; kerning is the framework's extra kerning
// factor, a fraction of the height, so 0.3 spreads letters by about a third of the height.
juce::Font font (float height, bool bold = false, float kerning = 0.0f)
{
    juce::Font f (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
    f.setExtraKerningFactor (kerning);
    return f;
}

// Single-line text in `area` with no ellipsis; sets colour and font on `g` each call, so callers
// need not restore them.
void text (juce::Graphics& g, const juce::String& s, Rectangle<float> area, const juce::Font& f, Colour c,
           juce::Justification j = juce::Justification::centred)
{
    g.setColour (c);
    g.setFont (f);
    g.drawText (s, area, j, false);
}

// Shadow of a rounded rectangle of the same corner as the shape it sits under, drawn before the
// shape so the shape covers its inner part.
void softShadow (juce::Graphics& g, Rectangle<float> r, float corner, int radius, float alpha, juce::Point<int> offset)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    juce::DropShadow (juce::Colours::black.withAlpha (alpha), radius, offset).drawForPath (g, p);
}

// A raised panel: soft shadow, top-lit face, hairline border.
void raisedPanel (juce::Graphics& g, Rectangle<float> r, float corner = 7.0f)
{
    // Shadow first, then face and border on top of it; reversing the order would darken the face.
    softShadow (g, r, corner, 10, 0.55f, { 0, 3 });
    // The top-lit gradient ends at most 60 px down: a 126 px tall panel gets 60 px of fade then
    // flat panel colour, a 40 px one fades over its whole height.
    g.setGradientFill (juce::ColourGradient (theme::panelLight, r.getX(), r.getY(), theme::panel, r.getX(),
                                             r.getY() + juce::jmin (60.0f, r.getHeight()), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (theme::grid);
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    // One light line a pixel below the top edge, inset by the corner radius so it stays off the
    // rounded corners.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) r.getY() + 1, r.getX() + corner, r.getRight() - corner);
}

// A recessed well: dark floor, shadowed top edge, lit bottom lip.
void well (juce::Graphics& g, Rectangle<float> r, float corner = 3.0f, Colour floor = kWell)
{
    // Floor first, then a 4 px black-to-clear gradient over the top gives the shadowed upper edge.
    g.setColour (floor);
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), r.getX(), r.getY(),
                                             juce::Colours::transparentBlack, r.getX(), r.getY() + 4.0f, false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // The lit lip is drawn at the bottom edge's pixel row, again inset by the corner radius.
    g.drawHorizontalLine ((int) r.getBottom(), r.getX() + corner, r.getRight() - corner);
}

// A small hardware key cap.
void keyCap (juce::Graphics& g, Rectangle<float> r, float corner = 4.0f)
{
    // Tighter shadow (radius 4, 1 px down) than raisedPanel's, so keys look only slightly raised.
    softShadow (g, r, corner, 4, 0.6f, { 0, 1 });
    g.setGradientFill (juce::ColourGradient (Colour (0xFF353C48), r.getX(), r.getY(), Colour (0xFF1E232B), r.getX(),
                                             r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (Colour (0xFF07080A));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawHorizontalLine ((int) r.getY() + 1, r.getX() + corner, r.getRight() - corner);
}

// Filled arrow centred on `c`: with size 8, h is 4, the flat side sits 3.2 px behind the centre
// and the tip 3.6 px ahead, 8 px tall.
void triangle (juce::Graphics& g, juce::Point<float> c, float size, bool pointsRight, Colour colour)
{
    juce::Path p;
    const float h = size * 0.5f;
    if (pointsRight)
        p.addTriangle (c.x - h * 0.8f, c.y - h, c.x - h * 0.8f, c.y + h, c.x + h * 0.9f, c.y);
    else
        p.addTriangle (c.x + h * 0.8f, c.y - h, c.x + h * 0.8f, c.y + h, c.x - h * 0.9f, c.y);
    g.setColour (colour);
    g.fillPath (p);
}

void screw (juce::Graphics& g, juce::Point<float> c)
{
    // Fixed 5 px radius; the shadow disc is one pixel larger and offset half a pixel left and down
    // under the head.
    const float r = 5.0f;
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (c.x - r - 0.5f, c.y - r + 0.5f, 2 * r + 1, 2 * r + 1);
    g.setGradientFill (juce::ColourGradient (Colour (0xFF5A6270), c.x - r, c.y - r, Colour (0xFF1F232A), c.x + r,
                                             c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    juce::Path slot;
    // Slot is built around the origin, then rotated 0.6 radians and moved to the centre, so every
    // screw's slot has the same tilt.
    slot.addRectangle (-r * 0.7f, -0.8f, r * 1.4f, 1.6f);
    slot.applyTransform (juce::AffineTransform::rotation (0.6f).translated (c.x, c.y));
    g.setColour (Colour (0xFF0C0E11));
    g.fillPath (slot);
}

// Horizontal brushed-metal grain over the whole image, seeded so every build draws the same picture.
void brush (juce::Image& image, float strength)
{
    // Fixed seed, and the generator is drawn in the same order each run: once per row for rowTone,
    // then width times for grain, then width times for per-pixel noise. Changing the image size
    // therefore changes the whole pattern.
    juce::Random rng (0x5eed);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::readWrite);
    // One row's grain at a time, reused for every row.
    std::vector<float> grain ((size_t) bits.width);
    for (int y = 0; y < bits.height; ++y)
    {
        // Whole-row brightness offset within plus or minus strength / 2, which gives the
        // horizontal streaks.
        const float rowTone = (rng.nextFloat() - 0.5f) * strength;
        float smooth = 0.0f;
        for (int x = 0; x < bits.width; ++x)
        {
            // One-pole low-pass over noise, reset to zero at each row: each value keeps 90 % of
            // the last, so grain changes over roughly ten pixels rather than per pixel.
            smooth = smooth * 0.9f + (rng.nextFloat() - 0.5f) * 0.1f;
            grain[(size_t) x] = smooth * 6.0f * strength + rowTone;
        }
        for (int x = 0; x < bits.width; ++x)
        {
            auto c = bits.getPixelColour (x, y);
            // With strength 3, rowTone spans plus or minus 1.5 and the per-pixel term plus or
            // minus 0.75 levels, added to each channel.
            const float d = grain[(size_t) x] + (rng.nextFloat() - 0.5f) * strength * 0.5f;
            // Clamped to 0..255 so dark or bright pixels never wrap; alpha is passed through
            // unchanged.
            auto shift = [d] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v + d)); };
            bits.setPixelColour (x, y, Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue()), c.getAlpha()));
        }
    }
}

//==================================================================================================
// Knobs

struct KnobStyle
{
    // The one colour that varies between knob families: halo, lit arc and pointer tip.
    Colour lit;
};

// One frame of a knob: a dark track with the lit arc up to the value, a machined cap and its pointer.
void drawKnob (juce::Graphics& g, Rectangle<float> frame, float proportion, const KnobStyle& style)
{
    // For a 63 x 59 frame: outer is 59 / 2 - 1.5 = 28, arcRadius 25.5, capRadius 20 and face 17,
    // so arc, rim and face nest inside the smaller side.
    const auto c = frame.getCentre();
    const float outer = juce::jmin (frame.getWidth(), frame.getHeight()) * 0.5f - 1.5f;
    const float arcRadius = outer - 2.5f;
    const float capRadius = outer - 8.0f;
    // proportion 0..1 maps linearly onto the 270 degree travel.
    const float angle = kKnobStart + proportion * (kKnobEnd - kKnobStart);

    // Track.
    juce::Path track;
    // The full track is drawn in every frame; the lit arc covers part of it.
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, kKnobStart, kKnobEnd, true);
    // Wide dark stroke then a narrower grid-coloured one over it gives the track a dark outline.
    g.setColour (Colour (0xFF07080A));
    g.strokePath (track, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (theme::grid);
    g.strokePath (track, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Lit arc with a soft halo.
    if (proportion > 0.0f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, kKnobStart, angle, true);
        // Two wide faint strokes, 7 px at alpha 0.10 then 5 px at 0.18, then the full-strength 2.2
        // px line on top, so the glow brightens towards the arc's centre line.
        const float halo[] = { 7.0f, 5.0f };
        const float haloAlpha[] = { 0.10f, 0.18f };
        for (int i = 0; i < 2; ++i)
        {
            g.setColour (style.lit.withAlpha (haloAlpha[i]));
            g.strokePath (arc, juce::PathStrokeType (halo[i], juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        g.setColour (style.lit);
        g.strokePath (arc, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Cap: shadow, knurled rim, top-lit face.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // Cap shadow is 3 px wider than the cap and shifted half a pixel down.
    g.fillEllipse (c.x - capRadius - 1.5f, c.y - capRadius + 0.5f, 2 * capRadius + 3.0f, 2 * capRadius + 3.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xFF4A5260), c.x, c.y - capRadius, Colour (0xFF16191E), c.x,
                                             c.y + capRadius, false));
    g.fillEllipse (c.x - capRadius, c.y - capRadius, 2 * capRadius, 2 * capRadius);
    g.setColour (Colour (0x33000000));
    // 36 ticks, one every pi / 18 (10 degrees), each running 2 px inward from the cap's edge; the
    // face drawn next covers their inner ends.
    for (int i = 0; i < 36; ++i)
    {
        const float a = (float) i * kPi / 18.0f;
        g.drawLine (c.x + std::sin (a) * (capRadius - 2.0f), c.y - std::cos (a) * (capRadius - 2.0f),
                    c.x + std::sin (a) * capRadius, c.y - std::cos (a) * capRadius, 1.0f);
    }
    // The face is 3 px inside the cap, leaving the knurled ring visible around it.
    const float face = capRadius - 3.0f;
    g.setGradientFill (juce::ColourGradient (Colour (0xFF3A414D), c.x - face * 0.5f, c.y - face, Colour (0xFF1A1E24),
                                             c.x + face * 0.4f, c.y + face, false));
    g.fillEllipse (c.x - face, c.y - face, 2 * face, 2 * face);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (c.x - face + 0.5f, c.y - face + 0.5f, 2 * face - 1.0f, 2 * face - 1.0f, 1.0f);

    // Pointer.
    const auto dir = juce::Point<float> (std::sin (angle), -std::cos (angle));
    // The pointer runs from a quarter of the face radius out to 1.5 px short of the face edge.
    const auto from = c + dir * (face * 0.25f);
    const auto to = c + dir * (face - 1.5f);
    // Dark copy one pixel lower first, as a drop shadow under the light pointer.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine ({ from.translated (0.0f, 1.0f), to.translated (0.0f, 1.0f) }, 3.0f);
    g.setColour (theme::text);
    g.drawLine ({ from, to }, 2.2f);
    g.setColour (style.lit);
    // Coloured dot at the pointer's tip in the style's lit colour.
    g.fillEllipse (to.x - 1.6f, to.y - 1.6f, 3.2f, 3.2f);
}

// Frames are stacked vertically, frame k at y = k * h; frame k shows proportion k / 63, so a 63 x
// 59 knob becomes a 63 x 3776 image whose first frame is the minimum and last the maximum.
juce::Image knobStrip (int w, int h, const KnobStyle& style)
{
    constexpr int frames = 64;
    juce::Image strip (juce::Image::ARGB, w, h * frames, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
        drawKnob (g, Rectangle<int> (0, k * h, w, h).toFloat(), (float) k / (float) (frames - 1), style);
    return strip;
}

//==================================================================================================
// Level LED: a light tube running round the edge of the centre plate, brightening with the level.

juce::Image levelLedStrip()
{
    // Width and height equal the centre plate in drawCentrePlate (602 x 482), and inset 3.5 and
    // corner 12 equal its light channel, so the tube lands on that channel.
    constexpr int w = 602, h = 482, frames = 32;
    constexpr float inset = 3.5f, corner = 12.0f;
    juce::Image strip (juce::Image::ARGB, w, h * frames, true);
    // Written pixel by pixel; pixels never set stay transparent because the image was created
    // cleared.
    juce::Image::BitmapData bits (strip, juce::Image::BitmapData::writeOnly);

    // Distance from a point to the tube's centre line (a rounded rectangle), positive inside.
    const float hx = w * 0.5f - inset, hy = h * 0.5f - inset;
    // Signed distance to a rounded rectangle, negated: qx and qy measure how far past the straight
    // sides a point lies, the hypot term handles the corners, and the min term gives the negative
    // depth inside.
    auto insideDistance = [&] (float px, float py)
    {
        const float qx = std::abs (px - w * 0.5f) - (hx - corner);
        const float qy = std::abs (py - h * 0.5f) - (hy - corner);
        const float outside = std::hypot (juce::jmax (qx, 0.0f), juce::jmax (qy, 0.0f)) + juce::jmin (juce::jmax (qx, qy), 0.0f) - corner;
        return -outside;
    };

    for (int k = 0; k < frames; ++k)
    {
        // level runs 0..1 over frames 0..31; frame 0 is a dim tube and frame 31 the brightest.
        const float level = (float) k / (float) (frames - 1);
        // At level 0 the inward glow has sigma 2 px, alpha 0.08 and the core 0.22; at level 1
        // sigma 9, halo 0.73 and core fully opaque.
        const float inner = 2.0f + 7.0f * level;            // halo reach into the plate
        const float coreAlpha = 0.22f + 0.78f * level;
        const float haloAlpha = 0.65f * level * level + 0.08f;
        const auto core = theme::accent.interpolatedWith (juce::Colours::white, 0.55f * level);

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const float d = insideDistance ((float) x + 0.5f, (float) y + 0.5f);
                const float ad = std::abs (d);
                // Beyond 40 px even the widest halo (sigma 9) is about exp(-19.8) of its peak, so
                // those pixels are skipped.
                if (ad > 40.0f)
                    continue;
                // Full cover within 0.6 px of the centre line, falling to none at 1.6 px, which
                // gives a tube about 3 px wide with antialiased edges.
                const float coreCover = juce::jlimit (0.0f, 1.0f, 1.6f - ad);
                // Outside the tube sigma stays 1.3: at the image edge, 3.5 px out, the halo is
                // exp(-12.25 / 1.69), about 0.0007 of haloAlpha, below the cutoff, so nothing is
                // cut off at the border.
                const float sigma = d > 0.0f ? inner : 1.3f;   // the outer side must fade before the edge
                const float halo = std::exp (-(ad * ad) / (sigma * sigma)) * haloAlpha;
                // Core composited over halo: a = core + (1 - core) * halo, clamped to 0..1.
                const float a = juce::jlimit (0.0f, 1.0f, coreCover * coreAlpha + (1.0f - coreCover * coreAlpha) * halo);
                // Alpha under 1 / 255 would store as zero anyway; skipping keeps those pixels
                // untouched.
                if (a < 1.0f / 255.0f)
                    continue;
                // The core's share of the final alpha picks how far the colour moves from the
                // plain accent towards the whitened core colour.
                const float mix = coreCover * coreAlpha / juce::jmax (a, 1.0e-6f);
                const auto colour = theme::accent.interpolatedWith (core, mix).withAlpha (a);
                bits.setPixelColour (x, k * h + y, colour);
            }
        }
    }
    return strip;
}

//==================================================================================================
// Page lamps: nine lamps under the ten page numbers, one lit per frame.

constexpr int kPageStripX = 255, kPageStripY = 549, kPageCellW = 19, kPageCellH = 22;
// Must match where the editor places the lamp strip; drawPageStrip draws the unlit sockets at
// these same coordinates.
constexpr int kLampStripX = 255, kLampStripY = 555, kLampStripW = 190, kLampStripH = 10;

Rectangle<float> lampRect (int k)
{
    const float pitch = (float) kLampStripW / 9.0f;
    const float cx = ((float) k + 0.5f) * pitch;
    return { cx - 5.0f, 6.0f, 10.0f, 3.0f };
}

juce::Image pageLampStrip()
{
    constexpr int frames = 9;
    // Nine frames of 190 x 10 stacked vertically, frame k lighting lamp k.
    juce::Image strip (juce::Image::ARGB, kLampStripW, kLampStripH * frames, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        // Each frame's clip is set and then restored; without the saved state each
        // reduceClipRegion would intersect with the last and every frame after the first would
        // draw nothing.
        juce::Graphics::ScopedSaveState state (g);
        // The halo reaches 3.6 px beyond the lamp (y 2.4..12.6), past the 10 px frame, so the clip
        // keeps it from spilling into the next frame.
        g.reduceClipRegion (0, k * kLampStripH, kLampStripW, kLampStripH);
        const auto r = lampRect (k).translated (0.0f, (float) (k * kLampStripH));
        // Three stacked rectangles at alpha 0.10, largest first, so the glow builds up towards the
        // lamp.
        for (int i = 3; i >= 1; --i)
        {
            g.setColour (theme::accent.withAlpha (0.10f));
            g.fillRoundedRectangle (r.expanded ((float) i * 1.2f), 2.5f + (float) i);
        }
        g.setColour (theme::accent);
        g.fillRoundedRectangle (r, 1.5f);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        // Bright inner highlight 2 px in from each side and 1 px from top and bottom.
        g.fillRoundedRectangle (r.reduced (2.0f, 1.0f), 0.5f);
    }
    return strip;
}

//==================================================================================================
// Background

struct KnobPlace
{
    const char* name;
    Rectangle<int> knob;
    Rectangle<int> label;
};

// Knob rectangles match the frame sizes given to knobStrip in main; entries 0 to 4 are drawn in
// drawVoicePanel and 5 to 7 in drawOutputSection, so the two loops' index ranges depend on this
// order.
const KnobPlace kVoicePlaces[] = {
    { "TUNE", { 106, 290, 63, 59 }, { 106, 351, 63, 14 } },
    { "FINE", { 212, 290, 63, 58 }, { 212, 351, 63, 14 } },
    { "GLIDE", { 318, 290, 63, 59 }, { 318, 351, 63, 14 } },
    { "PITCH", { 425, 290, 63, 58 }, { 425, 351, 63, 14 } },
    { "P. TIME", { 531, 290, 63, 59 }, { 531, 351, 63, 14 } },
    { "TONE", { 178, 611, 72, 67 }, { 177, 680, 71, 14 } },
    { "CLICK", { 398, 614, 72, 68 }, { 398, 683, 71, 14 } },
    { "LEVEL", { 548, 612, 71, 67 }, { 547, 681, 71, 14 } },
};

// Left edges of the eight effect readout wells, two per slot: slot s uses entries 2s and 2s + 1.
const int kFxKnobX[] = { 66, 131, 214, 279, 362, 428, 510, 576 };
// Left edge of each slot's switch; the lamp sits 8 px right of it.
const int kSwitchX[] = { 167, 315, 464, 612 };

void drawHeader (juce::Graphics& g)
{
    // Product name.
    text (g, "GRAVLOK", { 24.0f, 22.0f, 190.0f, 26.0f }, font (25.0f, true, 0.06f), theme::text,
          juce::Justification::centredLeft);
    // Second line of the product name, in the accent colour under the name.
    text (g, "808  KICK  BASS  SYNTH", { 25.0f, 47.0f, 190.0f, 12.0f }, font (9.5f, true, 0.12f), theme::accent,
          juce::Justification::centredLeft);

    // Menu key: three bars.
    const Rectangle<float> menu (222.0f, 33.0f, 26.0f, 24.0f);
    // Bars are 4.5 px apart, starting 5 px above the key's centre.
    keyCap (g, menu);
    g.setColour (theme::text.withAlpha (0.85f));
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle (menu.getCentreX() - 6.5f, menu.getCentreY() - 5.0f + 4.5f * (float) i, 13.0f, 1.8f, 0.9f);

    // Save key: a storage disk.
    const Rectangle<float> save (251.0f, 33.0f, 26.0f, 24.0f);
    keyCap (g, save);
    {
        // A 13 px square whose top-right corner is cut off by 3 px, then a filled shutter near the
        // top and a label near the bottom.
        const Rectangle<float> body (save.getCentreX() - 6.5f, save.getCentreY() - 6.5f, 13.0f, 13.0f);
        juce::Path disk;
        disk.startNewSubPath (body.getX(), body.getY());
        disk.lineTo (body.getRight() - 3.0f, body.getY());
        disk.lineTo (body.getRight(), body.getY() + 3.0f);
        disk.lineTo (body.getRight(), body.getBottom());
        disk.lineTo (body.getX(), body.getBottom());
        disk.closeSubPath();
        g.setColour (theme::text.withAlpha (0.85f));
        g.strokePath (disk, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered));
        g.fillRect (body.getX() + 3.0f, body.getY() + 1.5f, 6.0f, 3.5f);
        g.fillRoundedRectangle (body.getX() + 2.5f, body.getY() + 7.5f, 8.0f, 4.0f, 1.0f);
    }

    // Preset display: a recessed window with a faint backlight.
    const Rectangle<float> display (288.0f, 31.0f, 130.0f, 28.0f);
    // Recessed window drawn first, then an accent tint fading from its top to clear at its bottom.
    well (g, display, 4.0f, Colour (0xFF090B0E));
    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.06f), display.getCentreX(), display.getY(),
                                             juce::Colours::transparentBlack, display.getCentreX(), display.getBottom(),
                                             false));
    g.fillRoundedRectangle (display.reduced (1.0f), 3.0f);

    // Previous / next program keys.
    const Rectangle<float> prev (424.0f, 34.0f, 22.0f, 22.0f), next (451.0f, 34.0f, 22.0f, 22.0f);
    keyCap (g, prev);
    keyCap (g, next);
    // Left-pointing on the previous key, right-pointing on the next.
    triangle (g, prev.getCentre(), 8.0f, false, theme::text.withAlpha (0.85f));
    triangle (g, next.getCentre(), 8.0f, true, theme::text.withAlpha (0.85f));

    // Maker's mark.
    text (g, "NORQ", { 560.0f, 30.0f, 116.0f, 20.0f }, font (15.0f, true, 0.35f), theme::textDim,
          juce::Justification::centredRight);
    g.setColour (theme::accent);
    // Small accent dot just under the mark's right end.
    g.fillEllipse (666.0f, 52.0f, 4.0f, 4.0f);
}

void drawCentrePlate (juce::Graphics& g)
{
    // The plate the level-LED tube runs round (the LED strip's own bounds).
    const Rectangle<float> plate (49.0f, 66.0f, 602.0f, 482.0f);
    softShadow (g, plate, 14.0f, 12, 0.7f, { 0, 2 });
    g.setColour (kPlate);
    g.fillRoundedRectangle (plate, 14.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (plate.reduced (0.5f), 14.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // A faint light outline half a pixel outside the dark one gives the plate a lit edge.
    g.drawRoundedRectangle (plate.expanded (0.5f), 14.5f, 1.0f);
    // Channel the light tube sits in.
    g.setColour (Colour (0xFF050607));
    // Same inset (3.5) and corner (12) as the LED tube's centre line.
    g.drawRoundedRectangle (plate.reduced (3.5f), 12.0f, 3.0f);
}

void drawEnvelopePanel (juce::Graphics& g)
{
    // Unlike raisedPanel this panel has a flat face, with its light line at y 91, one pixel under
    // its top.
    const Rectangle<float> b (86.0f, 90.0f, 528.0f, 146.0f);
    softShadow (g, b, 8.0f, 10, 0.5f, { 0, 3 });
    g.setColour (theme::panel);
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (theme::grid);
    g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine (91, b.getX() + 8.0f, b.getRight() - 8.0f);
    text (g, "AMP ENVELOPE", { 98.0f, 90.0f, 504.0f, 22.0f }, font (11.0f, true, 0.08f), theme::accent,
          juce::Justification::centredLeft);
    // Same band as the title but right-aligned, so the two share one header row.
    text (g, "DRAG HANDLES", { 98.0f, 90.0f, 504.0f, 22.0f }, font (8.0f, false, 0.1f), theme::textDim.withAlpha (0.6f),
          juce::Justification::centredRight);
    // Plot window behind the graph's grid (the graph draws its curve at (14, 30, 500, 86) inside).
    well (g, { 97.0f, 116.0f, 506.0f, 94.0f }, 3.0f, Colour (0xFF14181E));
}

void drawVoicePanel (juce::Graphics& g)
{
    // Panel spans y 248..374, holding the five voice knobs at y 290 and their readout wells at y
    // 351.
    const Rectangle<float> b (86.0f, 248.0f, 528.0f, 126.0f);
    raisedPanel (g, b, 8.0f);
    text (g, "VOICE", { 98.0f, 250.0f, 200.0f, 18.0f }, font (11.0f, true, 0.08f), theme::accent,
          juce::Justification::centredLeft);
    for (int i = 0; i < 5; ++i)
    {
        const auto& p = kVoicePlaces[i];
        // Name box is 16 px wider than the knob and centred on it, at y 272.
        text (g, p.name, Rectangle<int> (p.knob.getX() - 8, 272, p.knob.getWidth() + 16, 14).toFloat(),
              font (10.0f, true, 0.08f), kKnobName);
        // Well is 1 px wider on each side and 0.5 px taller than the readout so the readout sits
        // inside it.
        well (g, p.label.toFloat().expanded (1.0f, 0.5f), 3.0f);
    }
}

void drawEffectSection (juce::Graphics& g)
{
    text (g, "EFFECTS", { 62.0f, 394.0f, 120.0f, 16.0f }, font (11.0f, true, 0.08f), theme::accent,
          juce::Justification::centredLeft);
    text (g, juce::String (juce::CharPointer_UTF8 ("40-SLOT CHAIN  \xc2\xb7  4\xc3\x97 OVERSAMPLED")), { 180.0f, 394.0f, 340.0f, 16.0f }, font (8.0f, false, 0.12f),
          theme::textDim.withAlpha (0.75f), juce::Justification::centred);

    // Page keys, drawn in the upper part of their hotspots above the fourth slot's switch.
    const Rectangle<float> prev (606.0f, 400.0f, 19.0f, 12.0f), next (628.0f, 400.0f, 19.0f, 12.0f);
    // Page keys sit inside the fourth slot panel (x 496..644), above its switch.
    keyCap (g, prev, 3.0f);
    keyCap (g, next, 3.0f);
    triangle (g, prev.getCentre(), 6.0f, false, theme::text.withAlpha (0.85f));
    triangle (g, next.getCentre(), 6.0f, true, theme::text.withAlpha (0.85f));

    // The four slot panels, each with its switch bezel and the wells of its value readouts.
    const float left[] = { 57.0f, 204.0f, 351.0f, 496.0f };
    const float right[] = { 200.0f, 347.0f, 494.0f, 644.0f };
    for (int s = 0; s < 4; ++s)
    {
        // Each slot panel spans its left to right edge at y 414, 127 tall.
        raisedPanel (g, { left[s], 414.0f, right[s] - left[s], 127.0f }, 6.0f);

        // Switch: the lamp (11 x 10) sits at (8, 7.5) inside the 27 x 25 switch.
        const Rectangle<float> lamp ((float) kSwitchX[s] + 8.0f, 421.5f, 11.0f, 10.0f);
        // The key cap extends 3.5 px sideways and 3 px vertically beyond the lamp, forming the
        // bezel.
        const auto bezel = lamp.expanded (3.5f, 3.0f);
        keyCap (g, bezel, 3.5f);
        g.setColour (Colour (0xFF2A2016));
        g.fillRoundedRectangle (lamp, 2.0f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (lamp.expanded (0.5f), 2.5f, 1.0f);

        // The slot's two readout wells, at y 522, 58 x 13 like the effect knobs' width.
        for (int j = 2 * s; j < 2 * s + 2; ++j)
            well (g, Rectangle<int> (kFxKnobX[j], 522, 58, 13).toFloat().expanded (1.0f, 0.5f), 3.0f);
    }
}

void drawPageStrip (juce::Graphics& g)
{
    // Ten 19 px cells, 190 px, plus 3 px margin at each side and 1 px above and below.
    const Rectangle<float> strip ((float) kPageStripX - 3.0f, (float) kPageStripY - 1.0f, 10 * kPageCellW + 6.0f,
                                  kPageCellH + 2.0f);
    well (g, strip, 4.0f, Colour (0xFF0A0C0F));
    text (g, "PAGE", { strip.getX() - 52.0f, strip.getY(), 46.0f, strip.getHeight() }, font (9.0f, true, 0.14f),
          theme::textDim, juce::Justification::centredRight);
    for (int i = 0; i < 10; ++i)
    {
        const auto cell = Rectangle<int> (kPageStripX + kPageCellW * i, kPageStripY, kPageCellW, kPageCellH).toFloat();
        // No separator before the first cell; each later one gets a dark line and a light line one
        // pixel right of it.
        if (i > 0)
        {
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            g.drawVerticalLine ((int) cell.getX(), cell.getY() + 2.0f, cell.getY() + 9.0f);
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.drawVerticalLine ((int) cell.getX() + 1, cell.getY() + 2.0f, cell.getY() + 9.0f);
        }
        text (g, juce::String (i + 1), { cell.getX(), cell.getY() + 0.5f, cell.getWidth(), 10.0f }, font (9.0f, true),
              theme::textDim);
    }
    // Unlit lamp sockets under the numbers; the lamp strip lights one of them.
    for (int k = 0; k < 9; ++k)
    {
        // Same rectangles as pageLampStrip frames, moved to the strip's position, so a lit frame
        // covers exactly one socket.
        const auto r = lampRect (k).translated ((float) kLampStripX, (float) kLampStripY);
        g.setColour (Colour (0xFF1A2A29));
        g.fillRoundedRectangle (r, 1.5f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawRoundedRectangle (r.expanded (0.5f), 2.0f, 1.0f);
    }
    text (g, "SLOTS", { strip.getRight() + 6.0f, strip.getY(), 60.0f, strip.getHeight() }, font (9.0f, true, 0.14f),
          theme::textDim, juce::Justification::centredLeft);
}

void drawOutputSection (juce::Graphics& g)
{
    // Output section spans the full plate width (49..651), below the page strip.
    const Rectangle<float> b (49.0f, 584.0f, 602.0f, 124.0f);
    raisedPanel (g, b, 10.0f);

    // Badge.
    const Rectangle<float> badge (64.0f, 604.0f, 96.0f, 84.0f);
    well (g, badge, 6.0f, Colour (0xFF0D0F13));
    text (g, "808", { badge.getX(), badge.getY() + 10.0f, badge.getWidth(), 40.0f }, font (36.0f, true, 0.02f), kEnvRed);
    text (g, juce::String (juce::CharPointer_UTF8 ("KICK  \xc2\xb7  BASS")), { badge.getX(), badge.getY() + 52.0f, badge.getWidth(), 12.0f },
          font (8.5f, true, 0.16f), theme::textDim);
    g.setColour (kEnvRed.withAlpha (0.7f));
    g.fillRect (badge.getX() + 22.0f, badge.getY() + 68.0f, badge.getWidth() - 44.0f, 1.5f);

    // Vent grille between the tone and click knobs.
    for (int i = 0; i < 7; ++i)
        well (g, { 276.0f, 611.0f + 10.0f * (float) i, 96.0f, 5.0f }, 2.5f, Colour (0xFF050607));

    for (int i = 5; i < 8; ++i)
    {
        const auto& p = kVoicePlaces[i];
        // Same layout as the voice names but at y 594, above this section's three knobs.
        text (g, p.name, Rectangle<int> (p.knob.getX() - 8, 594, p.knob.getWidth() + 16, 14).toFloat(),
              font (10.0f, true, 0.08f), kKnobName);
        well (g, p.label.toFloat().expanded (1.0f, 0.5f), 3.0f);
    }
}

juce::Image background()
{
    constexpr int w = 700, h = 750;
    // The editor's fixed 700 x 750 size; created cleared, then fully painted.
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (Colour (0xFF1C2027), 0.0f, 0.0f, Colour (0xFF0F1114), 0.0f, (float) h, false));
        g.fillAll();
    }
    // Grain is applied only to the base gradient; panels and text drawn after stay unbrushed.
    brush (image, 3.0f);

    // Later drawing covers earlier, so the section calls below run from back to front.
    juce::Graphics g (image);
    // Chassis edge.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, 8.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRect (0, 0, w, h, 1);

    drawHeader (g);
    drawCentrePlate (g);
    drawEnvelopePanel (g);
    drawVoicePanel (g);
    drawEffectSection (g);
    drawPageStrip (g);
    drawOutputSection (g);

    // Screws go last so nothing drawn afterwards covers them; each is 14 px in from two edges.
    for (auto c : { juce::Point<float> (14.0f, 14.0f), juce::Point<float> (686.0f, 14.0f),
                    juce::Point<float> (14.0f, 736.0f), juce::Point<float> (686.0f, 736.0f) })
        screw (g, c);
    text (g, "GRAVLOK 808", { 0.0f, 718.0f, (float) w, 16.0f }, font (8.5f, true, 0.3f), theme::textDim.withAlpha (0.6f));
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Removed first because the framework's FileOutputStream writes after the existing contents of
    // a file, which would leave an old PNG in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

} // namespace

int main (int argc, char* argv[])
{
    // Exit code 2 for wrong usage, 1 for a failed write, 0 on success.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    // The framework's GUI support, used here for fonts and image drawing, is set up for the rest
    // of main.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // A relative argument is resolved against the current working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // If the folder cannot be made, the first writePng fails and main returns 1.
    folder.createDirectory();

    const KnobStyle voice { theme::accent };
    const KnobStyle effect { theme::accentWarm };

    struct Output
    {
        const char* name;
        juce::Image image;
    };
    // Every image is drawn before any is written. Sizes of the knob strips match kVoicePlaces and
    // the 58 px effect wells; index 1 must stay the level-LED strip, which is reused below.
    const Output outputs[] = {
        { "Background.png", background() },
        { "Base_LED.png", levelLedStrip() },
        { "PageIndicator_LED.png", pageLampStrip() },
        { "Knob_Tune.png", knobStrip (63, 59, voice) },
        { "Knob_Fine.png", knobStrip (63, 58, voice) },
        { "Knob_Glide.png", knobStrip (63, 59, voice) },
        { "Knob_Pitch.png", knobStrip (63, 58, voice) },
        { "Knob_PTime.png", knobStrip (63, 59, voice) },
        { "Knob_Tone.png", knobStrip (72, 67, voice) },
        { "Knob_Click.png", knobStrip (72, 68, voice) },
        { "Knob_Level.png", knobStrip (71, 67, voice) },
        { "Knob_1Mix.png", knobStrip (58, 54, effect) },
        { "Knob_1Gain.png", knobStrip (58, 54, effect) },
        { "Knob_2Freq.png", knobStrip (58, 54, effect) },
        { "Knob_2Reso.png", knobStrip (58, 54, effect) },
        { "Knob_3Freq.png", knobStrip (58, 54, effect) },
        { "Knob_3Gain.png", knobStrip (58, 54, effect) },
        { "Knob_4Freq.png", knobStrip (58, 54, effect) },
        { "Knob_4Gain.png", knobStrip (58, 54, effect) },
    };

    // Stops at the first file that fails, leaving later files unwritten.
    for (const auto& o : outputs)
    {
        if (! writePng (o.image, folder.getChildFile (o.name)))
        {
            std::fprintf (stderr, "could not write %s\n", o.name);
            return 1;
        }
    }

    // The level LED's frames once more, one picture each: the editor decodes a frame only when the
    // meter first reaches it, instead of the whole 35 MB strip when it opens.
    const auto& ledStrip = outputs[1].image;
    // Must equal the frame count in levelLedStrip; the frame height comes out as 15424 / 32 = 482.
    constexpr int ledFrames = 32;
    const int ledFrameHeight = ledStrip.getHeight() / ledFrames;
    for (int k = 0; k < ledFrames; ++k)
    {
        // Two-digit numbering, so frame 3 becomes Base_LED_03.png and names sort in frame order.
        const auto name = "Base_LED_" + juce::String (k).paddedLeft ('0', 2) + ".png";
        // getClippedImage shares the strip's pixels; createCopy gives a standalone 602 x 482 image
        // to write.
        const auto frame = ledStrip.getClippedImage ({ 0, k * ledFrameHeight, ledStrip.getWidth(), ledFrameHeight }).createCopy();
        if (! writePng (frame, folder.getChildFile (name)))
        {
            std::fprintf (stderr, "could not write %s\n", name.toRawUTF8());
            return 1;
        }
    }
    return 0;
}
