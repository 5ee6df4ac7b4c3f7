#pragma once

#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/SpaceKit.h"
#include "ui/Toggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

namespace vh
{

class Doubler;

// The doubler's panel and its parts. Message thread only: they read the module's readouts (atomics)
// and parameter values, and change parameters only through the tree, as host gestures.

// Where the voices sit: a half-circle field with the source at the bottom centre, each voice's
// distance following its delay, its angle its pan and pitch, its dot size the mix. A 33 ms timer
// eases the shown values towards the module's readouts.
class DoublerField : public juce::Component, public juce::Timer
{
public:
    DoublerField (Doubler& module, juce::Colour accent, bool compact);
    ~DoublerField() override;

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // The field's drawing area (full layout: below the header line).
    juce::Rectangle<float> fieldArea() const;
    // Where voice k's dot is drawn, from the shown values and the live parameters.
    juce::Point<float> voicePosition (int k) const;

    Doubler& module;
    juce::Colour accent;
    bool compact = false;
    float shownWidth = 0.0f, shownCorrelation = 1.0f, shownMonoDb = 0.0f;
    float shownDelayMs[8] {}, shownPitchCents[8] {}, presence[8] {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoublerField)
};

// One drag-to-edit value of the "Custom" voice table: up or right raises it, 200 px sweep the whole
// range (1200 px with Shift); a double click restores the default.
class ValueCell : public juce::Component
{
public:
    ValueCell (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::Colour accent,
               bool bipolar, bool pan);
    ~ValueCell() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // What the cell shows: "C", "L80", "R45" for pan cells, else the value text ("+" before a
    // positive bipolar value).
    juce::String valueText() const;

    static constexpr float dragStep = 0.005f;                // 200 px
    static constexpr float fineDragStep = 1.0f / 1200.0f;    // 1200 px, with Shift

    juce::Colour accent;
    bool bipolar = false;
    bool pan = false;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;            // the parameter's real value
    float dragStart = 0.0f;        // normalised, at the press
    bool gestureOpen = false;

private:
    void endGestureIfOpen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueCell)
};

// The four "Custom" voices as rows of delay, pitch, pan and level cells.
class VoiceTable : public juce::Component
{
public:
    VoiceTable (juce::AudioProcessorValueTreeState& state, const juce::String& moduleId, juce::Colour accent);

    void resized() override;
    void paint (juce::Graphics&) override;

    ValueCell& cell (int voice0, int column) { return *cells[(size_t) (voice0 * 4 + column)]; }

    juce::Colour accent;
    std::vector<std::unique_ptr<ValueCell>> cells;   // voice by voice: delay, pitch, pan, level

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceTable)
};

// Style bar, voice field and macro knobs; in the full layout also the voices bar, the mono check,
// four more knobs and, in "Custom", the voice table (where detune, delay and voices are dimmed).
class DoublerPanel : public juce::Component
{
public:
    DoublerPanel (Doubler& module, ModuleUIContext& context);
    ~DoublerPanel() override;

    void refresh();
    void resized() override;
    void paint (juce::Graphics&) override;

    bool isCustom() const;

    Doubler& module;
    bool compact = false;
    std::unique_ptr<DoublerField> field;
    std::unique_ptr<VoiceTable> table;                 // full layout only
    std::unique_ptr<spaceui::ParamWatcher> styleWatcher;
    std::unique_ptr<ui::ChoiceBar> styleBar;
    std::unique_ptr<ui::ChoiceBar> voicesBar;          // full layout only
    std::unique_ptr<ui::Knob> detuneKnob, delayKnob, widthKnob, mixKnob;
    std::unique_ptr<ui::Knob> humanizeKnob, lowcutKnob, toneKnob, monosafeKnob;   // full layout only
    std::unique_ptr<ui::Toggle> monoCheckToggle;       // full layout only

private:
    std::unique_ptr<ui::Knob> makeKnob (const char* key, const char* label, bool compactKnob);
    void layoutCompact();
    void layoutFull();

    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoublerPanel)
};

} // namespace vh
