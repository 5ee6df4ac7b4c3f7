/*
 * Builds the resonance suppressor's real panel on a hosted module and checks it without a window
 * or a running message loop. A fixture owns the module, its parameters and the panel; tests move
 * parameters or push audio through the module, then read component bounds, texts, curves or
 * rendered pixels. Mouse and timer callbacks are called directly, so each test decides when the
 * display reacts. The cases run from layout and parameter binding through latency and delta texts
 * to the range handles and the spectrum curves.
 */
#include "modules/vocal/ResonancePanel.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "tests/unit/UiTestUtil.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <cmath>

using vh::ResonanceDisplay;
using vh::ResonancePanel;
using vh::ResonanceSuppressor;
using R = juce::Rectangle<int>;

namespace
{
// Holds one hosted module with its panel, in the full or the compact form. The members' order
// matters: they are destroyed in reverse, so the panel goes first, while the parameters and the
// module it is attached to still exist.
struct PanelFixture
{
    explicit PanelFixture (bool compact) : hosted (std::make_unique<ResonanceSuppressor> (60.0f))
    {
        // The context must be filled in before createPanel(), which receives it and builds the
        // controls from it.
        context.state = &hosted.tree->state;
        context.accent = juce::Colour (0xffb45cffu);
        context.compact = compact;
        // Takes over the panel the module creates. The cast gives null if the module returns
        // another type, which is why tests assert on the pointer before using it.
        panel.reset (dynamic_cast<ResonancePanel*> (hosted.module->createPanel (context).release()));
        const auto size = hosted.module->getPanelSize (compact);
        // Setting the bounds runs the panel's layout, so the tests can read the children's
        // positions straight away.
        if (panel != nullptr)
            panel->setBounds (0, 0, size.x, size.y);
    }

    // Reads the value in the parameter's own units, such as Hz, not as the normalised 0 to 1 a
    // host uses. "lowfreq" becomes the id "res_lowfreq".
    float value (const char* key) { return hosted.tree->state.getRawParameterValue (vh::paramId ("res", key))->load(); }
    juce::RangedAudioParameter& param (const char* key) { return *hosted.tree->state.getParameter (vh::paramId ("res", key)); }

    vh::test::HostedModule<ResonanceSuppressor> hosted;
    vh::ModuleUIContext context;
    std::unique_ptr<ResonancePanel> panel;
};

// Makes an event in the display's own coordinates, with the display as both target and source. The
// height is fixed at 100 because the tests vary x alone.
juce::MouseEvent mouseAt (ResonanceDisplay& d, float x)
{
    const juce::Point<float> at (x, 100.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &d, &d, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}

// Counts the change gestures a host would see on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    // Unregisters before the counter goes away. A counter must therefore be destroyed before the
    // fixture that owns its parameter, which declaring it after the fixture ensures.
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // the member.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    juce::AudioProcessorParameter& param;
    int begun = 0, ended = 0;
};

// Painted rows of one pixel column in [top, bottom) of an image rendered without margin.
int paintedInColumn (const juce::Image& image, int x, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (FirnelPanelLayout, FullFormAt956By470)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (false);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    EXPECT_EQ (f.hosted.module->getPanelSize (false), juce::Point<int> (956, 470));
    EXPECT_EQ (f.hosted.module->getPanelSize (true), juce::Point<int> (300, 230));

    // The small knobs share the space right of the separator: 222 + 6 x 121 ends at 948 and 222 +
    // 5 x 145 at 947, close to the display's right edge at 950.
    const std::pair<juce::Component*, R> expected[] = {
        { p.modeBar.get(), R (6, 5, 170, 30) },
        { p.latencyBar.get(), R (192, 5, 170, 30) },
        { p.stereoBar.get(), R (378, 5, 220, 30) },
        { p.deltaToggle.get(), R (700, 6, 110, 28) },
        { p.sidechainToggle.get(), R (820, 6, 130, 28) },
        { p.display.get(), R (6, 44, 944, 240) },
        { p.depth.get(), R (6, 294, 200, 172) },
        // Six knobs 121 px wide from x 222, then five 145 px wide.
        { p.sharpness.get(), R (222, 296, 121, 82) },
        { p.selectivity.get(), R (343, 296, 121, 82) },
        { p.tilt.get(), R (464, 296, 121, 82) },
        { p.mix.get(), R (585, 296, 121, 82) },
        { p.attack.get(), R (706, 296, 121, 82) },
        { p.release.get(), R (827, 296, 121, 82) },
        { p.lowFreq.get(), R (222, 382, 145, 82) },
        { p.highFreq.get(), R (367, 382, 145, 82) },
        { p.protect.get(), R (512, 382, 145, 82) },
        { p.protectLow.get(), R (657, 382, 145, 82) },
        { p.protectHigh.get(), R (802, 382, 145, 82) },
    };
    for (const auto& [component, bounds] : expected)
    {
        ASSERT_NE (component, nullptr) << bounds.toString();
        EXPECT_EQ (component->getBounds(), bounds);
        EXPECT_TRUE (component->isVisible()) << bounds.toString();
        EXPECT_EQ (component->getParentComponent(), &p);
    }
    // One display, three bars, two toggles and twelve knobs make 18, so an extra child would fail
    // even if it overlapped nothing.
    EXPECT_EQ (p.getNumChildComponents(), 18);

    // The separator: one column at x 214, from 18 px below the display to 10 px above the bottom.
    juce::Image own (juce::Image::ARGB, 956, 470, true, juce::SoftwareImageType());
    {
        juce::Graphics g (own);
        // paint() draws the panel's own content without its children, so pixels found in the image
        // belong to the panel itself.
        p.paint (g);
    }
    // The display ends at 44 + 240 = 284, so the line starts at 302 and stops at 460. The full
    // column and that range have the same count, which proves that nothing is painted above or
    // below the line.
    EXPECT_EQ (paintedInColumn (own, 214, 0, 470), 460 - 302);
    EXPECT_EQ (paintedInColumn (own, 214, 302, 460), 460 - 302);
    // Empty neighbours on both sides show that the line is one pixel wide and sits on the pixel
    // grid.
    EXPECT_EQ (paintedInColumn (own, 213, 0, 470) + paintedInColumn (own, 215, 0, 470), 0);
    const auto line = own.getPixelAt (214, 380);   // premultiplied in the image: allow its rounding
    EXPECT_EQ (line.getAlpha(), 0x99);
    EXPECT_NEAR (line.getRed(), 0x30, 2);
    EXPECT_NEAR (line.getBlue(), 0x3b, 2);
    vh::uitest::expectDrawsInsideBounds (p, "resonance panel");
}

// Every control reaches its own parameter: moving the parameter moves the control.
TEST (FirnelPanelLayout, ControlsAreBoundWithTheirLabelsAndStyles)
{
    PanelFixture f (false);
    auto& p = *f.panel;
    struct KnobCase { vh::ui::Knob* knob; const char* key; const char* label; float value; };
    const KnobCase knobs[] = {
        { p.depth.get(), "depth", "Depth", 33.0f },            { p.sharpness.get(), "sharpness", "Sharpness", 71.0f },
        { p.selectivity.get(), "selectivity", "Selectivity", 12.0f }, { p.mix.get(), "mix", "Mix", 44.0f },
        { p.attack.get(), "attack", "Attack", 20.0f },         { p.release.get(), "release", "Release", 300.0f },
        { p.tilt.get(), "tilt", "Tilt", -2.5f },               { p.lowFreq.get(), "lowfreq", "Range Low", 450.0f },
        { p.highFreq.get(), "highfreq", "Range High", 9000.0f }, { p.protect.get(), "protect", "Protect", 40.0f },
        { p.protectLow.get(), "protlo", "Protect Low", 700.0f }, { p.protectHigh.get(), "prothi", "Protect High", 5000.0f },
    };
    for (const auto& c : knobs)
    {
        // The value goes in through the parameter, and the slider is read afterwards. A knob
        // attached to the wrong id would keep its old value and fail.
        f.hosted.set (c.key, c.value);
        EXPECT_EQ (c.knob->labelText, c.label);
        EXPECT_NEAR (c.knob->slider.getValue(), c.value, 0.01) << c.key;
        // Depth is the one large knob in the full form.
        EXPECT_EQ (c.knob->compact, c.knob != p.depth.get()) << c.key;
        EXPECT_FALSE (c.knob->heritage) << c.key;
    }
    for (auto [bar, key] : { std::pair { p.modeBar.get(), "mode" }, std::pair { p.latencyBar.get(), "latency" },
                             std::pair { p.stereoBar.get(), "stereo" } })
    {
        // Stops the test here if a bar has no parameter, because the next line dereferences it.
        ASSERT_NE (bar->param, nullptr) << key;
        EXPECT_EQ (bar->param->getParameterID(), vh::paramId ("res", key));
        EXPECT_TRUE (bar->label.isEmpty());
    }
    // Compares addresses, so the toggle must hold this module's own parameter and not merely one
    // with the same name.
    EXPECT_EQ (p.deltaToggle->param, &f.param ("delta"));
    EXPECT_EQ (p.deltaToggle->label, "Delta");
    EXPECT_EQ (p.sidechainToggle->param, &f.param ("sc"));
    EXPECT_EQ (p.sidechainToggle->label, "Sidechain");
    ASSERT_NE (p.watcher, nullptr);
    // The panel watches the latency parameter alone.
    EXPECT_EQ (p.watcher->ids, juce::StringArray ("res_latency"));
    EXPECT_TRUE (p.display->isTimerRunning());
    // About 30 updates a second.
    EXPECT_EQ (p.display->getTimerInterval(), 33);
}

TEST (FirnelPanelLayout, CompactKeepsTheDisplayOverFourKnobsWithoutGridOrTexts)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (true);
    ASSERT_NE (f.panel, nullptr);
    auto& p = *f.panel;
    // The four knobs are 73 px wide and fill the width of the display: 4 + 4 x 73 = 296, the same
    // right edge as 4 + 292.
    const std::pair<juce::Component*, R> expected[] = {
        { p.display.get(), R (4, 2, 292, 105) },
        { p.depth.get(), R (4, 111, 73, 117) },
        { p.sharpness.get(), R (77, 111, 73, 117) },
        { p.selectivity.get(), R (150, 111, 73, 117) },
        { p.mix.get(), R (223, 111, 73, 117) },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds);
    EXPECT_EQ (p.getNumChildComponents(), 5);
    EXPECT_TRUE (p.depth->compact);
    // The controls left out of the compact form are not created at all, rather than hidden. Panel
    // code that touches them has to allow for null in this form.
    for (const auto* k : { p.attack.get(), p.release.get(), p.tilt.get(), p.lowFreq.get(), p.highFreq.get(), p.protect.get(),
                           p.protectLow.get(), p.protectHigh.get() })
        EXPECT_EQ (k, nullptr);
    EXPECT_EQ (p.modeBar, nullptr);
    EXPECT_EQ (p.deltaToggle, nullptr);

    // The compact plot is (6, 5, w - 12, h - 10); no grid line at 1 kHz and no delta text.
    auto& d = *p.display;
    EXPECT_EQ (d.plotArea(), juce::Rectangle<float> (6.0f, 5.0f, 280.0f, 95.0f));
    // Rendered before delta is switched on, to serve as the reference for the comparison below.
    const auto before = vh::uitest::render (d, 1.0f, 0);
    const int x1k = (int) d.xOf (1000.0f);
    // The second pixel, 3 px to the right, supplies the background colour. A grid line at 1 kHz
    // would make the two differ.
    const auto a = before.getPixelAt (x1k, 50), b = before.getPixelAt (x1k + 3, 50);
    EXPECT_LT (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()), 6);
    f.hosted.set ("delta", 1.0f);
    EXPECT_TRUE (vh::uitest::sameImage (before, vh::uitest::render (d, 1.0f, 0)));

    // The full form draws the line there (the same test, which shows it would see one).
    PanelFixture full (false);
    auto& fd = *full.panel->display;
    const auto image = vh::uitest::render (fd, 1.0f, 0);
    const int fx = (int) fd.xOf (1000.0f);
    const auto c = image.getPixelAt (fx, 120), e = image.getPixelAt (fx + 3, 120);
    EXPECT_GT (std::abs (c.getRed() - e.getRed()) + std::abs (c.getGreen() - e.getGreen()) + std::abs (c.getBlue() - e.getBlue()), 20);
}

TEST (FirnelDisplayTexts, LatencyAt48kHzFollowsTheStageThatPlays)
{
    PanelFixture f (false);
    auto& d = *f.panel->display;
    f.hosted.module->prepare (48000.0, 512, 2);
    // 42.7 ms is 2048 samples at 48 kHz, and the 10.7 ms further down is 512.
    EXPECT_EQ (d.latencyText(), "latency 42.7 ms");
    EXPECT_EQ (d.readoutText(), "avg -0.0 dB   peak -0.0 dB");

    // "Low" takes over once the fade has run: the next paint reads it.
    f.hosted.set ("latency", 1.0f);
    // Changing the parameter does not change the text by itself. The display reports the stage
    // that is playing, and that changes while audio is processed.
    EXPECT_EQ (d.latencyText(), "latency 42.7 ms");
    // 4096 samples in blocks of 512 give the fade eight blocks to finish. Silence is enough, since
    // the switch does not depend on the signal.
    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    f.hosted.run (silence, 512);
    EXPECT_EQ (d.latencyText(), "latency 10.7 ms");

    // At 96 kHz both stages are twice as long: the same milliseconds.
    f.hosted.module->prepare (96000.0, 512, 2);
    // Read straight after prepare(), without any audio: the low stage chosen earlier is still in
    // use. At 96 kHz it takes 1024 samples, which is again 10.7 ms.
    EXPECT_EQ (d.latencyText(), "latency 10.7 ms");
    f.hosted.set ("latency", 0.0f);
    f.hosted.run (silence, 512);
    EXPECT_EQ (d.latencyText(), "latency 42.7 ms");
}

TEST (FirnelDisplayTexts, DeltaLineShowsOnlyWhileDeltaIsOn)
{
    vh::uitest::StyleScope style (false);
    PanelFixture f (false);
    auto& d = *f.panel->display;
    const auto P = d.plotArea();
    // The area the text may use: 4 px under the plot, 360 x 14 px, widened by a pixel on each side
    // for soft glyph edges.
    const auto strip = juce::Rectangle<float> (P.getX(), P.getBottom() + 4.0f, 360.0f, 14.0f).toNearestInt().expanded (1);
    const auto off = vh::uitest::render (d, 1.0f, 0);
    EXPECT_FALSE (d.showsDelta());
    f.hosted.set ("delta", 1.0f);
    EXPECT_TRUE (d.showsDelta());
    const auto on = vh::uitest::render (d, 1.0f, 0);
    // The text is drawn inside its strip only.
    int changed = 0, changedOutside = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                ++(strip.contains (x, y) ? changed : changedOutside);
    // Asks for more than a few stray pixels, so that real text must have appeared.
    EXPECT_GT (changed, 60);
    EXPECT_EQ (changedOutside, 0);
}

// Range handles: which one a click takes, where a drag stops, one gesture per drag.
TEST (FirnelDisplayHandles, ClickPicksTheNearerHandleAndTheHighOneOnATie)
{
    PanelFixture f (false);
    auto& d = *f.panel->display;
    const float xLow = d.xOf (200.0f), xHigh = d.xOf (16000.0f);
    struct Case { float x; const char* dragged; };
    // The exact middle goes to the high handle and one pixel to its left goes to the low one. The
    // two ends of the display go to the handle on their side, however far away it is.
    for (const auto& c : { Case { (xLow + xHigh) * 0.5f, "res_highfreq" }, Case { (xLow + xHigh) * 0.5f - 1.0f, "res_lowfreq" },
                           Case { 0.0f, "res_lowfreq" }, Case { (float) d.getWidth(), "res_highfreq" } })
    {
        // A click already moves the handle it takes, so both edges are put back before each case.
        f.hosted.set ("lowfreq", 200.0f);
        f.hosted.set ("highfreq", 16000.0f);
        auto e = mouseAt (d, c.x);
        d.mouseDown (e);
        d.mouseUp (e);
        // The id is read after mouseUp(), so it has to outlast the drag.
        EXPECT_EQ (d.draggedId, c.dragged) << c.x;
    }
    // The tie: the high edge moved to the middle of the two (their geometric mean).
    f.hosted.set ("lowfreq", 200.0f);
    f.hosted.set ("highfreq", 16000.0f);
    auto e = mouseAt (d, (xLow + xHigh) * 0.5f);
    d.mouseDown (e);
    d.mouseUp (e);
    // The axis is logarithmic, so the middle in pixels is the geometric mean: sqrt(200 x 16000) is
    // about 1789 Hz, not the 8100 Hz of a plain average.
    EXPECT_NEAR (f.value ("highfreq"), std::sqrt (200.0f * 16000.0f), 2.0f);
    EXPECT_NEAR (f.value ("lowfreq"), 200.0f, 0.01f);
}

TEST (FirnelDisplayHandles, DragsStopShortOfTheOtherEdgeAndInsideTheAudibleRange)
{
    PanelFixture f (false);
    auto& d = *f.panel->display;
    struct Case
    {
        float low, high;          // before the drag
        bool grabLow;
        float toHz;               // where the mouse goes (an x left or right of the plot for < 20 or > 20000)
        const char* key;
        float expected;
    };
    // The edges keep a ratio of at least 1.2: with the high edge at 1000 the low one stops at
    // 833.3, and with the low edge at 600 the high one stops at 720. In the last case 1.2 x 19000
    // would be 22800, so the 20000 limit wins.
    const Case cases[] = {
        { 200, 1000, true, 5000, "lowfreq", 1000.0f / 1.2f },    // past the high edge
        { 200, 1000, true, 500, "lowfreq", 500 },
        { 200, 1000, true, 5, "lowfreq", 20 },                   // left of the plot
        { 600, 1000, false, 100, "highfreq", 720 },              // below the low edge
        { 600, 1000, false, 8000, "highfreq", 8000 },
        { 600, 1000, false, 90000, "highfreq", 20000 },          // right of the plot
        { 19000, 20000, false, 100, "highfreq", 20000 },         // 1.2 x low lies above 20 kHz
    };
    for (const auto& c : cases)
    {
        f.hosted.set ("lowfreq", c.low);
        f.hosted.set ("highfreq", c.high);
        // Presses exactly on the handle under test, so that the click picks it and does not move
        // it before the drag.
        const float start = d.xOf (c.grabLow ? c.low : c.high);
        auto down = mouseAt (d, start);
        d.mouseDown (down);
        ASSERT_EQ (d.draggedId, vh::paramId ("res", c.grabLow ? "lowfreq" : "highfreq"));
        const auto P = d.plotArea();
        // The plot spans 20 Hz to 20 kHz, a factor of 1000, on a log scale. The formula runs past
        // both ends: 5 Hz lies about a fifth of the plot's width left of it, and 90000 Hz about as
        // far to the right.
        const float x = P.getX() + std::log (c.toHz / 20.0f) / std::log (1000.0f) * P.getWidth();
        auto drag = mouseAt (d, x);
        d.mouseDrag (drag);
        d.mouseUp (drag);
        // The tolerance is 0.2 percent of the expected value, about 1.7 Hz at 833 Hz, because
        // pixels translate to a frequency ratio and not to a fixed number of Hz.
        EXPECT_NEAR (f.value (c.key), c.expected, c.expected * 2.0e-3f) << c.key << " to " << c.toHz;
        EXPECT_NEAR (f.value (c.grabLow ? "highfreq" : "lowfreq"), c.grabLow ? c.high : c.low, 0.01f) << "the other edge stays";
    }
}

TEST (FirnelDisplayHandles, ADragIsOneHostGestureOverALeftRightCursor)
{
    PanelFixture f (false);
    auto& d = *f.panel->display;
    GestureCounter low (f.param ("lowfreq")), high (f.param ("highfreq"));
    d.mouseDown (mouseAt (d, d.xOf (200.0f)));
    // Several moves, the last one backwards, must stay within the gesture that mouseDown() opened.
    // A host records them as one change.
    for (float hz : { 300.0f, 400.0f, 500.0f, 450.0f })
        d.mouseDrag (mouseAt (d, d.xOf (hz)));
    EXPECT_EQ (low.begun, 1);
    // Still open here: the gesture may end only when the button is released.
    EXPECT_EQ (low.ended, 0);
    d.mouseUp (mouseAt (d, d.xOf (450.0f)));
    EXPECT_EQ (low.begun, 1);
    EXPECT_EQ (low.ended, 1);
    EXPECT_EQ (high.begun + high.ended, 0);
    EXPECT_NEAR (f.value ("lowfreq"), 450.0f, 1.0f);

    // A panel closed in the middle of a drag still ends its gesture.
    d.mouseDown (mouseAt (d, d.xOf (16000.0f)));
    EXPECT_EQ (high.begun, 1);
    // Destroys the panel with the button still down. Without an end call the host would go on
    // treating the parameter as held. The reference d is dead from here on, so the cursor check
    // below uses a second fixture.
    f.panel.reset();
    EXPECT_EQ (high.ended, 1);

    PanelFixture g (false);
    auto& gd = *g.panel->display;
    for (float x : { 0.0f, 36.0f, 400.0f, 943.0f })
        EXPECT_EQ (gd.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor)) << x;
}

// With silence both spectra lie on the plot's bottom and the attenuation overlay is a flat line
// along its top; a ringing tone lifts the spectra and lowers the overlay.
TEST (FirnelDisplayCurves, SilenceLaysTheCurvesFlat)
{
    PanelFixture f (false);
    auto& d = *f.panel->display;
    const auto P = d.plotArea();
    f.hosted.module->prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    f.hosted.run (silence, 512);
    // Ticks the display by hand, ten times, so that its curves can settle on what the module
    // published.
    for (int i = 0; i < 10; ++i)
        d.timerCallback();
    for (const auto& path : { d.inputCurve(), d.attenuatedCurve() })
    {
        const auto box = path.getBounds();
        // A flat path on the bottom edge has its top at the plot's bottom and no height.
        EXPECT_FLOAT_EQ (box.getY(), P.getBottom());
        EXPECT_FLOAT_EQ (box.getHeight(), 0.0f);
        EXPECT_FLOAT_EQ (box.getX(), P.getX());
        EXPECT_FLOAT_EQ (box.getRight(), P.getRight());
    }
    EXPECT_FLOAT_EQ (d.overlayPath().getBounds().getY(), P.getY());
    EXPECT_FLOAT_EQ (d.overlayPath().getBounds().getHeight(), 0.0f);

    // A loud tone over quiet noise rings: the input curve rises, the overlay hangs down, the two
    // spectra part where it is cut, and the display's own copy falls back slowly.
    auto tone = vh::test::sine (2, 96000, 2500.0, 48000.0, 0.5f);
    auto hiss = vh::test::noise (2, 96000, 0.01f, 3);
    for (int c = 0; c < 2; ++c)
        tone.addFrom (c, 0, hiss, c, 0, 96000);
    f.hosted.run (tone, 512);
    d.timerCallback();
    // Y grows downwards, so a smaller value means a higher curve: the peak must rise past half the
    // plot's height.
    EXPECT_LT (d.inputCurve().getBounds().getY(), P.getBottom() - 0.5f * P.getHeight());
    EXPECT_GT (d.overlayPath().getBounds().getBottom(), P.getY() + 0.05f * P.getHeight());
    float most = 0.0f;
    for (float a : d.shownReductionDb)
        most = std::max (most, a);
    EXPECT_GT (most, 2.0f);
    // Clears the module's published curve by hand, with no more audio, so the next tick sees zero
    // reduction and any value still shown comes from the display's own copy.
    for (int i = 0; i < 160; ++i)
        f.hosted.module->reductionCurveDb[(size_t) i].store (0.0f);
    d.timerCallback();
    float after = 0.0f;
    for (float a : d.shownReductionDb)
        after = std::max (after, a);
    // One tick keeps 80 percent of the old value: 10 dB would show as 8 dB after it. The tolerance
    // scales with the starting value.
    EXPECT_NEAR (after, 0.8f * most, 1.0e-3f * most);
}
