/*
 * Checks the equaliser through a host in both VST3 and LV2, with the plug-in loaded before each
 * test. The program test selects by name, lets audio and messages run, then compares the saved
 * state with a table of expected values. The SCAN test keeps a playback loop of its own: it sets
 * the command, plays silence until the command is taken, then loops a mix until proposals appear
 * on standard output. Only after the capture has ended are the heading and proposal lines checked.
 */
#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <unistd.h>

// What PELWYN EQ promises a host beyond its row of the conformance suite: exactly its 346
// parameters, three buses with the sidechain off, its sixteen programs with the values they hold
// read back from the state, and a SCAN asked for through the host that prints the summary and the
// EQ's proposals.
using namespace vh::hosttest;

namespace
{
class PelwynHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("PelwynEq", GetParam());
    }
};

TEST_P (PelwynHosted, ShowsExactlyIts346ParametersAndThreeBuses)
{
    expectDeclaredParameters (*plugin, 346, { "Input", "Output", "Mix", "Dynamic EQ On", "Band 1 Active", "Band 24 Freq",
                                              "Band 24 External Sidechain", "Auto Gain", "Linear Phase Resolution" },
                              label());
    const auto names = declaredParameterNames (*plugin);
    // Band 24 has to be the last one; this catches a band too many by name, not just by the total.
    EXPECT_EQ (std::count (names.begin(), names.end(), "Band 25 Active"), 0);
    EXPECT_EQ (plugin->getName(), "PELWYN EQ");

    // Stops the test here if the second input bus is absent, because the VST3 check below
    // dereferences it.
    ASSERT_EQ (plugin->getBusCount (true), 2) << formatName (GetParam());
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getNumberOfChannels(), 2);
    EXPECT_EQ (plugin->getBus (false, 0)->getNumberOfChannels(), 2);
    if (GetParam() == Format::vst3)
        EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
}

// Expected state after loading one program. bandsInUse counts the switched-on bands among all 24;
// the other numbers are the raw values of band 1 and the output gain.
struct ProgramFacts
{
    const char* name;
    int bandsInUse;
    float band1Type, band1Freq, outGain;
};

TEST_P (PelwynHosted, EveryProgramGivesItsValues)
{
    // Band 1 is compared even where it is off: "Default" uses no band but must still hold type 0
    // and 56 Hz. "Resonance Tamer (Auto)" is the one row with an output gain other than 0.
    const ProgramFacts programs[] = {
        { "Default", 0, 0, 56, 0 },
        { "Vocal - Clean & Present", 5, 3, 90, 0 },
        { "Vocal - De-Harsh (Dynamic)", 4, 3, 80, 0 },
        { "Podcast Voice", 5, 3, 90, 0 },
        { "Acoustic Guitar - Body Control", 4, 3, 80, 0 },
        { "Drum Bus - Punch", 4, 3, 30, 0 },
        { "Bass - Duck the Kick (Sidechain)", 3, 3, 28, 0 },
        { "Mix Bus - Gentle Tilt", 4, 3, 20, 0 },
        { "Master - Air & Weight", 4, 3, 18, 0 },
        { "Mid/Side - Mono Lows, Wide Top", 3, 3, 120, 0 },
        { "Resonance Tamer (Auto)", 4, 0, 300, 1 },
        { "Reggaeton Vocal - Bright & Forward", 5, 3, 100, 0 },
        { "Trap Vocal - Crisp", 5, 3, 110, 0 },
        { "Pop Vocal - Airy", 5, 3, 90, 0 },
        { "R&B Vocal - Warm & Smooth", 5, 3, 80, 0 },
        { "Rock Guitars - Cut Through", 4, 3, 100, 0 },
    };
    ASSERT_EQ (plugin->getNumPrograms(), 16);
    if (GetParam() == Format::vst3)   // LV2 hosts list presets in an order of their own
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (plugin->getProgramName (i), programs[i].name);

    // Looks programs up by name, since a row's position in the table is not its index in every
    // format. A missing name gives -1, which the assertions reject before it can reach
    // setCurrentProgram.
    const auto indexOf = [this] (const char* name) {
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
                return i;
        return -1;
    };
    const int tamer = indexOf ("Resonance Tamer (Auto)");
    ASSERT_GE (tamer, 0);
    plugin->prepareToPlay (48000.0, 512);
    for (const auto& program : programs)
    {
        const int index = indexOf (program.name);
        ASSERT_GE (index, 0) << formatName (GetParam()) << " lacks " << program.name;
        // Each program is loaded right after "Resonance Tamer (Auto)": the others return out_gain to 0.
        plugin->setCurrentProgram (tamer);
        plugin->setCurrentProgram (index);
        // Alternates audio blocks with message handling, so that a program change can pass through
        // both threads before the state is read.
        for (int k = 0; k < 3; ++k)
        {
            runThrough (*plugin, rampSignal (2, 512), 512);
            pumpMessages (10);
        }
        auto v = stateValues (*plugin);
        int inUse = 0;
        // Switches are held as floats, so anything above 0.5 counts as on.
        for (int band = 1; band <= 24; ++band)
            inUse += v["eq_b" + juce::String (band) + "_use"] > 0.5f ? 1 : 0;
        EXPECT_EQ (inUse, program.bandsInUse) << formatName (GetParam()) << " " << program.name;
        EXPECT_NEAR (v["eq_b1_type"], program.band1Type, 1e-3f) << program.name;
        EXPECT_NEAR (v["eq_b1_freq"], program.band1Freq, 0.05f) << program.name;
        EXPECT_NEAR (v["out_gain"], program.outGain, 1e-3f) << program.name;
        // Two programs rest on settings the table has no column for, so their sidechain, threshold
        // and placement values are checked separately.
        if (juce::String (program.name) == "Bass - Duck the Kick (Sidechain)")
        {
            EXPECT_NEAR (v["eq_b2_sc"], 1.0f, 1e-3f);
            EXPECT_NEAR (v["eq_b2_auto"], 0.0f, 1e-3f);
            EXPECT_NEAR (v["eq_b2_thr"], -30.0f, 1e-3f);
        }
        if (juce::String (program.name) == "Mid/Side - Mono Lows, Wide Top")
        {
            EXPECT_NEAR (v["eq_b1_place"], 4.0f, 1e-3f);
            EXPECT_NEAR (v["eq_b3_place"], 3.0f, 1e-3f);
        }
    }
    plugin->releaseResources();
}

TEST_P (PelwynHosted, AScanThroughTheHostPrintsTheSummaryAndTheEqProposals)
{
    constexpr double sr = 48000.0;
    constexpr int block = 512;
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    // Stays set until unsetenv below. An ASSERT in between would return early and leave it set for
    // later tests in the same process.
    setenv ("VH_VERBOSE", "2", 1);
    std::string printed;
    {
        // The inner block limits the capture: the text has to be copied out before it closes, and
        // the expectations print after it.
        StdoutCapture capture;
        // processBlock works in place, so the buffer needs room for the larger side. The take goes
        // to channels 0 and 1; any further ones stay silent.
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        // Plays whole blocks, rounding the length up, and wraps around the take. An empty take
        // means silence and is tested first, which also avoids a modulo by zero. The buffer is
        // refilled each time because processing overwrites it.
        auto play = [&] (const std::vector<float>& take, std::size_t from, int samples) {
            for (int done = 0; done < samples; done += block)
            {
                buffer.clear();
                for (int i = 0; i < block; ++i)
                {
                    const std::size_t at = from + (std::size_t) (done + i);
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, take.empty() ? 0.0f : take[at % take.size()]);
                }
                plugin->processBlock (buffer, midi);
            }
        };

        // The command reaches the processor with the next block; its message thread then starts
        // the SCAN and sets the parameter back to "Idle".
        scan->setValueNotifyingHost (0.5f);   // "Listen"
        const std::vector<float> none;
        const auto asked = juce::Time::getMillisecondCounter();
        // Silence is enough here, as the blocks only have to carry the command. The wait ends once
        // the value is back near 0, or after ten seconds.
        while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 10000)
        {
            play (none, 0, block);
            pumpMessages (5);
        }

        const auto take = vh::fixtures::gMinorFullMix (4.0, sr);
        const auto started = juce::Time::getMillisecondCounter();
        // Each pass plays 16 blocks, 8192 samples or about 0.17 s of audio. The position wraps by
        // the same modulo as the playback, so the loop has no jump at its seam. Two minutes is the
        // limit if no proposal is printed.
        for (std::size_t at = 0; printed.find ("    eq_") == std::string::npos
                                 && juce::Time::getMillisecondCounter() - started < 120000;
             at = (at + (std::size_t) (16 * block)) % take.size())
        {
            play (take, at, 16 * block);
            pumpMessages (5);
            printed = capture.text();
        }
        // The loop stops at the first EQ line it sees; handling messages once more and reading
        // again picks up lines printed after it.
        pumpMessages (100);
        printed = capture.text();
    }
    unsetenv ("VH_VERBOSE");
    plugin->releaseResources();

    const auto report = juce::String (printed);
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    // The whole heading must match, for example "SCAN[PELWYN] Full mix - tilt -4.5 dB/oct - 3
    // resonances (" and whatever follows. The part after the tilt is optional and is either the
    // reference note or the resonance count, not both.
    const std::regex summary (R"(SCAN\[PELWYN\] (Vocal|Drums|Bass|Guitar|Synth|Keys|Full mix|Audio) - tilt -?[0-9]+\.[0-9] dB/oct( - matched to reference| - [0-9]+ resonances)? \(.*)");
    EXPECT_TRUE (std::regex_match (head.toStdString(), summary)) << formatName (GetParam()) << ": " << head << "\n" << printed;
    EXPECT_TRUE (report.contains ("    eq_b1_")) << formatName (GetParam()) << "\n" << printed;
    EXPECT_TRUE (report.contains ("    [features] source=")) << printed;
}

INSTANTIATE_TEST_SUITE_P (Formats, PelwynHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
