#pragma once

#include "core/Module.h"
#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// The panel of a module without a hand-made one: a control per declared parameter (choice bar,
// toggle or knob by the parameter's type), and a gain-reduction bar on the module's meter value.
class GenericModulePanel : public juce::Component
{
public:
    GenericModulePanel (Module& module, ModuleUIContext& context);
    ~GenericModulePanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    juce::OwnedArray<juce::Component> controls;
    std::unique_ptr<juce::Component> meter;
    bool heritage = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericModulePanel)
};

} // namespace vh::ui
