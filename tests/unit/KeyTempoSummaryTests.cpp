#include "scan/KeyTempoSummary.h"
#include <gtest/gtest.h>

namespace
{
struct KeyTempoCase
{
    const char* head;
    int key;
    bool minor;
    float keyConfidence;
    double tempo;
    const char* expected;
};

class KeyTempoSummary : public ::testing::TestWithParam<KeyTempoCase> {};

TEST_P (KeyTempoSummary, Text)
{
    const auto& c = GetParam();
    vh::ScanAnalysis a;
    a.valid = true;
    a.key = c.key;
    a.keyMinor = c.minor;
    a.keyConfidence = c.keyConfidence;
    a.tempo = c.tempo;
    EXPECT_EQ (vh::keyTempoSummary (c.head, a), juce::String (c.expected));
}

// The key only above a confidence of 0.3 and only for a pitch class (12 and -1 mean none); the
// tempo only above 0, in whole BPM with halves to the even neighbour.
INSTANTIATE_TEST_SUITE_P (Table, KeyTempoSummary, ::testing::Values (
    KeyTempoCase { "Synth", 9, true, 0.31f, 0.0, "Synth - A minor" },
    KeyTempoCase { "Synth", 9, true, 0.3f, 0.0, "Synth" },
    KeyTempoCase { "Synth", 12, false, 0.9f, 120.0, "Synth - 120 BPM" },
    KeyTempoCase { "Synth", -1, false, 0.9f, 0.0, "Synth" },
    KeyTempoCase { "Synth", 0, false, 0.9f, 127.5, "Synth - C major - 128 BPM" },
    KeyTempoCase { "Vocal", 11, false, 0.5f, 128.5, "Vocal - B major - 128 BPM" },
    KeyTempoCase { "Guitar", 4, true, 0.8f, 96.0, "Guitar - E minor - 96 BPM" },
    KeyTempoCase { "Full mix", 2, false, 0.2f, 0.4, "Full mix - 0 BPM" }));
} // namespace
