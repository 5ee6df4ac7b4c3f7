#include "tests/common/AllocationCounter.h"

#include "core/VHProcessor.h"
#include <gtest/gtest.h>
#include <cmath>
#include <new>

// Linear phase allocates nothing on the audio thread while its response is rebuilt, in real time
// (the builder thread makes it) and offline (the block builds the response of its own settings
// itself), up to the longest response a rate and resolution give.
namespace
{

struct RebuildCase
{
    double rate;
    int resolution;   // 0 "Low" .. 3 "Max"
    bool offline;
};

class PelwynLinearPhaseAllocations : public ::testing::TestWithParam<RebuildCase> {};

TEST_P (PelwynLinearPhaseAllocations, NoneWhileTheResponseIsRebuilt)
{
    const auto& c = GetParam();
    vh::VHProcessor p;
    auto set = [&p] (const char* id, float plain) {
        auto* param = p.parameters.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    };
    set ("eq_linear", 1.0f);
    set ("eq_linres", (float) c.resolution);
    set ("eq_b1_use", 1.0f);
    set ("eq_b1_freq", 1000.0f);
    set ("eq_b2_use", 1.0f);
    set ("eq_b2_type", 1.0f);   // a low shelf
    set ("eq_b2_gain", 3.0f);
    p.setNonRealtime (c.offline);
    p.prepareToPlay (c.rate, 512);

    auto* gain = p.parameters.getParameter ("eq_b1_gain");
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    juce::Random rng (5);
    std::int64_t total = 0;
    for (int b = 0; b < 24; ++b)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
        vh::test::CountAllocations counter;
        gain->setValue (gain->convertTo0to1 ((float) (b % 7) - 3.0f));   // a new response every block
        gain->sendValueChangedMessageToListeners (gain->getValue());
        p.processBlock (buffer, midi);
        total += counter.count();
        if (! c.offline)
            juce::Thread::sleep (2);   // give the builder thread time to hand over responses
    }
    EXPECT_EQ (total, 0);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

INSTANTIATE_TEST_SUITE_P (Pelwyn, PelwynLinearPhaseAllocations, ::testing::Values (
    RebuildCase { 48000.0, 2, false },
    RebuildCase { 48000.0, 2, true },
    RebuildCase { 44100.0, 0, true },
    RebuildCase { 96000.0, 3, true },
    RebuildCase { 192000.0, 3, true }));

// The counter sees an allocation made inside its scope, so a zero above means something.
TEST (PelwynLinearPhaseAllocations, TheCounterCounts)
{
    static void* volatile sink = nullptr;
    vh::test::CountAllocations counter;
    sink = ::operator new (64);   // counted with or without a sanitizer runtime
    ::operator delete (sink);
    EXPECT_GE (counter.count(), 1);
}

} // namespace
