#include "modules/vocal/PitchResynth.h"
#include "dsp/LagKernels.h"
#include "dsp/OnePole.h"
#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr int maxMarkSteps = 64;
constexpr int maxCorrelationReach = 31;

int64_t ringSizeAbove (int64_t n)
{
    int64_t size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

int64_t ringSizeAtLeast (int64_t n)
{
    int64_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

namespace
{
float cubic (float ym, float y0, float y1, float y2, float t) noexcept
{
    return y0 + t * (0.5f * (y1 - ym) + t * ((ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + t * (0.5f * (y2 - ym) + 1.5f * (y0 - y1))));
}

// A ring read at whole time i plus fraction t (0 <= t < 1), as ringReadCubic.
float ringReadAt (const float* ring, int64_t mask, int64_t i, float t) noexcept
{
    if (i >= 1)
    {
        // All four neighbours exist: no test per sample.
        if (t < 1e-6f)
            return ring[(size_t) (i & mask)];
        return cubic (ring[(size_t) ((i - 1) & mask)], ring[(size_t) (i & mask)], ring[(size_t) ((i + 1) & mask)],
                      ring[(size_t) ((i + 2) & mask)], t);
    }
    auto at = [&] (int64_t k) { return k >= 0 ? ring[(size_t) (k & mask)] : 0.0f; };
    if (t < 1e-6f)
        return at (i);
    return cubic (at (i - 1), at (i), at (i + 1), at (i + 2), t);
}


#if defined(__SSE2__) || defined(_M_X64)
// The cubic of four consecutive reads at one fraction: lane m through p[m] .. p[m + 3].
__m128 cubic4 (const float* p, __m128 t) noexcept
{
    const __m128 ym = _mm_loadu_ps (p), y0 = _mm_loadu_ps (p + 1), y1 = _mm_loadu_ps (p + 2), y2 = _mm_loadu_ps (p + 3);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 a = _mm_mul_ps (half, _mm_sub_ps (y1, ym));
    const __m128 b = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (ym, _mm_mul_ps (_mm_set1_ps (2.5f), y0)), _mm_mul_ps (_mm_set1_ps (2.0f), y1)),
                                 _mm_mul_ps (half, y2));
    const __m128 c = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y2, ym)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y0, y1)));
    return _mm_add_ps (y0, _mm_mul_ps (t, _mm_add_ps (a, _mm_mul_ps (t, _mm_add_ps (b, _mm_mul_ps (t, c))))));
}
#endif
} // namespace

float ringReadCubic (const float* ring, int64_t mask, double x) noexcept
{
    const double xf = std::floor (x);
    return ringReadAt (ring, mask, (int64_t) xf, (float) (x - xf));
}

void PitchResynth::prepare (double sampleRate, const PitchSizes& largest, const PitchSizes& live,
                            const PitchFrameRing& frameRing, const PitchDetector& det)
{
    sr = sampleRate;
    sizes = &live;
    frames = &frameRing;
    detector = &det;

    const int64_t inputSize = ringSizeAtLeast ((int64_t) (0.6 * sr));
    for (auto& ring : inputRing)
        ring.assign ((size_t) inputSize, 0.0f);
    inputMask = inputSize - 1;

    const int64_t outputSize = ringSizeAbove ((int64_t) largest.latencySamples + 4 * (int64_t) (largest.hop + largest.maxPeriod) + 63);
    for (auto& ring : outputRing)
        ring.assign ((size_t) outputSize, 0.0f);
    windowSum.assign ((size_t) outputSize, 0.0f);
    outputMask = outputSize - 1;
    writtenUpTo = consumedUpTo = 0;

    marks.assign ((size_t) markSlots, PitchMark {});
    // A voiced period never exceeds 1.1 times the longest period of the lowest input type.
    const auto longest = (size_t) std::ceil (1.1 * sr / 55.0) + 8;
    windowA.assign (longest + 2, 0.0f);
    windowB.assign (longest + 2 * maxCorrelationReach + 2, 0.0f);

    mixRampLength = std::max (1, (int) (0.03 * sr));
    shelfCoefficient = (float) onePoleCoefficient (0.01, sr);
}

void PitchResynth::reset (float mix) noexcept
{
    if (sizes == nullptr)
        return;
    // Only what grains wrote ahead of the last output sample is still in the rings.
    const int64_t pending = std::min (writtenUpTo - consumedUpTo, outputMask + 1);
    for (int64_t k = consumedUpTo + 1; k <= consumedUpTo + pending; ++k)
    {
        const auto slot = (size_t) (k & outputMask);
        outputRing[0][slot] = outputRing[1][slot] = windowSum[slot] = 0.0f;
    }
    writtenUpTo = consumedUpTo = -(int64_t) sizes->latencySamples - 1;

    marksWritten = 0;
    cachedMark = 0;
    waitingFrames = -1;
    tracking = false;
    searchPosition = lastMark = 0.0;
    synthesisTime = (double) (sizes->grainDelay - sizes->latencySamples);
    lastGrainPeriod = (float) sizes->hop;
    grainOffset = 0.0;
    pendingMark = -1.0;
    lastGrainFromMark = false;
    lastGrain = PitchGrain {};

    shelfGain = shelfGainTarget = 1.0f;
    shelfPole = shelfPoleTarget = 0.0f;
    shelfCornerHz = 18000.0f;
    shelfState[0] = shelfState[1] = 0.0f;
    mixCurrent = mixTarget = mix;
    mixStep = 0.0f;
    mixRemaining = 0;
}

void PitchResynth::setMix (float mix) noexcept
{
    if (mix == mixTarget)
        return;
    mixTarget = mix;
    mixRemaining = mixRampLength;
    mixStep = (mixTarget - mixCurrent) / (float) mixRampLength;
}

void PitchResynth::processSample (int64_t n, float formantRatio, float formantGain, float* out0, float* out1) noexcept
{
    placeMarks (n);
    emitGrains (n, formantRatio, formantGain);
    outputSample (n, out0, out1);
}

// ---- pitch marks -------------------------------------------------------------------------------

void PitchResynth::storeMark (double position, float period) noexcept
{
    marks[(size_t) (marksWritten & (markSlots - 1))] = { position, period };
    ++marksWritten;
    lastMark = searchPosition = position;
}

void PitchResynth::placeMarks (int64_t n) noexcept
{
    for (int step = 0; step < maxMarkSteps; ++step)
        if (! (tracking ? trackStep (n) : searchStep (n)))
            return;
}

// From the last mark, one period on: the lag around it whose waveform best matches the last
// mark's, refined between samples.
bool PitchResynth::trackStep (int64_t n) noexcept
{
    const double m = lastMark;
    // Most samples only learn that the next period's input is not there yet. The input needed
    // depends on the last mark and the frames alone, which change only with a new frame.
    if (m == waitingMark && frames->size() == waitingFrames && waitingInput > (double) (n - 2))
        return false;
    const float P = frameAt (m).period;
    const int r = std::max (1, (int) (P / 6.0f));
    const int h = std::min (std::max (2, (int) (P / 2.0f)), (int) (windowA.size() - 2) / 2);
    const double next = m + (double) P;
    if ((double) (h + r + 2) + next > (double) (n - 2))
    {
        waitingMark = m;
        waitingFrames = frames->size();
        waitingInput = (double) (h + r + 2) + next;
        return false;
    }
    if (! frameAt (next).voiced)
    {
        tracking = false;
        searchPosition = next;
        return true;
    }

    const auto a = (int64_t) std::round (m);
    const auto b = (int64_t) std::round (next);
    const int R = std::min (r, maxCorrelationReach);
    const int len = 2 * h + 1;
    float* wa = windowA.data();
    float* wb = windowB.data();
    for (int j = 0; j < len; ++j)
        wa[j] = detectorAt (a - h + j);
    for (int j = 0; j < len + 2 * R; ++j)
        wb[j] = detectorAt (b - R - h + j);

    double energy = 0.0;
    for (int j = 0; j < len; ++j)
        energy += (double) wb[j] * wb[j];
    float dots[2 * maxCorrelationReach + 1];
    laggedDotProducts (wa, wb, len, 2 * R + 1, dots);
    double c[2 * maxCorrelationReach + 1];
    for (int d = -R; d <= R; ++d)
    {
        const float* seg = wb + (d + R);
        if (d > -R)
        {
            // Slide the energy window by one sample.
            const double in = seg[len - 1], out = seg[-1];
            energy += in * in - out * out;
        }
        c[d + R] = (double) dots[d + R] / std::sqrt (1e-12 + std::max (0.0, energy));
    }

    int u = -R;
    for (int d = -R + 1; d <= R; ++d)
        if (c[d + R] > c[u + R])
            u = d;
    double delta = 0.0;
    if (u > -R && u < R)
    {
        const double cm = c[u - 1 + R], c0 = c[u + R], cp = c[u + 1 + R];
        const double den = cm - 2.0 * c0 + cp;
        if (den < -1e-12)
            delta = std::clamp (0.5 * (cm - cp) / den, -0.5, 0.5);
    }
    const double mark = (double) b + u + delta + (m - (double) a);   // the fraction carries over
    storeMark (mark, frameAt (mark).period);
    return true;
}

// Looks for the first voiced stretch, then puts a mark on its largest peak.
bool PitchResynth::searchStep (int64_t n) noexcept
{
    searchPosition = std::max ((double) (n - 2 - 4 * (int64_t) sizes->maxPeriodT), searchPosition);
    if (searchPosition + sizes->frameStep > (double) (n - 2))
        return false;
    const auto f = frameAt (searchPosition);
    if (! f.voiced)
    {
        searchPosition += 0.5 * sizes->frameStep;
        return true;
    }
    if ((double) f.period + searchPosition + 2.0 > (double) (n - 2))
        return false;

    const auto first = (int64_t) std::ceil (searchPosition);
    const int count = (int) f.period;
    int64_t best = first;
    float bestValue = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const float v = std::abs (detectorAt (first + i));
        if (v > bestValue)
        {
            bestValue = v;
            best = first + i;
        }
    }
    storeMark ((double) best, f.period);
    tracking = true;
    return true;
}

// ---- grains ------------------------------------------------------------------------------------

void PitchResynth::emitGrains (int64_t n, float formantRatio, float formantGain) noexcept
{
    const double o = (double) (n - sizes->latencySamples);
    const double G = sizes->grainDelay;
    const double hop = sizes->hop;
    const double S = (double) (n - 3);

    while (synthesisTime <= o + G)
    {
        const double T = synthesisTime;
        const auto f = frameAt (T);
        const double ae = std::min (0.6 * (double) lastGrainPeriod + 1.0, G);
        double Q = hop, V = T, W = 0.0, rho = 1.0;
        const bool fromMark = f.voiced && marksWritten > 0 && chooseMarkGrain (n, f, ae, Q, V, W, rho, formantRatio);
        if (! fromMark)
        {
            // A plain grain; an offset left by mark grains fades out rather than jumping.
            W = std::max ({ ae, 0.6 * Q + 1.0, hop });
            grainOffset = std::abs (grainOffset) < 1.0 ? 0.0 : 0.55 * grainOffset;
            grainOffset = std::min (grainOffset, S - T - W);
            V = T + grainOffset;
            lastGrainFromMark = false;
            rho = 1.0;
        }
        const float gain = std::abs (rho - 1.0) > 1e-9 ? formantGain : 1.0f;
        addGrain (T, V, W, rho, gain);
        lastGrain = { T, V, W, Q, rho, gain, fromMark, S };
        lastGrainPeriod = (float) Q;
        synthesisTime = T + Q;
    }
}

// Picks the mark the grain at T is cut around. Returns false for a plain grain, with Q its spacing.
bool PitchResynth::chooseMarkGrain (int64_t n, const PitchFrameValues& f, double ae, double& Q, double& V,
                                    double& W, double& rho, float formantRatio) noexcept
{
    const double T = synthesisTime;
    const double S = (double) (n - 3);
    const double G = sizes->grainDelay;
    const double hop = sizes->hop;
    const int64_t oldest = oldestMark();
    Q = hop;

    // a. The mark nearest T that has enough input after it.
    cachedMark = std::max (cachedMark, oldest);
    while (cachedMark + 1 < marksWritten && mark (cachedMark + 1).position <= T)
        ++cachedMark;
    const double aLimit = S - 0.62 * (double) f.period;
    int64_t chosen = -1;
    double nearest = 0.0;
    for (int64_t i = cachedMark; i < marksWritten; ++i)
    {
        const auto& mk = mark (i);
        const double distance = std::abs (mk.position - T);
        if (mk.position <= aLimit && (chosen < 0 || distance < nearest))
        {
            chosen = i;
            nearest = distance;
        }
        if (mk.position > T)
            break;
    }
    for (int64_t i = cachedMark - 1; chosen < 0 && i >= std::max (oldest, cachedMark - 4); --i)
        if (mark (i).position <= aLimit)
            chosen = i;
    if (chosen < 0)
        return false;

    // b. Close enough to T, and a grain that fits the grain delay.
    PitchMark m = mark (chosen);
    if (std::abs (m.position - T) > 2.6 * (double) m.period)
        return false;
    double outPeriod = std::max ((double) f.outputPeriod, 0.25 * (double) m.period);
    outPeriod = std::min (outPeriod, std::min (4.0 * (double) m.period, G / 0.6));
    const double N = std::max (0.6 * outPeriod + 1.0, 0.62 * (double) m.period);
    if (N > G)
        return false;

    auto firstAtOrAfter = [&] (double t)
    {
        int64_t j = std::max (oldest, cachedMark - 1);
        while (j < marksWritten && mark (j).position < t)
            ++j;
        return j;
    };

    // c. Coming from plain grains, step onto the next mark rather than jumping to it.
    if (! lastGrainFromMark)
    {
        const int64_t j = firstAtOrAfter (T);
        if (j < marksWritten)
        {
            const auto& p2 = mark (j);
            const double diff = p2.position - T;
            if (p2.position + 0.62 * (double) p2.period + 3.0 <= (double) n && diff <= 1.5 * hop && S - N >= T)
            {
                if (diff < 0.5)
                    m = p2;
                else
                {
                    Q = diff;
                    pendingMark = p2.position;
                    return false;
                }
            }
        }
    }

    // d. The grain that was meant to land on a mark takes it.
    if (pendingMark >= 0.0 && std::abs (pendingMark - T) < 0.5)
    {
        const int64_t j = firstAtOrAfter (T - 0.5);
        if (j < marksWritten)
        {
            const auto& p = mark (j);
            if (p.position + 0.62 * (double) p.period + 3.0 <= (double) n && p.position <= S - N)
                m = p;
        }
    }
    pendingMark = -1.0;

    // e. Never read input that does not exist yet.
    const double hw = std::max (ae, N);
    if (m.position + hw > S)
        for (int64_t i = marksWritten - 1; i >= oldest; --i)
            if (mark (i).position + hw <= S)
            {
                m = mark (i);
                break;
            }

    // f. A mark grain.
    if (! (S >= m.position + hw && std::abs (m.position - T) <= 2.6 * (double) m.period))
        return false;
    V = m.position;
    W = std::max (hw, std::min ({ S - V, G, std::max (0.6 * outPeriod + 1.0, (double) m.period) }));
    grainOffset = V - T;
    Q = outPeriod;
    lastGrainFromMark = true;
    rho = 1.0;
    if (std::abs (formantRatio - 1.0f) > 1e-6f)
        rho = std::min ((double) formantRatio, std::max (1.0, (S - V) / std::max (W, 1.0)));   // up only as far as input exists
    return true;
}

void PitchResynth::addGrain (double T, double V, double W, double rho, float gain) noexcept
{
    const auto k0 = (int64_t) std::ceil (T - W), k1 = (int64_t) std::floor (T + W);
    if (k1 < k0)
        return;
    const double scale = pi / std::max (W, 1.0);
    const float* in0 = inputRing[0].data();
    const float* in1 = inputRing[1].data();
    float* out0 = outputRing[0].data();
    float* out1 = outputRing[1].data();
    // The window's cosine turns by a fixed angle per sample: a rotation instead of a cosine per
    // sample, started afresh from the cosine itself every 64 samples so no error builds up (the
    // window stays within a few parts in 1e15 of the direct value, below a float's resolution).
    const double turnCos = std::cos (scale), turnSin = std::sin (scale);
    double c = 1.0, s = 0.0;
    for (int64_t k = k0; k <= k1; k += 4)
    {
        // Four output samples at a time: their window values and source positions.
        const int count = (int) std::min ((int64_t) 4, k1 - k + 1);
        float w[4];
        int64_t index[4];
        float frac[4];
        for (int m = 0; m < count; ++m)
        {
            const double d = (double) (k + m) - T;
            if (((k + m - k0) & 63) == 0)
            {
                c = std::cos (scale * d);
                s = std::sin (scale * d);
            }
            w[m] = (float) (0.5 + 0.5 * c);
            const double next = c * turnCos - s * turnSin;
            s = s * turnCos + c * turnSin;
            c = next;
            const double x = V + d * rho;
            const double xf = std::floor (x);
            index[m] = (int64_t) xf;
            frac[m] = (float) (x - xf);
        }

        const auto slot = (size_t) (k & outputMask);
#if defined(__SSE2__) || defined(_M_X64)
        // At the grain's own speed the four read consecutive input samples at one fraction: then
        // the cubic runs on four lanes at once (the same arithmetic per lane as ringReadAt).
        const bool consecutive = count == 4 && index[0] >= 1 && frac[0] >= 1e-6f
                                 && index[1] == index[0] + 1 && index[2] == index[0] + 2 && index[3] == index[0] + 3
                                 && frac[1] == frac[0] && frac[2] == frac[0] && frac[3] == frac[0]
                                 && ((index[0] - 1) & inputMask) + 6 <= inputMask && (int64_t) slot + 3 <= outputMask;
        if (consecutive)
        {
            const auto first = (size_t) ((index[0] - 1) & inputMask);
            const __m128 t = _mm_set1_ps (frac[0]);
            const __m128 wv = _mm_loadu_ps (w);
            const __m128 g = _mm_mul_ps (wv, _mm_set1_ps (gain));
            out0 += slot;
            out1 += slot;
            _mm_storeu_ps (out0, _mm_add_ps (_mm_loadu_ps (out0), _mm_mul_ps (g, cubic4 (in0 + first, t))));
            _mm_storeu_ps (out1, _mm_add_ps (_mm_loadu_ps (out1), _mm_mul_ps (g, cubic4 (in1 + first, t))));
            out0 -= slot;
            out1 -= slot;
            float* sum = windowSum.data() + slot;
            _mm_storeu_ps (sum, _mm_add_ps (_mm_loadu_ps (sum), wv));
            continue;
        }
#endif
        for (int m = 0; m < count; ++m)
        {
            const auto at = (size_t) ((k + m) & outputMask);
            const float g = w[m] * gain;
            out0[at] += g * ringReadAt (in0, inputMask, index[m], frac[m]);
            out1[at] += g * ringReadAt (in1, inputMask, index[m], frac[m]);
            windowSum[at] += w[m];
        }
    }
    writtenUpTo = std::max (writtenUpTo, k1);
}

// ---- output ------------------------------------------------------------------------------------

void PitchResynth::outputSample (int64_t n, float* out0, float* out1) noexcept
{
    const int64_t o = n - sizes->latencySamples;

    if (mixRemaining > 0)
    {
        mixCurrent += mixStep;
        if (--mixRemaining == 0)
            mixCurrent = mixTarget;
    }

    if (n % 64 == 0)
    {
        // While shifting, a shelf above a corner set by the size of the shift puts back the
        // brightness the overlapping grains smear.
        const auto g = frameAt ((double) o);
        const float shift = std::abs (g.period - g.outputPeriod);
        if (g.voiced && lastGrainFromMark && shift > 0.5f)
        {
            shelfCornerHz = std::min (std::max ((float) sr / (4.0f * shift), 700.0f), 0.45f * (float) sr);
            shelfGainTarget = 1.2247f;
        }
        else
        {
            shelfCornerHz = 18000.0f;
            shelfGainTarget = 1.0f;
        }
        shelfPoleTarget = (float) std::exp (-2.0 * pi * shelfCornerHz / sr);
    }
    shelfGain += (shelfGainTarget - shelfGain) * shelfCoefficient;
    shelfPole += (shelfPoleTarget - shelfPole) * shelfCoefficient;

    const auto slot = (size_t) (o & outputMask);
    const float wsum = windowSum[slot];
    float* outs[2] = { out0, out1 };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float dry = inputAt (ch, o);
        float wet = wsum > 1e-4f ? outputRing[ch][slot] / wsum : dry;
        outputRing[ch][slot] = 0.0f;
        float& lp = shelfState[ch];
        lp = wet + shelfPole * (lp - wet);
        if (! std::isfinite (lp))
            lp = 0.0f;   // one runaway sample must not silence the shelf for good
        float y = wet + (shelfGain - 1.0f) * (wet - lp);
        if (! std::isfinite (y) || std::abs (y) > 1e6f)
            y = dry;
        if (outs[ch] != nullptr)
            *outs[ch] = dry + (y - dry) * mixCurrent;
    }
    windowSum[slot] = 0.0f;
    consumedUpTo = o;
}

} // namespace vh
