/*
 * Presents one FET compressor as a complete product, with its descriptive data, chain, presets and
 * scan summary. The chain builder creates the module, hands it to the caller's chain and then sets
 * its public fields through a reference. Presets never touch the module object; they name its
 * parameters by "fet_" ids, plus "mix" for the global blend. The scan step leaves the suggestion
 * alone and writes only the summary text.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/dynamics_eq/FetComp.h"
#include "scan/LevelCrestSummary.h"

// GROSK FET Comp: the FET compressor alone, fully wet (the global Mix is its only blend), with a
// sidechain for external keying (switched on by its vh_add_product call).
namespace vh
{

// Overwrites the fields it names and leaves the rest of the caller's struct alone. The tag and the
// module's colourTemperature are two separate copies of "9000K", so a new value has to be entered
// in both places.
void fillProductInfo (ProductInfo& info)
{
    info.name = "GROSK";
    info.category = "FET Compressor";
    info.modelCode = "VH-03";
    info.tag = "9000K";
    info.layout = EditorLayout::hardware;
    info.accent = 0xff6a5cff;
    info.editorWidth = 920;
    info.editorHeight = 520;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play the loudest section. GROSK sets Input, Output, attack and release for the source and the tempo.";
    info.tagline = "Field-effect speed and bite: from invisible peak control to all-buttons-in aggression.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    // The name given here does not affect the parameter ids: BRANDOK builds the same class as
    // "Comp" and its presets still use "fet_input" and "fet_output". A change to those ids in the
    // class would therefore affect the presets of both products.
    appendChainSlot (chain, std::make_unique<FetComp> ("FET", false));
    // Refers to the module itself rather than to its slot, so it must be taken after the append,
    // when the chain owns the object.
    auto& fet = *chain.back().module;
    fet.colourTemperature = "9000K";
    fet.defaultOn = true;
    fet.skipWhenOff = false;
}

// The three presets with fet_ratio at 4, "Room Mics - All In", "Drum Bus - Parallel Smash" and
// "Rock Drums - Room Crush", are also the ones that lower the global mix, to 40, 30 and 40, so
// that dry signal remains beside the heavy compression. Attack is a fractional value, from 0.05 in
// "Vocal - Peak Catcher" to 0.8, unlike ratio, which is a whole number from 0 to 4. Where fet_rev
// is listed it is set to 0.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Columns: input, output, attack, release, ratio, rev, schpf, then the global mix.
    return {
        { "Default", { } },
        { "Lead Vocal - Classic", { { "fet_input", 8.0f }, { "fet_output", -0.5f }, { "fet_attack", 0.45f },
              { "fet_release", 160.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Rap Vocal - In Your Face", { { "fet_input", 12.0f }, { "fet_output", -1.0f }, { "fet_attack", 0.25f },
              { "fet_release", 90.0f }, { "fet_ratio", 1.0f }, { "fet_rev", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Vocal - Peak Catcher", { { "fet_input", 4.0f }, { "fet_output", -1.5f }, { "fet_attack", 0.05f },
              { "fet_release", 300.0f }, { "fet_ratio", 3.0f } } },
        { "Bass - Tight", { { "fet_input", 7.0f }, { "fet_output", 2.5f }, { "fet_attack", 0.3f },
              { "fet_release", 300.0f }, { "fet_ratio", 0.0f }, { "fet_rev", 0.0f } } },
        { "Kick - Punch", { { "fet_input", 6.0f }, { "fet_output", 0.5f }, { "fet_attack", 0.8f },
              { "fet_release", 80.0f }, { "fet_ratio", 1.0f }, { "fet_rev", 0.0f } } },
        { "Snare - Crack", { { "fet_input", 10.0f }, { "fet_output", -0.5f }, { "fet_attack", 0.6f },
              { "fet_release", 70.0f }, { "fet_ratio", 2.0f }, { "fet_rev", 0.0f } } },
        { "Room Mics - All In", { { "fet_input", 14.0f }, { "fet_output", 4.0f }, { "fet_attack", 0.8f },
              { "fet_release", 60.0f }, { "fet_ratio", 4.0f }, { "fet_rev", 0.0f }, { "mix", 40.0f } } },
        { "Drum Bus - Parallel Smash", { { "fet_input", 16.0f }, { "fet_output", 4.0f }, { "fet_attack", 0.7f },
              { "fet_release", 70.0f }, { "fet_ratio", 4.0f }, { "fet_rev", 0.0f }, { "fet_schpf", 1.0f },
              { "mix", 30.0f } } },
        { "Electric Guitar - Sustain", { { "fet_input", 9.0f }, { "fet_output", -1.0f }, { "fet_attack", 0.35f },
              { "fet_release", 400.0f }, { "fet_ratio", 1.0f } } },
        { "Acoustic - Even", { { "fet_input", 6.0f }, { "fet_output", 0.5f }, { "fet_attack", 0.5f },
              { "fet_release", 250.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Mix Bus - Gentle Clamp", { { "fet_input", 2.0f }, { "fet_output", 5.0f }, { "fet_attack", 0.8f },
              { "fet_release", 500.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Reggaeton Vocal - Upfront", { { "fet_input", 6.0f }, { "fet_output", 0.5f }, { "fet_attack", 0.4f },
              { "fet_release", 150.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Trap Vocal - Aggressive", { { "fet_input", 10.0f }, { "fet_output", 0.0f }, { "fet_attack", 0.3f },
              { "fet_release", 120.0f }, { "fet_ratio", 1.0f }, { "fet_rev", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Pop Vocal - Polished", { { "fet_input", 4.0f }, { "fet_output", 0.5f }, { "fet_attack", 0.5f },
              { "fet_release", 200.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "R&B Vocal - Smooth", { { "fet_input", 3.0f }, { "fet_output", 1.0f }, { "fet_attack", 0.7f },
              { "fet_release", 300.0f }, { "fet_ratio", 0.0f }, { "fet_schpf", 2.0f } } },
        { "Rock Drums - Room Crush", { { "fet_input", 14.0f }, { "fet_output", 5.5f }, { "fet_attack", 0.2f },
              { "fet_release", 80.0f }, { "fet_ratio", 4.0f }, { "fet_rev", 0.0f }, { "mix", 40.0f } } },
    };
}

// The module's proposals and notes are the whole result; the product adds only its summary.
void runProductScanStep (ScanStep& step)
{
    // An invalid analysis leaves the summary untouched. The level reported here is the peak, so
    // the lead-in word and the dBFS unit belong to that figure and must change with it; BELLARD
    // passes integrated loudness to the same helper instead.
    if (step.analysis.valid)
        step.summary = levelCrestSummary (step.analysis, "peaks ", step.analysis.peakDb, " dBFS");
}

} // namespace vh
