/*
 * Checks the line of text that loudnessMovementSummary makes from a scan result. Each table row
 * fills a ScanAnalysis and compares the whole string, so wording, separators and rounding are
 * pinned together.
 */
#include "scan/LoudnessSummary.h"
#include <gtest/gtest.h>

namespace
{
struct SummaryCase
{
    // Cast straight to SourceClass::Value; 0 and 9 both read "Audio" in the table.
    int source;
    float lufs, range, harsh;
    bool markBright;
    const char* expected;
};

class LoudnessMovementSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P (LoudnessMovementSummary, Text)
{
    const auto& c = GetParam();
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.source);
    a.integratedLufs = c.lufs;
    a.loudnessRange = c.range;
    a.harshRatio = c.harsh;
    // Exact ties show the rounding: a range of 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2, while a
    // loudness of -23.25, exact in binary, gives -23.2.
    EXPECT_EQ (vh::loudnessMovementSummary (a, c.markBright), juce::String (c.expected));
}

// One decimal for the loudness (the nearest tenth of the stored value), halves to even for the
// range, " - bright" only above 3 dB of harshness and only where asked for.
INSTANTIATE_TEST_SUITE_P (Table, LoudnessMovementSummary, ::testing::Values (
    SummaryCase { 2, -14.23f, 5.6f, 4.1f, true, "Drums - -14.2 LUFS - 6 LU of movement - bright" },
    SummaryCase { 2, -14.23f, 5.6f, 4.1f, false, "Drums - -14.2 LUFS - 6 LU of movement" },
    SummaryCase { 1, -9.96f, 2.5f, 0.0f, true, "Vocal - -10.0 LUFS - 2 LU of movement" },
    SummaryCase { 3, -14.0f, 3.5f, 0.0f, true, "Bass - -14.0 LUFS - 4 LU of movement" },
    SummaryCase { 7, -8.0f, 4.5f, 3.0f, true, "Full mix - -8.0 LUFS - 4 LU of movement" },
    SummaryCase { 4, -20.04f, 5.5f, 3.01f, true, "Guitar - -20.0 LUFS - 6 LU of movement - bright" },
    SummaryCase { 6, -0.04f, 0.4f, 3.01f, false, "Keys - -0.0 LUFS - 0 LU of movement" },
    SummaryCase { 0, -30.0f, 12.0f, 9.0f, true, "Audio - -30.0 LUFS - 12 LU of movement - bright" },
    SummaryCase { 9, -23.25f, -1.5f, 0.0f, true, "Audio - -23.2 LUFS - -2 LU of movement" }));
} // namespace
