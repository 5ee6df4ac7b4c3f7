#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "dsp/NoteDivisions.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/synth/FilterMotion.h"
#include "modules/synth/Saturator.h"
#include "modules/synth/StereoImager.h"
#include "modules/vocal_extra/Riser.h"
#include "scan/KeyTempoSummary.h"

// ORINDEL Synth: the synth suite. A six-band dynamic EQ, the motion filter (off until a program,
// the user or SCAN turns it on), a two-band saturator shown as "Drive", the doubler as "Ensemble",
// the stereo imager, delay, reverb as "Space" and the riser; no sidechain, no MIDI (its
// vh_add_product call). The one link of the chain: the EQ stages every block it receives in the
// saturator's loudness curve, against which the saturator's automatic gain and the riser's level
// match measure, so both follow the loudness of what enters the strip.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "ORINDEL";
    info.category = "Synth Suite";
    info.modelCode = "VH-20";
    info.tag = "ORINDEL";
    info.layout = EditorLayout::suite;
    info.accent = 0xffc266ff;
    info.editorWidth = 1120;
    info.editorHeight = 700;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play your synth part. ORINDEL shapes its tone, width and space so it shines without crowding the mix.";
    info.tagline = "Color, motion and space for synths.";
    info.sourceHint = SourceClass::synth;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

namespace
{
template <typename ModuleType>
ModuleType& append (std::vector<ChainSlot>& chain, std::unique_ptr<ModuleType> module, const char* colour)
{
    auto& m = *module;
    m.colourTemperature = colour;
    m.defaultOn = true;
    m.skipWhenOff = false;
    appendChainSlot (chain, std::move (module));
    return m;
}
} // namespace

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    auto& eq = append (chain, std::make_unique<DynEQ> (6, "EQ"), "10000K");
    append (chain, std::make_unique<FilterMotion> ("flt", "Filter"), "6500K").defaultOn = false;
    auto& drive = append (chain, std::make_unique<Saturator> (2, "sat", "Drive"), "6500K");
    eq.loudnessFeed = &drive.autoGainMeter;
    append (chain, std::make_unique<Doubler> ("Ensemble", 30.0f, 1), "6000K");   // "Chorus"
    append (chain, std::make_unique<StereoImager> ("img", "Width"), "9000K");
    append (chain, std::make_unique<Delay> (18.0f, 0), "8000K");                 // "Digital"
    append (chain, std::make_unique<Reverb> ("Space", 22.0f, 4), "10000K");      // "Ambient"
    auto& riser = append (chain, std::make_unique<Riser>(), "12000K");
    riser.loudnessReference = &drive.autoGainMeter;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    const auto eighth = (float) noteDivisionIndex ("1/8");
    const auto dottedEighth = (float) noteDivisionIndex ("1/8D");
    // "Default" runs the saturator at 16x; every other program is "Default" plus its own pairs.
    return {
        { "Default", { { "sat_hq", 1 } } },
        { "Wide Pad", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "sat_b1_style", 0 },
              { "sat_b1_drive", 4 }, { "dbl_style", 2 }, { "dbl_voices", 1 }, { "dbl_width", 100 }, { "dbl_mix", 45 },
              { "img_whi", 150 }, { "img_wmid", 130 }, { "dly_mix", 12 }, { "verb_algo", 0 }, { "verb_decay", 4.5f },
              { "verb_mix", 35 } } },
        { "Lead Synth", { { "eq_b1_use", 1 }, { "eq_b1_type", 0 }, { "eq_b1_freq", 3000 }, { "eq_b1_gain", 2 },
              { "sat_b1_style", 1 }, { "sat_b1_drive", 9 }, { "dbl_on", 0 }, { "dly_mode", 1 }, { "dly_divl", dottedEighth },
              { "dly_feedback", 35 }, { "dly_mix", 22 }, { "verb_algo", 1 }, { "verb_decay", 1.8f }, { "verb_mix", 16 } } },
        { "Pluck Bounce", { { "sat_b1_style", 4 }, { "sat_b1_drive", 5 }, { "dbl_style", 1 }, { "dbl_mix", 20 },
              { "dly_link", 0 }, { "dly_divl", eighth }, { "dly_divr", dottedEighth }, { "dly_pingpong", 1 },
              { "dly_feedback", 40 }, { "dly_mix", 28 }, { "verb_algo", 2 }, { "verb_decay", 1.2f }, { "verb_mix", 15 } } },
        { "Supersaw Anthem", { { "sat_b1_style", 7 }, { "sat_b1_drive", 6 }, { "dbl_voices", 1 }, { "dbl_detune", 15 },
              { "dbl_width", 100 }, { "dbl_mix", 40 }, { "img_whi", 130 }, { "dly_mix", 15 }, { "verb_algo", 0 },
              { "verb_decay", 3 }, { "verb_mix", 25 } } },
        { "Lo-fi Keys", { { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 150 }, { "eq_b6_use", 1 },
              { "eq_b6_type", 4 }, { "eq_b6_freq", 4500 }, { "sat_b1_style", 0 }, { "sat_b1_drive", 8 },
              { "sat_b1_tone", -60 }, { "sat_wow", 40 }, { "dbl_detune", 20 }, { "dly_mode", 2 }, { "dly_mix", 20 },
              { "verb_algo", 3 }, { "verb_mix", 25 } } },
        { "Synth Bass (mono, tight)", { { "sat_b1_style", 1 }, { "sat_b1_drive", 10 }, { "dbl_on", 0 }, { "img_mono", 1 },
              { "img_monof", 150 }, { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Build-Up (Riser 0 -> 100)", { { "rise_sync", 3 } } },
        { "Dry & Mono-safe", { { "dbl_on", 0 }, { "dly_on", 0 }, { "verb_on", 0 }, { "img_mono", 1 } } },
        { "Reggaeton Pluck - Tight & Wide", { { "sat_b1_style", 1 }, { "sat_b1_drive", 4 }, { "dbl_style", 2 },
              { "dbl_mix", 30 }, { "dly_divl", 9 }, { "dly_feedback", 25 }, { "dly_mix", 15 }, { "verb_algo", 1 },
              { "verb_decay", 1 }, { "verb_mix", 12 } } },
        { "Trap Bells - Dark Space", { { "sat_b1_style", 0 }, { "sat_b1_drive", 3 }, { "dly_divl", 7 }, { "dly_feedback", 40 },
              { "dly_mix", 20 }, { "verb_algo", 4 }, { "verb_decay", 4 }, { "verb_mix", 25 } } },
        { "R&B Pad - Warm Chorus", { { "sat_b1_style", 0 }, { "sat_b1_drive", 5 }, { "sat_b1_tone", -20 },
              { "dbl_style", 1 }, { "dbl_mix", 40 }, { "verb_algo", 0 }, { "verb_decay", 3.5f }, { "verb_mix", 25 } } },
        { "Filter Sweep - Synced 1 Bar", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 900 }, { "flt_reso", 35 },
              { "flt_sync", 1 }, { "flt_div", 16 }, { "flt_lfo", 55 } } },
        { "Trap Bass Wobble 1/8", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 300 }, { "flt_reso", 45 },
              { "flt_drive", 6 }, { "flt_sync", 1 }, { "flt_div", 7 }, { "flt_lfo", 60 }, { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Pad - Auto Filter Stereo", { { "flt_on", 1 }, { "flt_type", 0 }, { "flt_cutoff", 2500 }, { "flt_reso", 20 },
              { "flt_sync", 1 }, { "flt_div", 13 }, { "flt_shape", 1 }, { "flt_lfo", 35 }, { "flt_phase", 90 } } },
        { "Pluck - Envelope Filter", { { "flt_on", 1 }, { "flt_type", 1 }, { "flt_cutoff", 500 }, { "flt_reso", 30 },
              { "flt_env", 70 }, { "out_gain", -1.5f } } },
    };
}

// After every module has proposed (valid results only): the "Synth[ - key][ - N BPM]" summary
// from the class the source hint left, and the EQ always back in minimum phase.
void runProductScanStep (ScanStep& step)
{
    step.summary = keyTempoSummary (sourceClassName (step.analysis.sourceClass), step.analysis);
    step.suggestion.set ("eq_linear", 0.0f);
}

} // namespace vh
