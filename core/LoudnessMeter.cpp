#include "core/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace vh
{

void LoudnessMeter::prepare (double newSampleRate) noexcept
{
    const double fs = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    sampleRate = fs;

    // Stage 1: the high shelf that models the acoustic effect of the head.
    {
        const double k = std::tan (5284.078578647628 / fs);   // pi * 1681.974450955533 Hz
        const double q = 0.7071752369554196;
        const double vh = 1.5848647011308556;                 // 10^(3.999843853973347 / 20)
        const double vb = 1.2587209302325617;                 // vh^0.4996667741545416
        const double a0 = 1.0 + k / q + k * k;
        shelfB0 = (vh + vb * k / q + k * k) / a0;
        shelfB1 = 2.0 * (k * k - vh) / a0;
        shelfB2 = (vh - vb * k / q + k * k) / a0;
        shelfA1 = 2.0 * (k * k - 1.0) / a0;
        shelfA2 = (1.0 - k / q + k * k) / a0;
    }

    // Stage 2: the high-pass (the numerator is left unnormalised, as the standard gives it).
    {
        const double k = std::tan (119.8061151453059 / fs);   // pi * 38.13547087602444 Hz
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        highPassB0 = 1.0;
        highPassB1 = -2.0;
        highPassB2 = 1.0;
        highPassA1 = 2.0 * (k * k - 1.0) / a0;
        highPassA2 = (1.0 - k / q + k * k) / a0;
    }

    blockSize = (int) (0.1 * fs);
    if (blockSize < 2)
        blockSize = 1;

    reset();
}

void LoudnessMeter::reset() noexcept
{
    clearRunningState();
    std::fill (std::begin (history), std::end (history), 0.0);
    historyWrite = 0;
    historyCount = 0;
    momentaryLufs.store (floorLufs);
    shortTermLufs.store (floorLufs);
}

void LoudnessMeter::clearRunningState() noexcept
{
    std::fill (std::begin (filterState), std::end (filterState), 0.0);
    blockSum = 0.0;
    blockCount = 0;
}

float LoudnessMeter::toLufs (double meanPower) noexcept
{
    if (meanPower > 1.0e-10)
        return (float) (10.0 * std::log10 (meanPower) - 0.691);
    return floorLufs;
}

float LoudnessMeter::windowLufs (int blocks) const noexcept
{
    const int count = std::min (blocks, historyCount);
    if (count <= 0)
        return floorLufs;

    double sum = 0.0;
    for (int i = 1; i <= count; ++i)
        sum += history[(historyWrite - i + historySize) % historySize];
    return toLufs (sum / (double) count);
}

double LoudnessMeter::weight (double x, double* s) const noexcept
{
    // Shelf, then high-pass, each a biquad in transposed direct form II.
    const double y1 = shelfB0 * x + s[0];
    s[0] = shelfB1 * x - shelfA1 * y1 + s[1];
    s[1] = shelfB2 * x - shelfA2 * y1;

    const double y2 = highPassB0 * y1 + s[2];
    s[2] = highPassB1 * y1 - highPassA1 * y2 + s[3];
    s[3] = highPassB2 * y1 - highPassA2 * y2;
    return y2;
}

void LoudnessMeter::finishBlock() noexcept
{
    double mean = blockSum / (double) blockCount;

    // Only filters pushed outside their stable range (absurdly low rates) can get here; start
    // them again from rest instead of reading a dead meter for ever after.
    if (! std::isfinite (mean))
    {
        std::fill (std::begin (filterState), std::end (filterState), 0.0);
        mean = 0.0;
    }

    history[historyWrite] = mean;
    historyWrite = (historyWrite + 1) % historySize;
    historyCount = std::min (historyCount + 1, historySize);
    blockSum = 0.0;
    blockCount = 0;

    momentaryLufs.store (windowLufs (momentaryBlocks));
    shortTermLufs.store (windowLufs (historySize));
}

void LoudnessMeter::process (const float* l, const float* r, int channels, int n) noexcept
{
    if (n <= 0)
        return;

    if (l == nullptr)
        channels = 0;
    else if (channels >= 2 && r == nullptr)
        channels = 1;

    // A NaN or infinity would otherwise stay in the filter states and silence the meter until
    // the next prepare.
    auto clean = [] (float v) noexcept { return std::isfinite (v) ? (double) v : 0.0; };

    for (int i = 0; i < n; ++i)
    {
        double p = 0.0;

        if (channels >= 1)
        {
            const double y0 = weight (clean (l[i]), filterState);
            p = y0 * y0;

            if (channels >= 2)
            {
                const double y1 = weight (clean (r[i]), filterState + 4);
                p += y1 * y1;
            }
            else
            {
                p *= 2.0;
            }
        }

        blockSum += p;
        if (++blockCount >= blockSize)
            finishBlock();
    }
}

void measureLoudnessCurve (LoudnessCurve& curve, int maxSamples) noexcept
{
    auto& meter = curve.meter;
    if (curve.position < 0)
        curve.position = 0;

    const int available = std::min (curve.totalSamples, curve.audio.getNumSamples());
    int n = std::min (maxSamples, available - curve.position);

    const int audioChannels = curve.audio.getNumChannels();
    const int channels = std::min ({ curve.numChannels, audioChannels, 2 });
    const float* l = audioChannels > 0 ? curve.audio.getReadPointer (0) : nullptr;
    const float* r = channels >= 2 ? curve.audio.getReadPointer (1) : nullptr;
    constexpr int frameSize = LoudnessCurve::frameSize;

    while (n > 0)
    {
        const int step = std::min (frameSize - (curve.position % frameSize), n);
        meter.process (l != nullptr ? l + curve.position : nullptr,
                       r != nullptr ? r + curve.position : nullptr,
                       channels, step);
        curve.position += step;
        n -= step;

        if (curve.position % frameSize == 0 || curve.position == available)
        {
            const size_t frame = (size_t) ((curve.position - 1) / frameSize);
            const bool any = meter.historyCount > 0;

            if (frame < curve.loudness1s.size())
                curve.loudness1s[frame] = any ? meter.windowLufs (10) : LoudnessMeter::floorLufs;
            if (frame < curve.loudness3s.size())
                curve.loudness3s[frame] = any ? meter.windowLufs (LoudnessMeter::historySize)
                                              : LoudnessMeter::floorLufs;
        }
    }
}

} // namespace vh
