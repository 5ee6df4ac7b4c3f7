/*
 * Gives tests a module that leaves the audio alone and keeps what it was passed in public fields,
 * to be read once processing returns. Process calls fill the arrays in call order, while
 * handleMidi keeps a count and its latest arguments. Neither prepare nor reset clears anything, so
 * the counts run over the probe's whole life.
 */
#pragma once

#include "core/Module.h"
#include <array>

namespace vh::test
{

// Records the sub-block offsets, the MIDI buffer and the handleMidi calls it sees.
class MidiProbe : public Module
{
public:
    MidiProbe() : Module ("probe", "Probe") {}
    void addParameters (ParamDeclarer&) override {}
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& block, const ProcessContext& context) override
    {
        // Calls after the sixteenth are not recorded, and numCalls stays at 16.
        if (numCalls < (int) offsets.size())
        {
            offsets[(size_t) numCalls] = context.sampleOffset;
            lengths[(size_t) numCalls] = block.getNumSamples();
            // -1 means no MIDI buffer was passed, as distinct from 0 for an empty one.
            midiEvents[(size_t) numCalls] = context.midi != nullptr ? context.midi->getNumEvents() : -1;
            ++numCalls;
        }
    }
    void handleMidi (const juce::MidiBuffer& midi, int offset, int numSamples) override
    {
        ++handleMidiCalls;
        lastHandleMidiEvents = midi.getNumEvents();
        lastHandleMidiLength = numSamples;
        lastHandleMidiOffset = offset;
    }

    std::array<int, 16> offsets {}, lengths {}, midiEvents {};
    int numCalls = 0;
    int handleMidiCalls = 0, lastHandleMidiEvents = 0, lastHandleMidiLength = 0, lastHandleMidiOffset = -1;
};

} // namespace vh::test
