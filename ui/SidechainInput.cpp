/*
 * Counts the processor's input buses: a second one is the sidechain.
 */
#include "ui/SidechainInput.h"
#include "core/VHProcessor.h"

namespace vh::ui
{

bool hasSidechainInput (const ModuleUIContext& context)
{
    return context.processor == nullptr || context.processor->getBusCount (true) > 1;
}

} // namespace vh::ui
