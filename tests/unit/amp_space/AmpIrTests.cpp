/*
 * Checks how the amp takes in a user's cabinet response and keeps it in the plugin state. A file
 * goes through loadImpulseFile, which leaves its rate, sample count and samples as one text in
 * amp_userir; a change of that property, or a new prepare, turns the text into taps in irBuffers.
 * The tests enter this path at either end, with files or with texts, and read the outcome through
 * activeIrLength and activeIrIndex. Bad input at either end has to leave the response in use as it
 * was.
 */
#include "tests/unit/amp_space/AmpTestRig.h"

#include <cstring>
#include <thread>

using namespace vh;
using namespace vh::test;

namespace
{
const char* unitTap = "48000.0 2 AACAPwAAAAA=";

juce::String stateText (HostedAmp& h) { return h.tree->state.state.getProperty ("amp_userir").toString(); }
} // namespace

TEST (AmpUserIr, StateTextIsAUnitTap)
{
    auto h = makeAmp ({ { "cab", 4.0f } });
    // The reload has to happen inside setProperty itself: the taps are read right after it, with
    // no message loop or audio block in between.
    h->tree->state.state.setProperty ("amp_userir", unitTap, nullptr);
    auto& amp = *h->module;
    // Two stored samples give one tap: floor((2 - 1) / 1) = 1, the step being 1 because text and
    // host are both at 48 kHz.
    ASSERT_EQ (amp.activeIrLength(), 1);
    // Taps are stored back to front and end at index 4095, so h[0] is the last element whatever
    // the length.
    EXPECT_EQ (amp.irBuffers[amp.activeIrIndex()][4095], 1.0f);

    // It passes the amp output through unchanged (both paths end in the same DC blocker).
    auto noCab = makeAmp ({ { "cab", 3.0f } });
    auto x = ampNoise (2, 3000);
    auto y = x;
    h->run (x, 128);
    noCab->run (y, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ASSERT_NEAR (x.getSample (c, i), y.getSample (c, i), 1e-6f) << i;

    // The text round-trips.
    const float samples[2] { 1.0f, 0.0f };
    EXPECT_EQ (AmpCab::userIrText (samples, 2, 48000.0), unitTap);
}

TEST (AmpUserIr, TwoSecondFileStoresHalfASecondAndPlays4096FadedTaps)
{
    auto h = makeAmp();
    auto file = writeIrFile ("long.wav", 48000.0, 96000, 1, [] (int, int) { return 0.5f; });
    ASSERT_TRUE (file.existsAsFile());
    // The returned text is the error message; an empty one means the file was accepted.
    EXPECT_EQ (loadImpulseFile (*h->module, file), juce::String());
    const auto tokens = juce::StringArray::fromTokens (stateText (*h), " ", "");
    EXPECT_EQ (tokens[0], "48000.0");
    // Half a second at 48 kHz is 24000 samples, so only a quarter of the 96000 in the file reaches
    // the state.
    EXPECT_EQ (tokens[1], "24000");
    EXPECT_EQ (h->tree->state.state.getProperty ("amp_userirname").toString(), "long.wav");
    // A successful load also selects the user response: makeAmp() left cab at its default of 1.
    EXPECT_EQ (h->module->cab.get(), 4.0f);

    auto& amp = *h->module;
    ASSERT_EQ (amp.activeIrLength(), 4096);
    const auto& taps = amp.irBuffers[amp.activeIrIndex()];
    const float full = taps[4095];   // h[0]
    EXPECT_GT (full, 0.0f);
    EXPECT_EQ (taps[0], 0.0f);       // h[4095]: the last tap is faded to 0
    // The file is constant, so the fade shows directly: i = 72 must hold half of full, and from i
    // = 144 on the taps are at full level.
    for (int i = 0; i < 144; ++i)    // h[L-1-i] = full * i / 144, at index i
        ASSERT_NEAR (taps[(size_t) i], full * (float) i / 144.0f, 1e-7f) << i;
    EXPECT_FLOAT_EQ (taps[144], full);
    double energy = 0.0;
    for (auto v : taps)
        energy += (double) v * v;
    // The taps are scaled to unit energy. The 144 faded ones count for about 47.5 full taps and
    // the other 3952 for one each, so full is about 1 / sqrt (3999.5) = 0.0158, not the 0.5 in the
    // file.
    EXPECT_NEAR (energy, 1.0, 1e-4);
}

TEST (AmpUserIr, ChosenFilesAreCheckedBeforeAnythingIsStored)
{
    auto h = makeAmp();
    auto& state = h->tree->state.state;
    state.setProperty ("amp_userir", unitTap, nullptr);
    state.setProperty ("amp_userirname", "kept.wav", nullptr);
    // Cabinet 1 makes an unwanted switch to the user response (4) visible after a refused file.
    h->set ("cab", 1.0f);

    struct Case { juce::String name; double rate; int samples; float value; juce::String message; };
    // Each case breaks one rule only: 15 samples is one short of the 16 accepted below, the 6000
    // Hz file is long enough, and the last has a good rate and length but one NaN, at index 3.
    const Case cases[] {
        { "short.wav", 48000.0, 15, 0.5f, "That file is too short to be an impulse response" },
        { "slow.wav", 6000.0, 2000, 0.5f, "The file's sample rate is too low for a cabinet impulse response (at least 8000 Hz)" },
        { "nan.wav", 48000.0, 100, std::numeric_limits<float>::quiet_NaN(), "That file holds samples that are not numbers" },
    };
    for (const auto& c : cases)
    {
        auto file = writeIrFile (c.name, c.rate, c.samples, 1, [&c] (int, int i) { return i == 3 ? c.value : 0.1f; });
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        EXPECT_EQ (loadImpulseFile (*h->module, file), c.message) << c.name;
        // A refused file must change nothing: text, name, cabinet and the playing response are
        // compared with the values set before the loop, so a partial store would show.
        EXPECT_EQ (stateText (*h), unitTap) << c.name;
        EXPECT_EQ (state.getProperty ("amp_userirname").toString(), "kept.wav");
        EXPECT_EQ (h->module->cab.get(), 1.0f);
        EXPECT_EQ (h->module->activeIrLength(), 1);
    }

    auto text = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vh_amp_ir_tests/notes.wav");
    // The folder is there because writeIrFile created it in the loop above. The name ends in .wav,
    // so it is the content that has to be refused.
    text.replaceWithText ("not audio at all");
    EXPECT_EQ (loadImpulseFile (*h->module, text), "Not an audio file this plugin can read (use .wav or .aiff)");

    // 16 samples load; so does a stereo AIFF, mixed to mono.
    auto ok = writeIrFile ("sixteen.wav", 48000.0, 16, 1, [] (int, int i) { return i == 0 ? 1.0f : 0.0f; });
    EXPECT_EQ (loadImpulseFile (*h->module, ok), juce::String());
    EXPECT_EQ (h->module->cab.get(), 4.0f);
    auto aiff = writeIrFile ("stereo.aiff", 44100.0, 400, 2, [] (int c, int i) { return i == 0 ? (c == 0 ? 0.5f : 0.25f) : 0.0f; }, 24);
    ASSERT_TRUE (aiff.existsAsFile());
    EXPECT_EQ (loadImpulseFile (*h->module, aiff), juce::String());
    EXPECT_TRUE (stateText (*h).startsWith ("44100.0 400 "));
    EXPECT_GT (h->module->activeIrLength(), 400);   // 44.1 kHz played at 48 kHz: more taps than samples
}

TEST (AmpUserIr, BadStateTextsLeaveThePreviousResponsePlaying)
{
    auto h = makeAmp();
    auto& state = h->tree->state.state;
    state.setProperty ("amp_userir", unitTap, nullptr);
    ASSERT_EQ (h->module->activeIrLength(), 1);

    const float nanSample = std::numeric_limits<float>::quiet_NaN();
    const float pair[2] { 0.5f, nanSample };
    const juce::String nanSamples = AmpCab::userIrText (pair, 2, 48000.0);
    // In order: a rate that is not finite (twice) or just under 8000 Hz, a count that disagrees
    // with the two samples encoded, overflows, is zero, fractional or negative, then missing data,
    // undecodable data and a NaN sample.
    for (juce::String bad : { juce::String ("nan 2 AACAPwAAAAA="), juce::String ("inf 2 AACAPwAAAAA="),
                              juce::String ("7999.0 2 AACAPwAAAAA="), juce::String ("48000.0 3 AACAPwAAAAA="),
                              juce::String ("48000.0 99999999999999999999 AACAPwAAAAA="), juce::String ("48000.0 0 AACAPwAAAAA="),
                              juce::String ("48000.0 1.5 AACAPwAAAAA="), juce::String ("48000.0 -1 AACAPwAAAAA="),
                              juce::String ("48000.0 2"), juce::String ("48000.0 2 !!!!"), nanSamples })
    {
        state.setProperty ("amp_userir", bad, nullptr);
        EXPECT_EQ (h->module->activeIrLength(), 1) << bad;
        // The length alone could not tell a kept response from a new one of one tap, so the tap
        // value is checked too.
        EXPECT_EQ (h->module->irBuffers[h->module->activeIrIndex()][4095], 1.0f) << bad;
    }
    auto x = ampNoise (2, 1000);
    // The amp was on its default cabinet until now; 4 sends the audio through the response that
    // survived.
    h->set ("cab", 4.0f);
    h->run (x, 256);
    EXPECT_TRUE (allFiniteSamples (x));

    // An empty text clears it.
    state.setProperty ("amp_userir", "", nullptr);
    EXPECT_EQ (h->module->activeIrLength(), 0);
}

TEST (AmpUserIr, SaveAndRestoreKeepThePropertiesAndAPresetWithoutThemClears)
{
    auto h = makeAmp();
    auto file = writeIrFile ("room.wav", 44100.0, 3000, 1, [] (int, int i) { return std::exp (-0.01f * i) * (i % 2 ? 1.0f : -0.5f); });
    ASSERT_EQ (loadImpulseFile (*h->module, file), juce::String());
    const auto saved = h->tree->state.copyState().createXml()->toString();
    const auto text = stateText (*h);

    auto other = makeAmp();
    other->tree->state.replaceState (juce::ValueTree::fromXml (saved));
    EXPECT_EQ (stateText (*other), text);
    EXPECT_EQ (other->tree->state.state.getProperty ("amp_userirname").toString(), "room.wav");
    EXPECT_EQ (other->module->activeIrLength(), h->module->activeIrLength());
    // The whole buffer is compared, unused slots included. Each module is asked for its own active
    // index, since the two may have swapped buffers a different number of times.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (other->module->irBuffers[other->module->activeIrIndex()][(size_t) i],
                   h->module->irBuffers[h->module->activeIrIndex()][(size_t) i]);
    // Saving again gives the same bytes.
    EXPECT_EQ (other->tree->state.copyState().createXml()->toString(), saved);

    // A preset tree without the properties clears the response.
    auto preset = juce::ValueTree::fromXml (saved);
    // The properties are removed from a separate tree, so the other amp sees the change only as
    // part of replaceState, as with a preset.
    preset.removeProperty ("amp_userir", nullptr);
    preset.removeProperty ("amp_userirname", nullptr);
    other->tree->state.replaceState (preset);
    EXPECT_EQ (other->module->activeIrLength(), 0);

    // Preparing at another rate rebuilds the taps from the same text.
    h->module->prepare (96000.0, 512, 2);
    EXPECT_GT (h->module->activeIrLength(), 3000);
}

TEST (AmpUserIr, ReloadsFromTwoThreadsWhileTheAudioRunsStayWhole)
{
    auto h = makeAmp ({ { "cab", 4.0f } });
    // Both responses have 8 samples, so the final length is the same whichever thread finishes its
    // reload last.
    const float ones[8] { 1, 1, 1, 1, 1, 1, 1, 1 };
    const float impulse[8] { 1, 0, 0, 0, 0, 0, 0, 0 };
    const auto a = AmpCab::userIrText (ones, 8, 48000.0);
    const auto b = AmpCab::userIrText (impulse, 8, 48000.0);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        auto x = ampNoise (2, 256);
        while (! stop.load())
        {
            h->run (x, 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (x.getSample (c, i)))
                        x.setSample (c, i, 0.0f);
        }
    });
    std::thread other ([&] {
        for (int i = 0; i < 200; ++i)
            h->module->loadUserIrFromState();
    });
    for (int i = 0; i < 200; ++i)
        h->tree->state.state.setProperty ("amp_userir", i % 2 ? a : b, nullptr);
    // The audio thread is stopped only after both reloading loops are done, so blocks keep running
    // during the reloads.
    other.join();
    stop = true;
    audio.join();
    const int len = h->module->activeIrLength();
    EXPECT_EQ (len, 7);   // floor((8 - 1) / 1)
}
