#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh::ui
{

// The interface face for every caption and label. Callers that pass a style flag (0 plain,
// 1 bold) convert to the bool.
juce::Font uiFont (bool bold, float height);

// The monospaced face for numeric readouts and tags.
juce::Font monoFont (float height);

// The family names the two functions resolve to on this platform.
juce::String uiFontFamily();
juce::String monoFontFamily();

} // namespace vh::ui
