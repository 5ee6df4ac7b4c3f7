#include "modules/vocal/OptoComp.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{

// One decimal, never "-0.0".
juce::String oneDecimal (float value)
{
    const double rounded = std::round ((double) value * 10.0) / 10.0;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}
} // namespace

// How hard to level, how much makeup, which law, how much treble emphasis and memory, from a
// finished SCAN. Louder material needs less drive: each LU of integrated loudness lowers the peak
// reduction by 2.41.
void OptoComp::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const int cls = a.sourceClass;
    const bool vocal = cls == SourceClass::vocal;
    const bool bass = cls == SourceClass::bass;
    const bool spiky = ! vocal && a.crestDb > 22.0f;

    const float target = vocal ? (a.loudnessRange > 8.0f ? 4.0f : 3.0f)
                       : bass ? 3.5f
                       : cls == SourceClass::fullMix ? 1.0f
                       : 3.0f;
    const float offset = vocal ? 0.0f : (spiky ? 1.2f : 0.0f) + (bass ? -9.0f : -3.0f);

    const float peakValue = std::nearbyint (juce::jlimit (5.0f, 95.0f,
        (target - 3.0f) / 0.17f + offset + 43.0f - 2.41f * (a.integratedLufs + 12.6f)));
    const float gainValue = juce::jlimit (0.0f, 12.0f,
        std::round (2.0f * std::min (0.3f * target - 0.5f - a.truePeakDb, target)) / 2.0f) + 0.0f;   // no -0
    const float emphasisLimited = juce::jlimit (0.0f, 60.0f,
        6.0f * (a.harshRatio + 6.0f) + (a.sibilanceDb > 8.0f ? 15.0f : 0.0f));
    const float emphasisValue = std::nearbyint (emphasisLimited);

    out.set (paramId (id, "peak"), peakValue);
    out.set (paramId (id, "gain"), gainValue);
    out.set (paramId (id, "mode"), spiky ? 1.0f : 0.0f);
    out.set (paramId (id, "emph"), emphasisValue);
    out.set (paramId (id, "memory"), vocal ? 45.0f : bass ? 65.0f : 50.0f);

    // The second figure is the gain actually proposed, which the true peak may hold below the target.
    out.note ("Peak Reduction " + juce::String ((int) peakValue) + ": about " + oneDecimal (target)
              + " dB of average levelling, matched with " + oneDecimal (gainValue) + " dB of gain");
    if (spiky)
        out.note ("Limit mode: very spiky material (crest " + juce::String ((int) std::lround (a.crestDb))
                  + " dB) needs a firmer hand");
    if (emphasisLimited > 15.0f)
        out.note ("Emphasis " + juce::String ((int) emphasisValue) + "%: the cell reacts more to harsh top end");
}

} // namespace vh
