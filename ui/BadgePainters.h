#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The common look of the footer badges (key, tempo, beat chip): a dark pill with a sheen rim and
// an optional violet glow, glowing cyan main text, and the three text rows every badge uses.
namespace vh::ui
{

// Body, rim and (for glow above 0.01) the glow layers of a badge of size w × h.
void paintBadgeBackground (juce::Graphics& g, float w, float h, float glow);

// Bold text with a cyan halo and a white-to-cyan vertical gradient, left-aligned in the box.
void drawBadgeText (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h, float height);

// The caption, main and sub rows of a badge w × h whose text column starts at `left` and leaves
// `left` free on the right as well.
struct BadgeRows
{
    BadgeRows (float w, float h, float left);

    float x, iw, ih;
    juce::Rectangle<float> caption, main, sub;
};

// Caption font (bold 11.5, wide tracking) and sub-row font (plain 11).
juce::Font badgeCaptionFont();
juce::Font badgeSubFont();

// Shared badge colours.
namespace badgeColours
{
inline const juce::Colour dim { 0xffa3abd6u };
inline const juce::Colour cyan { 0xff3fd0ffu };
inline const juce::Colour magenta { 0xffe040fbu };
inline const juce::Colour glow { 0xff8c7bffu };
} // namespace badgeColours

// Whether a sidechain block with signal was stamped less than 1500 ms before `nowMs` (both from
// juce::Time::getMillisecondCounter, compared as unsigned 32-bit so the counter may wrap).
// A stamp of 0 means no such block was ever seen.
bool beatArrivedRecently (juce::uint32 lastStampMs, juce::uint32 nowMs) noexcept;

} // namespace vh::ui
