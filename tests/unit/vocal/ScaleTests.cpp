#include "tests/unit/vocal/PitchTestRig.h"
#include <gtest/gtest.h>

using namespace vh;

namespace
{
std::vector<int> allowed (const NoteMask& m)
{
    std::vector<int> out;
    for (int i = 0; i < 12; ++i)
        if (m[(size_t) i])
            out.push_back (i);
    return out;
}

void feed (PitchCorrect& t, std::initializer_list<std::pair<juce::MidiMessage, int>> events, int64_t blockTime = 0)
{
    juce::MidiBuffer b;
    for (const auto& e : events)
        b.addEvent (e.first, e.second);
    updateHeldNotes (t, b.data.begin(), b.data.size(), 0, 1 << 20, blockTime);
}

std::vector<int> held (const PitchCorrect& t) { return { t.heldNotes, t.heldNotes + t.heldCount }; }
} // namespace

TEST (Scales, NamesMasksAndOverrides)
{
    juce::StringArray names;
    scaleNames (names);
    ASSERT_EQ (names.size(), 14);
    EXPECT_EQ (names[0], "Chromatic");
    EXPECT_EQ (names[7], "Phrygian Dominant");
    EXPECT_EQ (names[13], "Blues");

    EXPECT_EQ (allowed (scaleMask (2, 1)), (std::vector<int> { 1, 2, 4, 6, 7, 9, 11 }));   // D major
    EXPECT_EQ (scaleMask (0, 20), scaleMask (0, 13));                                      // beyond the table: Blues
    EXPECT_EQ (allowed (scaleMask (0, -3)).size(), 12u);                                    // negative: Chromatic
    EXPECT_EQ (allowed (scaleMask (9, 12)), (std::vector<int> { 0, 2, 4, 7, 9 }));           // A minor pentatonic

    test::PitchRig rig;   // key C, Major
    EXPECT_EQ (allowed (activeNoteMask (*rig.tune)), (std::vector<int> { 0, 2, 4, 5, 7, 9, 11 }));
    rig.set ("note1", 1.0f);
    rig.set ("note0", 2.0f);
    EXPECT_EQ (allowed (activeNoteMask (*rig.tune)), (std::vector<int> { 1, 2, 4, 5, 7, 9, 11 }));
    for (int n = 0; n < 12; ++n)
        rig.set ("note" + juce::String (n), 2.0f);
    const auto none = activeNoteMask (*rig.tune);
    EXPECT_EQ (nearestAllowedNote (61.3f, none), 61);
    TargetChooser chooser;
    float centre = 61.3f;
    chooser.choose (61.3f, centre, true, 0.0f, none, -1, 0);
    EXPECT_EQ (chooser.target, 61);
}

TEST (Scales, TargetRule)
{
    NoteMask cAndCSharp {};
    cAndCSharp[0] = cAndCSharp[1] = true;
    EXPECT_EQ (nearestAllowedNote (60.5f, cAndCSharp), 60);   // a tie goes to the lower note

    NoteMask eAndF {};
    eAndF[4] = eAndF[5] = true;
    struct Case { float centre; int expected; };
    for (auto c : { Case { 64.55f, 64 }, Case { 64.6f, 65 } })   // a new note must be 0.12 nearer
    {
        TargetChooser chooser;
        chooser.target = 64;
        float centre = c.centre;
        chooser.choose (c.centre, centre, true, 0.0f, eAndF, -1, 0);
        EXPECT_EQ (chooser.target, c.expected) << c.centre;
    }

    // Three frames in a row far from the target re-target onto the sung note; two do not.
    const auto major = scaleMask (0, 1);
    TargetChooser chooser;
    chooser.target = 60;
    float centre = 60.0f;
    chooser.choose (62.0f, centre, true, 0.0f, major, -1, 0);
    chooser.choose (62.0f, centre, true, 0.0f, major, -1, 0);
    EXPECT_EQ (chooser.target, 60);
    chooser.choose (62.0f, centre, true, 0.0f, major, -1, 0);
    EXPECT_EQ (chooser.target, 62);
    EXPECT_EQ (centre, 62.0f);

    // MIDI: "Any Octave" moves the note to the octave nearest the centre, "As Played" keeps it.
    for (int midiMode : { 1, 2 })
    {
        TargetChooser m;
        float c = 71.0f;
        m.choose (71.0f, c, true, 0.0f, major, 60, midiMode);
        EXPECT_EQ (m.target, midiMode == 1 ? 72 : 60);
    }
}

TEST (Scales, HeldNotesAndTargetEvents)
{
    test::PitchRig rig (true);
    rig.tune->prepare (48000.0, 512, 2);
    auto& t = *rig.tune;

    for (int n = 0; n < 17; ++n)
        feed (t, { { juce::MidiMessage::noteOn (1, 40 + n, 0.8f), n } });
    ASSERT_EQ (t.heldCount, 16);
    EXPECT_EQ (t.heldNotes[0], 41);
    EXPECT_EQ (t.heldNote.load(), 56);

    feed (t, { { juce::MidiMessage::noteOn (1, 56, (juce::uint8) 0), 20 } });   // velocity 0 releases
    EXPECT_EQ (t.heldCount, 15);
    EXPECT_EQ (t.heldNote.load(), 55);
    for (int cc : { 120, 123 })
    {
        feed (t, { { juce::MidiMessage::noteOn (1, 70, 0.8f), 30 } });
        feed (t, { { juce::MidiMessage::controllerEvent (1, cc, 0), 31 } });
        EXPECT_EQ (t.heldCount, 0) << cc;
        EXPECT_EQ (t.heldNote.load(), -1);
    }

    // A release and a new press 100 ms later: frames in the gap keep the old note; a 200 ms gap does not.
    t.reset();
    feed (t, { { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 },
               { juce::MidiMessage::noteOff (1, 60), 1000 },
               { juce::MidiMessage::noteOn (1, 62, 0.8f), 1000 + 4800 } });
    EXPECT_EQ (held (t), (std::vector<int> { 62 }));
    EXPECT_EQ (t.midiNoteAt (500), 60);
    EXPECT_EQ (t.midiNoteAt (3000), 60);
    EXPECT_EQ (t.midiNoteAt (6000), 62);
    feed (t, { { juce::MidiMessage::noteOff (1, 62), 10000 } });
    EXPECT_EQ (t.midiNoteAt (10000 + 9600), -1);
    rig.set ("midi", 0.0f);
    EXPECT_EQ (t.midiNoteAt (6000), -1);   // "Off"
    rig.set ("midi", 1.0f);

    // Reset keeps the held note as the target: the ring is seeded with it.
    feed (t, { { juce::MidiMessage::noteOn (1, 65, 0.8f), 11000 } });
    t.reset();
    EXPECT_EQ (t.midiNoteAt (0), 65);
    EXPECT_EQ (t.midiNoteAt (1000000), 65);

    // Events outside the block, or shorter than three bytes, are skipped.
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, 50, 0.8f), 700);
    updateHeldNotes (t, b.data.begin(), b.data.size(), 0, 512, 0);
    EXPECT_EQ (t.heldNote.load(), 65);
}

TEST (Scales, MidiPositionsCountFromTheSubBlockStart)
{
    test::PitchRig rig (true);
    rig.tune->prepare (48000.0, 100, 2);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 250);
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();
    for (int start = 0; start < 400; start += 100)
    {
        ProcessContext context;
        context.midi = &midi;
        context.sampleOffset = start;
        rig.tune->process (audio, context);
        EXPECT_EQ (rig.tune->heldNote.load(), start >= 200 ? 60 : -1) << start;
    }
    ASSERT_EQ (rig.tune->noteEventCount, 1);
    EXPECT_EQ (rig.tune->noteEvents[0].time, 250);

    // While bypassed the counter stands still: the event lands in the block just processed.
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 60), 30);
    rig.tune->handleMidi (release, 0, 100);
    EXPECT_EQ (rig.tune->heldNote.load(), -1);
    EXPECT_EQ (rig.tune->noteEvents[1].time, 330);
}
