#pragma once

#include "core/Module.h"
#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vh::toneui
{

// Base of panels made of stacked rows (a display, a choice bar, a row of knobs ...). Full layout:
// rows at their natural heights, centred, at most 860 wide, shrunk to fit. Compact layout (a card
// in a rack of several modules): rows fill the card, weighted rows share what fixed rows leave.
class StackPanel : public juce::Component
{
public:
    struct Row
    {
        int kind = 0;            // 0: height follows the weight; 1: fixed height
        float weight = 1.0f;
        int fixedHeight = 24;
        bool knobRow = false;
        std::vector<juce::Component*> components;
    };

    struct KnobEntry
    {
        const char* key;
        const char* label;
    };

    StackPanel (Module& module, const ModuleUIContext& context);
    ~StackPanel() override;

    void addRow (std::unique_ptr<juce::Component> component, float weight);
    void addChoice (const char* key);
    void addKnobs (std::initializer_list<KnobEntry> knobs, float weight);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String footer;
    Module* module = nullptr;
    ModuleUIContext context;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<juce::Component>> owned;

private:
    void layoutRow (const Row& row, juce::Rectangle<int> box, int cellLimit, bool full);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StackPanel)
};

} // namespace vh::toneui
