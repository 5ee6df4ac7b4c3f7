#pragma once

#include "core/Module.h"
#include "ui/ModuleUIContext.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The product's module panels as a grid of cards, one per chain slot. A single module fills the
// rack without a frame; several get framed cards with a title, a tag and an on/off switch.
class ModuleRack : public juce::Component
{
public:
    class Card : public juce::Component
    {
    public:
        Card (Module& module, std::unique_ptr<juce::Component> panel, bool framed, const ModuleUIContext& context);
        ~Card() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        Module* module = nullptr;
        std::unique_ptr<juce::Component> panel;
        std::unique_ptr<Toggle> enableToggle;
        bool framed = false;
        juce::Colour accent;

    private:
        // Repaints the frame and title when the module's switch changes, whoever changes it.
        std::unique_ptr<juce::ParameterAttachment> switchWatch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
    };

    ModuleRack (VHProcessor& processor, const ModuleUIContext& editorContext);
    ~ModuleRack() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Columns of a rack of n framed cards.
    static int columnsFor (int numCards) noexcept;

    juce::OwnedArray<Card> cards;
    bool single = false;
    ModuleUIContext context;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleRack)
};

// A module's panel; a module that hands back none gets the generic one rather than a hole.
std::unique_ptr<juce::Component> createModulePanel (Module& module, ModuleUIContext& context);

} // namespace vh::ui
