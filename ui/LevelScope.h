#pragma once

#include "dsp/HistoryRing.h"
#include "ui/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh::ui
{

// Five seconds of output level as a mirrored envelope, with the chain's total gain reduction
// hanging from the top and a "GR" pill.
class LevelScope : public juce::Component, public juce::Timer
{
public:
    LevelScope (MeterSource levelSource, MeterSource gainReductionSource);
    ~LevelScope() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // "GR -3.4 dB", or "GR 0.0 dB" for reductions up to 0.05 dB.
    juce::String pillText() const;

    static constexpr int numValues = 200;

    juce::String caption;
    MeterSource levelSource;
    MeterSource gainReductionSource;
    HistoryRing<float> levels { numValues, 0.0f };
    HistoryRing<float> reductions { numValues, 0.0f };
    float smoothedReduction = 0.0f;
    bool quietDrawn = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelScope)
};

} // namespace vh::ui
