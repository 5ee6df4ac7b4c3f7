/*
 * Adds detuned, delayed copies of the input to the dry signal. At the start of a block
 * setUpBlock() reads the parameters, moves the style switch on and sets ramp targets; process()
 * then works sample by sample. It writes the low-cut mono sum into one shared delay line, which
 * each audible voice reads at its own moving delay, either modulated directly or through
 * shifterRead(). The voice then passes two all-passes, a one-pole low-pass and a panner, and the
 * sum gets its fade, mid/side balance, soft clip and mix.
 */
#include "modules/amp_space/Doubler.h"
#include "dsp/OnePole.h"

#include <cmath>

namespace vh
{

// What one block's samples share: the style state, the parameters turned into per-voice
// constants, and the shifter's targets.
struct Doubler::BlockSetup
{
    int style = doubleStyle;
    bool shifter = false;          // "Shift" or "Custom"
    bool fading = false;
    float fadeTarget = 1.0f;
    float fadeStep = 0.0f;
    float humanize = 0.0f;         // 0..1
    float detuneCents = 0.0f;
    float delayMs = 0.0f;
    float norm = 1.0f;
    float ms = 48.0f;              // samples per millisecond
    float alpha = 0.0f;            // shifter smoothing of delay and pan
    float spliceStep = 0.0f;
    float maxDelay = 0.0f;         // size - 12
    float toneCoef[numVoices] {};
    float depthMs[numVoices] {};   // "Double"/"Wide" modulation depth
    float pitchCents[numVoices] {};
    float rate[numVoices] {};      // shifter delay change per sample
    float targetDelayMs[numVoices] {};
    float targetPan[numVoices] {};
};

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 6.28318530717959f;
    // A delay falling by e samples per sample raises the pitch by 1200 * log2 (1 + e) cents, which
    // for small e is about 1731.2 * e: 0.001 gives 1.7 cents.
    constexpr float centsPerLogStep = 1731.2f;   // 1200 / ln 2

    float clampDelay (float d, float maxDelay) noexcept
    {
        d = juce::jmin (d, maxDelay);
        return d < 2.0f ? 2.0f : d;
    }

    float sampleAt (const DelayLine& line, int delaySamples) noexcept
    {
        // The mask also wraps negative indexes, which needs a power-of-two line: with mask 7,
        // writeIndex 2 and a delay of 5, -3 & 7 gives slot 5.
        return line.buffer[(size_t) ((line.writeIndex - delaySamples) & line.mask)];
    }

    // One sample through a Schroeder all-pass whose line holds the stored values; `sign` picks the
    // form (+1: v = x + g y, out = y - g v; -1: v = x - g y, out = y + g v).
    float allpass (DelayLine& line, int delaySamples, float g, float x, float sign) noexcept
    {
        // Advancing before the read makes delaySamples count whole calls back. It must be at least
        // 1: a delay of 0 would fetch the oldest value, as this slot is not yet rewritten.
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        const float stored = line.buffer[(size_t) ((line.writeIndex - delaySamples) & line.mask)];
        const float v = x + sign * g * stored;
        line.buffer[(size_t) line.writeIndex] = v;
        return stored - sign * g * v;
    }
}

void Doubler::setUpBlock (BlockSetup& b)
{
    const double sr = sampleRate;

    // Style switching: fade the wet part out, switch, fade it back in.
    const int requested = juce::jlimit (0, 4, (int) std::lround (style.get()));
    if (activeStyle < 0)
        activeStyle = requested;
    if (requested == activeStyle)
    {
        b.fadeTarget = 1.0f;
        b.fading = styleFade < 1.0f;
    }
    else
    {
        b.fading = true;
        // The switch waits for a block that starts with the fade at zero, so the style never
        // changes within a block or while the wet part can be heard.
        if (styleFade <= 0.0f)
        {
            activeStyle = requested;
            // Mark every splice as finished, so the new style does not crossfade from a head
            // position left by the old one.
            for (auto& f : spliceFade)
                f = 1.0f;
            b.fadeTarget = 1.0f;
        }
        else
            b.fadeTarget = 0.0f;
    }
    b.fadeStep = (float) (1.0 / juce::jmax (0.025 * sr, 1.0));
    b.style = activeStyle;
    b.shifter = activeStyle == shiftStyle || activeStyle == customStyle;
    const bool custom = activeStyle == customStyle;

    const int active = custom ? numTableVoices : voicesForIndex (voices.get());
    b.humanize = humanize.get() / 100.0f;
    b.detuneCents = detune.get();
    b.delayMs = delay.get();
    b.ms = (float) (sr / 1000.0);
    b.maxDelay = (float) (mainLine.size - 12);

    lowCut.designHighPass (juce::jmin (juce::jmax ((double) lowcut.get(), 5.0), 0.49 * sr), 0.7);

    mixRamp.setTarget (mix.get() / 100.0f);
    widthRamp.setTarget (width.get() / 100.0f);
    monoSafeRamp.setTarget (monosafe.get() / 100.0f);
    monoCheckRamp.setTarget (monocheck.isOn() ? 1.0f : 0.0f);

    const float toneHz = tone.get();
    for (int k = 0; k < numVoices; ++k)
    {
        const float level = custom ? (k < numTableVoices ? voiceParams[k].level.get() / 100.0f : 0.0f)
                                   : (k < active ? 1.0f : 0.0f);
        levelRamp[k].setTarget (level);
        lfoIncrement[k] = (float) ((activeStyle == chorusStyle ? 0.55 + 0.17 * k : 0.3 + 0.07 * k) / sr);
        wobbleSource[k].increment = (float) ((0.3 + 0.061 * k) / sr);
        // Humanize sets how far a voice's cutoff strays from toneHz, from 40 % of its table spread
        // up to all of it: a ratio of 0.8 counts as 0.92 at humanize 0.
        const double cutoff = juce::jmin (0.45 * sr, (double) toneHz * (1.0 + (toneRatio[k] - 1.0) * (0.4 + 0.6 * b.humanize)));
        b.toneCoef[k] = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * cutoff / sr);
        // Detune from a swinging delay grows with depth times speed, so dividing by the wobble's
        // rate in Hz evens out slow and fast voices: at 10 cents voice 0 gets 6.07 ms and voice 1
        // gets 5.04 ms.
        b.depthMs[k] = 0.52f * b.detuneCents * 0.35f / (0.3f + 0.061f * (float) k);
    }
    // Scales for uncorrelated voices, whose powers add: 2 voices give 1, 8 give 0.5.
    b.norm = std::sqrt (2.0f / (float) active);

    if (b.shifter)
    {
        for (int k = 0; k < numVoices; ++k)
        {
            if (custom)
            {
                const bool own = k < numTableVoices;
                b.pitchCents[k] = own ? voiceParams[k].pitch.get() : 0.0f;
                b.targetDelayMs[k] = own ? voiceParams[k].delay.get() : 10.0f;
                b.targetPan[k] = own ? voiceParams[k].pan.get() / 100.0f : 0.0f;
            }
            else
            {
                b.pitchCents[k] = b.detuneCents * spreadTable[k];
                b.targetDelayMs[k] = b.delayMs * delayRatioTable[k];
                b.targetPan[k] = panTable[k];
            }
            // A head whose delay changes by r per sample plays at speed 1 - r, so raising the
            // pitch needs a shrinking delay: +100 cents is a speed of 1.0595 and a rate of
            // -0.0595.
            b.rate[k] = 1.0f - std::exp2 (b.pitchCents[k] / 1200.0f);
        }
        // After a style without the shifter the smoothed values are stale, so jump to the targets
        // rather than glide across.
        if (snap)
        {
            for (int k = 0; k < numVoices; ++k)
            {
                smoothDelayMs[k] = b.targetDelayMs[k];
                smoothPan[k] = b.targetPan[k];
            }
            snap = false;
        }
    }
    else
        snap = true;

    b.alpha = (float) onePoleCoefficient (0.03, sr);
    b.spliceStep = (float) (1.0 / (0.015 * sr));
}

// One sample of voice k's pitch shifter: its offset drifts at the voice's rate; once it leaves
// the window a second head takes over half a window away, at the best-matching position near
// there, and the two are crossfaded over 15 ms. Returns the sample and, in readDelay, the new
// head's delay (samples).
float Doubler::shifterRead (int k, const BlockSetup& b, float baseDelay, float& readDelay)
{
    const float maxDelay = b.maxDelay;
    // Sized so that an offset of half a window still leaves about 1 ms of delay: a 10 ms base
    // gives 18 ms, hence offsets within 9 ms. From a 13 ms base upwards it stays at 24 ms.
    const float window = juce::jlimit (2.0f * b.ms, 24.0f * b.ms, 2.0f * (baseDelay - b.ms));
    shiftOffset[k] += b.rate[k];

    // Only one old head is kept, so a new splice has to wait until the running crossfade has
    // ended.
    if (spliceFade[k] >= 1.0f && std::abs (shiftOffset[k]) > 0.5f * window)
    {
        const float offset = shiftOffset[k];
        oldHeadOffset[k] = offset;
        // Step by one whole window to the opposite side, keeping the overshoot: with an 18 ms
        // window, +9.01 ms becomes -8.99 ms.
        const float nominal = offset >= 0.0f ? offset - window : offset + window;
        int radius = (int) (window / 4.0f);
        if (radius < 3)
            radius = 2;
        const int oldPos = (int) (baseDelay + offset);
        const int newPos = (int) (baseDelay + nominal);
        const int limit = mainLine.size - 12;
        float best = -2.0f;
        float chosen = nominal;
        // The match reads from 96 samples before a position to 94 after it, hence the margins.
        // Where the old head lacks that room the search is skipped, best stays at -2 and the
        // splice goes to nominal with the equal-power fade.
        if (oldPos >= 98 && oldPos + 96 <= limit)
        {
            for (int l = -radius; l <= radius; l += 2)
            {
                const int c = newPos + l;
                if (c <= 97 || c + 96 > limit)
                    continue;
                float ab = 0.0f, aa = 0.0f, bb = 0.0f;
                for (int i = 0; i < 96; ++i)
                {
                    const float a = sampleAt (mainLine, oldPos - 96 + 2 * i);
                    const float v = sampleAt (mainLine, c - 96 + 2 * i);
                    ab += a * v;
                    aa += a * a;
                    bb += v * v;
                }
                // Normalised correlation, from -1 to 1, so loudness does not sway the choice; the
                // small terms keep silence from dividing by zero.
                const float corr = ab / std::sqrt ((1e-12f + aa) * (1e-12f + bb));
                if (corr > best)
                {
                    best = corr;
                    chosen = nominal + (float) l;
                }
            }
        }
        shiftOffset[k] = chosen;
        spliceSmooth[k] = best > 0.6f;
        spliceFade[k] = 0.0f;
    }

    const float newDelay = clampDelay (baseDelay + shiftOffset[k], maxDelay);
    const float yNew = mainLine.read (newDelay);
    float y = yNew;
    const float f = spliceFade[k];
    if (f < 1.0f)
    {
        // The old head keeps drifting at the same rate, so its pitch holds while it fades out.
        oldHeadOffset[k] += b.rate[k];
        const float yOld = mainLine.read (clampDelay (baseDelay + oldHeadOffset[k], maxDelay));
        // Matching heads add in phase and need gains that sum to 1 (0.5 and 0.5 halfway);
        // unrelated ones need squared gains that sum to 1 (0.707 and 0.707), or the level would
        // dip.
        if (spliceSmooth[k])
            y = yOld + (yNew - yOld) * (3.0f - 2.0f * f) * f * f;
        else
            y = yNew * std::sin (f * pi * 0.5f) + yOld * std::cos (f * pi * 0.5f);
        spliceFade[k] = juce::jmin (1.0f, f + b.spliceStep);
    }
    readDelay = newDelay;
    return y;
}

bool Doubler::signalStateIsFinite() const noexcept
{
    // NaN or infinity in one term survives the addition, so a single test at the end covers them
    // all.
    float sum = lowCut.ic1eq[0] + lowCut.ic2eq[0];
    for (float z : toneState)
        sum += z;
    return std::isfinite (sum);
}

void Doubler::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n <= 0 || channels <= 0 || mainLine.size == 0)
        return;

    BlockSetup b;
    setUpBlock (b);

    float* left = block.getWritePointer (0);
    float* right = channels > 1 ? block.getWritePointer (1) : nullptr;
    bool voiceRan[numVoices] {};
    const float h = b.humanize;
    const bool wide = b.style == wideStyle;
    const bool chorus = b.style == chorusStyle;
    const bool custom = b.style == customStyle;

    for (int j = 0; j < n; ++j)
    {
        const float xL = left[j];
        const float xR = right != nullptr ? right[j] : xL;
        const float x = (xL + xR) * 0.5f;

        // Written before the voices run, so the line already holds the current sample when they
        // read it. Only the wet path is low-cut; the dry signal keeps its bass.
        mainLine.write (lowCut.processSample (0, x));
        const float W = widthRamp.advance();

        if (b.fading)
        {
            if (styleFade < b.fadeTarget)
                styleFade = juce::jmin (b.fadeTarget, styleFade + b.fadeStep);
            else if (styleFade > b.fadeTarget)
                styleFade = juce::jmax (b.fadeTarget, styleFade - b.fadeStep);
        }

        const bool publishVoices = readoutCount == 0;
        float sL = 0.0f, sR = 0.0f;
        for (int k = 0; k < numVoices; ++k)
        {
            // Advanced even for a skipped voice, or its ramp could never bring it back.
            const float H = levelRamp[k].advance();
            if (H < 0.0001f)
                continue;   // silent voices cost nothing and keep their state and readouts
            voiceRan[k] = true;

            const float rA = driftSource[k].step();
            const float baseMs = b.delayMs * delayRatioTable[k] + 4.0f * h * rA;
            float y, readDelay, pan;
            if (! b.shifter)
            {
                const float rB = wobbleSource[k].step();
                lfoPhase[k] += lfoIncrement[k];
                if (lfoPhase[k] >= 1.0f)
                    lfoPhase[k] -= 1.0f;
                const float s = std::sin (twoPi * lfoPhase[k]);
                float D;
                // The chorus sweep is one-sided: a swing of -1..1 is mapped to 0..1, so the delay
                // only lengthens from baseMs, by up to 3.8 ms at 12 cents of detune.
                if (chorus)
                    D = juce::jmax (2.0f, (((0.8f * s + 0.2f * rB) * 0.5f + 0.5f) * (0.15f * b.detuneCents + 2.0f) + baseMs) * b.ms);
                else
                    D = ((1.0f + 0.75f * rB + 0.25f * spreadTable[k] * s) * b.depthMs[k] + baseMs) * b.ms;
                readDelay = clampDelay (D, b.maxDelay);
                y = mainLine.read (readDelay);
                pan = panTable[k];
            }
            else
            {
                smoothDelayMs[k] += (b.targetDelayMs[k] - smoothDelayMs[k]) * b.alpha;
                smoothPan[k] += (b.targetPan[k] - smoothPan[k]) * b.alpha;
                const float driftMs = custom ? 1.5f * h * h * rA : 4.0f * h * rA;
                y = shifterRead (k, b, (smoothDelayMs[k] + driftMs) * b.ms, readDelay);
                pan = smoothPan[k];
            }

            // Two all-passes of opposite sign smear the voice's phase but leave the level of its
            // spectrum alone. Each needs a delay line of its own, since allpass() advances the one
            // it is given.
            const float a = allpass (allpassLines[2 * k], allpassDelayA[k], allpassGain[k], y, 1.0f);
            const float a2 = allpass (allpassLines[2 * k + 1], allpassDelayB[k], allpassGain[k], a, -1.0f);
            toneState[k] = a2 + (toneState[k] - a2) * b.toneCoef[k];

            const float rC = levelSource[k].step();
            float amp = toneState[k] * (1.0f + 0.16f * h * rC) * H;
            if (wide)
                amp *= 0.9f;
            const float w = wide ? (W > 0.5f ? W : 0.5f) : W;
            // The limit keeps both square roots real. The squared gains add up to 1, so panning
            // does not change the power (0.707 each at the centre).
            const float P = juce::jlimit (-1.0f, 1.0f, pan * w);
            sL += amp * std::sqrt ((1.0f - P) * 0.5f);
            sR += amp * std::sqrt ((1.0f + P) * 0.5f);

            if (publishVoices)
            {
                voiceDelayMs[k].store (readDelay / b.ms, std::memory_order_relaxed);
                voiceLevel[k].store (H, std::memory_order_relaxed);
                // The first read after a reset has no previous one to glide from (0 = none).
                const float glide = previousDelay[k] > 0.0f ? (previousDelay[k] - readDelay) * centsPerLogStep : 0.0f;
                // With the shifter, readDelay jumps at each splice and a measured glide would
                // spike, so the set pitch is shown instead.
                voicePitchCents[k].store (b.shifter ? b.pitchCents[k] : glide, std::memory_order_relaxed);
            }
            previousDelay[k] = readDelay;
        }

        const float wetGain = 0.85f * b.norm;
        sL *= wetGain;
        sR *= wetGain;
        if (b.fading)
        {
            const float F = styleFade;
            const float fade = (3.0f - 2.0f * F) * F * F;
            sL *= fade;
            sR *= fade;
        }

        // A mono fold leaves only mid, where the copies comb against the dry signal, so at full
        // Mono Safe mid drops to 0.25 and side rises to 1.45.
        const float M = monoSafeRamp.advance();
        const float mid = (sL + sR) * 0.5f * (1.0f - 0.75f * M);
        const float side = (sL - sR) * 0.5f * (1.0f + 0.45f * M);
        const float yL = 2.0f * softClip ((mid + side) * 0.5f);
        const float yR = 2.0f * softClip ((mid - side) * 0.5f);

        const float X = mixRamp.advance();
        // Not a crossfade: at full mix 75 % of the dry signal remains beneath the doubles.
        float outL = xL * (1.0f - 0.25f * X) + X * yL;
        float outR = xR * (1.0f - 0.25f * X) + X * yR;

        const float C = monoCheckRamp.advance();
        if (C > 0.0f)
        {
            const float m = (outL + outR) * 0.5f;
            if (C >= 1.0f)
                outL = outR = m;   // exactly equal once the check has faded in
            else
            {
                outL += C * (m - outL);
                outR += C * (m - outR);
            }
        }

        if (right != nullptr)
        {
            left[j] = outL;
            right[j] = outR;
        }
        else
            left[j] = (outL + outR) * 0.5f;

        const double dL = outL, dR = outR;
        const double sideOut = (dL - dR) * 0.5, midOut = (dL + dR) * 0.5;
        sumSide += sideOut * sideOut;
        sumMid += midOut * midOut;
        sumLR += dL * dR;
        sumLL += dL * dL;
        sumRR += dR * dR;
        sumMono += midOut * midOut;
        sumIn += (double) x * x;
        readoutCount = (readoutCount + 1) & 255;
        // The count carries over between blocks, so the meters refresh every 4096 samples (85 ms
        // at 48 kHz) whatever the block size.
        if (++meterCount >= 4096)
        {
            widthReadout.store ((float) std::sqrt (sumSide / (sumMid + 1e-12)), std::memory_order_relaxed);
            const double ll = sumLL * sumRR;
            correlationReadout.store (ll <= 1e-18 ? 1.0f : (float) (sumLR / std::sqrt (ll)), std::memory_order_relaxed);
            monoReadoutDb.store (sumIn > 1e-12 ? (float) (10.0 * std::log10 ((sumMono + 1e-20) / sumIn)) : 0.0f,
                                 std::memory_order_relaxed);
            sumSide = sumMid = sumLR = sumLL = sumRR = sumMono = sumIn = 0.0;
            meterCount = 0;
        }
    }

    // The counts stop at the line size, when the whole line has been written; a voice skipped
    // throughout wrote nothing to its all-passes.
    mainWritten = juce::jmin (mainLine.size, mainWritten + n);
    for (int k = 0; k < numVoices; ++k)
        if (voiceRan[k])
            for (int i : { 2 * k, 2 * k + 1 })
                allpassWritten[i] = juce::jmin (allpassLines[i].size, allpassWritten[i] + n);

    // Non-finite input would leave the low-cut and tone states (and the all-pass loops) stuck at
    // NaN, silencing the wet part for good; start again from silence instead.
    if (! signalStateIsFinite())
        reset();
}

} // namespace vh
