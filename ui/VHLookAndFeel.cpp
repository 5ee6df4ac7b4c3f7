/*
 * Paints buttons, combo boxes, sliders, knobs and popup menu backgrounds in one of two styles.
 * Except for the popup menu, each paint method branches on the shared flag alternateStyle,
 * finishes one style with an early return and falls through to the other. Per-component variation
 * comes from the component's property set, which is read afresh on every paint, so a change shows
 * at the next repaint. For a text button JUCE calls the background method first and the text
 * method second, and both derive the hero and toggle state the same way so that they agree. The
 * constructor sets no colours; applyEditorColourTable has to be called on the object separately.
 */
#include "ui/VHLookAndFeel.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

#include <cmath>

namespace vh::ui
{

namespace
{
// Fractional part that keeps the sign of its argument.
double fracSigned (double x) { return x - std::trunc (x); }

// The half-pixel inset puts a one pixel stroke exactly on the edge pixels: for w = 80 the
// rectangle runs from 0.5 to 79.5 and its outline covers 0 to 80. A zero-sized component gives an
// empty rectangle, not a negative one.
juce::Rectangle<float> buttonRect (int w, int h)
{
    return { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) };
}

bool isHero (const juce::Component& c) { return (bool) c.getProperties().getWithDefault ("vh_hero", false); }
} // namespace

VHLookAndFeel::VHLookAndFeel() = default;

// Covers what the stock JUCE drawing code looks up by colour id. The values are ARGB, so the
// slider text box outline with alpha 00 is invisible. Code in this class that paints with Palette
// colours does not follow changes made here.
void applyEditorColourTable (juce::LookAndFeel& lf)
{
    const std::pair<int, juce::uint32> table[] {
        { juce::ResizableWindow::backgroundColourId, 0xff0a0b0du },
        { juce::PopupMenu::backgroundColourId, 0xff1e2126u },
        { juce::PopupMenu::textColourId, 0xfff3f4f7u },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2b2f36u },
        { juce::PopupMenu::highlightedTextColourId, 0xfff3f4f7u },
        { juce::ComboBox::backgroundColourId, 0xff1e2126u },
        { juce::ComboBox::textColourId, 0xfff3f4f7u },
        { juce::ComboBox::outlineColourId, 0xff30343bu },
        { juce::ComboBox::arrowColourId, 0xff9a9ea8u },
        { juce::TextButton::buttonColourId, 0xff1e2126u },
        { juce::TextButton::textColourOffId, 0xfff3f4f7u },
        { juce::TextButton::textColourOnId, 0xff0a0b0du },
        { juce::Label::textColourId, 0xfff3f4f7u },
        { juce::TextEditor::backgroundColourId, 0xff1e2126u },
        { juce::TextEditor::textColourId, 0xfff3f4f7u },
        { juce::TextEditor::outlineColourId, 0xff30343bu },
        { juce::TextEditor::focusedOutlineColourId, 0xff3d6bffu },
        { juce::Slider::textBoxTextColourId, 0xfff3f4f7u },
        { juce::Slider::textBoxOutlineColourId, 0x00000000u },
        { juce::AlertWindow::backgroundColourId, 0xff1e2126u },
        { juce::AlertWindow::textColourId, 0xfff3f4f7u },
    };

    for (const auto& [id, argb] : table)
        lf.setColour (id, juce::Colour (argb));
}

// The fallback is turned into property text as well, so both cases go through the same parse. The
// text must include the alpha digits: "ff3d6bff" is an opaque blue, while "3d6bff" would parse to
// alpha 00 and paint nothing.
juce::Colour VHLookAndFeel::accentOf (const juce::Component& c) const
{
    const auto fallback = accentProperty (defaultAccent);
    const auto text = c.getProperties().getWithDefault ("vh_accent", fallback).toString();
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

// Works on the outline height, one pixel less than the button, so that half of it gives a true
// pill. In the default style a height of 29 gives 14 and stays a pill, while 30 gives 14.5 and
// drops to the fixed radius 9. In the alternate style the radius grows with the height and stops
// at 12. Being static, it depends on the shared style flag and not on an instance.
float VHLookAndFeel::buttonCornerRadius (int buttonHeight)
{
    const float hb = 0.5f * (float) juce::jmax (buttonHeight - 1, 0);
    if (alternateStyle)
        return juce::jmin (12.0f, hb);
    return hb <= 14.0f ? hb : 9.0f;
}

// Ignores the background colour JUCE passes in and chooses from the palette, the accent and the
// button state. Where both flags are set, down wins over highlighted.
void VHLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    const auto b = buttonRect (w, h);
    const float R = buttonCornerRadius (h);
    const bool on = button.getToggleState();
    const bool hero = isHero (button);
    const auto accent = accentOf (button);
    const auto variant = partnerColour (accent);

    if (! alternateStyle)
    {
        // Only a plain button that is off gets the flat panel look. A hero button in this style
        // shares the accent fill of a toggled button.
        if (! on && ! hero)
        {
            const auto fill = down ? Palette::panelHigh
                                   : highlighted ? Palette::panelHigh.brighter (0.05f)
                                                 : atAlpha (Palette::panelRaised, (juce::uint8) 0xd9);
            g.setColour (fill);
            g.fillRoundedRectangle (b, R);
            g.setColour (highlighted ? atAlpha (accent, (juce::uint8) 0x99) : Palette::outline);
            g.drawRoundedRectangle (b, R, 1.0f);
            return;
        }

        // The accent is strongest under the mouse, slightly weaker at rest and weakest while
        // pressed, which is what makes the press visible.
        const float f = down ? 0.8f : highlighted ? 1.0f : 0.92f;
        g.setGradientFill (juce::ColourGradient (withScaledAlpha (accent, f), 0.5f, 0.5f,
                                                 withScaledAlpha (variant, f), (float) w - 0.5f, (float) h - 0.5f, false));
        g.fillRoundedRectangle (b, R);
        // The gloss fades out at half height. A JUCE gradient holds its last colour beyond its end
        // point, so the lower half gets transparent white and stays unchanged although the whole
        // shape is filled.
        g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, (juce::uint8) 0x38), 0.5f, 0.5f,
                                                 juce::Colours::transparentWhite, 0.5f, 0.5f * (float) h, false));
        g.fillRoundedRectangle (b, R);
        g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x40));
        g.drawRoundedRectangle (b, R, 1.0f);
        return;
    }

    // Tested before the toggle state, so a hero button looks the same whether it is on or off.
    if (hero)
    {
        drawHeroBackground (g, button, w, h, R);
        return;
    }

    if (on)
    {
        g.setGradientFill (juce::ColourGradient (atAlpha (Palette::sheen[1], (juce::uint8) (down ? 0xcc : 0xff)), 0.5f, 0.5f,
                                                 Palette::sheen[2], (float) w - 0.5f, (float) h - 0.5f, false));
        g.fillRoundedRectangle (b, R);
        g.setColour (atAlpha (Palette::violet, (juce::uint8) 0x59));
        // This ring is centred half a pixel outside the component bounds, with its radius enlarged
        // by one to stay roughly parallel to the button's corner. How much of it shows depends on
        // the clip region in force.
        g.drawRoundedRectangle ({ -0.5f, -0.5f, (float) w + 1.0f, (float) h + 1.0f }, R + 1.0f, 2.0f);
        g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x59));
        g.drawRoundedRectangle (shrunk (b, 0.75f), R, 1.5f);
        return;
    }

    g.setColour (down ? Palette::altRaised.brighter (0.2f)
                      : highlighted ? Palette::altRaised.brighter (0.1f) : juce::Colour (0xff10132au));
    g.fillRoundedRectangle (b, R);
    g.setColour (highlighted ? atAlpha (Palette::violet, (juce::uint8) 0xcc) : Palette::altOutline);
    g.drawRoundedRectangle (shrunk (b, 0.75f), R, 1.5f);
}

// Paints back to front: glow, moving fill, progress, gloss, outline. The button body keeps a
// margin of 7 pixels on each side, which gives the glow room inside the component. All motion
// derives from vh_phase, so the button only moves if something else advances that property and
// repaints.
void VHLookAndFeel::drawHeroBackground (juce::Graphics& g, juce::Button& button, int w, int h, float R)
{
    const auto& props = button.getProperties();
    const double phase = (double) props.getWithDefault ("vh_phase", 0.0);
    // The default of -1 makes a button without the property skip the whole progress step; 0
    // already counts as running and darkens the full width.
    const double progress = (double) props.getWithDefault ("vh_progress", -1.0);

    const float wi = (float) juce::jmax (w - 14, 0), hi = (float) juce::jmax (h - 14, 0);
    const juce::Rectangle<float> inner (7.0f, 7.0f, wi, hi);
    // The pulse p swings between 0 and 1 and drives both the glow and the outline, so they
    // brighten together. One pulse takes about 2.86 units of phase, nearly the same as one pass of
    // the sheen band below.
    const float p = 0.5f + 0.5f * (float) std::sin (2.2 * phase);
    const float a = 0.05f + 0.07f * p;

    // 1. Glow.
    const juce::Rectangle<float> glowSpan (-1.0f, 0.0f, (float) w + 2.0f, (float) h);
    // Each layer is centred on the button because grow equals 14 minus twice the offset: for the
    // first, 14 - 0.8 = 13.2, so it spans 0.4 to w - 0.4. Keep that relation when changing an
    // offset. The layers get smaller and stronger, and their overlap makes the glow densest next
    // to the body.
    const struct { float alpha, offset, grow, radius; } glows[] {
        { a, 0.4f, 13.2f, R + 6.0f }, { 2.0f * a, 2.6f, 8.8f, R + 4.0f }, { 3.0f * a, 4.8f, 4.4f, R + 2.0f } };
    for (const auto& layer : glows)
    {
        g.setGradientFill (sheenGradient (glowSpan, false, layer.alpha));
        g.fillRoundedRectangle ({ layer.offset, layer.offset, wi + layer.grow, hi + layer.grow }, layer.radius);
    }

    // 2. Scrolling sheen band, repeated to its right so that it scrolls seamlessly.
    {
        // The band is twice as wide as the body, and start moves left by one whole band while the
        // fraction runs from 0 to 1, so the jump back to 0 is not visible. This relies on a phase
        // of zero or more, since fracSigned returns a negative fraction for a negative phase.
        const float o = (float) fracSigned (0.35 * phase) * wi;
        const float start = 7.0f - 2.0f * o;
        const auto band = [wi] (float x0)
        {
            // The first and last colours are both sheen[1], so neighbouring copies of the band
            // join without an edge.
            juce::ColourGradient grad (Palette::sheen[1], x0, 0.0f, Palette::sheen[1], x0 + 2.0f * wi, 0.0f, false);
            grad.addColour (0.25, Palette::sheen[2]);
            grad.addColour (0.5, Palette::sheen[3].interpolatedWith (Palette::sheen[2], 0.45f));
            grad.addColour (0.75, Palette::sheen[0].interpolatedWith (Palette::sheen[1], 0.4f));
            return grad;
        };

        // Limits both clip reductions to this block. Without the restore, the later steps would be
        // cut down to the area of the second band.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (inner.getSmallestIntegerContainer());
        g.setGradientFill (band (start));
        g.fillRoundedRectangle (inner, R);

        const float bandEnd = start + 2.0f * wi;
        // With wi = 100 and a fraction of 0.75, start is -143 and the first band ends at 57, so
        // this second copy paints from 57 to the right edge at 107. At 0.25 the band ends at 157,
        // the clip is empty and nothing more is drawn. Filling the same rounded shape again keeps
        // the corners intact.
        g.reduceClipRegion (juce::Rectangle<float> (bandEnd, 7.0f, 2.0f * wi, hi + 1.0f).getSmallestIntegerContainer());
        g.setGradientFill (band (bandEnd));
        g.fillRoundedRectangle (inner, R);
    }

    // 3. Progress: the unfinished part darkened, and the scanner stripe.
    if (progress >= 0.0)
    {
        const float pr = (float) progress;
        g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x59));
        // With wi = 100 and progress 0.25 the dark part starts at 32 and is 75 wide, ending at the
        // body's right edge. The lower limit on the width covers values above 1.
        g.fillRoundedRectangle ({ 7.0f + pr * wi, 7.0f, juce::jmax (wi * (1.0f - pr), 0.0f), hi }, R);

        // The stripe's centre crosses the body about once every 1.11 units of phase, whatever the
        // progress value is. It tells the user that work goes on even while the progress stands
        // still.
        const float sx = 7.0f + (float) fracSigned (0.9 * phase) * wi;
        juce::ColourGradient stripe (juce::Colours::transparentWhite, sx - 30.0f, 0.0f,
                                     juce::Colours::transparentWhite, sx + 30.0f, 0.0f, false);
        stripe.addColour (0.5, atAlpha (juce::Colours::white, (juce::uint8) 0x73));
        juce::Graphics::ScopedSaveState saved (g);
        // The stripe reaches 30 pixels to each side of its centre, so near the ends it would spill
        // into the glow margin without this clip.
        g.reduceClipRegion (inner.getSmallestIntegerContainer());
        g.setGradientFill (stripe);
        g.fillRect (juce::Rectangle<float> (sx - 30.0f, 7.0f, 60.0f, hi));
    }

    // 4. Gloss.
    g.setGradientFill (juce::ColourGradient (atAlpha (juce::Colours::white, (juce::uint8) 0x47), 7.0f, 7.0f,
                                             juce::Colours::transparentWhite, 7.0f, 7.0f + 0.5f * hi, false));
    g.fillRoundedRectangle (inner, R);

    // 5. Outline.
    g.setColour (atAlpha (juce::Colours::white, 0.35f + 0.25f * p));
    // Inset by half the stroke width, 0.75, so that the outline stays within the body: its outer
    // edge lies at 7.0.
    g.drawRoundedRectangle ({ 7.75f, 7.75f, juce::jmax (wi - 1.5f, 0.0f), juce::jmax (hi - 1.5f, 0.0f) }, R, 1.5f);
}

// Does not use the highlighted and down flags; only the background reacts to them. The default
// style and plain alternate buttons use fitted text on one line, while the alternate hero button
// lays out an icon and its caption by hand.
void VHLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool on = button.getToggleState();
    const bool hero = isHero (button);
    const auto text = button.getButtonText();

    if (! alternateStyle)
    {
        // The font follows the button height until it reaches its cap, here at a height of about
        // 29 pixels.
        g.setFont (uiFont (true, juce::jmin (0.48f * (float) h, 14.0f)));
        g.setColour ((on || hero) ? textOnAccent (accentOf (button)) : Palette::text);
        g.drawFittedText (text, 6, 0, juce::jmax (w - 12, 0), h, juce::Justification::centred, 1);
        return;
    }

    // Stays in force for the hero icon and caption further down, which set no colour of their own.
    g.setColour ((hero || on) ? juce::Colours::white : Palette::altText);

    if (! hero)
    {
        g.setFont (uiFont (true, juce::jmin (0.46f * (float) h, 15.5f)));
        g.drawFittedText (text, 8, 0, juce::jmax (w - 16, 0), h, juce::Justification::centred, 1);
        return;
    }

    // Must use the same 7 pixel margin as drawHeroBackground, or the icon and caption would no
    // longer be centred on the painted body.
    const float hi = (float) juce::jmax (h - 14, 0), wi = (float) juce::jmax (w - 14, 0);
    const float fh = juce::jmin (0.44f * hi, 19.0f);
    // The extra letter spacing has to be part of the font before the width is measured, otherwise
    // the caption would be wider than the space planned for it.
    const auto font = uiFont (true, fh).withExtraKerningFactor (0.08f);
    const float tw = font.getStringWidthFloat (text);
    const float S = 1.05f * fh;
    // Centres icon, 8 pixel gap and caption as one group. For w = 214, wi is 200; with S = 19.95
    // and tw = 80 the group is 107.95 wide and starts at 53.025, leaving the same 53.025 free on
    // the right. A long caption is not shrunk; it pushes left further out instead.
    const float left = 7.0f + 0.5f * wi - 0.5f * (S + 8.0f + tw);
    const juce::Point<float> c (left + 0.5f * S, 7.0f + 0.5f * hi);

    strokeRound (g, arcPath (c, 0.5f * S, -2.1f, 0.5f), 2.0f);
    strokeRound (g, arcPath (c, 0.28f * S, -2.1f, 0.5f), 2.0f);
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c));

    g.setFont (font);
    // The 4 spare pixels keep rounding in the text width from triggering the ellipsis that the
    // last argument allows.
    g.drawText (text, juce::Rectangle<float> (left + S + 8.0f, 7.0f, tw + 4.0f, hi),
                juce::Justification::centredLeft, true);
}

void VHLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::panelRaised);
    g.setColour (Palette::outline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font VHLookAndFeel::getPopupMenuFont() { return uiFont (false, 14.0f); }
juce::Font VHLookAndFeel::getComboBoxFont (juce::ComboBox&) { return uiFont (false, 13.0f); }
juce::Font VHLookAndFeel::getLabelFont (juce::Label&) { return uiFont (false, 12.0f); }

// Ignores the button area JUCE passes in and places the arrow at a fixed distance from the right
// edge, centred near half the height. The text is not painted here, because a JUCE combo box shows
// it in a child label.
void VHLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox&)
{
    const auto b = buttonRect (width, height);
    const float y = 0.5f * (float) height;
    const float w = (float) width;
    juce::Path arrow;

    if (alternateStyle)
    {
        // The same formula as the alternate branch of buttonCornerRadius, so a combo box and a
        // button of equal height have matching corners.
        const float R = juce::jmin (12.0f, 0.5f * b.getHeight());
        g.setColour (juce::Colour (0xff10132au));
        g.fillRoundedRectangle (b, R);
        g.setColour (Palette::altOutline);
        g.drawRoundedRectangle (shrunk (b, 0.75f), R, 1.5f);
        arrow.addTriangle (w - 21.0f, y - 2.5f, w - 11.0f, y - 2.5f, w - 16.0f, y + 3.5f);
        g.setColour (Palette::violet);
        g.fillPath (arrow);
        return;
    }

    g.setColour (Palette::panelRaised);
    g.fillRoundedRectangle (b, 8.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (b, 8.0f, 1.0f);
    arrow.addTriangle (w - 18.0f, y - 2.0f, w - 10.0f, y - 2.0f, w - 14.0f, y + 3.0f);
    g.setColour (Palette::textDim);
    g.fillPath (arrow);
}

// Here sliderPos is a pixel coordinate along the track, not a proportion. The minimum and maximum
// positions are ignored, so a slider with several thumbs shows just this one.
void VHLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Every style other than LinearHorizontal is laid out as vertical, bar styles included.
    const bool vertical = style != juce::Slider::LinearHorizontal;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const float thickness = alternateStyle ? 6.0f : 4.0f;
    const float half = 0.5f * thickness;

    const auto track = vertical ? juce::Rectangle<float> (fx + (fw - thickness) * 0.5f, fy, thickness, fh)
                                : juce::Rectangle<float> (fx, fy + (fh - thickness) * 0.5f, fw, thickness);
    // A vertical slider fills from the thumb down to the bottom, since y grows downwards: a track
    // from 10 to 110 with the thumb at 40 gets 70 pixels of fill. A position beyond the starting
    // end gives an empty bar, not a negative size.
    const auto valuePart = vertical
        ? juce::Rectangle<float> (track.getX(), sliderPos, thickness, juce::jmax (track.getBottom() - sliderPos, 0.0f))
        : juce::Rectangle<float> (juce::jmin (sliderPos, track.getX()), track.getY(),
                                  juce::jmax (sliderPos - track.getX(), 0.0f), thickness);

    if (alternateStyle)
    {
        g.setColour (Palette::altRaised);
        g.fillRoundedRectangle (track, 3.0f);
        // The gradient spans the whole track although only the value part is filled, so the
        // colours stay in place and are uncovered as the value grows.
        g.setGradientFill (sheenGradient (track, vertical, 1.0f));
        g.fillRoundedRectangle (valuePart, 3.0f);

        // The offset of 3 is half the alternate track thickness of 6 and centres the thumb on the
        // track; change both together.
        const auto thumb = vertical ? juce::Point<float> (track.getX() + 3.0f, sliderPos)
                                    : juce::Point<float> (sliderPos, track.getY() + 3.0f);
        g.setColour (atAlpha (Palette::violet, (juce::uint8) 0x59));
        g.fillEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre (thumb));
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (thumb));
        return;
    }

    g.setColour (Palette::panelHigh);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (accentOf (slider));
    g.fillRoundedRectangle (valuePart, 2.0f);

    g.setColour (Palette::text);
    if (vertical)
        g.fillRoundedRectangle ({ track.getX() + half - 9.0f, sliderPos - 4.0f, 18.0f, 8.0f }, 2.0f);
    else
        g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ sliderPos, track.getY() + half }));
}

// Here pos is the proportion 0 to 1, which is mapped linearly onto the two angles in radians.
// There are three faces: the alternate knob painted by paintKnobFace, the heritage knob, and the
// default knob with a value arc.
void VHLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const bool bipolar = (bool) props.getWithDefault ("vh_bipolar", false);

    if (alternateStyle)
    {
        // Honoured in the alternate style only; in the default style the knob is still painted
        // here.
        if ((bool) props.getWithDefault ("vh_selfdraw", false))
            return;

        paintKnobFace (g, bipolar, {}, true,
                       shrunk (juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height), 2.0f),
                       pos, startAngle, endAngle, slider.isMouseOverOrDragging (false) ? 0.8f : 0.25f);
        return;
    }

    const juce::Rectangle<float> A ((float) x + 2.0f, (float) y + 2.0f, (float) juce::jmax (width - 4, 0),
                                    (float) juce::jmax (height - 4, 0));
    // The face is drawn in the largest square that fits, centred in the area, and nearly all sizes
    // below are fractions of its side s, so knobs keep their proportions at any size.
    const float s = juce::jmin (A.getWidth(), A.getHeight());
    const auto square = juce::Rectangle<float> (s, s).withCentre (A.getCentre());
    const auto c = square.getCentre();
    const float r = 0.5f * s;
    // For angles from -2.4 to 2.4 and pos = 0.75 this gives 1.2. The pointers and the end of the
    // value arc use this one angle.
    const float v = startAngle + pos * (endAngle - startAngle);
    const auto accent = accentOf (slider);

    // This face has no value arc, so vh_bipolar has no effect on it.
    if ((bool) props.getWithDefault ("vh_heritage", false))
    {
        g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x99));
        for (int i = 0; i <= 10; ++i)
        {
            const bool major = (i == 0 || i == 5 || i == 10);
            const float angle = startAngle + (float) i * (endAngle - startAngle) / 10.0f;
            g.drawLine (juce::Line<float> (pointOnCircle (c, (major ? 0.43f : 0.46f) * s, angle),
                                           pointOnCircle (c, r, angle)),
                        major ? 1.4f : 0.8f);
        }

        // The radii interlock. For s = 100 the ticks lie between 43 and 50, the body has o = 74
        // and radius 37, the ridges run from 29.6 to 37, and the cap has radius 29. Changing m or
        // N alone can make the ridges run under the cap or the body touch the ticks.
        const float m = 0.13f * s;
        const float o = juce::jmax (s - 2.0f * m, 0.0f);
        const auto t = square.getTopLeft() + juce::Point<float> (m, m);

        g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x47));
        const float shadow = juce::jmax (o + 4.0f, 0.0f);
        // The shadow is 4 pixels larger than the body and moved down by 0.045 s. It has to come
        // before the body, which covers all but its rim.
        g.fillEllipse (t.x - 2.0f, t.y + 0.045f * s - 2.0f, shadow, shadow);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3c41u), t.x, t.y,
                                                 juce::Colour (0xff050506u), t.x + o, t.y + o, false));
        g.fillEllipse (t.x, t.y, o, o);

        g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x0d));
        // The ridges stand at fixed angles and do not turn with the value; only the pointer line
        // and the accent dot move.
        for (int i = 0; i < 24; ++i)
        {
            const float angle = (float) i * juce::MathConstants<float>::twoPi / 24.0f;
            g.drawLine (juce::Line<float> (pointOnCircle (c, 0.4f * o, angle), pointOnCircle (c, 0.5f * o, angle)), 1.0f);
        }

        const float N = 0.08f * s;
        const float O = juce::jmax (o - 2.0f * N, 0.0f);
        const juce::Rectangle<float> cap (t.x + N, t.y + N, O, O);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2e33u), cap.getX(), cap.getY(),
                                                 juce::Colour (0xff0b0c0eu), cap.getRight(), cap.getBottom(), false));
        g.fillEllipse (cap);
        g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x1a));
        g.drawEllipse (cap, 1.0f);

        g.setColour (Palette::cream);
        g.drawLine (juce::Line<float> (pointOnCircle (c, 0.1f * O, v), pointOnCircle (c, 0.46f * O, v)), 2.2f);

        const auto dot = pointOnCircle (c, 0.47f * o, v);
        g.setColour (atAlpha (accent, (juce::uint8) 0x59));
        g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
        g.setColour (accent);
        g.fillEllipse (juce::Rectangle<float> (4.5f, 4.5f).withCentre (dot));
        return;
    }

    // The ring thickness u sets the whole layout. Its minimum of 3 keeps the arc readable on knobs
    // with a side below about 43 pixels.
    const float u = juce::jmax (0.07f * s, 3.0f);
    // Leaves room outside the ring for the wide glow: with s = 100, u is 7 and rt is 37.8, so the
    // glow stroke of 2.8 u reaches 47.6 and stays within the radius of 50.
    const float rt = r - 1.6f * u - 1.0f;

    g.setColour (atAlpha (Palette::text, (juce::uint8) 0x2e));
    for (int i = 0; i <= 20; ++i)
    {
        const float angle = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
        g.fillEllipse (juce::Rectangle<float> (1.6f, 1.6f).withCentre (pointOnCircle (c, rt + 1.25f * u, angle)));
    }

    g.setColour (juce::Colour (0xff23262du));
    strokeRound (g, arcPath (c, rt, startAngle, endAngle), u);

    // A bipolar knob starts its arc at the middle angle, so the arc is empty at pos = 0.5 and
    // grows either way. The smaller angle is passed first because the value may lie on either side
    // of the origin.
    const float origin = bipolar ? 0.5f * (startAngle + endAngle) : startAngle;
    const auto valueArc = arcPath (c, rt, juce::jmin (v, origin), juce::jmax (v, origin));
    const auto variant = partnerColour (accent);
    g.setGradientFill (juce::ColourGradient (withScaledAlpha (accent, 0.28f), square.getX(), square.getY(),
                                             withScaledAlpha (variant, 0.28f), square.getRight(), square.getBottom(), false));
    // The same arc is stroked twice: first wide and faint as a glow, then narrow at full strength
    // on top.
    strokeRound (g, valueArc, 2.8f * u);
    g.setGradientFill (juce::ColourGradient (accent, square.getX(), square.getY(),
                                             variant, square.getRight(), square.getBottom(), false));
    strokeRound (g, valueArc, u);

    g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0xe6));
    g.fillEllipse (juce::Rectangle<float> (0.9f * u, 0.9f * u).withCentre (pointOnCircle (c, rt, v)));

    // Keeps the body clear of the ring: for s = 100 the body radius is 30.2 and the ring's inner
    // edge is at 34.3. The body is painted after the arc and hides the glow that reaches further
    // in, down to 28.
    const float bf = 2.4f * u + 3.0f;
    const float bg = juce::jmax (s - 2.0f * bf, 0.0f);
    const juce::Rectangle<float> body (square.getX() + bf, square.getY() + bf, bg, bg);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30343cu), body.getX(), body.getY(),
                                             juce::Colour (0xff0c0d10u), body.getRight(), body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (atAlpha (juce::Colours::white, (juce::uint8) 0x14));
    g.drawEllipse (body.getX() + 1.0f, body.getY() + 1.0f, juce::jmax (bg - 2.0f, 0.0f), juce::jmax (bg - 2.0f, 0.0f), 1.0f);
    g.setColour (atAlpha (juce::Colours::black, (juce::uint8) 0x99));
    g.drawEllipse (body, 1.0f);

    g.setColour (Palette::text);
    g.drawLine (juce::Line<float> (pointOnCircle (c, 0.16f * bg, v), pointOnCircle (c, 0.44f * bg, v)), 2.2f);
}

// Lets the base class build the label and then restyles it; the slider that asked for it takes
// ownership. Colours set on the label itself take precedence over those of the look-and-feel, so
// the entries for slider text boxes in the colour table do not show through here.
juce::Label* VHLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (monoFont (11.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, Palette::text);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    return label;
}

} // namespace vh::ui
