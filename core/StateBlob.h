#pragma once

#include "core/NumberText.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace vh
{

// Reading a saved state from outside the plug-in (a host project, a user preset file) without
// trusting it.

// Decodes JUCE's binary XML ("VC2!", little-endian 32-bit text length, UTF-8 XML, a zero byte) as
// getXmlFromBinary does: a length larger than the data is cut to the data. Returns null unless the
// text parses and its root tag equals stateType ignoring case. Documents that could exhaust the
// parser (element nesting deeper than a state ever has, DTD declarations with their entity
// expansion) are refused before parsing.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::String& stateType);

// Parses an XML text under the same rules (used for user preset files).
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text, const juce::String& stateType);

// Turns a parsed state into a tree that is safe to hand to replaceState: its type is exactly the
// parameter tree's state type, every known parameter's "value" is a finite number inside the
// parameter's range (an unreadable one becomes the parameter's default), and "scan_cmd" is idle, so
// that a stored command never starts SCAN.
juce::ValueTree makeLoadableState (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters);

// The same value checks on a tree the plug-in keeps itself (A/B slots).
void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

// The editor scale stored as "vh_scale": a finite number from 0.6 to 2.0, otherwise 1.0.
float readStoredScale (const juce::var& stored);

} // namespace vh
