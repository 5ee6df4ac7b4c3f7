#include "core/NumberText.h"
#include "modules/mastering/TapeColor.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <algorithm>
#include <cmath>

namespace vh
{

// Drive from the material's loudness and crest: a full mix gets less, a quiet or very dynamic take
// more. Compression follows how far the level moves in a full mix. Head bump fills a light low end
// on drums, bass and mixes, and is held back where the sub band is already strong. A mix runs at
// 30 ips (less bump, more top), everything else at 15 ips.
void TapeColor::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    const bool fullMix = a.sourceClass == SourceClass::fullMix;
    const bool lowEndSource = fullMix || a.sourceClass == SourceClass::drums || a.sourceClass == SourceClass::bass;

    double driveDb = fullMix ? 3.0 : 5.0;
    if (a.crestDb > 16.0f)
        driveDb += 1.5;
    else if (a.crestDb < 10.0f)
        driveDb -= 1.5;
    driveDb += std::clamp ((-14.0 - (double) a.integratedLufs) * 0.25, -4.0, 4.0);
    driveDb = std::clamp (driveDb, 1.0, 12.0);

    const float compression = fullMix ? (a.levelRangeDb > 14.0f ? 35.0f : 20.0f) : 30.0f;

    float headBump = 20.0f;
    if (lowEndSource)
        headBump = a.subRatio < -24.0f ? 60.0f : (a.subRatio > -14.0f ? 20.0f : 40.0f);

    out.set (paramId (id, "drive"), (float) (std::round (driveDb * 2.0) * 0.5));   // nearest half, halves away from zero
    out.set (paramId (id, "comp"), compression);
    out.set (paramId (id, "bump"), headBump);
    out.set (paramId (id, "speed"), fullMix ? 1.0f : 0.0f);

    out.note (juce::String ("Tape ") + (fullMix ? "30" : "15") + " ips, drive " + text1 (driveDb, Tie::AwayFromZero)
              + " dB, compression " + textInt (compression) + "%");
    if (headBump > 50.0f)
        out.note ("More head bump: the low end is light (" + text1 (a.subRatio, Tie::AwayFromZero) + " dB below 60 Hz)");
}

} // namespace vh
