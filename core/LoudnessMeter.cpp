#include "core/LoudnessMeter.h"
#include "core/KWeighting.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

namespace
{
    // One K-weighting chain (shelf, then high-pass, each a biquad in transposed direct form II)
    // with its coefficients and states held in registers for a run of samples.
    struct KChain
    {
        double sb0, sb1, sb2, sa1, sa2, hb0, hb1, hb2, ha1, ha2;
        double s0, s1, s2, s3;

        double step (double x) noexcept
        {
            const double y1 = sb0 * x + s0;
            s0 = sb1 * x - sa1 * y1 + s1;
            s1 = sb2 * x - sa2 * y1;
            const double y2 = hb0 * y1 + s2;
            s2 = hb1 * y1 - ha1 * y2 + s3;
            s3 = hb2 * y1 - ha2 * y2;
            return y2;
        }
    };

    // A NaN or infinity would otherwise stay in the filter states and silence the meter until
    // the next prepare.
    inline double clean (float v) noexcept { return std::isfinite (v) ? (double) v : 0.0; }
}

#if defined (__SSE2__)
// Both channels' K-weighting in the two lanes of one register: the stereo meter runs on the audio
// thread of every product, so it costs half of the scalar form.
double LoudnessMeter::processStereoSse2 (const float* l, const float* r, int n) noexcept
{
    const auto sb0 = _mm_set1_pd (shelfB0), sb1 = _mm_set1_pd (shelfB1), sb2 = _mm_set1_pd (shelfB2);
    const auto sa1 = _mm_set1_pd (shelfA1), sa2 = _mm_set1_pd (shelfA2);
    const auto hb0 = _mm_set1_pd (highPassB0), hb1 = _mm_set1_pd (highPassB1), hb2 = _mm_set1_pd (highPassB2);
    const auto ha1 = _mm_set1_pd (highPassA1), ha2 = _mm_set1_pd (highPassA2);
    // Lane 0 is the left channel (states 0..3), lane 1 the right one (states 4..7).
    auto s0 = _mm_set_pd (filterState[4], filterState[0]);
    auto s1 = _mm_set_pd (filterState[5], filterState[1]);
    auto s2 = _mm_set_pd (filterState[6], filterState[2]);
    auto s3 = _mm_set_pd (filterState[7], filterState[3]);
    auto acc = _mm_setzero_pd();

    for (int k = 0; k < n; ++k)
    {
        auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + k), _mm_load_ss (r + k)));
        x = _mm_and_pd (x, _mm_cmpeq_pd (_mm_sub_pd (x, x), _mm_setzero_pd()));   // non-finite -> 0
        const auto y1 = _mm_add_pd (_mm_mul_pd (sb0, x), s0);
        s0 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (sb1, x), _mm_mul_pd (sa1, y1)), s1);
        s1 = _mm_sub_pd (_mm_mul_pd (sb2, x), _mm_mul_pd (sa2, y1));
        const auto y2 = _mm_add_pd (_mm_mul_pd (hb0, y1), s2);
        s2 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (hb1, y1), _mm_mul_pd (ha1, y2)), s3);
        s3 = _mm_sub_pd (_mm_mul_pd (hb2, y1), _mm_mul_pd (ha2, y2));
        acc = _mm_add_pd (acc, _mm_mul_pd (y2, y2));
    }

    double lanes[2];
    _mm_storeu_pd (lanes, s0); filterState[0] = lanes[0]; filterState[4] = lanes[1];
    _mm_storeu_pd (lanes, s1); filterState[1] = lanes[0]; filterState[5] = lanes[1];
    _mm_storeu_pd (lanes, s2); filterState[2] = lanes[0]; filterState[6] = lanes[1];
    _mm_storeu_pd (lanes, s3); filterState[3] = lanes[0]; filterState[7] = lanes[1];
    _mm_storeu_pd (lanes, acc);
    return lanes[0] + lanes[1];
}
#endif

void LoudnessMeter::process (const float* l, const float* r, int channels, int n) noexcept
{
    if (n <= 0)
        return;

    if (l == nullptr)
        channels = 0;
    else if (channels >= 2 && r == nullptr)
        channels = 1;

    auto chainFor = [this] (const double* state)
    {
        return KChain { shelfB0, shelfB1, shelfB2, shelfA1, shelfA2,
                        highPassB0, highPassB1, highPassB2, highPassA1, highPassA2,
                        state[0], state[1], state[2], state[3] };
    };
    auto store = [] (const KChain& c, double* state)
    {
        state[0] = c.s0; state[1] = c.s1; state[2] = c.s2; state[3] = c.s3;
    };

    // Runs up to each block end, so the per-sample loop has no bookkeeping and keeps its state local.
    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, std::max (1, blockSize - blockCount));
        double sum = 0.0;

        if (channels >= 2)
        {
           #if defined (__SSE2__)
            sum = processStereoSse2 (l + i, r + i, run);
           #else
            auto left = chainFor (filterState);
            auto right = chainFor (filterState + 4);
            for (int k = i; k < i + run; ++k)
            {
                const double a = left.step (clean (l[k]));
                const double b = right.step (clean (r[k]));
                sum += a * a + b * b;
            }
            store (left, filterState);
            store (right, filterState + 4);
           #endif
        }
        else if (channels == 1)
        {
            auto mono = chainFor (filterState);
            for (int k = i; k < i + run; ++k)
            {
                const double a = mono.step (clean (l[k]));
                sum += 2.0 * a * a;
            }
            store (mono, filterState);
        }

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
