#include "modules/vocal_extra/Exciter.h"
#include "tests/unit/vocal_extra/AirExciterRig.h"

#include <gtest/gtest.h>

using vh::test::ToneRig;

namespace
{
using ExciterRig = ToneRig<vh::Exciter>;

std::unique_ptr<juce::dsp::Oversampling<float>> referenceOversampler (int channels, int maxBlock)
{
    auto os = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    os->initProcessing ((size_t) maxBlock);
    return os;
}

// The signal through the up- and down-sampling filters alone, in one piece.
juce::AudioBuffer<float> throughOversamplerOnly (const juce::AudioBuffer<float>& input)
{
    auto os = referenceOversampler (input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> out (input);
    juce::dsp::AudioBlock<float> block (out);
    os->processSamplesUp (block);
    os->processSamplesDown (block);
    return out;
}
} // namespace

TEST (ExciterParameters, RangesDefaultsAndSkews)
{
    ExciterRig rig ("exc", "Harmonics");
    struct Row
    {
        const char* key;
        const char* name;
        float min, max, def, atMidTravel;
    };
    // "char" must stay linear although its range contains -1; "freq" is centred on 4 kHz.
    const Row rows[] = { { "freq", "Freq", 1000.0f, 16000.0f, 3500.0f, 4000.0f },
                         { "amount", "Amount", 0.0f, 100.0f, 30.0f, 50.0f },
                         { "char", "Character", -100.0f, 100.0f, 0.0f, 0.0f },
                         { "body", "Body", 0.0f, 100.0f, 0.0f, 50.0f },
                         { "mix", "Mix", 0.0f, 100.0f, 100.0f, 50.0f } };
    ASSERT_EQ (rig.module->paramIds.size(), 6);   // the switch, then the five in this order
    for (int i = 0; i < 5; ++i)
    {
        const auto& r = rows[i];
        auto* p = rig.param (r.key);
        ASSERT_NE (p, nullptr) << r.key;
        EXPECT_EQ (rig.module->paramIds[i + 1], juce::String ("exc_") + r.key);
        EXPECT_EQ (p->getName (64), r.name);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, r.min) << r.key;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, r.max) << r.key;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), r.def) << r.key;
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), r.atMidTravel, 0.01f) << r.key;
    }
    EXPECT_EQ (rig.param ("on")->getName (64), "Harmonics On");
}

TEST (ExciterLatency, TheOversamplersAtEveryRate)
{
    vh::Exciter unprepared ("exc", "Harmonics");
    EXPECT_EQ (unprepared.getLatencySamples(), 0);

    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ExciterRig rig ("exc", "Harmonics");
        rig.module->prepare (rate, 512, 2);
        EXPECT_EQ (rig.module->getLatencySamples(), 6) << rate;
        EXPECT_EQ (rig.module->getLatencySamples(), (int) referenceOversampler (2, 512)->getLatencyInSamples());
    }
}

// With nothing to add, the output is the input through the oversampler's filters, sample for
// sample, whatever the block sizes.
TEST (ExciterAudio, NothingAddedIsTheOversamplerRoundTrip)
{
    struct Case
    {
        float amount, body, mix;
        int block;
    };
    // (1500: a host block larger than the one the module was prepared for is taken in pieces.)
    const Case cases[] = { { 0.0f, 0.0f, 100.0f, 512 }, { 0.0f, 0.0f, 100.0f, 300 }, { 40.0f, 60.0f, 0.0f, 512 },
                           { 100.0f, 100.0f, 0.0f, 77 }, { 0.0f, 0.0f, 100.0f, 1500 } };
    const auto input = vh::test::toneSignal (48000.0, 9000, 2, 0.5f, 5000.0, 0.2f);
    const auto expected = throughOversamplerOnly (input);

    for (const auto& c : cases)
    {
        ExciterRig rig ("exc", "Harmonics");
        rig.set ("amount", c.amount);
        rig.set ("body", c.body);
        rig.set ("mix", c.mix);
        rig.module->prepare (48000.0, 512, 2);
        auto out = input;
        rig.run (out, c.block);
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                mismatches += out.getSample (ch, i) != expected.getSample (ch, i);
        EXPECT_EQ (mismatches, 0) << "amount " << c.amount << " body " << c.body << " mix " << c.mix << " block " << c.block;
    }
}

// A steady 5 kHz sine well above "freq": even character adds the second harmonic, odd the third,
// each at least 40 dB over the other.
TEST (ExciterAudio, CharacterPicksTheHarmonic)
{
    for (float character : { 100.0f, -100.0f })
    {
        ExciterRig rig ("exc", "Harmonics");
        rig.set ("freq", 3500.0f);
        rig.set ("char", character);
        rig.module->prepare (48000.0, 512, 2);
        auto audio = vh::test::toneSignal (48000.0, 24000, 2, 0.5f, 5000.0);
        rig.run (audio, 512);

        const double second = vh::test::toneAmplitude (audio, 0, 9600, 8192, 10000.0, 48000.0);
        const double third = vh::test::toneAmplitude (audio, 0, 9600, 8192, 15000.0, 48000.0);
        const double wanted = character > 0.0f ? second : third;
        const double other = character > 0.0f ? third : second;
        EXPECT_GT (wanted, 0.5 * 0.01) << "char " << character;   // clearly present (above -40 dB of the sine)
        EXPECT_GT (20.0 * std::log10 (wanted / std::max (other, 1e-12)), 40.0) << "char " << character;
    }
}

TEST (ExciterMeter, ReadingFromTheBlockPeaks)
{
    struct Case
    {
        float input, added, reading;
    };
    const Case cases[] = {
        { 1.0f, 0.1f, 0.5f },        // 20 dB under the input: half scale
        { 0.5f, 0.05f, 0.5f },
        { 1.0f, 1.0f, 1.0f },        // as loud as the input: full
        { 1.0f, 4.0f, 1.0f },        // louder: still full
        { 1.0f, 0.01f, 0.0f },       // 40 dB under: empty
        { 1.0f, 0.0f, 0.0f },
        { 0.0f, 0.0f, 0.0f },        // silence reads empty, not full
        { 1.0e-6f, 1.0e-6f, 0.0f },
        { 1.0e-6f, 0.3f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (vh::Exciter::meterReading (c.input, c.added), c.reading, 1e-5f) << c.input << " " << c.added;
}

TEST (ExciterMeter, FollowsTheAmountAndReadsZeroOnSilence)
{
    auto readingAt = [] (float amount, float level) {
        ExciterRig rig ("exc", "Harmonics");
        rig.set ("amount", amount);
        rig.module->prepare (48000.0, 512, 2);
        rig.module->harmonicsMeter.store (0.77f);
        auto audio = vh::test::toneSignal (48000.0, 9728, 2, level, 5000.0);
        rig.run (audio, 512);
        return rig.module->harmonicsMeter.load();
    };
    // The added harmonics scale with the amount: a tenth of it is 20 dB less, half the scale.
    const float full = readingAt (100.0f, 0.5f), tenth = readingAt (10.0f, 0.5f);
    EXPECT_GT (full, 0.6f);
    EXPECT_NEAR (full - tenth, 0.5f, 0.02f);
    EXPECT_EQ (readingAt (100.0f, 0.0f), 0.0f);
}

TEST (ExciterAudio, FrequencyRetunesOnlyBeyondHalfAHertz)
{
    ExciterRig rig ("exc", "Harmonics");
    rig.set ("freq", 3000.0f);
    rig.module->prepare (48000.0, 512, 2);
    auto audio = vh::test::toneSignal (48000.0, 512, 2, 0.5f, 5000.0);
    rig.run (audio, 512);
    auto& m = *rig.module;
    const float g = m.bandHighpass.g, gHarm = m.harmonicHighpass.g;
    EXPECT_FLOAT_EQ (gHarm, std::tan (1.15f * 3000.0f * 3.1415927f / 192000.0f));
    EXPECT_FLOAT_EQ (m.bandHighpass.k, 1.4142271f);

    rig.set ("freq", 3000.5f);
    rig.run (audio, 512);
    EXPECT_EQ (m.bandHighpass.g, g);
    EXPECT_EQ (m.lastFrequency, 3000.0f);

    // Both at once, and the states run on (no clearing: a cleared filter would restart from 0).
    const float stateBefore = m.bandHighpass.ic1eq[0];
    rig.set ("freq", 3001.0f);
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    rig.run (one, 1);
    EXPECT_NE (m.bandHighpass.g, g);
    EXPECT_NE (m.harmonicHighpass.g, gHarm);
    EXPECT_NE (stateBefore, 0.0f);
    EXPECT_NE (m.bandHighpass.ic1eq[0], 0.0f);
}

TEST (ExciterAudio, ChannelsBeyondTheSecondAndAMonoPrepare)
{
    ExciterRig rig ("exc", "Harmonics");
    rig.module->prepare (48000.0, 512, 2);
    auto audio = vh::test::toneSignal (48000.0, 2048, 3, 0.5f, 5000.0);
    const auto before = audio;
    rig.run (audio, 512);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ (audio.getSample (2, i), before.getSample (2, i));
    EXPECT_GT (std::abs (audio.getSample (0, 1000) - before.getSample (0, 1000)), 0.0f);

    // Prepared for one channel, a two-channel block runs the first and leaves the second alone.
    ExciterRig mono ("exc", "Harmonics");
    mono.module->prepare (48000.0, 512, 1);
    auto pair = vh::test::toneSignal (48000.0, 2048, 2, 0.5f, 5000.0);
    const auto pairBefore = pair;
    mono.run (pair, 512);
    EXPECT_TRUE (vh::test::allFinite (pair));
    for (int i = 0; i < pair.getNumSamples(); ++i)
        ASSERT_EQ (pair.getSample (1, i), pairBefore.getSample (1, i));
}

// One broken block must not silence (or poison) the module for good: the level comes back.
TEST (ExciterAudio, RecoversFromNonFiniteInput)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        ExciterRig rig ("exc", "Harmonics"), fresh ("exc", "Harmonics");
        for (auto* r : { &rig, &fresh })
        {
            r->set ("body", 50.0f);
            r->module->prepare (48000.0, 512, 2);
        }
        auto audio = vh::test::toneSignal (48000.0, 48000, 2, 0.5f, 5000.0, 0.1f);
        auto reference = audio;
        audio.setSample (0, 700, bad);
        audio.setSample (1, 900, bad);
        rig.run (audio, 512);
        fresh.run (reference, 512);

        EXPECT_TRUE (vh::test::allFinite (audio));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (vh::test::rmsOf (audio, ch, 24000, 24000), vh::test::rmsOf (reference, ch, 24000, 24000), 1e-3)
                << "channel " << ch;
        EXPECT_GT (rig.module->harmonicsMeter.load(), 0.1f);
    }
}
