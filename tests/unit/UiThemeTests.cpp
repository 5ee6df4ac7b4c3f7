/*
 * Checks the drawing layer of the interface by rendering off screen and reading pixels back, along
 * with the plain rules for fonts, colours and value text. Painter functions run through paintInto
 * and whole components through the shared render helper; both start from a transparent image, so
 * painted pixels can be counted or two renderings compared. The editor style is one global flag
 * that takes effect while drawing, so tests that depend on it keep a StyleScope alive around their
 * rendering. Components that borrow a local look and feel detach it before the test ends.
 */
#include "UiTestUtil.h"

#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"
#include "ui/VHLookAndFeel.h"

using namespace vh;
using namespace vh::ui;
using vh::uitest::countDiffering;
using vh::uitest::countPainted;
using vh::uitest::sameImage;

namespace
{
// Runs the painter before returning, so callers may capture their locals by reference. The image
// starts transparent, which means that a pixel with any alpha was put there by the painter.
juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    painter (g);
    return image;
}
} // namespace

#if JUCE_LINUX
TEST (UiFonts, ResolveToRealDejaVuFaces)
{
    const struct { juce::Font font; const char* family; const char* style; } cases[] {
        { uiFont (false, 12.0f), "DejaVu Sans", "Book" },
        { uiFont (true, 12.0f), "DejaVu Sans", "Bold" },
        { uiFont (1, 9.0f), "DejaVu Sans", "Bold" },   // callers that pass a style flag
        { monoFont (11.0f), "DejaVu Sans Mono", "Book" },
    };

    for (const auto& c : cases)
    {
        // The resolved typeface is asked for its name, not the Font, which would just repeat the
        // name it was created with even if another face had been substituted.
        auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), juce::String (c.family));
        EXPECT_EQ (typeface->getStyle(), juce::String (c.style));
    }
}
#endif

TEST (UiFonts, InterfaceGlyphsAreActuallyDrawn)
{
    // JUCE 7 has no font fallback: a glyph the face lacks draws nothing at all.
    for (const auto* text : { u8"\u2713", u8"\u25be", u8"\u2013", u8"\u203a", u8"\u00b7", "SCAN" })
    {
        const auto image = paintInto (40, 30, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (uiFont (true, 20.0f));
            g.drawText (juce::String::fromUTF8 (text), 0, 0, 40, 30, juce::Justification::centred, false);
        });
        // The threshold is low because the middle dot covers few pixels even at this size; a
        // missing glyph leaves the count at 0.
        EXPECT_GT (countPainted (image, image.getBounds()), 3) << juce::String::fromUTF8 (text);
    }

    const auto digits = paintInto (60, 20, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (monoFont (11.0f));
        g.drawText ("-12.5 dB", 0, 0, 60, 20, juce::Justification::centred, false);
    });
    EXPECT_GT (countPainted (digits, digits.getBounds()), 20);
}

// The hue turns by a tenth of the circle, but the direction depends on the colour: blue goes up
// from 0.63 to 0.73, while red goes down from 0 and wraps round to 0.9.
TEST (UiPalette, PartnerColourTurnsHueAndBrightens)
{
    const auto blue = partnerColour (juce::Colour (0xff3d6bffu));
    EXPECT_NEAR (juce::Colour (0xff3d6bffu).getHue(), 0.63f, 0.01f);
    EXPECT_NEAR (blue.getHue(), 0.73f, 0.01f);
    EXPECT_EQ (blue.getAlpha(), 255);

    EXPECT_NEAR (partnerColour (juce::Colour (0xffff0000u)).getHue(), 0.9f, 0.01f);

    // A grey has no usable hue, so it must stay a pure grey and just become 5 % brighter: 128 /
    // 255 is about 0.502, which gives about 0.527.
    const auto grey = partnerColour (juce::Colour (0xff808080u));
    EXPECT_EQ (grey.getSaturation(), 0.0f);
    EXPECT_EQ (grey.getRed(), grey.getBlue());
    EXPECT_NEAR (grey.getBrightness(), 1.05f * (128.0f / 255.0f), 0.01f);

    // Alpha of a translucent accent is not carried over.
    EXPECT_EQ (partnerColour (juce::Colour (0x403d6bffu)).getAlpha(), 255);
}

TEST (UiPalette, AlphaRules)
{
    // An alpha outside 0..1 is clamped to the nearest end; inside it maps to 0..255, so 0.22 gives
    // 56.1 and is stored as 56.
    EXPECT_EQ (atAlpha (Palette::violet, 0.22f).getAlpha(), 56);
    EXPECT_EQ (atAlpha (Palette::violet, -0.5f).getAlpha(), 0);
    EXPECT_EQ (atAlpha (Palette::violet, 1.7f).getAlpha(), 255);
    // Here the factor multiplies the alpha the colour already has: 0x80 is 128, and half of that
    // is 64.
    EXPECT_EQ (withScaledAlpha (juce::Colour (0x80ffffffu), 0.5f).getAlpha(), 64);
    EXPECT_EQ (withScaledAlpha (juce::Colour (0xffffffffu), 0.35f).getAlpha(), 89);
    // The text form is eight hex digits with alpha first, the same form the look and feel test
    // below stores in "vh_accent".
    EXPECT_EQ (accentProperty (juce::Colour (0xff3d6bffu)), juce::String ("ff3d6bff"));
    EXPECT_EQ (textOnAccent (juce::Colour::fromFloatRGBA (1.0f, 0.82f, 0.0f, 1.0f)), Palette::ink);
    EXPECT_EQ (textOnAccent (juce::Colour (0xff3d6bffu)), juce::Colours::white);
}

TEST (UiPainters, ValueTextSplitsOffShortUnits)
{
    // The unit is split off without its space. Text stays whole, with an empty unit, when it has
    // no space, as in "4.0:1", or when something follows the unit, as in "10 ms 5".
    const struct { const char* text; const char* value; const char* unit; } cases[] {
        { "12.5 dB", "12.5", "dB" }, { "-3.0 dB", "-3.0", "dB" }, { "Off", "Off", "" }, { "4.0:1", "4.0:1", "" },
        { "1.2 kHz", "1.2", "kHz" }, { "10 ms 5", "10 ms 5", "" }, { "250 ms", "250", "ms" },
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop so that a unit left over from the previous row cannot reach a
        // row that expects none.
        juce::String value, unit;
        splitValueText (c.text, value, unit);
        EXPECT_EQ (value, juce::String (c.value)) << c.text;
        EXPECT_EQ (unit, juce::String (c.unit)) << c.text;
    }
}

TEST (UiPainters, KnobFaceDrawsItsPartsBySize)
{
    // Draws a square knob of the given side centred at (70, 70). The two angles span 1.5 pi, a
    // sweep of 270 degrees, so the default proportion of 0.5 lies at 2 pi, straight up.
    const auto face = [] (float side, const juce::String& text, float proportion = 0.5f, bool bipolar = false)
    {
        return paintInto (140, 140, [&] (juce::Graphics& g)
        {
            paintKnobFace (g, bipolar, text, true, juce::Rectangle<float> (side, side).withCentre ({ 70.0f, 70.0f }),
                           proportion, 1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, 0.5f);
        });
    };
    const auto centreAlpha = [] (const juce::Image& image) { return image.getPixelAt (70, 70).getAlpha(); };

    EXPECT_EQ (countPainted (face (7.9f, {}), { 0, 0, 140, 140 }), 0);   // below 8: nothing
    EXPECT_LT (centreAlpha (face (30.0f, {})), 128);                      // rb < 4: no body, only the halo
    EXPECT_EQ (centreAlpha (face (60.0f, {})), 255);                      // body

    // rb = 13 exactly (side 50): no text; side 120 (rb about 34): the number and its unit.
    EXPECT_TRUE (sameImage (face (50.0f, "12.5 dB"), face (50.0f, {})));
    // The first comparison shows that text is drawn at this size; the second differs by the unit
    // alone, so it fails if just the number appears.
    EXPECT_FALSE (sameImage (face (120.0f, "12.5 dB"), face (120.0f, {})));
    EXPECT_FALSE (sameImage (face (120.0f, "12.5 dB"), face (120.0f, "12.5")));   // unit drawn below

    // Proportions outside 0..1 draw as the ends; a bipolar knob at its centre draws no value arc.
    EXPECT_TRUE (sameImage (face (100.0f, {}, -0.5f), face (100.0f, {}, 0.0f)));
    EXPECT_TRUE (sameImage (face (100.0f, {}, 1.7f), face (100.0f, {}, 1.0f)));
    EXPECT_FALSE (sameImage (face (100.0f, {}, 0.5f, true), face (100.0f, {}, 0.6f, true)));
}

TEST (UiPainters, GlowIntensityIsClampedAndAlternatePanelIgnoresHeritage)
{
    juce::Path curve;
    curve.startNewSubPath (10.0f, 40.0f);
    curve.quadraticTo (50.0f, 0.0f, 90.0f, 40.0f);
    const auto glow = [&] (float intensity)
    {
        return paintInto (100, 50, [&] (juce::Graphics& g) { strokeGlow (g, curve, { 0, 0, 100, 50 }, 2.0f, intensity); });
    };
    // Exact equality is the test for clamping: 2 must give the very picture of 1, and -1 that of
    // 0. The third check proves that intensity has an effect at all, without which the first two
    // would mean nothing.
    EXPECT_TRUE (sameImage (glow (2.0f), glow (1.0f)));
    EXPECT_TRUE (sameImage (glow (-1.0f), glow (0.0f)));
    EXPECT_FALSE (sameImage (glow (1.0f), glow (0.0f)));

    const auto panel = [] (bool heritage)
    {
        return paintInto (120, 80, [&] (juce::Graphics& g) { paintPanel (g, heritage, juce::Colour (0xffff8800u), { 0, 0, 120, 80 }, 8.0f); });
    };
    {
        // The inner block ends this scope before the normal style is set, and panel picks up
        // whichever style is in force when it is called.
        vh::uitest::StyleScope alternate (true);
        EXPECT_TRUE (sameImage (panel (true), panel (false)));
    }
    vh::uitest::StyleScope normal (false);
    EXPECT_FALSE (sameImage (panel (true), panel (false)));
}

TEST (UiLookAndFeel, ButtonAccentAndCornerRadius)
{
    vh::uitest::StyleScope normal (false);
    // Below a height of 30 the ends are fully round, with radius (height - 1) / 2: 20 gives 9.5
    // and 29 gives 14. At 30 the radius drops to 9.
    EXPECT_FLOAT_EQ (VHLookAndFeel::buttonCornerRadius (20), 9.5f);
    EXPECT_FLOAT_EQ (VHLookAndFeel::buttonCornerRadius (29), 14.0f);
    EXPECT_FLOAT_EQ (VHLookAndFeel::buttonCornerRadius (30), 9.0f);

    VHLookAndFeel lf;
    juce::TextButton button ("X");
    EXPECT_EQ (lf.accentOf (button), juce::Colour (0xff3d6bffu));
    button.getProperties().set ("vh_accent", "ff00ff00");
    EXPECT_EQ (lf.accentOf (button), juce::Colour (0xff00ff00u));

    // An "on" button is filled in its accent: the middle of a green button is green.
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 80, 28);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = vh::uitest::render (button, 1.0f, 0);
    // This point lies left of and above the centred "X", so it samples the fill and not the label.
    const auto mid = image.getPixelAt (20, 6);
    EXPECT_GT (mid.getGreen(), 150);
    EXPECT_LT (mid.getRed(), 120);
    button.setLookAndFeel (nullptr);
}

TEST (UiLookAndFeel, HeroButtonProgressDarkensTheUnfinishedPart)
{
    vh::uitest::StyleScope alternate (true);
    VHLookAndFeel lf;
    juce::TextButton hero ("SCAN");
    hero.setLookAndFeel (&lf);
    hero.setBounds (0, 0, 186, 58);
    hero.getProperties().set ("vh_hero", true);
    hero.getProperties().set ("vh_phase", 0.0);

    // Sums the brightness of a fixed 70 x 38 pixel area. The phase stays at 0 between calls, so a
    // change in the sum comes from the progress. Each call sets the progress before it renders, so
    // the order in which a macro evaluates its arguments does not matter.
    const auto brightness = [&] (double progress)
    {
        hero.getProperties().set ("vh_progress", progress);
        const auto image = vh::uitest::render (hero, 1.0f, 0);
        double sum = 0.0;
        for (int y = 10; y < 48; ++y)
            for (int x = 100; x < 170; ++x)   // right part of the inner area, away from the stripe at phase 0
                sum += image.getPixelAt (x, y).getPerceivedBrightness();
        return sum;
    };

    EXPECT_LT (brightness (0.0), 0.9 * brightness (1.0));
    // A progress of -1 darkens nothing, so it must match full progress within 0.1 %.
    EXPECT_NEAR (brightness (1.0), brightness (-1.0), 1.0e-3 * brightness (-1.0));

    // A hero narrower than its glow margin still draws its glow without failing.
    hero.setBounds (0, 0, 12, 58);
    EXPECT_GT (countPainted (vh::uitest::render (hero, 1.0f, 0), { 0, 0, 12, 58 }), 0);
    hero.setLookAndFeel (nullptr);
}

TEST (UiLookAndFeel, SelfDrawnRotarySliderLeavesItsAreaAlone)
{
    VHLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setBounds (0, 0, 80, 80);

    {
        vh::uitest::StyleScope alternate (true);
        slider.getProperties().set ("vh_selfdraw", true);
        EXPECT_EQ (countPainted (vh::uitest::render (slider, 1.0f, 0), { 0, 0, 80, 80 }), 0);
        // Drawing the same slider again without the property shows that the blank picture came
        // from "vh_selfdraw" and not from a slider that had nothing to draw.
        slider.getProperties().remove ("vh_selfdraw");
        EXPECT_GT (countPainted (vh::uitest::render (slider, 1.0f, 0), { 0, 0, 80, 80 }), 100);
    }

    vh::uitest::StyleScope normal (false);
    for (bool heritage : { false, true })
    {
        slider.getProperties().set ("vh_heritage", heritage);
        vh::uitest::expectDrawsInsideBounds (slider, heritage ? "heritage knob" : "modern knob");
    }
    // The slider refers to the look and feel without owning it, so it is detached while lf still
    // exists.
    slider.setLookAndFeel (nullptr);
}
