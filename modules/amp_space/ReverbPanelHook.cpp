/*
 * Gives the reverb the base module's panel and two fixed panel sizes, one compact and one full.
 */
#include "modules/amp_space/Reverb.h"

namespace vh
{

std::unique_ptr<juce::Component> Reverb::createPanel (ModuleUIContext& context)
{
    return Module::createPanel (context);
}

juce::Point<int> Reverb::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> (300, 230) : juce::Point<int> (956, 488);
}

} // namespace vh
