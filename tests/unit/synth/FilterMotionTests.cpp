#include "modules/synth/FilterMotion.h"
#include "core/NoteDivisionNames.h"
#include "scan/ScanAnalysis.h"
#include "scan/Suggestion.h"
#include "tests/unit/synth/FilterMotionRig.h"

#include <gtest/gtest.h>
#include <cstring>
#include <limits>

using vh::test::MotionRig;
using vh::test::makeSignal;
using vh::test::sine;

namespace
{
constexpr double fs = 48000.0;
using Shape = vh::FilterMotion::Shape;
} // namespace

TEST (FilterMotionParameters, DeclarationAndShell)
{
    MotionRig rig;
    EXPECT_EQ (rig.module->paramIds,
               juce::StringArray ({ "flt_on", "flt_type", "flt_cutoff", "flt_reso", "flt_drive", "flt_sync", "flt_rate",
                                    "flt_div", "flt_shape", "flt_lfo", "flt_phase", "flt_env", "flt_mix" }));

    auto* type = dynamic_cast<juce::AudioParameterChoice*> (rig.param ("type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, juce::StringArray ({ "Low Pass 12", "Low Pass 24", "Band Pass", "High Pass 12", "High Pass 24", "Notch" }));
    EXPECT_EQ (type->getIndex(), 1);
    auto* div = dynamic_cast<juce::AudioParameterChoice*> (rig.param ("div"));
    ASSERT_NE (div, nullptr);
    EXPECT_EQ (div->choices, vh::noteDivisionNames());
    EXPECT_EQ (div->getIndex(), 10);
    EXPECT_EQ (div->getName (64), "LFO Note");
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (rig.param ("shape"));
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (shape->choices, juce::StringArray ({ "Sine", "Triangle", "Square", "Saw Up", "Saw Down", "Random" }));
    EXPECT_EQ (shape->getIndex(), 0);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (rig.param ("sync")), nullptr);
    EXPECT_TRUE (rig.module->lfoSync.isOn());

    // Range, default, the value at mid-travel (skew centres) and the label.
    struct Case { const char* key; const char* name; float min, max, def, mid; const char* unit; };
    const Case cases[] = {
        { "cutoff", "Cutoff", 20, 20000, 2000, 1000, "Hz" },  { "reso", "Resonance", 0, 100, 25, 50, "%" },
        { "drive", "Drive", 0, 18, 0, 9, "dB" },              { "rate", "LFO Rate", 0.05f, 20, 1, 1, "Hz" },
        { "lfo", "LFO Depth", -100, 100, 0, 0, "%" },         { "phase", "Stereo Phase", 0, 180, 0, 90, "deg" },
        { "env", "Envelope", -100, 100, 0, 0, "%" },          { "mix", "Mix", 0, 100, 100, 50, "%" },
    };
    for (const auto& c : cases)
    {
        auto* p = rig.param (c.key);
        ASSERT_NE (p, nullptr) << c.key;
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, c.min) << c.key;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, c.max) << c.key;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), c.def, 1e-3f) << c.key;
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.mid, 1e-3f * std::max (1.0f, std::abs (c.mid))) << c.key;
        EXPECT_EQ (p->getLabel(), c.unit) << c.key;
    }
    EXPECT_EQ (rig.param ("phase")->getText (rig.param ("phase")->convertTo0to1 (90.0f), 64), "90 deg");

    // No latency, no tail, the generic panel's sizes; the readout stays untouched.
    rig.module->meterValue = 7.0f;
    auto noise = makeSignal (2, 2048, [] (int c, int i) { return 0.3f * std::sin (0.37f * (float) i * (float) (c + 1)); });
    rig.set ("drive", 12).set ("lfo", 80).set ("env", 50).restart();
    rig.run (noise, 256);
    EXPECT_EQ (rig.module->meterValue.load(), 7.0f);
    EXPECT_EQ (rig.module->getLatencySamples(), 0);
    EXPECT_EQ (rig.module->getMaxLatencySamples(), 0);
    EXPECT_EQ (rig.module->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (rig.module->getPanelSize (false), juce::Point<int> (720, 360));
    EXPECT_EQ (rig.module->getPanelSize (true), juce::Point<int> (300, 230));
}

TEST (FilterMotionParameters, ScanSwitchesTheFilterOff)
{
    MotionRig rig;
    for (bool valid : { true, false })
    {
        vh::ScanAnalysis analysis;
        analysis.valid = valid;
        vh::Suggestion out;
        rig.module->suggest (analysis, out);
        ASSERT_EQ (out.proposals.size(), 1u);
        EXPECT_EQ (out.proposals[0].paramId, "flt_on");
        EXPECT_EQ (out.proposals[0].value, 0.0f);
        EXPECT_TRUE (out.notes.isEmpty());
    }
}

// The defaults are a static 24 dB/oct low-pass at 2 kHz with k = 1.51: -3.0 dB from the Butterworth
// section and -3.6 dB from the resonant one at the corner. The channels carry different signals.
TEST (FilterMotionAudio, DefaultResponse)
{
    struct Case { double hz; double db; double tolerance; };
    const Case cases[] = { { 200.0, 0.0, 0.05 }, { 2000.0, -6.6, 0.3 }, { 8000.0, -51.5, 0.3 } };
    for (const auto& c : cases)
    {
        MotionRig rig;
        auto in = makeSignal (2, 48000, [&] (int ch, int i) { return (ch == 0 ? 0.5f : 0.05f) * sine (c.hz, fs, i, 1.1 * ch); });
        auto out = in;
        rig.run (out, 512);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (vh::test::gainDb (in, out, ch, 24000, 24000, c.hz, fs), c.db, c.tolerance) << c.hz << " Hz, channel " << ch;
    }
}

// A probe tone at the expected swept cutoff comes out at the corner's -6.6 dB while the sine LFO sits
// on its crest (phase 0.25) or trough (0.75). Free LFO at 0.25 Hz: the crest is at 1 s, the trough at 3 s.
TEST (FilterMotionAudio, LfoSweepsOctaves)
{
    struct Case { float depth; double crestHz; double troughHz; };
    const Case cases[] = {
        { 100.0f, 20000.0, 250.0 },    // 4000 * 16 is held at min(0.45 fs, 20 kHz)
        { 50.0f, 16000.0, 1000.0 },    // two octaves each way
        { -100.0f, 250.0, 20000.0 },
    };
    for (const auto& c : cases)
    {
        for (const auto& [hz, centreSeconds] : { std::pair { c.crestHz, 1.0 }, std::pair { c.troughHz, 3.0 } })
        {
            MotionRig rig;
            rig.set ("cutoff", 4000).set ("sync", 0).set ("rate", 0.25f).set ("lfo", c.depth).restart();
            const int window = 1920;   // 40 ms: the LFO moves 0.01 cycle
            const int n = (int) (centreSeconds * fs) + window / 2;
            auto in = makeSignal (2, n, [&] (int ch, int i) { return (ch == 0 ? 0.2f : 0.02f) * sine (hz, fs, i, ch); });
            auto out = in;
            rig.run (out, 333);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (vh::test::gainDb (in, out, ch, n - window, window, hz, fs), -6.6, 0.3)
                    << "depth " << c.depth << ", " << hz << " Hz, channel " << ch;
        }
    }
}

TEST (FilterMotionAudio, CutoffLimits)
{
    using vh::FilterMotion;
    const float base = std::log2 (1000.0f);
    EXPECT_NEAR (FilterMotion::cutoffHz (base, 1.0f, 1.0f, 0.0f, 0.0f, 48000.0), 16000.0f, 0.1f);
    EXPECT_NEAR (FilterMotion::cutoffHz (base, 1.0f, -1.0f, 0.0f, 0.0f, 48000.0), 62.5f, 0.01f);
    EXPECT_NEAR (FilterMotion::cutoffHz (base, 0.0f, 0.0f, -1.0f, 1.0f, 48000.0), 62.5f, 0.01f);
    EXPECT_NEAR (FilterMotion::cutoffHz (base, 0.5f, 1.0f, 0.25f, 1.0f, 48000.0), 8000.0f, 0.1f);
    EXPECT_EQ (FilterMotion::cutoffHz (std::log2 (80.0f), 1.0f, -1.0f, 0.0f, 0.0f, 48000.0), 20.0f);
    EXPECT_EQ (FilterMotion::cutoffHz (std::log2 (20000.0f), 1.0f, 1.0f, 0.0f, 0.0f, 96000.0), 20000.0f);
    EXPECT_NEAR (FilterMotion::cutoffHz (std::log2 (20000.0f), 1.0f, 1.0f, 0.0f, 0.0f, 44100.0), 19845.0f, 0.01f);
    EXPECT_NEAR (FilterMotion::cutoffHz (std::log2 (8000.0f), 0.0f, 0.0f, 1.0f, 1.0f, 22050.0), 9922.5f, 0.01f);
}

// Square LFO at full depth around 1 kHz: a 4 kHz tone passes while the cutoff is up (first half of each
// cycle) and is gone while it is down.
TEST (FilterMotionAudio, SyncFollowsTheBeat)
{
    MotionRig rig;
    rig.set ("cutoff", 1000).set ("lfo", 100).set ("shape", Shape::square).restart();   // sync on, "1/4"
    const int perBeat = 24000;                                                            // 120 BPM
    const double startPpq = 0.6;
    auto out = makeSignal (2, 4 * perBeat, [] (int ch, int i) { return (ch == 0 ? 0.5f : 0.25f) * sine (4000.0, fs, i, 0.7 * ch); });
    rig.run (out, 512, [&] (int start) {
        vh::ProcessContext c;
        c.bpm = 120.0;
        c.isPlaying = true;
        c.ppqPosition = startPpq + (double) start / perBeat;
        return c;
    });
    for (int beat = 1; beat <= 3; ++beat)
    {
        const int at = (int) std::lround ((beat - startPpq) * perBeat);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float amp = ch == 0 ? 0.5f : 0.25f;
            EXPECT_LT (vh::test::peakOf (out, ch, at - 480, 440), 0.01f * amp) << "before beat " << beat;
            EXPECT_GT (vh::test::peakOf (out, ch, at + 48, 480), 0.6f * amp) << "after beat " << beat;
            EXPECT_GT (vh::test::peakOf (out, ch, at + perBeat / 2 - 480, 440), 0.6f * amp) << "mid beat " << beat;
        }
    }
}

TEST (FilterMotionAudio, LfoRunsOnAcrossBlocks)
{
    // Free at 3 Hz, and synced while the host is stopped: block sizes change nothing.
    for (bool sync : { false, true })
    {
        auto in = makeSignal (2, 30000, [] (int ch, int i) { return 0.4f * sine (3000.0 - 500.0 * ch, fs, i); });
        juce::AudioBuffer<float> outs[2] = { in, in };
        const int blocks[2] = { 37, 4096 };
        for (int k = 0; k < 2; ++k)
        {
            MotionRig rig;
            rig.set ("sync", sync ? 1.0f : 0.0f).set ("rate", 3).set ("lfo", 70).set ("shape", Shape::triangle).restart();
            rig.run (outs[k], blocks[k]);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ (outs[0].getSample (ch, i), outs[1].getSample (ch, i)) << "sync " << sync << " sample " << i;
        // And the LFO did move the sound.
        EXPECT_LT (vh::test::peakOf (outs[0], 0, 1500, 1000), 0.1f * vh::test::peakOf (outs[0], 0, 7500, 1000));
    }
}

TEST (FilterMotionAudio, RandomHoldsOneValuePerCycleAndChannel)
{
    MotionRig rig;
    auto& m = *rig.module;
    // The generator's sequence from its seed: -0.1731453, -0.7647620, -0.4313872.
    EXPECT_NEAR (m.lfoValue (0, Shape::random, 0.1), -0.1731453f, 1e-7f);
    EXPECT_EQ (m.lfoValue (0, Shape::random, 0.9), m.lfoValue (0, Shape::random, 0.2));
    EXPECT_NEAR (m.lfoValue (1, Shape::random, 0.6), -0.7647620f, 1e-7f);
    EXPECT_NEAR (m.lfoValue (0, Shape::random, 1.05), -0.4313872f, 1e-7f);
    EXPECT_NEAR (m.lfoValue (1, Shape::random, 0.99), -0.7647620f, 1e-7f);

    // Processing draws on; a reset starts the sequence again.
    rig.set ("shape", Shape::random).set ("sync", 0).set ("rate", 20).set ("lfo", 50).restart();
    auto audio = makeSignal (2, 9000, [] (int ch, int i) { return 0.3f * sine (500.0, fs, i, ch); });
    rig.run (audio, 500);
    EXPECT_NE (m.rngState, vh::FilterMotion::randomSeed);
    m.reset();
    EXPECT_NEAR (m.lfoValue (0, Shape::random, 0.0), -0.1731453f, 1e-7f);
}

TEST (FilterMotionAudio, StereoPhaseOpposesTheChannels)
{
    MotionRig rig;
    rig.set ("cutoff", 1000).set ("lfo", 100).set ("shape", Shape::square).set ("sync", 0).set ("rate", 10).set ("phase", 180).restart();
    auto out = makeSignal (2, 9600, [] (int ch, int i) { return (ch == 0 ? 0.5f : 0.3f) * sine (4000.0, fs, i, 2.0 * ch); });
    rig.run (out, 512);
    // One cycle is 4800 samples: left open in the first half of the second cycle, right in the second.
    // A closing channel rings out for a few hundred samples first.
    EXPECT_GT (vh::test::peakOf (out, 0, 4800 + 200, 2000), 0.45f);
    EXPECT_LT (vh::test::peakOf (out, 1, 4800 + 1200, 1000), 0.003f);
    EXPECT_LT (vh::test::peakOf (out, 0, 7200 + 1200, 1000), 0.005f);
    EXPECT_GT (vh::test::peakOf (out, 1, 7200 + 200, 2000), 0.27f);
}

// The follower reads the louder channel. Left: a 4 kHz square (|x| constant, so the follower settles
// on its level); right: a faint 4 kHz sine. With the base at 250 Hz, +100 % at 0 dBFS lifts the cutoff
// to 4 kHz (both channels at the corner's -6.6 dB); at -40 dBFS nothing moves (the same as no envelope).
TEST (FilterMotionAudio, EnvelopeLiftsTheCutoff)
{
    const auto run = [] (float level, float env, float base) {
        MotionRig rig;
        rig.set ("cutoff", base).set ("env", env).restart();
        auto in = makeSignal (2, 24000, [&] (int ch, int i) {
            return ch == 0 ? ((i % 12) < 6 ? level : -level) : 0.001f * level * sine (4000.0, fs, i);
        });
        auto out = in;
        rig.run (out, 256);
        return std::pair { vh::test::gainDb (in, out, 0, 12000, 12000, 4000.0, fs), vh::test::gainDb (in, out, 1, 12000, 12000, 4000.0, fs) };
    };

    const auto [loudL, loudR] = run (1.0f, 100.0f, 250.0f);
    EXPECT_NEAR (loudL, -6.6, 0.3);
    EXPECT_NEAR (loudR, -6.6, 0.3);
    const auto [downL, downR] = run (1.0f, -100.0f, 4000.0f);
    const auto [staticL, staticR] = run (1.0f, 0.0f, 250.0f);
    EXPECT_NEAR (downL, staticL, 0.5);   // -100 % pulls 4 kHz down to 250 Hz
    EXPECT_LT (staticL, -80.0);

    const auto [quietL, quietR] = run (0.01f, 100.0f, 250.0f);
    const auto [quietStaticL, quietStaticR] = run (0.01f, 0.0f, 250.0f);
    EXPECT_NEAR (quietL, quietStaticL, 0.01);
    EXPECT_NEAR (quietR, quietStaticR, 0.01);
}

TEST (FilterMotionAudio, MixZeroAndExtraChannelsAreUntouched)
{
    for (float mixValue : { 0.0f, 100.0f })
    {
        MotionRig rig;
        rig.set ("mix", mixValue).set ("drive", 12).set ("lfo", 60).set ("env", -40).set ("sync", 0).set ("rate", 5).restart();
        juce::Random random (7);
        auto in = makeSignal (4, 6000, [&] (int, int) { return random.nextFloat() * 1.6f - 0.8f; });
        auto out = in;
        rig.run (out, 300);
        for (int ch = 0; ch < 4; ++ch)
        {
            bool same = true;
            for (int i = 0; i < in.getNumSamples(); ++i)
                same = same && std::memcmp (in.getReadPointer (ch) + i, out.getReadPointer (ch) + i, sizeof (float)) == 0;
            EXPECT_EQ (same, ch >= 2 || mixValue == 0.0f) << "mix " << mixValue << ", channel " << ch;
        }
    }
}

// The drive divides its gain out again: a quiet tone keeps its level, a full-scale one is flattened to
// about 1 / 7.94 of its peak.
TEST (FilterMotionAudio, DriveKeepsQuietLevels)
{
    struct Case { float amplitude; double low, high; };
    const Case cases[] = { { 0.001f, 0.001 * 0.995, 0.001 * 1.005 }, { 1.0f, 0.95 / 7.94, 1.05 / 7.94 } };
    for (const auto& c : cases)
    {
        MotionRig rig;
        rig.set ("drive", 18).restart();
        auto out = makeSignal (2, 24000, [&] (int ch, int i) { return c.amplitude * (ch == 0 ? 1.0f : 0.999f) * sine (100.0, fs, i, ch); });
        rig.run (out, 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float peak = vh::test::peakOf (out, ch, 12000, 12000);
            EXPECT_GT (peak, c.low) << c.amplitude << ", channel " << ch;
            EXPECT_LT (peak, c.high) << c.amplitude << ", channel " << ch;
        }
    }
}

// A non-finite sample from an earlier module enters as silence: the drive's memory and the envelope
// stay clean, with and without a reset after it, and the sound afterwards is what a clean run makes.
TEST (FilterMotionAudio, NonFiniteInputDoesNotPoisonTheFilter)
{
    struct Case { float bad; bool resetAfter; };
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), false }, { std::numeric_limits<float>::quiet_NaN(), true },
                           { std::numeric_limits<float>::infinity(), false }, { -std::numeric_limits<float>::infinity(), true } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> outs[2];
        for (int k = 0; k < 2; ++k)
        {
            MotionRig rig;
            rig.set ("drive", 6).set ("env", 50).restart();
            auto first = makeSignal (2, 64, [&] (int, int i) { return k == 1 && (i == 3 || i == 40) ? c.bad : 0.0f; });
            rig.run (first, 64);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (std::isfinite (first.getSample (ch, i)));
            if (c.resetAfter)
                rig.module->reset();
            outs[k] = makeSignal (2, 12000, [] (int ch, int i) { return 0.7f * sine (330.0 + 110.0 * ch, fs, i); });
            rig.run (outs[k], 512);
            EXPECT_TRUE (std::isfinite (rig.module->envelope));
        }
        const double clean = vh::test::toneAmplitude (outs[0], 0, 6000, 6000, 330.0, fs);
        EXPECT_GT (clean, 0.3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
                ASSERT_EQ (outs[1].getSample (ch, i), outs[0].getSample (ch, i)) << c.bad << " reset " << c.resetAfter << " sample " << i;
    }
}
