#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vh::ui
{

// The theme's fixed colours. Every surface of the editor and of every panel is drawn from these.
struct Palette
{
    static inline const juce::Colour bg          { 0xff0a0b0du };
    static inline const juce::Colour panel       { 0xff15171bu };
    static inline const juce::Colour panelRaised { 0xff1e2126u };
    static inline const juce::Colour panelHigh   { 0xff2b2f36u };
    static inline const juce::Colour outline     { 0xff30343bu };
    static inline const juce::Colour accent      { 0xff3d6bffu };
    static inline const juce::Colour accentLight { 0xff7fa2ffu };
    static inline const juce::Colour accentPale  { 0xffbfd6ffu };
    static inline const juce::Colour cyan        { 0xff3fd0ffu };
    static inline const juce::Colour violet      { 0xff8c7bffu };
    static inline const juce::Colour teal        { 0xff2fd3b5u };
    static inline const juce::Colour cream       { 0xfff4f4f1u };
    static inline const juce::Colour creamShade  { 0xffe2e0dau };
    static inline const juce::Colour ink         { 0xff111214u };
    static inline const juce::Colour text        { 0xfff3f4f7u };
    static inline const juce::Colour textDim     { 0xff9a9ea8u };
    static inline const juce::Colour green       { 0xff34d399u };
    static inline const juce::Colour red         { 0xffff3b30u };
    static inline const juce::Colour sheen[4]    { juce::Colour (0xff3fd0ffu), juce::Colour (0xff3d6bffu),
                                                   juce::Colour (0xff8c7bffu), juce::Colour (0xffe040fbu) };
    static inline const juce::Colour altBg       { 0xff070818u };
    static inline const juce::Colour altBg2      { 0xff0c0a22u };
    static inline const juce::Colour altPanel    { 0xff0b0d1fu };
    static inline const juce::Colour altRaised   { 0xff181c38u };
    static inline const juce::Colour altOutline  { 0xff2a3060u };
    static inline const juce::Colour altText     { 0xfff1f3ffu };
    static inline const juce::Colour altTextDim  { 0xffa3abd6u };
};

// Process-wide editor style: true for products whose descriptor asks for the alternate style.
// Written only by the editor's constructor; read by painters and widgets. Message thread only.
extern bool alternateStyle;

// c with its alpha byte replaced.
inline juce::Colour atAlpha (juce::Colour c, juce::uint8 alpha) noexcept { return c.withAlpha (alpha); }

// c with its alpha byte replaced by a fraction: 0 at or below 0, 255 at or above 1, else 255 a rounded.
inline juce::Colour atAlpha (juce::Colour c, float alpha) noexcept
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

// c with its own alpha multiplied by a, rounded and capped at 255.
inline juce::Colour withScaledAlpha (juce::Colour c, float a) noexcept
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * a)));
}

// The accent's companion colour: hue turned by 0.1 (towards violet for blues, magenta for reds),
// saturation and brightness raised by 5 %, opaque.
juce::Colour partnerColour (juce::Colour c);

// The lower-case hexadecimal ARGB text the look-and-feel reads back from "vh_accent".
inline juce::String accentProperty (juce::Colour c) { return juce::String::toHexString ((int) c.getARGB()); }

// Perceived lightness sqrt(0.241 r² + 0.691 g² + 0.068 b²) with channels in 0..1.
float perceivedLightness (juce::Colour c) noexcept;

// Text colour on an accent fill: ink on bright accents, white otherwise.
juce::Colour textOnAccent (juce::Colour accent) noexcept;

} // namespace vh::ui
