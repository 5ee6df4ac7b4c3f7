#include "modules/vocal/ResonanceSuppressorStage.h"
#include "dsp/VectorLogExp.h"
#include <algorithm>
#include <cmath>

// One analysis frame of a SpectralStage: detection spectrum, the two baselines, the attenuation
// mask, resynthesis and the display.
namespace vh
{

namespace
{
    constexpr int maxFrameCount = 1048576;
}

ResonanceFrameMeters SpectralStage::runFrame (const ResonanceSettings& p, int channels, bool useKey,
                                              std::atomic<float>* displayOut, std::atomic<float>* curveOut) noexcept
{
    const int n = size;
    const int s = n / 2;

    // Window the last N samples (oldest first) and transform. Only bins 0..N/2 are needed:
    //    the mask is real and symmetric, and the inverse real transform reads only those.
    //    The ring is read in its two contiguous runs so that the loops vectorise.
    const int firstRun = n - writePos;
    const float* win = window.data();
    auto windowRing = [&] (const std::vector<float>& ring, std::vector<float>& out)
    {
        const float* r = ring.data();
        float* w = out.data();
        for (int i = 0; i < firstRun; ++i)
            w[i] = r[writePos + i] * win[i];
        for (int i = firstRun; i < n; ++i)
            w[i] = r[i - firstRun] * win[i];
        fft->forward (w);
    };
    for (int c = 0; c < channels; ++c)
        windowRing (inputRing[c], work[c]);
    if (useKey)
        windowRing (keyRing, keyWork);

    // Mid/side: both spectra become Mid and Side.
    const bool midSide = channels == 2 && p.stereoMode != 0;
    if (midSide)
    {
        float* l = work[0].data();
        float* r = work[1].data();
        for (int i = 0; i < 2 * (s + 1); ++i)
        {
            const float mid = (l[i] + r[i]) * 0.5f;
            const float side = (l[i] - r[i]) * 0.5f;
            l[i] = mid;
            r[i] = side;
        }
    }

    // Detection power, scaled to sine amplitude squared (0.6366 = the window's coherent gain).
    {
        const float scale = (float) std::pow (2.0 / (n * 0.6366), 2.0);
        auto bandPower = [] (const float* x, int k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; };
        const float* single = useKey ? keyWork.data() : (midSide ? work[p.stereoMode == 1 ? 0 : 1].data() : nullptr);
        for (int k = 0; k <= s; ++k)
        {
            float v;
            if (single != nullptr)
                v = bandPower (single, k);
            else if (channels == 2)
                v = 0.5f * (bandPower (work[0].data(), k) + bandPower (work[1].data(), k));
            else
                v = bandPower (work[0].data(), k);
            power[(size_t) k] = v * scale;
        }
    }

    // The last bin at or below 20 kHz.
    const int lastBelow20k = (int) (20000.0 / binHz);
    const int top = std::min (s, lastBelow20k);

    // Peak hold (windows fixed at prepare).
    peakHold (top);
    for (int k = top + 1; k <= s; ++k)
        peakHeld[(size_t) k] = peakHeld[(size_t) top];

    // 6.-8. Short-term spectrum.
    const double bw = 1.0 / (21.5 * p.sharpness + 2.5);
    smoothOctaves (peakHeld.data(), shortTermDb.data(), octaveWindows (spectrumWindows, bw, 1));
    powerToDecibels (shortTermDb.data(), shortTermDb.data(), bins, 1e-14f);

    // Loudest bin and the floor for the baselines.
    float peak = -200.0f;
    for (int k = 1; k <= top; ++k)
        peak = std::max (peak, shortTermDb[(size_t) k]);

    // Selectivity and depth.
    const double sel = p.selectivity;
    const double wsel = 1.5 - 0.5 * sel;
    const double q = std::exp2 (0.5 * wsel);
    const double d = p.depth;
    const float thresholdOffset = (float) ((1.0 - std::max (1.6 * d - 1.0, 0.0)) * (4.0 * sel + 0.5));
    const float clip = thresholdOffset + 1.0f;

    // Short-term baseline.
    const auto& ranges = baselineWindows (q);
    baseline (shortTermDb.data(), peak - 60.0f, clip, ranges, lastBelow20k, scratch.data());
    smoothOctaves (scratch.data(), shortTermBaselineDb.data(), octaveWindows (baselineSmoothWindows, 0.35 * wsel, 2));

    // Frame parameters.
    const double tilt = p.tiltDbPerOct;
    const double lowEff = std::max ((double) p.lowHz, 10.0);
    const double highEff = std::max ((double) p.highHz, 1.05 * lowEff);
    const double ratio = std::min ((p.hard ? 2.08 : 1.6) * d, 1.0);
    const double knee = p.hard ? 2.0 : 6.0;
    const double maxAtten = 27.0 * d;
    const double hopMs = hop * 1000.0 / sampleRate;
    const double attackCoef = std::exp (-hopMs / std::clamp ((double) p.attackMs, 0.5, 100.0));
    const double releaseCoef = std::exp (-hopMs / std::clamp ((double) p.releaseMs, 5.0, 2000.0));
    const double prot = p.protect;
    const double protLow = p.protectLowHz;
    const double protHighEff = std::max ((double) p.protectHighHz, 1.05 * protLow);

    // Long-term average: a running mean at first, then about 2.5 s exponential. Silence
    //     leaves it alone.
    if (peak > -100.0f)
    {
        frameCount = std::min (frameCount + 1, maxFrameCount);
        const float a = (float) (1.0 / std::min (2500.0 / hopMs, frameCount + 1.0));
        for (int k = 0; k <= s; ++k)
            longTermAverage[(size_t) k] += (power[(size_t) k] - longTermAverage[(size_t) k]) * a;
    }

    // 14.-15. Long-term spectrum, its baseline and excess.
    smoothOctaves (longTermAverage.data(), longTermDb.data(), octaveWindows (spectrumWindows, bw, 1));
    float ltPeak = -200.0f;
    powerToDecibels (longTermDb.data(), longTermDb.data(), bins, 1e-14f);
    for (int k = 1; k <= top; ++k)
        ltPeak = std::max (ltPeak, longTermDb[(size_t) k]);
    baseline (longTermDb.data(), ltPeak - 60.0f, clip, ranges, lastBelow20k, longTermBaselineDb.data());
    for (int k = 0; k <= s; ++k)
        longTermExcessDb[(size_t) k] = longTermDb[(size_t) k] - longTermBaselineDb[(size_t) k];

    // 16.-17. Target attenuation per bin, then attack/release per frame. What depends only on the
    //         bin and on rarely moved parameters (range, protection, tilt) is kept between frames.
    {
        const float* bias = narrowBias (bw).data();
        const double* weights = binWeights (lowEff, highEff, prot, protLow, protHighEff, top).data();
        const double* tilts = tiltTerms (tilt).data();
        const double shortWeight = 0.6 - 0.5 * sel;
        const double halfKnee = 0.5 * knee;
        const double twiceKnee = 2.0 * knee;
        const float* st0 = shortTermDb.data();
        const float* bs = shortTermBaselineDb.data();
        const float* excess = longTermExcessDb.data();
        float* att = attenuationDb.data();

        for (int k = 0; k <= s; ++k)
        {
            const double weight = st0[k] < -110.0f ? 0.0 : weights[k];
            double target = 0.0;
            if (weight > 0.0)
            {
                const double tiltTerm = tilts[k];
                const double st = st0[k] - bs[k] + bias[k] + tiltTerm;
                const double lt = excess[k] + tiltTerm;
                const double low = std::min (st, lt);
                const double e = low + (st - low) * shortWeight - thresholdOffset;
                double g;
                if (e <= -halfKnee)
                    g = 0.0;
                else if (e < halfKnee)
                    g = (e + halfKnee) * (e + halfKnee) / twiceKnee;
                else
                    g = e;
                target = std::min (maxAtten, g * ratio) * weight;
            }

            const float a = att[k];
            const double coef = a < target ? attackCoef : releaseCoef;
            att[k] = (float) (coef * a + (1.0 - coef) * target);
        }
    }

    // 18.-19. Smooth across frequency, then the gain mask.
    smoothOctaves (attenuationDb.data(), smoothedAttenuationDb.data(),
                   octaveWindows (attenuationWindows, std::max (0.35 * bw, 1.0 / 48.0), 1));
    attenuationToGain (smoothedAttenuationDb.data(), mask.data(), bins);
    if (p.delta)
        for (int k = 0; k <= s; ++k)
            mask[(size_t) k] = 1.0f - mask[(size_t) k];

    // Meters.
    ResonanceFrameMeters meters;
    {
        double rangeSum = 0.0;
        int rangeBins = 0;
        for (int k = 0; k <= s; ++k)
        {
            const float v = smoothedAttenuationDb[(size_t) k];
            meters.peakDb = std::max (meters.peakDb, v);
            const double fk = k * binHz;
            if (fk >= lowEff && fk <= highEff)
            {
                rangeSum += v;
                ++rangeBins;
            }
        }
        meters.rangeMeanDb = rangeBins > 0 ? rangeSum / rangeBins : 0.0;
    }

    // Apply the mask. In mid/side only the chosen component is shaped; the other passes, or
    //     is silenced when listening to what is removed.
    auto applyMask = [&] (float* x)
    {
        for (int k = 0; k <= s; ++k)
        {
            x[2 * k] *= mask[(size_t) k];
            x[2 * k + 1] *= mask[(size_t) k];
        }
    };
    if (midSide)
    {
        float* chosen = work[p.stereoMode == 1 ? 0 : 1].data();
        float* other = work[p.stereoMode == 1 ? 1 : 0].data();
        applyMask (chosen);
        if (p.delta)
            std::fill (other, other + 2 * (s + 1), 0.0f);
        float* l = work[0].data();
        float* r = work[1].data();
        for (int i = 0; i < 2 * (s + 1); ++i)
        {
            const float mid = l[i];
            const float side = r[i];
            l[i] = mid + side;
            r[i] = mid - side;
        }
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            applyMask (work[c].data());
    }

    // Resynthesis. The inverse transform already scales by 1/N; 0.5 undoes the windows' overlap sum of 2.
    for (int c = 0; c < channels; ++c)
    {
        float* y = work[c].data();
        fft->inverse (y);
        float* out = outputRing[c].data();
        for (int i = 0; i < firstRun; ++i)
            out[writePos + i] += y[i] * win[i] * 0.5f;
        for (int i = firstRun; i < n; ++i)
            out[i - firstRun] += y[i] * win[i] * 0.5f;
    }

    // Display: the short-term spectrum rises at once and falls a quarter of the way per frame.
    for (int i = 0; i < displayPoints; ++i)
    {
        const float v = interpolateDisplay (shortTermDb, i);
        float& shown = display[(size_t) i];
        shown = v > shown ? v : shown + (v - shown) * 0.25f;
        if (displayOut != nullptr)
            displayOut[i].store (shown, std::memory_order_relaxed);
        if (curveOut != nullptr)
            curveOut[i].store (interpolateDisplay (smoothedAttenuationDb, i), std::memory_order_relaxed);
    }

    return meters;
}

} // namespace vh
