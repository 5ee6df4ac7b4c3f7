#pragma once

#include "dsp/SmallMath.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vh
{

// The maximizer's gain computer for one channel. Each sample it takes the gain the detector asks
// for (10^(q/20) for a reduction of q dB, at most 1) and returns the reduction to apply (dB, >= 0): the requirement is delayed
// so that it lines up with the output, a sliding minimum over the look-ahead L holds it for L
// samples, and a moving average over L samples of that minimum turns the step into a straight fall
// in amplitude that starts L samples before the peak and is complete on it. An envelope in dB then
// holds and releases, and with Auto Release a slow envelope keeps half of a sustained reduction.
//
// Rings are sized in prepare (the only allocation); step runs on the audio thread.
struct LookaheadGain
{
    // One block's timing.
    struct Timing
    {
        int lookahead = 1;          // L, 1..M
        int delay = 0;              // M - L: how long a requirement waits in the gain ring
        float release = 1.0f;       // envelope release coefficient per sample
        bool autoRelease = false;
        float slowRise = 1.0f, slowFall = 1.0f;
        int holdSamples = 0;
    };

    // maxLook: M, the largest look-ahead in samples.
    void prepare (int maxLook)
    {
        const int gainSize = powerOfTwoAbove (maxLook + 5);
        gainRing.assign ((size_t) gainSize, 1.0f);
        gainMask = gainSize - 1;
        const int queueSize = powerOfTwoAbove (maxLook + 7);
        minValues.assign ((size_t) queueSize, 1.0f);
        minTimes.assign ((size_t) queueSize, 0);
        box.assign ((size_t) queueSize, 1.0f);
        queueMask = queueSize - 1;
        reset();
    }

    void reset() noexcept
    {
        std::fill (gainRing.begin(), gainRing.end(), 1.0f);
        head = tail = sampleNumber = 0;
        std::fill (box.begin(), box.end(), 1.0f);
        boxIndex = 0;
        window = 1;
        refreshCount = 0;
        sum = 1.0;
        envelope = slow = 0.0f;
        hold = 0;
    }

    // required: the gain the detector asks for (at most 1), written at the shared position writePos.
    float step (float required, std::uint32_t writePos, const Timing& t) noexcept
    {
        gainRing[writePos & (std::uint32_t) gainMask] = required;
        const float read = gainRing[(writePos - (std::uint32_t) t.delay) & (std::uint32_t) gainMask];

        // Sliding minimum over the last L values read.
        const auto m = (std::int64_t) queueMask;
        while (tail > head && ! (minValues[(size_t) ((tail - 1) & m)] < read))
            --tail;
        minValues[(size_t) (tail & m)] = read;
        minTimes[(size_t) (tail & m)] = sampleNumber;
        ++tail;
        while (minTimes[(size_t) (head & m)] <= sampleNumber - t.lookahead)
            ++head;
        const float minimum = minValues[(size_t) (head & m)];
        ++sampleNumber;

        // Moving average of the minima over W samples, exact again whenever W changes and every
        // 4096 samples.
        const int w = std::max (1, std::min (t.lookahead, queueMask));
        box[(size_t) boxIndex] = minimum;
        if (w != window || refreshCount >= 4095)
        {
            double exact = 0.0;
            for (int k = 0; k < w; ++k)
                exact += box[(size_t) ((boxIndex - k) & queueMask)];
            sum = exact;
            window = w;
            refreshCount = 0;
        }
        else
        {
            sum += (double) minimum - (double) box[(size_t) ((boxIndex - w) & queueMask)];
            ++refreshCount;
        }
        boxIndex = (boxIndex + 1) & queueMask;

        const double mean = sum / (double) w;
        // -20 log10 (mean), in dB; exactly 0 while nothing is reduced.
        const float target = mean >= 1.0 ? 0.0f : -8.6858896f * std::log (std::max (1.0e-10f, (float) mean));

        if (target >= envelope - 0.01f)
        {
            envelope = std::max (envelope, target);
            hold = t.holdSamples;
        }
        else if (hold > 0)
        {
            --hold;
        }
        else
        {
            envelope += (target - envelope) * t.release;
        }

        if (! t.autoRelease)
            return envelope;
        slow += (envelope - slow) * (slow < envelope ? t.slowRise : t.slowFall);
        return std::max (envelope, 0.5f * slow);
    }

    std::vector<float> gainRing;
    int gainMask = 0;

    // Sliding-minimum queue (values and their sample numbers) and the moving-average box.
    std::vector<float> minValues;
    std::vector<std::int64_t> minTimes;
    std::vector<float> box;
    int queueMask = 0;
    std::int64_t head = 0, tail = 0, sampleNumber = 0;
    int boxIndex = 0;
    int window = 1;
    int refreshCount = 0;
    double sum = 1.0;

    float envelope = 0.0f;   // dB, >= 0
    float slow = 0.0f;       // dB
    int hold = 0;
};

} // namespace vh
