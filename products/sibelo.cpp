/*
 * Defines a plug-in built around a single de-esser: its editor and scan settings, a one-module
 * chain, the factory programs and the line shown after SCAN. The functions share no state; they
 * meet only in the module, whose ds_ parameter ids the programs must spell exactly. Programs are
 * kept as a compact table and expanded on request, while the scan step only words the result.
 */
#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/vocal/DeEsser.h"

#include <cmath>

// SIBELO De-Esser: one de-esser with a 15 ms lookahead whose setting is also the plug-in's
// latency, and a sidechain that can trigger it (switched on by its vh_add_product call).
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "SIBELO";
    info.category = "De-Esser";
    info.modelCode = "VH-11";
    info.tag = "11000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xff5fb8ff;
    info.editorWidth = 900;
    info.editorHeight = 560;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play a vocal passage with plenty of S and T sounds. SIBELO finds the sibilance and sets the band and depth.";
    info.tagline = "Takes the sting out of sibilance and leaves the air.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<DeEsser> (15.0f, true));
    // Ownership of the module has passed to the chain, so it is reached through the slot just
    // appended.
    auto& m = *chain.back().module;
    m.colourTemperature = "11000K";
    m.defaultOn = true;
    // The module stays in the chain while off, so its latency stays too and switching it does not
    // shift the audio in time.
    m.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // freq (Hz), thresh (dB), range (dB); then what a preset lists beyond them.
    struct Row
    {
        const char* name;
        float freq, thresh, range;
        // Parameters outside the three columns; an empty list leaves the program with frequency,
        // threshold and range alone.
        std::vector<ParamValue> extra;
    };
    const Row rows[] = {
        { "Female Vocal", 7500, -5, 8, {} },
        { "Male Vocal", 5500, -5, 8, {} },
        { "Rap Vocal - Tight", 6500, -8, 10, { { "ds_look", 2.0f } } },
        { "Soft Touch", 7000, -1, 4, {} },
        { "Heavy Sibilance", 6500, -11, 14, { { "ds_look", 3.0f } } },
        { "Podcast / Voice-over", 5800, -7, 9, { { "ds_band", 1.0f } } },
        { "Backing Vocals - Wide", 7000, -7, 10, { { "ds_band", 1.0f } } },
        { "Cymbal Tamer", 9000, -11, 6, { { "ds_mode", 1.0f }, { "out_gain", 1.5f } } },
        { "Mix Bus - Harshness", 5500, -10, 4, { { "ds_mode", 1.0f }, { "out_gain", 1.0f } } },
        { "Acoustic Guitar - Squeak", 4000, -9, 6, { { "ds_mode", 1.0f }, { "out_gain", 1.5f } } },
        { "Reggaeton Vocal", 6500, -8, 8, {} },
        { "Trap Vocal - Bright Lead", 7500, -9, 10, { { "ds_look", 1.5f } } },
        { "Pop Vocal - Smooth", 7000, -7, 7, {} },
        { "R&B Vocal - Gentle", 6500, -5, 6, {} },
        { "Rock Vocal - Gritty", 5500, -8, 9, { { "ds_band", 1.0f }, { "out_gain", 1.0f } } },
        { "Mix Bus - Vocal S (Mid Only)", 6500, -9, 5, { { "ds_mode", 1.0f }, { "ds_stereo", 1.0f } } },
        { "Wide Doubles - Side Only", 7000, -7, 8, { { "ds_stereo", 2.0f } } },
        { "Rap Vocal - Deep Look-Ahead", 6500, -8, 10, { { "ds_look", 8.0f } } },
    };

    std::vector<FactoryPreset> presets { { "Default", {} } };
    for (const auto& row : rows)
    {
        // The columns come first, then the extras: "Rap Vocal - Tight" becomes ds_freq 6500,
        // ds_thresh -8, ds_range 10, ds_look 2. Nothing merges duplicates, so an extra that
        // repeated a column's id would be listed twice.
        FactoryPreset p { row.name, { { "ds_freq", row.freq }, { "ds_thresh", row.thresh }, { "ds_range", row.range } } };
        p.values.insert (p.values.end(), row.extra.begin(), row.extra.end());
        presets.push_back (std::move (p));
    }
    return presets;
}

// "<source> - sibilance <kHz> kHz, +<dB> dB over the body". The product adds no rules of its own.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    // The text below has a fixed plus sign, so the figure must not be negative: -3 dB and NaN both
    // read "+0 dB".
    const float db = std::isnan (a.sibilanceDb) ? 0.0f : std::max (0.0f, a.sibilanceDb);
    // The frequency is shown in kHz to one decimal, so 6500 Hz reads "6.5 kHz".
    step.summary = sourceClassName (a.sourceClass) + " - sibilance "
                          + text1 ((double) (a.sibilanceHz / 1000.0f), Tie::Printf) + " kHz, +"
                          + textInt (db) + " dB over the body";
}

} // namespace vh
