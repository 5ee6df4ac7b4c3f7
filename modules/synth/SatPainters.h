#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh
{

// What every saturator display shares: the band colours and the dark backdrop of the band strip
// and the transfer view. Message thread only.

// The accent the band colours derive from: 0xffe040fb until a saturator panel sets its context's
// accent (each panel construction does, before it computes any band colour).
extern juce::Colour saturatorUiAccent;

// Band colours by band & 3: the accent, its partner colour, 0xff3fd0ff and 0xff2fd3b5.
juce::Colour satBandColour (int band);

// The background of the band strip and the transfer view: a soft shadow, a dark vertical
// gradient, a black edge and a faint inner highlight. Separate from the card painters.
void drawSatBackdrop (juce::Graphics& g, juce::Rectangle<float> r);

// The style names by index ("Tape" ... "Warm Clip"); an index outside 0..7 gives an empty text.
juce::String satStyleName (int style);

} // namespace vh
