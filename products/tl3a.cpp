/*
 * Sets up the optical compressor in its second voice, with its own editor settings, programs and
 * scan rules. The module proposes first; the scan step then overrides memory or colour for certain
 * kinds of source and writes the summary. That order matters, because setting an id replaces the
 * proposal already made for it, or appends one if there is none.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/vocal/OptoComp.h"
#include "scan/LoudnessSummary.h"

// TL-3A Opto Comp: the optical compressor alone, in its Iron voice, with a sidechain input.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "TL-3A";
    info.category = "Opto Amplifier";
    info.modelCode = "VH-02";
    info.tag = "7500K";
    info.layout = EditorLayout::hardware;
    info.accent = 0xff18c8ff;
    info.editorWidth = 860;
    info.editorHeight = 520;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play the busiest part of the track. TL-3A sets Peak Reduction and Gain for fast, bright, even control.";
    info.tagline = "A faster, brighter optical amplifier with solid-state bite.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<OptoComp> (1, "Amplifier"));
    // The pointer was moved into the chain, so the settings go through the last slot.
    auto& opto = *chain.back().module;
    opto.colourTemperature = "9000K";
    opto.defaultOn = true;
    // Keeps the latency constant whether the compressor is on or off.
    opto.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Peak and gain are again set as a pair in each program but "Default", so changing one calls
    // for a look at the other. "Snare - Snap" alone sets opto_mode, and "Iron Drive" has the
    // highest opto_color, 95.
    return {
        { "Default", {} },
        { "Vocal - Upfront", { { "opto_peak", 55.0f }, { "opto_gain", 3.0f }, { "opto_emph", 30.0f }, { "opto_color", 40.0f }, { "opto_memory", 40.0f } } },
        { "Vocal - Gentle Ride", { { "opto_peak", 40.0f }, { "opto_gain", 1.5f }, { "opto_emph", 15.0f }, { "opto_memory", 60.0f } } },
        { "Snare - Snap", { { "opto_peak", 58.0f }, { "opto_gain", 6.5f }, { "opto_mode", 1.0f }, { "opto_memory", 20.0f }, { "opto_color", 55.0f } } },
        { "Drum Bus - Glue", { { "opto_peak", 38.0f }, { "opto_gain", 1.5f }, { "opto_memory", 35.0f }, { "opto_color", 45.0f } } },
        { "Bass DI - Solid", { { "opto_peak", 52.0f }, { "opto_gain", 4.0f }, { "opto_memory", 55.0f }, { "opto_color", 50.0f } } },
        { "Electric Guitar", { { "opto_peak", 48.0f }, { "opto_gain", 1.0f }, { "opto_emph", 10.0f }, { "opto_color", 60.0f } } },
        { "Acoustic - Even", { { "opto_peak", 45.0f }, { "opto_gain", 1.0f }, { "opto_emph", 25.0f }, { "opto_memory", 45.0f } } },
        { "Keys - Smooth", { { "opto_peak", 36.0f }, { "opto_gain", 1.0f }, { "opto_memory", 65.0f } } },
        { "Mix Bus - Lift", { { "opto_peak", 26.0f }, { "opto_gain", 1.5f }, { "opto_color", 30.0f }, { "opto_memory", 75.0f } } },
        { "Iron Drive", { { "opto_peak", 50.0f }, { "opto_gain", 2.5f }, { "opto_color", 95.0f } } },
        { "Reggaeton Vocal - Bright Lead", { { "opto_peak", 50.0f }, { "opto_gain", 2.5f }, { "opto_emph", 35.0f }, { "opto_color", 35.0f }, { "opto_memory", 40.0f } } },
        { "Trap Vocal - Tight Ride", { { "opto_peak", 58.0f }, { "opto_gain", 3.5f }, { "opto_emph", 25.0f }, { "opto_memory", 30.0f } } },
        { "Pop Vocal - Even", { { "opto_peak", 48.0f }, { "opto_gain", 2.0f }, { "opto_emph", 25.0f }, { "opto_memory", 50.0f } } },
        { "R&B Vocal - Soft Hold", { { "opto_peak", 45.0f }, { "opto_gain", 2.0f }, { "opto_emph", 10.0f }, { "opto_color", 45.0f }, { "opto_memory", 70.0f } } },
        { "Rock Guitar - Sustain", { { "opto_peak", 60.0f }, { "opto_gain", 4.0f }, { "opto_color", 50.0f }, { "opto_memory", 45.0f } } },
    };
}

// A busy full mix recovers with the groove, drums let go between hits, and guitar or keys get a
// little more iron; then the loudness summary, bright when the presence band stands out.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    auto& s = step.suggestion;
    const int source = a.sourceClass;

    // The limit is strict: a full mix at an onset rate of 3.0 or below matches neither branch and
    // keeps the module's own memory proposal, while one at 3.5 gets 35.
    if (source == 7 && a.onsetRate > 3.0f)
    {
        s.set ("opto_memory", 35.0f);
        s.note ("Memory 35 % - recovers with the groove instead of holding the whole mix down");
    }
    else if (source == 2)
    {
        // Drums get 30 at any onset rate, a little below the 35 of a busy mix.
        s.set ("opto_memory", 30.0f);
        s.note ("Memory 30 % - the cell lets go between hits");
    }
    // These classes never meet the memory rules above, so a scan changes memory or colour, not
    // both. The colour change adds no note, so the user sees only the new value.
    if (source == 4 || source == 6)
        s.set ("opto_color", 45.0f);

    // Passing true allows the bright wording, which TL-2A turns off with false.
    step.summary = loudnessMovementSummary (a, true);
}

} // namespace vh
