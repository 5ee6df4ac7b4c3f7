#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/synth/Saturator.h"

// A bench-only product: the multiband saturator alone with four bands available (time other
// settings with id=value arguments, e.g. "sat_hq=1" for 16x or "sat_bands=3" for four bands).
namespace vh
{
const bool kHasSidechain = false;
const bool kAcceptsMidi = false;
void fillProductInfo (ProductInfo& info) { info.name = "SATURATOR BENCH"; }
void buildModuleChain (std::vector<ChainSlot>& chain) { appendChainSlot (chain, std::make_unique<Saturator> (4, "sat", "Drive")); }
std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
