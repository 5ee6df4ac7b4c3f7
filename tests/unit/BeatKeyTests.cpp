/*
 * Tests musical key estimation for a beat at several depths, with keys as pitch classes from C = 0
 * and -1 for none. Synthesised chord tracks go through detectBeatKey as audio; hand-filled
 * TonalEvidence goes straight to chooseBeatKey and scoreTonalCentre; hand-placed onsets go to
 * analyseGrid and on to scoreGroove. The last test joins the pieces: analyseKey fills a
 * ScanAnalysis from the main signal, then analyseBeatKey works on the same object and may replace
 * that key, so the two must run in this order.
 */
#include "MusicFixtures.h"
#include "scan/BeatKeyEstimation.h"
#include "scan/KeyEstimation.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace vh;
using namespace vh::fixtures;

namespace
{
// Hands each call a fresh estimate. The damaged-input test calls detectBeatKey directly instead,
// because it reuses one object on purpose.
BeatKeyEstimate estimateBeat (const std::vector<float>& x, double sr, double host = 0.0)
{
    BeatKeyEstimate e;
    detectBeatKey (e, x.data(), x.size(), {}, sr, host);
    return e;
}

// Triad on a root (MIDI), minor or major, in the octave above middle C's neighbourhood.
Chord triad (int root, bool minor)
{
    // The bass sits two octaves under the root. triad (69, true) is an A minor chord: bass 45 with
    // notes 69, 72 and 76; a major chord has its third at 4 semitones instead of 3.
    return { root - 24, { root, root + (minor ? 3 : 4), root + 7 } };
}
} // namespace

struct ProgressionCase
{
    const char* name;
    std::vector<Chord> chords;
    double bpm;
    // Pitch class of the tonic, 0 for C up to 11 for B, so A is 9.
    int key;
    ScaleMode mode;
};

class BeatKeyProgressions : public ::testing::TestWithParam<ProgressionCase> {};

TEST_P (BeatKeyProgressions, FindsTheKeyOfABeatWithBassAndChords)
{
    const auto& c = GetParam();
    const double sr = 48000.0;
    const auto x = chordTrack (c.chords, c.bpm, 16.0, sr);   // four or more bars
    const auto e = estimateBeat (x, sr);
    ASSERT_TRUE (e.valid);
    EXPECT_EQ (e.key, c.key) << c.name;
    EXPECT_EQ (e.mode, c.mode) << c.name;
    EXPECT_GE (e.confidence, 0.0f);
    EXPECT_LE (e.confidence, 1.0f);
}

// The first two cases use the same four triads, so the set of notes cannot tell A minor from C
// major and the order of the chords has to count. The modal cases turn on single notes: the G
// chord brings B natural to D dorian, the F chord F natural to G mixolydian, and the E chord G
// sharp to A harmonic minor.
INSTANTIATE_TEST_SUITE_P (Keys, BeatKeyProgressions, ::testing::Values (
    ProgressionCase { "A minor: Am F C G", { triad (69, true), triad (65, false), triad (60, false), triad (67, false) }, 90.0, 9, ScaleMode::minor },
    ProgressionCase { "C major: C G Am F", { triad (60, false), triad (67, false), triad (69, true), triad (65, false) }, 100.0, 0, ScaleMode::major },
    ProgressionCase { "E minor: Em C D Em", { triad (64, true), triad (60, false), triad (62, false), triad (64, true) }, 120.0, 4, ScaleMode::minor },
    ProgressionCase { "D dorian: Dm G Dm G", { triad (62, true), triad (67, false), triad (62, true), triad (67, false) }, 96.0, 2, ScaleMode::dorian },
    ProgressionCase { "G mixolydian: G F C G", { triad (67, false), triad (65, false), triad (60, false), triad (67, false) }, 110.0, 7, ScaleMode::mixolydian },
    ProgressionCase { "A harmonic minor: Am E Am E", { triad (69, true), triad (64, false), triad (69, true), triad (64, false) }, 85.0, 9, ScaleMode::harmonicMinor },
    ProgressionCase { "C harmonic minor: Cm G Cm G", { triad (60, true), triad (67, false), triad (60, true), triad (67, false) }, 92.0, 0, ScaleMode::harmonicMinor },
    ProgressionCase { "A harmonic minor: Am Dm E E", { triad (69, true), triad (62, true), triad (64, false), triad (64, false) }, 85.0, 9, ScaleMode::harmonicMinor },
    ProgressionCase { "E phrygian: Em F Em Dm", { triad (64, true), triad (65, false), triad (64, true), triad (62, true) }, 95.0, 4, ScaleMode::phrygian }));

TEST (BeatKeyEstimator, SampleRatesAndHostTempo)
{
    const std::vector<Chord> chords { triad (69, true), triad (65, false), triad (60, false), triad (67, false) };
    struct Case { double sr; double host; };
    // The track runs at 90 BPM, so the host tempo is given once as the true value and once as its
    // double; neither may upset the key.
    for (const auto& c : { Case { 44100.0, 0.0 }, Case { 96000.0, 0.0 }, Case { 48000.0, 90.0 }, Case { 48000.0, 180.0 } })
    {
        const auto x = chordTrack (chords, 90.0, 16.0, c.sr);
        const auto e = estimateBeat (x, c.sr, c.host);
        ASSERT_TRUE (e.valid) << c.sr << " " << c.host;
        EXPECT_EQ (e.key, 9) << c.sr << " " << c.host;
        // Looser than the progression test: the tonic must be A, but any mode that isMajorType
        // rejects will pass.
        EXPECT_FALSE (isMajorType (e.mode)) << c.sr << " " << c.host;
    }
}

TEST (BeatKeyEstimator, ShortSilentAndDamagedInputs)
{
    const double sr = 48000.0;
    const std::vector<Chord> chords { triad (60, false), triad (67, false) };
    const auto x = chordTrack (chords, 120.0, 2.0, sr, false);
    // The limit tested next is exact to one sample, so the track must be exactly 96000 samples
    // long for it to mean anything.
    ASSERT_EQ (x.size(), (std::size_t) (2 * sr));

    // Reused through the whole test: a call that gives up must also wipe the valid result of the
    // call before it, hence the check for key -1.
    BeatKeyEstimate e;
    detectBeatKey (e, x.data(), x.size(), {}, sr, 0.0);
    EXPECT_TRUE (e.valid);            // exactly two seconds run
    detectBeatKey (e, x.data(), x.size() - 1, {}, sr, 0.0);
    EXPECT_FALSE (e.valid);           // one sample less does not
    EXPECT_EQ (e.key, -1);

    // Eight seconds are well over the length limit, so it is the silence that has to be refused.
    const auto quiet = silence (8.0, sr);
    detectBeatKey (e, quiet.data(), quiet.size(), {}, sr, 120.0);
    EXPECT_FALSE (e.valid);
    EXPECT_EQ (e.key, -1);

    // Nonsense host tempi do not stall the grid search.
    for (double host : { std::numeric_limits<double>::infinity(), 1.0e9, std::numeric_limits<double>::quiet_NaN() })
    {
        detectBeatKey (e, x.data(), x.size(), {}, sr, host);
        EXPECT_TRUE (e.valid) << host;
    }

    // The count is far above two seconds, so a null pointer cannot be turned away merely for being
    // too short.
    detectBeatKey (e, nullptr, 500000, {}, sr, 0.0);
    EXPECT_FALSE (e.valid);
    detectBeatKey (e, x.data(), x.size(), {}, 0.0, 0.0);
    EXPECT_FALSE (e.valid);

    // A non-finite sample poisons the filters; the estimate gives up instead of inventing a key.
    auto damaged = chordTrack (chords, 120.0, 6.0, sr);
    // One NaN about 0.2 s into six seconds of sound. The checks accept either no key or a key in
    // range, but the confidence must be finite in both cases.
    damaged[10000] = std::numeric_limits<float>::quiet_NaN();
    detectBeatKey (e, damaged.data(), damaged.size(), {}, sr, 0.0);
    EXPECT_TRUE (! e.valid || (e.key >= 0 && e.key < 12));
    EXPECT_TRUE (std::isfinite (e.confidence));
}

TEST (BeatKeyEstimator, EvidenceWithoutPitchGivesNoKey)
{
    const auto e = chooseBeatKey (TonalEvidence());
    EXPECT_FALSE (e.valid);
    EXPECT_EQ (e.key, -1);
}

//==============================================================================
namespace
{
// Transposes the evidence up by k semitones. Starting from a copy keeps the flags, totals and bar
// indices; every array indexed by pitch class must then be turned. A new array of that kind has to
// be added here too, or it would stay in the old key and the transposition test would compare
// unlike things.
TonalEvidence rotated (const TonalEvidence& ev, int k)
{
    // Moves entry i to (i + k) % 12, so with k = 7 the value for A (9) lands on E (4).
    auto turn = [k] (const std::array<double, 12>& a)
    {
        std::array<double, 12> out {};
        for (int i = 0; i < 12; ++i)
            out[(std::size_t) ((i + k) % 12)] = a[(std::size_t) i];
        return out;
    };
    TonalEvidence r = ev;
    r.treble = turn (ev.treble);
    r.bass = turn (ev.bass);
    r.phraseDownbeat = turn (ev.phraseDownbeat);
    r.combined = turn (ev.combined);
    r.downbeatBass = turn (ev.downbeatBass);
    r.phrase = turn (ev.phrase);
    r.opening = turn (ev.opening);
    r.longestRun = turn (ev.longestRun);
    r.rootCounts = turn (ev.rootCounts);
    // Both indices move together: with k = 5 the entry at [7][0] goes to [0][5], which keeps the
    // interval between the roots.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
            r.rootChanges[(std::size_t) ((a + k) % 12)][(std::size_t) ((b + k) % 12)] = ev.rootChanges[(std::size_t) a][(std::size_t) b];
    for (auto& bar : r.bars)
    {
        bar.bass = turn (bar.bass);
        bar.treble = turn (bar.treble);
    }
    return r;
}

// Uneven evidence in which every feature has something to read.
TonalEvidence sampleEvidence()
{
    TonalEvidence ev;
    for (int i = 0; i < 12; ++i)
    {
        const auto u = (std::size_t) i;
        // 5 and 7 share no factor with 12, so these patterns give each pitch class a different
        // value; with equal values a wrong rotation could go unnoticed.
        ev.treble[u] = 0.1 + 0.07 * ((i * 5) % 12) / 11.0;
        ev.bass[u] = 0.05 * ((i * 7) % 12) / 11.0;
        ev.phraseDownbeat[u] = (i % 3) / 2.0;
        ev.combined[u] = 0.65 * ev.treble[u] + 0.35 * ev.bass[u];
        ev.downbeatBass[u] = ((i * 3) % 12) / 11.0;
        ev.phrase[u] = ((i * 11) % 12) / 11.0;
        ev.opening[u] = (i % 4) / 3.0;
        ev.longestRun[u] = (i % 5) / 4.0;
        ev.rootCounts[u] = (i % 2) * 0.15;
        for (int j = 0; j < 12; ++j)
            ev.rootChanges[u][(std::size_t) j] = (double) ((i + 2 * j) % 4);
    }
    ev.hasPhraseDownbeat = true;
    // Summed from the matrix so that total and entries agree; this pattern adds up to 216.
    ev.rootChangeTotal = 0.0;
    for (const auto& row : ev.rootChanges)
        for (double v : row)
            ev.rootChangeTotal += v;
    ev.rootedBars = 6;
    for (int b = 0; b < 6; ++b)
    {
        TonalEvidence::Bar bar;
        // Indices run 0, 2, 4 up to 10, so the bars in the list are not neighbours in time.
        bar.index = b * 2;
        for (int i = 0; i < 12; ++i)
        {
            // One strong bass note per bar: over the six bars it falls on 0, 9, 6, 3, 0 and 9.
            bar.bass[(std::size_t) i] = ((i + 3 * b) % 12) == 0 ? 1.0 : 0.1;
            bar.treble[(std::size_t) i] = ((i * (b + 1)) % 7) / 6.0;
        }
        ev.bars.push_back (bar);
    }
    return ev;
}
} // namespace

TEST (TonalCentreModel, ScoresFollowATranspositionOfTheEvidence)
{
    const auto ev = sampleEvidence();
    for (int k : { 1, 5, 7, 11 })
    {
        // Moving the evidence and the candidate by the same step must leave the score alone; with
        // k = 7, tonic 9 is compared with tonic 4. A score that depended on absolute pitch would
        // favour some keys. The small tolerance leaves room for rounding.
        const auto moved = rotated (ev, k);
        for (int mode = 0; mode < 6; ++mode)
            for (int t = 0; t < 12; ++t)
                EXPECT_NEAR (scoreTonalCentre (ev, t, (ScaleMode) mode, -0.1),
                             scoreTonalCentre (moved, (t + k) % 12, (ScaleMode) mode, -0.1), 1e-9)
                    << "shift " << k << " mode " << mode << " tonic " << t;
    }
}

TEST (TonalCentreModel, FeaturesCarryTheCandidateAndItsMode)
{
    const auto ev = sampleEvidence();
    for (int mode = 0; mode < 6; ++mode)
    {
        std::array<double, 30> f {};
        // The last argument is optional and receives the 30 feature values behind the score. Slot
        // 0 carries the value passed in as -0.25, and slots 24 to 29 mark the mode with a single
        // 1.
        const double score = scoreTonalCentre (ev, 3, (ScaleMode) mode, -0.25, &f);
        EXPECT_EQ (f[0], -0.25);
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ (f[(std::size_t) (24 + m)], m == mode ? 1.0 : 0.0);
        // Compares two truth values: for the first two modes both slots must be zero, for the
        // other four at least one must not be.
        EXPECT_EQ (f[16] == 0.0 && f[17] == 0.0, mode <= 1);   // colour notes only for the four modes
        EXPECT_TRUE (std::isfinite (score));
    }

    // Without rooted bars and root changes the bar features are all zero.
    TonalEvidence plain;
    // All the pitch energy sits on the candidate tonic, which is why slot 3 must reach 1 at the
    // end.
    plain.treble[0] = plain.combined[0] = 1.0;
    std::array<double, 30> f {};
    scoreTonalCentre (plain, 0, ScaleMode::major, 0.0, &f);
    for (int k : { 7, 8, 9, 10, 18, 19, 20, 21, 22, 23 })
        EXPECT_EQ (f[(std::size_t) k], 0.0) << k;
    EXPECT_EQ (f[3], 1.0);
}

//==============================================================================
TEST (BeatGridAnalysis, FindsPhaseAndDownbeatOfKicks)
{
    // At 100 frames a second, 100 BPM gives 100 * 60 / 100 = 60 frames per beat, and 2000 frames
    // hold 34 beats.
    BeatOnsets onsets;
    onsets.fps = 100.0;
    const std::size_t n = 2000;
    onsets.low.assign (n, 0.0f);
    onsets.mid.assign (n, 0.0f);
    onsets.high.assign (n, 0.0f);
    onsets.total.assign (n, 0.0f);
    // 100 BPM: a beat every 60 frames, the first at frame 17; beat 2 of every bar is the strong one.
    for (int b = 0; 17 + b * 60 < (int) n; ++b)
    {
        const auto i = (std::size_t) (17 + b * 60);
        onsets.low[i] = b % 4 == 2 ? 3.0f : 1.0f;
        // The mid hit belongs half a beat after the kick. The last kick is at 1997, where 30 more
        // would run past the end, so that hit falls on the kick itself.
        onsets.mid[i + 30 < n ? i + 30 : i] = 1.0f;
        onsets.total[i] = onsets.low[i];
    }
    // 15 frames are a quarter of a beat. With the offset of 2 the hats land on 2, 17, 32 and so
    // on, so every fourth one meets a kick. The loop bound keeps i + 2 inside the array.
    for (std::size_t i = 0; i + 15 < n; i += 15)   // hats on every sixteenth
        onsets.high[i + 2] = 1.0f;

    const auto grid = analyseGrid (onsets, 100.0);
    ASSERT_TRUE (grid.valid);
    EXPECT_DOUBLE_EQ (grid.period, 60.0);
    EXPECT_DOUBLE_EQ (grid.phase, 17.0);
    EXPECT_EQ (grid.downbeat, 2);
    // The pattern in the grid starts at the downbeat and is scaled, so the kick of strength 3
    // reads as 1 in slot 0.
    EXPECT_FLOAT_EQ (grid.low[0], 1.0f);   // the strong kick opens the bar
    EXPECT_NEAR (grid.density, 4.0, 0.1);  // four hat hits per beat

    const auto classes = scoreGroove (grid, 100.0, 0.5, 0.5);
    for (double c : classes)
    {
        EXPECT_GE (c, 0.0);
        EXPECT_LE (c, 1.0);
    }
    EXPECT_FALSE (analyseGrid (BeatOnsets(), 100.0).valid);
}

//==============================================================================
TEST (BeatKeyStage, SidechainBeatKeyReplacesTheMainKey)
{
    const double sr = 48000.0;
    // The main signal sings C major; the beat on the sidechain is in A minor.
    const auto mainLine = melody ({ 60, 62, 64, 65, 67, 65, 64, 62, 60, 67, 64, 60, 71, 72, 67, 64 }, 0.3, 9.6, sr);
    const std::vector<Chord> chords { triad (69, true), triad (65, false), triad (60, false), triad (67, false) };
    const auto beat = chordTrack (chords, 90.0, 16.0, sr);
    const double noChroma[12] = {};

    ScanAnalysis r;
    r.voicedRatio = 0.8f;
    analyseKey (r, noChroma, noChroma, mainLine.data(), mainLine.size(), sr);
    // The main key must be settled first, or the replacement below would prove nothing. C major
    // and A minor share their notes, so the change has to show in tonic and mode.
    ASSERT_EQ (keyText (r), "C major");
    ASSERT_TRUE (r.keyFromMelody);

    analyseBeatKey (r, noChroma, 100.0, true, beat.data(), beat.size(), sr, 0.0);
    EXPECT_EQ (r.beatKey, 9);
    EXPECT_TRUE (r.beatKeyMinor);
    EXPECT_GE (r.beatKeyConfidence, 0.35f);
    EXPECT_EQ (r.key, 9);
    EXPECT_TRUE (r.keyMinor);
    // The whole verdict moves over, not just the tonic: confidence comes from the beat, and the
    // melody flag, the alternative and the ambiguity mark that went with the old key are reset.
    EXPECT_EQ (r.keyConfidence, r.beatKeyConfidence);
    EXPECT_EQ (keyText (r), "A minor");
    EXPECT_FALSE (r.keyFromMelody);
    EXPECT_EQ (r.keyAlternative, -1);
    EXPECT_FALSE (r.keyAmbiguous);

    // Under 4 s of sidechain the estimator is not asked; the tracker's chroma alone has no key.
    ScanAnalysis shortSide;
    // Stands for a key already found in the main signal. With 3.9 s of the same beat there is no
    // beat key, and this one must survive.
    shortSide.key = 0;
    shortSide.keyConfidence = 0.9f;
    analyseBeatKey (shortSide, noChroma, 100.0, true, beat.data(), (std::size_t) (3.9 * sr), sr, 0.0);
    EXPECT_EQ (shortSide.beatKey, -1);
    EXPECT_EQ (shortSide.key, 0);
}
