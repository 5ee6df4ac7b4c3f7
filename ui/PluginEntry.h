#pragma once

namespace vh::ui
{

// Gives every processor made from now on its SCAN session, the editor and (with VH_SNAPSHOT) the
// snapshot harness. Runs when the editor's layer is loaded and again from the plug-in entry.
void installProcessorServices();

} // namespace vh::ui
