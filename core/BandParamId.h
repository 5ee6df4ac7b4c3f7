#pragma once

#include "core/Module.h"

namespace vh
{

// Full id of a per-band parameter: the module's id, "_b", the band number (index + 1) and "_key",
// so band index 2's "freq" of module "eq" is "eq_b3_freq". Panels, graphs and SCAN rules of every
// banded module find their parameters in the tree through it.
inline juce::String bandParamId (const Module& module, int bandIndex0, const juce::String& key)
{
    return paramId (module.id, "b" + juce::String (bandIndex0 + 1) + "_" + key);
}

} // namespace vh
