#pragma once

#include "ui/ChoiceBar.h"
#include "ui/Knob.h"
#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vh
{

class WendalGlue;

// The vocal glue's panel: the large Wend knob, seven small knobs (Pocket only in the Beat role,
// the other six only in the Vocal role), the role and link-channel bars, the Auto Space and
// Look-Ahead switches (Vocal role, full panel only), the link status block and the live readouts.
// The compact card keeps the bars and the knobs and paints nothing. Message thread only: a 50 ms
// timer follows the role (laying the knobs out again when it changes) and repaints.
class GluePanel : public juce::Component, public juce::Timer
{
public:
    GluePanel (WendalGlue& module, ModuleUIContext& context);
    ~GluePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int pocketIndex = 6;

    // The small knobs' labels by parameter key.
    static const std::map<juce::String, juce::String>& paramLabels();

    // What the status block and the readout column show now.
    bool beatRole() const;
    juce::String channelLetter() const;
    juce::String statusTitle() const;
    juce::String statusDetail() const;
    std::vector<std::pair<juce::String, juce::String>> readoutRows() const;

    WendalGlue& module;
    bool compact = false;
    juce::Colour accent;
    std::unique_ptr<ui::Knob> heroKnob;
    std::array<std::unique_ptr<ui::Knob>, 7> knobs;   // sit, range, tone, room, glue, space, pocket
    std::unique_ptr<ui::ChoiceBar> roleBar, linkBar;
    std::unique_ptr<ui::Toggle> autoSpaceToggle, lookToggle;
    juce::Rectangle<int> statusArea, readoutArea;

private:
    void showControlsForRole (bool beat);
    void layoutCompact (int w, int h);
    void layoutFull (int w, int h);
    void placeKnobGrid (int x0, int y0, int columnWidth, int rowHeight);

    bool laidOutForBeat = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GluePanel)
};

} // namespace vh
