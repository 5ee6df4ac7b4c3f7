#include "ui/GenericModulePanel.h"

namespace vh::ui
{

GenericModulePanel::GenericModulePanel (Module&, ModuleUIContext& context) : heritage (context.heritage) {}

} // namespace vh::ui
