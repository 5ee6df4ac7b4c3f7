#pragma once

#include "ui/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace vh
{

class Module;

// What a module panel hands the knob helpers: its parameter tree, its module (whose id prefixes
// every parameter id), the panel the knobs join, the accent and the panel's form.
struct KnobBundle
{
    juce::AudioProcessorValueTreeState& state;
    const Module& module;
    juce::Component& panel;
    juce::Colour accent;
    bool compact = false;
};

// Creates a knob bound to the module's parameter `key` (id "<module id>_<key>") with a caption,
// the standard face and the panel's form (full or small), stores it in `slot`, shows it and adds
// it to the panel. Message thread only.
void addKnob (std::unique_ptr<ui::Knob>& slot, const KnobBundle& bundle, const char* key, const char* caption);

// The same in the small form, whatever the panel's form.
void addCompactKnob (std::unique_ptr<ui::Knob>& slot, const KnobBundle& bundle, const char* key, const char* caption);

} // namespace vh
