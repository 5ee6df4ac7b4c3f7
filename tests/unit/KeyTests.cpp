/*
 * Follows a musical key from its sources to the text shown for it. Twelve pitch-class weights go
 * through detectKey, a melody through detectMelodyKey; analyseKey picks between those two, and
 * applyBeatKey or analyseBeatKey may then put the sidechain's key in its place. The results meet
 * in ScanAnalysis, where key runs from 0 for C to 11 for B and -1 means none, and keyText turns
 * that into words. The first tests use hand-made weights and synthetic melodies; the later ones
 * run audio through a FeatureTracker, a ScanEngine and finally a whole processor.
 */
#include "MusicFixtures.h"
#include "scan/KeyEstimation.h"
#include "tests/unit/ProcessorTestUtil.h"
#include "tests/unit/ScanTestSignals.h"
#include "ui/KeyBadge.h"
#include "scan/ScanSession.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>

using namespace vh;
using namespace vh::fixtures;

namespace
{
// Indexed by semitones above the tonic, not by pitch class, so a profile has to go through placed
// before detectKey can read it. The largest weights are the tonic, 6.35, and the fifth at index 7,
// 5.19.
constexpr double kkMajor[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
// The thirds separate this from kkMajor: index 3 holds 5.38 against 2.60 at index 4, while the
// major profile has 2.33 and 4.38 there.
constexpr double kkMinor[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

// A degree profile placed on a tonic: the value of pitch class (tonic + k) is profile[k].
std::array<double, 12> placed (const double* profile, int tonic)
{
    std::array<double, 12> out {};
    // The index wraps at the octave: with tonic 9, k = 3 lands on 12 % 12 = 0, so the third of A
    // minor is written to C.
    for (int k = 0; k < 12; ++k)
        out[(std::size_t) ((tonic + k) % 12)] = profile[k];
    return out;
}

// Pitch-class weights of a chord progression: each chord tone counts once per bar, the root
// once more (the bass doubles it).
std::array<double, 12> chroma (const std::vector<std::vector<int>>& chords)
{
    std::array<double, 12> out {};
    for (const auto& chord : chords)
    {
        for (int note : chord)
            out[(std::size_t) (note % 12)] += 1.0;
        // The root is taken to be the first note, so a chord must be spelled from its root and
        // must not be empty. { 55, 59, 62 } gives 2 to G and 1 each to B and D.
        out[(std::size_t) (chord.front() % 12)] += 1.0;
    }
    return out;
}
} // namespace

//==============================================================================
TEST (KeyText, NamesKeysAndModes)
{
    struct Case { int key; bool minor; const char* mode; const char* text; };
    // A mode name takes the place of major or minor and is put in lower case. A key outside 0 to
    // 11 gives the unknown text whatever the mode says.
    const Case cases[] = {
        { 0, false, "", "C major" },
        { 1, true, "", "C# minor" },
        { 3, false, "", "Eb major" },
        { 6, true, "", "F# minor" },
        { 11, false, "", "B major" },
        { 9, true, "Dorian", "A dorian" },
        { 4, true, "Harmonic Minor", "E harmonic minor" },
        { 4, true, "Phrygian", "E phrygian" },
        { 7, false, "Mixolydian", "G mixolydian" },
        { -1, false, "", "Unknown key" },
        { -1, true, "Dorian", "Unknown key" },
        { 12, false, "", "Unknown key" },
        { 99, true, "", "Unknown key" },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.key = c.key;
        r.keyMinor = c.minor;
        r.modeName = c.mode;
        EXPECT_EQ (keyText (r), juce::String (c.text)) << c.key << " " << c.mode;
        if (juce::String (c.mode).isEmpty())
        {
            EXPECT_EQ (keyName (c.key, c.minor), juce::String (c.text));
        }
    }
    EXPECT_EQ (keyName (12, false), "Unknown key");
    EXPECT_EQ (keyName (-1, true), "Unknown key");
    EXPECT_EQ (keyText (ScanAnalysis()), "Unknown key");
}

TEST (KeyText, ModeNumbering)
{
    // Plain minor and major have empty names, and keyText reads an empty mode name as one of these
    // two, chosen by keyMinor.
    EXPECT_EQ (modeNameOf (ScaleMode::minor), "");
    EXPECT_EQ (modeNameOf (ScaleMode::major), "");
    EXPECT_EQ (modeNameOf (ScaleMode::harmonicMinor), "Harmonic Minor");
    EXPECT_EQ (modeNameOf (ScaleMode::dorian), "Dorian");
    EXPECT_EQ (modeNameOf (ScaleMode::phrygian), "Phrygian");
    EXPECT_EQ (modeNameOf (ScaleMode::mixolydian), "Mixolydian");
    EXPECT_EQ ((int) ScaleMode::mixolydian, 5);
    // The type follows the third: mixolydian has a major third and counts as major, dorian and
    // harmonic minor have a minor one.
    EXPECT_TRUE (isMajorType (ScaleMode::major));
    EXPECT_TRUE (isMajorType (ScaleMode::mixolydian));
    EXPECT_FALSE (isMajorType (ScaleMode::dorian));
    EXPECT_FALSE (isMajorType (ScaleMode::harmonicMinor));
}

//==============================================================================
TEST (TrackerKey, FindsTheKeyOfAPlacedProfile)
{
    struct Case { const double* profile; int tonic; bool minor; bool melodic; };
    const Case cases[] = {
        { kkMajor, 4, false, false },
        { kkMinor, 6, true, false },
        { kkMajor, 10, false, false },
        { kkMinor, 0, true, false },
        { kkMinor, 9, true, true },
        { kkMajor, 2, false, true },
    };
    for (const auto& c : cases)
    {
        const auto p = placed (c.profile, c.tonic);
        // All three outputs start with values that no row accepts, so a detectKey that leaves one
        // of them unwritten fails here.
        int key = -5;
        bool minor = ! c.minor;
        float confidence = -1.0f;
        detectKey (p.data(), key, minor, confidence, c.melodic);
        EXPECT_EQ (key, c.tonic);
        EXPECT_EQ (minor, c.minor);
        EXPECT_GT (confidence, 0.0f);
        EXPECT_LE (confidence, 1.0f);
    }
}

TEST (TrackerKey, ChordProgressions)
{
    struct Case { const char* name; std::vector<std::vector<int>> chords; int key; bool minor; };
    // The B minor row uses only notes that D major has too. By the weights from chroma, B and D
    // come out level at 5 each, so the key depends on the whole profile and not on the strongest
    // note.
    const Case cases[] = {
        { "G: I IV V I",        { { 55, 59, 62 }, { 60, 64, 67 }, { 62, 66, 69 }, { 55, 59, 62 } }, 7, false },
        { "Eb: I vi IV V",      { { 63, 67, 70 }, { 60, 63, 67 }, { 56, 60, 63 }, { 58, 62, 65 } }, 3, false },
        { "D minor: i iv V i",  { { 62, 65, 69 }, { 55, 58, 62 }, { 57, 61, 64 }, { 62, 65, 69 } }, 2, true },
        { "B minor: i VI III VII i", { { 59, 62, 66 }, { 55, 59, 62 }, { 62, 66, 69 }, { 57, 61, 64 }, { 59, 62, 66 } }, 11, true },
    };
    for (const auto& c : cases)
    {
        const auto p = chroma (c.chords);
        int key = -1;
        bool minor = false;
        float confidence = 0.0f;
        detectKey (p.data(), key, minor, confidence, false);
        EXPECT_EQ (key, c.key) << c.name;
        EXPECT_EQ (minor, c.minor) << c.name;
    }
}

TEST (TrackerKey, EmptyFlatAndDamagedProfiles)
{
    const double zeros[12] = {};
    // Starts from the values of a plausible earlier result: the key and confidence have to be
    // overwritten when nothing is found, while the mode flag keeps its value.
    int key = 5;
    bool minor = true;
    float confidence = 0.7f;
    detectKey (zeros, key, minor, confidence, false);
    EXPECT_EQ (key, -1);
    EXPECT_EQ (confidence, 0.0f);
    EXPECT_TRUE (minor);   // left as it was

    // No variance: every correlation is 0, so the first entry (C major) wins with no confidence.
    const double flat[12] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    detectKey (flat, key, minor, confidence, true);
    EXPECT_EQ (key, 0);
    EXPECT_FALSE (minor);
    EXPECT_EQ (confidence, 0.0f);

    double damaged[12] = { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 };
    // One NaN spoils every sum it enters, and ordering comparisons with NaN are false. The
    // expected result is the same as for an empty profile, not a key picked from the eleven good
    // values.
    damaged[3] = std::numeric_limits<double>::quiet_NaN();
    detectKey (damaged, key, minor, confidence, false);
    EXPECT_EQ (key, -1);
    EXPECT_EQ (confidence, 0.0f);
}

//==============================================================================
struct MelodyCase
{
    const char* name;
    std::vector<int> notes;
    // In hundredths of a semitone, for the whole line. The cases stay within 50 either way; beyond
    // that the nearest semitone would be the neighbouring note.
    double centsOffset;
    int key;
    bool minor;
    const char* mode;
};

class MelodyKeyCases : public ::testing::TestWithParam<MelodyCase> {};

TEST_P (MelodyKeyCases, FindsKeyAndMode)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    // Two whole passes of the line, so that the note counts are exactly those of the list.
    const auto x = melody (c.notes, 0.3, 0.6 * (double) c.notes.size(), sr, c.centsOffset);
    // A line of 16 notes lasts 4.8 s, so 0.6 * 16 = 9.6 s holds it twice. Each 0.3 s note is well
    // over the 100 ms a note needs.
    const auto k = detectMelodyKey (x.data(), x.size(), sr);
    ASSERT_TRUE (k.found) << c.name;
    EXPECT_EQ (k.key, c.key) << c.name;
    EXPECT_EQ (k.minor, c.minor) << c.name;
    EXPECT_EQ (k.modeName, juce::String (c.mode)) << c.name;
    EXPECT_GT (k.confidence, 0.0f) << c.name;
    EXPECT_GE (k.alternative, 0) << c.name;
}

// No line repeats a note back to back (also across the loop), so every listed note is one note.
INSTANTIATE_TEST_SUITE_P (Melodies, MelodyKeyCases, ::testing::Values (
    MelodyCase { "C major", { 60, 62, 64, 65, 67, 65, 64, 62, 60, 67, 64, 60, 71, 72, 67, 64 }, 0.0, 0, false, "" },
    MelodyCase { "C major 40 cents sharp", { 60, 62, 64, 65, 67, 65, 64, 62, 60, 67, 64, 60, 71, 72, 67, 64 }, 40.0, 0, false, "" },
    MelodyCase { "A minor", { 57, 60, 64, 62, 60, 59, 57, 64, 65, 64, 62, 60, 59, 57, 52, 60 }, 0.0, 9, true, "" },
    MelodyCase { "A minor 45 cents flat", { 57, 60, 64, 62, 60, 59, 57, 64, 65, 64, 62, 60, 59, 57, 52, 60 }, -45.0, 9, true, "" },
    MelodyCase { "A dorian (F# above F)", { 57, 60, 64, 57, 66, 64, 62, 60, 57, 64, 66, 57, 60, 59, 57, 65 }, 0.0, 9, true, "Dorian" },
    MelodyCase { "E harmonic minor (D# above D)", { 64, 66, 67, 69, 71, 72, 75, 76, 75, 71, 67, 64, 63, 64, 71, 67 }, 0.0, 4, true, "Harmonic Minor" },
    MelodyCase { "E phrygian (F above F#)", { 64, 67, 64, 71, 64, 65, 64, 62, 64, 67, 71, 64, 65, 64, 66, 71, 64, 67, 64, 71 }, 0.0, 4, true, "Phrygian" },
    MelodyCase { "G mixolydian (F above F#)", { 67, 71, 74, 67, 65, 67, 74, 71, 67, 62, 74, 67, 71, 65, 67, 74, 69, 67, 74, 71 }, 0.0, 7, false, "Mixolydian" }));

TEST (MelodyKey, NoKeyWithoutNotes)
{
    const double sr = 48000.0;
    // A full C major scale, so each case below fails for a reason of its own and not for want of a
    // key: notes too short, no sound, no data, too little data or no sample rate.
    const std::vector<int> line { 60, 62, 64, 65, 67, 69, 71, 72 };

    // Notes of 80 ms are shorter than the 100 ms a note needs.
    const auto quick = melody (line, 0.08, 10.0, sr);
    EXPECT_FALSE (detectMelodyKey (quick.data(), quick.size(), sr).found);

    const auto quiet = silence (10.0, sr);
    EXPECT_FALSE (detectMelodyKey (quiet.data(), quiet.size(), sr).found);

    EXPECT_FALSE (detectMelodyKey (nullptr, 100000, sr).found);
    const auto tiny = melody (line, 0.3, 0.02, sr);
    EXPECT_FALSE (detectMelodyKey (tiny.data(), tiny.size(), sr).found);
    const auto x = melody (line, 0.3, 6.0, sr);
    EXPECT_FALSE (detectMelodyKey (x.data(), x.size(), 0.0).found);
}

//==============================================================================
TEST (KeyStage, MelodyKeyReplacesTheTrackerKeyOnlyForPitchedTakes)
{
    const double sr = 48000.0;
    const auto x = melody ({ 57, 60, 64, 57, 66, 64, 62, 60, 57, 64, 66, 57, 60, 59, 57, 65 }, 0.3, 9.6, sr);
    // Each source names a different key, so the result tells which was used: 7 for the spectrum, 2
    // for the pitch detector and 9 for the melody.
    const auto trackerChroma = placed (kkMajor, 7);   // G major from the spectrum
    const auto pitchChroma = placed (kkMajor, 2);     // D major from the pitch detector

    struct Case { float voiced; int key; bool minor; const char* text; bool fromMelody; };
    const Case cases[] = {
        { 0.1f,  7, false, "G major", false },
        { 0.2f,  7, false, "G major", false },    // exactly 0.2: no melody key
        { 0.35f, 9, true, "A dorian", true },     // melody key; the tracker read the spectrum
        { 0.6f,  9, true, "A dorian", true },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.voicedRatio = c.voiced;
        analyseKey (r, trackerChroma.data(), pitchChroma.data(), x.data(), x.size(), sr);
        EXPECT_EQ (r.key, c.key) << c.voiced;
        EXPECT_EQ (r.keyMinor, c.minor) << c.voiced;
        EXPECT_EQ (keyText (r), juce::String (c.text)) << c.voiced;
        EXPECT_EQ (r.keyFromMelody, c.fromMelody) << c.voiced;
        // A melody key comes with an alternative and is marked ambiguous; the tracker key has
        // neither.
        EXPECT_EQ (r.keyAlternative >= 0, c.fromMelody) << c.voiced;
        EXPECT_EQ (r.keyAmbiguous, c.fromMelody) << c.voiced;
    }

    // Above 0.35 the tracker key reads the pitch chroma (here a take too short for the melody key).
    ScanAnalysis r;
    r.voicedRatio = 0.36f;
    // Only the first 144000 samples are passed, so the melody key drops out and the tracker key,
    // 2, stays.
    analyseKey (r, trackerChroma.data(), pitchChroma.data(), x.data(), (std::size_t) (3.0 * sr), sr);
    EXPECT_EQ (r.key, 2);
    EXPECT_FALSE (r.keyFromMelody);
}

TEST (KeyStage, BeatKeyMerge)
{
    struct Case
    {
        const char* name;
        int mainKey; float mainConfidence; const char* mainMode; bool fromMelody;
        BeatKeyChoice beat;
        bool replaces;
    };
    auto choice = [] (int key, bool minor, float confidence, const char* mode, bool fromEstimator)
    {
        BeatKeyChoice b;
        b.key = key;
        b.minor = minor;
        b.confidence = confidence;
        b.modeName = mode;
        b.fromEstimator = fromEstimator;
        return b;
    };
    // The limit is 0.8 * 0.625 = 0.5: a tracker confidence of exactly 0.5 loses and 0.51 wins. The
    // estimator's key wins at 0.35 although 0.8 * 0.95 would be 0.76.
    const Case cases[] = {
        { "tracker key not above 0.8 of the main key", 0, 0.625f, "", true, choice (9, true, 0.5f, "", false), false },
        { "tracker key above 0.8 of the main key",     0, 0.625f, "Mixolydian", true, choice (9, true, 0.51f, "", false), true },
        { "estimator always replaces",                 0, 0.95f, "", true, choice (2, true, 0.35f, "Dorian", true), true },
        { "no main key",                              -1, 0.0f, "", false, choice (4, false, 0.2f, "", false), true },
        { "no key anywhere",                          -1, 0.0f, "", false, choice (-1, false, 0.0f, "", false), false },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.key = c.mainKey;
        r.keyConfidence = c.mainConfidence;
        r.modeName = c.mainMode;
        r.keyFromMelody = c.fromMelody;
        // A main key that came from the melody carries an alternative, here 5, so that a
        // replacement can be seen to clear it to -1.
        r.keyAlternative = c.fromMelody ? 5 : -1;
        r.keyAlternativeMinor = true;
        applyBeatKey (r, c.beat);

        // The beat fields are written whether or not the main key gives way.
        EXPECT_EQ (r.beatKey, c.beat.key) << c.name;
        EXPECT_EQ (r.beatKeyMinor, c.beat.minor) << c.name;
        EXPECT_EQ (r.beatKeyConfidence, c.beat.confidence) << c.name;
        EXPECT_EQ (r.key, c.replaces ? c.beat.key : c.mainKey) << c.name;
        EXPECT_EQ (r.keyConfidence, c.replaces ? c.beat.confidence : c.mainConfidence) << c.name;
        EXPECT_EQ (r.modeName, juce::String (c.replaces ? c.beat.modeName : juce::String (c.mainMode))) << c.name;
        EXPECT_EQ (r.keyFromMelody, c.replaces ? false : c.fromMelody) << c.name;
        EXPECT_EQ (r.keyAlternative, c.replaces ? -1 : (c.fromMelody ? 5 : -1)) << c.name;
        EXPECT_TRUE (r.keyAlternativeMinor) << c.name;   // left as it was
        // The test never sets keyAmbiguous; applyBeatKey has to work it out from these two fields
        // as they stand after the merge.
        EXPECT_EQ (r.keyAmbiguous, r.keyFromMelody && r.keyAlternative >= 0) << c.name;
    }
}

TEST (KeyStage, BeatKeyNeedsAnActiveSidechainWithFrames)
{
    const auto beatChroma = placed (kkMinor, 9);
    // Each pair fails just one condition: plenty of frames without an active sidechain, then an
    // active one with 3 frames, one short of the 4 that suffice below.
    for (auto [active, frames] : { std::pair { false, 100.0 }, std::pair { true, 3.0 } })
    {
        ScanAnalysis r;
        r.key = 0;
        r.keyConfidence = 0.1f;
        analyseBeatKey (r, beatChroma.data(), frames, active, nullptr, 0, 48000.0, 0.0);
        EXPECT_EQ (r.key, 0);
        EXPECT_EQ (r.beatKey, -1);
    }

    ScanAnalysis r;
    r.key = 0;
    r.keyConfidence = 0.1f;
    // With no sidechain audio passed, only the chroma can give the key. The main confidence of 0.1
    // sets the limit at 0.08, so the beat key takes over.
    analyseBeatKey (r, beatChroma.data(), 4.0, true, nullptr, 0, 48000.0, 0.0);
    EXPECT_EQ (r.beatKey, 9);
    EXPECT_TRUE (r.beatKeyMinor);
    EXPECT_EQ (r.key, 9);
    EXPECT_EQ (keyText (r), "A minor");
}

//==============================================================================
// Takes whose bass carries most of the low-frequency power. Below about 200 Hz at 48 kHz (180 Hz
// at 44.1 kHz) the tracker's 4096-point bins are wider than a semitone: a bass note falls between
// two bins and, counted there, its power lands on the pitch classes either side of it.
struct ChromaTakeCase
{
    const char* name;
    KeyTake take;
    int key;            // -1: no key
    bool minor;
    bool orNoKey;       // no key is right too (a bass alone hardly names a key)
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChromaTakeCase; without it a failing case is printed as raw bytes.
void PrintTo (const ChromaTakeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackerChromaTakes : public ::testing::TestWithParam<std::tuple<ChromaTakeCase, double>> {};

namespace
{
struct TrackerReading
{
    int key = -1;
    bool minor = false;
    float confidence = 0.0f;
};

// The tracker key as the analysis reads it from a tracker that heard the take.
TrackerReading readTrackerKey (const std::vector<float>& x, double sr)
{
    FeatureTracker t;
    t.prepare (sr);
    test::feed (t, { x, x });
    TrackerReading k;
    // When too little of the power resolves to a pitch class, chromaForKey points to zeros, and
    // detectKey turns these into -1 with a confidence of 0.
    detectKey (t.chromaForKey(), k.key, k.minor, k.confidence, false);
    return k;
}

// i iv V i in F minor, I IV V I in C major, voiced around middle C like the G-minor chords.
const std::vector<std::vector<int>> fMinorTriads { { 65, 68, 72 }, { 65, 70, 73 }, { 64, 67, 72 }, { 65, 68, 72 } };
const std::vector<std::vector<int>> cMajorTriads { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } };
} // namespace

TEST_P (TrackerChromaTakes, BassBetweenBinsDoesNotPullTheKey)
{
    const auto& [c, sr] = GetParam();
    const auto k = readTrackerKey (keyTake (c.take, 6.0, sr), sr);

    // A row with key -1 must find no key. A row with orNoKey comes here only if the tracker found
    // none; if it did name a key, it must be the right one, at any confidence.
    if (c.key < 0 || (c.orNoKey && k.key < 0))
    {
        EXPECT_EQ (keyName (k.key, k.minor), juce::String ("Unknown key"));
        EXPECT_EQ (k.confidence, 0.0f);
    }
    else
    {
        EXPECT_EQ (keyName (k.key, k.minor), keyName (c.key, c.minor));
        if (! c.orNoKey)
        {
            EXPECT_GT (k.confidence, 0.3f);   // enough for the SCAN summary to name it
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Takes, TrackerChromaTakes, ::testing::Combine (::testing::Values (
    ChromaTakeCase { "GMinorBassUnderTriads", { gMinorBassLine, 4, 0.35f, 0.5, gMinorTriads, 0.12f }, 7, true, false },
    ChromaTakeCase { "FMinorF2UnderTriads", { { 41 }, 4, 0.35f, 0.5, fMinorTriads, 0.12f }, 5, true, false },
    ChromaTakeCase { "CMajorPianoLike", { { 48, 41, 43, 48 }, 6, 0.2f, 2.0, cMajorTriads, 0.12f, 2.0, true }, 0, false, false },
    ChromaTakeCase { "BassAloneSines", { gMinorBassLine, 1, 0.35f, 0.5, {} }, -1, false, false },
    ChromaTakeCase { "BassAloneWithHarmonics", { gMinorBassLine, 6, 0.35f, 0.5, {} }, 7, true, true }),
    ::testing::Values (44100.0, 48000.0)),
    [] (const auto& info)
    {
        // Test names may not contain a dot, and std::to_string of a double would give
        // 44100.000000, so the rate is cast to int: BassAloneSinesAt44100.
        return std::string (std::get<0> (info.param).name) + "At" + std::to_string ((int) std::get<1> (info.param));
    });

//==============================================================================
TEST (ScanKey, MainAndSidechainTrackersHearTheBassLineKey)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        // Under 4 s of sidechain: its key comes from the sidechain tracker, not the beat estimator.
        const auto x = keyTake ({ gMinorBassLine, 4, 0.35f, 0.5, gMinorTriads, 0.12f }, 3.9, sr);
        // The same audio goes to the main input and the sidechain, so both paths have to agree on
        // G minor.
        const test::Stereo take { x, x };
        ScanEngine engine;
        engine.prepare (sr);
        ASSERT_TRUE (test::runScan (engine, take, &take));
        ScanAnalysis r;
        {
            // The copy is taken under the engine's lock, and the checks then run on the copy
            // without holding it.
            const juce::ScopedLock lock (engine.resultLock);
            r = engine.result;
        }
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (keyName (r.beatKey, r.beatKeyMinor), juce::String ("G minor")) << sr;
        EXPECT_EQ (keyText (r), juce::String ("G minor")) << sr;
        EXPECT_GT (r.keyConfidence, 0.3f) << sr;
    }
}

TEST (ScanKey, ScanCommandReportsAndOffersTheBassLineKey)
{
    auto p = test::makePrepared (48000.0, 512);
    // The variable and the capture are set up before the scan starts, so that its report is
    // printed and caught.
    setenv ("VH_VERBOSE", "2", 1);
    testing::internal::CaptureStdout();
    test::setParam (*p, "scan_cmd", 1.0f);   // "Listen"
    // The parameter change is handled asynchronously; dispatching it now lets the state be checked
    // before any audio runs.
    p->dispatchPendingUpdates();
    ASSERT_EQ (scanSessionOf (*p).engine.state.load(), 1);

    const auto x = gMinorFullMix (4.0, 48000.0);
    juce::AudioBuffer<float> input (2, (int) x.size());
    input.copyFrom (0, 0, x.data(), (int) x.size());
    input.copyFrom (1, 0, x.data(), (int) x.size());
    test::run (*p, input, 512);
    ASSERT_TRUE (test::waitForState (scanSessionOf (*p).engine, 3));
    // State 3 comes from the engine; the message loop has to run as well before the printed report
    // and lastAnalysis are read.
    vh::test::runMessagesFor (100);
    const auto printed = juce::String (testing::internal::GetCapturedStdout());
    unsetenv ("VH_VERBOSE");

    ASSERT_TRUE (scanSessionOf (*p).lastAnalysis.valid);
    EXPECT_EQ (keyText (scanSessionOf (*p).lastAnalysis), "G minor");
    EXPECT_LE (scanSessionOf (*p).lastAnalysis.voicedRatio, 0.35f);   // read from the spectral chroma
    EXPECT_TRUE (printed.startsWith ("SCAN[VARNHOLD TEST] ")) << printed;
    EXPECT_TRUE (printed.upToFirstOccurrenceOf ("\n", false, false).contains (" - G minor (")) << printed;

    // The key badge's menu offers what the analysis heard first.
    const auto menu = ui::buildKeyMenu (0, 1, { "Chromatic", "Major", "Minor" }, scanSessionOf (*p).lastAnalysis);
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::String heard;
    // Without an item of ID 1, heard stays empty and the comparison below fails.
    while (items.next())
        if (items.getItem().itemID == 1)
            heard = items.getItem().text;
    EXPECT_EQ (heard, "G minor");
}
