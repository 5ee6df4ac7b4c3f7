#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

class Delay;

// The editor of the delay's eight-tap custom pattern: one stem per tap over one echo time (left
// edge the dry signal, right edge the main echo). Drag moves a tap in time and level, shift, ctrl
// or right drag pans it, the wheel pans, a double-click adds or removes one. It holds no pattern
// of its own: every edit is a host-notified change of the tap's "pos", "lvl" or "pan" parameter.
// Message thread only; a 66 ms timer repaints so that automation shows. At a size with no plot
// (width 40 or less, height 52 or less) it ignores the mouse and writes nothing.
class TapEditor : public juce::Component, public juce::Timer
{
public:
    TapEditor (Delay& module, juce::AudioProcessorValueTreeState& state, juce::Colour accent);
    ~TapEditor() override;

    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // Plot geometry, in component pixels.
    float plotWidth() const noexcept;    // PW
    float levelHeight() const noexcept;  // LH
    float baseline() const noexcept { return 24.0f + levelHeight(); }
    bool hasPlot() const noexcept { return plotWidth() > 0.0f && levelHeight() > 0.0f; }
    float xOfPosition (float percent) const noexcept;
    float stemHeight (float levelPercent) const noexcept;

    // Position in percent of the echo time for a mouse x; snapped to the nearer of the sixteenth
    // and twelfth grids when asked.
    float positionAt (float x, bool snap) const noexcept;
    float levelAt (float y, float lowest) const noexcept;

    Delay& module;
    juce::AudioProcessorValueTreeState& state;
    juce::Colour accent;
    int selectedTap = -1;
    int dragTap = -1;
    bool panDrag = false;
    float panAtDragStart = 0.0f;
    float xAtDragStart = 0.0f;

private:
    void setTapValue (int tap, const char* suffix, float plain, bool insideGesture);
    void gesture (int tap, bool begin);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapEditor)
};

// The parameter of tap `tap` (0..7) with the suffix "pos", "lvl" or "pan": id
// "<module id>_tap<tap + 1><suffix>"; null when the tree has none.
juce::RangedAudioParameter* tapParam (const Delay& module, juce::AudioProcessorValueTreeState& state, int tap, const char* suffix);

// Its plain value (percent, or -100..100 for pan); 0 when missing.
float tapParamValue (const Delay& module, juce::AudioProcessorValueTreeState& state, int tap, const char* suffix);

// The tap under a point: the nearest stem within 12 px (lower number on a tie), counting the stem
// and 18 px above its top, nothing more than 6 px below the baseline; -1 for none.
int tapAtPoint (const TapEditor& editor, juce::Point<float> point);

// A pan as text: "C", "L30", "R100".
juce::String formatRounded (float pan);

} // namespace vh
