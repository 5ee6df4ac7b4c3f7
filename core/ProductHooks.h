#pragma once

#include "core/Module.h"
#include "core/ProductInfo.h"
#include <vector>

// What each deliverable defines exactly once, in its product file, so that the framework and
// the modules compile once and link into every product.
namespace vh
{

struct ScanStep;   // scan/ScanStep.h

void buildModuleChain (std::vector<ChainSlot>& chain);
void fillProductInfo (ProductInfo& info);
std::vector<FactoryPreset> makeFactoryPresets();
void runProductScanStep (ScanStep& step);

extern const bool kHasSidechain;
extern const bool kAcceptsMidi;

} // namespace vh
