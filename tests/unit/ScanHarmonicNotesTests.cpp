#include "MusicFixtures.h"
#include "scan/HarmonicNotes.h"
#include "scan/KeyEstimation.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vh;
using namespace vh::fixtures;

namespace
{
constexpr double sr = 48000.0;

// A sung-like line: harmonic tones with 5.5 Hz vibrato of +-30 cents, legato, and optionally a
// second voice `under[i]` semitones below note i (a held third or sixth in the scale).
std::vector<float> voices (const std::vector<int>& notes, const std::vector<int>& under, double noteSeconds)
{
    const double seconds = noteSeconds * (double) notes.size();
    auto x = silence (seconds, sr);
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const double t = (double) i * noteSeconds;
        for (int voice = 0; voice < (under.empty() ? 1 : 2); ++voice)
        {
            const double midi = voice == 0 ? notes[i] : notes[i] - under[i];
            const auto start = (std::size_t) (t * sr), length = (std::size_t) (noteSeconds * sr);
            double phase = 0.0;
            for (std::size_t n = 0; n < length && start + n < x.size(); ++n)
            {
                const double cents = 30.0 * std::sin (twoPi * 5.5 * (double) n / sr + voice);
                phase += twoPi * midiToHz (midi + cents / 100.0) / sr;
                double v = 0.0;
                for (int h = 1; h <= 8; ++h)
                    v += std::sin (h * phase) / h;
                const double env = std::min (1.0, std::min ((double) n, (double) (length - n)) / (0.03 * sr));
                x[start + n] += (float) ((voice == 0 ? 0.25 : 0.2) * v * env);
            }
        }
    }
    return x;
}

// Semitones down to the note `steps` scale steps below each note of a C major line.
std::vector<int> below (const std::vector<int>& notes, int steps)
{
    static const int scale[7] = { 0, 2, 4, 5, 7, 9, 11 };
    std::vector<int> out;
    for (int n : notes)
    {
        const int degree = (int) (std::find (scale, scale + 7, n % 12) - scale) + 7 * (n / 12);
        const int lower = degree - steps;
        out.push_back (n - (scale[lower % 7] + 12 * (lower / 7)));
    }
    return out;
}

// A line in C major, and thirds (or sixths) below it that stay in the scale.
const std::vector<int> line { 60, 62, 64, 65, 67, 65, 64, 62, 64, 67, 69, 67, 65, 64, 62, 60 };
const std::vector<int> thirds = below (line, 2);
const std::vector<int> sixths = below (line, 5);
} // namespace

TEST (HarmonicNotes, OneVoiceStaysUnderTheBackingVoiceMarkAndTwoVoicesGoOver)
{
    const auto solo = voices (line, {}, 0.75);
    const auto withThirds = voices (line, thirds, 0.75);
    const auto withSixths = voices (line, sixths, 0.75);

    const auto one = findHarmonicNotes (solo.data(), solo.size(), sr);
    ASSERT_TRUE (one.valid);
    EXPECT_LT (one.polyphony, 0.19f);

    for (const auto* take : { &withThirds, &withSixths })
    {
        const auto two = findHarmonicNotes (take->data(), take->size(), sr);
        ASSERT_TRUE (two.valid);
        EXPECT_GT (two.polyphony, 0.19f);
    }
}

TEST (HarmonicNotes, KeyStagePublishesPolyphony)
{
    const auto duet = voices (line, thirds, 0.75);
    const double none[12] {};
    ScanAnalysis r;
    r.voicedRatio = 0.5f;
    analyseKey (r, none, none, duet.data(), duet.size(), sr);
    EXPECT_GT (r.polyphony, 0.19f);
    EXPECT_EQ (r.key, 0);
    EXPECT_FALSE (r.keyMinor);

    // Without a capture there is nothing to measure: it stays 0.
    ScanAnalysis bare;
    analyseKey (bare, none, none, nullptr, 0, sr);
    EXPECT_EQ (bare.polyphony, 0.0f);
}

// Chords whose upper partials are strong (a bright pad): the spectrum's third harmonics pile on
// the dominant's notes, but each note counts once for its own pitch class.
TEST (HarmonicNotes, BrightChordsNameTheirKeyNotItsDominant)
{
    struct Case { int tonic; bool minor; std::vector<std::vector<int>> chords; };
    const Case cases[] = {
        { 0, false, { { 48, 60, 64, 67 }, { 41, 60, 65, 69 }, { 43, 59, 62, 67 }, { 48, 60, 64, 67 } } },   // C: I IV V I
        { 9, true,  { { 45, 57, 60, 64 }, { 50, 57, 62, 65 }, { 40, 56, 59, 64 }, { 45, 57, 60, 64 } } },   // A minor: i iv V i
        { 7, false, { { 43, 59, 62, 67 }, { 48, 60, 64, 67 }, { 50, 57, 62, 66 }, { 43, 59, 62, 67 } } },   // G: I IV V I
    };
    for (const auto& c : cases)
    {
        auto x = silence (12.0, sr);
        for (int i = 0; i < 6; ++i)
            for (int note : c.chords[(std::size_t) i % 4])
                addTone (x, 2.0 * i, 2.0, note, sr, 0.08f, 8);
        const auto notes = findHarmonicNotes (x.data(), x.size(), sr);
        ASSERT_TRUE (notes.valid);
        int key = -1;
        bool minor = false;
        float confidence = 0.0f;
        detectKey (notes.chroma, key, minor, confidence, false);
        EXPECT_EQ (key, c.tonic);
        EXPECT_EQ (minor, c.minor);
    }
}

TEST (HarmonicNotes, SilenceShortAndDamagedCapturesGiveNothing)
{
    const auto quiet = silence (4.0, sr);
    const auto short_ = voices ({ 60 }, {}, 0.5);
    for (const auto& notes : { findHarmonicNotes (quiet.data(), quiet.size(), sr),
                               findHarmonicNotes (short_.data(), short_.size(), sr),
                               findHarmonicNotes (nullptr, 48000, sr),
                               findHarmonicNotes (quiet.data(), quiet.size(), 0.0) })
    {
        EXPECT_FALSE (notes.valid);
        EXPECT_EQ (notes.polyphony, 0.0f);
        EXPECT_EQ (notes.voicedFrames, 0);
    }

    // A damaged sample in a sung take: no crash, and a share that stays a share.
    auto damaged = voices (line, thirds, 0.5);
    damaged[damaged.size() / 2] = std::numeric_limits<float>::quiet_NaN();
    const auto notes = findHarmonicNotes (damaged.data(), damaged.size(), sr);
    EXPECT_TRUE (notes.polyphony >= 0.0f && notes.polyphony <= 1.0f);
}
