/*
 * Supplies the product-specific half of the plug-in: its descriptive data, a chain holding one
 * compressor, its presets and the text shown for a scan. The functions share no variables; the
 * caller passes in the struct, chain or scan step to be filled, and gets the presets back by
 * value. What joins them is the set of "bus_" ids in the presets, which must match the parameters
 * of the module put in the chain. Other products define functions with the same names and
 * signatures in namespace vh, so one binary can link just one product's definitions.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/mixbus/BusComp.h"
#include "scan/LevelCrestSummary.h"

// BELLARD Bus Comp: the VCA bus compressor alone, fully wet (the global Mix is its only blend), with
// a sidechain for external keying (switched on by its vh_add_product call).
namespace vh
{

// Plain assignments into the caller's struct, so a field that is not named here keeps the value it
// arrived with.
void fillProductInfo (ProductInfo& info)
{
    info.name = "BELLARD";
    info.category = "Bus Compressor";
    info.modelCode = "VH-04";
    // The same text is set as the module's colourTemperature in buildModuleChain. They are
    // separate literals, so changing one leaves the other as it was.
    info.tag = "8000K";
    info.layout = EditorLayout::hardware;
    info.accent = 0xff3a8dff;
    info.editorWidth = 900;
    info.editorHeight = 500;
    info.scanSeconds = 12.0f;
    info.scanHint = "Play the chorus or the densest section. BELLARD sets threshold, timing and makeup for musical glue.";
    info.tagline = "Console VCA glue that holds the mix together without flattening it.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    // The chain takes over the unique_ptr, which is why the module is then reached through
    // chain.back(). That relies on the new slot being the last one.
    appendChainSlot (chain, std::make_unique<BusComp> ("Bus Comp", false));
    auto& bus = *chain.back().module;
    bus.colourTemperature = "8000K";
    bus.defaultOn = true;
    bus.skipWhenOff = false;
}

// Each entry pairs a name with the ids it sets, and an id may be left out: "Mix Bus - Punch" gives
// no bus_console, and just "Drum Bus - Smack" (50) and "Parallel Crush" (30) touch the global mix.
// Ratio, attack, release and schpf hold whole numbers throughout, attack from 0 to 5 and release
// from 0 to 4, while threshold and makeup are free values. Ids are plain strings, so the compiler
// will not catch a misspelt one.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Columns: thresh, ratio, attack, release, makeup, console, schpf, then the global mix;
    // "Console Colour Only" lists the console before the makeup.
    return {
        { "Default", { } },
        { "Mix Bus - Classic Glue", { { "bus_thresh", -14.0f }, { "bus_ratio", 1.0f }, { "bus_attack", 4.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 2.0f }, { "bus_console", 30.0f } } },
        { "Mix Bus - Gentle", { { "bus_thresh", -12.0f }, { "bus_ratio", 0.0f }, { "bus_attack", 5.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 1.0f }, { "bus_console", 20.0f } } },
        { "Mix Bus - Punch", { { "bus_thresh", -16.0f }, { "bus_ratio", 2.0f }, { "bus_attack", 5.0f },
              { "bus_release", 0.0f }, { "bus_makeup", 3.0f }, { "bus_schpf", 1.0f } } },
        { "Master - Transparent", { { "bus_thresh", -10.0f }, { "bus_ratio", 0.0f }, { "bus_attack", 5.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 1.0f }, { "bus_console", 10.0f }, { "bus_schpf", 1.0f } } },
        { "Drum Bus - Glue", { { "bus_thresh", -18.0f }, { "bus_ratio", 2.0f }, { "bus_attack", 4.0f },
              { "bus_release", 1.0f }, { "bus_makeup", 6.0f }, { "bus_console", 40.0f } } },
        { "Drum Bus - Smack", { { "bus_thresh", -24.0f }, { "bus_ratio", 3.0f }, { "bus_attack", 3.0f },
              { "bus_release", 0.0f }, { "bus_makeup", 11.0f }, { "bus_console", 60.0f }, { "mix", 50.0f } } },
        { "Vocal Bus - Even", { { "bus_thresh", -18.0f }, { "bus_ratio", 1.0f }, { "bus_attack", 3.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 5.5f }, { "bus_schpf", 2.0f } } },
        { "Synth Bus - Pump", { { "bus_thresh", -20.0f }, { "bus_ratio", 3.0f }, { "bus_attack", 1.0f },
              { "bus_release", 1.0f }, { "bus_makeup", 9.0f } } },
        { "Parallel Crush", { { "bus_thresh", -30.0f }, { "bus_ratio", 3.0f }, { "bus_attack", 0.0f },
              { "bus_release", 0.0f }, { "bus_makeup", 16.0f }, { "bus_console", 70.0f }, { "mix", 30.0f } } },
        { "Console Colour Only", { { "bus_thresh", 0.0f }, { "bus_ratio", 0.0f }, { "bus_console", 80.0f },
              { "bus_makeup", 0.0f } } },
        { "Reggaeton Mix Bus - Dembow Glue", { { "bus_thresh", -16.0f }, { "bus_ratio", 1.0f }, { "bus_attack", 4.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 4.0f }, { "bus_console", 30.0f }, { "bus_schpf", 1.0f } } },
        { "Trap Mix Bus - 808 Safe", { { "bus_thresh", -14.0f }, { "bus_ratio", 1.0f }, { "bus_attack", 5.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 1.5f }, { "bus_console", 25.0f }, { "bus_schpf", 2.0f } } },
        { "Pop Mix Bus - Polish", { { "bus_thresh", -18.0f }, { "bus_ratio", 0.0f }, { "bus_attack", 4.0f },
              { "bus_release", 4.0f }, { "bus_makeup", 3.0f }, { "bus_console", 35.0f } } },
        { "R&B Mix Bus - Soft Glue", { { "bus_thresh", -18.0f }, { "bus_ratio", 0.0f }, { "bus_attack", 5.0f },
              { "bus_release", 3.0f }, { "bus_makeup", 3.5f }, { "bus_console", 40.0f } } },
        { "Rock Mix Bus - Punch", { { "bus_thresh", -14.0f }, { "bus_ratio", 2.0f }, { "bus_attack", 5.0f },
              { "bus_release", 1.0f }, { "bus_makeup", 4.0f }, { "bus_console", 45.0f } } },
    };
}

// The module's proposals and notes are the whole result; the product adds only its summary.
void runProductScanStep (ScanStep& step)
{
    // On an invalid analysis the summary keeps whatever the step already held. The figure passed
    // on is the integrated loudness, so its unit text has to stay LUFS.
    if (step.analysis.valid)
        step.summary = levelCrestSummary (step.analysis, "", step.analysis.integratedLufs, " LUFS");
}

} // namespace vh
