/*
 * Runs a stereo reverb: the input goes into two predelay lines, from which early-reflection taps
 * and a chain of input diffusers read. Both feed sixteen delay lines whose outputs pass through
 * all-passes and band decay, are summed for the late sound, then mixed by a Hadamard matrix and
 * written back. Once per block updateBlockParams turns the parameters into targets and per-sample
 * steps, which process advances and finally snaps to their targets. prepare must come first, or
 * process gives silence; after reset, updateBlockParams must run before the next sample is
 * computed.
 */
#include "dsp/ReverbEngine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586;

int lineCapacity (double seconds, double sr, int extra) { return (int) (seconds * sr) + extra; }

// The soft knee of the limiters: v (v^2 + 27) / (9 v^2 + 27), saturating at +-1 beyond 4.97.
inline float rt (float v) noexcept
{
    if (v > 4.97f) return 1.0f;
    if (v < -4.97f) return -1.0f;
    const float v2 = v * v;
    return v * (v2 + 27.0f) / (9.0f * v2 + 27.0f);
}

inline float clampRead (float d, const LazyClearLine& l) noexcept
{
    return std::clamp (d, 1.0f, (float) (l.size() - 4));
}

// Linear interpolation between whole-sample reads (each exact, and silent where forgotten). The
// early reflections make thirty-two of these a sample: where both samples were written since the
// last forget, they come straight from the buffer (the same values the line's read returns).
inline float readLinear (const LazyClearLine& l, float delay) noexcept
{
    // A delay of 10.25 mixes the samples 10 and 11 back as a + 0.25 (b - a). A whole-number delay
    // skips the second read and returns the stored sample unchanged, which the frozen and rounded
    // lengths rely on.
    const int n = (int) delay;
    const float f = delay - (float) n;
    if (n + 3 < l.fresh)
    {
        const float* b = l.line.buffer.data();
        const int i = l.line.writeIndex - n;
        const float a = b[i & l.line.mask];
        return f > 0.0f ? a + (b[(i - 1) & l.line.mask] - a) * f : a;
    }
    const float a = l.read ((float) n);
    return f > 0.0f ? a + (l.read ((float) (n + 1)) - a) * f : a;
}

// Schroeder all-pass: the delayed value d, write x + g d, output d - g v.
inline float allpass (LazyClearLine& l, float x, float delay, float gain) noexcept
{
    // The read has to come before the write, because the value stored depends on d and the output
    // uses the same d. A negative gain works too, and the nested all-pass uses one.
    const float d = l.read (delay);
    const float v = x + gain * d;
    l.write (v);
    return d - gain * v;
}

inline long roundAway (double v) noexcept { return std::lround (v); }
} // namespace

//==============================================================================
void ShimmerShifter::prepare (double sr)
{
    sampleRate = sr;
    line.prepare (lineCapacity (0.09, sr, 72));
    // The window is 80 ms, 3840 samples at 48 kHz, held 16 samples short of the line so that both
    // read heads in process stay inside it.
    window = std::min ((float) (line.size() - 16), std::max ((float) (0.08 * sr), 16.0f));
    phase = 0.0f;
}

// Two read heads half a cycle apart sweep the window. With ratio 2 the phase gains 1 / window per
// sample, so each delay shrinks by one sample per sample and the head plays at double speed, an
// octave up.
float ShimmerShifter::process (float x, float ratio) noexcept
{
    line.write (x);
    phase += (ratio - 1.0f) / window;
    phase -= std::floor (phase);
    float q = phase + 0.5f;
    if (q >= 1.0f)
        q -= 1.0f;
    const float top = (float) (line.size() - 4);
    const float a = line.read (std::clamp ((1.0f - phase) * window + 2.0f, 1.0f, top));
    const float b = line.read (std::clamp ((1.0f - q) * window + 2.0f, 1.0f, top));
    constexpr float pi = 3.14159265358979f;
    const float sa = std::sin (pi * phase), sb = std::sin (pi * q);
    // The weights are sin^2 of two phases half a cycle apart, so they add up to 1. Each head is at
    // zero weight when its phase wraps and its delay jumps, which hides the jump.
    return a * sa * sa + b * sb * sb;
}

//==============================================================================
float ReverbEngine::onePoleCoef (double hz) const noexcept
{
    // The result is the feedback share in state = (state - x) * coef + x, so a larger value means
    // a lower cutoff. The 0.49 limit keeps the cutoff under half the sample rate.
    return (float) std::exp (-twoPi * std::min (hz, 0.49 * sampleRate) / sampleRate);
}

void ReverbEngine::prepare (double sr)
{
    sampleRate = sr > 0.0 && std::isfinite (sr) ? sr : 48000.0;
    for (int i = 0; i < numLines; ++i)
    {
        tankLine[i].prepare (lineCapacity (0.32, sampleRate, 72));
        tankAllpass[i].prepare (lineCapacity (0.02, sampleRate, 28));
        tankAllpass2[i].prepare (lineCapacity (0.034, sampleRate, 28));
    }
    for (int c = 0; c < 2; ++c)
    {
        predelayLine[c].prepare (lineCapacity (2.8, sampleRate, 72));
        for (auto& l : inputDiffuser[c])
            l.prepare (lineCapacity (0.06, sampleRate, 28));
        for (auto& l : earlyDiffuser[c])
            l.prepare (lineCapacity (0.012, sampleRate, 28));
        shifter[c].prepare (sampleRate);
    }

    // The fixed random structure: the same network on every run.
    uint32_t a = 793173u;
    for (int i = 0; i < numLines; ++i)
    {
        // Each draw continues from the one before, so adding, removing or reordering draws changes
        // every later value. For draws from 0 to 1, the lengths vary by +-3 % and the all-pass
        // lengths by factors of 0.6 to 1.4.
        a = xorshift32 (a);
        lengthJitter[i] = 1.0f + 0.03f * (2.0f * randomUnipolar (a) - 1.0f);
        const uint32_t e = xorshift32 (a);
        allpassFactor[i] = 0.6f + 0.8f * randomUnipolar (e);
        const uint32_t f = xorshift32 (e);
        rateFactor[i] = 0.62f + 0.76f * randomUnipolar (f);
        a = xorshift32 (f);
        depthFactor[i] = 0.65f + 0.7f * randomUnipolar (a);
        a = xorshift32 (a);
        lfoPhase[i] = randomUnipolar (a);
        random[i].sampleRate = sampleRate;
        random[i].seed (43981u + 31u * (uint32_t) i);
    }

    erSpreadCoef = (float) onePoleCoefficient (0.1, sampleRate);
    setUpAlgorithm (0);
    for (int c = 0; c < 2; ++c)
    {
        highPass[c].sampleRate = sampleRate;
        lowPass[c].sampleRate = sampleRate;
    }
    predelayRamp.length = std::max (1, (int) (0.08 * sampleRate));
    predelayRamp.initialised = false;
    inputFade = 1.0f;
    algorithmFade = 1.0f;
    // -1 means no algorithm has been chosen yet, so the first process call adopts the requested
    // one directly instead of fading into it.
    algorithm = -1;
    switching = false;
    reset();
}

// Clears the signal state but leaves the algorithm, both fades, the LFO phases and the predelay
// ramp alone. Clearing initialized makes the next updateBlockParams jump to its targets instead of
// ramping from stale values.
void ReverbEngine::reset() noexcept
{
    for (int i = 0; i < numLines; ++i)
    {
        tankLine[i].forget();
        tankAllpass[i].forget();
        tankAllpass2[i].forget();
        bassState[i] = 0.0f;
        dampState[i] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        predelayLine[c].forget();
        for (auto& l : inputDiffuser[c])
            l.forget();
        for (auto& l : earlyDiffuser[c])
            l.forget();
        shifter[c].reset();
        earlyLpState[c] = 0.0f;
        highPass[c].clear();
        lowPass[c].clear();
    }
    shimHp1State = shimHp2State = shimLpState = 0.0f;
    initialized = false;
    // A negative spread marks it as unset; updateBlockParams then takes the target at once instead
    // of gliding to it.
    erSpread = -1.0f;
    wetRms.store (0.0f, std::memory_order_relaxed);
}

void ReverbEngine::earlyReflectionTaps (int n, float pos[2][numEarlyTaps], float gain[2][numEarlyTaps]) noexcept
{
    const float p = kReverbAlgorithms[clampAlgorithm (n)][10];
    for (int ch = 0; ch < 2; ++ch)
    {
        uint32_t B = (uint32_t) n * 7919u + (ch == 0 ? 85906032u : 86010761u);
        // A xorshift generator stays at zero once it is there, so a zero seed has to be replaced.
        if (B == 0)
            B = 1;
        double sum = 0.0;
        for (int j = 0; j < numEarlyTaps; ++j)
        {
            B = xorshift32 (B);
            // Each tap stays in its own sixteenth of the range: for j = 3 the bracket runs from
            // 3.25 to 3.8, giving 0.203 to 0.2375 before the power. The taps therefore keep their
            // order for a positive p, which bends their spacing, and none falls below 0.02.
            pos[ch][j] = std::pow ((0.55f * randomUnipolar (B) + (float) j + 0.25f) / 16.0f, p) * 0.98f + 0.02f;
            const uint32_t D = xorshift32 (B);
            B = xorshift32 (D);
            float gn = (0.55f + 0.45f * randomUnipolar (B)) * (1.0f - 0.72f * pos[ch][j]);
            if (randomUnipolar (D) < 0.5f)
                gn = -gn;
            gain[ch][j] = gn;
            sum += (double) gn * gn;
        }
        // Scales each channel's taps to unit energy, so the early level does not depend on the
        // draws; the floor prevents a division by zero.
        const float norm = (float) (1.0 / std::sqrt (std::max (sum, 1e-9)));
        for (int j = 0; j < numEarlyTaps; ++j)
            gain[ch][j] *= norm;
    }
}

// Only the early taps depend on n; the sign patterns are the same for each algorithm. The left and
// right input patterns are orthogonal, and so are the two output patterns, which keeps the
// channels distinct inside the shared network.
void ReverbEngine::setUpAlgorithm (int n) noexcept
{
    earlyReflectionTaps (n, tapPos, tapGain);
    static constexpr float inL[4] = { 0.5f, -0.5f, -0.5f, 0.5f };
    static constexpr float inR[8] = { 0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f };
    static constexpr float outR[4] = { 1.0f, 1.0f, -1.0f, -1.0f };
    for (int i = 0; i < numLines; ++i)
    {
        inCoefL[i] = inL[i & 3];
        inCoefR[i] = inR[i & 7];
        outCoefL[i] = (i & 1) ? -1.0f : 1.0f;
        outCoefR[i] = outR[i & 3];
    }
}

// Here c is the algorithm's row, sf the size factor from 0.4 to 1.6, and n the number of samples
// left for the ramps. On the first call after a reset the current values take their targets
// directly and the steps are zero.
void ReverbEngine::updateBlockParams (const ReverbParams& p, const float* c, int n, float sf) noexcept
{
    n = std::max (1, n);
    const double sr = sampleRate;
    const float spm = (float) (sr / 1000.0);
    const bool frozen = p.freeze;
    const float size = std::clamp (p.size, 0.0f, 1.0f);
    const float invN = 1.0f / (float) n;

    const float md = frozen ? 0.0f : (3.0f - 2.0f * size) * c[8] * spm * p.modDepth;
    // Lengths cover only this fraction of the remaining distance per block: 512 samples at 48 kHz
    // give 512 / 5760, about 0.09. A size change thus glides over several blocks, and a block of
    // 120 ms or more goes all the way.
    const float s = std::min ((float) n / (float) (0.12 * sr), 1.0f);
    nested = c[13] > 0.5f;

    ReverbParams q = p;
    // While a switch fades out, p already names the new algorithm but the old one is still
    // running, so the bands must come from the member that matches the row c.
    q.algorithm = algorithm;
    const BandDecay bands = bandDecayTimes (q);

    for (int i = 0; i < numLines; ++i)
    {
        // Lengths are spaced geometrically from c[0] to c[1] milliseconds. With 30 and 120, order
        // 5 of 15 gives 30 * 4^(1/3), about 47.6 ms, before size and jitter.
        float target = c[0] * sf * spm * std::pow (c[1] / c[0], (float) kReverbLineOrder[i] / 15.0f) * lengthJitter[i];
        float apT = std::max (c[2] * sf * spm * allpassFactor[i], 4.0f);
        if (frozen)
        {
            target = std::round (target);
            apT = std::round (apT);
        }
        auto settle = [&] (float& prevTarget, float t)
        {
            float v = initialized ? prevTarget + (t - prevTarget) * s : t;
            // The glide approaches its target without landing on it, so a frozen tank snaps once
            // it is within 0.02 samples. Otherwise it would keep reading between samples and lose
            // treble on each trip.
            if (frozen && std::abs (v - t) < 0.02f)
                v = t;
            prevTarget = v;
        };
        settle (lineTarget[i], target);
        settle (apTarget[i], apT);
        if (initialized)
        {
            lineStep[i] = (lineTarget[i] - lineLen[i]) * invN;
            apStep[i] = (apTarget[i] - apLen[i]) * invN;
        }
        else
        {
            lineLen[i] = lineTarget[i];
            apLen[i] = apTarget[i];
            lineStep[i] = apStep[i] = 0.0f;
        }
        depth[i] = md * depthFactor[i];
        lfoInc[i] = (float) (p.modRateHz * rateFactor[i] / sr);
        random[i].increment = (float) (0.37 * p.modRateHz * rateFactor[i] / sr);

        // The loop time counts the delay line, the all-passes and the average modulation offset.
        // The nested all-pass is 1.618 times as long as the first, hence 1 + 1.618 = 2.618.
        // Leaving any part out would make the real decay differ from the requested one.
        const double L = (double) lineTarget[i] + (double) apTarget[i] * (nested ? 2.618 : 1.0) + (double) depth[i];
        const LoopGains lg = bandLoopGains (bands, L / sr);
        auto ramp = [&] (float& cur, float& step, float& tgt, float value)
        {
            tgt = value;
            if (initialized)
                step = (tgt - cur) * invN;
            else
            {
                cur = tgt;
                step = 0.0f;
            }
        };
        ramp (g[i], gStep[i], gTarget[i], lg.mid);
        ramp (lowRatio[i], lowStep[i], lowTarget[i], lg.lowRatio);
        ramp (highRatio[i], highStep[i], highTarget[i], lg.highRatio);
    }

    bassCoef = onePoleCoef (bands.bassXoverHz);
    dampCoef = onePoleCoef (bands.dampingHz);

    allpassGain = (0.45f + 0.55f * p.diffusion) * c[3];
    allpassModDepth = frozen ? 0.0f : (0.25f + 0.75f * p.modDepth) * c[14] * spm;

    const float z = 0.7f + 0.3f * sf;
    static constexpr float diffMs[4] = { 4.77f, 3.59f, 12.73f, 9.3f };
    static constexpr float diffG[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
    static constexpr float diffR[4] = { 1.11f, 1.07f, 1.13f, 1.05f };
    for (int k = 0; k < 4; ++k)
    {
        const float len = std::clamp ((float) roundAway (c[4] * diffMs[k] * z * spm), 4.0f, (float) (0.05 * sr));
        diffLen[k] = len;
        diffGain[k] = p.diffusion * diffG[k];
        // Storing the ratio of two rounded lengths makes the right channel's length a whole number
        // too: 229 * 1.11 rounds to 254, and the ratio is 254 / 229.
        diffRatio[k] = (float) roundAway (len * diffR[k]) / len;
    }

    erSpreadTarget = c[5] * sf * spm;
    if (erSpread < 0.0f)
        erSpread = erSpreadTarget;
    earlyLen[0] = (float) roundAway (1.3f * sf * spm) + 2.0f;
    earlyLen[1] = (float) roundAway (2.9f * sf * spm) + 2.0f;
    earlyGain = 0.6f * p.diffusion;
    earlyLpCoef = onePoleCoef (std::clamp ((1.0f - 0.45f * p.damping) * c[11], 2000.0f, 18000.0f));
    lateOffset = c[7] * sf * spm;

    const float balance = std::clamp (p.balance, 0.0f, 1.0f);
    auto rampOut = [&] (float& cur, float& step, float& tgt, float value)
    {
        tgt = value;
        if (initialized)
            step = (tgt - cur) * invN;
        else
        {
            cur = tgt;
            step = 0.0f;
        }
    };
    // At balance 0.5 both early and late are at full level, and moving away from the middle lowers
    // only one of them: 0.75 halves the early part and leaves the late part at 1.
    rampOut (erLevel, erLevelStep, erLevelTarget, c[6] * 0.9f * std::min (2.0f * (1.0f - balance), 1.0f));
    rampOut (lateLevel, lateLevelStep, lateLevelTarget, std::min (2.0f * balance, 1.0f));
    rampOut (outputGain, outputGainStep, outputGainTarget,
             std::sqrt (sf / 1.06f) * c[12] * 0.9f * std::pow (2.4f / std::clamp (p.decaySeconds, 0.3f, 30.0f), c[15]));
    rampOut (width, widthStep, widthTarget, std::clamp (p.width, 0.0f, 1.5f));

    // A non-finite predelay becomes 0. The 2.5 s ceiling leaves about 0.3 s of the 2.8 s line for
    // the early spread and the late offset, which are added to this delay.
    const float pd = std::clamp (std::isfinite (p.predelayMs) ? p.predelayMs : 0.0f, 0.0f, 2500.0f) * spm + 1.0f;
    predelayRamp.setTarget (pd);

    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch].designHighPass (std::clamp (p.lowCutHz, 10.0f, 2000.0f), 0.62);
        lowPass[ch].designLowPass (std::clamp (p.highCutHz, 800.0f, 22000.0f), 0.62);
    }
    shimHpCoef = onePoleCoef (380.0);
    shimLpCoef = onePoleCoef (6500.0);
    initialized = true;
}

void ReverbEngine::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const ReverbParams& p) noexcept
{
    if (n < 1)
        return;
    if (tankLine[0].size() == 0)
    {
        // Not prepared: no lines to run through, so the wet signal is silence.
        for (int t = 0; t < n; ++t)
            outL[t] = outR[t] = 0.0f;
        return;
    }
    const int m = clampAlgorithm (p.algorithm);
    if (algorithm < 0)
    {
        // The first block takes its algorithm without a fade.
        algorithm = m;
        setUpAlgorithm (algorithm);
    }
    else if (m != algorithm && ! switching)
    {
        switching = true;
        pendingAlgorithm = m;
    }

    const float sf = 0.4f + 1.2f * std::clamp (p.size, 0.0f, 1.0f);
    updateBlockParams (p, kReverbAlgorithms[algorithm], n, sf);

    shimmerLevel = (algorithm == 5 && ! p.freeze && p.shimmer > 0.001f) ? 0.62f * p.shimmer : 0.0f;
    // 1.4983071 is 2^(7/12), a fifth up, and 2 is an octave. Interval 2 averages an octave from
    // the first shifter with a fifth from the second.
    shimmerRatio = p.shimmerInterval == 1 ? 1.4983071f : 2.0f;
    shimmerBoth = p.shimmerInterval == 2;
    algorithmFadeStep = 1.0f / (float) std::max (1, (int) (0.02 * sampleRate));
    inputFadeStep = 1.0f / (float) std::max (1, (int) (0.05 * sampleRate));

    double sumSquares = 0.0;
    const bool frozen = p.freeze;
    float out[numLines];
    // Every line of a bank has the same size: one clamp limit per bank.
    const float tankTop = (float) (tankLine[0].size() - 4);
    const float apTop = (float) (tankAllpass[0].size() - 4);
    const float ap2Top = (float) (tankAllpass2[0].size() - 4);

    for (int t = 0; t < n; ++t)
    {
        if (switching)
        {
            algorithmFade -= algorithmFadeStep;
            if (algorithmFade <= 0.5f * algorithmFadeStep)   // reached 0, up to rounding
            {
                algorithmFade = 0.0f;
                switching = false;
                // The order matters: algorithm must be set before updateBlockParams reads it, and
                // reset must come first so that the new lengths and gains are taken at once. This
                // happens at zero output gain, so the cut in the tail is not heard.
                algorithm = pendingAlgorithm;
                reset();
                setUpAlgorithm (algorithm);
                updateBlockParams (p, kReverbAlgorithms[algorithm], n - t, sf);
            }
        }
        else if (algorithmFade < 1.0f)
            algorithmFade = std::min (1.0f, algorithmFade + algorithmFadeStep);

        // Freezing fades the input out over 50 ms while the tank recirculates at unity gain;
        // without this, new sound would pile up on the held tail.
        inputFade = frozen ? std::max (0.0f, inputFade - inputFadeStep) : std::min (1.0f, inputFade + inputFadeStep);
        predelayLine[0].write (inL[t] * inputFade);
        predelayLine[1].write (inR[t] * inputFade);

        predelay = predelayRamp.advance();
        erSpread += (erSpreadTarget - erSpread) * erSpreadCoef;

        // Early reflections
        float er[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const LazyClearLine& pl = predelayLine[ch];
            const float top = (float) (pl.size() - 4);
            float sum = 0.0f;
            for (int j = 0; j < 16; ++j)
                sum += tapGain[ch][j] * readLinear (pl, std::clamp (predelay + tapPos[ch][j] * erSpread, 0.0f, top));
            // The right channel's diffusers are 13 % and 9 % longer than the left's, so the two
            // sides smear differently.
            const float d1 = ch == 0 ? earlyLen[0] - 1.0f : earlyLen[0] * 1.13f - 1.0f;
            const float d2 = ch == 0 ? earlyLen[1] - 1.0f : earlyLen[1] * 1.09f - 1.0f;
            sum = allpass (earlyDiffuser[ch][0], sum, clampRead (d1, earlyDiffuser[ch][0]), earlyGain);
            sum = allpass (earlyDiffuser[ch][1], sum, clampRead (d2, earlyDiffuser[ch][1]), earlyGain);
            earlyLpState[ch] = (earlyLpState[ch] - sum) * earlyLpCoef + sum;
            er[ch] = earlyLpState[ch];
        }

        // Late input through the input diffusers
        float diff[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const LazyClearLine& pl = predelayLine[ch];
            float x = readLinear (pl, std::clamp (predelay + std::max (lateOffset, 0.0f), 0.0f, (float) (pl.size() - 4)));
            for (int k = 0; k < 4; ++k)
            {
                const float d = ch == 0 ? diffLen[k] - 1.0f : diffLen[k] * diffRatio[k] - 1.0f;
                x = allpass (inputDiffuser[ch][k], x, clampRead (d, inputDiffuser[ch][k]), diffGain[k]);
            }
            diff[ch] = x;
        }

        // Network lines, in three passes: the modulation of all sixteen lines and the read
        // positions (element-wise, so the compiler runs them in vector lanes), the reads and
        // all-passes line by line, then the band decay of all sixteen (element-wise again).
        float mod[numLines], tankDelay[numLines], apDelay[numLines], o[numLines];
        for (int i = 0; i < numLines; ++i)
        {
            lineLen[i] += lineStep[i];
            apLen[i] += apStep[i];
            float ph = lfoPhase[i] + lfoInc[i];
            ph = ph >= 1.0f ? ph - 1.0f : ph;
            lfoPhase[i] = ph;
            // Approximates a sine without calling one: a parabola, then a correction that brings
            // it closer. A phase of 0.25 gives x = -0.5 and y = -1, so mod is 1; a phase of 1/12
            // gives 0.5, as sin 30 degrees does.
            const float x = 2.0f * ph - 1.0f;
            float y = 4.0f * x * (1.0f - std::abs (x));
            y = y + 0.225f * (y * std::abs (y) - y);
            mod[i] = -y;
        }
        for (int i = 0; i < numLines; ++i)
            mod[i] = 0.7f * mod[i] + 0.3f * random[i].step();
        for (int i = 0; i < numLines; ++i)
        {
            // Adding 1 to mod makes the modulation only lengthen the line, by depth on average,
            // which is the amount counted in the loop time. The all-pass below uses 1 - mod and so
            // moves the opposite way.
            tankDelay[i] = std::clamp (lineLen[i] + depth[i] * (mod[i] + 1.0f), 1.0f, tankTop);
            apDelay[i] = std::clamp (apLen[i] + (1.0f - mod[i]) * allpassModDepth - 1.0f, 1.0f, apTop);
        }
        for (int i = 0; i < numLines; ++i)
            o[i] = allpass (tankAllpass[i], tankLine[i].read (tankDelay[i]), apDelay[i], allpassGain);
        if (nested)
            for (int i = 0; i < numLines; ++i)
            {
                // Although apLen is whole when frozen, 1.618 times it generally is not, so it is
                // rounded again to avoid interpolation loss.
                const float d2 = frozen ? std::round (1.618f * apLen[i]) - 1.0f
                                        : 1.618f * apLen[i] - 1.0f + (mod[i] + 1.0f) * allpassModDepth;
                o[i] = allpass (tankAllpass2[i], o[i], std::clamp (d2, 1.0f, ap2Top), -0.9f * allpassGain);
            }
        for (int i = 0; i < numLines; ++i)
        {
            g[i] += gStep[i];
            lowRatio[i] += lowStep[i];
            highRatio[i] += highStep[i];
            const float b = (bassState[i] - o[i]) * bassCoef + o[i];
            bassState[i] = b;
            // Adds lowRatio - 1 times the low-passed signal, so the bass is scaled by lowRatio and
            // the rest passes unchanged. The next lines do the same for the treble with highRatio;
            // frozen, the ratios and g are 1 and the line's output returns as it came.
            const float yb = o[i] + (lowRatio[i] - 1.0f) * b;
            const float h = (dampState[i] - yb) * dampCoef + yb;
            dampState[i] = h;
            out[i] = (h + highRatio[i] * (yb - h)) * g[i];
        }

        float lateL = 0.0f, lateR = 0.0f;
        for (int i = 0; i < numLines; ++i)
        {
            lateL += outCoefL[i] * out[i];
            lateR += outCoefR[i] * out[i];
        }
        lateL *= 0.25f;
        lateR *= 0.25f;

        float zs = 0.0f;
        if (shimmerLevel > 0.0f)
        {
            const float mono = 0.5f * (lateL + lateR);
            float v = shifter[0].process (mono, shimmerRatio);
            if (shimmerBoth)
                v = 0.5f * (v + shifter[1].process (mono, 1.4983071f));
            shimHp1State = (shimHp1State - v) * shimHpCoef + v;
            // Subtracting each low-passed copy leaves a high-pass, applied twice at 380 Hz before
            // the 6.5 kHz low-pass. The result re-enters the tank, so sound is shifted again on
            // later trips, and this band limits the build-up at both ends.
            v -= shimHp1State;
            shimHp2State = (shimHp2State - v) * shimHpCoef + v;
            v -= shimHp2State;
            shimLpState = (shimLpState - v) * shimLpCoef + v;
            zs = shimLpState * shimmerLevel;
        }

        const float netL = (0.25f * er[0] + diff[0] + zs) * inputGain;
        const float netR = (0.25f * er[1] + diff[1] + zs) * inputGain;

        // Sixteen-point Hadamard (Sylvester order) by butterflies, scaled by 1/4.
        for (int h = 1; h < numLines; h <<= 1)
            for (int i = 0; i < numLines; i += h << 1)
                for (int j = i; j < i + h; ++j)
                {
                    // Both values are read before either is overwritten. Four passes with h = 1,
                    // 2, 4 and 8 mix the sixteen lines; with the factor 0.25 applied at the write
                    // the matrix preserves energy, so the decay is set by the band gains.
                    const float a = out[j], b = out[j + h];
                    out[j] = a + b;
                    out[j + h] = a - b;
                }
        for (int i = 0; i < numLines; ++i)
        {
            float v = inCoefR[i] * netR + inCoefL[i] * netL + 0.25f * out[i];
            const float av = std::abs (v);
            if (av >= 4.0f)
                v = std::copysign (4.0f * (1.0f + 2.0f * rt ((av / 4.0f - 1.0f) / 2.0f)), v);
            tankLine[i].write (v);
        }

        erLevel += erLevelStep;
        lateLevel += lateLevelStep;
        outputGain += outputGainStep;
        width += widthStep;
        const float aL = erLevel * er[0] + lateLevel * lateL;
        const float aR = erLevel * er[1] + lateLevel * lateR;
        // Width scales only the difference between the channels: 0 gives mono, 1 leaves them as
        // they are. With aL = 1, aR = 0 and width 1.5, the outputs are 1.25 and -0.25.
        const float mid = 0.5f * (aL + aR), side = width * 0.5f * (aL - aR);
        float l = lowPass[0].processSample (0, highPass[0].processSample (0, mid + side));
        float r = lowPass[1].processSample (0, highPass[1].processSample (0, mid - side));
        const float k = outputGain * algorithmFade;
        l *= k;
        r *= k;
        auto limit = [] (float v)
        {
            const float av = std::abs (v);
            // Samples below 1 pass untouched; larger ones bend towards 16. A NaN fails the
            // comparison and comes out unchanged, so the check that follows can still catch it.
            return av >= 1.0f ? std::copysign (1.0f + 15.0f * rt ((av - 1.0f) / 15.0f), v) : v;
        };
        l = limit (l);
        r = limit (r);
        if (! std::isfinite (l) || ! std::isfinite (r) || std::abs (l) > 1e6f || std::abs (r) > 1e6f)
        {
            // Something non-finite got in: forget everything and carry on from silence.
            reset();
            // reset has cleared initialized, so the ramps must be set up again here; the remaining
            // samples would otherwise run on old steps.
            updateBlockParams (p, kReverbAlgorithms[algorithm], n - t, sf);
            l = r = 0.0f;
        }
        outL[t] = l;
        outR[t] = r;
        sumSquares += (double) l * l + (double) r * r;
    }
    // Every ramp ends exactly on its target: summed steps drift by rounding, and a frozen tank must
    // read its lines at whole samples to recirculate without loss.
    for (int i = 0; i < numLines; ++i)
    {
        lineLen[i] = lineTarget[i];
        apLen[i] = apTarget[i];
        g[i] = gTarget[i];
        lowRatio[i] = lowTarget[i];
        highRatio[i] = highTarget[i];
    }
    erLevel = erLevelTarget;
    lateLevel = lateLevelTarget;
    outputGain = outputGainTarget;
    width = widthTarget;
    // Averages over both channels, hence 2 n. Relaxed order is enough for a single level value
    // that guards no other data.
    wetRms.store ((float) std::sqrt (sumSquares / (2.0 * n)), std::memory_order_relaxed);
}

} // namespace vh
