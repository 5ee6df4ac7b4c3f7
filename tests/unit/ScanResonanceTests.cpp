/*
 * Feeds made-up power spectra to findResonances and hand-made resonance lists to filterResonances.
 * The first group checks which peaks are reported, how many, in what order and how exactly they
 * are placed; the second checks which entries survive once musical notes and harmonics of the sung
 * pitch are taken out. The two stages are tested apart, so the filter cases do not depend on what
 * the finder reports.
 */
#include "scan/AnalysisStages.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace vh
{
namespace
{

constexpr double kRate = 48000.0;
// About 11.72 Hz. A spectrum of 4096 points has 2049 bins from 0 Hz up to Nyquist, the size used
// for the vectors here.
constexpr double kBinHz = kRate / 4096.0;

// A flat power spectrum with narrow peaks (a few bins wide, gain times the floor).
std::vector<double> flatWithPeaks (std::initializer_list<std::pair<double, double>> peaks)
{
    std::vector<double> p (2049, 1.0);
    for (const auto& [hz, gain] : peaks)
    {
        // The peak goes to the nearest bin: 1000 Hz is bin 85.33, so it lands on bin 85 at 996.1
        // Hz. Both neighbours are written too, so the bin must lie between 1 and 2047.
        const int k = (int) std::lround (hz / kBinHz);
        p[(size_t) k] += gain;
        p[(size_t) k - 1] += gain * 0.3;
        p[(size_t) k + 1] += gain * 0.3;
    }
    return p;
}

TEST (ScanResonance, SinglePeakIsFoundAndRefined)
{
    const auto found = findResonances (flatWithPeaks ({ { 1000.0, 300.0 } }), kRate);
    ASSERT_EQ (found.size(), 1u);
    // Compared with the bin centre of 996.1 Hz, not with 1000 Hz, and allowed to be off by half a
    // bin because the position is refined between bins.
    EXPECT_NEAR (found[0].freqHz, std::lround (1000.0 / kBinHz) * kBinHz, kBinHz * 0.5);
    EXPECT_GT (found[0].gainDb, 3.0f);
    EXPECT_GE (found[0].q, 1.0f);
    EXPECT_LE (found[0].q, 18.0f);
}

TEST (ScanResonance, SelectionByHeightAndDistance)
{
    // A quarter octave apart: only the higher one.
    const auto close = findResonances (flatWithPeaks ({ { 1000.0, 100.0 }, { 1189.2, 300.0 } }), kRate);
    ASSERT_EQ (close.size(), 1u);
    EXPECT_NEAR (close[0].freqHz, 1189.2f, 15.0f);

    // Seven well separated peaks; the one at 900 Hz stands lowest. The fine spectrum averages
    // over 1/24 octave, so a peak's bin gain is scaled with frequency to keep the heights in order.
    const double hz[7] = { 900.0, 1300.0, 1900.0, 2800.0, 4100.0, 6000.0, 8800.0 };
    const double height[7] = { 20.0, 80.0, 120.0, 160.0, 200.0, 240.0, 280.0 };
    std::vector<double> p (2049, 1.0);
    for (int i = 0; i < 7; ++i)
    {
        const int k = (int) std::lround (hz[i] / kBinHz);
        // The 900 Hz peak gets 20 * 0.9 = 18 and the one at 8800 Hz gets 280 * 8.8 = 2464.
        const double g = height[i] * hz[i] / 1000.0;
        p[(size_t) k] += g;
        p[(size_t) k - 1] += g * 0.3;
        p[(size_t) k + 1] += g * 0.3;
    }
    const auto many = findResonances (p, kRate);
    // At most six are reported, the strongest first, so the 900 Hz peak is the one that has to go.
    ASSERT_EQ (many.size(), 6u);
    for (size_t i = 1; i < 6; ++i)
        EXPECT_GE (many[i - 1].gainDb, many[i].gainDb);
    for (const auto& r : many)
    {
        EXPECT_GT (std::abs (r.freqHz - 900.0f), 50.0f);
        const bool atAPeak = std::any_of (std::begin (hz), std::end (hz), [&] (double f) { return std::abs (r.freqHz - f) < kBinHz; });
        EXPECT_TRUE (atAPeak) << r.freqHz;
    }
}

TEST (ScanResonance, NothingToFind)
{
    EXPECT_TRUE (findResonances (std::vector<double> (2049, 1.0), kRate).empty());
    EXPECT_TRUE (findResonances (std::vector<double> (2049, 0.0), kRate).empty());
    EXPECT_TRUE (findResonances (flatWithPeaks ({ { 1000.0, 300.0 } }), 200.0).empty()); // fMax below 120 Hz
    EXPECT_TRUE (findResonances ({}, kRate).empty());
}

TEST (ScanResonance, FilterDropsNotesAndHarmonics)
{
    // About 452.9 Hz, 50 cents from both neighbouring notes and so as far off the grid as a
    // frequency can be.
    const double quarterToneAboveA4 = 440.0 * std::pow (2.0, 0.5 / 12.0);

    struct Case { const char* what; float hz; int sourceClass; float voiced; float dev; float pitch; bool kept; };
    // For a steady source, 25 cents from a note is dropped and 35 cents is kept; an unsteady vocal
    // keeps even a hit right on a note. The harmonic rows use 452.9 Hz over a pitch of 226.4 Hz,
    // where the note rule has no say, so voicing alone decides: 0.8 drops it and exactly 0.3 does
    // not.
    const Case cases[] = {
        { "1 kHz is 21 cents from B5", 1000.0f, 5, 0.0f, 0.0f, 0.0f, false },
        { "a quarter tone off every note", (float) quarterToneAboveA4, 5, 0.0f, 0.0f, 0.0f, true },
        { "35 cents off A4", 440.0f * std::pow (2.0f, 0.35f / 12.0f), 5, 0.0f, 0.0f, 0.0f, true },
        { "25 cents off, steady source", 440.0f * std::pow (2.0f, 0.25f / 12.0f), 5, 0.0f, 0.0f, 0.0f, false },
        { "25 cents off, unsteady vocal", 440.0f * std::pow (2.0f, 0.25f / 12.0f), 1, 0.5f, 30.0f, 0.0f, true },
        { "on a note above 1 kHz, unsteady vocal", 1760.0f, 1, 0.5f, 30.0f, 0.0f, true },
        { "second harmonic of 220 Hz off the grid", 2.0f * (float) (220.0 * std::pow (2.0, 0.5 / 12.0)), 5, 0.8f, 5.0f,
          (float) (220.0 * std::pow (2.0, 0.5 / 12.0)), false },
        { "harmonic rule needs voicing above 0.3", 2.0f * (float) (220.0 * std::pow (2.0, 0.5 / 12.0)), 5, 0.3f, 5.0f,
          (float) (220.0 * std::pow (2.0, 0.5 / 12.0)), true },
    };
    for (const auto& c : cases)
    {
        ScanAnalysis r;
        r.sourceClass = vh::SourceClass::Value (c.sourceClass);
        r.voicedRatio = c.voiced;
        r.pitchDeviation = c.dev;
        r.pitchHz = c.pitch;
        r.resonances = { { 440.0f * std::pow (2.0f, -6.5f / 12.0f), 9.0f, 4.0f }, { c.hz, 6.0f, 8.0f } };
        filterResonances (r);
        // The first entry (a quarter tone off the grid, not a harmonic) always stays, in front.
        ASSERT_GE (r.resonances.size(), 1u) << c.what;
        // The gain of 9 tells the first entry from the tested one, which has 6, so a filter that
        // removed the wrong one fails here.
        EXPECT_EQ (r.resonances[0].gainDb, 9.0f) << c.what;
        EXPECT_EQ (r.resonances.size() == 2, c.kept) << c.what;
    }
}

} // namespace
} // namespace vh
