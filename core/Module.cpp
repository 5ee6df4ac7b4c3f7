/*
 * Gives a module its default panel and size, and wraps a module in a new chain slot that then owns
 * it.
 */
#include "core/Module.h"

namespace vh
{

Module::Module (juce::String moduleId, juce::String name)
    : id (std::move (moduleId)), displayName (std::move (name))
{
}

Module::~Module() = default;

std::unique_ptr<juce::Component> Module::createPanel (ModuleUIContext&)
{
    return nullptr;
}

juce::Point<int> Module::getPanelSize (bool compact) const
{
    return compact ? juce::Point<int> { 300, 230 } : juce::Point<int> { 720, 360 };
}

void appendChainSlot (std::vector<ChainSlot>& chain, std::unique_ptr<Module> module)
{
    // The slot's ring and scratch block stay empty until prepareToPlay sizes them.
    ChainSlot slot;
    slot.module = std::move (module);
    chain.push_back (std::move (slot));
}

} // namespace vh
