#pragma once

#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The suite products' module host: a strip of tabs, one per module in chain order with its
// on/off switch, above the selected module's panel. An applied SCAN sends a flash across the tabs.
class ChainView : public juce::Component, public juce::Timer
{
public:
    ChainView (VHProcessor& processor, const ModuleUIContext& editorContext);
    ~ChainView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Shows module index (clamped to the chain) with a freshly created panel.
    void selectModule (int index);

    // Starts the tab flash of an applied SCAN.
    void noteScanApplied();

    // Tab i of the strip, for the current size and chain length.
    juce::Rectangle<int> tabBounds (int index) const;

    int numModules() const noexcept;

    VHProcessor* processor = nullptr;
    ModuleUIContext context;
    juce::OwnedArray<Toggle> toggles;
    int selected = 0;
    std::unique_ptr<juce::Component> panel;
    bool alternate = false;
    int stripHeight = 58;
    int sideInset = 0;
    double lastScanFlashMs = -1.0e9;
    int frameRate = 10;

private:
    struct TabGeometry { int left, gap, top, tabHeight, tabWidth; };
    TabGeometry geometry() const;
    void paintNormal (juce::Graphics&);
    void paintAlternate (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainView)
};

// The alternate-style tab label of a module: its upper-case name, a few shortened.
juce::String chainTabLabel (const juce::String& displayName);

} // namespace vh::ui
