#include "scan/LevelCrestSummary.h"
#include <gtest/gtest.h>

// The compressors' summary line, in both of its forms: the sample peak ("peaks ... dBFS") and the
// integrated loudness ("... LUFS").
namespace
{
struct SummaryCase
{
    int source;
    float peak, lufs, crest;
    double tempo;
    const char* peakForm;
    const char* loudnessForm;
};

class LevelCrestSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P (LevelCrestSummary, Text)
{
    const auto& c = GetParam();
    vh::ScanAnalysis a;
    a.valid = true;
    a.sourceClass = vh::SourceClass::Value (c.source);
    a.peakDb = c.peak;
    a.integratedLufs = c.lufs;
    a.crestDb = c.crest;
    a.tempo = c.tempo;
    EXPECT_EQ (vh::levelCrestSummary (a, "peaks ", a.peakDb, " dBFS"), juce::String (c.peakForm));
    EXPECT_EQ (vh::levelCrestSummary (a, "", a.integratedLufs, " LUFS"), juce::String (c.loudnessForm));
}

// One decimal as the nearest tenth of the stored value ("-0.0" kept), crest and tempo halves to
// even, the tempo only strictly above 40 BPM.
INSTANTIATE_TEST_SUITE_P (Table, LevelCrestSummary, ::testing::Values (
    SummaryCase { 2, -3.24f, -14.23f, 14.2f, 128.0, "Drums - peaks -3.2 dBFS - crest 14 dB - 128 BPM",
                  "Drums - -14.2 LUFS - crest 14 dB - 128 BPM" },
    SummaryCase { 7, -1.0f, -9.8f, 8.5f, 40.0, "Full mix - peaks -1.0 dBFS - crest 8 dB",
                  "Full mix - -9.8 LUFS - crest 8 dB" },
    SummaryCase { 7, -1.0f, -9.8f, 9.5f, 40.3, "Full mix - peaks -1.0 dBFS - crest 10 dB - 40 BPM",
                  "Full mix - -9.8 LUFS - crest 10 dB - 40 BPM" },
    SummaryCase { 3, -0.04f, -0.04f, 12.5f, 0.0, "Bass - peaks -0.0 dBFS - crest 12 dB", "Bass - -0.0 LUFS - crest 12 dB" },
    SummaryCase { 1, -12.0f, -14.0f, 13.5f, 121.5, "Vocal - peaks -12.0 dBFS - crest 14 dB - 122 BPM",
                  "Vocal - -14.0 LUFS - crest 14 dB - 122 BPM" },
    SummaryCase { 9, -6.25f, -23.25f, 0.4f, 0.0, "Audio - peaks -6.2 dBFS - crest 0 dB", "Audio - -23.2 LUFS - crest 0 dB" }));
} // namespace
