#include "modules/dynamics_eq/DynEQ.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

namespace vh
{
void DynEQ::suggest (const ScanAnalysis&, Suggestion&) {}
} // namespace vh
