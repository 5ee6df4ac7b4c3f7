#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <map>
#include <regex>
#include <vector>

// What SARVEN Master promises a host beyond the conformance suite's rows: two buses and no
// sidechain, exactly 187 parameters with the six module switches in chain order, its eleven
// programs read back from the state it hands the host, and a SCAN of a stereo full mix through the
// host's "Scan" parameter with VH_VERBOSE=2.
using namespace vh::hosttest;

namespace
{
class SarvenHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("SarvenMaster", GetParam());
    }
};

TEST_P (SarvenHosted, TwoBusesAndOneHundredAndEightySevenParameters)
{
    ASSERT_EQ (plugin->getBusCount (true), 1) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1) << label();
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_FALSE (plugin->acceptsMidi()) << label();
    EXPECT_EQ (plugin->getName(), "SARVEN Master");

    const auto names = declaredParameterNames (*plugin);
    EXPECT_EQ (names.size(), 187u) << label();
    juce::StringArray switches;
    for (const auto& name : names)
        if (name.endsWith (" On"))
            switches.add (name);
    juce::StringArray chain ({ "EQ On", "Resonance On", "Multiband On", "Color On", "Width On", "Maximizer On" });
    if (GetParam() == Format::lv2)   // LV2 hosts list parameters their own way
    {
        switches.sort (false);
        chain.sort (false);
    }
    EXPECT_EQ (switches, chain) << label() << ": " << switches.joinIntoString (", ");
}

const std::vector<ProgramPairs>& programs()
{
    static const std::vector<ProgramPairs> table {
        { "Default", {} },
        { "Streaming -14 LUFS", { { "max_target", 0 }, { "max_style", 0 }, { "max_ceiling", -1 }, { "max_autotgt", 1 } } },
        { "Club Loud -9", { { "max_target", 2 }, { "max_style", 2 }, { "max_ceiling", -1 }, { "img_mono", 1 }, { "max_autotgt", 1 } } },
        { "Reggaeton / Trap Master", { { "max_target", 3 }, { "max_style", 1 }, { "img_mono", 1 }, { "img_monof", 130 }, { "img_whi", 115 },
              { "max_autotgt", 1 } } },
        { "Warm Tape Master", { { "tape_on", 1 }, { "tape_drive", 6 }, { "max_style", 3 } } },
        { "Clean & Open", { { "tape_on", 0 }, { "res_on", 1 }, { "img_whi", 125 }, { "max_style", 0 } } },
        { "Apple Music -16", { { "max_target", 1 }, { "max_style", 5 }, { "max_autotgt", 1 } } },
        { "Safe (CD 16-bit)", { { "max_style", 5 }, { "max_dither", 4 } } },
        { "Pop Master - Polished", { { "max_target", 0 }, { "max_style", 1 }, { "max_autotgt", 1 }, { "img_on", 1 }, { "img_whi", 110 } } },
        { "R&B Master - Smooth", { { "max_target", 0 }, { "max_style", 0 }, { "max_autotgt", 1 }, { "tape_on", 1 }, { "tape_drive", 3 } } },
        { "Rock Master - Dense", { { "max_target", 2 }, { "max_style", 2 }, { "max_autotgt", 1 } } },
    };
    return table;
}

// Each program selected through the host: the state holds its pairs and, for the rest, what a
// fresh instance holds. "Default" after "Clean & Open" switches the resonance stage off again,
// and "Warm Tape Master" after "Club Loud -9" is back at the default target.
TEST_P (SarvenHosted, ElevenProgramsReadBackFromTheState)
{
    size_t pairs = 0;
    for (const auto& program : programs())
        pairs += program.pairs.size();
    EXPECT_EQ (pairs, 40u);
    expectProgramsReadBack (*plugin, loadedFormat, programs(), { 5, 0, 2, 4 }, label());
}

// "Apply" through the host's "Scan" parameter while a stereo full mix plays: the head line holds
// the product's summary, every module of the chain proposes, in chain order (the maximizer's
// last; the product's res_on, when the mix calls for it, after them), and "Apply" sets them all.
TEST_P (SarvenHosted, ScanOfAFullMixPrintsEveryModulesProposalsInChainOrder)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr) << label();

    // The right channel lags a little and carries less of the mix: a stereo image, mostly centred.
    const auto take = vh::fixtures::gMinorFullMix (8.0, sr);
    HostScan how;
    how.fill = [&take] (juce::AudioBuffer<float>& buffer, size_t at)
    {
        const size_t n = take.size();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const size_t k = (at + (size_t) i) % n;
            buffer.setSample (0, i, take[k]);
            buffer.setSample (1, i, 0.8f * take[k] + 0.2f * take[(k + n - 29) % n]);
        }
    };
    juce::String preset;
    std::map<juce::String, float> held;
    how.settled = [&]
    {
        held = heldValues (&preset);
        return preset.startsWith ("SCAN: ");
    };
    const auto printed = runHostScan (*plugin, *scan, how, block);
    plugin->releaseResources();

    const juce::String report = juce::String (printed).fromFirstOccurrenceOf ("SCAN[", true, false);
    juce::StringArray lines;
    lines.addLines (report);
    ASSERT_FALSE (lines.isEmpty()) << label() << "\n" << printed;

    const std::string head = lines[0].toStdString();
    const std::regex summaryForm (R"(^SCAN\[SARVEN\] (Master - (-?\d+\.\d) LUFS in - (-?\d+\.\d) dBTP) \(.* s analysed\)$)");
    std::smatch m;
    ASSERT_TRUE (std::regex_match (head, m, summaryForm)) << label() << ": " << head;
    const double lufs = std::stod (m[2].str()), truePeak = std::stod (m[3].str());
    EXPECT_TRUE (lufs > -40.0 && lufs < 0.0) << head;
    EXPECT_TRUE (truePeak > -20.0 && truePeak < 3.0) << head;
    EXPECT_GT (truePeak, lufs) << head;
    EXPECT_EQ (preset, "SCAN: " + juce::String (m[1].str())) << label();

    const auto proposals = proposalsIn (lines);
    const auto& ids = proposals.ids;
    auto values = proposals.values;
    const juce::StringArray order ({ "eq", "res", "mb", "tape", "img", "max" });
    juce::StringArray modules;   // the module of each proposal line, runs collapsed
    for (int i = 0; i < ids.size(); ++i)
    {
        if (ids[i] == "res_on")
        {
            EXPECT_EQ (i, ids.size() - 1) << report;
            continue;
        }
        const auto prefix = ids[i].upToFirstOccurrenceOf ("_", false, false);
        if (modules.isEmpty() || modules[modules.size() - 1] != prefix)
            modules.add (prefix);
    }
    EXPECT_EQ (modules, order) << report;
    EXPECT_FALSE (ids.contains ("tape_on")) << report;
    for (const auto& [id, value] : values)
    {
        ASSERT_EQ (held.count (id), 1u) << label() << " proposes an unknown parameter " << id;
        EXPECT_NEAR (held.at (id), value, 1.0e-3f + std::abs (value) * 1.0e-4f) << label() << ": Apply did not set " << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SarvenHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
