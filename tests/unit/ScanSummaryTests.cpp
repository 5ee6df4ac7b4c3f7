/*
 * Checks the stages that turn the tracks and sums of a FeatureTracker into single figures of a
 * ScanAnalysis: onset rate, stereo width, pitch, source class and the features of a sidechain
 * beat. The tests fill the tracker or the result by hand instead of running audio through it, so
 * each expected number can be worked out on paper. Many cases sit at the edge of a rule, such as a
 * track one value too short or an energy of zero, where a fallback value has to come out instead
 * of a division by zero.
 */
#include "scan/AnalysisStages.h"
#include <gtest/gtest.h>

namespace vh
{
namespace
{

TEST (ScanOnsets, ClickTrackAndShortTracks)
{
    // 48 kHz: one spectrum frame per 2048 samples, 23.4 frames per second. A click every
    // 12 frames is about 1.95 clicks per second.
    FeatureTracker t;
    // Clicks fall on frames 5, 17 and so on up to 233, which makes 20, all clear of the frames at
    // either end that cannot count.
    for (int i = 0; i < 240; ++i)
        t.fluxTrack.push_back (i % 12 == 5 ? 10.0f : 0.5f);
    t.spectrumFrames = 240.0;
    ScanAnalysis r;
    summariseOnsets (t, 48000.0, r);
    // 240 frames of 2048 samples last 10.24 s, so 20 onsets give 1.953 per second.
    EXPECT_NEAR (r.onsetRate, 20.0 / (240.0 * 2048.0 / 48000.0), 1.0e-3);
    EXPECT_NEAR (r.onsetStrength, 1.0f, 1.0e-6f);

    // The first two and the last two frames are never onsets; fewer than 5 values give none.
    FeatureTracker edges;
    // The spikes stand at index 0 and at index 6 of 8, the second-last frame, so both fall into
    // the excluded ends.
    edges.fluxTrack = { 9.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 0.0f };
    edges.spectrumFrames = 8.0;
    ScanAnalysis e;
    summariseOnsets (edges, 48000.0, e);
    EXPECT_EQ (e.onsetRate, 0.0f);

    FeatureTracker four;
    four.fluxTrack = { 0.0f, 0.0f, 9.0f, 0.0f };
    four.spectrumFrames = 4.0;
    ScanAnalysis f;
    summariseOnsets (four, 48000.0, f);
    EXPECT_EQ (f.onsetRate, 0.0f);
    EXPECT_EQ (f.onsetStrength, 0.0f);
}

TEST (ScanStereo, WidthCorrelationAndSideContent)
{
    struct Case { const char* what; double mid, side, cross, left, right; int channels; bool stereo; float width; float corr; };
    // Width is side over mid energy, and correlation is cross energy over the root of left times
    // right. Where the divisor is zero a fixed value steps in: width 0 for opposite phase with no
    // mid, correlation 1 when a channel is silent. The stereo flag does not follow from width
    // alone, since opposite phase has width 0 and is still stereo, while a one-channel engine with
    // width 0.5 is not.
    const Case cases[] = {
        { "mono on two channels", 4.0, 0.0, 4.0, 4.0, 4.0, 2, false, 0.0f, 1.0f },
        { "opposite phase", 0.0, 4.0, -4.0, 4.0, 4.0, 2, true, 0.0f, -1.0f },
        { "one silent channel", 1.0, 1.0, 0.0, 4.0, 0.0, 2, true, 1.0f, 1.0f },
        { "side at -40 dB is not enough", 1.0, 1.0e-4, 1.0, 1.0, 1.0, 2, false, 1.0e-4f, 1.0f },
        { "one channel engine", 1.0, 0.5, 0.5, 1.0, 1.0, 1, false, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        FeatureTracker t;
        t.midEnergy = c.mid;
        t.sideEnergy = c.side;
        t.crossEnergy = c.cross;
        t.leftEnergy = c.left;
        t.rightEnergy = c.right;
        ScanAnalysis r;
        summariseStereo (t, c.channels, r);
        EXPECT_EQ (r.isStereo, c.stereo) << c.what;
        EXPECT_NEAR (r.stereoWidth, c.width, 1.0e-6f) << c.what;
        EXPECT_NEAR (r.stereoCorrelation, c.corr, 1.0e-6f) << c.what;
    }
}

TEST (ScanPitchSummary, VoicingPitchAndAperiodicity)
{
    FeatureTracker t;
    // Nineteen values are one short of what aperiodicity needs, so it reports -1 for unknown
    // rather than 0, which would be a valid reading.
    for (int i = 0; i < 19; ++i)
        t.periodicityTrack.push_back ((float) (i + 1) * 0.01f);
    ScanAnalysis r;
    summarisePitch (t, r);
    EXPECT_EQ (r.aperiodicity, -1.0f);
    EXPECT_EQ (r.voicedRatio, 0.0f);
    EXPECT_EQ (r.pitchHz + r.pitchLowHz + r.pitchHighHz + r.pitchDeviation, 0.0f);

    t.periodicityTrack.push_back (0.2f); // 20 values 0.01 .. 0.20: rank 15 is 0.16
    t.pitchFrames = 10;
    t.voicedFrames = 4;
    // Out of order on purpose: the median and the range are right only if the values are sorted
    // first.
    t.pitchTrack = { 200.0f, 220.0f, 210.0f, 400.0f };
    t.centsDeviationSum = 40.0;
    t.centsDeviationCount = 4.0;
    // The same result object is used again, so this call must also replace the -1 left by the
    // first.
    summarisePitch (t, r);
    EXPECT_FLOAT_EQ (r.aperiodicity, 0.16f);
    // 4 voiced of 10 pitch frames; the deviation below is likewise 40 cents over 4 counts.
    EXPECT_FLOAT_EQ (r.voicedRatio, 0.4f);
    EXPECT_EQ (r.pitchHz, 220.0f);     // index 1.5 -> 2 of 200, 210, 220, 400
    EXPECT_EQ (r.pitchLowHz, 200.0f);
    EXPECT_EQ (r.pitchHighHz, 400.0f);
    EXPECT_FLOAT_EQ (r.pitchDeviation, 10.0f);
}

// Gives classifySource the finished figures of a take and checks the class and its confidence. The
// rules are tried in order and the first match wins, so several rows differ from a neighbour in
// one or two figures to show which rule takes over.
TEST (ScanSourceClass, RulesInOrder)
{
    struct Case
    {
        const char* what;
        float voiced, onsets, centroid, crest, sub, air, low, sib, dev, pitch;
        int sourceClass;
        float confidence;
    };
    // The kick-heavy loop and its released mix differ only in crest, 20 against 11.5 dB, which
    // moves the class from drums (2) to full mix (7). The vocal by voicing gets its voicing plus
    // 0.2 as confidence: 0.6 gives 0.8, while 0.79 would give 0.99 and is held at 0.95. With a
    // pitch of 80 Hz instead of 220, the sung vocal becomes class 4.
    const Case cases[] = {
        { "dense drum loop", 0.05f, 6.0f, 3000.0f, 15.0f, -20.0f, -30.0f, -15.0f, 0.0f, 0.0f, 0.0f, 2, 0.7f },
        { "the loop squashed: full mix", 0.05f, 6.0f, 3000.0f, 11.0f, -10.0f, -30.0f, -15.0f, 0.0f, 0.0f, 0.0f, 7, 0.7f },
        // A loop whose power sits in kick and snare (centroid 1 kHz) at 2.7 hits a second, full range.
        { "kick-heavy drum loop", 0.02f, 2.7f, 1000.0f, 20.0f, -8.0f, -16.0f, -6.5f, 0.0f, 0.0f, 0.0f, 2, 0.7f },
        { "a released mix of it: full mix", 0.02f, 2.7f, 1000.0f, 11.5f, -8.0f, -16.0f, -6.5f, 0.0f, 0.0f, 0.0f, 7, 0.7f },
        { "chords at 2.5 onsets a second: not drums", 0.09f, 2.5f, 570.0f, 16.6f, -21.0f, -55.0f, -15.0f, 0.0f, 30.0f, 0.0f, 5, 0.4f },
        { "a boomy loop under 500 Hz: full mix", 0.02f, 4.0f, 480.0f, 20.0f, -8.0f, -20.0f, -6.0f, 0.0f, 0.0f, 0.0f, 7, 0.7f },
        { "bass", 0.9f, 0.5f, 300.0f, 8.0f, -20.0f, -60.0f, -4.0f, 0.0f, 5.0f, 80.0f, 3, 0.7f },
        { "sung vocal", 0.6f, 0.5f, 1500.0f, 12.0f, -40.0f, -50.0f, -20.0f, 12.0f, 30.0f, 220.0f, 1, 0.6f },
        { "tight pitch, no sibilance: synth", 0.6f, 0.5f, 1500.0f, 12.0f, -40.0f, -50.0f, -20.0f, 8.0f, 8.0f, 220.0f, 5, 0.6f },
        { "looser pitch: vocal by voicing", 0.6f, 0.5f, 1500.0f, 12.0f, -40.0f, -50.0f, -20.0f, 8.0f, 20.0f, 220.0f, 1, 0.8f },
        { "vocal confidence caps at 0.95", 0.79f, 0.5f, 1500.0f, 12.0f, -40.0f, -50.0f, -20.0f, 8.0f, 20.0f, 220.0f, 1, 0.95f },
        { "80 Hz never counts as pitched", 0.6f, 0.5f, 1500.0f, 12.0f, -40.0f, -50.0f, -20.0f, 12.0f, 30.0f, 80.0f, 4, 0.5f },
        { "sparse percussion", 0.3f, 3.0f, 1500.0f, 16.0f, -40.0f, -50.0f, -20.0f, 0.0f, 30.0f, 0.0f, 2, 0.6f },
        { "steady pad at v = 0.2", 0.2f, 0.5f, 1500.0f, 8.0f, -40.0f, -50.0f, -20.0f, 12.0f, 30.0f, 220.0f, 5, 0.4f },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.voicedRatio = c.voiced;
        r.onsetRate = c.onsets;
        r.centroidHz = c.centroid;
        r.crestDb = c.crest;
        r.subRatio = c.sub;
        r.airRatio = c.air;
        r.lowRatio = c.low;
        r.sibilanceDb = c.sib;
        r.pitchDeviation = c.dev;
        r.pitchHz = c.pitch;
        classifySource (r);
        EXPECT_EQ (r.sourceClass, c.sourceClass) << c.what;
        EXPECT_NEAR (r.sourceConfidence, c.confidence, 1.0e-6f) << c.what;
    }
}

TEST (ScanSourceClass, Names)
{
    // The position in this list is the class number used in the table above. Numbers outside 0 to
    // 7 fall back to "Audio", tested on both sides with 8 and -1.
    const char* names[] = { "Audio", "Vocal", "Drums", "Bass", "Guitar", "Synth", "Keys", "Full mix", "Audio" };
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ (sourceClassName (i), juce::String (names[i]));
    EXPECT_EQ (sourceClassName (-1), "Audio");
}

TEST (ScanBeat, FeaturesOfASidechainBeat)
{
    FeatureTracker t;
    t.powerSum.assign (2049, 1.0);
    t.spectrumFrames = 240.0;
    t.midEnergy = 4.0;
    t.sideEnergy = 1.0;
    // The -80 value must be left out as silence; averaged in by energy it would pull the result
    // down to about -15.8.
    t.loudnessTrack = { -80.0f, -14.0f, -14.0f };
    // A kick every 12 frames (about 2 per second at 48 kHz).
    for (int i = 0; i < 240; ++i)
        t.fluxTrack.push_back (i % 12 == 0 ? 10.0f : 0.2f);
    // Sorted, P20 is -13 and P90 is -10. Steadiness takes 24 dB of spread as the full scale, so 3
    // dB gives 1 - 3/24 = 0.875.
    t.levelTrack = { -10.0f, -10.0f, -10.0f, -11.0f, -12.0f, -13.0f, -13.0f, -13.0f, -10.0f, -12.0f }; // P90 - P20 = 3 dB

    ScanAnalysis r;
    measureBeatFeatures (t, 48000.0, r);
    EXPECT_TRUE (r.hasBeat);
    EXPECT_NEAR (r.beatLufs, -14.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (r.beatWidth, 0.25f);
    // Equal power in all bins rises by 3 dB per octave band, as each octave holds twice as many
    // bins as the one below.
    EXPECT_NEAR (r.beatTiltDb, 3.0f, 0.15f);
    EXPECT_NEAR (r.beatOnsetRate, 19.0 / (240.0 * 2048.0 / 48000.0), 1.0e-3); // frame 0 cannot count
    EXPECT_FLOAT_EQ (r.beatSteadiness, 1.0f - 3.0f / 24.0f);
    EXPECT_EQ (r.spectrumHz[10], 0.0f); // the beat spectrum shares the main frequencies
    EXPECT_EQ (r.beatKey, -1);
}

TEST (ScanBeat, EdgeCases)
{
    struct Case { std::vector<float> levels; std::vector<float> flux; std::vector<float> lufs; float steadiness; float rate; float lufsOut; };
    // With 30 dB of spread the formula gives 1 - 30/24 = -0.25, which is held at 0. An empty level
    // track counts as perfectly steady, and an empty loudness track reads -70.
    const Case cases[] = {
        { {}, { 1.0f, 5.0f }, { -70.0f }, 1.0f, 0.0f, -70.0f },                      // empty level track, two flux values
        { { -40.0f, -10.0f, -40.0f, -10.0f, -40.0f }, {}, {}, 0.0f, 0.0f, -70.0f },  // 30 dB of spread
    };
    for (const auto& c : cases)
    {
        FeatureTracker t;
        t.powerSum.assign (2049, 1.0);
        t.spectrumFrames = 4.0;
        t.levelTrack = c.levels;
        t.fluxTrack = c.flux;
        t.loudnessTrack = c.lufs;
        ScanAnalysis r;
        measureBeatFeatures (t, 48000.0, r);
        EXPECT_FLOAT_EQ (r.beatSteadiness, c.steadiness);
        EXPECT_EQ (r.beatOnsetRate, c.rate);
        EXPECT_EQ (r.beatLufs, c.lufsOut);
        // Mid and side energy are both zero here, so the width has to be 0 and not the result of
        // 0/0.
        EXPECT_EQ (r.beatWidth, 0.0f);
    }
}

} // namespace
} // namespace vh
