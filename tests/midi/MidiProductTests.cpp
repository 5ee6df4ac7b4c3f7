/*
 * Sends one host buffer with note events through a processor, once processed and once bypassed,
 * and compares what the probe in its chain wrote down. Each test prepares its own processor first,
 * because the prepared block size decides how the host buffer is cut up.
 */
#include "core/VHProcessor.h"
#include "tests/midi/MidiProbe.h"
#include <gtest/gtest.h>

using namespace vh;

namespace
{
// The probe has to be the first module of the chain, since the cast is dereferenced directly.
test::MidiProbe& probeOf (VHProcessor& p) { return *dynamic_cast<test::MidiProbe*> (p.chain.front().module.get()); }
}

TEST (MidiProduct, AcceptsMidiAndSplitsWithOffsets)
{
    VHProcessor p;
    EXPECT_TRUE (p.acceptsMidi());
    p.prepareToPlay (48000.0, 256);
    auto& probe = probeOf (p);

    // The buffer is longer than the prepared 256 samples, so it is cut into three full pieces and
    // 1000 - 768 = 232 left over.
    juce::AudioBuffer<float> buffer (4, 1000);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 900);
    p.processBlock (buffer, midi);

    ASSERT_EQ (probe.numCalls, 4);
    const int expectedOffsets[] = { 0, 256, 512, 768 };
    const int expectedLengths[] = { 256, 256, 256, 232 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (probe.offsets[(size_t) i], expectedOffsets[i]);
        EXPECT_EQ (probe.lengths[(size_t) i], expectedLengths[i]);
        EXPECT_EQ (probe.midiEvents[(size_t) i], 2);   // the whole host buffer every time
    }
    // The offset must be back at 0 once the host buffer is done.
    EXPECT_EQ (p.subBlockOffset, 0);
}

TEST (MidiProduct, BypassedProcessingStillHandsMidiToModules)
{
    VHProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 300);
    // In a ramp each sample equals its index, so a shift by even one sample would change the value
    // checked at 299.
    for (int i = 0; i < 300; ++i)
        buffer.setSample (0, i, (float) i);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 5);
    p.processBlockBypassed (buffer, midi);

    auto& probe = probeOf (p);
    EXPECT_EQ (probe.handleMidiCalls, 1);
    EXPECT_EQ (probe.lastHandleMidiEvents, 1);
    EXPECT_EQ (probe.lastHandleMidiLength, 300);
    EXPECT_EQ (probe.lastHandleMidiOffset, 0);
    EXPECT_EQ (buffer.getSample (0, 299), 299.0f);   // no latency: the buffer is left alone
    EXPECT_EQ (midi.getNumEvents(), 1);
}
