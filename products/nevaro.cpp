/*
 * Supplies the identity, module chain, scan summary and factory programs of a product whose whole
 * chain is one Reverb. The functions keep no state between calls: two fill an object the caller
 * passes in, one writes into the scan step and one returns a fresh list. The programs reach the
 * reverb by id text alone, the "verb_" strings, so the compiler cannot catch a misspelt one. The
 * other products define functions with these same names and signatures in the same namespace, so a
 * single binary can link just one product's set.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/amp_space/Reverb.h"
#include "scan/TempoOnsetSummary.h"

// NEVARO Reverb: the feedback-network reverb alone, stereo in and out, no sidechain.
namespace vh
{

// Writes straight into the caller's struct and reads nothing from it, so a ProductInfo field that
// is not assigned here keeps the value it came in with.
void fillProductInfo (ProductInfo& info)
{
    info.name = "NEVARO";
    info.category = "Reverb";
    info.modelCode = "VH-08";
    // The same text is the reverb's colourTemperature in buildModuleChain. They are two separate
    // literals, so a change to one has to be repeated in the other if they are to stay equal.
    info.tag = "10000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xff7fe3ff;
    info.editorWidth = 980;
    info.editorHeight = 620;
    info.scanSeconds = 10.0f;
    // The product name is spelled out again inside the hint rather than taken from info.name, so
    // renaming the product means editing both strings.
    info.scanHint = "Play the part that needs space. NEVARO picks the room, the decay for your tempo and the mix for the density.";
    info.tagline = "Dense, smooth space - from a tight room to a frozen horizon.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<Reverb> ("Reverb", 30.0f, 0));
    // back() is the reverb only because this line directly follows its append. An append placed
    // between the two would send the three settings below to the wrong module, and on an empty
    // vector back() is undefined.
    auto& reverb = *chain.back().module;
    reverb.colourTemperature = "10000K";
    reverb.defaultOn = true;
    reverb.skipWhenOff = false;
}

// The reverb's proposals and notes are the whole result; the product adds only the summary that
// the delay product gives.
void runProductScanStep (ScanStep& step)
{
    // An invalid analysis leaves step.summary exactly as it arrived. A valid one replaces the
    // summary and touches nothing else, so the proposals already in the step stand as they are.
    if (step.analysis.valid)
        step.summary = tempoOnsetSummary (step.analysis);
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Each row is a name and the id and value pairs it sets, and the rows differ in which ids they
    // name: "Default" has none, and "Shimmer Fifth" gives no damping or pre-delay. verb_algo is a
    // choice by number: the programs named hall use 0, plate 1, room 2, chamber 3 and shimmer 5,
    // so renumbering the algorithms would change the sound of these programs without any build
    // error. "Rap Space - Ducked" has no verb_predelay in milliseconds-style values like its
    // neighbours; it sets verb_presync to 1 and verb_prediv to 4 instead.
    return {
        { "Default", { } },
        { "Vocal Plate", { { "verb_algo", 1 }, { "verb_decay", 1.6 }, { "verb_size", 45 }, { "verb_predelay", 35 },
              { "verb_mix", 18 }, { "verb_damping", 45 }, { "verb_lowcut", 180 }, { "verb_highcut", 9000 }, { "verb_duck", 30 } } },
        { "Ballad Hall", { { "verb_algo", 0 }, { "verb_decay", 2.9 }, { "verb_size", 70 }, { "verb_predelay", 60 },
              { "verb_mix", 26 }, { "verb_damping", 40 }, { "verb_lowcut", 150 } } },
        { "Drum Room", { { "verb_algo", 2 }, { "verb_decay", 0.8 }, { "verb_size", 35 }, { "verb_predelay", 4 },
              { "verb_balance", 35 }, { "verb_mix", 14 }, { "verb_damping", 35 }, { "verb_lowcut", 220 } } },
        { "Snare Plate 80s", { { "verb_algo", 1 }, { "verb_decay", 2.2 }, { "verb_size", 60 }, { "verb_predelay", 12 },
              { "verb_mix", 28 }, { "verb_damping", 20 }, { "verb_lowcut", 250 }, { "verb_highcut", 14000 } } },
        { "Stone Chamber", { { "verb_algo", 3 }, { "verb_decay", 1.8 }, { "verb_size", 55 }, { "verb_predelay", 15 },
              { "verb_mix", 22 }, { "verb_damping", 30 }, { "verb_lowcut", 120 } } },
        { "Mix Glue", { { "verb_algo", 3 }, { "verb_decay", 1.1 }, { "verb_size", 40 }, { "verb_predelay", 8 },
              { "verb_mix", 8 }, { "verb_lowcut", 280 }, { "verb_highcut", 9000 } } },
        { "Huge Hall", { { "verb_algo", 0 }, { "verb_decay", 5.5 }, { "verb_size", 90 }, { "verb_predelay", 45 },
              { "verb_mix", 30 }, { "verb_damping", 50 }, { "verb_bassmult", 1.3 }, { "verb_moddepth", 45 } } },
        { "Ambient Wash", { { "verb_algo", 4 }, { "verb_decay", 9 }, { "verb_size", 85 }, { "verb_predelay", 30 },
              { "verb_mix", 40 }, { "verb_damping", 55 }, { "verb_lowcut", 200 }, { "verb_moddepth", 60 } } },
        { "Shimmer Octave", { { "verb_algo", 5 }, { "verb_decay", 6.5 }, { "verb_size", 75 }, { "verb_mix", 35 },
              { "verb_damping", 35 }, { "verb_lowcut", 250 }, { "verb_shimmer", 55 }, { "verb_shimint", 0 } } },
        { "Shimmer Fifth", { { "verb_algo", 5 }, { "verb_decay", 5 }, { "verb_size", 70 }, { "verb_mix", 30 },
              { "verb_lowcut", 220 }, { "verb_shimmer", 45 }, { "verb_shimint", 1 } } },
        { "Tight Booth", { { "verb_algo", 2 }, { "verb_decay", 0.35 }, { "verb_size", 15 }, { "verb_predelay", 0 },
              { "verb_balance", 25 }, { "verb_mix", 15 }, { "verb_damping", 60 } } },
        { "Freeze Pad", { { "verb_algo", 4 }, { "verb_decay", 12 }, { "verb_size", 95 }, { "verb_mix", 50 },
              { "verb_lowcut", 150 }, { "verb_moddepth", 55 } } },
        { "Rap Space - Ducked", { { "verb_algo", 1 }, { "verb_decay", 1.3 }, { "verb_size", 40 }, { "verb_presync", 1 },
              { "verb_prediv", 4 }, { "verb_mix", 20 }, { "verb_lowcut", 220 }, { "verb_highcut", 8000 }, { "verb_duck", 55 } } },
        { "Reggaeton Vocal - Short Plate", { { "verb_algo", 1 }, { "verb_decay", 1.2 }, { "verb_size", 40 },
              { "verb_predelay", 25 }, { "verb_mix", 18 }, { "verb_lowcut", 250 }, { "verb_highcut", 9000 }, { "verb_duck", 40 } } },
        { "Trap Vocal - Dark Room", { { "verb_algo", 2 }, { "verb_decay", 0.9 }, { "verb_size", 35 }, { "verb_predelay", 15 },
              { "verb_mix", 15 }, { "verb_damping", 65 }, { "verb_lowcut", 300 }, { "verb_highcut", 7000 }, { "verb_duck", 50 } } },
        { "Pop Vocal - Bright Hall", { { "verb_algo", 0 }, { "verb_decay", 2.2 }, { "verb_size", 60 }, { "verb_predelay", 35 },
              { "verb_mix", 20 }, { "verb_damping", 30 }, { "verb_lowcut", 200 }, { "verb_highcut", 12000 }, { "verb_duck", 25 } } },
        { "R&B Vocal - Lush Hall", { { "verb_algo", 0 }, { "verb_decay", 3.2 }, { "verb_size", 70 }, { "verb_predelay", 45 },
              { "verb_mix", 22 }, { "verb_damping", 45 }, { "verb_lowcut", 180 }, { "verb_moddepth", 50 } } },
        { "Rock Drums - Big Room", { { "verb_algo", 2 }, { "verb_decay", 1.4 }, { "verb_size", 70 }, { "verb_predelay", 5 },
              { "verb_balance", 45 }, { "verb_mix", 22 }, { "verb_lowcut", 120 } } },
        { "80s Snare Plate", { { "verb_algo", 1 }, { "verb_era", 1 }, { "verb_decay", 1.8 }, { "verb_size", 55 },
              { "verb_predelay", 10 }, { "verb_mix", 24 }, { "verb_lowcut", 200 } } },
        { "70s Vocal Chamber", { { "verb_algo", 3 }, { "verb_era", 2 }, { "verb_decay", 1.6 }, { "verb_size", 50 },
              { "verb_predelay", 30 }, { "verb_mix", 18 }, { "verb_lowcut", 180 }, { "verb_duck", 25 } } },
        { "Vintage Hall 1980s", { { "verb_algo", 0 }, { "verb_era", 1 }, { "verb_decay", 2.6 }, { "verb_size", 70 },
              { "verb_predelay", 40 }, { "verb_mix", 22 }, { "verb_lowcut", 160 } } },
    };
}

} // namespace vh
