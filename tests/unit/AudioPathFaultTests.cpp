// Faults of the audio path seen from outside: recovery after bad input, the first mix move after a
// quiet stretch, modules resuming after a pause, switch crossfades, and the smaller edges
// (block-size limit, wrapping sample counters, meters over split blocks, mono mixing).
#include "tests/unit/ProcessorTestUtil.h"
#include <cmath>
#include <limits>

using namespace vh;
using namespace vh::test;

namespace
{
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr int chainLatency = 64;   // the test product at its defaults

std::unique_ptr<VHProcessor> makeMixed (double sr, float mix, float gainDb, int block = 512)
{
    auto p = makePrepared (sr, block);
    setParam (*p, "gain_gain", gainDb);
    setParam (*p, "mix", mix);
    p->prepareToPlay (sr, block);   // start from the settled mix
    return p;
}
}

TEST (AudioPathRecovery, OutputReturnsToItsLevelWithinLatencyPlus50MsAfterABadBlock)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (float bad : { qnan, infinity, -infinity, -3.0e38f })   // the last overflows the input gain
            for (float mix : { 100.0f, 50.0f })
            {
                const auto label = juce::String (sr) + " Hz, " + juce::String (bad) + ", mix " + juce::String (mix);
                const int lead = (int) sr, badLength = 512, total = lead + badLength + 3 * (int) sr;
                const auto clean = noise (2, total, 0.25f, 7);
                juce::AudioBuffer<float> dirty (clean);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (dirty.getWritePointer (c, lead), bad, badLength);

                auto reference = makeMixed (sr, mix, 6.0f);
                auto p = makeMixed (sr, mix, 6.0f);
                const auto expected = run (*reference, clean, 512);
                const auto out = run (*p, dirty, 512);

                const int recovered = lead + badLength + chainLatency + (int) std::ceil (0.05 * sr);
                const int window = (int) (0.01 * sr);
                for (int c = 0; c < 2; ++c)
                {
                    for (int i = 0; i < total; ++i)
                        ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << label;
                    for (int from = recovered; from + window <= total; from += window)
                        ASSERT_NEAR (rmsDb (out, c, from, window), rmsDb (expected, c, from, window), 0.5)
                            << label << ", channel " << c << ", from sample " << from;
                }
            }
}

TEST (AudioPathRecovery, NanParameterValuesFromTheHostReadAsTheirDefaults)
{
    for (const char* id : { "in_gain", "out_gain", "mix", "gain_gain" })
    {
        auto p = makePrepared();
        auto* param = p->parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (qnan);   // what a broken host or automation lane delivers

        const auto in = ramp (2, 4096);
        const auto out = run (*p, in, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const float expected = i >= chainLatency ? in.getSample (c, i - chainLatency) : 0.0f;
                ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-6f) << id << " channel " << c << " sample " << i;
            }

        // A saved state holds the default, not the NaN.
        juce::MemoryBlock state;
        p->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        bool found = false;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id)
            {
                found = true;
                EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), param->convertFrom0to1 (param->getDefaultValue())) << id;
            }
        EXPECT_TRUE (found) << id;
    }
}

TEST (AudioPathRecovery, NonFiniteSidechainReachesModulesAsSilence)
{
    auto p = makePrepared (48000.0, 512, 2, 2);
    auto* gain = findModule<GainModule> (*p, "gain");
    juce::AudioBuffer<float> buf (4, 512);
    juce::MidiBuffer midi;
    for (float bad : { qnan, infinity, -infinity, 1.0e30f })
    {
        buf.clear();
        for (int c = 2; c < 4; ++c)
            juce::FloatVectorOperations::fill (buf.getWritePointer (c), 0.25f, 512);
        p->processBlock (buf, midi);
        ASSERT_TRUE (gain->sawSidechain);
        EXPECT_FLOAT_EQ (gain->lastSidechainSample, 0.25f);

        buf.clear();
        for (int c = 2; c < 4; ++c)
            juce::FloatVectorOperations::fill (buf.getWritePointer (c), bad, 512);
        p->processBlock (buf, midi);
        EXPECT_EQ (gain->lastSidechainSample, 0.0f) << bad;
    }
}

TEST (AudioPathMix, TheFirstMixMoveAfterASettledStretchGlides)
{
    // A +12 dB module, mix 100 -> 50: the output moves from 0.398 to 0.249 over 50 ms, with or
    // without latency in the chain (without it, the mix had nothing to do before the move).
    for (int latency : { 0, 64 })
    {
        auto p = std::make_unique<VHProcessor>();
        findModule<DelayModule> (*p, "lat")->setDelay (latency);
        p->prepareToPlay (48000.0, 512);
        setParam (*p, "gain_gain", 12.0f);
        setParam (*p, "mix", 100.0f);
        p->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> dc (2, 48000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.1f, dc.getNumSamples());
        run (*p, dc, 512);   // one settled second

        setParam (*p, "mix", 50.0f);
        const auto out = run (*p, dc, 512);
        const float wetGain = juce::Decibels::decibelsToGain (12.0f);
        EXPECT_NEAR (out.getSample (0, 0), 0.1f * wetGain, 1.0e-4f) << latency;
        EXPECT_LT (largestStep (out, 0, 0, out.getNumSamples()), 1.0e-4f) << "latency " << latency;
        EXPECT_NEAR (out.getSample (1, 4000), 0.1f * (0.5f * wetGain + 0.5f), 1.0e-4f) << latency;
    }
}

TEST (AudioPathModules, AModuleBackFromAPauseStartsFromSilence)
{
    // A skipWhenOff delay, and an echo that is off, settled and without latency: neither is
    // called while off. Switched on again with silence in, neither may play what it held.
    struct Case { const char* what; bool skipModule; };
    for (const auto& c : { Case { "skipWhenOff delay", true }, Case { "echo without latency", false } })
    {
        auto p = makePrepared();
        std::atomic<float> echoOn { 1.0f };
        appendModule (*p, std::make_unique<DelayModule> ("echo", "Echo", 1000, 1.0f, false), echoOn);
        auto setOn = [&] (bool on)
        {
            if (c.skipModule)
                setParam (*p, "skip_on", on ? 1.0f : 0.0f);
            else
                echoOn = on ? 1.0f : 0.0f;
        };
        if (! c.skipModule)
            setParam (*p, "skip_on", 0.0f);

        juce::AudioBuffer<float> silence (2, 96000);   // two seconds
        silence.clear();

        setOn (true);
        run (*p, noise (2, 24000, 0.5f), 512);
        setOn (false);
        run (*p, silence, 512);
        setOn (true);
        const auto out = run (*p, silence, 512);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (out.getMagnitude (ch, 0, out.getNumSamples()), 1.0e-6f) << c.what;
    }
}

TEST (AudioPathSwitch, CrossfadesOfAModuleThatDelaysAndChangesTheSignal)
{
    // The appended module delays by 48 samples and turns its input into -0.5 times itself, so
    // its output can never pass for its aligned input. Switches take effect at block boundaries.
    const double sr = 48000.0;
    const int block = 32, moduleLatency = 48, latency = chainLatency + moduleLatency, fade = 576;
    const float wetGain = -0.5f;

    struct Event { int at; bool on; };
    struct Case { const char* what; bool startOn; std::vector<Event> events; bool endsOn; };
    const int t0 = 9600;
    const Case cases[] = {
        { "on to off", true, { { t0, false } }, false },
        { "off to on", false, { { t0, true } }, true },
        { "reversal half-way through fading out", true, { { t0, false }, { t0 + fade / 2, true } }, true },
        { "reversal half-way through fading in", false, { { t0, true }, { t0 + fade / 2, false } }, false },
    };

    // A signal that never crosses zero, so a hard switch always shows as a jump.
    const int total = 24000;
    juce::AudioBuffer<float> in (2, total);
    for (int i = 0; i < total; ++i)
    {
        const double t = i / sr;
        in.setSample (0, i, (float) (0.3 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * t)));
        in.setSample (1, i, (float) (0.25 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * t)));
    }

    for (const auto& c : cases)
    {
        auto p = makePrepared (sr, block);
        std::atomic<float> on { c.startOn ? 1.0f : 0.0f };
        appendModule (*p, std::make_unique<DelayModule> ("shape", "Shape", moduleLatency, wetGain), on, sr, block);
        ASSERT_EQ (p->getActiveLatency(), latency);

        juce::AudioBuffer<float> out (in);
        juce::MidiBuffer midi;
        size_t next = 0;
        for (int start = 0; start < total; start += block)
        {
            while (next < c.events.size() && c.events[next].at <= start)
                on = c.events[next++].on ? 1.0f : 0.0f;
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, block);
            p->processBlock (view, midi);
        }

        // During the fades: no step larger than the signal's own movement plus the fade's share.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (largestStep (out, ch, latency + 1, total), 0.01f) << c.what << ", channel " << ch;

        // After them: the aligned result of the final switch position.
        const int settled = c.events.back().at + fade + block;
        const float gain = c.endsOn ? wetGain : 1.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < total; ++i)
                ASSERT_NEAR (out.getSample (ch, i), gain * in.getSample (ch, i - latency), 1.0e-5f)
                    << c.what << ", channel " << ch << ", sample " << i;
    }
}

TEST (AudioPath, PreparedBlockSizeIsCappedAndLongerBlocksAreSplit)
{
    auto p = makePrepared (48000.0, 100000);
    EXPECT_EQ (p->maxBlockSize, 8192);
    EXPECT_EQ (p->chainInput.getNumSamples(), 8192);

    auto* gain = findModule<GainModule> (*p, "gain");
    gain->numSeen = 0;
    const auto in = ramp (2, 20000, 1.0e-5f);
    const auto out = run (*p, in, 20000);
    ASSERT_EQ (gain->numSeen, 3);
    EXPECT_EQ (gain->seenBlockSizes[2], 20000 - 2 * 8192);
    for (int c = 0; c < 2; ++c)
        for (int i = chainLatency; i < 20000; i += 17)
            ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - chainLatency), 1.0e-6f);
}

TEST (AudioPath, SampleCountersWrapWithoutAGlitch)
{
    // Hours of playing bring the running ring positions to their limit; the output must not notice.
    auto reference = makePrepared (48000.0, 256);
    auto p = makePrepared (48000.0, 256);
    const juce::uint32 nearTheEnd = 0xffffffffu - 1000u;
    p->bypassWritePos = nearTheEnd;
    for (auto& slot : p->chain)
        slot.writePos = nearTheEnd;

    for (auto* proc : { reference.get(), p.get() })
        setParam (*proc, "lat_on", 0.0f);   // its dry ring now carries the signal
    const auto in = noise (2, 8192);
    auto first = run (*reference, in, 256);
    auto second = run (*p, in, 256);
    for (auto* proc : { reference.get(), p.get() })
        setParam (*proc, "bypass", 1.0f);   // and now the bypass ring
    const auto third = run (*reference, in, 256);
    const auto fourth = run (*p, in, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            ASSERT_EQ (second.getSample (c, i), first.getSample (c, i)) << "channel " << c << " sample " << i;
            ASSERT_EQ (fourth.getSample (c, i), third.getSample (c, i)) << "bypassed, channel " << c << " sample " << i;
        }
}

TEST (AudioPath, MetersSeeTheWholeOfASplitHostBlock)
{
    auto p = makePrepared (48000.0, 256);
    juce::AudioBuffer<float> buf (3, 1000);
    buf.clear();
    for (int c = 0; c < 2; ++c)
    {
        juce::FloatVectorOperations::fill (buf.getWritePointer (c), 0.01f, 1000);
        juce::FloatVectorOperations::fill (buf.getWritePointer (c), 0.5f, 100);   // loud only at the start
    }
    juce::MidiBuffer midi;
    p->processBlock (buf, midi);
    const float loud = juce::Decibels::gainToDecibels (0.5f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (p->levelsDb[k].load(), loud, 1.0e-3f) << "slot " << k;
}

TEST (AudioPath, MonoLayoutMixesItsOneChannel)
{
    auto p = makePrepared (48000.0, 512, 1);
    setParam (*p, "gain_gain", 12.0f);
    setParam (*p, "mix", 50.0f);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->dryWet.getNumChannels(), 1);

    const auto in = ramp (1, 4096);
    const auto out = run (*p, in, 512);
    const float g = 0.5f * juce::Decibels::decibelsToGain (12.0f) + 0.5f;
    for (int i = chainLatency; i < 4096; ++i)
        ASSERT_NEAR (out.getSample (0, i), g * in.getSample (0, i - chainLatency), 1.0e-5f) << i;
}
