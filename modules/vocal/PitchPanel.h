#pragma once

#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

namespace vh
{

class PitchCorrect;
class VHProcessor;

// "-" for a negative note, else the nearest note's name and octave ("C4" for 60, "B-1" for 11).
juce::String pitchText (float note);

// Shares the width from `origin` between the visible controls of a row of up to three, left to
// right, each as high as the row. Nothing visible: nothing moves.
void layoutCaldrinPanel (juce::Point<int> origin, juce::Point<int> size, const std::array<juce::Component*, 3>& row);

// The note being tuned to, with a cents dial of the sung and the corrected pitch. Reads the
// module's published pitches on a 25 ms timer and smooths the two deviations. Message thread only.
class PitchNoteMeter : public juce::Component, public juce::Timer
{
public:
    PitchNoteMeter (PitchCorrect& module, juce::Colour accent, bool compact);
    ~PitchNoteMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    PitchCorrect& module;
    juce::Colour accent;
    bool compact = false;
    float inCents = 0.0f, outCents = 0.0f;
    float lastTarget = -100.0f;
};

// "Pitch over time": the last 500 readings of the sung and corrected pitch over the target notes,
// pulled from the module's history queues every 33 ms (this view is their only reader).
class PitchHistory : public juce::Component, public juce::Timer
{
public:
    static constexpr int ringSize = 500;
    using Ring = std::array<float, ringSize>;

    PitchHistory (PitchCorrect& module, juce::Colour accent);
    ~PitchHistory() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Moves the shown range 8 % of the way toward the range the readings want.
    void stepViewRange();
    juce::Rectangle<float> plotArea() const;

    // The curve of a ring read oldest first from `writeIndex`; readings of 0 or less, and jumps of
    // more than 6 semitones, break it.
    static juce::Path buildPath (const Ring& values, int writeIndex, juce::Rectangle<float> plot, float viewLow, float span);

    PitchCorrect& module;
    juce::Colour accent;
    Ring sung {}, corrected {}, target {};
    int writeIndex = 0;
    float centre = 60.0f, span = 14.0f;
};

// A one-octave keyboard of the notes the correction may choose; a click flips a single note.
class PitchKeyboard : public juce::Component
{
public:
    PitchKeyboard (PitchCorrect& module, juce::AudioProcessorValueTreeState& state, juce::Colour accent);
    ~PitchKeyboard() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The key under a point (black keys first), or -1.
    int keyAt (juce::Point<float> p) const;
    juce::Rectangle<float> keySlot (int pitchClass) const;

    PitchCorrect& module;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    std::unique_ptr<spaceui::ParamWatcher> watcher;
};

// The pitch corrector's panel: note meter, history and keyboard with key, scale, input and mode
// selectors, the retune knob, five small knobs, "Reset notes" and, where the module takes MIDI,
// the MIDI choice with a status line. The compact form keeps the meter, key, scale, retune and
// humanize. Message thread only.
class PitchPanel : public juce::Component, public juce::Timer
{
public:
    PitchPanel (PitchCorrect& module, ModuleUIContext& context);
    ~PitchPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // "latency 19.5 ms", or the restart note while the module has not yet taken a new mode.
    juce::String latencyText() const;
    // The MIDI status line and its colour.
    juce::String midiStatusText() const;
    juce::Colour midiStatusColour() const;
    juce::Rectangle<int> latencyArea() const;
    void resetNotes();

    PitchCorrect& module;
    VHProcessor* processor = nullptr;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    bool compact = false;

    std::unique_ptr<PitchNoteMeter> noteMeter;
    std::unique_ptr<PitchHistory> history;
    std::unique_ptr<PitchKeyboard> keyboard;
    std::unique_ptr<spaceui::ParamCombo> keyCombo, scaleCombo;
    std::unique_ptr<ui::ChoiceBar> inputBar, modeBar;
    std::unique_ptr<ui::Knob> retuneKnob, humanizeKnob, flexKnob, vibratoKnob, transposeKnob, mixKnob, formantKnob;
    juce::TextButton resetButton;
    std::unique_ptr<spaceui::ParamCombo> midiCombo;
    juce::Rectangle<int> midiLabelArea, midiStatusArea;
    int lastHeldNote = -2, lastMidiMode = 0;
    std::unique_ptr<spaceui::ParamWatcher> modeWatcher;

private:
    void layoutFull();
    void layoutCompact();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchPanel)
};

} // namespace vh
