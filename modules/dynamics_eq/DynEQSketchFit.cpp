/*
 * Turns a hand-drawn curve into a short list of EQ bands. The points are resampled to dB values on
 * a logarithmic grid of 96 points and smoothed. A greedy loop then compares this target with the
 * summed response of the bands found so far, places a band at the largest gap and adds that band's
 * designed response to the sum. The running sum is what links the rounds, so it must be updated
 * before the next gap is searched.
 */
#include "modules/dynamics_eq/DynEQSketchFit.h"

#include "dsp/BandFilter.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace vh
{

namespace
{
constexpr int gridSize = 96;
constexpr double ln2500 = 7.824046010856292;

double roundTenth (double v) { return std::round (v * 10.0) / 10.0; }   // halves away from zero
} // namespace

std::vector<SketchBand> fitSketch (const std::vector<juce::Point<float>>& points, juce::Rectangle<float> plotArea,
                                   double rangeDb, double sampleRate, int maxBands)
{
    std::vector<SketchBand> found;
    const double x0 = plotArea.getX(), y0 = plotArea.getY(), w = plotArea.getWidth(), h = plotArea.getHeight();
    // The negated comparisons also reject a NaN size.
    if (points.empty() || maxBands <= 0 || ! (w > 0.0) || ! (h > 0.0))
        return found;
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;

    std::array<double, gridSize> grid {}, target {}, fit {};
    // The 95 steps have equal ratios of about 0.105 octave.
    for (int i = 0; i < gridSize; ++i)
        grid[(size_t) i] = 20.0 * std::pow (1000.0, i / 95.0);

    // A. The drawn curve, read on the grid: 0 dB outside the span the pointer covered.
    auto sorted = points;
    std::sort (sorted.begin(), sorted.end(), [] (auto a, auto b) { return a.x < b.x; });
    const auto frequencyAt = [&] (double x) { return 10.0 * std::pow (2500.0, (x - x0) / w); };
    // A single point spans no range, so unless it falls exactly on a grid frequency the target
    // stays flat and no band is found.
    const double fLo = frequencyAt (sorted.front().x), fHi = frequencyAt (sorted.back().x);
    for (int i = 0; i < gridSize; ++i)
    {
        const double g = grid[(size_t) i];
        if (g < fLo || g > fHi)
            continue;
        const double x = x0 + w * std::log (g / 10.0) / ln2500;
        const auto next = std::find_if (sorted.begin(), sorted.end(), [x] (auto p) { return p.x >= x; });
        double y;
        if (next == sorted.begin())
            y = next->y;
        else if (next == sorted.end())
            y = sorted.back().y;
        else
        {
            const auto a = *(next - 1), b = *next;
            y = a.x == b.x ? (double) a.y : a.y + (double) (b.y - a.y) * (x - a.x) / (double) (b.x - a.x);
        }
        // Screen y grows downwards, so it is subtracted from the centre. With a height of 200 and
        // a range of 12 dB, 44 pixels above the centre gives 44 / 88 * 12 = 6 dB.
        target[(size_t) i] = (y0 + h / 2.0 - y) / (0.44 * h) * rangeDb;
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        // The copy keeps already smoothed neighbours out of the average. Two passes turn a lone 8
        // dB spike away from the ends into 3 dB; the end points stay as they are.
        const auto before = target;
        for (int i = 1; i < gridSize - 1; ++i)
            target[(size_t) i] = 0.25 * before[(size_t) i - 1] + 0.5 * before[(size_t) i] + 0.25 * before[(size_t) i + 1];
    }

    // C. Greedy fit.
    while ((int) found.size() < maxBands)
    {
        std::array<double, gridSize> residual {};
        int c = 0;
        for (int i = 0; i < gridSize; ++i)
        {
            residual[(size_t) i] = target[(size_t) i] - fit[(size_t) i];
            if (std::abs (residual[(size_t) i]) > std::abs (residual[(size_t) c]))
                c = i;
        }
        const double p = residual[(size_t) c];
        if (! (std::abs (p) >= 0.5))
            break;

        // The band's region reaches out from the peak while the residual keeps its sign and stays
        // above half its height.
        const double half = std::abs (p) / 2.0;
        const auto qualifies = [&] (int i) {
            const double r = residual[(size_t) i];
            return (r > 0.0) == (p > 0.0) && r != 0.0 && std::abs (r) > half;
        };
        int m = c, e = c;
        while (m > 0 && qualifies (m - 1))
            --m;
        while (e < gridSize - 1 && qualifies (e + 1))
            ++e;

        SketchBand band;
        if (e == gridSize - 1 && m > 0)
        {
            band.type = BandType::highShelf;
            // The geometric mean of points m and m - 2 is the grid frequency one step below the
            // region's edge. The index is held at 0 near the start; the low shelf mirrors this at
            // the top.
            band.freqHz = std::sqrt (grid[(size_t) m] * grid[(size_t) (m < 3 ? 0 : m - 2)]);
            band.q = 0.71;
        }
        else if (m == 0 && e < gridSize - 1)
        {
            band.type = BandType::lowShelf;
            band.freqHz = std::sqrt (grid[(size_t) e] * grid[(size_t) (std::min (e, 93) + 2)]);
            band.q = 0.71;
        }
        else
        {
            band.type = BandType::bell;
            band.freqHz = grid[(size_t) c];
            // The added 0.104 octave is about one grid step, so a region of one point still has a
            // width. A total of one octave gives Q 1.41, and the 0.3 octave floor holds Q to about
            // 4.8. A region covering the whole grid also lands here and ends at Q 0.3.
            const double octaves = std::log2 (grid[(size_t) e] / grid[(size_t) m]) + 0.10416666666666667;
            const double q = 1.0 / (2.0 * std::sinh (std::max (octaves, 0.3) * std::log (2.0) / 2.0));
            band.q = std::clamp (q, 0.3, 12.0);
        }
        band.gainDb = std::clamp (roundTenth (p), -24.0, 24.0);
        found.push_back (band);

        BandDesign design;
        // The design uses the rounded and limited values, so the next round works against the band
        // that is really returned.
        designBandFilter (design, band.type, 3, band.freqHz, band.gainDb, band.q, fs);
        for (int i = 0; i < gridSize; ++i)
        {
            // Grid points beyond half the sample rate are read just below it: at 32 kHz, the 20
            // kHz point is read at about 15997 Hz.
            const double power = designPowerAt (design, std::min (grid[(size_t) i], 0.4999 * fs), fs);
            // Responses of bands in series multiply, so their dB values add. The floor stops the
            // logarithm at -200 dB instead of minus infinity.
            fit[(size_t) i] += 10.0 * std::log10 (std::max (power, 1.0e-20));
        }
    }
    return found;
}

} // namespace vh
