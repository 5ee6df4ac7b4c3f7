/*
 * These tests load the plug-in as a host would, once per format, and judge it by what comes back:
 * state values, reported latency, processed audio and printed text. The fixture loads a fresh
 * instance for each test and releases it afterwards, while the tests prepare it before sending
 * audio. Most steps alternate audio blocks with message pumping, because a changed parameter or
 * program takes effect through both. Pitch is checked by playing a continuous sine and measuring
 * the end of the output, once the correction has had time to settle.
 */
#include "tests/host/HostTestUtil.h"
#include "tests/unit/MusicFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

// What CALDRIN Tune promises a host beyond its row of the conformance suite: its 30 parameters,
// its sixteen programs read back from the state, the latency of each mode, MIDI notes that steer
// the correction (also while the host bypasses it), and a SCAN of a sung line through the host.
using namespace vh::hosttest;

namespace
{
constexpr double sr = 48000.0;
constexpr int block = 512;

// Frequency from the rising zero crossings of x[from .. from + n).
double measureHz (const juce::AudioBuffer<float>& b, int from, int n)
{
    const float* x = b.getReadPointer (0);
    // Clamping keeps the window inside the buffer, so a start before zero or a length past the end
    // shortens the measurement instead of reading out of bounds.
    from = juce::jlimit (0, b.getNumSamples(), from);
    n = juce::jmin (n, b.getNumSamples() - from);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < from + n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation places the crossing between two samples: -0.1 followed by 0.3
            // gives 0.25, a quarter sample after i - 1. The divisor can't be zero, since the first
            // value is negative and the second is not.
            const double at = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // N crossings span N - 1 periods: three crossings over 436.36 samples give 48000 * 2 / 436.36,
    // about 220 Hz. With fewer than two there is no period to measure, and the 0 returned fails
    // the callers' tolerance.
    return crossings < 2 ? 0.0 : sr * (crossings - 1) / (last - first);
}

class CaldrinHosted : public HostedProduct<>
{
protected:
    void SetUp() override
    {
        load ("CaldrinTune", GetParam(), sr, block);
    }

    void TearDown() override
    {
        // The pointer is still null if loading failed, and TearDown runs even then.
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void select (const juce::String& name)
    {
        plugin->setCurrentProgram (programIndex (*plugin, name));
        for (int k = 0; k < 4; ++k)
        {
            runThrough (*plugin, rampSignal (2, block), block);
            pumpMessages (20);
        }
    }

    int settledLatency (int expected = -1) { return latencyOnceSettled (*plugin, expected, block); }

    // A 220 Hz sine through the plug-in for `seconds`, with `midi` in the first block only.
    juce::AudioBuffer<float> playTone (double seconds, const juce::MidiBuffer& firstMidi)
    {
        // processBlock works in place, so the one buffer needs room for whichever side has more
        // channels.
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        // Rounds down to whole blocks: 2 s is 187.5 blocks, so 187 are played and 95744 samples
        // returned.
        const int blocks = (int) (seconds * sr / block);
        juce::AudioBuffer<float> out (1, blocks * block), buffer (channels, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i)
            {
                const float v = 0.4f * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sr;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            juce::MidiBuffer midi;
            // Later blocks get an empty buffer and no note-off is sent, so a note given here stays
            // held for the rest of the take.
            if (b == 0)
                midi = firstMidi;
            plugin->processBlock (buffer, midi);
            out.copyFrom (0, b * block, buffer, 0, 0, block);
        }
        return out;
    }

    void setPlain (const juce::String& name, float normalised)
    {
        // The value is the host's 0..1 position, not the parameter's own unit. A failed ASSERT
        // leaves only this helper, and the calling test carries on.
        auto* p = findParam (*plugin, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (normalised);
    }

    // Radians, kept between playTone calls so that a second take continues the sine without a
    // jump.
    double phase = 0.0;
};

TEST_P (CaldrinHosted, ShowsExactlyItsThirtyParametersAndTakesMidi)
{
    EXPECT_EQ (plugin->getName(), "CALDRIN Tune");
    EXPECT_TRUE (plugin->acceptsMidi());
    expectDeclaredParameters (*plugin, 30, { "Pitch On", "Key", "Scale", "Note C", "Note B", "Retune Speed", "Humanize", "Flex",
                                             "Natural Vibrato", "Transpose", "Input Type", "Mode", "Formant", "MIDI Notes" },
                              label());
}

TEST_P (CaldrinHosted, SixteenProgramsGiveTheirValuesAndLiveStageShortensTheLatency)
{
    ASSERT_EQ (plugin->getNumPrograms(), 16);
    plugin->prepareToPlay (sr, block);
    EXPECT_EQ (settledLatency (936), 936) << formatName (GetParam());

    select ("Flamenco Phrygian");
    auto v = stateValues (*plugin);
    EXPECT_EQ (v["tune_scale"], 7.0f);
    EXPECT_NEAR (v["tune_retune"], 30.0f, 1e-3f);

    // Selected only to disturb the state: the values read after the next program must not depend
    // on what this one left behind.
    select ("Octave Down Double");
    select ("Natural Pop");
    v = stateValues (*plugin);
    const std::pair<const char*, float> natural[] = { { "tune_transpose", 0 }, { "tune_mix", 100 }, { "out_gain", 0 },
                                                      { "tune_retune", 45 }, { "tune_humanize", 40 }, { "tune_midi", 1 } };
    for (const auto& [id, value] : natural)
        EXPECT_NEAR (v[id], value, 1e-3f) << formatName (GetParam()) << " " << id;

    select ("Live Stage");
    EXPECT_EQ (stateValues (*plugin)["tune_mode"], 1.0f);
    // At 48 kHz the drop from 936 to 514 samples is from 19.5 ms to about 10.7 ms.
    EXPECT_EQ (settledLatency (514), 514) << formatName (GetParam());
}

TEST_P (CaldrinHosted, AHeldNoteAsPlayedTunesA220HzToneToMiddleC)
{
    plugin->prepareToPlay (sr, block);
    setPlain ("MIDI Notes", 1.0f);   // "As Played"
    settledLatency();
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    const auto out = playTone (2.0, noteOn);
    // Only the last half second is measured, which leaves about 1.5 s for the note to arrive and
    // the pitch to settle.
    const double hz = measureHz (out, out.getNumSamples() - 24000, 24000);
    // The error is in cents: an uncorrected 220 Hz would read -300, while the 5 allowed is about
    // 0.76 Hz around middle C.
    EXPECT_NEAR (1200.0 * std::log2 (hz / 261.63), 0.0, 5.0) << formatName (GetParam()) << " " << hz << " Hz";
}

TEST_P (CaldrinHosted, ANoteThatArrivesWhileBypassedStillSteersTheCorrection)
{
    plugin->prepareToPlay (sr, block);
    setPlain ("MIDI Notes", 1.0f);   // "As Played"
    auto* bypass = plugin->getBypassParameter();
    // Where the host exposes no bypass parameter of its own, one is looked up by name.
    if (bypass == nullptr)
        for (auto* p : plugin->getParameters())
            if (p->getName (128).containsIgnoreCase ("bypass"))
                bypass = p;
    ASSERT_NE (bypass, nullptr) << formatName (GetParam());
    settledLatency();

    bypass->setValueNotifyingHost (1.0f);
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    const auto bypassed = playTone (0.5, noteOn);
    EXPECT_NEAR (measureHz (bypassed, bypassed.getNumSamples() - 8000, 8000), 220.0, 1.0) << "bypassed audio passes untouched";

    bypass->setValueNotifyingHost (0.0f);
    // No MIDI is passed here, so only the note delivered during bypass can pull the tone to middle
    // C.
    const auto out = playTone (2.0, {});
    const double hz = measureHz (out, out.getNumSamples() - 24000, 24000);
    EXPECT_NEAR (1200.0 * std::log2 (hz / 261.63), 0.0, 5.0) << formatName (GetParam()) << " " << hz << " Hz";
}

TEST_P (CaldrinHosted, AScanOfASungLinePrintsTheSummaryAndThePitchProposals)
{
    plugin->prepareToPlay (sr, block);
    auto* scan = findParam (*plugin, "Scan");
    ASSERT_NE (scan, nullptr);

    // A sung-like line in A minor: harmonic tones a few cents off pitch, with gaps between notes.
    std::vector<float> take = vh::fixtures::silence (8.0, sr);
    const int notes[] = { 57, 60, 64, 62, 60, 59, 57, 64, 65, 64, 62, 60 };
    // Notes start every 0.65 s and last 0.55 s, leaving 0.1 s gaps; the last ends at 7.75 s,
    // inside the 8 s take. The detuning cycles through -18, 0 and +18 cents.
    for (int i = 0; i < 12; ++i)
        vh::fixtures::addTone (take, 0.05 + i * 0.65, 0.55, notes[i], sr, 0.3f, 6, (i % 3 - 1) * 18.0);

    setenv ("VH_VERBOSE", "2", 1);
    std::string printed;
    {
        StdoutCapture capture;
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        std::size_t at = 0;
        // The position advances during silence too, so the take starts wherever the waiting left
        // it, and it wraps round for as long as the SCAN needs.
        auto play = [&] (bool silent)
        {
            buffer.clear();
            for (int i = 0; i < block; ++i, ++at)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, silent ? 0.0f : take[at % take.size()]);
            plugin->processBlock (buffer, midi);
        };

        // The command reaches the processor with the next block; the plug-in then sets it back to Idle.
        scan->setValueNotifyingHost (0.5f);   // "Listen"
        const auto asked = juce::Time::getMillisecondCounter();
        while (scan->getValue() > 0.01f && juce::Time::getMillisecondCounter() - asked < 10000)
        {
            play (true);
            pumpMessages (5);
        }
        const auto started = juce::Time::getMillisecondCounter();
        // Each pass feeds 16 blocks, about 171 ms of audio, before pumping messages. The limit is
        // in real time, so a SCAN that never reports ends in failed checks below, not a hang.
        while (printed.find ("tune_retune = ") == std::string::npos && juce::Time::getMillisecondCounter() - started < 120000)
        {
            for (int k = 0; k < 16; ++k)
                play (false);
            pumpMessages (5);
            printed = capture.text();
        }
        // The awaited text is not the last line checked, so the rest of the report gets time to
        // print before the final read.
        pumpMessages (100);
        printed = capture.text();
    }
    unsetenv ("VH_VERBOSE");

    const auto report = juce::String (printed);
    const auto head = report.fromFirstOccurrenceOf ("SCAN[", true, false).upToFirstOccurrenceOf ("\n", false, false);
    // Key and tempo are both optional: "Vocal - A minor - 92 BPM (" and plain "Vocal (" each
    // match.
    const std::regex summary (R"(SCAN\[CALDRIN\] Vocal( - [A-G]#? [a-z ]+)?( - [0-9]+ BPM)? \(.*)");
    EXPECT_TRUE (std::regex_match (head.toStdString(), summary)) << formatName (GetParam()) << ": " << head << "\n" << printed;
    for (const char* line : { "    [features] source=", "    tune_key = ", "    tune_scale = ", "    tune_retune = ", "    tune_humanize = " })
        EXPECT_TRUE (report.contains (line)) << formatName (GetParam()) << " lacks " << line << "\n" << printed;
}

INSTANTIATE_TEST_SUITE_P (Formats, CaldrinHosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
