/*
 * Exercises the parameter-bound controls Knob, Toggle and ChoiceBar without putting a window on
 * screen. Each test builds a fresh parameter tree, attaches controls to it by parameter id and
 * then drives both directions: setRaw plays the host, while slider edits and hand-made mouse
 * events play the user. A StyleScope is opened before the controls, because a knob picks its
 * drawing mode from the style. Timer callbacks are called directly against a film clock set by
 * hand, which makes the animation values predictable.
 */
#include "UiTestUtil.h"

#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/Toggle.h"
#include "ui/VHLookAndFeel.h"

using namespace vh::ui;
using vh::uitest::StyleScope;

namespace
{
// Holds one parameter for each kind of control: a range around zero, a range from zero, a switch
// and a three-way choice. The tests rely on the defaults, such as 50 of 100 for "pct", which a
// knob shows as position 0.5.
std::unique_ptr<vh::uitest::TreeHolder> makeTree()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (vh::uitest::floatParam ("db", "Gain", -24.0f, 24.0f, 0.0f));
    layout.add (vh::uitest::floatParam ("pct", "Amount", 0.0f, 100.0f, 50.0f));
    layout.add (vh::uitest::boolParam ("sw", "Switch", false));
    layout.add (vh::uitest::choiceParam ("pick", "Pick", { "One", "Two", "Three" }));
    return std::make_unique<vh::uitest::TreeHolder> (std::move (layout));
}

// Press position and current position are both p, and the click count is 1 with no drag, so a
// handler sees a plain click. p is in c's own coordinates and may lie outside its bounds.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

float normalised (vh::uitest::TreeHolder& t, const char* id) { return t.state.getParameter (id)->getValue(); }
} // namespace

TEST (UiKnob, BindsToItsParameter)
{
    StyleScope style (false);
    auto tree = makeTree();

    Knob gain (tree->state, "db", "Gain", false, juce::Colour (0xff3d6bffu), false);
    EXPECT_NE (gain.attachment, nullptr);
    EXPECT_TRUE ((bool) gain.slider.getProperties().getWithDefault ("vh_bipolar", false));
    EXPECT_EQ (gain.slider.getProperties()["vh_accent"].toString(), juce::String ("ff3d6bff"));
    EXPECT_FALSE (gain.slider.getProperties().contains ("vh_selfdraw"));
    EXPECT_EQ (gain.slider.getTooltip(), juce::String ("Gain"));
    EXPECT_DOUBLE_EQ (gain.slider.getDoubleClickReturnValue(), 0.0);

    vh::uitest::setRaw (tree->state, "db", 12.0f);
    EXPECT_NEAR (gain.slider.getValue(), 12.0, 1.0e-4) << "host changes reach the knob";
    EXPECT_EQ (gain.valueLabel.getText(), tree->state.getParameter ("db")->getCurrentValueAsText());

    // The synchronous notification runs the attachment before the next line reads the parameter;
    // an asynchronous one would need a message loop.
    gain.slider.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (tree->state.getRawParameterValue ("db")->load(), -6.0f, 1.0e-4f) << "knob edits reach the parameter";

    Knob amount (tree->state, "pct", "Amount", false, juce::Colour (0xff3d6bffu), true);
    EXPECT_FALSE (amount.slider.getProperties().contains ("vh_bipolar"));

    // With an unknown id no attachment is made, so the slider keeps JUCE's default range of 0 to
    // 10.
    Knob missing (tree->state, "nope", "Ghost", true, juce::Colours::red, false);
    EXPECT_EQ (missing.attachment, nullptr);
    EXPECT_EQ (missing.slider.getMinimum(), 0.0);
    EXPECT_EQ (missing.slider.getMaximum(), 10.0);
}

TEST (UiKnob, ClassicLayoutAndTextAreDrawn)
{
    StyleScope style (false);
    auto tree = makeTree();
    VHLookAndFeel lf;
    Knob knob (tree->state, "db", "Gain", false, juce::Colour (0xff3d6bffu), false);
    knob.setLookAndFeel (&lf);
    knob.setBounds (0, 0, 90, 120);

    // The height of 120 splits into 89 for the dial, 15 for the value and 16 for the name: 89 + 15
    // = 104, where the name strip starts.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 90, 89));
    EXPECT_EQ (knob.valueLabel.getBounds(), juce::Rectangle<int> (0, 89, 90, 15));

    const auto image = vh::uitest::render (knob, 1.0f, 0);
    EXPECT_GT (vh::uitest::countPainted (image, { 0, 104, 90, 16 }), 15) << "name strip";
    EXPECT_GT (vh::uitest::countPainted (image, { 0, 89, 90, 15 }), 15) << "value text";
    vh::uitest::expectDrawsInsideBounds (knob, "classic knob");
    knob.setLookAndFeel (nullptr);
}

TEST (UiKnob, AlternateLookAnimatesOnTheFilmClock)
{
    StyleScope style (true);
    vh::uitest::FilmClockScope clock (10000.0);
    auto tree = makeTree();

    juce::Component window;
    window.setBounds (0, 0, 1000, 400);
    Knob knob (tree->state, "pct", "Amount", false, juce::Colour (0xff3d6bffu), false);
    window.addAndMakeVisible (knob);
    knob.setBounds (200, 0, 100, 120);   // top centre at x 250 of 1000: a 90 ms stagger

    EXPECT_TRUE (knob.selfDraw);
    EXPECT_FALSE (knob.valueLabel.isVisible());
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    EXPECT_NEAR (knob.displayPos, 0.5f, 1.0e-6f);

    // A jump of 0.5: 0.8 * 560 + 420 ms after the stagger.
    vh::uitest::setRaw (tree->state, "pct", 100.0f);
    EXPECT_NEAR (knob.animDurationMs, 868.0, 1.0e-3);
    EXPECT_NEAR (knob.animStartMs, 10090.0, 1.0e-3);

    knob.timerCallback();
    EXPECT_NEAR (knob.displayPos, 0.5f, 1.0e-6f) << "the wall clock does not move a film";
    // 434 ms is half of 868. The easing is at 0.5 there, so the knob shows 0.5 + 0.5 * 0.5 = 0.75.
    clock.set (10090.0 + 434.0);
    knob.timerCallback();
    EXPECT_NEAR (knob.displayPos, 0.75f, 1.0e-4f) << "eased midpoint";
    EXPECT_NEAR (knob.glow, 1.0f, 1.0e-4f);
    clock.set (10090.0 + 800.0);
    knob.timerCallback();
    EXPECT_LT (knob.displayPos, 0.9995f);
    clock.set (10090.0 + 868.0);
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.displayPos, 1.0f);

    // A full sweep takes 980 ms; a small step 90 ms without stagger; a tiny one snaps.
    vh::uitest::setRaw (tree->state, "pct", 0.0f);
    EXPECT_NEAR (knob.animDurationMs, 980.0, 1.0e-3);
    // Puts the knob at rest on the parameter's value without playing the sweep, so the next change
    // starts from 0 and is a step of 0.02.
    knob.displayPos = 0.0f;
    knob.animDurationMs = 0.0;
    vh::uitest::setRaw (tree->state, "pct", 2.0f);
    EXPECT_NEAR (knob.animDurationMs, 90.0, 1.0e-3);
    // The clock still reads 10090 + 868 = 10958, so the start has no stagger added.
    EXPECT_NEAR (knob.animStartMs, 10958.0, 1.0e-3);
    // At rest on 0.02, the next step is 0.0003: the position is set directly and no duration is
    // written.
    knob.displayPos = 0.02f;
    knob.animDurationMs = 0.0;
    vh::uitest::setRaw (tree->state, "pct", 2.03f);
    EXPECT_EQ (knob.animDurationMs, 0.0);
    EXPECT_NEAR (knob.displayPos, 0.0203f, 1.0e-5f);

    // The glow decays to rest and the timer stops by itself.
    for (int i = 0; i < 200 && knob.isTimerRunning(); ++i)
        knob.timerCallback();
    // The clock stands still during the loop, so the decay comes from the callbacks; the cap of
    // 200 ends the loop if the timer keeps running.
    EXPECT_FALSE (knob.isTimerRunning());
    EXPECT_EQ (knob.glow, 0.0f);

    vh::uitest::expectDrawsInsideBounds (knob, "self-drawn knob");
    const auto image = vh::uitest::render (knob, 1.0f, 0);
    EXPECT_GT (vh::uitest::countPainted (image, { 0, 100, 100, 20 }), 15) << "name strip";
}

TEST (UiToggle, ReleaseInsideFlipsReleaseOutsideDoesNot)
{
    StyleScope style (false);
    auto tree = makeTree();
    Toggle toggle (tree->state, "sw", "Bypass", juce::Colour (0xffff3b30u));
    toggle.setBounds (0, 0, 96, 28);
    EXPECT_FALSE (toggle.on);

    // x 120 is past the width of 96, so the release counts as outside.
    toggle.mouseUp (mouseAt (toggle, { 120.0f, 10.0f }));
    EXPECT_EQ (normalised (*tree, "sw"), 0.0f);

    toggle.mouseUp (mouseAt (toggle, { 40.0f, 10.0f }));
    EXPECT_EQ (normalised (*tree, "sw"), 1.0f);
    EXPECT_TRUE (toggle.on);

    vh::uitest::setRaw (tree->state, "sw", 0.0f);
    EXPECT_FALSE (toggle.on) << "host changes reach the switch";

    Toggle unbound (tree->state, "nope", "Ghost", juce::Colours::red);
    unbound.setBounds (0, 0, 96, 28);
    unbound.mouseUp (mouseAt (unbound, { 40.0f, 10.0f }));
    EXPECT_FALSE (unbound.on);

    for (bool alternate : { false, true })
    {
        StyleScope s (alternate);
        toggle.setSize (120, 30);
        vh::uitest::expectDrawsInsideBounds (toggle, "toggle");
        const auto image = vh::uitest::render (toggle, 1.0f, 0);
        // The reference pixel at y 25 lies below the label area, which ends at y 22, so it
        // supplies the background colour that the text must differ from.
        EXPECT_GT (vh::uitest::countDiffering (image, { 40, 8, 60, 14 }, image.getPixelAt (60, 25)), 15) << "label drawn";
        Toggle lamp (tree->state, "sw", {}, juce::Colours::red);
        lamp.setBounds (0, 0, 22, 22);
        vh::uitest::expectDrawsInsideBounds (lamp, "lamp");
    }
}

TEST (UiChoiceBar, PressesMapToSegments)
{
    StyleScope style (false);
    auto tree = makeTree();
    ChoiceBar bar (tree->state, "pick", {}, juce::Colour (0xff3d6bffu));
    bar.setBounds (0, 0, 302, 30);

    // The values fit a 1 px edge and three segments of 100: (100 - 1) / 100 gives 0, (101 - 1) /
    // 100 gives 1, and 0.5 or 301.5 falls on the edge and gives -1.
    const struct { float x; int choice; } cases[] { { 100.0f, 0 }, { 101.0f, 1 }, { 300.0f, 2 }, { 0.5f, -1 }, { 301.5f, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (bar.choiceAt ({ c.x, 15.0f }), c.choice) << c.x;
    EXPECT_EQ (bar.choiceAt ({ 150.0f, 1.5f }), 1) << "no label: the bar starts at the top";

    bar.mouseDown (mouseAt (bar, { 250.0f, 15.0f }));
    EXPECT_EQ (tree->state.getRawParameterValue ("pick")->load(), 2.0f);
    EXPECT_EQ (bar.index, 2);

    ChoiceBar labelled (tree->state, "pick", "Mode", juce::Colour (0xff3d6bffu));
    labelled.setBounds (0, 0, 302, 46);
    EXPECT_EQ (labelled.choiceAt ({ 150.0f, 10.0f }), -1) << "presses on the caption do nothing";
    EXPECT_EQ (labelled.choiceAt ({ 150.0f, 20.0f }), 1);

    for (bool alternate : { false, true })
    {
        StyleScope s (alternate);
        vh::uitest::expectDrawsInsideBounds (labelled, "choice bar");
    }

    // Not a choice parameter, or no parameter: nothing drawn, presses ignored.
    ChoiceBar wrongType (tree->state, "pct", "Amount", juce::Colours::red);
    wrongType.setBounds (0, 0, 200, 40);
    EXPECT_EQ (wrongType.attachment, nullptr);
    // 224 by 64 is the bar's 200 by 40 with 12 px more on each side, so paint beyond its bounds
    // would count too.
    EXPECT_EQ (vh::uitest::countPainted (vh::uitest::render (wrongType), { 0, 0, 224, 64 }), 0);
    wrongType.mouseDown (mouseAt (wrongType, { 100.0f, 20.0f }));
    EXPECT_EQ (tree->state.getRawParameterValue ("pct")->load(), 50.0f);
}
