/*
 * Turns the decay settings into three band decay times, those into the gains for one trip round a
 * delay loop, and those into the decay time at a single frequency. decayResponseAt runs the whole
 * chain, using a loop length averaged from the algorithm row and scaled by size.
 */
#include "dsp/ReverbDecay.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vh
{

BandDecay bandDecayTimes (const ReverbParams& p) noexcept
{
    const float* row = kReverbAlgorithms[clampAlgorithm (p.algorithm)];
    BandDecay b;
    b.midSeconds = std::max (p.decaySeconds, 0.05f);
    b.lowSeconds = std::max (p.bassMult * b.midSeconds, 0.05f);
    const float d = std::clamp (p.damping * row[9], 0.0f, 1.0f);
    b.highSeconds = std::max ((1.0f - 0.9f * std::pow (d, 0.75f)) * b.midSeconds, 0.03f);
    b.dampingHz = std::clamp (std::pow (0.22f, d) * row[11], 1200.0f, 18000.0f);
    b.bassXoverHz = std::clamp (p.bassXoverHz, 40.0f, 2000.0f);
    b.frozen = p.freeze;
    return b;
}

LoopGains bandLoopGains (const BandDecay& b, double L) noexcept
{
    LoopGains g;
    if (b.frozen)
        return g;
    // A band falls 60 dB in its decay time T, so one trip of L seconds gets 10^(-3L/T): L = 0.1
    // and T = 2 give about 0.71.
    const float gMid = (float) std::pow (10.0, -3.0 * L / (double) b.midSeconds);
    const float gLow = (float) std::pow (10.0, -3.0 * L / (double) b.lowSeconds);
    const float gHigh = (float) std::pow (10.0, -3.0 * L / (double) b.highSeconds);
    g.lowRatio = std::min (gLow, 0.99999f) / std::max (gMid, 0.000001f);
    g.mid = gMid;
    // With lowRatio above 1 the low band is the strongest, so the cap applies to its product with
    // mid; the loop gain stays below 1.
    const float peak = std::max (g.lowRatio, 1.0f) * gMid;
    if (peak > 0.99995f)
        g.mid = gMid * 0.99995f / peak;
    // The treble ratio is taken against the scaled mid gain, as the engine's loop applies it.
    g.highRatio = std::min (gHigh / std::max (g.mid, 0.000001f), 1.0f);
    return g;
}

float decayResponseAt (const ReverbParams& p, float hz, double sr) noexcept
{
    if (p.freeze)
        return 1.0f;
    const float* row = kReverbAlgorithms[clampAlgorithm (p.algorithm)];
    const double L = ((double) std::clamp (p.size, 0.0f, 1.0f) * 1.2 + 0.4) * (row[0] + row[1]) * 0.5 * 0.001;
    const BandDecay b = bandDecayTimes (p);
    const LoopGains g = bandLoopGains (b, L);
    constexpr double twoPi = 6.283185307179586;
    const double w = twoPi * (double) hz / sr;
    const std::complex<double> zInv = std::polar (1.0, -w);
    auto lp = [&] (double corner)
    {
        const double a = std::exp (-twoPi * corner / sr);
        return std::complex<double> (1.0 - a) / (1.0 - a * zInv);
    };
    const auto lpBass = lp (b.bassXoverHz);
    const auto lpDamp = lp (b.dampingHz);
    const auto H = (1.0 + ((double) g.lowRatio - 1.0) * lpBass) * (lpDamp + (double) g.highRatio * (1.0 - lpDamp));
    const double q = std::abs (H) * (double) g.mid;
    if (q >= 0.999999)
        return 30.0f;
    // Inverts the loop-gain formula, so q equal to mid gives 1. The early return above keeps log10
    // (q) away from zero.
    return (float) ((-3.0 * L / std::log10 (q)) / (double) b.midSeconds);
}

} // namespace vh
