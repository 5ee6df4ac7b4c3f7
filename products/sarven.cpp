#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/bass/Maximizer.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/mastering/MultibandComp.h"
#include "modules/mastering/TapeColor.h"
#include "modules/synth/StereoImager.h"
#include "modules/vocal/ResonanceSuppressor.h"

// SARVEN Master: the mastering strip for a finished stereo mix. An eight-band dynamic EQ, the
// resonance suppressor (off until SCAN hears harsh or ringing peaks), the three-band compressor,
// tape colour (off), stereo width and the maximizer, in that order; no sidechain, no MIDI (its
// vh_add_product call). No module is skipped while off, so the latency stays the same whichever
// stages run, and switching one crossfades.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "SARVEN";
    info.category = "Mastering Suite";
    info.modelCode = "VH-16";
    info.tag = "SUITE";
    info.layout = EditorLayout::suite;
    info.accent = 0xff9aa8ff;
    info.editorWidth = 1160;
    info.editorHeight = 720;
    info.scanSeconds = 20.0f;
    info.scanHint = "Play the loudest chorus of your mix. SARVEN proposes the master: tone, control, width and loudness for streaming.";
    info.tagline = "One chain from finished mix to release-ready master.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

namespace
{
Module& append (std::vector<ChainSlot>& chain, std::unique_ptr<Module> module, const char* colour, bool on)
{
    appendChainSlot (chain, std::move (module));
    auto& m = *chain.back().module;
    m.colourTemperature = colour;
    m.defaultOn = on;
    m.skipWhenOff = false;
    return m;
}
} // namespace

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    append (chain, std::make_unique<DynEQ> (8, "EQ"), "10000K", true);
    append (chain, std::make_unique<ResonanceSuppressor> (20.0f), "5000K", false);
    append (chain, std::make_unique<MultibandComp> ("mb", "Multiband"), "7000K", true);
    append (chain, std::make_unique<TapeColor> ("tape", "Color"), "5600K", false);
    append (chain, std::make_unique<StereoImager> ("img", "Width"), "9000K", true);
    append (chain, std::make_unique<Maximizer> ("max", "Maximizer"), "10000K", true);
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Choice indices: max_target 0 "-14", 1 "-16", 2 "-9", 3 "-8"; max_style 0 "Transparent",
    // 1 "Punchy", 2 "Loud", 3 "Warm", 5 "Safe"; max_dither 4 "16-bit Shaped".
    return {
        { "Default", {} },
        { "Streaming -14 LUFS", { { "max_target", 0 }, { "max_style", 0 }, { "max_ceiling", -1 }, { "max_autotgt", 1 } } },
        { "Club Loud -9", { { "max_target", 2 }, { "max_style", 2 }, { "max_ceiling", -1 }, { "img_mono", 1 }, { "max_autotgt", 1 } } },
        { "Reggaeton / Trap Master", { { "max_target", 3 }, { "max_style", 1 }, { "img_mono", 1 }, { "img_monof", 130 },
              { "img_whi", 115 }, { "max_autotgt", 1 } } },
        { "Warm Tape Master", { { "tape_on", 1 }, { "tape_drive", 6 }, { "max_style", 3 } } },
        { "Clean & Open", { { "tape_on", 0 }, { "res_on", 1 }, { "img_whi", 125 }, { "max_style", 0 } } },
        { "Apple Music -16", { { "max_target", 1 }, { "max_style", 5 }, { "max_autotgt", 1 } } },
        { "Safe (CD 16-bit)", { { "max_style", 5 }, { "max_dither", 4 } } },
        { "Pop Master - Polished", { { "max_target", 0 }, { "max_style", 1 }, { "max_autotgt", 1 }, { "img_on", 1 }, { "img_whi", 110 } } },
        { "R&B Master - Smooth", { { "max_target", 0 }, { "max_style", 0 }, { "max_autotgt", 1 }, { "tape_on", 1 }, { "tape_drive", 3 } } },
        { "Rock Master - Dense", { { "max_target", 2 }, { "max_style", 2 }, { "max_autotgt", 1 } } },
    };
}

// After the six modules have proposed (valid results only): the summary of what enters the chain,
// and the resonance stage switched on for a harsh or ringing mix. Nothing else is proposed: the
// tape stage stays as it is, and the EQ's own linear-phase proposal stands.
void runProductScanStep (ScanStep& step)
{
    if (! step.analysis.valid)
        return;
    const auto& a = step.analysis;
    step.summary = "Master - " + text1 (a.integratedLufs, Tie::AwayFromZero) + " LUFS in - "
                 + text1 (a.truePeakDb, Tie::AwayFromZero) + " dBTP";

    if (a.harshRatio > -2.0f || ! a.resonances.empty())
    {
        step.suggestion.set ("res_on", 1.0f);
        step.suggestion.note ("Resonance stage on: the mix has harsh or ringing peaks");
    }
}

} // namespace vh
