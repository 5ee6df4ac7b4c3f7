#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <unistd.h>

// What the two optical products promise a host beyond the conformance suite's rows: exactly 15
// parameters with the flavour's names, their program checks read back from the plug-in, and a
// SCAN of a drum loop through the host with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
struct OptoProduct
{
    const char* target;
    bool iron;
};

struct OptoCase
{
    OptoProduct product;
    Format format;
};

std::vector<OptoCase> allCases()
{
    std::vector<OptoCase> cases;
    for (auto product : { OptoProduct { "Tl3aOptoComp", true }, OptoProduct { "Tl2aOptoComp", false } })
        for (auto f : { Format::vst3, Format::lv2 })
            cases.push_back ({ product, f });
    return cases;
}

class OptoProductHosted : public HostedProduct<OptoCase>
{
protected:
    void SetUp() override
    {
        load (GetParam().product.target, GetParam().format);
    }

    bool iron() const { return GetParam().product.iron; }
    std::vector<juce::AudioProcessorParameter*> declared() const { return declaredParameters (*plugin); }

    void selectProgram (const juce::String& name)
    {
        int index = -1;
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
                index = i;
        ASSERT_GE (index, 0) << label() << " has no program " << name;
        plugin->setCurrentProgram (index);
        for (int i = 0; i < 4; ++i)
        {
            runThrough (*plugin, rampSignal (2, 512), 512);
            pumpMessages();
        }
    }
};

TEST_P (OptoProductHosted, FifteenParametersNamedAfterTheFlavour)
{
    const auto params = declared();
    EXPECT_EQ (params.size(), 15u) << label();
    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (128));
    for (const char* name : { "Input", "Output", "Mix", "Peak Reduction", "Gain", "Mode", "Emphasis", "Memory",
                              "Stereo Link", "External SC", "Meter" })
        EXPECT_TRUE (names.contains (name)) << label() << " lacks " << name;
    EXPECT_TRUE (names.contains (iron() ? "Amplifier On" : "Leveler On")) << label();
    EXPECT_TRUE (names.contains (iron() ? "Iron" : "Tube")) << label();
    EXPECT_FALSE (names.contains (iron() ? "Tube" : "Iron")) << label();

    for (auto* p : params)
        if (p->getName (128) == "Emphasis")
            EXPECT_NEAR (p->getText (p->getDefaultValue(), 64).getFloatValue(), iron() ? 20.0f : 0.0f, 0.05f) << label();

    plugin->prepareToPlay (48000.0, 512);
    runThrough (*plugin, rampSignal (2, 1024), 512);
    pumpMessages();
    EXPECT_EQ (plugin->getLatencySamples(), 32) << label();
}

// The product's own program check: a program loaded over another leaves what it does not list
// at the defaults, not at the earlier program's values.
TEST_P (OptoProductHosted, ProgramsLoadedOverEachOtherKeepTheirDefaults)
{
    ASSERT_EQ (plugin->getNumPrograms(), iron() ? 16 : 13) << label();
    plugin->prepareToPlay (48000.0, 512);
    if (iron())
    {
        selectProgram ("Vocal - Upfront");
        EXPECT_NEAR (heldValues()["opto_emph"], 30.0f, 1.0e-3f);
        selectProgram ("Iron Drive");
        auto held = heldValues();
        EXPECT_NEAR (held["opto_color"], 95.0f, 1.0e-3f) << label();
        EXPECT_NEAR (held["opto_emph"], 20.0f, 1.0e-3f) << label();
        EXPECT_NEAR (held["opto_memory"], 50.0f, 1.0e-3f) << label();
        selectProgram ("Snare - Snap");
        EXPECT_NEAR (heldValues()["opto_mode"], 1.0f, 1.0e-3f) << label();
    }
    else
    {
        selectProgram ("Rock Vocal - Grab");
        EXPECT_NEAR (heldValues()["opto_mode"], 1.0f, 1.0e-3f);
        selectProgram ("Hot Tube");
        auto held = heldValues();
        EXPECT_NEAR (held["opto_color"], 90.0f, 1.0e-3f) << label();
        EXPECT_NEAR (held["opto_mode"], 0.0f, 1.0e-3f) << label();
        EXPECT_NEAR (held["opto_emph"], 0.0f, 1.0e-3f) << label();
        EXPECT_NEAR (held["opto_memory"], 50.0f, 1.0e-3f) << label();
        selectProgram ("Rap Vocal - Tight");
        EXPECT_NEAR (heldValues()["opto_mode"], 1.0f, 1.0e-3f) << label();
    }
}

// A drum loop, SCANned through the host's "Scan" parameter: the report lists the module's five
// proposals in their order, a TL-3A memory rule changes the memory in place and adds its note
// (TL-2A leaves the module's value), and the summary is the loudness line, bright only on TL-3A.
TEST_P (OptoProductHosted, ScanOfADrumLoopReportsProposalsRuleAndSummary)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    const auto take = vh::fixtures::drumLoop (120.0, 8.0, sr);
    // "Listen"; the loop plays on until the report is out: SCAN counts only the chunks that are
    // not silent, and the gaps between hits are.
    const auto printed = runHostScan (*plugin, *scan, { 0.5f, playOnMainInput (take), " s analysed)", 60000 }, block);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;

    // The loop reads as a busy full mix or as drums; either way one of TL-3A's memory rules applies.
    const auto features = report.fromFirstOccurrenceOf ("[features] source=", false, false);
    const auto source = features.upToFirstOccurrenceOf (" voiced=", false, false);
    const float onsets = features.fromFirstOccurrenceOf (" onsets=", false, false).getFloatValue();
    const bool busyMix = source == "Full mix" && onsets > 3.0f;
    ASSERT_TRUE (busyMix || source == "Drums") << label() << " heard " << source << " at " << onsets << " onsets/s";

    const std::string head = lines[0].toStdString();
    const std::regex summary (std::string (iron() ? R"(^SCAN\[TL-3A\] )" : R"(^SCAN\[TL-2A\] )") + source.toStdString()
                              + R"( - -?\d+\.\d LUFS - -?\d+ LU of movement)" + (iron() ? "( - bright)?" : "")
                              + R"( \(.* s analysed\)$)");
    EXPECT_TRUE (std::regex_match (head, summary)) << label() << ": " << head;

    juce::StringArray ids;
    std::map<juce::String, float> values;
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" = ", false, false);
            ids.add (id);
            values[id] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
        }
    EXPECT_EQ (ids, juce::StringArray ("opto_peak", "opto_gain", "opto_mode", "opto_emph", "opto_memory")) << report;
    const float ruled = busyMix ? 35.0f : 30.0f;
    EXPECT_FLOAT_EQ (values["opto_memory"], iron() ? ruled : 50.0f) << label();
    const juce::String ruleNote = busyMix ? "\n  - Memory 35 % - recovers with the groove instead of holding the whole mix down"
                                          : "\n  - Memory 30 % - the cell lets go between hits";
    EXPECT_EQ (report.contains (ruleNote), iron()) << report;
    EXPECT_EQ (report.contains ("\n  - Memory "), iron()) << report;   // TL-2A has no rule of its own
    EXPECT_TRUE (report.contains ("\n  - Peak Reduction ")) << report;
}

INSTANTIATE_TEST_SUITE_P (Products, OptoProductHosted, ::testing::ValuesIn (allCases()),
                          [] (const auto& info)
                          {
                              return std::string (info.param.product.target) + "_" + formatName (info.param.format);
                          });
} // namespace
