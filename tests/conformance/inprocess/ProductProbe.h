#pragma once

#include "core/VHProcessor.h"
#include "tests/conformance/Expectations.h"
#include <memory>

// In-process helpers of the conformance suite: the program links the framework and one product.
namespace vh::conformance
{

juce::RangedAudioParameter* rangedParam (juce::AudioProcessorParameter* p);

// A processor laid out as a host lays it out: stereo main buses, the sidechain on or off.
std::unique_ptr<VHProcessor> makeProcessor (bool sidechainOn = false);

// Runs a signal through in host blocks; the buffer carries the processor's widest side.
juce::AudioBuffer<float> runBlocks (VHProcessor& p, const juce::AudioBuffer<float>& input, int block);

// Every parameter's plain value, by id.
std::map<juce::String, float> plainValues (VHProcessor& p);

// Reads the product's declaration: parameters, programs, latency, the rendered levels.
// With renderIsolationMs, each program is rendered that long after the one before.
Expectations describeProduct (int renderIsolationMs = 0);

// What is wrong with a preset or proposal list: ids the processor does not know, and values
// that are not finite or lie outside the parameter's range. Empty when all is well.
juce::StringArray valueListFaults (VHProcessor& p, const std::vector<ParamValue>& values, const juce::String& what);

} // namespace vh::conformance
