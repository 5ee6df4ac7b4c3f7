#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vh
{

class VHProcessor;

// What every module panel receives besides its module.
struct ModuleUIContext
{
    VHProcessor* processor = nullptr;
    juce::AudioProcessorValueTreeState* state = nullptr;
    juce::Colour accent;
    bool heritage = false;
    bool compact = false;
};

} // namespace vh
