#pragma once

#include "ui/ModuleUIContext.h"
#include "ui/VHLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vh::ui
{

// A plain editor that shows the processor's modules through the module rack or the chain view,
// with the family's look. It stands in until the full editor (header, footer, SCAN) exists.
class KitPreviewEditor : public juce::AudioProcessorEditor
{
public:
    explicit KitPreviewEditor (VHProcessor& processor);
    ~KitPreviewEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    VHLookAndFeel lookAndFeel;
    ModuleUIContext context;
    std::unique_ptr<juce::Component> host;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitPreviewEditor)
};

} // namespace vh::ui
