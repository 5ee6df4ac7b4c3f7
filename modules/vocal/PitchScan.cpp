/*
 * Turns the measurements of a vocal scan into suggested parameter values and notes that explain
 * them. A style preset is picked from tempo and onset rate, then adjusted for singers near pitch
 * and for stacked voices, so the retune, humanize and flex writes must come after those
 * adjustments. An invalid scan leaves the suggestion untouched.
 */
#include "modules/vocal/PitchCorrect.h"
#include "core/NumberText.h"
#include "scan/KeyEstimation.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <cmath>

namespace vh
{

namespace
{
struct Style
{
    float retuneMs, humanize, flex, vibrato;
};

constexpr Style ballad { 80.0f, 50.0f, 30.0f, 100.0f };
constexpr Style urban { 30.0f, 35.0f, 15.0f, 70.0f };
constexpr Style pop { 35.0f, 30.0f, 15.0f, 90.0f };

const char* const inputTypeNames[3] = { "Soprano", "Alto / Tenor", "Low Male" };

// Both bands include their ends. 110 BPM falls in the gap between them, and 0, which stands for an
// unknown tempo, lies below both.
bool urbanTempo (double bpm) noexcept
{
    return (bpm >= 84.0 && bpm <= 106.0) || (bpm >= 128.0 && bpm <= 165.0);
}

int inputTypeFor (float lowHz, float typicalHz) noexcept
{
    // The negated test also catches NaN, so an unmeasured range gets the middle type.
    if (! (lowHz > 0.0f))
        return 1;
    if (lowHz < 84.0f)
        return 2;
    // Both must hold: a low of 170 Hz with a typical 240 Hz stays type 1, with 300 Hz it becomes
    // type 0.
    if (lowHz > 158.0f && typicalHz > 260.0f)
        return 0;
    return 1;
}
} // namespace

// Key and scale from the analysis (chromatic when the key is doubtful), the per-note overrides
// cleared, a correction style from the delivery (ballad, urban or pop) and the input type from
// the sung range, each explained in a note.
void PitchCorrect::suggest (const ScanAnalysis& a, Suggestion& out)
{
    if (! a.valid)
        return;
    auto pid = [this] (const juce::String& key) { return paramId (id, key); };

    // A key outside 0..11 is no key, however confident the analysis claims to be.
    const bool hasKey = a.key >= 0 && a.key <= 11;
    const bool reliable = hasKey && a.keyConfidence >= 0.12f;
    if (reliable)
    {
        out.set (pid ("key"), (float) a.key);
        juce::StringArray names;
        scaleNames (names);
        const int h = a.modeName.isNotEmpty() ? names.indexOf (a.modeName) : -1;
        // Scale 0 is the chromatic value written below, so only an index above 0 is taken by name.
        // An unknown name (-1) falls back to 2 for minor or 1 for major.
        out.set (pid ("scale"), h > 0 ? (float) h : a.keyMinor ? 2.0f : 1.0f);
    }
    else
        out.set (pid ("scale"), 0.0f);
    for (int n = 0; n < 12; ++n)
        out.set (pid ("note" + juce::String (n)), 0.0f);

    // The beat's rate replaces the voice's only when it is at least as high.
    const float rate = a.hasBeat && a.beatOnsetRate >= a.onsetRate ? a.beatOnsetRate : a.onsetRate;
    const double tempo = a.tempo > 0.0 ? a.tempo : 0.0;
    Style style = pop;
    juce::String styleText = "pop phrasing - in tune, vibrato kept, no robot";
    // With a known tempo, 70 BPM at 2 onsets is a ballad, while at 3.5 it falls through to pop.
    // Without one, sparse onsets and a wide level range must agree.
    if ((tempo > 0.0 && tempo < 84.0 && rate < 3.0f) || (tempo <= 0.0 && rate < 1.6f && a.levelRangeDb > 14.0f))
    {
        style = ballad;
        styleText = "ballad phrasing - natural retune that keeps the vibrato";
    }
    else if (rate >= 2.5f && urbanTempo (tempo))
    {
        style = urban;
        styleText = "urban delivery at " + textInt (tempo) + " BPM - tight but still human";
    }

    // The factors below multiply: a ballad sung near pitch with doubles gets 80 * 1.3 * 1.4 =
    // 145.6, written as 146.
    float retune = style.retuneMs, humanize = style.humanize, flex = style.flex;
    if (a.pitchDeviation > 0.0f && a.pitchDeviation < 12.0f)
        retune *= 1.3f;   // a singer already close to pitch gets a gentler hand
    const bool voices = a.polyphony > 0.19f;
    if (voices)
    {
        retune *= 1.4f;
        humanize = std::min (humanize + 15.0f, 70.0f);
        flex = std::min (flex + 20.0f, 60.0f);
    }
    // Rounded once, so the parameter and the note show the same value.
    const float retuneMs = std::round (retune);
    out.set (pid ("retune"), retuneMs);
    out.set (pid ("humanize"), humanize);
    out.set (pid ("flex"), flex);
    out.set (pid ("vibrato"), style.vibrato);
    out.set (pid ("transpose"), 0.0f);
    out.set (pid ("formant"), 0.0f);
    const int type = inputTypeFor (a.pitchLowHz, a.pitchHz);
    out.set (pid ("input"), (float) type);
    out.set (pid ("mix"), 100.0f);

    const auto confidence = juce::String (a.keyConfidence, 2);
    if (reliable && a.keyAmbiguous)
    {
        auto text = keyName (a.key, a.keyMinor);
        if (a.keyAlternative >= 0)
            text << " or " << keyName (a.keyAlternative, a.keyAlternativeMinor);
        out.note (text + " - from the voice alone, so check it against the song (tap KEY to switch)");
    }
    else if (reliable)
    {
        auto text = keyText (a);
        text << (a.hasBeat && a.beatKey == a.key ? " - taken from the beat" : " - from the melody");
        if (a.keyConfidence < 0.3f)
            text << " (probable - check it against the song)";
        else
            text << " (confidence " << confidence << ")";
        out.note (text);
    }
    else
        out.note ("Key unclear (confidence " + confidence + ") - chromatic, so no wrong notes are forced");

    out.note ("Retune " + textInt (retuneMs) + " ms: " + styleText);
    if (voices)
        out.note ("Backing voices or doubles detected - gentler correction so the harmonies do not warble");
    if (a.pitchLowHz > 0.0f)
    {
        const double rateHz = sampleRate.load();
        const bool live = mode.value != nullptr && std::lround (mode.get()) == 1;
        // The delay is rounded to whole samples before it becomes milliseconds: at 48 kHz live
        // gives 514 samples or 10.7 ms, otherwise 936 or 19.5 ms. The lower bound of 1 avoids
        // dividing by a zero rate.
        const double latency = std::round ((live ? 0.0107 : 0.0195) * rateHz) * 1000.0 / std::max (rateHz, 1.0);
        auto text = "Range " + textInt (a.pitchLowHz) + "-" + textInt (a.pitchHighHz) + " Hz: " + inputTypeNames[type]
                    + " (" + text1 (latency, Tie::Printf) + " ms latency)";
        if (a.pitchDeviation > 0.0f)
            text << ", " << textInt (a.pitchDeviation) << " cents off on average";
        out.note (text);
    }
}

} // namespace vh
