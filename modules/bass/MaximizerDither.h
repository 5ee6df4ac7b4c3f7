#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vh
{

// The maximizer's last step: requantises each output sample to 24 or 16 bits with triangular
// (TPDF) dither, optionally shaping the error away from the ear's most sensitive range by error
// feedback (five taps below 50 kHz, a second-order high-pass above).
//
// The noise generators are seeded at construction and never restarted, so that two instances
// give different but reproducible noise and a reset does not repeat a pattern. Errors are kept in
// steps and limited to 4 steps, so that a clamp at full scale cannot wind up the feedback.
//
// Audio thread only; no allocation.
struct MaximizerDither
{
    enum Mode : int { off = 0, bits24, bits24Shaped, bits16, bits16Shaped };

    // The mode for a raw choice value, rounded and clamped to the list.
    static int modeOf (float raw) noexcept
    {
        if (! (raw >= 0.5f))
            return off;
        return raw >= (float) bits16Shaped ? (int) bits16Shaped : (int) (raw + 0.5f);
    }

    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        reset();
    }

    // Clears the error memories; the generators keep running.
    void reset() noexcept
    {
        for (auto& e : errors)
            std::fill (e, e + 5, 0.0f);
    }

    // Resolution and shaping for the block's mode.
    void setMode (int mode) noexcept
    {
        active = mode > off;
        fractionalBits = mode < bits16 ? 23 : 15;
        scale = std::ldexp (1.0, fractionalBits);
        step = 1.0 / scale;
        shaped = mode == bits24Shaped || mode == bits16Shaped;
        wide = sampleRate >= 50000.0;
    }

    // One xorshift step of the channel's generator as a number in [-0.5, 0.5).
    float uniform (int ch) noexcept
    {
        auto& x = noise[ch];
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (float) (x >> 8) * 5.9604644775390625e-8f - 0.5f;   // 2^-24
    }

    // The requantised sample (z when off). The sum is formed in double: at 24 bits a float near
    // full scale cannot hold the fraction of a step that the dither adds.
    float process (int ch, float z) noexcept
    {
        if (! active)
            return z;
        float* e = errors[ch];
        double s = 0.0;
        if (shaped)
            s = wide ? 2.0 * e[0] - (double) e[1]
                     : 2.033 * e[0] - 2.165 * e[1] + 1.959 * e[2] - 1.59 * e[3] + 0.6149 * e[4];
        e[4] = e[3];
        e[3] = e[2];
        e[2] = e[1];
        e[1] = e[0];

        const double w = (double) z - s * step;
        const float r1 = uniform (ch);
        const float r2 = uniform (ch);
        const double v = std::round ((((double) r1 + r2) * step + w) * scale);   // halves away from zero
        const double o = std::clamp (v * step, -1.0, 1.0 - step);
        e[0] = (float) std::clamp ((o - w) * scale, -4.0, 4.0);
        return (float) o;
    }

    double sampleRate = 48000.0;
    float errors[2][5] {};   // in steps, [0] the newest
    std::uint32_t noise[2] { 0x01234567u, 0x07654321u };

    bool active = false, shaped = false, wide = false;
    int fractionalBits = 23;
    double scale = 8388608.0, step = 1.0 / 8388608.0;
};

} // namespace vh
