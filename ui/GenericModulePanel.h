#pragma once

#include "core/Module.h"
#include "ui/ModuleUIContext.h"

namespace vh::ui
{

// Placeholder until the widget kit lands: one panel for modules without a hand-made one.
class GenericModulePanel : public juce::Component
{
public:
    GenericModulePanel (Module& module, ModuleUIContext& context);
    bool heritage = false;
};

} // namespace vh::ui
