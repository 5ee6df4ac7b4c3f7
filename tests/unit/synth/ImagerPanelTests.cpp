/*
 * Checks the stereo imager's panel and its correlation meter by painting the meter off screen and
 * reading back what was drawn. A fixture has the rig's module build the panel, played signals or
 * direct writes set what the meter shows, and a recording renderer lists the fills and glyphs of
 * one paint. The tests pick fills by exact colour and compare them with geometry worked out again
 * here, so a change to the meter's colours, insets or paint order has to be made here too.
 * Smoothing moves when a test calls the timer callback by hand, while the scope's zoom moves on
 * painting.
 */
#include "modules/synth/CorrMeter.h"
#include "modules/synth/ImagerPanel.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/synth/ImagerRig.h"
#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Toggle.h"
#include "ui/ToneKit.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A software renderer that also records the glyphs it draws and the rectangles and paths it fills.
class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit Recorder (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    struct Fill
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
        bool path;
    };
    // Positions compare as exact floats, so two glyph lists are equal only if both texts were laid
    // out with the same font size and the same rectangle arithmetic.
    struct Glyph
    {
        int number;
        float x, y;
        juce::String face;
        bool operator== (const Glyph& o) const { return number == o.number && x == o.x && y == o.y && face == o.face; }
    };

    using LowLevelGraphicsSoftwareRenderer::fillRect;
    // The fill calls below carry no colour of their own, so the last one set is kept here for them
    // to record.
    void setFill (const juce::FillType& fill) override
    {
        colour = fill.colour;
        LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }
    // Only this float overload records. The using-declaration keeps the base class's other
    // overloads visible, which this override would otherwise hide.
    void fillRect (const juce::Rectangle<float>& r) override
    {
        fills.push_back ({ r, colour, false });
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    // Stores the path's bounding box after the transform, so a rounded bar is measured by its
    // outer edges.
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        fills.push_back ({ p.getBoundsTransformed (t), colour, true });
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }
    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        glyphs.push_back ({ number, t.getTranslationX(), t.getTranslationY(), getFont().getTypefaceName() });
        LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    // Returns matches in paint order, which lets a test take the last one as the topmost. The
    // colour must match exactly, alpha included.
    std::vector<Fill> of (juce::Colour c, bool path) const
    {
        std::vector<Fill> out;
        for (const auto& f : fills)
            if (f.colour == c && f.path == path)
                out.push_back (f);
        return out;
    }
    std::vector<Glyph> inFace (const juce::String& face) const
    {
        std::vector<Glyph> out;
        for (const auto& g : glyphs)
            if (g.face == face)
                out.push_back (g);
        return out;
    }

    juce::Colour colour;
    std::vector<Fill> fills;
    std::vector<Glyph> glyphs;
};

// The key by which the scope's dots are found: withAlpha replaces the full alpha with 0x59, which
// is 89 of 255.
const juce::Colour dotColour = juce::Colour (0xff3fd0ffu).withAlpha ((juce::uint8) 0x59);

struct PaintedMeter
{
    juce::Image image;
    std::unique_ptr<Recorder> recorder;
};

// Calls paint directly on a cleared image, with no parent component involved. The size is set
// first because the layout follows it. A call is not neutral for the meter: it can move scopeZoom,
// so the number of calls matters to tests that read it.
PaintedMeter paintMeter (vh::CorrMeter& meter, int w, int h)
{
    meter.setSize (w, h);
    PaintedMeter p { juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()), nullptr };
    p.recorder = std::make_unique<Recorder> (p.image);
    juce::Graphics g (*p.recorder);
    meter.paint (g);
    return p;
}

// The glyphs the readout leaves for a text, for a meter of w x h.
std::vector<Recorder::Glyph> readoutGlyphs (const juce::String& text, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    Recorder r (image);
    juce::Graphics g (r);
    // Repeats the meter's own layout: 8 px inset at the sides, 5 at top and bottom, text in the
    // lower half. At 400 x 136 the content is 384 x 126, the scope takes a 126 px square and the
    // gap is 16, so the text starts at x 150 and is 242 wide at size 11. At 400 x 60 it starts at
    // 8 and is 384 wide at size 9.5.
    const float cw = (float) w - 16.0f, ch = (float) h - 10.0f, hh = 0.5f * ch;
    float x0 = 8.0f, aw = cw, size = 9.5f;
    if (ch > 90.0f)
    {
        const float s = std::min (cw, ch), gap = std::min (cw - s, 16.0f);
        x0 = s + 8.0f + gap;
        aw = cw - s - gap;
        size = 11.0f;
    }
    g.setFont (vh::ui::monoFont (size));
    g.drawText (text, juce::Rectangle<float> (x0, 5.0f + hh, aw, ch - hh), juce::Justification::centred, false);
    return r.glyphs;
}

// The context must be filled before createPanel is called. The rig is declared before the panel,
// so the panel is destroyed first, while the module and parameter tree it was built from still
// exist. The raw panel pointer is a view into the owned component.
struct PanelFixture
{
    PanelFixture()
    {
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff8c7bffu);
        made = rig.imager->createPanel (context);
        panel = dynamic_cast<vh::ImagerPanel*> (made.get());
    }

    // Needs a first row whose first component is a CorrMeter; RowsInOrder is the test that asserts
    // this.
    vh::CorrMeter& meter() { return *dynamic_cast<vh::CorrMeter*> (panel->rows[0].components[0]); }

    vh::test::ImagerRig rig;
    vh::ModuleUIContext context;
    std::unique_ptr<juce::Component> made;
    vh::ImagerPanel* panel = nullptr;
};
} // namespace

TEST (ImagerPanel, RowsInOrder)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f;
    ASSERT_NE (f.panel, nullptr);
    const auto& rows = f.panel->rows;
    // Asserted rather than expected, because the checks below index rows 0 to 3.
    ASSERT_EQ (rows.size(), 4u);

    EXPECT_EQ (rows[0].kind, 0);
    EXPECT_FLOAT_EQ (rows[0].weight, 0.36f);
    ASSERT_NE (dynamic_cast<vh::CorrMeter*> (rows[0].components[0]), nullptr);
    EXPECT_EQ (f.meter().getTimerInterval(), 33);
    EXPECT_EQ (&f.meter().module, f.rig.imager);

    struct KnobRow
    {
        size_t row;
        float weight;
        std::vector<std::pair<const char*, const char*>> knobs;
    };
    const KnobRow knobRows[] = {
        { 1, 1.0f, { { "img_wlo", "Low" }, { "img_wmid", "Mid" }, { "img_whi", "High" }, { "img_bal", "M/S" } } },
        { 3, 0.85f, { { "img_monof", "Below" }, { "img_x1", "Split 1" }, { "img_x2", "Split 2" } } },
    };
    for (const auto& k : knobRows)
    {
        const auto& row = rows[k.row];
        EXPECT_TRUE (row.knobRow);
        EXPECT_FLOAT_EQ (row.weight, k.weight);
        ASSERT_EQ (row.components.size(), k.knobs.size());
        for (size_t i = 0; i < k.knobs.size(); ++i)
        {
            auto* knob = dynamic_cast<vh::ui::Knob*> (row.components[i]);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->labelText, k.knobs[i].second);
            // substring (4) drops the "img_" that the rig's param() puts back, so "img_wlo" goes
            // in as "wlo". Equal range ends show the knob took its range from the parameter.
            EXPECT_EQ (knob->slider.getMaximum(), f.rig.param (juce::String (k.knobs[i].first).substring (4))->getNormalisableRange().end);
        }
    }

    EXPECT_EQ (rows[2].kind, 1);
    EXPECT_EQ (rows[2].fixedHeight, 24);
    auto* toggle = dynamic_cast<vh::ui::Toggle*> (rows[2].components[0]);
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->label, "Mono Bass");
    EXPECT_EQ (toggle->accent, f.context.accent);
    ASSERT_NE (toggle->param, nullptr);
    EXPECT_EQ (toggle->param->getParameterID(), "img_mono");

    const auto size = f.rig.imager->getPanelSize (false);
    f.made->setBounds (0, 0, size.x, size.y);
    vh::uitest::expectDrawsInsideBounds (*f.made, "imager panel");
}

// 720 x 360: a 94-px meter, bar across the width, no scope; 720 x 520: 136 px with the scope.
TEST (ImagerPanel, MeterLayoutFollowsItsHeight)
{
    struct Case
    {
        int panelHeight, meterHeight;
        bool scope;
    };
    for (const Case c : { Case { 360, 94, false }, Case { 520, 136, true } })
    {
        PanelFixture f;
        f.made->setBounds (0, 0, 720, c.panelHeight);
        auto& meter = f.meter();
        EXPECT_EQ (meter.getHeight(), c.meterHeight) << c.panelHeight;
        const int w = meter.getWidth();
        const auto painted = paintMeter (meter, w, meter.getHeight());
        EXPECT_EQ (painted.recorder->of (dotColour, false).size(), c.scope ? 512u : 0u) << c.panelHeight;

        // The track shares its colour with the scope's axes, so it is taken as the last match.
        const auto track = painted.recorder->of (juce::Colours::white.withAlpha ((juce::uint8) 0x14), true);
        ASSERT_EQ (track.size(), c.scope ? 4u : 1u);   // the scope's three axes come first
        const float cw = (float) w - 16.0f, ch = (float) c.meterHeight - 10.0f;
        // Takes the gap at its full 16 px, which holds in the scope case once the meter is at
        // least 158 px wide. Then x0 is 126 + 8 + 16 = 150, and the track starts at 166; without
        // the scope it starts at 24.
        const float x0 = c.scope ? std::min (cw, ch) + 8.0f + 16.0f : 8.0f;
        EXPECT_NEAR (track.back().bounds.getX(), x0 + 16.0f, 0.01f);
        EXPECT_NEAR (track.back().bounds.getRight(), w - 8.0f - 16.0f, 0.01f);
        EXPECT_NEAR (track.back().bounds.getHeight(), c.scope ? 10.0f : 6.0f, 0.01f);
    }
}

// The card is the stacked panels' card: outside the content the meter paints exactly it.
TEST (ImagerPanel, MeterCardIsTheToneCard)
{
    PanelFixture f;
    // One height for each layout: 60 leaves 50 px of content and no scope, 136 leaves 126 px and
    // has it.
    for (int h : { 60, 136 })
    {
        const auto painted = paintMeter (f.meter(), 300, h);
        juce::Image card (juce::Image::ARGB, 300, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (card);
            vh::toneui::paintCard (g, 300.0f, (float) h);
        }
        const juce::Image::BitmapData a (painted.image, juce::Image::BitmapData::readOnly), b (card, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 300; ++x)
                if ((y < 5 || y >= h - 5 || x < 8 || x >= 292) && a.getPixelColour (x, y) != b.getPixelColour (x, y))
                    ++differing;
        EXPECT_EQ (differing, 0) << h;
    }
}

TEST (ImagerPanel, SilenceReadsOneAndZeroWhileTheZoomClimbs)
{
    PanelFixture f;
    auto& meter = f.meter();
    f.rig.play (0.1, [] (int, int) { return 0.0f; });
    // Ticks alone must leave the zoom at 1, which the assertion below checks before the first
    // paint.
    for (int tick = 0; tick < 10; ++tick)
        meter.timerCallback();

    const auto mono = vh::ui::monoFont (10.0f).getTypefaceName();
    float lastZoom = meter.scopeZoom;
    ASSERT_EQ (lastZoom, 1.0f);
    for (int frame = 0; frame < 60; ++frame)
    {
        const auto painted = paintMeter (meter, 400, 136);
        EXPECT_GT (meter.scopeZoom, lastZoom);
        EXPECT_LT (meter.scopeZoom, 900.0f);
        lastZoom = meter.scopeZoom;
        if (frame == 0)
        {
            // A frame covers a tenth of the way to 900, so the first one lands on 90.9. At that
            // rate the distance left after 60 frames is 899 * 0.9^60, about 1.6, which is why the
            // last check allows 2.
            EXPECT_NEAR (meter.scopeZoom, 1.0f + (900.0f - 1.0f) * 0.1f, 1e-3f);
            EXPECT_TRUE (painted.recorder->inFace (mono) == readoutGlyphs ("CORRELATION 1.00    WIDTH 0%", 400, 136));
            // Every dot sits at the centre of the scope.
            const float gw = std::min (384.0f, 126.0f) - 8.0f, cx = 12.0f + gw / 2.0f, cy = 9.0f + (126.0f - 8.0f) / 2.0f;
            // The centre comes to (71, 68). It is the dot's top-left corner that lands there, not
            // its middle.
            for (const auto& dot : painted.recorder->of (dotColour, false))
                ASSERT_EQ (dot.bounds.getPosition(), juce::Point<float> (cx, cy));
        }
    }
    EXPECT_NEAR (lastZoom, 900.0f, 2.0f);

    // (A different text leaves different glyphs: the comparison can fail.)
    EXPECT_FALSE (readoutGlyphs ("CORRELATION 1.00    WIDTH 0%", 400, 136) == readoutGlyphs ("CORRELATION 1.00    WIDTH 1%", 400, 136));
    // Correlation is rounded to two places and width to a whole percent: 0.347 gives 35 and 0.344
    // gives 34.
    EXPECT_EQ (vh::CorrMeter::readoutText (0.5f, 0.347f), "CORRELATION 0.50    WIDTH 35%");
    EXPECT_EQ (vh::CorrMeter::readoutText (-0.456f, 0.344f), "CORRELATION -0.46    WIDTH 34%");

    // The shown values move a quarter of the way per tick.
    f.rig.imager->correlation.store (-1.0f);
    // No audio runs after this, so the stored readings stay as targets. Correlation goes from 1 to
    // 1 - 2 * 0.25 = 0.5 in one tick; after 80 more the remaining distance is far below what the
    // readout rounds to.
    f.rig.imager->width.store (0.347f);
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.shownCorrelation, 0.5f);
    EXPECT_FLOAT_EQ (meter.shownWidth, 0.347f * 0.25f);
    for (int tick = 0; tick < 80; ++tick)
        meter.timerCallback();
    const auto painted = paintMeter (meter, 400, 60);
    EXPECT_TRUE (painted.recorder->inFace (mono) == readoutGlyphs ("CORRELATION -1.00    WIDTH 35%", 400, 60));
}

TEST (ImagerPanel, BarFillColourAndExtent)
{
    struct Case
    {
        float correlation;
        juce::uint32 colour;
    };
    // The cases sit on both sides of the colour steps: 0.3 already has the first colour, 0.29 and
    // 0.1 have the fixture's accent, and -0.01 has the negative one.
    const Case cases[] = { { 0.3f, 0xff34d399u }, { 0.29f, 0xff8c7bffu }, { -0.01f, 0xffff3b30u }, { 1.0f, 0xff34d399u },
                           { -1.0f, 0xffff3b30u }, { 0.1f, 0xff8c7bffu } };
    PanelFixture f;
    auto& meter = f.meter();
    for (const auto& c : cases)
    {
        // Written directly to bypass the timer's smoothing, so the bar shows exactly this value.
        meter.shownCorrelation = c.correlation;
        const auto painted = paintMeter (meter, 400, 60);
        // Short layout: bar from x 24 to 376, centre 200.
        const auto fill = painted.recorder->of (juce::Colour (c.colour), true);
        ASSERT_EQ (fill.size(), 1u) << c.correlation;
        // Maps -1..1 onto the 352 px bar. 0.3 gives 24 + 1.3 * 176 = 252.8, so the fill runs from
        // 200 to 252.8; -1 gives 24, and the fill runs from 24 to 200. The fill grows from the
        // centre either way, hence the min and max below.
        const float v = 24.0f + (c.correlation + 1.0f) * 352.0f / 2.0f;
        EXPECT_NEAR (fill[0].bounds.getX(), std::min (v, 200.0f), 0.01f) << c.correlation;
        EXPECT_NEAR (fill[0].bounds.getRight(), std::max (v, 200.0f), 0.01f) << c.correlation;
        const auto marker = painted.recorder->of (juce::Colour (0xfff3f4f7u), false);
        ASSERT_EQ (marker.size(), 1u);
        EXPECT_NEAR (marker[0].bounds.getCentreX(), v, 0.01f);
        EXPECT_NEAR (marker[0].bounds.getHeight(), 12.0f, 0.01f);
    }
}

// Mono on the vertical axis, left-only on the diagonal through "L", opposed channels on the
// horizontal line through the centre.
TEST (ImagerPanel, ScopeDotsShowTheImage)
{
    struct Case
    {
        const char* name;
        std::function<float (int, int)> signal;
        std::function<bool (float dx, float dy)> onLine;
    };
    const Case cases[] = {
        { "mono", [] (int, int i) { return 0.5f * vh::test::sine (300.0, i); }, [] (float dx, float) { return std::abs (dx) < 1e-3f; } },
        { "left only", [] (int c, int i) { return c == 0 ? 0.5f * vh::test::sine (300.0, i) : 0.0f; },
          [] (float dx, float dy) { return std::abs (dx - dy) < 1e-3f; } },
        { "opposed", [] (int c, int i) { return (c == 0 ? 0.5f : -0.5f) * vh::test::sine (300.0, i); },
          [] (float, float dy) { return std::abs (dy) < 1e-3f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each signal, so neither the ring nor the zoom carries over from the
        // previous case.
        PanelFixture f;
        f.rig.play (0.1, c.signal);
        const auto painted = paintMeter (f.meter(), 400, 136);
        const float gw = 118.0f, cx = 12.0f + gw / 2.0f, cy = 9.0f + gw / 2.0f;
        const auto dots = painted.recorder->of (dotColour, false);
        ASSERT_EQ (dots.size(), 512u);
        // Dots collapsed onto the centre would satisfy all three line checks, so the widest offset
        // is tracked as well.
        float spread = 0.0f;
        for (const auto& dot : dots)
        {
            const float dx = dot.bounds.getX() - cx, dy = dot.bounds.getY() - cy;
            ASSERT_TRUE (c.onLine (dx, dy)) << dx << " " << dy;
            spread = std::max (spread, std::abs (dx) + std::abs (dy));
        }
        EXPECT_GT (spread, 5.0f);   // not all at the centre
    }
}

// The meter paints while the audio thread writes the ring and the readings (the scope ring and its
// index are atomics; ThreadSanitizer runs this test).
TEST (CorrMeterThreads, PaintsWhileAudioRuns)
{
    PanelFixture f;
    f.rig.set ("whi", 150.0f);
    f.rig.set ("mono", 1.0f);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // The sample counter runs on across blocks to keep both sines continuous. The block is
    // refilled each time because process works in place.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        int t = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i, ++t)
            {
                block.setSample (0, i, 0.5f * vh::test::sine (440.0, t));
                block.setSample (1, i, 0.3f * vh::test::sine (650.0, t));
            }
            f.rig.imager->process (block, vh::ProcessContext {});
            blocks.fetch_add (1);
        }
    });
    auto& meter = f.meter();
    // Runs until both 200 frames and 20 blocks are done, so a late start of the audio thread still
    // leaves painting and processing overlapped. Nothing in the loop may return early: destroying
    // a thread that has not been joined ends the program.
    for (int frame = 0; frame < 200 || blocks.load() < 20; ++frame)
    {
        meter.timerCallback();
        paintMeter (meter, 400, 136);
    }
    stop.store (true);
    audio.join();
    EXPECT_TRUE (std::isfinite (meter.scopeZoom));
    EXPECT_GT (meter.scopeZoom, 0.0f);
    EXPECT_TRUE (meter.shownCorrelation >= -1.0f && meter.shownCorrelation <= 1.0f);
}
