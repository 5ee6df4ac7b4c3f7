#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/amp_space/Amp.h"

#include <cmath>
#include <cstdio>
#include <vector>

// A bench-only product: the amp alone. Its user response is stored in the state before every
// prepare (a decaying 5000-sample response at 48 kHz: 4096 taps at the running rate), so
// "amp_cab=4" times "User IR" at full length; the default cabinet is "2x12 Closed".
namespace vh
{
namespace
{
    struct BenchAmp : AmpCab
    {
        void prepare (double rate, int maxBlockSize, int numChannels) override
        {
            if (stateTree != nullptr)
            {
                std::vector<float> ir (5000);
                juce::Random rng (2);
                for (size_t i = 0; i < ir.size(); ++i)
                    ir[i] = std::exp (-0.001f * (float) i) * (rng.nextFloat() - 0.5f);
                stateTree->state.setProperty (userIrKey, userIrText (ir.data(), (int) ir.size(), 48000.0), nullptr);
            }
            AmpCab::prepare (rate, maxBlockSize, numChannels);
            if (std::lround (cab.get()) == 4 && activeIrLength() != maxIrTaps)
                std::fprintf (stderr, "warning: the user response has %d taps\n", activeIrLength());
        }
    };
}

const bool kHasSidechain = false;
const bool kAcceptsMidi = false;
void fillProductInfo (ProductInfo& info) { info.name = "AMP BENCH"; }
void buildModuleChain (std::vector<ChainSlot>& chain) { appendChainSlot (chain, std::make_unique<BenchAmp>()); }
std::vector<FactoryPreset> makeFactoryPresets() { return {}; }
void runProductScanStep (ScanStep&) {}
} // namespace vh
