#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "dsp/NoteDivisions.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/OptoComp.h"
#include "modules/vocal/PitchCorrect.h"
#include "modules/vocal/ResonanceSuppressor.h"
#include "modules/vocal_extra/AirBand.h"
#include "modules/vocal_extra/Exciter.h"
#include "modules/vocal_extra/Riser.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanAnalysis.h"

#include <algorithm>

// VELMARA Vocal: the lead-vocal suite of thirteen modules, with the beat on a stereo sidechain
// (switched on by its vh_add_product call) so that SCAN can take key and tempo from it. The
// builder links no module to another: the EQ stages no loudness and the riser matches no level.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "VELMARA";
    info.category = "Vocal Suite";
    info.modelCode = "VH-13";
    info.tag = "SUITE";
    info.layout = EditorLayout::suite;
    info.accent = 0xff5b6cff;
    info.editorWidth = 1160;
    info.editorHeight = 720;
    info.scanSeconds = 12.0f;
    info.scanHint = "Play the vocal. With the beat on VELMARA's sidechain, SCAN takes the exact key and tempo from it, "
                    "then builds the chain: tuning, tone, control, air and space.";
    info.tagline = "A complete lead-vocal chain that listens first.";
    info.sourceHint = SourceClass::vocal;
    info.useDetectedTempo = true;
    info.style = EditorStyle::alternate;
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
    append (chain, std::make_unique<GateExpander> ("gate", "Expander"), "6500K", false);
    // Tuning costs the most latency of the chain: while off it leaves the chain and its latency.
    append (chain, std::make_unique<PitchCorrect> (40.0f, false), "7000K", false).skipWhenOff = true;
    append (chain, std::make_unique<DynEQ> (8, "EQ"), "10000K", true);
    append (chain, std::make_unique<ResonanceSuppressor> (35.0f), "5000K", true);
    // The look-ahead control moves only the detector: the reported latency stays at the 3 ms.
    append (chain, std::make_unique<DeEsser> (3.0f, false), "11000K", true);
    append (chain, std::make_unique<OptoComp> (0, "Opto"), "12000K", true);   // the "Tube" colour
    append (chain, std::make_unique<FetComp> ("FET", true), "9000K", true);
    append (chain, std::make_unique<Exciter> ("exc", "Harmonics"), "8000K", true);
    append (chain, std::make_unique<AirBand> ("air", "Air"), "12000K", true);
    append (chain, std::make_unique<Doubler> ("Doubler", 30.0f, 0), "6000K", false);   // "Double"
    append (chain, std::make_unique<Delay> (14.0f, 1), "8000K", true);                 // "Tape"
    append (chain, std::make_unique<Reverb> ("Reverb", 16.0f, 1), "10000K", true);     // "Plate"
    append (chain, std::make_unique<Riser>(), "12000K", false);
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    const auto eighth = (float) noteDivisionIndex ("1/8");
    const auto dottedEighth = (float) noteDivisionIndex ("1/8D");
    const auto quarter = (float) noteDivisionIndex ("1/4");
    const auto dottedQuarter = (float) noteDivisionIndex ("1/4D");
    // "Default" is the strip's base: a low cut at 90 Hz, a gentle expander setting (its switch
    // stays off), the resonance suppressor in its low-latency mode, less delay and reverb than
    // their modules' own defaults. Every other program lists only what differs from it.
    return {
        { "Default", { { "res_latency", 1 }, { "res_depth", 25 }, { "res_lowfreq", 500 }, { "opto_gain", 3 },
              { "fet_output", 1.5f }, { "eq_b1_use", 1 }, { "eq_b1_on", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 90 },
              { "eq_b1_slope", 2 }, { "gate_mode", 1 }, { "gate_range", 10 }, { "gate_thresh", -50 }, { "gate_attack", 2 },
              { "gate_hold", 60 }, { "gate_release", 200 }, { "air_gain", 2 }, { "dly_mix", 11 }, { "dly_duck", 40 },
              { "verb_mix", 14 } } },
        { "Reggaeton Lead", { { "tune_on", 1 }, { "tune_retune", 15 }, { "tune_humanize", 10 }, { "fet_input", 3 },
              { "fet_attack", 0.35f }, { "fet_release", 120 }, { "fet_output", 0 }, { "ds_range", 10 }, { "air_gain", 3.5f },
              { "exc_amount", 35 }, { "dly_divl", dottedEighth }, { "dly_feedback", 25 }, { "dly_duck", 55 }, { "dly_mix", 12 },
              { "verb_algo", 1 }, { "verb_decay", 1.3f }, { "verb_mix", 11 } } },
        { "Trap - Tuned & Dry", { { "tune_on", 1 }, { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_vibrato", 0 },
              { "fet_ratio", 1 }, { "fet_input", 4 }, { "fet_attack", 0.25f }, { "fet_release", 90 }, { "fet_output", 0 },
              { "air_gain", 3 }, { "dly_divl", quarter }, { "dly_feedback", 15 }, { "dly_duck", 65 }, { "dly_mix", 9 },
              { "verb_algo", 2 }, { "verb_decay", 0.8f }, { "verb_mix", 7 } } },
        { "R&B - Lush", { { "tune_on", 1 }, { "tune_retune", 45 }, { "tune_humanize", 30 }, { "opto_peak", 48 },
              { "opto_memory", 65 }, { "fet_input", -2 }, { "fet_output", 3.5f }, { "dbl_on", 1 }, { "dbl_mix", 18 },
              { "air_gain", 2.5f }, { "dly_divl", dottedQuarter }, { "dly_feedback", 30 }, { "dly_duck", 45 }, { "dly_mix", 14 },
              { "verb_algo", 0 }, { "verb_decay", 2.8f }, { "verb_predelay", 35 }, { "verb_mix", 22 } } },
        { "Podcast / Spoken", { { "gate_on", 1 }, { "eq_b1_freq", 100 }, { "opto_peak", 52 }, { "opto_memory", 70 },
              { "fet_input", -2 }, { "fet_output", 3.5f }, { "ds_range", 6 }, { "exc_on", 0 }, { "air_gain", 0 },
              { "dly_on", 0 }, { "verb_on", 0 }, { "tune_on", 0 } } },
        { "Dry & Upfront", { { "fet_input", 4 }, { "fet_release", 150 }, { "fet_output", 0.5f }, { "exc_amount", 40 },
              { "air_gain", 3.5f }, { "dly_on", 0 }, { "verb_on", 0 } } },
        { "Ballad - Natural", { { "tune_on", 0 }, { "opto_peak", 46 }, { "opto_memory", 75 }, { "fet_input", -4 },
              { "fet_output", 4.5f }, { "exc_amount", 15 }, { "air_gain", 1.5f }, { "dly_divl", quarter }, { "dly_feedback", 25 },
              { "dly_mix", 9 }, { "verb_algo", 0 }, { "verb_decay", 2.6f }, { "verb_predelay", 45 }, { "verb_mix", 18 } } },
        { "Rap - Punchy", { { "opto_peak", 34 }, { "fet_ratio", 1 }, { "fet_input", 4 }, { "fet_attack", 0.3f },
              { "fet_release", 90 }, { "fet_output", 0 }, { "ds_range", 9 }, { "exc_amount", 30 }, { "dly_divl", eighth },
              { "dly_feedback", 12 }, { "dly_duck", 65 }, { "dly_mix", 8 }, { "verb_algo", 2 }, { "verb_decay", 0.9f },
              { "verb_mix", 6 } } },
        { "Pop - Bright & Polished", { { "tune_on", 1 }, { "tune_retune", 60 }, { "tune_humanize", 40 }, { "air_gain", 3 },
              { "exc_amount", 25 }, { "dly_divl", quarter }, { "dly_feedback", 20 }, { "dly_duck", 50 }, { "dly_mix", 12 },
              { "verb_algo", 1 }, { "verb_decay", 1.6f }, { "verb_mix", 14 }, { "out_gain", 1 } } },
        { "Rock - Gritty & Present", { { "tune_on", 0 }, { "fet_ratio", 1 }, { "fet_input", 8 }, { "fet_output", -0.5f },
              { "exc_amount", 40 }, { "air_gain", 1.5f }, { "dly_sync", 0 }, { "dly_timel", 110 }, { "dly_feedback", 10 },
              { "dly_mix", 12 }, { "verb_algo", 2 }, { "verb_decay", 1 }, { "verb_mix", 10 } } },
        { "Reggaeton - Hook Doubled", { { "tune_on", 1 }, { "tune_retune", 25 }, { "tune_humanize", 25 }, { "dbl_on", 1 },
              { "dbl_mix", 30 }, { "air_gain", 2.5f }, { "dly_divl", dottedEighth }, { "dly_feedback", 20 }, { "dly_duck", 50 },
              { "dly_mix", 14 }, { "verb_algo", 1 }, { "verb_decay", 1.3f }, { "verb_mix", 12 }, { "out_gain", 2 } } },
    };
}

//==============================================================================
namespace
{
// "Lead vocal[ - key[ or key]][ - N BPM[ detected · project M]]"
juce::String vocalSummary (const ScanAnalysis& a)
{
    juce::String summary = a.sourceClass == SourceClass::vocal ? juce::String ("Lead vocal") : sourceClassName (a.sourceClass);
    if (a.key >= 0 && a.keyConfidence >= 0.12f)
    {
        summary << " - " << keyName (a.key, a.keyMinor);
        if (a.keyAmbiguous && a.keyAlternative >= 0)
            summary << " or " << keyName (a.keyAlternative, a.keyAlternativeMinor);
    }
    if (a.tempoKind != 0 && a.detectedBpm > 30.0f)
    {
        summary << " - " << textInt (a.detectedBpm) << " BPM";
        if (a.tempoKind == 2 && a.tempoDiffers && a.hostTempo > 30.0)
            summary << " detected " << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) << " project " << textInt (a.hostTempo);
    }
    return summary;
}

// The one tempo note, or an empty text.
juce::String tempoNote (const ScanAnalysis& a)
{
    if (a.tempoKind == 0 && a.hostTempo > 30.0)
        return "Tempo: the vocal alone does not mark a steady beat - delay and reverb follow the project's "
               + textInt (a.hostTempo) + " BPM";
    if (a.tempoKind == 2 && a.tempoDiffers)
        return "The audio plays at " + textInt (a.detectedBpm) + " BPM, the project is at " + textInt (a.hostTempo)
               + " - synced echoes follow the project";
    return {};
}

ParamValue* findProposal (Suggestion& s, const juce::String& id)
{
    for (auto& p : s.proposals)
        if (p.paramId == id)
            return &p;
    return nullptr;
}

// A lead vocal sits in front of the beat: module proposals are held to ranges that keep it dry,
// even and unexaggerated. Only values already proposed move; nothing is added.
void limitForALeadVocal (Suggestion& s)
{
    for (auto& p : s.proposals)
    {
        const auto& id = p.paramId;
        if (id.startsWith ("eq_b") && id.endsWith ("_gain"))
            p.value = juce::jlimit (-3.0f, 3.0f, p.value);
        else if (id == "verb_mix")
            p.value = std::min (p.value, 18.0f);
        else if (id == "dly_mix")
            p.value = std::min (p.value, 13.0f);
        else if (id == "dly_duck")
            p.value = std::max (p.value, 35.0f);
        else if (id == "exc_amount")
            p.value = std::min (p.value, 20.0f);
        else if (id == "res_depth")
            p.value = std::min (p.value, 35.0f);
        else if (id == "ds_range")
            p.value = std::min (p.value, 10.0f);
    }
}
} // namespace

// After every module has proposed (valid results only): the summary, the tempo note, the switches
// the analysis decides, the lead-vocal limits and the answer to a very sibilant take.
void runProductScanStep (ScanStep& step)
{
    auto& s = step.suggestion;
    const auto& a = step.analysis;
    const bool vocal = a.sourceClass == SourceClass::vocal;

    step.summary = vocalSummary (a);

    // The tempo note goes first, limit or not; a module's last note gives way to it.
    const auto tempo = tempoNote (a);
    if (tempo.isNotEmpty())
        s.notes.insert (0, tempo);
    while (s.notes.size() > 12)
        s.notes.remove (s.notes.size() - 1);

    s.set ("fet_on", 1.0f);

    const bool tune = a.pitchDeviation > 22.0f;
    s.set ("tune_on", tune ? 1.0f : 0.0f);
    if (tune)
        s.note ("Tuning on: the performance drifts about " + textInt (a.pitchDeviation) + " cents from the notes");

    // The expander helps only where the floor between phrases is audible and close to the voice.
    const float gap = a.rmsDb - a.noiseFloorDb;
    const bool expander = vocal && a.noiseFloorDb > -70.0f && gap < 30.0f;
    s.set ("gate_on", expander ? 1.0f : 0.0f);
    if (expander)
        s.note ("Expander on: the floor between phrases is only " + textInt (gap) + " dB under the voice");
    else
        for (int i = s.notes.size(); --i >= 0;)
            if (s.notes[i].containsIgnoreCase ("expander"))
                s.notes.remove (i);

    s.set ("res_on", a.harshRatio > 3.0f ? 1.0f : 0.0f);

    limitForALeadVocal (s);

    // Compressors after the de-esser would lift the s's again: the exciter goes, the de-esser
    // works harder and the FET hits less and makes up more.
    if (vocal && a.sibilanceDb > 25.0f)
    {
        s.set ("exc_on", 0.0f);
        s.set ("ds_range", 12.0f);
        s.set ("ds_thresh", -8.0f);
        if (auto* input = findProposal (s, "fet_input"))
            input->value -= 2.0f;
        if (auto* output = findProposal (s, "fet_output"))
            output->value += 1.0f;
        s.note ("Very sibilant take: exciter off, de-esser 12 dB - the compressors after it would bring the s's back");
    }
}

} // namespace vh
