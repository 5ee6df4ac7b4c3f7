/*
 * Supplies the identity, module chain, factory programs and scan summary of a product built from a
 * single Maximizer. The programs and the module are joined only by the "max" id prefix, which is
 * given to the constructor and repeated in every preset pair. The scan step reads the finished
 * analysis and formats it as one line of text, leaving the suggestions alone.
 */
#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/bass/Maximizer.h"

// OBRELLE Limiter: the look-ahead true-peak maximizer alone, for finished masters. Its SCAN
// proposals are the maximizer's; the product adds the summary of loudness, true peak and range.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "OBRELLE";
    info.category = "Maximizer";
    info.modelCode = "VH-06";
    info.tag = "10000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xff5a8cff;
    info.editorWidth = 980;
    info.editorHeight = 600;
    info.scanSeconds = 15.0f;
    // The -1 dBTP here describes what SCAN proposes. The programs below choose their own
    // max_ceiling, from -3.0 for the drum bus to -0.3 for the CD master.
    info.scanHint = "Play the loudest section of the master. OBRELLE sets the gain for your loudness target with a -1 dBTP ceiling.";
    info.tagline = "Loud, clean and true-peak safe - measured to the standard.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    // The first argument is the id prefix that the "max_" keys of makeFactoryPresets start with,
    // the second the name on show. Changing the prefix alone would leave every program pointing at
    // ids that no longer exist.
    appendChainSlot (chain, std::make_unique<Maximizer> ("max", "Maximizer"));
    // Taken right after the append, while the new slot is still the last one; the settings below
    // go to whichever module is at the back.
    auto& m = *chain.back().module;
    m.colourTemperature = "10000K";
    m.defaultOn = true;
    m.skipWhenOff = false;
}

// Rows that turn on max_autotgt also name a max_target, so the automatic mode does not depend on a
// target left over from elsewhere; "Drum Bus - Peak Shaver" and "Stem Limiter" set neither.
// max_style and max_target hold whole choice numbers, 0 to 5 and 0 to 3 in this table, not levels.
// A new row that switches on max_autotgt needs its max_target too.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Columns: gain, ceiling, style, look, release, target, autotgt, dither (what a row sets).
    return {
        { "Default", {} },
        { "Streaming - Transparent", { { "max_gain", 0.0f }, { "max_ceiling", -1.0f }, { "max_style", 0.0f },
              { "max_target", 0.0f }, { "max_autotgt", 1.0f } } },
        { "Apple Music - Safe", { { "max_gain", 0.0f }, { "max_ceiling", -1.0f }, { "max_style", 5.0f },
              { "max_target", 1.0f }, { "max_autotgt", 1.0f } } },
        { "Pop Master - Punchy", { { "max_gain", 0.0f }, { "max_ceiling", -1.0f }, { "max_style", 1.0f },
              { "max_look", 1.0f }, { "max_target", 2.0f }, { "max_autotgt", 1.0f } } },
        { "Hip-Hop / Trap - Warm Low End", { { "max_gain", 0.0f }, { "max_ceiling", -1.0f }, { "max_style", 3.0f },
              { "max_look", 3.0f }, { "max_target", 2.0f }, { "max_autotgt", 1.0f } } },
        { "Club Master", { { "max_gain", 0.0f }, { "max_ceiling", -0.5f }, { "max_style", 2.0f },
              { "max_release", 40.0f }, { "max_target", 2.0f }, { "max_autotgt", 1.0f } } },
        { "Loud & Dense", { { "max_gain", 0.0f }, { "max_ceiling", -0.5f }, { "max_style", 4.0f },
              { "max_release", 30.0f }, { "max_target", 3.0f }, { "max_autotgt", 1.0f } } },
        { "Drum Bus - Peak Shaver", { { "max_gain", 0.0f }, { "max_ceiling", -3.0f }, { "max_style", 1.0f },
              { "max_look", 0.8f }, { "max_release", 30.0f } } },
        { "Stem Limiter", { { "max_gain", 0.0f }, { "max_ceiling", -0.5f }, { "max_style", 0.0f },
              { "max_release", 120.0f } } },
        { "Broadcast Safe -2 dBTP", { { "max_gain", 0.0f }, { "max_ceiling", -2.0f }, { "max_style", 5.0f },
              { "max_release", 150.0f }, { "max_target", 1.0f }, { "max_autotgt", 1.0f } } },
        { "CD Master 16-bit", { { "max_gain", 0.0f }, { "max_ceiling", -0.3f }, { "max_style", 0.0f },
              { "max_target", 2.0f }, { "max_autotgt", 1.0f }, { "max_dither", 4.0f } } },
        { "Reggaeton Master - Loud & Clean", { { "max_ceiling", -1.0f }, { "max_style", 1.0f }, { "max_look", 1.5f },
              { "max_target", 2.0f }, { "max_autotgt", 1.0f } } },
        { "R&B Master - Smooth", { { "max_ceiling", -1.0f }, { "max_style", 0.0f }, { "max_target", 0.0f },
              { "max_autotgt", 1.0f } } },
        { "Rock Master - Dense", { { "max_ceiling", -1.0f }, { "max_style", 2.0f }, { "max_target", 2.0f },
              { "max_autotgt", 1.0f } } },
    };
}

// The maximizer's proposals and notes are the whole result; the product writes the summary:
// source, integrated loudness, true peak and loudness range, each to the nearest tenth as printf
// prints it.
void runProductScanStep (ScanStep& step)
{
    // Returning here keeps the incoming summary, so the measurements of an invalid analysis are
    // never printed as if they were results.
    if (! step.analysis.valid)
        return;
    const auto& a = step.analysis;
    // The separator is " - " and the levels carry their own sign, so negative values show two
    // dashes: -9.84 LUFS, -0.96 dBTP and a range of 5.23 read " - -9.8 LUFS - -1.0 dBTP - LRA 5.2
    // LU" after the source name.
    step.summary = sourceClassName (a.sourceClass) + " - " + text1 (a.integratedLufs, Tie::Printf) + " LUFS - "
                 + text1 (a.truePeakDb, Tie::Printf) + " dBTP - LRA " + text1 (a.loudnessRange, Tie::Printf) + " LU";
}

} // namespace vh
