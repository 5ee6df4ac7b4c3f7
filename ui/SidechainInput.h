#pragma once

#include "ui/ModuleUIContext.h"

namespace vh::ui
{

// Why a panel choice that listens to the sidechain input is shown disabled in a product that has
// none (the parameter itself stays, so presets and sessions load alike in every product).
inline constexpr const char* noSidechainReason = "No sidechain input in this plug-in";

// Whether the product has a sidechain input bus (on or off). True without a processor.
bool hasSidechainInput (const ModuleUIContext& context);

} // namespace vh::ui
