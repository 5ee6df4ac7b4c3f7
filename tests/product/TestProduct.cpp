#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "tests/product/TestModules.h"

// A product for tests only: a gain, a 64-sample delay, a 32-sample delay that drops out while
// off, a module that emits NaN (off by default), a stand-in for the EQ and a module that
// allocates while it processes (off and skipped by default). Its sidechain is switched on by
// its vh_add_product call.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "VARNHOLD TEST";
    info.category = "Test";
    info.modelCode = "VH-00";
    info.tag = "TEST";
    info.layout = EditorLayout::modern;
    info.scanSeconds = 2.0f;
    info.tagline = "A product for tests.";
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<test::GainModule>());
    chain.back().module->colourTemperature = "6500K";

    appendChainSlot (chain, std::make_unique<test::DelayModule> ("lat", "Latency", 64));
    chain.back().module->colourTemperature = "5000K";

    appendChainSlot (chain, std::make_unique<test::DelayModule> ("skip", "Skip", 32));
    chain.back().module->colourTemperature = "4000K";
    chain.back().module->skipWhenOff = true;
    chain.back().module->defaultOn = false;

    appendChainSlot (chain, std::make_unique<test::NanModule>());
    chain.back().module->colourTemperature = "3000K";
    chain.back().module->defaultOn = false;

    appendChainSlot (chain, std::make_unique<test::EqStandIn>());
    chain.back().module->colourTemperature = "10000K";

    appendChainSlot (chain, std::make_unique<test::AllocatingModule>());
    chain.back().module->colourTemperature = "2700K";
    chain.back().module->skipWhenOff = true;
    chain.back().module->defaultOn = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    return {
        { "Default", { { "eq_b4_freq", 8000.0f } } },
        { "Hot", { { "gain_gain", 6.0f } } },
        { "Half Wet", { { "gain_gain", -6.0f }, { "mix", 50.0f } } },
    };
}

void runProductScanStep (ScanStep&) {}

} // namespace vh
