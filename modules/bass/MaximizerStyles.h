#pragma once

namespace vh
{

// One row of the maximizer's style table (row = the `max_style` choice). A clip level of 50 dB or
// more means the style has no clipper (the table writes 99).
struct MaximizerStyle
{
    float lookFactor;           // scales `max_look`
    float releaseFactor;        // scales `max_release`
    float autoReleaseFactor;    // scales the slow envelope's times
    float kneeStartDb;          // dB over the ceiling
    float clipLevelDb;          // dB over the ceiling
    float saturationMix;        // 0: no saturation
    float extraCeilingMarginDb;
    float holdMs;               // auto-release hold
    float truePeakBaseMarginDb;

    bool hasClipper() const noexcept { return clipLevelDb < 50.0f; }
    bool shapes() const noexcept { return saturationMix > 0.0f || hasClipper(); }
};

namespace maximizerStyle
{
enum : int { transparent = 0, punchy, loud, warm, aggressive, safe, dynamic, bus, count };
}

inline constexpr MaximizerStyle maximizerStyles[maximizerStyle::count] = {
    { 1.0f,  1.0f,  1.0f, 99.0f, 99.0f, 0.0f,  0.0f,  15.0f, 0.07f },   // Transparent
    { 0.65f, 0.6f,  0.8f,  2.0f,  4.0f, 0.0f,  0.0f,   8.0f, 0.22f },   // Punchy
    { 0.85f, 0.5f,  0.7f,  1.0f,  3.0f, 0.0f,  0.0f,   6.0f, 0.22f },   // Loud
    { 1.0f,  1.2f,  1.2f, 99.0f, 99.0f, 0.15f, 0.0f,  15.0f, 0.07f },   // Warm
    { 0.5f,  0.35f, 0.5f,  0.0f,  2.0f, 0.2f,  0.0f,   4.0f, 0.22f },   // Aggressive
    { 1.0f,  1.5f,  1.5f, 99.0f, 99.0f, 0.0f,  0.15f, 20.0f, 0.07f },   // Safe
    { 1.0f,  1.6f,  2.0f, 99.0f, 99.0f, 0.0f,  0.0f,  25.0f, 0.07f },   // Dynamic
    { 1.0f,  2.5f,  2.5f, 99.0f, 99.0f, 0.05f, 0.0f,  30.0f, 0.07f },   // Bus
};

// The row index for a raw choice value: rounded, below 0 (or no number) Transparent, above 7 Bus.
inline int maximizerStyleIndex (float raw) noexcept
{
    if (! (raw >= 0.0f))
        return maximizerStyle::transparent;
    if (raw >= (float) (maximizerStyle::count - 1))
        return maximizerStyle::count - 1;
    return (int) (raw + 0.5f);
}

} // namespace vh
