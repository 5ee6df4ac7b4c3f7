#include "modules/amp_space/Delay.h"
#include "modules/amp_space/MirrikPanel.h"

namespace vh
{

std::unique_ptr<juce::Component> Delay::createPanel (ModuleUIContext& context)
{
    if (context.state == nullptr)
        return Module::createPanel (context);
    return std::make_unique<MirrikPanel> (*this, context);
}

} // namespace vh
