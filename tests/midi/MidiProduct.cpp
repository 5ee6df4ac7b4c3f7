#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "tests/midi/MidiProbe.h"

// The MIDI variant of the core, for tests: one module that records what it is given.
// Its MIDI input and sidechain are switched on by its vh_add_product call.
namespace vh
{
void fillProductInfo (ProductInfo& info)
{
    info.name = "VARNHOLD MIDI TEST";
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<test::MidiProbe>());
}

std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
