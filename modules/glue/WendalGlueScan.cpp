#include "modules/glue/WendalGlue.h"
#include "core/NumberText.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"

#include <cmath>

namespace vh
{

namespace
{
// A measurement that is not a number counts as none at all, so that no proposal or note carries it.
float finiteOr0 (float value) noexcept { return std::isfinite (value) ? value : 0.0f; }
} // namespace

// The scanned instance always becomes the vocal side of a link. With a beat on the sidechain the
// vocal sits above it by how busy and wide the beat is, the low-mid carve follows the beat's low
// end, and the space follows the beat's ambience; without one only the wend amount is proposed and a
// note says how to link a beat. The glue follows the vocal's crest factor in both cases.
void WendalGlue::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;

    auto set = [&] (const char* key, float value) { out.set (paramId (id, key), value); };
    set ("role", 0.0f);

    if (a.hasBeat)
    {
        float sit = a.beatOnsetRate > 3.0f ? 2.0f : 1.0f;
        if (a.beatWidth > 0.4f)
            sit += 0.5f;
        const auto* bands = a.beatBandLevelsDb;   // 31.5, 63, 125, ... 16000 Hz
        const float excess = finiteOr0 (0.5f * (bands[1] + bands[2]) - bands[5]);
        const float ambience = finiteOr0 (a.beatSteadiness);

        set ("sit", sit);
        set ("wend", 70.0f);
        set ("room", juce::jlimit (20.0f, 90.0f, 3.0f * excess + 40.0f));
        set ("space", juce::jlimit (15.0f, 70.0f, 50.0f * ambience + 20.0f));

        out.note ("Beat at " + text1 (a.beatLufs, Tie::AwayFromZero) + " LUFS: vocal will sit "
                  + text1 (sit, Tie::AwayFromZero) + " dB above it");
        if (excess > 6.0f)
            out.note ("Heavy low end in the beat: carving vocal low-mids to make room for the 808");
        out.note ("Space matched to the beat's ambience (" + textInt (ambience * 100.0) + "%)");
    }
    else
    {
        set ("wend", 60.0f);
        out.note ("No beat heard. Put WENDAL on your beat track, set Role to Beat (same link channel), then SCAN again");
    }

    set ("glue", a.crestDb > 18.0f ? 60.0f : 40.0f);
}

} // namespace vh
