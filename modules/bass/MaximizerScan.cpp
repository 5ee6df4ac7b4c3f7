/*
 * Turns the measurements of a scan into a proposal for the maximizer's settings, with notes that
 * explain it. The selected target and the scan give the gain needed; if that exceeds the headroom
 * under the -1 dBTP ceiling by no more than half a dB, the Safe style is kept. Otherwise a base
 * style is picked from the material and the gain is recomputed, moving on to Loud and then
 * Aggressive while the estimated peak reduction stays above 6 dB. A scan that is invalid or holds
 * a non-finite measurement leaves the suggestion untouched.
 */
#include "core/NumberText.h"
#include "modules/bass/Maximizer.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// Same order as targetLufs: one index picks both the level and the name, so reordering one without
// the other would mislabel the target.
const char* const targetNames[4] = { "Streaming", "Apple Music", "Club", "Loud" };

bool finite (float v) noexcept { return std::isfinite (v); }

// Sources whose dynamics are part of the sound: limiting them costs less loudness per dB.
bool playsDynamically (SourceClass::Value c) noexcept
{
    return c == SourceClass::vocal || c == SourceClass::guitar || c == SourceClass::synth || c == SourceClass::keys;
}
} // namespace

// A complete starting point: the gain that brings the material to the selected target, a -1 dBTP
// ceiling with true-peak detection, and the gentlest style that reaches the target without more
// than 6 dB of peak reduction. The efficiencies estimate how much of the gain beyond the headroom
// each style turns into loudness, growing with the crest factor.
void Maximizer::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;
    // A record with a measurement that is no number would make every proposal meaningless.
    if (! (finite (a.integratedLufs) && finite (a.truePeakDb) && finite (a.loudnessRange) && finite (a.crestDb)
           && finite (a.lowRatio) && finite (a.stereoWidth)))
        return;

    const float raw = target.value != nullptr ? target.get() : 0.0f;
    // The comparison is false for NaN too, which then falls to index 0. Capping at 3 before
    // rounding keeps large values inside the table; 1.5 rounds to 2.
    const int targetIndex = raw >= 0.5f ? (int) std::lround (std::min (raw, 3.0f)) : 0;
    const double t = targetLufs[targetIndex];
    const double needed = t - a.integratedLufs;
    const double headroom = -1.0 - a.truePeakDb;

    int chosen = maximizerStyle::safe;
    // Material already above the target gets 0 dB here, not a cut: lowering it is left to Auto
    // Target, which is switched on below.
    double gainDb = std::max (needed, 0.0);
    juce::String styleNote = "Safe style - the target needs almost no limiting";

    if (needed > headroom + 0.5)
    {
        const double crest = a.crestDb;
        // The order decides for material that meets both tests: a heavy low end wins over a high
        // crest factor.
        const int base = a.lowRatio > -5.0f ? maximizerStyle::warm
                         : a.crestDb > 15.0f ? maximizerStyle::punchy
                                             : maximizerStyle::transparent;
        const double bonus = (a.loudnessRange > 3.0f || playsDynamically (a.sourceClass)) ? 0.15 : 0.0;
        // The lower clamp keeps the divisor in gainFor away from zero. With a crest of 12 dB and
        // no bonus, u is 0.18 and w is 0.44.
        const double u = std::clamp (0.045 * (crest - 8.0) + bonus, 0.03, 0.7);
        const double w = std::clamp (0.3 + 0.035 * (crest - 8.0) + bonus, 0.3, 0.9);
        const double baseEfficiency = base == maximizerStyle::transparent ? u
                                      : base == maximizerStyle::punchy    ? (u + w) / 2.0
                                                                          : u + 0.03;

        const double excess = needed - headroom;
        // Gain up to the headroom counts fully and the excess is divided by the efficiency. For
        // needed 6, headroom 2 and crest 12, Transparent gives 2 + 4 / 0.207 = 21.3 dB, Loud 2 + 4
        // / 0.506 = 9.9 dB and Aggressive 2 + 4 / 0.5635 = 9.1 dB.
        const auto gainFor = [&] (double efficiency) { return headroom + excess / std::min (1.15 * efficiency, 0.95); };

        gainDb = gainFor (baseEfficiency);
        chosen = base;
        if (gainDb - headroom > 6.0)
        {
            gainDb = gainFor (w);
            chosen = maximizerStyle::loud;
            if (gainDb - headroom > 6.0)
            {
                // The last step is accepted whatever it yields; the example above ends here with
                // 7.1 dB of reduction, still over 6.
                gainDb = gainFor (std::min (w + 0.05, 0.92));
                chosen = maximizerStyle::aggressive;
            }
        }

        const double reduction = gainDb - headroom;
        switch (chosen)
        {
            case maximizerStyle::transparent:
                styleNote = "Transparent style - " + text1 (reduction, Tie::AwayFromZero)
                            + " dB of peak limiting stays invisible";
                break;
            case maximizerStyle::punchy:
                styleNote = "Punchy style - keeps the drums' attack (crest " + textInt (crest) + " dB)";
                break;
            case maximizerStyle::warm:
                styleNote = "Warm style - the heavy low end is levelled on its own band, no pumping";
                break;
            case maximizerStyle::loud:
                styleNote = "Loud style - shaves the top of the transients so the limiter can stay smooth";
                break;
            // Only Aggressive arrives here, since Safe has been replaced by the base style on
            // entering this branch.
            default:
                styleNote = "Aggressive style - this target needs " + textInt (reduction) + " dB on the peaks";
                break;
        }
    }

    const bool gentle = chosen == maximizerStyle::warm || chosen == maximizerStyle::safe;
    const bool fast = chosen == maximizerStyle::loud || chosen == maximizerStyle::aggressive;
    const float lookMs = chosen == maximizerStyle::punchy ? 1.0f : gentle ? 3.0f : 1.5f;
    const float releaseMs = fast ? 40.0f : 80.0f;

    // With true peaks above the ceiling the headroom is negative and gainDb can be too, so the
    // floor of 0 matters for the "+" in the note. The top of 30 dB equals the highest total gain
    // adjustAutoTarget allows.
    const double g = std::clamp (gainDb, 0.0, 30.0);
    // Rounded to tenths the same way as the note's text, so the parameter and the number shown
    // agree.
    const double tenths = std::round (10.0 * g);   // halves away from zero

    out.set (paramId (id, "gain"), (float) (tenths / 10.0));
    out.set (paramId (id, "ceiling"), -1.0f);
    out.set (paramId (id, "style"), (float) chosen);
    out.set (paramId (id, "look"), lookMs);
    out.set (paramId (id, "auto"), 1.0f);
    out.set (paramId (id, "release"), releaseMs);
    out.set (paramId (id, "tp"), 1.0f);
    out.set (paramId (id, "autotgt"), 1.0f);
    out.set (paramId (id, "link"), a.stereoWidth > 0.5f ? 80.0f : 100.0f);

    const juce::String targetText = textInt (t);
    out.note ("Gain +" + text1 (g, Tie::AwayFromZero) + " dB - about " + targetText + " LUFS integrated ("
              + targetNames[targetIndex] + " target)");
    out.note ("Ceiling -1.0 dBTP - no inter-sample overs after lossy encoding");
    out.note ("Auto Target on - Gain is the starting point; the loudest passages are held at " + targetText
              + " LUFS, quieter sections keep their distance");
    out.note (styleNote);
    // Measured from the clamped gain, so it can differ from the reduction above. A true peak of -3
    // dB with 9.1 dB of gain puts 7.1 dB on the peaks, below the warning.
    const double onPeaks = std::max (0.0, a.truePeakDb + g + 1.0);
    if (onPeaks > 10.0)
        out.note ("Heavy: ~" + textInt (onPeaks) + " dB on the peaks. A softer target will sound bigger.");
    if (needed < 0.0)
        out.note ("Already " + text1 (-needed, Tie::AwayFromZero)
                  + " LU louder than the target - Auto Target turns it down to the target");
}

} // namespace vh
