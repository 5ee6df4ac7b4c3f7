/*
 * Measures K-weighted loudness from a stream cut into blocks of any length. process() filters the
 * samples and adds their squares to blockSum; each time a 100 ms block is full, finishBlock() puts
 * its mean power into the history ring and publishes both window readings. The filter states and
 * the partly filled block carry over between calls, so the way the input is divided doesn't move
 * the block borders. measureLoudnessCurve() drives the same meter over stored audio and notes the
 * window values at frame ends.
 */
#include "core/LoudnessMeter.h"
#include "core/KWeighting.h"
#include "core/KWeightingRun.h"

#include <algorithm>
#include <cmath>

namespace vh
{

void LoudnessMeter::prepare (double newSampleRate) noexcept
{
    const double fs = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    sampleRate = fs;

    const auto k = designKWeighting (fs);
    shelfB0 = k.shelfB0;
    shelfB1 = k.shelfB1;
    shelfB2 = k.shelfB2;
    shelfA1 = k.shelfA1;
    shelfA2 = k.shelfA2;
    highPassB0 = k.highPassB0;
    highPassB1 = k.highPassB1;
    highPassB2 = k.highPassB2;
    highPassA1 = k.highPassA1;
    highPassA2 = k.highPassA2;

    // Fractions are cut off, so 11025 Hz gives 1102 samples; the check below keeps the size at 1
    // or more for very low rates.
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
    // The threshold keeps zero away from the logarithm. A mean power of 0.01 gives -20 - 0.691 =
    // -20.691.
    if (meanPower > 1.0e-10)
        return (float) (10.0 * std::log10 (meanPower) - 0.691);
    return floorLufs;
}

float LoudnessMeter::windowLufs (int blocks) const noexcept
{
    // Until the window has filled, only the blocks present are averaged: after two blocks the
    // momentary reading is the mean of two, not of four with silence added.
    const int count = std::min (blocks, historyCount);
    if (count <= 0)
        return floorLufs;

    double sum = 0.0;
    // Walks back from the newest block. Adding historySize keeps the index from going negative:
    // with historyWrite 0 and i 1 it is 29.
    for (int i = 1; i <= count; ++i)
        sum += history[(historyWrite - i + historySize) % historySize];
    return toLufs (sum / (double) count);
}

void LoudnessMeter::finishBlock() noexcept
{
    // The channels' powers are summed, not averaged, so the divisor is the sample count alone.
    // process() calls this only after adding a run, so the count is at least 1.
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

    // Both windows are read after the ring has moved on, so they include the block just finished.
    momentaryLufs.store (windowLufs (momentaryBlocks));
    shortTermLufs.store (windowLufs (historySize));
}

void LoudnessMeter::process (const float* l, const float* r, int channels, int n) noexcept
{
    if (n <= 0)
        return;

    // A missing pointer lowers the channel count: no left means silence, no right means the left
    // is measured as mono.
    if (l == nullptr)
        channels = 0;
    else if (channels >= 2 && r == nullptr)
        channels = 1;

    const KWeighting k { shelfB0, shelfB1, shelfB2, shelfA1, shelfA2,
                                     highPassB0, highPassB1, highPassB2, highPassA1, highPassA2 };

    // Runs up to each block end, so the per-sample loop has no bookkeeping and keeps its state local.
    for (int i = 0; i < n;)
    {
        // With a block size of 4800, blockCount 4700 and n 512, the runs are 100 and then 412. The
        // lower limit of 1 makes sure the loop moves on.
        const int run = std::min (n - i, std::max (1, blockSize - blockCount));
        double sum = 0.0;

        if (channels >= 2)
        {
            // Both channels side by side on vector lanes: the stereo meter runs on the audio thread
            // of every product. Non-finite samples count as silence there too.
            sum = kWeightStereoRun (k, filterState, l + i, r + i, run);
        }
        else if (channels == 1)
        {
            // A NaN or infinity would otherwise stay in the filter states and silence the meter
            // until the next prepare.
            double state[4] = { filterState[0], filterState[1], filterState[2], filterState[3] };
            for (int j = i; j < i + run; ++j)
            {
                const double a = kweighting::scalar::step (k, state, kweighting::scalar::finiteOrZero (l[j]));
                // Counted twice, a mono signal reads the same as stereo with that signal on both
                // sides.
                sum += 2.0 * a * a;
            }
            std::copy (state, state + 4, filterState);
        }

        // Without channels the sum is 0 but the count still grows, so silence pushes older blocks
        // out of the windows.
        blockSum += sum;
        blockCount += run;
        i += run;
        if (blockCount >= blockSize)
            finishBlock();
    }
}

void measureLoudnessCurve (LoudnessCurve& curve, int maxSamples) noexcept
{
    auto& meter = curve.meter;
    if (curve.position < 0)
        curve.position = 0;

    // Stops at the shorter of the declared length and the buffer, so a wrong total can't read past
    // the audio.
    const int available = std::min (curve.totalSamples, curve.audio.getNumSamples());
    int n = std::min (maxSamples, available - curve.position);

    const int audioChannels = curve.audio.getNumChannels();
    const int channels = std::min ({ curve.numChannels, audioChannels, 2 });
    const float* l = audioChannels > 0 ? curve.audio.getReadPointer (0) : nullptr;
    const float* r = channels >= 2 ? curve.audio.getReadPointer (1) : nullptr;
    constexpr int frameSize = LoudnessCurve::frameSize;

    while (n > 0)
    {
        // Steps end on frame borders: from position 40 the next step is at most 24 samples, to 64.
        // A call that stops inside a frame leaves its value to the call that completes it.
        const int step = std::min (frameSize - (curve.position % frameSize), n);
        meter.process (l != nullptr ? l + curve.position : nullptr,
                       r != nullptr ? r + curve.position : nullptr,
                       channels, step);
        curve.position += step;
        n -= step;

        if (curve.position % frameSize == 0 || curve.position == available)
        {
            // Subtracting 1 assigns a border to the frame it closes: position 64 belongs to frame
            // 1, and audio ending at 70 closes the short frame 2.
            const size_t frame = (size_t) ((curve.position - 1) / frameSize);
            const bool any = meter.historyCount > 0;

            // Ten blocks of 100 ms make the 1 s window. It changes only when a block finishes, so
            // at 48 kHz 150 frames in a row share a value.
            if (frame < curve.loudness1s.size())
                curve.loudness1s[frame] = any ? meter.windowLufs (10) : LoudnessMeter::floorLufs;
            if (frame < curve.loudness3s.size())
                curve.loudness3s[frame] = any ? meter.windowLufs (LoudnessMeter::historySize)
                                              : LoudnessMeter::floorLufs;
        }
    }
}

} // namespace vh
