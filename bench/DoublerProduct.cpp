#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/amp_space/Doubler.h"

// A bench-only product: the doubler alone (time its styles with id=value arguments, e.g.
// "dbl_voices=3 dbl_detune=20 dbl_mix=100 dbl_style=3" for eight voices in "Shift").
namespace vh
{
const bool kHasSidechain = false;
const bool kAcceptsMidi = false;
void fillProductInfo (ProductInfo& info) { info.name = "DOUBLER BENCH"; }
void buildModuleChain (std::vector<ChainSlot>& chain) { appendChainSlot (chain, std::make_unique<Doubler> ("Doubler", 40.0f, 0)); }
std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
