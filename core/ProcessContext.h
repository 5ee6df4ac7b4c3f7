#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vh
{

// What a module's process() receives besides its block.
struct ProcessContext
{
    const juce::AudioBuffer<float>* sidechain = nullptr;   // two channels, null until a sidechain was heard
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;
    double sampleRate = 48000.0;
    bool offline = false;
    const juce::MidiBuffer* midi = nullptr;                 // MIDI product only
    int sampleOffset = 0;                                   // sub-block start inside the host block
};

} // namespace vh
