#include "core/ProductHooks.h"
#include "scan/ScanStep.h"

// The core alone: a product whose chain is empty.
namespace vh
{
const bool kHasSidechain = false;
const bool kAcceptsMidi = false;
void fillProductInfo (ProductInfo& info) { info.name = "EMPTY"; }
void buildModuleChain (std::vector<ChainSlot>&) {}
std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
