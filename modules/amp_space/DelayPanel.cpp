#include "modules/amp_space/Delay.h"

namespace vh
{

std::unique_ptr<juce::Component> Delay::createPanel (ModuleUIContext& context)
{
    return Module::createPanel (context);
}

} // namespace vh
