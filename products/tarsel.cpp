#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/bass/TransientShaper.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/mastering/TapeColor.h"
#include "modules/mixbus/BusComp.h"
#include "modules/mixbus/SoftClipper.h"
#include "modules/synth/StereoImager.h"
#include "scan/ScanAnalysis.h"

// TARSEL Mix Bus: the stereo mix-bus strip. A four-band dynamic EQ, the bus compressor with its own
// dry/wet mix, tape colour, the transient shaper, the stereo width stage and the soft clipper, in
// that order, with a sidechain for the compressor and the EQ (switched on by its vh_add_product
// call). Width and clipper start off; every module keeps its latency while off, so switching one
// never moves the mix in time.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "TARSEL";
    info.category = "Mix Bus";
    info.modelCode = "VH-15";
    info.tag = "SUITE";
    info.layout = EditorLayout::suite;
    info.accent = 0xff00b7c7;
    info.editorWidth = 1120;
    info.editorHeight = 700;
    info.scanSeconds = 15.0f;
    info.scanHint = "Play the busiest part of the song. TARSEL balances the tone, glues the mix and opens the stereo field.";
    info.tagline = "One strip from the first balance to the final glue.";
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
    append (chain, std::make_unique<DynEQ> (4, "Tone"), "10000K", true);
    append (chain, std::make_unique<BusComp> ("Glue", true), "8000K", true);
    append (chain, std::make_unique<TapeColor> ("tape", "Tape"), "5600K", true);
    append (chain, std::make_unique<TransientShaper> ("punch", "Punch"), "9500K", true);
    append (chain, std::make_unique<StereoImager> ("img", "Width"), "9000K", false);
    append (chain, std::make_unique<SoftClipper> ("clip", "Clipper"), "12000K", false);
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Every program starts from "Default" (threshold -8 dB, tape drive 3 dB, make-up 0 dB) and lists
    // what differs. Choice indices: bus_ratio 0 "1.5:1", 1 "2:1", 2 "4:1"; bus_attack 3 "3 ms",
    // 4 "10 ms", 5 "30 ms"; bus_release 1 "0.3 s"; bus_schpf 2 "90 Hz"; tape_speed 0 "15 ips".
    return {
        { "Default", { { "bus_thresh", -8 }, { "tape_drive", 3 }, { "bus_makeup", 0 } } },
        { "Gentle Glue", { { "bus_thresh", -14 }, { "bus_ratio", 0 }, { "bus_attack", 4 }, { "bus_makeup", 1.5f },
              { "bus_console", 25 } } },
        { "Punchy Pop Bus", { { "bus_thresh", -16 }, { "bus_ratio", 1 }, { "bus_attack", 3 }, { "bus_makeup", 1 },
              { "punch_attack", 25 }, { "img_on", 1 }, { "img_whi", 120 } } },
        { "Urban - Big Low End", { { "bus_thresh", -15 }, { "bus_ratio", 1 }, { "bus_schpf", 2 }, { "tape_bump", 70 },
              { "img_on", 1 }, { "img_mono", 1 }, { "img_monof", 140 }, { "bus_makeup", 3 } } },
        { "Analog Warmth", { { "tape_drive", 9 }, { "tape_comp", 45 }, { "tape_speed", 0 }, { "bus_console", 55 } } },
        { "Wide & Open", { { "img_on", 1 }, { "img_wmid", 120 }, { "img_whi", 140 }, { "img_mono", 1 } } },
        { "Loud Mix (clip)", { { "clip_on", 1 }, { "clip_drive", 4 }, { "clip_thresh", -1 }, { "bus_makeup", -3.5f } } },
        { "Drum Bus - Smash & Snap", { { "bus_thresh", -20 }, { "bus_ratio", 2 }, { "bus_attack", 4 }, { "bus_release", 1 },
              { "bus_console", 45 }, { "punch_attack", 30 }, { "tape_drive", 6 }, { "bus_makeup", 4 } } },
        { "Reggaeton Mix Bus", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 4 }, { "punch_attack", 15 },
              { "img_on", 1 }, { "img_mono", 1 }, { "img_monof", 120 }, { "tape_drive", 3 }, { "bus_makeup", 1.5f } } },
        { "Trap Mix Bus - 808 Mono", { { "bus_thresh", -14 }, { "bus_ratio", 1 }, { "bus_attack", 5 }, { "bus_schpf", 2 },
              { "img_on", 1 }, { "img_mono", 1 }, { "img_monof", 140 }, { "tape_bump", 30 }, { "bus_makeup", 1 } } },
        { "R&B Mix Bus - Warm & Wide", { { "bus_thresh", -18 }, { "bus_ratio", 0 }, { "tape_drive", 5 }, { "tape_comp", 40 },
              { "img_on", 1 }, { "img_whi", 120 }, { "bus_makeup", 2.5f } } },
        { "Rock Mix Bus - Drive", { { "bus_thresh", -14 }, { "bus_ratio", 2 }, { "bus_attack", 5 }, { "bus_release", 1 },
              { "tape_drive", 7 }, { "punch_attack", 20 }, { "bus_makeup", 2 } } },
    };
}

// After every module has proposed (valid results only): the summary "Source - L LUFS - crest C dB"
// (the loudness to a tenth, halves away from zero; the crest to a whole decibel, halves to even),
// and the EQ held in minimum phase: a mix bus must not pick up the linear-phase latency. That
// proposal replaces the EQ's own in place, or is appended, without a note. No stage is switched.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    if (! a.valid)
        return;
    step.summary = sourceClassName (a.sourceClass) + " - " + text1 (a.integratedLufs, Tie::AwayFromZero) + " LUFS - crest "
                   + textInt (a.crestDb) + " dB";
    step.suggestion.set ("eq_linear", 0.0f);
}

} // namespace vh
