/*
 * Sets up a single optical compressor as a complete plug-in, with its editor settings, chain,
 * factory programs and scan summary. The chain builder picks the compressor's voice, and the
 * programs then address that same module through its opto_ ids. SCAN adds only a summary, so the
 * Peak Reduction and Gain it offers come from the module itself.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/vocal/OptoComp.h"
#include "scan/LoudnessSummary.h"

// TL-2A Opto Comp: the optical compressor alone, in its Tube voice, with a sidechain input.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "TL-2A";
    info.category = "Opto Leveler";
    info.modelCode = "VH-01";
    info.tag = "12000K";
    info.layout = EditorLayout::hardware;
    info.accent = 0xff3d6bff;
    info.editorWidth = 860;
    info.editorHeight = 520;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play the loudest part of the performance. TL-2A sets Peak Reduction and Gain for smooth, even levelling.";
    info.tagline = "The slow, singing glow of a tube optical leveler.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    // The first argument selects the voice: 0 is Tube, while TL-3A builds the same module with 1
    // for Iron.
    appendChainSlot (chain, std::make_unique<OptoComp> (0, "Leveler"));
    auto& opto = *chain.back().module;
    opto.colourTemperature = "12000K";
    // A module's On switch can take its default from this flag when the parameters are declared,
    // so it is set while the chain is being built.
    opto.defaultOn = true;
    // Switched off, the compressor still counts towards the latency, so comparing on and off keeps
    // the timing.
    opto.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Every program after "Default" sets opto_peak and opto_gain together, because deeper
    // reduction needs its own make-up: "Lead Vocal - Smooth" pairs 48 with 2, "Lead Vocal -
    // Forward" 60 with 4. The two programs with the highest opto_peak, 62, are also the ones that
    // set opto_mode to 1.
    return {
        { "Default", {} },
        { "Lead Vocal - Smooth", { { "opto_peak", 48.0f }, { "opto_gain", 2.0f }, { "opto_emph", 10.0f }, { "opto_color", 35.0f } } },
        { "Lead Vocal - Forward", { { "opto_peak", 60.0f }, { "opto_gain", 4.0f }, { "opto_emph", 25.0f }, { "opto_color", 55.0f } } },
        { "Rap Vocal - Tight", { { "opto_peak", 62.0f }, { "opto_gain", 5.5f }, { "opto_mode", 1.0f }, { "opto_memory", 30.0f } } },
        { "Bass - Even", { { "opto_peak", 55.0f }, { "opto_gain", 4.5f }, { "opto_memory", 70.0f }, { "opto_color", 45.0f } } },
        { "Acoustic Guitar", { { "opto_peak", 42.0f }, { "opto_gain", 0.5f }, { "opto_emph", 15.0f } } },
        { "Mix Bus - Breathe", { { "opto_peak", 28.0f }, { "opto_gain", 1.5f }, { "opto_color", 25.0f }, { "opto_memory", 80.0f } } },
        { "Hot Tube", { { "opto_peak", 50.0f }, { "opto_gain", 2.5f }, { "opto_color", 90.0f } } },
        { "Reggaeton Vocal - Smooth Ride", { { "opto_peak", 52.0f }, { "opto_gain", 2.5f }, { "opto_emph", 20.0f }, { "opto_color", 40.0f }, { "opto_memory", 40.0f } } },
        { "Trap Vocal - Steady", { { "opto_peak", 58.0f }, { "opto_gain", 3.5f }, { "opto_emph", 15.0f }, { "opto_color", 30.0f }, { "opto_memory", 30.0f } } },
        { "Pop Vocal - Silky", { { "opto_peak", 50.0f }, { "opto_gain", 2.5f }, { "opto_emph", 30.0f }, { "opto_color", 30.0f }, { "opto_memory", 50.0f } } },
        { "R&B Vocal - Warm & Close", { { "opto_peak", 55.0f }, { "opto_gain", 3.0f }, { "opto_emph", 5.0f }, { "opto_color", 60.0f }, { "opto_memory", 65.0f } } },
        { "Rock Vocal - Grab", { { "opto_peak", 62.0f }, { "opto_gain", 6.0f }, { "opto_mode", 1.0f }, { "opto_emph", 20.0f }, { "opto_color", 55.0f }, { "opto_memory", 35.0f } } },
    };
}

// No rules of its own: the module's proposals stand, and the summary never says bright.
void runProductScanStep (ScanStep& step)
{
    step.summary = loudnessMovementSummary (step.analysis, false);
}

} // namespace vh
