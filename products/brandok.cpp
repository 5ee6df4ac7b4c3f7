/*
 * Builds a seven-module guitar chain and supplies its descriptive data, presets and final scan
 * adjustments. A local helper appends each module and gives it common defaults, which the chain
 * builder then overrides where needed. Presets and the scan step address modules by string ids
 * such as "eq_b4_use", so both depend on which modules the chain holds and on the EQ having a
 * fourth band. The scan step works on a suggestion the modules have already filled: it reads their
 * proposals first, then adds its own.
 */
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "dsp/NoteDivisions.h"
#include "modules/amp_space/Amp.h"
#include "modules/amp_space/Delay.h"
#include "modules/amp_space/Doubler.h"
#include "modules/amp_space/Reverb.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/GateExpander.h"
#include "scan/KeyTempoSummary.h"

// BRANDOK Guitar: the guitar suite. Gate, a four-band dynamic EQ, the FET compressor, amp and
// cabinet, doubler, delay and a room, in that order; no sidechain, no MIDI (its vh_add_product
// call). The EQ registers itself with the process's EQ list when it is built.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "BRANDOK";
    info.category = "Guitar Suite";
    info.modelCode = "VH-17";
    // Unlike the modules, which each get their own colour temperature in buildModuleChain, the
    // product as a whole carries no single one here.
    info.tag = "SUITE";
    info.layout = EditorLayout::suite;
    info.accent = 0xffff4fa3;
    info.editorWidth = 1120;
    info.editorHeight = 700;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play your guitar part. BRANDOK sets the tone, the drive and the space for it.";
    info.tagline = "Cast your guitar tone.";
    info.sourceHint = SourceClass::guitar;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

namespace
{
// Takes ownership of the module, hands it to the chain and returns a reference to it, so that a
// caller can change one of the common defaults in the same statement. The reference stays usable
// while the chain owns the module.
Module& append (std::vector<ChainSlot>& chain, std::unique_ptr<Module> module, const char* colour)
{
    // After the move the local pointer is null, so the module must be read back from the last
    // slot.
    appendChainSlot (chain, std::move (module));
    auto& m = *chain.back().module;
    m.colourTemperature = colour;
    m.defaultOn = true;
    m.skipWhenOff = false;
    return m;
}
} // namespace

// Slots are appended in processing order, so moving one of these calls changes what feeds what.
void buildModuleChain (std::vector<ChainSlot>& chain)
{
    append (chain, std::make_unique<GateExpander> ("gate", "Gate"), "6500K");
    // The band count has to stay at 4 or more, because the presets and the scan step set "eq_b4_"
    // parameters.
    append (chain, std::make_unique<DynEQ> (4, "EQ"), "10000K");
    append (chain, std::make_unique<FetComp> ("Comp", true), "9000K");
    append (chain, std::make_unique<AmpCab>(), "2700K");
    // The helper has already set defaultOn to true, and this assignment runs after it returns, so
    // false is what remains. Presets that want the doubler, such as "Clean Strum", set dbl_on to
    // 1.
    append (chain, std::make_unique<Doubler> ("Doubler", 40.0f, 0), "6000K").defaultOn = false;   // "Double"
    append (chain, std::make_unique<Delay> (15.0f, 1), "8000K");                                   // "Tape"
    append (chain, std::make_unique<Reverb> ("Room", 14.0f, 2), "10000K");                         // "Room"
}

// Because programs build on "Default", one that does not want its settings must undo them: "No Amp
// (mic'd guitar)" sets eq_b4_use to 0 and brings fet_output from 5 down to 2. A change to
// "Default" therefore reaches every program that does not set the same id itself.
std::vector<FactoryPreset> makeFactoryPresets()
{
    // Looked up by name, so these two follow the division list if its order changes; the programs
    // that write dly_divl as 9 or 7 do not. The cast is made here because a braced entry rejects a
    // narrowing conversion from a non-constant integer.
    const auto dottedEighth = (float) noteDivisionIndex ("1/8D");
    const auto dottedQuarter = (float) noteDivisionIndex ("1/4D");
    // Every program starts from "Default" (band 4 a 6.5 kHz high cut, the FET's output at 5 dB)
    // and lists only what differs from it.
    return {
        { "Default", { { "eq_b4_use", 1 }, { "eq_b4_type", 4 }, { "eq_b4_freq", 6500 }, { "eq_b4_q", 0.7f },
              { "fet_output", 5 } } },
        { "Clean Strum", { { "amp_amp", 0 }, { "amp_gain", 4 }, { "amp_treble", 6 }, { "amp_cab", 0 }, { "amp_mic", 45 },
              { "fet_input", 4 }, { "dbl_on", 1 }, { "dly_on", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.6f },
              { "verb_mix", 18 } } },
        { "Crunch Rhythm (doubled)", { { "amp_amp", 1 }, { "amp_gain", 6.5f }, { "amp_mid", 6 }, { "amp_cab", 2 },
              { "amp_mic", 25 }, { "dbl_on", 1 }, { "dbl_width", 100 }, { "dly_on", 0 }, { "verb_mix", 10 } } },
        { "High-Gain Rhythm (tight)", { { "amp_amp", 2 }, { "amp_gain", 6 }, { "amp_bass", 6 }, { "amp_mid", 3.5f },
              { "amp_treble", 6.5f }, { "amp_cab", 2 }, { "amp_mic", 20 }, { "gate_thresh", -50 }, { "gate_release", 60 },
              { "dly_on", 0 }, { "verb_mix", 8 } } },
        { "Lead Solo", { { "amp_amp", 2 }, { "amp_gain", 7.5f }, { "amp_mid", 7 }, { "amp_treble", 6 }, { "amp_cab", 2 },
              { "amp_mic", 35 }, { "dly_divl", dottedEighth }, { "dly_feedback", 40 }, { "dly_mix", 22 }, { "verb_algo", 0 },
              { "verb_decay", 2.2f }, { "verb_mix", 16 } } },
        { "Reggaeton Guitar (clean, wide)", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "amp_bass", 4 }, { "amp_treble", 6.5f },
              { "amp_cab", 0 }, { "eq_b1_use", 1 }, { "eq_b1_type", 3 }, { "eq_b1_freq", 120 }, { "dbl_on", 1 },
              { "dbl_width", 100 }, { "dly_mode", 0 }, { "dly_divl", dottedEighth }, { "dly_pingpong", 1 },
              { "dly_lowcut", 300 }, { "dly_mix", 18 }, { "verb_algo", 1 }, { "verb_mix", 14 } } },
        { "No Amp (mic'd guitar)", { { "amp_on", 0 }, { "eq_b4_use", 0 }, { "fet_output", 2 }, { "dly_mix", 10 } } },
        { "Ambient Swells", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "gate_on", 0 }, { "dly_mode", 1 },
              { "dly_divl", dottedQuarter }, { "dly_feedback", 60 }, { "dly_mix", 35 }, { "verb_algo", 4 },
              { "verb_decay", 5 }, { "verb_mix", 40 } } },
        { "Pop Guitar - Clean Chorus", { { "amp_amp", 0 }, { "amp_gain", 3 }, { "amp_treble", 6 }, { "dbl_on", 1 },
              { "dbl_style", 1 }, { "dly_divl", 9 }, { "dly_mix", 12 }, { "verb_algo", 1 }, { "verb_mix", 15 } } },
        { "R&B Guitar - Neo-Soul Warm", { { "amp_amp", 0 }, { "amp_gain", 3.5f }, { "amp_bass", 6 }, { "amp_treble", 4 },
              { "amp_cab", 0 }, { "verb_algo", 1 }, { "verb_decay", 1.8f }, { "verb_mix", 18 } } },
        { "Trap Guitar - Dark Loop", { { "amp_amp", 0 }, { "amp_gain", 2 }, { "amp_treble", 3 }, { "dly_divl", 7 },
              { "dly_feedback", 35 }, { "dly_mix", 18 }, { "verb_algo", 4 }, { "verb_decay", 3 }, { "verb_mix", 25 } } },
        { "Rock Rhythm - Crunch Stack", { { "amp_amp", 1 }, { "amp_gain", 6.5f }, { "amp_mid", 6 }, { "amp_cab", 2 },
              { "dbl_on", 1 }, { "dbl_width", 90 }, { "verb_mix", 8 } } },
    };
}

// After every module has proposed (valid results only): a gentle high cut on EQ band 4 unless the
// EQ already put that band to use, the "Guitar[ - key][ - N BPM]" summary, and the EQ in minimum
// phase.
void runProductScanStep (ScanStep& step)
{
    auto& s = step.suggestion;
    const auto& a = step.analysis;

    bool bandInUse = false;
    // A proposal counts only when it switches the band on: eq_b4_use at 1 does, at 0 does not. The
    // flag stays true once set, and the loop is over before set() is called, so the list is not
    // altered while it is being walked.
    for (const auto& proposal : s.proposals)
        bandInUse = bandInUse || (proposal.paramId == "eq_b4_use" && proposal.value > 0.5f);
    if (! bandInUse)
    {
        // These four values equal the eq_b4 settings of the "Default" preset, so the two places
        // need changing together.
        s.set ("eq_b4_use", 1.0f);
        s.set ("eq_b4_type", 4.0f); // "High Cut"
        s.set ("eq_b4_freq", 6500.0f);
        s.set ("eq_b4_q", 0.7f);
    }

    step.summary = keyTempoSummary ("Guitar", a);

    // Sits outside the branch above, so it applies whether or not the EQ had claimed band 4.
    s.set ("eq_linear", 0.0f);
}

} // namespace vh
