/*
 * Checks the Air panel's rows and controls, and what its response curve paints, without opening a
 * window. AirPanelFixture builds the module with its parameter tree and creates the panel from it.
 * paintCurve then has the curve draw into a RecordingContext, which keeps the glyphs and filled
 * paths. The tests compare these records with glyphs drawn by readoutGlyphs or with positions
 * worked out by hand. Settings have to be stored before paintCurve is called, since each call
 * records a single painting.
 */
#include "core/VHProcessor.h"
#include "modules/vocal_extra/AirBand.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/vocal_extra/AirExciterRig.h"
#include "ui/ChoiceBar.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/StackPanel.h"

#include <cmath>

namespace
{
// A software renderer that also records what was asked of it: every glyph (with its face and
// place) and the bounds and colour of every filled path.
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    struct Glyph
    {
        int number;
        float x, y;
        juce::String face;
        // Positions are compared exactly, so both texts must be laid out with the same font size
        // and box. The face is part of the comparison because a glyph number has meaning only
        // within its own typeface.
        bool operator== (const Glyph& o) const { return number == o.number && x == o.x && y == o.y && face == o.face; }
    };
    struct FilledPath
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
    };

    void setFill (const juce::FillType& fill) override
    {
        // fillPath is not told the colour, so the latest fill is remembered here for the paths
        // that follow.
        colour = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // Recorded with the transform applied, so the bounds are where the path lands and not
        // where it was built.
        paths.push_back ({ path.getBoundsTransformed (t), colour });
        LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        // The translation of the transform is the glyph's position; the face is read from the font
        // set at this moment.
        glyphs.push_back ({ number, t.getTranslationX(), t.getTranslationY(), getFont().getTypefaceName() });
        LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    std::vector<Glyph> glyphs;
    std::vector<FilledPath> paths;
    juce::Colour colour;
};

struct AirPanelFixture
{
    // The processor is only pointed to, not owned, so it has to outlive the fixture. Tests that
    // don't care about the sample rate leave it null.
    explicit AirPanelFixture (vh::VHProcessor* processor = nullptr)
    {
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff3d6bffu);
        context.processor = processor;
        made = rig.module->createPanel (context);
        panel = dynamic_cast<vh::toneui::StackPanel*> (made.get());
    }

    // Relies on the panel having a first row with a component in it; the curve is that component.
    juce::Component& curve() { return *panel->rows[0].components[0]; }

    // Paints the curve at w x h and returns what it drew.
    std::unique_ptr<RecordingContext> paintCurve (int w, int h)
    {
        curve().setSize (w, h);
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        auto recorder = std::make_unique<RecordingContext> (image);
        juce::Graphics g (*recorder);
        // Calling paint directly draws this component alone, so no child or parent adds to the
        // record.
        curve().paint (g);
        return recorder;
    }

    // Members are destroyed in reverse order, so the panel goes before the parameter tree it was
    // given. Keep rig declared above made.
    vh::test::ToneRig<vh::AirBand> rig { "air", "Air" };
    vh::ModuleUIContext context;
    std::unique_ptr<juce::Component> made;
    vh::toneui::StackPanel* panel = nullptr;
    juce::Image image;
};

// The glyphs a text drawn as the readout is drawn would leave.
std::vector<RecordingContext::Glyph> readoutGlyphs (const juce::String& text, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    RecordingContext recorder (image);
    juce::Graphics g (recorder);
    // The plot is inset by 6 pixels on every side, so 400 x 120 leaves 388 x 108.
    const float pw = (float) w - 12.0f, ph = (float) h - 12.0f;
    // The font grows with the plot height from 60 to 180 pixels. A height of 108 gives k = 0.4 and
    // a font size of 10.7.
    const float k = juce::jlimit (0.0f, 1.0f, (ph - 60.0f) / 120.0f);
    g.setFont (vh::ui::uiFont (true, 9.5f + 3.0f * k));
    g.drawText (text, juce::Rectangle<float> (10.0f, 10.0f, pw - 8.0f, ph - 8.0f), juce::Justification::topLeft, true);
    return recorder.glyphs;
}

// Separates the readout from the frequency labels, which use different faces. The drawing order is
// kept, because the lists are compared element by element.
std::vector<RecordingContext::Glyph> inFace (const std::vector<RecordingContext::Glyph>& all, const juce::String& face)
{
    std::vector<RecordingContext::Glyph> out;
    for (const auto& glyph : all)
        if (glyph.face == face)
            out.push_back (glyph);
    return out;
}
} // namespace

TEST (AirPanel, CurveChoiceBarAndKnob)
{
    vh::uitest::StyleScope style (false);
    AirPanelFixture f;
    ASSERT_NE (f.panel, nullptr);
    ASSERT_EQ (f.panel->rows.size(), 3u);

    EXPECT_EQ (f.panel->rows[0].kind, 0);
    EXPECT_FLOAT_EQ (f.panel->rows[0].weight, 0.55f);
    auto* timer = dynamic_cast<juce::Timer*> (&f.curve());
    ASSERT_NE (timer, nullptr);
    // A stopped timer reports 0, so 50 ms also shows that the curve's timer runs from creation,
    // before the panel is ever shown.
    EXPECT_EQ (timer->getTimerInterval(), 50);

    const auto& choiceRow = f.panel->rows[1];
    EXPECT_EQ (choiceRow.kind, 1);
    EXPECT_EQ (choiceRow.fixedHeight, 24);
    auto* bar = dynamic_cast<vh::ui::ChoiceBar*> (choiceRow.components[0]);
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->param, nullptr);
    EXPECT_EQ (bar->param->getParameterID(), "air_freq");
    EXPECT_TRUE (bar->label.isEmpty());
    EXPECT_EQ (bar->accent, f.context.accent);

    const auto& knobRow = f.panel->rows[2];
    EXPECT_FLOAT_EQ (knobRow.weight, 0.6f);
    ASSERT_EQ (knobRow.components.size(), 1u);
    auto* knob = dynamic_cast<vh::ui::Knob*> (knobRow.components[0]);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->labelText, "Air");
    // The top of the gain parameter's range, 15 dB, as seen through the slider.
    EXPECT_EQ (knob->slider.getMaximum(), 15.0);

    const auto size = f.rig.module->getPanelSize (true);
    f.made->setBounds (0, 0, size.x, size.y);
    vh::uitest::expectDrawsInsideBounds (*f.made, "air panel");
}

TEST (AirPanel, ReadoutFollowsTheSettings)
{
    struct Case
    {
        float choice, gain;
        const char* text;
    };
    // Below 10 kHz the frequency has one decimal, from 10 kHz up it has none, and a gain of zero
    // still carries its plus sign. 7.25 is exact in binary and so a true tie; it is expected as
    // 7.2, not 7.3.
    const Case cases[] = { { 2.0f, 0.0f, "AIR  +0.0 dB  @ 10 kHz" }, { 0.0f, 3.5f, "AIR  +3.5 dB  @ 2.5 kHz" },
                           { 1.0f, 15.0f, "AIR  +15.0 dB  @ 5.0 kHz" }, { 3.0f, 0.1f, "AIR  +0.1 dB  @ 20 kHz" },
                           { 4.0f, 7.25f, "AIR  +7.2 dB  @ 40 kHz" } };
    const auto face = vh::ui::uiFont (true, 10.0f).getTypefaceName();
    for (const auto& c : cases)
    {
        AirPanelFixture f;
        if (! (c.choice == 2.0f && c.gain == 0.0f))   // the first case is the defaults, untouched
        {
            f.rig.set ("freq", c.choice);
            f.rig.set ("gain", c.gain);
        }
        const auto drawn = inFace (f.paintCurve (400, 120)->glyphs, face);
        const auto expected = readoutGlyphs (c.text, 400, 120);
        // Two empty lists would compare equal, so the expected text must have left some glyphs.
        ASSERT_FALSE (expected.empty());
        EXPECT_TRUE (drawn == expected) << c.text;
    }
    // (A different text would leave different glyphs: the comparison can fail.)
    EXPECT_FALSE (readoutGlyphs ("AIR  +0.0 dB  @ 10 kHz", 400, 120) == readoutGlyphs ("AIR  +0.0 dB  @ 10.0 kHz", 400, 120));
}

// The response is drawn up to 0.49 of the rate, at most 22 kHz, on a 500 Hz..22 kHz axis.
TEST (AirPanel, CurveEndsAtTheRatesLimit)
{
    struct Case
    {
        double rate;
        double lastHz;
    };
    // 0.49 x 44100 is 21609, below the 22 kHz cap; 0.49 x 48000 is 23520, so the cap applies. A
    // rate of 0 stands for a processor without a rate yet and must draw the full range.
    const Case cases[] = { { 44100.0, 21609.0 }, { 48000.0, 22000.0 }, { 96000.0, 22000.0 }, { 0.0, 22000.0 } };
    for (const auto& c : cases)
    {
        // Declared before the fixture, so it is still alive when the panel is destroyed.
        vh::VHProcessor processor;
        processor.sampleRate = c.rate;
        AirPanelFixture f (&processor);
        f.rig.set ("gain", 12.0f);
        const auto recorded = f.paintCurve (400, 120);
        // The fill under the curve is picked out from the other paths by this exact colour and
        // alpha.
        const juce::Colour fillColour = juce::Colour (0xffbfd6ffu).withAlpha ((juce::uint8) 0x1f);
        const RecordingContext::FilledPath* fill = nullptr;
        for (const auto& p : recorded->paths)
            if (p.colour == fillColour)
                fill = &p;
        ASSERT_NE (fill, nullptr) << c.rate;
        // The axis is logarithmic, 388 pixels wide from x = 6, and 44 is 22000 / 500. 22 kHz lands
        // at 394 and 21609 Hz at about 392.16, far enough apart for the 0.01 tolerance to tell
        // them.
        const double expectedRight = 6.0 + 388.0 * std::log (c.lastHz / 500.0) / std::log (44.0);
        EXPECT_NEAR (fill->bounds.getRight(), expectedRight, 0.01) << c.rate;
        EXPECT_NEAR (fill->bounds.getX(), 6.0, 0.01);
        EXPECT_NEAR (fill->bounds.getBottom(), 114.0, 0.01);   // closed along h - 6
    }
}

TEST (AirPanel, FrequencyLabelsOnlyAbove108Pixels)
{
    const auto mono = vh::ui::monoFont (10.0f).getTypefaceName();
    const auto ui = vh::ui::uiFont (true, 10.0f).getTypefaceName();
    // If both fonts had the same face, the filter below would count the readout's glyphs as
    // labels.
    ASSERT_NE (mono, ui);
    // 108 and 109 sit on either side of the limit, so a change from > to >= would show.
    for (int h : { 60, 108, 109, 200 })
    {
        AirPanelFixture f;
        const auto labels = inFace (f.paintCurve (400, h)->glyphs, mono);
        // "1k", "2k", "5k", "10k", "20k": 12 glyphs
        EXPECT_EQ (labels.size(), h > 108 ? 12u : 0u) << h;
    }
}
