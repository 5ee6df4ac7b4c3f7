/*
 * Turns K-weighted samples into momentary, short-term, integrated and range readings. Samples add
 * up in a block; closeBlock puts the block's mean square into a ring, averages the newest entries,
 * books the results in histograms and recomputes the gated readings from those, so memory stays
 * fixed however long the signal runs. process does all of this by itself, while a caller that uses
 * feed directly must call closeBlock each time feed returns true.
 */
#include "modules/bass/GatedLoudnessMeter.h"

#include "core/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vh
{

void GatedLoudnessMeter::prepare (double newSampleRate) noexcept
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    // 44100 Hz gives 4410 samples. The minimum of 1 keeps a very low rate from giving an empty
    // block.
    blockLength = std::max (1, (int) std::lround (0.1 * sampleRate));

    const auto k = designKWeighting (sampleRate);
    shelfB0 = k.shelfB0;
    shelfB1 = k.shelfB1;
    shelfB2 = k.shelfB2;
    shelfA1 = k.shelfA1;
    shelfA2 = k.shelfA2;
    // Only the feedback part of the high-pass is copied; its feed-forward part, 1, -2, 1, is
    // written into weight.
    highPassA1 = k.highPassA1;
    highPassA2 = k.highPassA2;

    // Filter memories and blocks from the old rate would not fit the new coefficients.
    reset();
}

void GatedLoudnessMeter::reset() noexcept
{
    for (auto& m : memories)
        m = {};
    blockSum = 0.0;
    blockCount = 0;
    std::fill (std::begin (ring), std::end (ring), 0.0);
    ringWrite = 0;
    ringFilled = 0;
    std::fill (std::begin (momentaryCounts), std::end (momentaryCounts), (std::int64_t) 0);
    std::fill (std::begin (shortTermCounts), std::end (shortTermCounts), (std::int64_t) 0);
    std::fill (std::begin (momentarySums), std::end (momentarySums), 0.0);
    std::fill (std::begin (shortTermSums), std::end (shortTermSums), 0.0);
    momentary.store (unmeasured);
    shortTerm.store (unmeasured);
    integrated.store (unmeasured);
    range.store (0.0f);
}

double GatedLoudnessMeter::loudnessOf (double meanSquare) noexcept
{
    // The threshold keeps zero away from the logarithm. A mean square of 0.1 gives -10.691.
    return meanSquare > 1.0e-12 ? 10.0 * std::log10 (meanSquare) - 0.691 : (double) silenceLufs;
}

int GatedLoudnessMeter::binOf (double lufs) noexcept
{
    const double b = std::floor ((lufs + 80.0) * 10.0);
    // Written as a negation so that NaN also lands in bin 0. The upper limit is tested as a
    // double, before the cast could overflow. -23 LUFS falls in bin 570.
    if (! (b > 0.0))
        return 0;
    return b >= (double) (bins - 1) ? bins - 1 : (int) b;
}

void GatedLoudnessMeter::process (const float* left, const float* right, int channels, int n) noexcept
{
    // Without a left channel the meter is fed silence, so blocks keep closing; without a right one
    // the left counts twice.
    if (left == nullptr)
        channels = 0;
    else if (channels >= 2 && right == nullptr)
        channels = 1;

    for (int i = 0; i < n; ++i)
    {
        const bool full = channels >= 2 ? feed (left[i], right[i])
                                        : (channels == 1 ? feedMono (left[i]) : feed (0.0f, 0.0f));
        if (full)
            closeBlock();
    }
}

void GatedLoudnessMeter::closeBlock() noexcept
{
    const int before = ringFilled;
    double mean = blockSum / (double) std::max (blockCount, 1);

    // Only filters pushed outside their stable range (absurd rates) can get here: start them again
    // from rest rather than reading a dead meter for ever after.
    if (! std::isfinite (mean))
    {
        for (auto& m : memories)
            m = {};
        mean = 0.0;
    }

    ring[ringWrite] = mean;
    ringWrite = (ringWrite + 1) % ringBlocks;
    ringFilled = std::min (before, ringBlocks - 1) + 1;
    blockSum = 0.0;
    blockCount = 0;

    double newest = 0.0, all = 0.0;
    const int momentaryCount = std::min (ringFilled, momentaryBlocks);
    for (int i = 1; i <= ringFilled; ++i)
    {
        // Steps back from the newest block; adding ringBlocks keeps the index from going negative.
        const double v = ring[(ringWrite - i + ringBlocks) % ringBlocks];
        all += v;
        if (i <= momentaryCount)
            newest += v;
    }
    // The averages are taken over mean squares, not over loudness values, and only then turned
    // into LUFS.
    const double hm = newest / momentaryCount;
    const double hs = all / ringFilled;
    const double m = loudnessOf (hm);
    const double s = loudnessOf (hs);

    // The fourth block is the first to give readings. Short-term then averages what the ring
    // holds, from 4 up to 30 blocks.
    if (before < momentaryBlocks - 1)
    {
        momentary.store (unmeasured);
        shortTerm.store (unmeasured);
    }
    else
    {
        momentary.store ((float) m);
        shortTerm.store ((float) s);
        // The value for "unmeasured", -70, also serves as the absolute gate.
        if (m > unmeasured)
        {
            const int b = binOf (m);
            momentaryCounts[b] += 1;
            // The exact mean squares are kept beside the counts, so bin width affects only where
            // the gate falls, not the averaged energy.
            momentarySums[b] += hm;
        }
        // Only full 3 s windows count towards the range.
        if (ringFilled == ringBlocks && s > unmeasured)
        {
            const int b = binOf (s);
            shortTermCounts[b] += 1;
            shortTermSums[b] += hs;
        }
    }

    publishIntegrated();
    publishRange();
}

void GatedLoudnessMeter::publishIntegrated() noexcept
{
    std::int64_t count = 0;
    double sum = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        count += momentaryCounts[b];
        sum += momentarySums[b];
    }
    if (count < 1)
        return;   // nothing gated yet: the reading stays

    // The relative gate (-10 LU) at bin resolution: blocks in the gate's own bin count.
    const int gate = binOf (10.0 * std::log10 (sum / (double) count) - 0.691 - 10.0);
    std::int64_t gatedCount = 0;
    double gatedSum = 0.0;
    for (int b = gate; b < bins; ++b)
    {
        gatedCount += momentaryCounts[b];
        gatedSum += momentarySums[b];
    }
    integrated.store (gatedCount < 1 ? unmeasured : (float) loudnessOf (gatedSum / (double) gatedCount));
}

void GatedLoudnessMeter::publishRange() noexcept
{
    std::int64_t count = 0;
    double sum = 0.0;
    for (int b = 0; b < bins; ++b)
    {
        count += shortTermCounts[b];
        sum += shortTermSums[b];
    }
    // Eleven full windows are needed, which takes at least 40 blocks, or 4 s.
    if (count < 11)
        return;

    // The range uses a relative gate 20 LU below the mean, against 10 for the integrated loudness.
    const int gate = binOf (10.0 * std::log10 (sum / (double) count) - 0.691 - 20.0);
    std::int64_t above = 0;
    for (int b = gate; b < bins; ++b)
        above += shortTermCounts[b];
    if (above < 1)
        return;

    // Ranks count from 1: with 11 windows above the gate, the high rank is 11 and the low rank 2.
    const auto highRank = (std::int64_t) std::ceil (0.95 * (double) above);
    const auto lowRank = (std::int64_t) std::ceil (0.1 * (double) above);
    double high = 20.0, low = 20.0;
    bool haveLow = false;
    std::int64_t running = 0;
    for (int b = gate; b < bins; ++b)
    {
        running += shortTermCounts[b];
        if (! haveLow && running >= lowRank)
        {
            // The middle of the bin stands for its values: bin 570 reads -22.95. If both ranks
            // fall in one bin, the range is 0.
            low = (b + 0.5) * 0.1 - 80.0;
            haveLow = true;
        }
        if (running >= highRank)
        {
            high = (b + 0.5) * 0.1 - 80.0;
            break;
        }
    }
    range.store ((float) (high - low));
}

} // namespace vh
