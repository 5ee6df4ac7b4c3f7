#include "core/ProductHooks.h"
#include "tests/midi/MidiProbe.h"

// The MIDI variant of the core, for tests: one module that records what it is given.
namespace vh
{
const bool kHasSidechain = true;
const bool kAcceptsMidi = true;

void fillProductInfo (ProductInfo& info)
{
    info.name = "VARNHOLD MIDI TEST";
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<test::MidiProbe>());
}

std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (VHProcessor&) {}
} // namespace vh
