/*
 * Checks a pitch panel against a real module: layout in full and compact form, note names,
 * keyboard clicks, pitch history, status texts and painting. A fixture builds the rig, the context
 * and then the panel, and the tests reach into the panel's parts directly. Clicks go in through
 * the panel and come back as parameter values, while module pitches, queues and modes are set on
 * the module and read back from the panel. Timer callbacks and pending updates are called by hand,
 * so results do not hang on real time; the reset button needs the message loop to run.
 */
#include "tests/unit/vocal/PitchTestRig.h"
#include "modules/vocal/PitchPanel.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "ui/ModuleUIContext.h"

#include <gtest/gtest.h>
#include <map>

namespace vh::test
{
namespace
{

struct CaldrinFixture
{
    explicit CaldrinFixture (bool compact, bool midi = true) : rig (midi, 35.0f)
    {
        // The context has to be complete before the panel is made, because the constructor
        // receives it and decides there which controls exist.
        context.state = &rig.tree->state;
        context.accent = juce::Colour (0xff2fe3a0u);
        context.compact = compact;
        panel = std::make_unique<PitchPanel> (*rig.tune, context);
        // The size comes from the module, so the bounds expected in the layout tests hold for
        // exactly this size.
        const auto size = rig.tune->getPanelSize (compact);
        panel->setBounds (0, 0, size.x, size.y);
    }

    // Takes the key without its "tune_" prefix and returns the plain value, not the 0 to 1 one, so
    // the third choice of a list reads as 2.
    float value (const juce::String& key) const { return rig.tree->state.getRawParameterValue ("tune_" + key)->load(); }

    void click (juce::Component& c, juce::Rectangle<float> key, int clicks)
    {
        // Aims 4 px above the key's lower edge, since the upper part of a white key can lie under
        // a black one. One mouseDown carries the whole click count; no earlier single click and no
        // mouseUp are sent.
        const auto at = key.getCentre().withY (key.getBottom() - 4.0f);
        const auto now = juce::Time::getCurrentTime();
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &c, &c, now, at, now, clicks, false));
    }

    // Members are destroyed from the last to the first, so the panel goes while the context and
    // the rig it was built on still exist. Keep this order.
    PitchRig rig;
    ModuleUIContext context;
    std::unique_ptr<PitchPanel> panel;
};

// Counts change gestures per parameter and the values set inside them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // A parameter not seen before reads as false in the map and so counts as outside a gesture.
    // Sets outside share one total, as the test wants it to be zero whatever the parameter.
    void parameterValueChanged (int index, float) override { inGesture[index] ? ++setsInside[index] : ++setsOutside; }
    void parameterGestureChanged (int index, bool starting) override
    {
        inGesture[index] = starting;
        if (starting)
            ++begun[index];
        else
            ++ended[index];
    }
    std::map<int, bool> inGesture;
    std::map<int, int> begun, ended, setsInside;
    int setsOutside = 0;
};

TEST (PitchPanel, FullLayoutAt956By556)
{
    CaldrinFixture f (false);
    EXPECT_EQ (f.rig.tune->getPanelSize (false), juce::Point<int> (956, 556));
    // An assertion that stops the test, because the loop below calls through this pointer.
    ASSERT_NE (f.panel->midiCombo, nullptr);
    // The columns fit the 956 px width: 6 + 270 ends at 276, the history starts 8 px further at
    // 284, and 284 + 666 = 950 leaves 6 px at the right.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { f.panel->noteMeter.get(), { 6, 44, 270, 236 } },
        { f.panel->keyboard.get(), { 6, 290, 270, 150 } },
        { &f.panel->resetButton, { 81, 446, 120, 24 } },
        { f.panel->midiCombo.get(), { 98, 478, 130, 24 } },
        { f.panel->retuneKnob.get(), { 294, 321, 200, 200 } },
        { f.panel->keyCombo.get(), { 6, 5, 90, 30 } },
        { f.panel->history.get(), { 284, 44, 666, 236 } },
    };
    for (const auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    // The two knob rows share what is right of the retune knob, three to a row.
    const auto h = f.panel->humanizeKnob->getBounds(), m = f.panel->mixKnob->getBounds();
    // The retune knob ends at 294 + 200 = 494, and an 8 px gap gives 502.
    EXPECT_EQ (h.getX(), 502);
    EXPECT_EQ (h.getY(), 292);
    // From 502 to 950 there are 448 px; integer division gives three knobs of 149 px, so the row
    // ends at 949 and one pixel stays unused.
    EXPECT_EQ (m.getRight(), 502 + 3 * (448 / 3));
    // This is 423, which is 131 px below the first row's 292.
    EXPECT_EQ (m.getY(), 290 + 131 + 2);
    EXPECT_TRUE (f.panel->resetButton.isVisible());
    // The button carries the context's accent as ARGB hex text in a property.
    EXPECT_EQ (f.panel->resetButton.getProperties()["vh_accent"].toString(), "ff2fe3a0");
}

TEST (PitchPanel, CompactLayoutKeepsMeterKeyScaleRetuneAndHumanize)
{
    CaldrinFixture f (true);
    EXPECT_EQ (f.rig.tune->getPanelSize (true), juce::Point<int> (300, 230));
    // Margins are 4 px: the scale box ends at 72 + 224 = 296, and the two knobs of 146 px meet at
    // 150 and end at 296 too.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { f.panel->keyCombo.get(), { 4, 2, 64, 24 } },
        { f.panel->scaleCombo.get(), { 72, 2, 224, 24 } },
        { f.panel->noteMeter.get(), { 4, 30, 292, 99 } },
        { f.panel->retuneKnob.get(), { 4, 131, 146, 97 } },
        { f.panel->humanizeKnob.get(), { 150, 131, 146, 97 } },
    };
    for (const auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();
    // Controls left out of the compact form are not created, so code that uses these pointers must
    // check for null. The reset button is a direct member and can just be hidden.
    EXPECT_EQ (f.panel->history, nullptr);
    EXPECT_EQ (f.panel->keyboard, nullptr);
    EXPECT_EQ (f.panel->inputBar, nullptr);
    EXPECT_EQ (f.panel->flexKnob, nullptr);
    EXPECT_EQ (f.panel->midiCombo, nullptr);
    EXPECT_FALSE (f.panel->resetButton.isVisible());
    EXPECT_FALSE (f.panel->isTimerRunning());
}

TEST (PitchPanel, LayoutRowSharesTheWidthBetweenVisibleControls)
{
    juce::Component a, b, c;
    a.setVisible (true);
    c.setVisible (true);
    // b was not made visible, and a JUCE component starts hidden, so two controls share 301 px:
    // 150 each, with the odd pixel dropped. c therefore starts at 10 + 150 = 160.
    layoutCaldrinPanel ({ 10, 20 }, { 301, 50 }, { &a, &b, &c });
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (10, 20, 150, 50));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (160, 20, 150, 50));
    EXPECT_TRUE (b.getBounds().isEmpty());
    c.setVisible (false);
    a.setVisible (false);
    layoutCaldrinPanel ({ 0, 0 }, { 99, 9 }, { &a, &b, &c });   // nothing visible: nothing moves
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (10, 20, 150, 50));
}

TEST (PitchPanel, PitchText)
{
    // The number is rounded to the nearest note, so 60.6 becomes 61, C#4. The octave is note / 12
    // - 1, which makes 127 a G9. Negative input has to be caught before rounding: -0.01 would
    // otherwise round to 0 and read "C-1".
    const std::pair<float, const char*> cases[] = { { -1.0f, "-" }, { 69.4f, "A4" }, { 60.0f, "C4" }, { 0.0f, "C-1" },
                                                    { 11.0f, "B-1" }, { 127.0f, "G9" }, { 60.6f, "C#4" }, { -0.01f, "-" } };
    for (const auto& [note, text] : cases)
        EXPECT_EQ (pitchText (note), text) << note;
}

TEST (PitchPanel, KeyboardClicksFlipSingleNotesInCMajor)
{
    CaldrinFixture f (false);
    auto& keys = *f.panel->keyboard;
    struct Click { int pitchClass; int clicks; int expected; };
    // The steps build on each other, as an override stays set until the next click on that key.
    // The expected values are 0 for "Scale", 1 for "On" and 2 for "Off".
    const Click steps[] = {
        { 4, 1, 2 },   // E is in the scale: "Off"
        { 4, 1, 0 },   // and back to "Scale"
        { 6, 1, 1 },   // F# is not: "On"
        { 6, 1, 0 },
        { 9, 1, 2 },
        { 9, 2, 0 },   // a double click always gives "Scale"
        { 1, 1, 1 },
        { 1, 3, 0 },
    };
    for (const auto& s : steps)
    {
        const auto slot = keys.keySlot (s.pitchClass);
        // Makes sure the point that click() uses belongs to the wanted key, so a wrong value below
        // is due to the click handling and not the aim.
        ASSERT_EQ (keys.keyAt (slot.getCentre().withY (slot.getBottom() - 4.0f)), s.pitchClass);
        f.click (keys, slot, s.clicks);
        EXPECT_EQ (f.value ("note" + juce::String (s.pitchClass)), (float) s.expected) << s.pitchClass << " x" << s.clicks;
    }
    // Below the black keys, a white key is hit; outside every key nothing is.
    EXPECT_EQ (keys.keyAt ({ keys.keySlot (1).getX() + 2.0f, keys.keySlot (0).getBottom() - 2.0f }), 0);
    // The same x as above but higher up, where black key 1 overlaps white key 0: the black one
    // wins.
    EXPECT_EQ (keys.keyAt ({ keys.keySlot (1).getX() + 2.0f, keys.keySlot (1).getBottom() - 2.0f }), 1);
    EXPECT_EQ (keys.keyAt ({ 0.5f, 10.0f }), -1);
    // A y equal to the height is one past the last row, so the lower edge is exclusive.
    EXPECT_EQ (keys.keyAt ({ 50.0f, (float) keys.getHeight() }), -1);
}

TEST (PitchPanel, ResetNotesSetsEveryOverrideToScaleEachInItsOwnGesture)
{
    CaldrinFixture f (false);
    for (int n = 0; n < 12; ++n)
        f.rig.tree->state.getParameter ("tune_note" + juce::String (n))->setValueNotifyingHost (n % 3 == 0 ? 0.5f : 1.0f);
    // Listening starts after the overrides are set up, so those changes are not counted.
    GestureCounter counter;
    for (int n = 0; n < 12; ++n)
        f.rig.tree->state.getParameter ("tune_note" + juce::String (n))->addListener (&counter);
    // triggerClick only posts a message, so the click takes effect while the messages run.
    f.panel->resetButton.triggerClick();
    runMessagesFor (20);
    for (int n = 0; n < 12; ++n)
    {
        auto* p = f.rig.tree->state.getParameter ("tune_note" + juce::String (n));
        const int index = p->getParameterIndex();
        EXPECT_EQ (f.value ("note" + juce::String (n)), 0.0f) << n;
        EXPECT_EQ (counter.begun[index], 1) << n;
        EXPECT_EQ (counter.ended[index], 1) << n;
        EXPECT_EQ (counter.setsInside[index], 1) << n;
        // The counter is destroyed before the fixture, so it must be taken off while both exist.
        p->removeListener (&counter);
    }
    EXPECT_EQ (counter.setsOutside, 0);
}

TEST (PitchPanel, HistoryWithoutReadingsSettlesOnCentre61Span15)
{
    CaldrinFixture f (false);
    auto& h = *f.panel->history;
    EXPECT_EQ (h.centre, 60.0f);
    EXPECT_EQ (h.span, 14.0f);
    h.stepViewRange();
    // The first step covers 0.08 of the one semitone from 60 to 61. The later steps must close in
    // on 61 without settling short of it.
    EXPECT_NEAR (h.centre, 60.08f, 1e-4f);
    for (int i = 0; i < 300; ++i)
        h.stepViewRange();
    EXPECT_NEAR (h.centre, 61.0f, 1e-3f);
    EXPECT_NEAR (h.span, 15.0f, 1e-3f);
}

TEST (PitchPanel, HistoryPathBreaksOnGapsAndJumps)
{
    // The ring starts as zeros, which count as gaps, so just the six entries set here can draw
    // anything.
    PitchHistory::Ring ring {};
    const juce::Rectangle<float> plot (42.0f, 10.0f, 499.0f, 100.0f);
    // Oldest first from index 10: 60, 60.5, gap, 61, 61 then a jump of 7 semitones, 68.
    const float values[] = { 60.0f, 60.5f, 0.0f, 61.0f, 61.0f, 68.0f };
    for (int i = 0; i < 6; ++i)
        ring[(size_t) (10 + i)] = values[i];
    // Index 10 is the oldest entry, 55 the note at the plot's lower edge and 15 the semitones it
    // spans.
    const auto path = PitchHistory::buildPath (ring, 10, plot, 55.0f, 15.0f);
    int starts = 0, lines = 0;
    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++starts;
        else if (it.elementType == juce::Path::Iterator::lineTo)
            ++lines;
    }
    // The pieces are 60 to 60.5, 61 to 61, and 68 alone: three starts but two lines.
    EXPECT_EQ (starts, 3);
    EXPECT_EQ (lines, 2);
    const auto b = path.getBounds();
    EXPECT_FLOAT_EQ (b.getX(), 42.0f);           // the oldest entry sits at the plot's left edge
    // Entries are 1 px apart, so the sixth lies at 42 + 5.
    EXPECT_FLOAT_EQ (b.getRight(), 47.0f);
    // Note 68 is 13 semitones above 55, and each semitone takes 100 / 15 px upwards from the lower
    // edge at 110.
    EXPECT_FLOAT_EQ (b.getY(), 110.0f - 13.0f * 100.0f / 15.0f);
    EXPECT_FLOAT_EQ (b.getBottom(), 110.0f - 5.0f * 100.0f / 15.0f);
}

TEST (PitchPanel, HistoryPullsTheModulesQueues)
{
    CaldrinFixture f (false);
    auto& tune = *f.rig.tune;
    const float d[] = { 57.2f, 57.3f, 57.1f }, o[] = { 57.0f, 57.0f }, t[] = { 57.0f };
    // The queues get different lengths on purpose: three sung readings, two corrected and one
    // target.
    tune.detectedHistory.push (d, 3);
    tune.outputHistory.push (o, 2);
    tune.targetHistory.push (t, 1);
    f.panel->history->timerCallback();
    const auto& h = *f.panel->history;
    // The sung queue decides how far the ring moves.
    EXPECT_EQ (h.writeIndex, 3);
    EXPECT_FLOAT_EQ (h.sung[2], 57.1f);
    EXPECT_FLOAT_EQ (h.corrected[1], 57.0f);
    EXPECT_FLOAT_EQ (h.corrected[2], 57.1f);   // fewer corrected readings: the sung one stands in
    EXPECT_FLOAT_EQ (h.target[0], 57.0f);
    // A missing target is stored as 0, the value that breaks the drawn path.
    EXPECT_EQ (h.target[1], 0.0f);
}

TEST (PitchPanel, MidiStatusLine)
{
    CaldrinFixture f (false);
    auto& tune = *f.rig.tune;
    tune.prepare (48000.0, 512, 2);
    struct Case { float midiMode; int note; const char* text; bool violet; };
    // Notes carry over from case to case: 60 is still held from the second case when the third
    // begins, and is released there.
    const Case cases[] = {
        { 0.0f, -1, "off - MIDI is ignored", false },
        { 0.0f, 60, "off - MIDI is ignored", false },
        { 1.0f, -1, "no notes held - following the scale", false },
        { 1.0f, 60, "tuning to C4 (any octave)", true },
        { 2.0f, 67, "tuning to G4", true },
    };
    int held = -1;
    for (const auto& c : cases)
    {
        f.rig.set ("midi", c.midiMode);
        juce::MidiBuffer midi;
        // The old note ends at sample 0, before the new one starts at 1, so no two notes overlap.
        if (held >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, held), 0);
        if (c.note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, c.note, 0.8f), 1);
        tune.handleMidi (midi, 0, 64);
        held = c.note;
        // The text is worked out at the call; no timer tick is needed in between.
        EXPECT_EQ (f.panel->midiStatusText(), c.text) << c.midiMode << " " << c.note;
        EXPECT_EQ (f.panel->midiStatusColour(), juce::Colour (c.violet ? 0xff8c7bffu : 0xff9a9ea8u)) << c.text;
    }
    // The status timer repaints only when the held note or the choice moved.
    f.panel->timerCallback();
    EXPECT_EQ (f.panel->lastHeldNote, 67);
    EXPECT_EQ (f.panel->lastMidiMode, 2);

    // Without MIDI there is no choice to show and no held note to watch, so neither the box nor
    // the timer is there.
    CaldrinFixture plain (false, false);
    EXPECT_EQ (plain.panel->midiCombo, nullptr);
    EXPECT_FALSE (plain.panel->isTimerRunning());
}

TEST (PitchPanel, LatencyLineFollowsTheModeTheModuleHasTaken)
{
    CaldrinFixture f (false);
    auto& tune = *f.rig.tune;
    tune.prepare (48000.0, 512, 2);
    // 936 samples at 48 kHz are 19.5 ms.
    EXPECT_EQ (f.panel->latencyText(), "latency 19.5 ms");

    f.rig.set ("mode", 1.0f);
    // The watcher reacts through a queued update, which is carried out here without a message
    // loop.
    f.panel->modeWatcher->handleUpdateNowIfNeeded();
    EXPECT_EQ (f.panel->latencyText(), "restart playback to apply the new latency");
    EXPECT_EQ (tune.preparedMode.load(), 0);   // the panel re-prepares nothing

    juce::AudioBuffer<float> block (2, 512);
    // Gives the new mode up to 40 blocks, about 0.43 s, to be taken while audio runs; the check
    // after the loop tells success from running out of blocks.
    for (int i = 0; i < 40 && tune.preparedMode.load() != 1; ++i)
    {
        fillSine (block, 48000.0, 220.0);
        f.rig.run (block);
    }
    EXPECT_EQ (tune.preparedMode.load(), 1);
    EXPECT_EQ (f.panel->latencyText(), "latency 10.7 ms");
}

TEST (PitchPanel, PaintsInBothFormsWhileVoicedAndSilent)
{
    for (bool compact : { false, true })
    {
        CaldrinFixture f (compact);
        auto& tune = *f.rig.tune;
        tune.prepare (48000.0, 512, 2);
        for (bool voiced : { false, true })
        {
            // -1 stands for no pitch. The voiced pass comes second, so its values are the ones the
            // cents checks at the end see.
            tune.detectedPitch = voiced ? 57.3f : -1.0f;
            tune.targetPitch = voiced ? 57.0f : -1.0f;
            tune.outputPitch = voiced ? 57.05f : -1.0f;
            tune.midiTargetActive = voiced;
            f.panel->noteMeter->timerCallback();
            if (f.panel->history != nullptr)
            {
                const float d[] = { 57.3f, 1.0f, 66.0f }, t[] = { 1057.0f, 0.0f, 57.0f };
                tune.detectedHistory.push (d, 3);
                tune.outputHistory.push (d, 3);
                tune.targetHistory.push (t, 3);
                f.panel->history->timerCallback();
            }
            juce::Image image (juce::Image::ARGB, f.panel->getWidth(), f.panel->getHeight(), true);
            juce::Graphics g (image);
            // Painting into an image needs no window and includes the child components. No pixels
            // are compared; the pass is about getting through the drawing code.
            f.panel->paintEntireComponent (g, true);
        }
        if (! compact)
        {
            // Cents are measured from the target: (57.3 - 57.0) * 100 = 30 in, and (57.05 - 57.0)
            // * 100 = 5 out.
            EXPECT_NEAR (f.panel->noteMeter->inCents, 30.0f, 1e-3f);
            EXPECT_NEAR (f.panel->noteMeter->outCents, 5.0f, 1e-3f);
        }
    }
}

} // namespace
} // namespace vh::test
