/*
 * Wraps one pitch corrector as a product: descriptive data, a one-slot chain, presets and a scan
 * summary. The chain builder creates the module and then adjusts its public fields, while the
 * presets reach its parameters through "tune_" ids. The scan step adds no proposals; it turns the
 * analysis into one line of text, leaving out the parts it has no good value for.
 */
#include "core/NumberText.h"
#include "core/ProductHooks.h"
#include "scan/ScanStep.h"
#include "modules/vocal/PitchCorrect.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanAnalysis.h"

// CALDRIN Tune: the pitch corrector alone. MIDI notes can steer it, and a sidechain lets SCAN hear
// the beat while the vocal plays (both switched on by its vh_add_product call).
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "CALDRIN";
    info.category = "Pitch Correction";
    info.modelCode = "VH-10";
    info.tag = "7000K";
    info.layout = EditorLayout::modern;
    info.accent = 0xff2fe3a0;
    info.editorWidth = 980;
    info.editorHeight = 680;
    info.scanSeconds = 12.0f;
    info.scanHint = "Play the vocal with the beat on the sidechain if you can. CALDRIN sets the key and the retune speed for the style.";
    info.tagline = "Every note lands where it should - and still sounds like you.";
    info.sourceHint = SourceClass::vocal;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<PitchCorrect> (35.0f, true));
    auto& tune = *chain.back().module;
    // The constructor is given no name here, so the display name is assigned afterwards and
    // replaces whatever the module started with.
    tune.displayName = "Pitch";
    tune.colourTemperature = "7000K";
    tune.defaultOn = true;
    tune.skipWhenOff = false;
}

// "Source[ - key][ - tempo BPM]". The key needs less confidence here than in the generic summary:
// a sung line rarely gives the key as clearly as a full mix does.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    // Leaving here keeps the summary the step came in with, rather than clearing it.
    if (! a.valid)
        return;
    // With auto this is a local copy, so the appends below cannot alter anything sourceClassName
    // holds.
    auto summary = sourceClassName (a.sourceClass);
    // A negative key means none was found. The limit is inclusive: key 0 at confidence 0.25 is
    // printed, at 0.24 it is not.
    if (a.key >= 0 && a.keyConfidence >= 0.25f)
        summary << " - " << keyText (a);
    // Strictly above 30, so a tempo of 0 or exactly 30 adds nothing. With a key of -1 and a tempo
    // of 92 the line is the source name followed by " - 92 BPM".
    if (a.tempo > 30.0)
        summary << " - " << textInt (a.tempo) << " BPM";
    step.summary = summary;
}

// Retune runs from 0 in "Hard Tune", which also zeroes humanize, flex and vibrato, up to 120 in
// "Rock - Light Touch". Only "Octave Down Double" reaches outside the "tune_" ids, setting
// out_gain to 2.5 next to a 50 mix and a transpose of -12.
std::vector<FactoryPreset> makeFactoryPresets()
{
    return {
        { "Default", { } },
        { "Natural Pop", { { "tune_retune", 45 }, { "tune_humanize", 40 }, { "tune_flex", 15 }, { "tune_vibrato", 100 } } },
        { "Hard Tune", { { "tune_retune", 0 }, { "tune_humanize", 0 }, { "tune_flex", 0 }, { "tune_vibrato", 0 } } },
        { "Reggaeton Tight", { { "tune_retune", 8 }, { "tune_humanize", 10 }, { "tune_vibrato", 35 }, { "tune_scale", 2 } } },
        { "Trap Glide", { { "tune_retune", 15 }, { "tune_humanize", 5 }, { "tune_vibrato", 20 }, { "tune_scale", 2 } } },
        { "Ballad - Gentle", { { "tune_retune", 60 }, { "tune_humanize", 45 }, { "tune_flex", 25 }, { "tune_vibrato", 100 } } },
        { "Chromatic Safety Net", { { "tune_retune", 50 }, { "tune_humanize", 40 }, { "tune_flex", 40 }, { "tune_vibrato", 100 },
              { "tune_scale", 0 } } },
        { "Live Stage", { { "tune_retune", 20 }, { "tune_humanize", 20 }, { "tune_vibrato", 80 }, { "tune_mode", 1 } } },
        { "Low Male Rap", { { "tune_retune", 20 }, { "tune_humanize", 15 }, { "tune_vibrato", 40 }, { "tune_input", 2 } } },
        { "Soprano Pop", { { "tune_retune", 25 }, { "tune_humanize", 25 }, { "tune_vibrato", 100 }, { "tune_input", 0 } } },
        { "Flamenco Phrygian", { { "tune_retune", 30 }, { "tune_vibrato", 100 }, { "tune_scale", 7 } } },
        { "Octave Down Double", { { "tune_retune", 20 }, { "tune_transpose", -12 }, { "tune_mix", 50 }, { "out_gain", 2.5 } } },
        { "R&B - Smooth Runs", { { "tune_retune", 45 }, { "tune_humanize", 40 }, { "tune_flex", 30 }, { "tune_vibrato", 100 } } },
        { "Rock - Light Touch", { { "tune_retune", 120 }, { "tune_humanize", 50 }, { "tune_flex", 40 }, { "tune_vibrato", 100 } } },
        { "Natural - Deeper Throat", { { "tune_retune", 35 }, { "tune_humanize", 30 }, { "tune_vibrato", 100 }, { "tune_formant", -2 } } },
        { "Natural - Lighter Throat", { { "tune_retune", 35 }, { "tune_humanize", 30 }, { "tune_vibrato", 100 }, { "tune_formant", 2 } } },
    };
}

} // namespace vh
