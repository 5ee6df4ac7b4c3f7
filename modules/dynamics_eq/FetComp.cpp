#include "modules/dynamics_eq/FetComp.h"
#include "modules/dynamics_eq/FetVector.h"
#include "dsp/OversamplingFir.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
 #define VH_FET_AVX_DISPATCH 1
#else
 #define VH_FET_AVX_DISPATCH 0
#endif

namespace vh
{

using namespace fetvec;

namespace
{
    inline float knee (float x, float w) noexcept
    {
        if (x <= -0.5f * w) return 0.0f;
        if (x >= 0.5f * w) return x;
        const float u = x + 0.5f * w;
        return u * u / (2.0f * w);
    }

    // Which piece of the knee x lies on: 0 below, 1 inside, 2 above.
    inline int kneePiece (float x, float w) noexcept
    {
        return x <= -0.5f * w ? 0 : (x >= 0.5f * w ? 2 : 1);
    }

    // The knee's constants of a block, with the divisions turned into products once.
    struct KneeShape
    {
        explicit KneeShape (float w) noexcept
            : width (w), half (0.5f * w), invTwoWidth (1.0f / (2.0f * w)), invWidth (1.0f / w) {}
        float width, half, invTwoWidth, invWidth;

        float operator() (float x) const noexcept
        {
            if (x <= -half) return 0.0f;
            if (x >= half) return x;
            const float u = x + half;
            return u * u * invTwoWidth;
        }
    };

    // The feedback gain computer, solved implicitly: G = G0 + c ((R - 1) knee (L - G - T) - G0) by
    // Newton steps from G0, at most five, stopping after any of the first four below 0.0001 dB.
    // On the knee's two straight pieces a step lands on that piece's root; when it stays on the
    // piece, the next step could only confirm it to within float rounding, so it is not taken.
    // Below the knee the step needs no division (the slope is 0).
    inline float solveFeedback (float levelOverThreshold, float Rm1, const KneeShape& knee, float G0, float cA, float cR) noexcept
    {
        const float coef = G0 < Rm1 * knee (levelOverThreshold - G0) ? cA : cR;
        const float cRm1 = coef * Rm1;
        float G = G0;
        for (int it = 0; it < 5; ++it)
        {
            const float x = levelOverThreshold - G;
            float step;
            int piece;
            if (x <= -knee.half)
            {
                piece = 0;
                step = G - G0 - coef * (0.0f - G0);
            }
            else if (x >= knee.half)
            {
                piece = 2;
                step = (G - G0 - coef * (Rm1 * x - G0)) / (1.0f + cRm1);
            }
            else
            {
                piece = 1;
                const float u = x + knee.half;
                step = (G - G0 - coef * (Rm1 * (u * u * knee.invTwoWidth) - G0)) / (1.0f + cRm1 * (u * knee.invWidth));
            }
            G -= step;
            if (it < 4 && (std::abs (step) < 0.0001f || (piece != 1 && kneePiece (levelOverThreshold - G, knee.width) == piece)))
                break;
        }
        return juce::jmax (G, 0.0f);
    }

    inline float saturateScalar (float w) noexcept
    {
        if (w > 4.97f) return 1.0f;
        if (w < -4.97f) return -1.0f;
        return w * (w * w + 27.0f) / (9.0f * w * w + 27.0f);
    }

    // One-pole coefficient 1 - exp(-1 / (seconds * rate)), exact for the long time constants.
    inline float onePole (double seconds, double rate) noexcept
    {
        const double x = 1.0 / (seconds * rate);
        if (x < 0.001)   // the series is exact in float here, and the per-sample release needs it fast
            return (float) (x * (1.0 - x * (0.5 - x * (1.0 / 6.0 - x * (1.0 / 24.0)))));
        return std::isfinite (x) ? (float) -std::expm1 (-x) : 1.0f;
    }

    // The release coefficient of a sample, 1 - exp(-x) with x = rate / (1 + k m), for rates below
    // 0.001 (every release at every usual sample rate): the series of onePole, in single precision.
    // It sits on the gain computer's chain from sample to sample, where a double division is slow.
    inline float releaseCoefficient (float rate, float k, float memory) noexcept
    {
        const float x = rate / (1.0f + k * memory);
        return x * (1.0f - x * (0.5f - x * (1.0f / 6.0f - x * (1.0f / 24.0f))));
    }

    void snap (LinearRamp& ramp, float value) noexcept
    {
        ramp.current = ramp.target = value;
        ramp.step = 0.0f;
        ramp.remaining = 0;
        ramp.initialised = true;
    }

    // The next n values of a ramp; a settled ramp only repeats its value.
    void fillRamp (LinearRamp& ramp, float* out, int n) noexcept
    {
        int t = 0;
        for (; t < n && ramp.remaining > 0; ++t)
            out[t] = ramp.advance();
        std::fill (out + t, out + n, ramp.current);
    }

    float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
}

struct FetComp::BlockSettings
{
    int ratioIndex = 0;
    bool all = false;
    bool link = false;
    bool filtered = false;
    const juce::AudioBuffer<float>* sidechain = nullptr;
    float ratio = 4.0f;
    float kneeWidth = 7.0f;
    float cA = 1.0f, cEA = 1.0f, cER = 1.0f;
    float fetA = 0.0f, fetB = 0.0f, c0 = 2.6f, beta = 0.025f, sBeta = 0.0f, norm = 1.0f;
    double releaseMs = 250.0;
    float memoryK = 0.9f;
    float releaseRate = 0.0f;     // 1 / (release in samples at osr), when below 0.001
    bool releaseSeries = false;
    float memoryUp = 0.0f, memoryDown = 0.0f;
};

FetComp::FetComp (juce::String displayName, bool withMix)
    : Module ("fet", std::move (displayName)), mixEnabled (withMix)
{
    // Ready before any prepare: 48 kHz, 4x.
    const auto& h = oversamplingFir();
    for (int k = 0; k < 33; ++k)
        for (int p = 0; p < 4; ++p)
            for (int lane = 0; lane < 8; ++lane)
                upTaps[k][p][lane] = 4 * k + p < oversamplingFirTaps ? 4.0f * h[(size_t) (4 * k + p)] : 0.0f;
    for (int k = 0; k < oversamplingFirTaps; ++k)
        for (int lane = 0; lane < 8; ++lane)
            downTaps[k][lane] = h[(size_t) k];

    smoothCoef = (float) std::exp (-439822.971502571 / osr);
    for (auto* r : { &inputRamp, &outputRamp, &thresholdRamp, &ratioRamp, &mixRamp })
        r->length = (int) (osr * 20.0 * 0.001);
#if VH_FET_AVX_DISPATCH
    useAvx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#endif
}

FetComp::~FetComp() = default;

void FetComp::addParameters (ParamDeclarer& d)
{
    d.flt (input, "input", "Input", -24.0f, 36.0f, 0.0f, "dB", noSkew, 1);
    d.flt (output, "output", "Output", -24.0f, 24.0f, 2.0f, "dB", noSkew, 1);
    d.flt (attack, "attack", "Attack", 0.02f, 0.8f, 0.2f, "ms", 0.15f, 2);
    d.flt (release, "release", "Release", 50.0f, 1100.0f, 250.0f, "ms", 250.0f, 0);
    d.choice (ratio, "ratio", "Ratio", { "4:1", "8:1", "12:1", "20:1", "ALL", "2:1" }, 0);
    d.choice (rev, "rev", "Revision", { "Blue", "Black" }, 1);
    d.choice (schpf, "schpf", "SC HPF", { "Off", "60 Hz", "90 Hz", "150 Hz", "250 Hz" }, 0);
    d.boolean (extsc, "extsc", "External SC", false);
    d.boolean (link, "link", "Stereo Link", true);
    d.choice (meter, "meter", "Meter", { "GR", "Output" }, 0);
    if (mixEnabled)
        d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
}

void FetComp::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    osr = 4.0 * sampleRate;
    (void) oversamplingFir();   // built here at the latest, never first on the audio thread

    cDC = (float) (1.0 - 31.41592653589793 / osr);
    smoothCoef = (float) std::exp (-439822.971502571 / osr);
    int length = (int) (osr * 20.0 * 0.001);
    if (length < 2)
        length = 1;
    for (auto* r : { &inputRamp, &outputRamp, &thresholdRamp, &ratioRamp, &mixRamp })
    {
        r->length = length;
        r->initialised = false;
    }
    dryWritePos = 0;
    cachedSchpf = -1;
    reset();
}

void FetComp::clearChannel (Channel& c) noexcept
{
    c = Channel {};
}

void FetComp::reset()
{
    for (auto& c : ch)
        clearChannel (c);
    dryWritePos = 0;

    const int r = juce::jlimit (0, 5, (int) std::lround (ratio.get()));
    snap (inputRamp, dbToGain (input.get()));
    snap (outputRamp, dbToGain (output.get()));
    snap (thresholdRamp, ratioModes[r].thresholdDb);
    snap (ratioRamp, ratioModes[r].ratio - 1.0f);
    snap (mixRamp, mixEnabled ? mix.get() / 100.0f : 1.0f);
}

void FetComp::designSidechainFilter (int index) noexcept
{
    const double f = scHpfHz[index];
    const double gh = std::tan (juce::MathConstants<double>::pi * juce::jmin (f, 0.49 * osr) / osr);
    const double kh = 1.4144272;
    scA1 = (float) (1.0 / (1.0 + gh * (gh + kh)));
    scA2 = (float) (gh * scA1);
    scA3 = (float) (gh * scA2);
    for (auto& c : ch)
        c.scIc1 = c.scIc2 = 0.0f;
}

void FetComp::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int N = block.getNumSamples();
    const int C = block.getNumChannels();
    const int P = juce::jmin (C, 2);

    // Controls.
    BlockSettings s;
    s.ratioIndex = juce::jlimit (0, 5, (int) std::lround (ratio.get()));
    s.all = s.ratioIndex == allMode;
    const bool blue = std::lround (rev.get()) == 0;
    s.link = link.get() > 0.5f && C >= 2;
    const auto* sc = context.sidechain;
    s.sidechain = extsc.get() > 0.5f && sc != nullptr && sc->getNumChannels() >= 1 && sc->getNumSamples() >= N
                      ? sc : nullptr;

    // Sidechain filter.
    const int hp = juce::jlimit (0, 4, (int) std::lround (schpf.get()));
    if (hp != cachedSchpf)
    {
        designSidechainFilter (hp);
        cachedSchpf = hp;
    }
    s.filtered = hp >= 1;

    // Ramp targets.
    const auto& mode = ratioModes[s.ratioIndex];
    inputRamp.setTarget (dbToGain (input.get()));
    outputRamp.setTarget (dbToGain (output.get()));
    thresholdRamp.setTarget (mode.thresholdDb + (blue ? -1.0f : 0.0f));
    ratioRamp.setTarget (mode.ratio - 1.0f);
    mixRamp.setTarget (mixEnabled ? mix.get() / 100.0f : 1.0f);

    // Per-block constants.
    s.ratio = mode.ratio;
    s.kneeWidth = mode.kneeDb * (blue ? 0.8f : 1.0f);
    const double tA = (double) attack.get() * 0.9 * std::sqrt ((double) mode.ratio) * (blue ? 0.85 : 1.0) * (s.all ? 1.6 : 1.0);
    s.cA = onePole (tA * 0.001, osr);
    s.releaseMs = (double) release.get();
    s.cEA = onePole (0.0025, osr);
    s.cER = onePole (1.4 * s.releaseMs * 0.001, osr);
    s.fetA = (blue ? 0.01f : 0.003f) * (s.all ? 2.2f : 1.0f);
    s.fetB = (blue ? 0.025f : 0.012f) * (s.all ? 2.0f : 1.0f);
    s.c0 = (blue ? 2.0f : 2.6f) * (s.all ? 0.8f : 1.0f);
    s.beta = blue ? 0.05f : 0.025f;
    s.sBeta = saturateScalar (s.beta);
    s.norm = 1.0f / (1.0f - s.sBeta * s.sBeta + 0.000001f);
    s.memoryK = blue ? 1.3f : 0.9f;
    const double releaseRate = 1.0 / (s.releaseMs * 0.001 * osr);
    s.releaseSeries = releaseRate < 0.001;
    s.releaseRate = (float) releaseRate;
    s.memoryUp = onePole (0.35, osr);
    s.memoryDown = onePole (1.6, osr);

    float maxReduction = 0.0f;
    if (P > 0)
    {
        float* channels[2] = { block.getWritePointer (0), P > 1 ? block.getWritePointer (1) : nullptr };
        for (int start = 0; start < N; start += chunk)
        {
            const int n = juce::jmin (chunk, N - start);
#if VH_FET_AVX_DISPATCH
            if (useAvx2)
                processPassAvx2 (channels, P, start, n, s.sidechain, s, maxReduction);
            else
#endif
                processPassBaseline (channels, P, start, n, s.sidechain, s, maxReduction);
        }
    }

    // Meters.
    double sum = 0.0;
    for (int j = 0; j < (C == 1 ? 1 : P); ++j)
    {
        const float* x = block.getReadPointer (j);
        for (int i = 0; i < N; ++i)
            sum += (double) x[i] * (double) x[i];
    }
    const double rms = std::sqrt (sum / (double) juce::jmax (P * N, 1));
    meterValue.exchange (maxReduction);
    outputVuDb.exchange ((float) (20.0 * std::log10 (juce::jmax (rms, 0.0000000001)) + 18.0));
}

namespace
{
    // The gain-computer states of a channel, bit for bit: linked channels that hold the same
    // states get the same levels, so one solve serves both.
    bool sameGainState (const FetComp::Channel& a, const FetComp::Channel& b) noexcept
    {
        const float x[4] { a.gr, a.extra, a.env, a.memory }, y[4] { b.gr, b.extra, b.env, b.memory };
        return std::memcmp (x, y, sizeof (x)) == 0;
    }
}

// The eight-lane instance of the pass below is only ever inlined into the AVX2 entry point, so the
// warning about passing eight-lane values between functions built without AVX does not apply.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Runs body (tag, t) over 0 .. count - 1 in steps of F's width: a tag of type F, or of V4 for the
// last four values when F is wider (count is a multiple of four).
template <typename F, typename Body>
inline void vectorLoop (int count, Body&& body) noexcept
{
    int t = 0;
    for (; t + lanes<F> <= count; t += lanes<F>)
        body (F {}, t);
    if constexpr (lanes<F> > 4)
        for (; t < count; t += 4)
            body (V4 {}, t);
}

template <typename F>
inline void FetComp::processPassBody (float* const* channels, int P, int start, int n,
                                      const juce::AudioBuffer<float>* sidechain, const BlockSettings& s,
                                      float& maxReduction) noexcept
{
    constexpr int group = lanes<F>;
    const int M = 4 * n;

    // Dry copy for the mix.
    if (mixEnabled)
        for (int j = 0; j < P; ++j)
            std::memcpy (dry[j], channels[j] + start, sizeof (float) * (size_t) n);

    // The ramps of this pass, one value per oversampled sample.
    fillRamp (inputRamp, gainIn, M);
    fillRamp (outputRamp, gainOut, M);
    fillRamp (thresholdRamp, threshold, M);
    fillRamp (ratioRamp, ratioMinus1, M);

    // Up-sampling and detector, channel by channel.
    for (int j = 0; j < P; ++j)
    {
        auto& c = ch[(size_t) j];
        const float* x = channels[j] + start;
        float* in = c.upIn + upHistory;
        for (int i = 0; i < n; ++i)
            in[i] = finiteOrZero (x[i]);

        // A group of base-rate samples i .. i + group - 1 at a time: phase p of all of them is one vector, the
        // sum over k of tap (k, p) times inputs i - k .. i + group - 1 - k; 4 x 4 transposes put the
        // values in time order. Lanes past the pass's end are never used.
        float* xs = wet[j];
        for (int i = 0; i < n; i += group)
        {
            F y0 = splat<F> (0.0f), y1 = y0, y2 = y0, y3 = y0, z0 = y0, z1 = y0, z2 = y0, z3 = y0;
            for (int k = 0; k < 32; k += 2)
            {
                const F a = load<F> (in + i - k), b = load<F> (in + i - k - 1);
                y0 += load<F> (upTaps[k][0]) * a;
                y1 += load<F> (upTaps[k][1]) * a;
                y2 += load<F> (upTaps[k][2]) * a;
                y3 += load<F> (upTaps[k][3]) * a;
                z0 += load<F> (upTaps[k + 1][0]) * b;
                z1 += load<F> (upTaps[k + 1][1]) * b;
                z2 += load<F> (upTaps[k + 1][2]) * b;
                z3 += load<F> (upTaps[k + 1][3]) * b;
            }
            y0 += load<F> (upTaps[32][0]) * load<F> (in + i - 32);   // phases 1 to 3 have 32 taps
            const F r0 = y0 + z0, r1 = y1 + z1, r2 = y2 + z2, r3 = y3 + z3;
            auto put = [this, xs] (V4 q0, V4 q1, V4 q2, V4 q3, int at) noexcept
            {
                transpose (q0, q1, q2, q3);
                store (xs + at, q0 * load (gainIn + at));
                store (xs + at + 4, q1 * load (gainIn + at + 4));
                store (xs + at + 8, q2 * load (gainIn + at + 8));
                store (xs + at + 12, q3 * load (gainIn + at + 12));
            };
            put (lowHalf (r0), lowHalf (r1), lowHalf (r2), lowHalf (r3), 4 * i);
            if constexpr (group == 8)
                put (highHalf (r0), highHalf (r1), highHalf (r2), highHalf (r3), 4 * i + 16);
        }
        std::memmove (c.upIn, c.upIn + n, sizeof (float) * upHistory);

        // Detector input: the oversampled signal, or the sidechain interpolated up and scaled.
        float* r = rho[j];
        const float* d = xs;
        if (sidechain != nullptr)
        {
            const float* scIn = sidechain->getReadPointer (j == 0 ? 0 : juce::jmin (1, sidechain->getNumChannels() - 1)) + start;
            float scPrev = c.scPrev;
            for (int i = 0; i < n; ++i)
            {
                const float scCur = finiteOrZero (scIn[i]);
                for (int p = 0; p < 4; ++p)
                    r[4 * i + p] = (scPrev + (scCur - scPrev) * (float) (p + 1) / 4.0f) * gainIn[4 * i + p];
                scPrev = scCur;
            }
            c.scPrev = scPrev;
            d = r;
        }

        // |d| after the two previous values, through the high-pass when it is on.
        float* ad = detAbs + 2;
        detAbs[0] = c.q2;
        detAbs[1] = c.q1;
        if (s.filtered)
        {
            float ic1 = c.scIc1, ic2 = c.scIc2;
            const float a1 = scA1, a2 = scA2, a3 = scA3, kh = 1.4144272f;
            for (int t = 0; t < M; ++t)
            {
                const auto v = svfStep (d[t], a1, a2, a3, ic1, ic2);
                ad[t] = std::abs (d[t] - kh * v.band - v.low);
            }
            c.scIc1 = ic1;
            c.scIc2 = ic2;
        }
        else
        {
            vectorLoop<F> (M, [ad, d] (auto tag, int t) noexcept
            {
                using G = decltype (tag);
                store (ad + t, vabs (load<G> (d + t)));
            });
        }
        c.q2 = ad[M - 2];
        c.q1 = ad[M - 1];

        // Peaks between samples: where the previous value is a local maximum, the parabola
        // through the three values refines it. Each value needs only unrefined neighbours, so
        // a vector of them goes at once.
        vectorLoop<F> (M, [ad, r] (auto tag, int t) noexcept
        {
            using G = decltype (tag);
            const G rr = load<G> (ad + t), q1 = load<G> (ad + t - 1), q2 = load<G> (ad + t - 2);
            const G delta = 2.0f * q1 - q2 - rr;
            const auto peak = (q1 >= q2) & (q1 >= rr) & (q1 > splat<G> (0.000001f)) & (delta > splat<G> (0.000000001f));
            const G refined = q1 + (q2 - rr) * (q2 - rr) / (8.0f * select (peak, delta, splat<G> (1.0f)));
            store (r + t, select (peak, vmax (rr, refined), rr));
        });
    }

    if (s.link)
        vectorLoop<F> (M, [this] (auto tag, int t) noexcept
        {
            using G = decltype (tag);
            const G m = vmax (load<G> (rho[0] + t), load<G> (rho[1] + t));
            store (rho[0] + t, m);
            store (rho[1] + t, m);
        });

    // Linked channels with the same gain states get the same reduction: one solve serves both.
    const bool shared = s.link && P == 2 && sameGainState (ch[0], ch[1]);
    const int solved = shared ? 1 : P;

    for (int j = 0; j < solved; ++j)
        vectorLoop<F> (M, [this, j] (auto tag, int t) noexcept
        {
            using G = decltype (tag);
            store (level[j] + t, decibels (vmax (load<G> (rho[j] + t), splat<G> (0.0000000001f))));
        });

    // Gain computer: the recursive part, sample by sample.
    const float W = s.kneeWidth;
    const KneeShape kneeShape (W);
    const bool feedForward = sidechain != nullptr;
    for (int j = 0; j < solved; ++j)
    {
        auto& c = ch[(size_t) j];
        float gr = c.gr, extra = c.extra, env = c.env, memory = c.memory, maxTotal = maxReduction;
        float* lv = level[j];
        const float* rr = rho[j];
        for (int i = 0; i < n; ++i)
        {
            const float cR = s.releaseSeries ? releaseCoefficient (s.releaseRate, s.memoryK, memory)
                                             : onePole ((s.releaseMs * (1.0 + (double) s.memoryK * (double) memory)) * 0.001, osr);
            for (int p = 0; p < 4; ++p)
            {
                const int t = 4 * i + p;
                const float T = threshold[t];
                const float Rm1 = ratioMinus1[t];
                const float L = lv[t];
                if (feedForward)
                {
                    const float target = knee (L - T, W) * (1.0f - 1.0f / juce::jmax (Rm1 + 1.0f, 1.0f));
                    gr += (target - gr) * (target > gr ? s.cA : cR);
                }
                else
                {
                    gr = solveFeedback (L - T, Rm1, kneeShape, gr, s.cA, cR);
                }

                if (s.all)
                {
                    env += (rr[t] - env) * (env < rr[t] ? s.cEA : s.cER);
                    const float envDb = 20.0f * std::log10 (juce::jmax (env, 0.0000000001f));
                    extra = juce::jmin (0.65f * juce::jmax (envDb - (T + 3.0f), 0.0f), 14.0f);
                }
                else
                {
                    extra *= 0.999f;
                }

                const float total = juce::jmin (gr + extra, 40.0f);
                maxTotal = juce::jmax (maxTotal, total);
                const float u = total / 20.0f;
                memory += (juce::jlimit (0.0f, 1.0f, u) - memory) * (u > memory ? s.memoryUp : s.memoryDown);
                lv[t] = total;
            }
        }
        c.gr = gr;
        c.extra = extra;
        c.env = env;
        c.memory = memory;
        maxReduction = maxTotal;
    }
    if (shared)
    {
        ch[1].gr = ch[0].gr;
        ch[1].extra = ch[0].extra;
        ch[1].env = ch[0].env;
        ch[1].memory = ch[0].memory;
    }

    // FET gain stage and output stage, a vector of oversampled values at a time.
    for (int j = 0; j < solved; ++j)
        vectorLoop<F> (M, [this, j] (auto tag, int t) noexcept
        {
            using G = decltype (tag);
            store (level[j] + t, gainOfDecibels (-load<G> (level[j] + t)));   // short loops overlap better
        });
    for (int j = 0; j < P; ++j)
    {
        const float* gains = level[shared ? 0 : j];
        float* y2 = wet[j];
        vectorLoop<F> (M, [this, &s, gains, y2] (auto tag, int t) noexcept
        {
            using G = decltype (tag);
            const G g = load<G> (gains + t);
            const G x = load<G> (y2 + t);
            const G v = vmin (vmax (2.0f * g * x, splat<G> (-3.0f)), splat<G> (3.0f));
            const G D = 1.0f + (1.0f / g - 1.0f) * (1.0f + s.fetA * v + s.fetB * v * v);
            const G y = x / D;
            const G w = y * load<G> (gainOut + t) / s.c0 + s.beta;
            store (y2 + t, (saturate (w) - s.sBeta) * s.norm * s.c0);
        });
    }

    // DC blocker, soft clip at 3.5 and 70 kHz smoothing: recursive, so both channels share one
    // loop and their two dependency chains overlap. The results go to the down-sampler by phase.
    struct Chain { float dcIn, dcOut, z; float (*out)[downHistory + chunk]; const float* y2; };
    Chain chains[2];
    for (int j = 0; j < P; ++j)
        chains[j] = { ch[(size_t) j].dcIn, ch[(size_t) j].dcOut, ch[(size_t) j].smooth, ch[(size_t) j].down, wet[j] };
    const float e = smoothCoef, cdc = cDC;
    auto step = [e, cdc] (Chain& k, int i, int q) noexcept {
        const float y2 = k.y2[4 * i + q];
        const float o = y2 - k.dcIn + cdc * k.dcOut;
        k.dcIn = y2;
        k.dcOut = o;
        const float h = std::abs (o) / 3.5f;
        float clip = o;
        if (h > 0.5f)
            clip = std::copysign (3.5f * juce::jmin (0.5f + 0.5f * saturateScalar (2.0f * (h - 0.5f)), 1.0f), o);
        k.z = clip + e * (k.z - clip);
        k.out[q][downHistory + i] = k.z;
    };
    if (P == 2)
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < 4; ++q)
            {
                step (chains[0], i, q);
                step (chains[1], i, q);
            }
    else if (P == 1)
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < 4; ++q)
                step (chains[0], i, q);
    for (int j = 0; j < P; ++j)
    {
        ch[(size_t) j].dcIn = chains[j].dcIn;
        ch[(size_t) j].dcOut = chains[j].dcOut;
        ch[(size_t) j].smooth = chains[j].z;
    }

    // Down-sampling and the final hard clip, four outputs at a time. Output i is the sum over k of
    // h[k] z[4i - k]; with k = 4m + r that is phase 0 of base sample i - m for r = 0, and phase
    // 4 - r of base sample i - m - 1 otherwise.
    for (int j = 0; j < P; ++j)
    {
        auto& c = ch[(size_t) j];
        float* x = channels[j] + start;
        const float* z0 = c.down[0] + downHistory;
        const float* z1 = c.down[1] + downHistory - 1;
        const float* z2 = c.down[2] + downHistory - 1;
        const float* z3 = c.down[3] + downHistory - 1;
        for (int i = 0; i < n; i += group)
        {
            F s0 = load<F> (downTaps[0]) * load<F> (z0 + i), s1 = splat<F> (0.0f), s2 = s1, s3 = s1;
            for (int m = 0; m < 32; ++m)
            {
                s0 += load<F> (downTaps[4 * m + 4]) * load<F> (z0 + i - m - 1);
                s3 += load<F> (downTaps[4 * m + 1]) * load<F> (z3 + i - m);
                s2 += load<F> (downTaps[4 * m + 2]) * load<F> (z2 + i - m);
                s1 += load<F> (downTaps[4 * m + 3]) * load<F> (z1 + i - m);
            }
            const F y = vmin (vmax ((s0 + s3) + (s2 + s1), splat<F> (-3.98f)), splat<F> (3.98f));
            if (i + group <= n)
                store (x + i, y);
            else
                for (int l = 0; i + l < n; ++l)
                    x[i + l] = y[l];
        }
        for (auto& phase : c.down)
            std::memmove (phase, phase + n, sizeof (float) * downHistory);
    }

    // Dry/wet against the dry signal delayed by the latency.
    if (mixEnabled)
        for (int i = 0; i < n; ++i)
        {
            float m = 0.0f;
            for (int k = 0; k < 4; ++k)
                m = mixRamp.advance();
            const int readPos = (dryWritePos - latencySamples) & 63;
            for (int j = 0; j < P; ++j)
            {
                auto& c = ch[(size_t) j];
                c.dryRing[dryWritePos] = dry[j][i];
                const float dry32 = c.dryRing[readPos];
                float& x = channels[j][start + i];
                x = dry32 + (x - dry32) * m;
            }
            dryWritePos = (dryWritePos + 1) & 63;
        }

    // A non-finite state (an overflow of huge input) would stick for good: start that channel again.
    for (int j = 0; j < P; ++j)
    {
        auto& c = ch[(size_t) j];
        if (! std::isfinite (c.gr + c.extra + c.env + c.memory + c.q1 + c.q2 + c.scIc1 + c.scIc2
                             + c.dcIn + c.dcOut + c.smooth))
            clearChannel (c);
    }
}

// The pass compiled twice: for the baseline instruction set, and with 256-bit registers and fused
// multiply-adds for processors that have them (chosen once, at construction).
__attribute__ ((flatten)) void FetComp::processPassBaseline (float* const* channels, int P, int start, int n,
                                                             const juce::AudioBuffer<float>* sidechain,
                                                             const BlockSettings& s, float& maxReduction) noexcept
{
    processPassBody<V4> (channels, P, start, n, sidechain, s, maxReduction);
}

#if VH_FET_AVX_DISPATCH
__attribute__ ((target ("avx2,fma"), flatten)) void FetComp::processPassAvx2 (float* const* channels, int P, int start, int n,
                                                                              const juce::AudioBuffer<float>* sidechain,
                                                                              const BlockSettings& s, float& maxReduction) noexcept
{
    processPassBody<V8> (channels, P, start, n, sidechain, s, maxReduction);
}
#endif

} // namespace vh
