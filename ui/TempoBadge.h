#pragma once

#include "scan/ScanAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The footer badge with the tempo the last SCAN detected in the audio (not the session tempo).
class TempoBadge : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit TempoBadge (VHProcessor& processor);
    ~TempoBadge() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The whole BPM an analysis shows: round(detectedBpm) for a valid analysis with a tempo above
    // 30 BPM, else -1.
    static int bpmToShow (const ScanAnalysis& analysis);

    // The sub row's text for what is on show.
    juce::String subText() const;
    float glowAt (double nowMs) const noexcept;

    VHProcessor* processor;
    int shownBpm = -2;
    int shownTempoKind = -2;
    bool shownAnalysisValid = false;
    double changeTime = -1.0e9;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoBadge)
};

} // namespace vh::ui
