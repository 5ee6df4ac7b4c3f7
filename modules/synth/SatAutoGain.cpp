/*
 * Measures how much power a sine loses or gains in each saturation curve and serves the difference
 * as a gain in dB. The table accessor runs the one-entry measurement for every style, drive and
 * level and keeps the result in a function-local static, which C++ initialises once even when
 * threads race. The lookup takes the table as an argument, so it never starts that build itself,
 * and blends the four entries around a drive and a level.
 */
#include "modules/synth/SatAutoGain.h"

#include "dsp/ShaperTables.h"
#include "modules/synth/SatCurves.h"

#include <algorithm>
#include <cmath>

namespace vh
{

float satAutoGainEntry (int style, int driveStep, int levelStep) noexcept
{
    constexpr int points = 512;
    const float drive = (float) std::pow (10.0, driveStep / 20.0);
    // The 3.0103 dB turn a sine's RMS into its peak: level step 12 is 0 dB RMS, so the peak is
    // about 1.414.
    const float peak = (float) std::pow (10.0, (3.0 * levelStep - 36.0 + 3.0103) / 20.0);

    float shaped[points];
    double inputPower = 0.0, sum = 0.0;
    for (int m = 0; m < points; ++m)
    {
        const float v = (float) std::sin (6.283185307179586 * m / points) * peak;
        const float w = satTransfer (style, drive * v);
        inputPower += (double) v * v;
        sum += w;
        shaped[m] = w;
    }
    const double mean = sum / points;
    double outputPower = 0.0;
    for (float w : shaped)
        outputPower += (w - mean) * (w - mean);
    // Both sums run over the same 512 points, so the count cancels in the ratio.
    return (float) (10.0 * std::log10 ((inputPower + 1e-12) / (outputPower + 1e-12)));
}

const SatAutoGainTable& satAutoGainTable()
{
    static const SatAutoGainTable table = [] {
        shaperTables();   // the curves of the tube family read it
        SatAutoGainTable t {};
        for (int s = 0; s < SatAutoGainTable::styles; ++s)
            for (int d = 0; d < SatAutoGainTable::drives; ++d)
                for (int l = 0; l < SatAutoGainTable::levels; ++l)
                    t.db[s][d][l] = satAutoGainEntry (s, d, l);
        return t;
    }();
    return table;
}

float satAutoGainLookup (const float (&table)[SatAutoGainTable::styles][SatAutoGainTable::drives]
                                             [SatAutoGainTable::levels],
                         int style, float driveDb, double envelope) noexcept
{
    const int s = std::clamp (style, 0, SatAutoGainTable::styles - 1);

    double d = driveDb >= 0.0f ? std::min ((double) driveDb, 36.0) : 0.0;   // NaN reads 0
    // Stops at 35 so that row i + 1 exists: 36 dB gives i = 35 and fd = 1, which reads row 36.
    const int i = std::min ((int) d, 35);
    const double fd = d - i;

    const double e = envelope > 0.0 && std::isfinite (envelope) ? envelope : 0.0;
    // The + 3 centres each column on its sine's mean square: -18 dB reads column 7.
    const double level = std::clamp ((10.0 * std::log10 (e + 1e-12) + 3.0 + 36.0) / 3.0, 0.0, 12.0);
    const int j = std::min ((int) level, 11);
    const double fl = level - j;

    const auto row = [&] (int r) {
        const double a = table[s][r][j];
        return a + fl * (table[s][r][j + 1] - a);
    };
    const double a = row (i), b = row (i + 1);
    return (float) (a + fd * (b - a));
}

} // namespace vh
