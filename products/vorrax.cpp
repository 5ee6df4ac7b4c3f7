#include "core/ProductHooks.h"
#include "core/NumberText.h"
#include "scan/ScanStep.h"
#include "modules/synth/Saturator.h"

// VORRAX Saturator: the multiband saturator alone, with up to four bands. Its SCAN adds a summary
// of the source's crest and peak, and takes 1 dB off the output of a take that already peaks high.
namespace vh
{

void fillProductInfo (ProductInfo& info)
{
    info.name = "VORRAX";
    info.category = "Saturation";
    info.modelCode = "VH-07";
    info.tag = "6500K";
    info.layout = EditorLayout::hardware;
    info.accent = 0xffe040fb;
    info.editorWidth = 1000;
    info.editorHeight = 620;
    info.scanSeconds = 10.0f;
    info.scanHint = "Play the loudest section. VORRAX picks the circuit for your source and sets the drive so the loud moments sit just into the curve.";
    info.tagline = "Eight circuits, four bands, one temperature: yours.";
    info.sourceHint = SourceClass::audio;
    info.useDetectedTempo = false;
    info.style = EditorStyle::standard;
}

void buildModuleChain (std::vector<ChainSlot>& chain)
{
    appendChainSlot (chain, std::make_unique<Saturator> (4, "sat", "Saturation"));
    auto& sat = *chain.back().module;
    sat.colourTemperature = "6500K";
    sat.defaultOn = true;
    sat.skipWhenOff = false;
}

std::vector<FactoryPreset> makeFactoryPresets()
{
    // Band 1's style, drive, tone, dynamics and mix, then head bump and wow; the two multiband
    // programs add the band count, the crossovers and the upper bands after them.
    return {
        { "Default", { } },
        { "Tape - Gentle Glue", { { "sat_b1_style", 0.0f }, { "sat_b1_drive", 6.0f }, { "sat_bump", 40.0f } } },
        { "Tape - Hot 15 ips", { { "sat_b1_style", 0.0f }, { "sat_b1_drive", 14.0f }, { "sat_b1_tone", -10.0f },
              { "sat_bump", 55.0f }, { "sat_wow", 15.0f } } },
        { "Vocal - Tube Warmth", { { "sat_b1_style", 1.0f }, { "sat_b1_drive", 8.0f }, { "sat_b1_tone", 10.0f },
              { "sat_b1_dyn", -25.0f }, { "sat_b1_mix", 80.0f } } },
        { "Bass - Clean Sub, Driven Top", { { "sat_b1_style", 3.0f }, { "sat_b1_drive", 4.0f }, { "sat_bands", 1.0f },
              { "sat_x1", 120.0f }, { "sat_b2_style", 1.0f }, { "sat_b2_drive", 14.0f } } },
        { "Drum Bus - Console Crush", { { "sat_b1_style", 4.0f }, { "sat_b1_drive", 12.0f }, { "sat_b1_dyn", -30.0f },
              { "sat_b1_mix", 70.0f } } },
        { "Guitar - Push-Pull Crunch", { { "sat_b1_style", 2.0f }, { "sat_b1_drive", 18.0f }, { "sat_b1_tone", 15.0f } } },
        { "Synth Lead - Diode Fuzz", { { "sat_b1_style", 5.0f }, { "sat_b1_drive", 22.0f }, { "sat_b1_tone", -15.0f },
              { "sat_b1_mix", 85.0f } } },
        { "Rectifier - Octave Grit", { { "sat_b1_style", 6.0f }, { "sat_b1_drive", 16.0f }, { "sat_b1_mix", 50.0f } } },
        { "Master - Warm Clip", { { "sat_b1_style", 7.0f }, { "sat_b1_drive", 3.0f } } },
        { "Mix - Multiband Sheen", { { "sat_b1_style", 3.0f }, { "sat_b1_drive", 3.0f }, { "sat_bands", 2.0f },
              { "sat_x1", 150.0f }, { "sat_x2", 4000.0f }, { "sat_b2_style", 0.0f }, { "sat_b2_drive", 4.0f },
              { "sat_b3_style", 1.0f }, { "sat_b3_drive", 6.0f }, { "sat_b3_tone", 10.0f } } },
        { "Reggaeton Vocal - Shine", { { "sat_b1_style", 1.0f }, { "sat_b1_drive", 6.0f }, { "sat_b1_tone", 20.0f },
              { "sat_b1_mix", 60.0f } } },
        { "Trap 808 - Grit", { { "sat_b1_style", 3.0f }, { "sat_b1_drive", 10.0f }, { "sat_b1_tone", -10.0f },
              { "sat_bump", 40.0f } } },
        { "Pop Vocal - Silk", { { "sat_b1_style", 0.0f }, { "sat_b1_drive", 4.0f }, { "sat_b1_tone", 10.0f },
              { "sat_b1_mix", 70.0f } } },
        { "R&B Keys - Warm Tape", { { "sat_b1_style", 0.0f }, { "sat_b1_drive", 8.0f }, { "sat_b1_tone", -25.0f },
              { "sat_wow", 15.0f } } },
        { "Rock Drums - Crunch", { { "sat_b1_style", 2.0f }, { "sat_b1_drive", 14.0f }, { "sat_b1_dyn", 20.0f },
              { "sat_b1_mix", 50.0f } } },
    };
}

// "<source> - crest <dB> dB - peak <dBFS> dBFS" (one decimal each, the sample peak). A take whose
// true peak already lies above -1.5 dBTP gets 1 dB less output, unless it is a full mix; the
// saturator's own proposals never name out_gain, so the proposal lands last.
void runProductScanStep (ScanStep& step)
{
    const auto& a = step.analysis;
    if (! a.valid)
        return;
    step.summary = sourceClassName (a.sourceClass) + " - crest " + text1 ((double) a.crestDb, Tie::Printf)
                   + " dB - peak " + text1 ((double) a.peakDb, Tie::Printf) + " dBFS";

    if (a.truePeakDb > -1.5f && a.sourceClass != SourceClass::fullMix)
    {
        step.suggestion.set ("out_gain", -1.0f);
        step.suggestion.note ("Output -1 dB: the track already peaks at " + text1 ((double) a.truePeakDb, Tie::Printf)
                              + " dBTP");
    }
}

} // namespace vh
