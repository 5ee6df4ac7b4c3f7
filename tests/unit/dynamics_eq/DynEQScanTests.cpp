#include "core/FrequencyText.h"
#include "modules/dynamics_eq/DynEQ.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include <gtest/gtest.h>
#include <cmath>

namespace
{
const float typical[8][9] = {
    { -4, 1, 2, 2, 1, -1, -3, -5, -10 },     { -18, -4, 4, 4, 2, 0, -3, -7, -14 }, { 4, 2, 0, -1, -2, -2, -2, -3, -7 },
    { 6, 6, 2, -2, -6, -10, -14, -20, -28 }, { -14, -2, 3, 3, 2, 1, -1, -6, -14 }, { -4, 1, 2, 2, 1, -1, -3, -5, -10 },
    { -4, 1, 2, 2, 1, -1, -3, -5, -10 },     { 3, 3, 1, 0, -1, -2.5f, -4, -6, -11 },
};

// A valid analysis of a source class whose octave balance is exactly the class's typical one (so the
// tonal-balance stage proposes nothing), a flat spectrum, no resonances and a quiet true peak.
vh::ScanAnalysis analysisOf (int sourceClass)
{
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (sourceClass);
    a.truePeakDb = -10.0f;
    a.lowRatio = -20.0f;
    for (int j = 0; j < 64; ++j)
        a.spectrumHz[j] = 20.0f * std::pow (1000.0f, (float) j / 63.0f);
    if (sourceClass >= 0 && sourceClass <= 7)
    {
        float mean = 0.0f;
        for (int k = 0; k < 8; ++k)
            mean += typical[sourceClass][k];
        mean /= 8.0f;
        for (int k = 1; k <= 9; ++k)
            a.bandLevelsDb[k] = typical[sourceClass][k - 1] - mean;
    }
    return a;
}

// Sets the octave-band deviations (typical minus measured) the stage will see.
void setDeviation (vh::ScanAnalysis& a, int band, float deviationDb)
{
    a.bandLevelsDb[band] -= deviationDb;
}

struct Result
{
    vh::Suggestion s;
    float get (const juce::String& id) const
    {
        for (const auto& p : s.proposals)
            if (p.paramId == id)
                return p.value;
        return std::numeric_limits<float>::quiet_NaN();
    }
    bool has (const juce::String& id) const { return ! std::isnan (get (id)); }
    float band (int b, const char* key) const { return get ("eq_b" + juce::String (b) + "_" + key); }
    // The used band of a type at a frequency, or 0.
    int find (int type, float freqHz) const
    {
        for (int b = 1; b <= 24; ++b)
            if (band (b, "use") == 1.0f && band (b, "type") == (float) type && std::abs (band (b, "freq") - freqHz) < 0.5f)
                return b;
        return 0;
    }
};

Result suggestFor (const vh::ScanAnalysis& a, int bands = 24, int notesBefore = 0)
{
    vh::DynEQ eq (bands, "EQ");
    Result r;
    for (int i = 0; i < notesBefore; ++i)
        r.s.note ("earlier " + juce::String (i));
    eq.suggest (a, r.s);
    return r;
}
} // namespace

TEST (DynEQScan, InvalidAnalysisProposesNothing)
{
    auto a = analysisOf (4);
    a.valid = false;
    const auto r = suggestFor (a);
    EXPECT_TRUE (r.s.proposals.empty());
    EXPECT_EQ (r.s.notes.size(), 0);
}

TEST (DynEQScan, LowCutBySourceClass)
{
    struct Case { int cls; float pitchLow, lowRatio, freq; int slope; const char* note; };
    const Case cases[] = {
        { 1, 150, -20, 93, 2, "Low cut 93 Hz, 18 dB/oct - below the voice" },
        { 1, 0, -20, 90, 2, "Low cut 90 Hz, 18 dB/oct - below the voice" },
        { 1, 0, -10, 103, 2, "Low cut 103 Hz, 18 dB/oct - below the voice" },   // 90 x 1.15 is just below 103.5
        { 1, 300, -20, 120, 2, nullptr },
        { 4, 0, -10, 92, 2, "Low cut 92 Hz, 18 dB/oct - clears low-end build-up" },
        { 4, 0, -20, 80, 2, nullptr },
        { 2, 0, -10, 28, 3, "Low cut 28 Hz, 24 dB/oct - clears low-end build-up" },
        { 3, 0, -10, 28, 3, "Low cut 28 Hz, 24 dB/oct - subsonic rumble only" },
        { 5, 0, -20, 45, 3, nullptr },
        { 5, 0, -10, 25, 3, nullptr },
        { 6, 0, -20, 50, 2, nullptr },
        { 6, 0, -10, 30, 2, nullptr },
        { 7, 0, -10, 20, 3, "Low cut 20 Hz, 24 dB/oct - subsonic rumble only" },
        { 0, 0, -10, 30, 3, "Low cut 30 Hz, 24 dB/oct - clears low-end build-up" },
        { 9, 0, -10, 30, 3, nullptr },
    };
    for (const auto& c : cases)
    {
        auto a = analysisOf (c.cls);
        a.pitchLowHz = c.pitchLow;
        a.lowRatio = c.lowRatio;
        const auto r = suggestFor (a);
        EXPECT_EQ (r.band (1, "type"), 3.0f) << c.cls;
        EXPECT_EQ (r.band (1, "freq"), c.freq) << c.cls << " " << c.pitchLow;
        EXPECT_EQ (r.band (1, "slope"), (float) c.slope) << c.cls;
        EXPECT_FLOAT_EQ (r.band (1, "q"), 0.71f);
        EXPECT_EQ (r.band (1, "dyn"), 0.0f);
        if (c.note != nullptr)
        {
            EXPECT_EQ (r.s.notes[0], c.note);
        }
    }
}

TEST (DynEQScan, ResonanceRules)
{
    struct Res { float f, g, q; };
    struct Case { const char* name; int cls; std::vector<Res> res; std::vector<float> expectedFreqs; };
    const Case cases[] = {
        { "quarter octave apart: only the first", 0, { { 1000, 8, 4 }, { 1189, 9, 4 }, { 2000, 6, 3 } }, { 1000, 2000 } },
        { "out of range or too small", 0, { { 140, 9, 4 }, { 12500, 9, 4 }, { 3000, 3.9f, 4 }, { 3000, 4, 4 } }, { 3000 } },
        { "bass: nothing below 400 Hz", 3, { { 300, 9, 4 }, { 500, 9, 4 } }, { 500 } },
        { "at most four", 0, { { 200, 9, 4 }, { 400, 9, 4 }, { 800, 9, 4 }, { 1600, 9, 4 }, { 3200, 9, 4 } }, { 200, 400, 800, 1600 } },
    };
    for (const auto& c : cases)
    {
        auto a = analysisOf (c.cls);
        for (const auto& res : c.res)
            a.resonances.push_back ({ res.f, res.g, res.q });
        const auto r = suggestFor (a);
        int bells = 0;
        for (int b = 1; b <= 24; ++b)
            if (r.band (b, "use") == 1.0f && r.band (b, "type") == 0.0f)
                ++bells;
        EXPECT_EQ (bells, (int) c.expectedFreqs.size()) << c.name;
        for (float f : c.expectedFreqs)
            EXPECT_NE (r.find (0, f), 0) << c.name << " " << f;
    }

    // The worked example: 1000 Hz, 8 dB above its neighbours, Q 4.
    auto a = analysisOf (0);
    a.resonances.push_back ({ 1000.0f, 8.0f, 4.0f });
    auto r = suggestFor (a);
    const int b = r.find (0, 1000.0f);
    ASSERT_NE (b, 0);
    EXPECT_FLOAT_EQ (r.band (b, "gain"), -1.0f);
    EXPECT_FLOAT_EQ (r.band (b, "q"), 4.8f);
    EXPECT_FLOAT_EQ (r.band (b, "dyn"), -6.0f);
    EXPECT_EQ (r.band (b, "auto"), 1.0f);
    EXPECT_EQ (r.band (b, "att"), 4.0f);
    EXPECT_EQ (r.band (b, "rel"), 90.0f);
    EXPECT_EQ (r.band (b, "thr"), -30.0f);
    EXPECT_EQ (r.s.notes[1], "Dynamic cut 1.00 kHz up to 6.0 dB - resonance 8.0 dB above its neighbours");
    EXPECT_EQ (r.s.notes.size(), 2);   // one resonance: no count line

    // Exactly 4 dB: accepted with no static cut and -3 dB of dynamics; the count line for two.
    a = analysisOf (0);
    a.resonances = { { 3000.0f, 4.0f, 1.0f }, { 600.0f, 20.0f, 20.0f } };
    r = suggestFor (a);
    EXPECT_EQ (r.band (r.find (0, 3000.0f), "gain"), 0.0f);
    EXPECT_EQ (r.band (r.find (0, 3000.0f), "dyn"), -3.0f);
    EXPECT_EQ (r.band (r.find (0, 3000.0f), "q"), 2.0f);
    EXPECT_EQ (r.band (r.find (0, 600.0f), "gain"), -2.0f);
    EXPECT_EQ (r.band (r.find (0, 600.0f), "dyn"), -9.0f);
    EXPECT_EQ (r.band (r.find (0, 600.0f), "q"), 10.0f);
    EXPECT_EQ (r.s.notes[2], "2 resonant peaks handled dynamically (auto threshold)");
}

TEST (DynEQScan, LowMidAndHarshness)
{
    auto a = analysisOf (1);
    a.lowMidRatio = 7.0f;    // vocal threshold 4: depth 0.8 x 3 + 2 = 4.4
    a.harshRatio = 3.0f;     // vocal threshold 1: depth 0.7 x 2 + 2 = 3.4
    a.spectrumDb[25] = 6.0f; // 239 Hz
    a.spectrumDb[46] = 5.0f; // 2.68 kHz
    auto r = suggestFor (a);
    const int lowMid = r.find (0, std::round (a.spectrumHz[25]));
    ASSERT_NE (lowMid, 0);
    EXPECT_EQ (r.band (lowMid, "dyn"), -4.5f);
    EXPECT_FLOAT_EQ (r.band (lowMid, "q"), 1.2f);
    EXPECT_EQ (r.band (lowMid, "att"), 15.0f);
    const int harsh = r.find (0, std::round (a.spectrumHz[46] / 10.0f) * 10.0f);
    ASSERT_NE (harsh, 0);
    EXPECT_EQ (r.band (harsh, "dyn"), -3.5f);
    EXPECT_FLOAT_EQ (r.band (harsh, "q"), 1.6f);
    EXPECT_EQ (r.s.notes[1], "Low-mid build-up at " + vh::formatFrequency (a.spectrumHz[25]) + ": up to -4.4 dB when it gets boxy");
    EXPECT_EQ (r.s.notes[2], "Harshness " + vh::formatFrequency (a.spectrumHz[46]) + ": dynamic, up to -3.4 dB on the hard notes");

    // A bass never gets either.
    a.sourceClass = vh::SourceClass::bass;
    r = suggestFor (a);
    EXPECT_EQ (r.find (0, std::round (a.spectrumHz[25])), 0);
    EXPECT_EQ (r.find (0, std::round (a.spectrumHz[46] / 10.0f) * 10.0f), 0);
}

TEST (DynEQScan, PrioritiesPickTheMovesAndFrequencyOrdersTheBands)
{
    // Four bands, six candidates: the low cut (100) and the first three resonance bells (80, 79, 78)
    // beat the fourth bell (77) and the harshness cut (55); they sit on the bands by frequency.
    auto a = analysisOf (0);
    a.resonances = { { 5000, 9, 4 }, { 300, 9, 4 }, { 2000, 9, 4 }, { 800, 9, 4 } };
    a.lowMidRatio = 12.0f;   // its peak (300 Hz by default) sits on a resonance: no move
    a.harshRatio = 8.0f;
    auto r = suggestFor (a, 4);
    const float expected[] = { 30, 300, 2000, 5000 };
    const float types[] = { 3, 0, 0, 0 };
    for (int b = 1; b <= 4; ++b)
    {
        EXPECT_EQ (r.band (b, "use"), 1.0f) << b;
        EXPECT_EQ (r.band (b, "freq"), expected[b - 1]) << b;
        EXPECT_EQ (r.band (b, "type"), types[b - 1]) << b;
    }

    // 24 bands and six moves: bands 7..24 are proposed off with no dynamics; the rest untouched.
    a = analysisOf (0);
    a.resonances = { { 5000, 9, 4 }, { 300, 9, 4 }, { 2000, 9, 4 }, { 800, 9, 4 } };
    a.lowMidRatio = 8.0f;
    a.spectrumDb[22] = 3.0f;   // 179 Hz is outside (180, 500): the peak search picks 300 Hz's neighbour
    r = suggestFor (a, 24);
    int used = 0;
    for (int b = 1; b <= 24; ++b)
        used += r.band (b, "use") == 1.0f ? 1 : 0;
    for (int b = used + 1; b <= 24; ++b)
    {
        EXPECT_EQ (r.band (b, "use"), 0.0f) << b;
        EXPECT_EQ (r.band (b, "dyn"), 0.0f) << b;
        EXPECT_FALSE (r.has ("eq_b" + juce::String (b) + "_freq")) << b;
    }
    EXPECT_EQ (r.s.proposals.back().paramId, "eq_autogain");
}

TEST (DynEQScan, LowCutIsAlwaysKept)
{
    auto a = analysisOf (4);
    a.lowRatio = -10.0f;
    a.resonances = { { 500, 12, 4 }, { 1000, 12, 4 }, { 2000, 12, 4 }, { 4000, 12, 4 } };
    a.lowMidRatio = 20.0f;
    a.harshRatio = 20.0f;
    const auto r = suggestFor (a, 4);
    EXPECT_EQ (r.band (1, "type"), 3.0f);
    EXPECT_EQ (r.band (1, "freq"), 92.0f);
}

TEST (DynEQScan, FullMixNearFullScale)
{
    auto a = analysisOf (7);
    a.truePeakDb = -1.0f;
    a.resonances = { { 1000, 20, 4 } };   // static -2 from the rule
    setDeviation (a, 1, 6.0f);            // low end weak: a boost the cap removes
    setDeviation (a, 2, 6.0f);
    setDeviation (a, 4, -8.0f);           // 500 Hz heavy: a cut
    const auto r = suggestFor (a);
    int checked = 0;
    for (int b = 1; b <= 24; ++b)
        if (r.band (b, "use") == 1.0f)
        {
            EXPECT_GE (r.band (b, "gain"), -2.0f) << b;
            EXPECT_LE (r.band (b, "gain"), 0.0f) << b;
            ++checked;
        }
    EXPECT_GE (checked, 3);
    EXPECT_EQ (r.get ("eq_autogain"), 0.0f);
    EXPECT_EQ (r.get ("eq_linear"), 1.0f);

    auto quiet = analysisOf (4);
    quiet.truePeakDb = -2.5f;
    EXPECT_EQ (suggestFor (quiet).get ("eq_autogain"), 1.0f);
    EXPECT_FALSE (suggestFor (quiet).has ("eq_linear"));
    quiet.truePeakDb = -1.9f;
    EXPECT_EQ (suggestFor (quiet).get ("eq_autogain"), 0.0f);
}

TEST (DynEQScan, OnlyTheFirstFourNotesArePassedOn)
{
    auto a = analysisOf (1);
    a.resonances = { { 1000, 8, 4 }, { 3000, 8, 4 } };   // two notes
    a.lowMidRatio = 9.0f;                                 // one
    a.harshRatio = 4.0f;                                  // one, the fifth
    const auto r = suggestFor (a);
    ASSERT_EQ (r.s.notes.size(), 4);
    EXPECT_TRUE (r.s.notes[3].startsWith ("Low-mid"));

    // A record that already holds ten notes takes two more.
    const auto later = suggestFor (a, 24, 10);
    ASSERT_EQ (later.s.notes.size(), 12);
    EXPECT_TRUE (later.s.notes[10].startsWith ("Low cut"));
}

TEST (DynEQScanReference, MatchRules)
{
    struct Case { const char* name; float lowHz, highHz, deltaDb; int type; float freq, gain; };
    const Case cases[] = {
        { "6 dB richer below 100 Hz", 0, 100, 6.0f, 1, 100, 4.0f },
        { "top 3 dB darker", 7000, 30000, -3.0f, 2, 8000, -2.0f },
        { "broad +8 residual: bell of +5", 600, 1700, 8.0f, 0, -1, 5.0f },
        { "a pick of exactly 1.5 dB: bell of 1.0", 300, 3000, 1.5f, 0, -1, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto a = analysisOf (0);
        a.hasBeat = true;
        for (int j = 0; j < 64; ++j)
            if (a.spectrumHz[j] >= c.lowHz && a.spectrumHz[j] < c.highHz)
                a.beatSpectrumDb[j] = c.deltaDb;
        const auto r = suggestFor (a);
        int found = 0;
        for (int b = 1; b <= 24; ++b)
            if (r.band (b, "use") == 1.0f && r.band (b, "type") == (float) c.type && (c.freq < 0 || r.band (b, "freq") == c.freq))
            {
                EXPECT_EQ (r.band (b, "dyn"), 0.0f) << c.name;   // the match is static
                found += r.band (b, "gain") == c.gain ? 1 : 0;
            }
        EXPECT_EQ (found, 1) << c.name;
        EXPECT_TRUE (r.s.notes[1].startsWith ("Matched to the sidechain reference: ")) << c.name;
    }

    // Same shape within 1.5 dB: nothing but the low cut, and the note says so.
    auto a = analysisOf (0);
    a.hasBeat = true;
    for (int j = 0; j < 64; ++j)
        a.beatSpectrumDb[j] = 1.4f * std::sin ((float) j);
    const auto r = suggestFor (a);
    EXPECT_EQ (r.band (2, "use"), 0.0f);
    EXPECT_EQ (r.s.notes[1], "Tonal balance already matches the sidechain reference within 1.5 dB");

    // 1.4 dB at most: no bell.
    for (int j = 0; j < 64; ++j)
        a.beatSpectrumDb[j] = a.spectrumHz[j] > 300 && a.spectrumHz[j] < 3000 ? 1.4f : 0.0f;
    EXPECT_EQ (suggestFor (a).band (2, "use"), 0.0f);
}

TEST (DynEQScanReference, BellsKeepApartAndStopAfterFour)
{
    auto a = analysisOf (0);
    a.hasBeat = true;
    for (int j = 0; j < 64; ++j)
        a.beatSpectrumDb[j] = 8.0f * std::sin ((float) j * 0.9f);   // many peaks and dips
    const auto r = suggestFor (a);
    std::vector<float> bells, shelves;
    for (int b = 1; b <= 24; ++b)
        if (r.band (b, "use") == 1.0f)
        {
            if (r.band (b, "type") == 0.0f)
                bells.push_back (r.band (b, "freq"));
            else if (r.band (b, "type") == 1.0f || r.band (b, "type") == 2.0f)
                shelves.push_back (r.band (b, "freq"));
        }
    EXPECT_LE (bells.size(), 4u);
    EXPECT_GE (bells.size(), 2u);
    for (size_t i = 0; i < bells.size(); ++i)
    {
        for (size_t k = i + 1; k < bells.size(); ++k)
            EXPECT_GE (std::abs (std::log2 (bells[i] / bells[k])), 0.6f - 0.02f);
        for (float s : shelves)
            EXPECT_GE (std::abs (std::log2 (bells[i] / s)), 0.6f - 0.02f);
    }
}

TEST (DynEQScanTypical, ComparisonRules)
{
    // Vocal whose low end is 3 dB over typical: a -2.0 dB shelf at 110 Hz; 3 dB under: nothing.
    auto a = analysisOf (1);
    setDeviation (a, 1, -3.0f);
    setDeviation (a, 2, -3.0f);
    auto r = suggestFor (a);
    const int shelf = r.find (1, 110.0f);
    ASSERT_NE (shelf, 0);
    EXPECT_EQ (r.band (shelf, "gain"), -2.0f);
    EXPECT_TRUE (r.s.notes.contains ("Low end 3.0 dB over typical vocals: shelf -2.0 dB"));
    a = analysisOf (1);
    setDeviation (a, 1, 3.0f);
    setDeviation (a, 2, 3.0f);
    EXPECT_EQ (suggestFor (a).find (1, 110.0f), 0);

    // Vocal with a low pitch percentile of 200 Hz (first band 3): no low-end shelf at all.
    a = analysisOf (1);
    a.voicedRatio = 0.5f;
    a.pitchHz = 260.0f;
    a.pitchLowHz = 200.0f;
    setDeviation (a, 1, -6.0f);
    setDeviation (a, 2, -6.0f);
    EXPECT_EQ (suggestFor (a).find (1, 110.0f), 0);

    // Sibilant vocal, top octave 4 dB under typical: only the note, no air band; a tilt may only darken.
    a = analysisOf (1);
    a.sibilanceDb = 14.0f;
    setDeviation (a, 8, 4.0f);
    setDeviation (a, 9, 4.0f);
    r = suggestFor (a);
    EXPECT_EQ (r.find (8, 10000.0f), 0);
    EXPECT_TRUE (r.s.notes.contains ("Top octave left alone - the s's already stand 14 dB over the voice"));
    a = analysisOf (1);
    a.sibilanceDb = 14.0f;
    for (int k = 2; k <= 8; ++k)
        setDeviation (a, k, (float) (k - 5) * 1.5f);   // darker than typical: a brightening tilt refused
    r = suggestFor (a);
    EXPECT_EQ (r.find (7, 1000.0f), 0);

    // Sibilant vocal too thin at 2 kHz: the region bell is made with gain 0.
    a = analysisOf (1);
    a.sibilanceDb = 14.0f;
    setDeviation (a, 6, 3.0f);
    r = suggestFor (a);
    const int region = r.find (0, 2000.0f);
    ASSERT_NE (region, 0);
    EXPECT_EQ (r.band (region, "gain"), 0.0f);
    EXPECT_TRUE (r.s.notes.contains ("2.00 kHz region 3.0 dB thin for vocals: 0.0 dB, wide"));

    // Full mix: half-strength tilt limited to 2 dB, air at 20 kHz with at most 2 dB (the notes keep
    // the rule's values; the proposals cap a full mix's static boost at 1 dB).
    a = analysisOf (7);
    for (int k = 2; k <= 8; ++k)
        setDeviation (a, k, (float) (k - 5) * 2.0f);
    r = suggestFor (a);
    const int tilt = r.find (7, 1000.0f);
    ASSERT_NE (tilt, 0);
    EXPECT_EQ (r.band (tilt, "gain"), 1.0f);
    EXPECT_TRUE (r.s.notes.contains ("Tilt brighter 2.0 dB - 2.0 dB/oct darker than typical mixes")) << r.s.notes.joinIntoString ("|");
    a = analysisOf (7);
    setDeviation (a, 8, 8.0f);
    setDeviation (a, 9, 8.0f);
    r = suggestFor (a);
    const int air = r.find (8, 20000.0f);
    ASSERT_NE (air, 0);
    EXPECT_EQ (r.band (air, "gain"), 1.0f);
    EXPECT_TRUE (r.s.notes[r.s.notes.size() - 1].startsWith ("Air band 20 kHz +2.0 dB - top octave ")) << r.s.notes.joinIntoString ("|");

    // A hot top: a high shelf at 9 kHz, bass included.
    a = analysisOf (3);
    setDeviation (a, 8, -8.0f);
    setDeviation (a, 9, -8.0f);
    r = suggestFor (a);
    const int top = r.find (2, 9000.0f);
    ASSERT_NE (top, 0);
    EXPECT_EQ (r.band (top, "gain"), -4.0f);

    // A tilt at 1000 Hz keeps the region bell away from the 1 kHz band.
    a = analysisOf (0);
    for (int k = 2; k <= 8; ++k)
        setDeviation (a, k, (float) (k - 5) * 1.0f);
    setDeviation (a, 5, 6.0f);
    r = suggestFor (a);
    EXPECT_NE (r.find (7, 1000.0f), 0);
    EXPECT_EQ (r.find (0, 1000.0f), 0);
}
