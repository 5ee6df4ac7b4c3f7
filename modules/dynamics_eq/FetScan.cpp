/*
 * Turns the measurements of a scan into starting settings for the compressor, with short notes
 * explaining them. A table row chosen by source class supplies the wanted reduction, times and
 * mode choices. The input gain is then solved from the mode's ratio and threshold, and the output
 * gain is derived from that input gain, so the order matters.
 */
#include "modules/dynamics_eq/FetComp.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
    // ratioIndex and scHpfIndex index FetComp::ratioModes and scHpfHz, so reordering those tables
    // changes these rows. makeup and peakShare are fractions of reductionDb used for the output
    // gain.
    struct ClassRow
    {
        const char* sourceWord;
        const char* loudWord;
        float reductionDb, attackMs, releaseMs;
        int ratioIndex, revIndex, scHpfIndex;
        float makeup, peakShare;
    };

    ClassRow rowFor (const ScanAnalysis& a)
    {
        switch (a.sourceClass)
        {
            case 1: return { "vocal", "phrases", a.levelRangeDb > 18.0f ? 6.0f : 5.0f, 0.45f, 160.0f,
                             a.levelRangeDb > 22.0f ? 1 : 0, 1, 2, a.aperiodicity > 0.19f ? 0.55f : 0.95f, 0.65f };
            case 2: return { "drums", "hits", 6.0f, 0.7f, 120.0f, 1, 0, 1, 1.6f, 0.25f };
            case 3: return { "bass", "notes", 5.0f, 0.3f, 300.0f, 0, 0, 0, 1.0f, 0.5f };
            case 4: return { "guitar", "chords", 5.0f, 0.4f, 220.0f, 1, 0, 2, 1.2f, 0.5f };
            case 0: case 5: case 6:
                    return { "source", "sections", 4.5f, 0.35f, 250.0f, 0, 1, a.lowRatio > -8.0f ? 2 : 0, 1.1f, 0.5f };
            case 7: return { "mix", "sections", 2.5f, 0.8f, 450.0f, 0, 1, 2, 2.2f, 0.5f };
            // The empty source word is never shown, because filter index 0 skips the note that
            // uses it.
            default: return { "", "sections", 5.0f, 0.35f, 250.0f, 0, 1, 0, 1.1f, 0.5f };
        }
    }

    // Rounds to a multiple of step, halves away from zero.
    double roundTo (double value, double step) { return std::round (value / step) * step; }
}

// Input and output gain from the peak and crest levels, the ratio mode, revision, attack and
// sidechain filter from the source class, and a release locked to the tempo when there is one.
void FetComp::suggest (const ScanAnalysis& a, Suggestion& out)
{
    // An invalid scan leaves the suggestion untouched.
    if (! a.valid)
        return;

    const auto row = rowFor (a);
    const double GR = row.reductionDb;

    double releaseMs = row.releaseMs;
    const bool tempoLocked = a.tempo > 40.0;
    // One beat is 60000 / tempo ms. At 120 BPM that is 500 ms, giving a release of 125 ms, or 250
    // ms for a full mix.
    if (tempoLocked)
        releaseMs = juce::jlimit (60.0, 1000.0, 60000.0 / a.tempo * (a.sourceClass == SourceClass::fullMix ? 0.5 : 0.25));

    const auto& mode = ratioModes[row.ratioIndex];
    const double R = mode.ratio;
    const double T = mode.thresholdDb - (row.revIndex == 0 ? 1.0 : 0.0);

    // Estimates the loud level as the peak less a quarter of the crest, held to 2..6 dB. Peak -6
    // with crest 12 gives -9.
    const double loud = juce::jmax ((double) a.peakDb - juce::jlimit (2.0, 6.0, (double) a.crestDb / 4.0), -50.0);
    // Reduction is overshoot times (1 - 1/R), so dividing gives the overshoot needed. Bass wants 5
    // dB at 4:1, so 6.67 dB over T = -15; with loud at -9, the input gain is 0.67 dB.
    const double in = juce::jlimit (-24.0, 36.0, GR / (1.0 - 1.0 / R) + T - loud);
    // Takes the lower of a limit based on the peak and the wanted makeup. The same bass example
    // gives min(6.83, 4.33), which rounds to 4.5 dB.
    const double outGain = juce::jlimit (-24.0, 24.0, juce::jmin (row.peakShare * GR - 1.0 - a.peakDb - in,
                                                                  row.makeup * GR - in));
    const double inRounded = roundTo (in, 0.5);

    auto set = [&] (const char* key, double value) { out.set (paramId (id, key), (float) value); };
    set ("input", inRounded);
    set ("output", roundTo (outGain, 0.5));
    set ("ratio", row.ratioIndex);
    set ("rev", row.revIndex);
    set ("attack", row.attackMs);
    set ("release", roundTo (releaseMs, 5.0));
    set ("schpf", row.scHpfIndex);

    out.note ("Input " + text1 (inRounded, Tie::Printf) + " dB into " + textInt (R) + ":1 - about "
              + textInt (GR) + " dB on the loud " + row.loudWord);
    auto attackNote = "Attack " + textInt ((double) row.attackMs * 1000.0) + " " + juce::String::fromUTF8 ("\xc2\xb5") + "s"
                      + ", release " + textInt (releaseMs) + " ms";
    if (tempoLocked)
        attackNote << " - recovers in time with " << textInt (a.tempo) << " BPM";
    out.note (attackNote);
    // rowFor returns only 0, 1 or 2, so anything other than 1 here is 90 Hz. A row with a higher
    // index would need its own text.
    if (row.scHpfIndex != 0)
        out.note (juce::String ("SC HPF ") + (row.scHpfIndex == 1 ? "60" : "90") + " Hz - low end won't pump the "
                  + row.sourceWord);
    if (a.sourceClass == SourceClass::drums)
        out.note ("For a smashed room sound, try ALL with the Mix around 30 %");
}

} // namespace vh
