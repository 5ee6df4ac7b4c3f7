#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/PitchCorrect.h"
#include "scan/KeyEstimation.h"

#include <algorithm>

// QUILLAN Live Vox: the live-vocal strip. Gate, a four-band dynamic EQ, the FET compressor (with
// its own mix), a de-esser without look-ahead, pitch correction that starts off, a digital delay
// and a plate, in that order; no sidechain, no MIDI (its vh_add_product call). On stage every
// sample of delay counts: the de-esser adds none, and the pitch module, while off, is skipped
// and left out of the latency, so the strip's latency is the FET's alone until Tune goes on.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "QUILLAN";
    info.category = "Live Vocal Chain";
    info.modelCode = "VH-19";
    info.tag = "SUITE";
    info.layout = EditorLayout::suite;
    info.accent = 0xff00e5ff;
    info.editorWidth = 1120;
    info.editorHeight = 700;
    info.scanSeconds = 8.0f;
    info.scanHint = "Sing a verse into the mic. QUILLAN sets a stage-ready chain with minimal latency.";
    info.tagline = "Stage-ready vocals, minimal latency.";
    info.sourceHint = SourceClass::vocal;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

namespace
{
Module& append (std::vector<ChainSlot>& chain, std::unique_ptr<Module> module, const char* colour)
{
    appendChainSlot (chain, std::move (module));
    auto& m = *chain.back().module;
    m.colourTemperature = colour;
    m.defaultOn = true;
    m.skipWhenOff = false;
    return m;
}
} // namespace

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    append (chain, std::make_unique<GateExpander> ("gate", "Gate"), "6500K");
    append (chain, std::make_unique<DynEQ> (4, "EQ"), "10000K");
    append (chain, std::make_unique<FetComp> ("Comp", true), "9000K");
    append (chain, std::make_unique<DeEsser> (0.0f, false), "11000K");   // no look-ahead, no latency

    // Set before the parameters are declared: "Tune On" takes its default from defaultOn.
    auto& tune = append (chain, std::make_unique<PitchCorrect> (30.0f, false), "7000K");
    tune.defaultOn = false;
    tune.skipWhenOff = true;

    append (chain, std::make_unique<Delay> (12.0f, 0), "8000K");              // "Digital"
    append (chain, std::make_unique<Reverb> ("Reverb", 14.0f, 1), "10000K");  // "Plate"
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Every program starts from "Default", which puts the pitch module in its low-latency mode;
    // each lists only what differs from that. Division indices: 7 "1/8", 9 "1/8D", 10 "1/4".
    return {
        { "Default", { { "tune_mode", 1 } } },
        { "Stage - Dry", { { "out_gain", 1 }, { "dly_on", 0 }, { "verb_algo", 2 }, { "verb_decay", 0.9f }, { "verb_mix", 10 } } },
        { "Stage - Tuned", { { "tune_on", 1 }, { "tune_retune", 15 }, { "tune_humanize", 15 }, { "out_gain", 1.5f } } },
        { "Stage - Hard Tune", { { "tune_on", 1 }, { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_vibrato", 0 },
              { "out_gain", 1.5f } } },
        { "Tracking Monitor", { { "fet_input", -4 }, { "fet_output", 4.5f }, { "tune_on", 0 }, { "dly_on", 0 },
              { "verb_algo", 1 }, { "verb_decay", 1.2f }, { "verb_mix", 12 } } },
        { "Loud Room (gate up)", { { "gate_thresh", -35 }, { "gate_range", 20 }, { "eq_b1_use", 1 }, { "eq_b1_on", 1 },
              { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "fet_input", 3 }, { "fet_output", 2 } } },
        { "Rap Live", { { "ds_range", 10 }, { "fet_ratio", 1 }, { "fet_input", 3 }, { "fet_attack", 0.3f }, { "fet_release", 90 },
              { "fet_output", 0.5f }, { "dly_divl", 7 }, { "dly_feedback", 12 }, { "dly_mix", 8 }, { "verb_mix", 6 } } },
        { "Ballad Live", { { "fet_input", -3 }, { "fet_output", 4 }, { "dly_divl", 10 }, { "dly_feedback", 30 }, { "dly_mix", 12 },
              { "verb_algo", 0 }, { "verb_decay", 2.2f }, { "verb_mix", 18 } } },
        { "Reggaeton Live - Tuned & Bright", { { "tune_on", 1 }, { "tune_retune", 30 }, { "tune_humanize", 25 }, { "out_gain", 1.5f },
              { "dly_divl", 9 }, { "dly_feedback", 20 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_decay", 1.2f },
              { "verb_mix", 12 } } },
        { "Pop Live - Polished", { { "tune_on", 1 }, { "tune_retune", 60 }, { "tune_humanize", 40 }, { "out_gain", 1.5f },
              { "dly_divl", 10 }, { "dly_feedback", 25 }, { "dly_mix", 10 }, { "verb_algo", 0 }, { "verb_decay", 1.8f },
              { "verb_mix", 14 } } },
        { "Rock Live - Gritty", { { "ds_range", 6 }, { "fet_ratio", 1 }, { "fet_input", 8 }, { "fet_output", 0 }, { "dly_sync", 0 },
              { "dly_timel", 110 }, { "dly_feedback", 10 }, { "dly_mix", 12 }, { "verb_algo", 2 }, { "verb_decay", 0.9f },
              { "verb_mix", 10 } } },
    };
}

// After every module has proposed (valid results only): the "Live vocal[ - key]" summary, the EQ
// in minimum phase (no linear-phase latency on stage), then a softer drive into the FET with
// the level made up after it, and a de-esser that starts at least at -8 dB and reduces by at
// least 10 dB (a live mic hears more sibilance than a take). Only proposals the modules made are
// adjusted; each SCAN starts from fresh proposals, so nothing is adjusted twice.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    if (! a.valid)
        return;

    juce::String summary ("Live vocal");
    if (a.key >= 0 && a.keyConfidence > 0.3f)
        summary << " - " << keyText (a);
    step.summary = summary;

    auto& s = step.suggestion;
    s.set ("eq_linear", 0.0f);
    for (auto& proposal : s.proposals)
    {
        if (proposal.paramId == "fet_input")
            proposal.value -= 3.0f;
        else if (proposal.paramId == "fet_output")
            proposal.value += 1.0f;
        else if (proposal.paramId == "ds_thresh")
            proposal.value = std::min (proposal.value, -8.0f);
        else if (proposal.paramId == "ds_range")
            proposal.value = std::max (proposal.value, 10.0f);
    }
}

} // namespace vh
