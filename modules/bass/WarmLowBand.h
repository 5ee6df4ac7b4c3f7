#pragma once

#include "dsp/SvfSection.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

// Warm's low band: the band under 150 Hz (two cascaded low-pass sections) is turned down 2:1 above a
// threshold 9 dB under the ceiling, by at most 6 dB, and the rest of the signal is left alone. The
// band's envelope and gain are followed in every style, so that leaving Warm glides back to unity
// gain (about 10 ms) instead of jumping.
//
// Audio thread only; no allocation.
struct WarmLowBand
{
    static constexpr float damping = 1.4142271f;   // a touch above sqrt 2, as the crossover sections use
    static constexpr float floorGain = 0.5011872f; // -6 dB

    void prepare (double sampleRate) noexcept
    {
        const float g = (float) std::tan (3.141592653589793 * std::min (150.0, 0.49 * sampleRate) / sampleRate);
        for (auto& s : sections)
        {
            s.sampleRate = sampleRate;
            s.setCoefficients (SvfType::lowPass, g, damping, 0.0f, 0.0f, 1.0f);
        }
        rise = coefficient (0.015, sampleRate);
        fall = coefficient (0.18, sampleRate);
        smoothing = coefficient (0.01, sampleRate);
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : sections)
            s.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            envelope[ch] = 0.0f;
            gain[ch] = 1.0f;
        }
    }

    // One sample of channel ch; warm: whether the style turns the band down; ceilingDb: the current
    // ceiling. Returns x with the band's gain applied (x itself, exactly, while the gain is 1).
    float process (int ch, float x, bool warm, float ceilingDb) noexcept
    {
        const float lo = sections[1].processSample (ch, sections[0].processSample (ch, x));
        const float magnitude = std::abs (lo);
        float& e = envelope[ch];
        e += (magnitude - e) * (e < magnitude ? rise : fall);
        float target = 1.0f;
        if (warm)
        {
            const float over = std::max (0.0f, 20.0f * std::log10 (std::max (1.0e-10f, e)) - (ceilingDb - 9.0f)) * 0.5f;
            target = over < 6.0f ? std::pow (10.0f, -over / 20.0f) : floorGain;
        }
        gain[ch] += (target - gain[ch]) * smoothing;
        return x + (gain[ch] - 1.0f) * lo;
    }

    static float coefficient (double seconds, double rate) noexcept
    {
        return (float) onePoleCoefficient (seconds, rate);
    }

    SvfSection sections[2];
    float envelope[2] {};
    float gain[2] { 1.0f, 1.0f };
    float rise = 0.0f, fall = 0.0f, smoothing = 0.0f;
};

} // namespace vh
