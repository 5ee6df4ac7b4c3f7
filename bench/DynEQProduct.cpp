#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/dynamics_eq/DynEQ.h"

// A bench-only product: one 24-band dynamic EQ, nothing else in the chain.
namespace vh
{
const bool kHasSidechain = false;
const bool kAcceptsMidi = false;
void fillProductInfo (ProductInfo& info) { info.name = "DYNEQ BENCH"; }
void buildModuleChain (std::vector<ChainSlot>& chain) { appendChainSlot (chain, std::make_unique<DynEQ> (24, "Dynamic EQ")); }
std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
