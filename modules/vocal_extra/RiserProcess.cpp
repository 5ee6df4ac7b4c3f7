/*
 * Runs the effect's audio path in chunks of at most the prepared size. The rise curve is computed
 * first; noise, sweep and drive use it as it is, then it is delayed by the latency so that phaser,
 * sends, echo, hall and mix line up with the audio leaving the oversampler. The sends carry the
 * phaser's output, and their returns are mixed back in before the level match scales the result.
 * Filter, ring, phase and gain states carry over from chunk to chunk, so chunks have to arrive in
 * stream order.
 */
#include "modules/vocal_extra/Riser.h"
#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double twoPi = 6.283185307179586476925;

    // log (cosh x), without overflow for large |x|: the drive's antiderivative.
    inline double logCosh (double x) noexcept
    {
        // cosh x equals e^|x| * (1 + e^(-2|x|)) / 2, and the log of that product is the sum below.
        // At 0 it gives ln 2 + 0 - ln 2 = 0.
        const double a = std::abs (x);
        return std::log1p (std::exp (-2.0 * a)) + a - ln2;
    }

    // Replaces non-finite samples by silence; true when there were any.
    bool zeroNonFinite (float* x, int n) noexcept
    {
        bool found = false;
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                found = true;
            }
        return found;
    }

    // Relies on IEEE rules, where infinity or NaN times 0 is NaN and NaN == 0 is false. A build
    // told to assume finite maths could drop the test.
    bool allFinite (const float* x, int n) noexcept
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += x[i] * 0.0f;   // stays 0 unless a sample is infinite or NaN
        return sum == 0.0f;
    }

    // Six first-order all-passes in series; returns the last output.
    inline float allPassChain (float* state, float u, float a) noexcept
    {
        for (int s = 0; s < 6; ++s)
        {
            // With a = 0 a stage is a plain one-sample delay. The size of a has to stay below 1,
            // or the state would grow without limit.
            const float next = u - a * state[s];
            u = a * next + state[s];
            state[s] = next;
        }
        return u;
    }
}

void Riser::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int channels = std::min (block.getNumChannels(), 2);
    const int total = block.getNumSamples();
    if (channels < 1 || total < 1 || preparedBlock < 1)
        return;

    // The processor never hands over more than it prepared for; a longer block is split.
    for (int start = 0; start < total; start += preparedBlock)
    {
        const int n = std::min (preparedBlock, total - start);
        float* left = block.getWritePointer (0, start);
        float* right = channels > 1 ? block.getWritePointer (1, start) : nullptr;
        processChunk (left, right, channels, n, context);
    }
}

void Riser::processChunk (float* left, float* right, int channels, int n, const ProcessContext& context) noexcept
{
    // Non-finite input would stay in the sweep, phaser, drive and oversampler states for good.
    zeroNonFinite (left, n);
    if (right != nullptr)
        zeroNonFinite (right, n);

    const float curve = curveParam.get() * 0.01f;
    const float filter = filterParam.get() * 0.01f;
    const float spaceAmount = spaceParam.get() * 0.01f;
    const float echoAmount = echoParam.get() * 0.01f;
    const float phaserAmount = phaserParam.get() * 0.01f;
    const float driveAmount = driveParam.get() * 0.01f;
    const float widthAmount = widthParam.get() * 0.01f;
    const float noiseAmount = noiseParam.get() * 0.01f;

    // Target, ramp, idle
    const float target = riseTarget (context);
    riseRamp.setTarget (target);
    // A target of 0 is not enough: the ramp may still be falling, and sweep and noise have to
    // follow it down. The test comes after setTarget so that a ramp started by this chunk counts.
    const bool idle = target <= 0.0f && riseRamp.remaining == 0 && riseRamp.current <= 0.0f;

    // Rise law, sweep and noise at the base rate
    float* rise = riseCurve.data();
    if (idle)
        std::fill (rise, rise + n, 0.0f);
    else
    {
        const float exponent = 2.0f * curve + 1.0f;
        for (int i = 0; i < n; ++i)
        {
            const float ramp = riseRamp.advance();
            const float w = std::pow (std::min (std::max (ramp, 0.0f), 1.0f), exponent);
            rise[i] = w;

            // The count runs on through idle chunks, so retunes stay on one 16-sample grid
            // whatever the block size.
            if (((sampleCounter + (juce::uint32) i) & 15u) == 0)
            {
                // With Filter at 100 the cutoff is 10 Hz at rest, about 173 Hz at a rise of 0.5
                // and 3000 Hz at 1, while Q goes from 0.7 to 2.3.
                cutoffHz = 10.0f * std::pow (300.0f, filter * w);
                resonanceQ = 0.7f + 1.6f * w * filter;
                designSweep (cutoffHz, resonanceQ);
            }

            float noiseSample = 0.0f;
            if (noiseAmount > 0.0f)
            {
                noiseState = xorshift32 (noiseState);
                // One noise value feeds both channels ahead of the sweep, so the noise sits in the
                // centre and is high-passed with the signal.
                noiseSample = randomBipolar (noiseState) * 0.1f * w * w * noiseAmount;
            }
            left[i] = sweep[0].processSample (0, left[i] + noiseSample);
            if (right != nullptr)
                right[i] = sweep[1].processSample (1, right[i] + noiseSample);
        }
    }
    sampleCounter += (juce::uint32) n;

    // Up, drive, alignment, down
    {
        float* pointers[2] = { left, right };
        juce::dsp::AudioBlock<float> base (pointers, (size_t) channels, (size_t) n);
        auto up = oversampler->processSamplesUp (base);
        if (driveAmount > 0.0f && ! idle)
            runDrive (up, driveAmount);
        // One step here is a sixteenth of a base sample: a latency ending in 0.25 becomes whole
        // with 12 steps. Idle chunks take this path too, or the latency would change.
        if (alignDelay > 0)
            delayOversampled (up);
        oversampler->processSamplesDown (base);
        if (dcGain != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, dcGain, n);
            if (right != nullptr)
                juce::FloatVectorOperations::multiply (right, dcGain, n);
        }
    }

    // The rise values, delayed to line up with the audio
    float wmax = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // The drive reads the undelayed curve, so this in-place delay has to come after it.
        // Storing before reading lets a latency of 0 return the current value. The mask handles
        // the wrap: write 2, latency 5 and mask 63 read slot 61.
        riseRing[(size_t) (riseWrite & (juce::uint32) riseMask)] = rise[i];
        rise[i] = riseRing[(size_t) ((riseWrite - (juce::uint32) latencySamples) & (juce::uint32) riseMask)];
        ++riseWrite;
        wmax = std::max (wmax, rise[i]);
    }

    // Idle: only the pass through the oversampler
    if (idle && wmax <= 0.0f && tailLevel < 1.0e-6f)
    {
        shownRise.store (0.0f);
        shownCutoffHz.store (10.0f);
        shownDecaySeconds.store (0.0f);
        shownFeedback.store (0.0f);
        // Runs in idle chunks too, so the meter keeps hearing the signal and the gain keeps
        // gliding.
        levelMatch (left, right, channels, n);
        return;
    }

    // Phaser and sends
    float* eL = echoSend.getWritePointer (0);
    float* eR = echoSend.getWritePointer (1);
    float* sL = spaceSend.getWritePointer (0);
    float* sR = spaceSend.getWritePointer (1);
    const float rate = (float) sampleRate;
    const float maxFc = 0.45f * rate;
    const float pi = juce::MathConstants<float>::pi;
    for (int i = 0; i < n; ++i)
    {
        const float w = rise[i];
        phaserPhase += (0.15f + 2.2f * w) / rate;
        if (phaserPhase >= 1.0f)
            phaserPhase -= 1.0f;
        // The centre swings between 250 and 2500 Hz and passes 791 Hz at phase 0. The cap keeps
        // the tangent's argument below pi / 2, where it has its pole.
        const float fc = std::min (maxFc, 250.0f * std::pow (10.0f, 0.5f + 0.5f * (float) std::sin (twoPi * phaserPhase)));
        const float t = std::tan (pi * fc / rate);
        const float a = (t - 1.0f) / (t + 1.0f);
        // At most 0.5, an equal mix of dry and phased signal. The chains run even at depth 0, so
        // their states are current when the phaser fades in.
        const float depth = 0.5f * w * phaserAmount;

        const float xL = left[i];
        const float xR = right != nullptr ? right[i] : xL;
        const float yL = allPassChain (phaserLeft, xL + 0.45f * phaserFeedbackLeft, a);
        phaserFeedbackLeft = yL;
        const float yR = allPassChain (phaserRight, xR + 0.45f * phaserFeedbackRight, a);
        phaserFeedbackRight = yR;
        const float pL = xL + (yL - xL) * depth;
        const float pR = xR + (yR - xR) * depth;

        eL[i] = echoAmount * w * pL;
        eR[i] = echoAmount * w * pR;
        sL[i] = spaceAmount * w * pL;
        sR[i] = spaceAmount * w * pR;
        left[i] = pL;
        if (right != nullptr)
            right[i] = pR;
        else
            monoRight[(size_t) i] = pR;
    }

    // Echo and hall
    const float wEnd = rise[n - 1];
    const auto echoSettings = echoParams (context.bpm, wEnd, echoAmount);
    echo.process (eL, eR, echoReturn.getWritePointer (0), echoReturn.getWritePointer (1), n, echoSettings);
    const auto spaceSettings = spaceParams (wEnd, spaceAmount);
    space.process (sL, sR, spaceReturn.getWritePointer (0), spaceReturn.getWritePointer (1), n, spaceSettings);

    // Mix and width
    const float* rEL = echoReturn.getReadPointer (0);
    const float* rER = echoReturn.getReadPointer (1);
    const float* rSL = spaceReturn.getReadPointer (0);
    const float* rSR = spaceReturn.getReadPointer (1);
    const float* pRight = right != nullptr ? right : monoRight.data();
    // With rise and Width at 1, L = 1 and R = 0 give mid 0.5, side 0.95 and g 0.8, so the outputs
    // are 1.16 and -0.36. Mono takes the mid alone, which folds in the right returns and leaves
    // Width without effect.
    const float sideGain = 1.0f + 0.9f * wEnd * widthAmount;
    const float g = 1.0f / (1.0f + 0.25f * wEnd);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float L = left[i] + 0.8f * rEL[i] + 1.2f * rSL[i];
        const float R = pRight[i] + 0.8f * rER[i] + 1.2f * rSR[i];
        peak = std::max (peak, std::max (std::abs (rEL[i] + rSL[i]), std::abs (rER[i] + rSR[i])));
        const float mid = (L + R) * 0.5f;
        if (right != nullptr)
        {
            const float side = (L - R) * 0.5f * sideGain;
            left[i] = (mid + side) * g;
            right[i] = (mid - side) * g;
        }
        else
            left[i] = mid * g;
    }
    // Drops by a tenth per chunk once the returns fall silent. From 1.0 it takes 132 chunks to get
    // below 1e-6, so a short gap between echoes does not end the processing.
    tailLevel = std::max (0.9f * tailLevel, peak);

    // What the panel shows
    shownRise.store (wEnd);
    shownCutoffHz.store (cutoffHz);
    shownDecaySeconds.store (spaceAmount * wEnd > 0.001f ? spaceSettings.decaySeconds : 0.0f);
    shownFeedback.store (echoAmount * wEnd > 0.001f ? echoSettings.feedback : 0.0f);

    // Level match
    levelMatch (left, right, channels, n);

    // A huge finite input can still overflow a state: start those states afresh.
    if (! allFinite (left, n) || (right != nullptr && ! allFinite (right, n)))
    {
        clearAfterNonFinite();
        // The whole chunk goes silent, since samples after the overflow came from the same spoilt
        // states.
        std::fill (left, left + n, 0.0f);
        if (right != nullptr)
            std::fill (right, right + n, 0.0f);
    }
}

void Riser::runDrive (juce::dsp::AudioBlock<float> up, float amount) noexcept
{
    const int samples = (int) up.getNumSamples();
    for (int c = 0; c < (int) up.getNumChannels(); ++c)
    {
        float* x = up.getChannelPointer ((size_t) c);
        double uPrev = driveState[c][0], fPrev = driveState[c][1];
        for (int k = 0; k < samples; ++k)
        {
            // Sixteen oversampled samples share one rise value, so k = 35 reads value 2. The shift
            // has to match the oversampling factor.
            const float w = riseCurve[(size_t) (k >> 4)];
            const double in = (double) x[k];
            if (w <= 0.0f)
            {
                // Keeps the pair in step at gain 1, so the next driven sample has a real
                // predecessor; fPrev must stay logCosh (uPrev).
                uPrev = in;
                fPrev = logCosh (in);
                continue;
            }
            const double gain = 1.0 + 7.0 * (double) w * (double) amount;
            const double u = gain * in;
            const double f = logCosh (u);
            // The quotient is the mean of tanh between two successive inputs, which aliases less
            // than tanh of the sample itself. For nearly equal inputs it would approach 0 / 0, so
            // tanh of their midpoint stands in.
            const double y = std::abs (u - uPrev) > 1.0e-6 ? (f - fPrev) / (u - uPrev) : std::tanh (0.5 * (u + uPrev));
            uPrev = u;
            fPrev = f;
            // The divisor offsets part of the gain: 1 at gain 1, and 4.15 at the full gain of 8.
            // The product of rise and amount also sets the dry/wet mix.
            x[k] = (float) (in + (y / (0.45 * gain + 0.55) - in) * (double) w * (double) amount);
        }
        driveState[c][0] = uPrev;
        driveState[c][1] = fPrev;
    }
}

void Riser::delayOversampled (juce::dsp::AudioBlock<float> up) noexcept
{
    const int samples = (int) up.getNumSamples();
    const auto mask = (juce::uint32) alignMask;
    const auto delay = (juce::uint32) alignDelay;
    // Both channels start at the same slot, so the shared position moves once, after the loop.
    const juce::uint32 start = alignWrite;
    for (int c = 0; c < (int) up.getNumChannels(); ++c)
    {
        float* x = up.getChannelPointer ((size_t) c);
        float* ring = alignRing.data() + (size_t) c * (size_t) alignSize;
        juce::uint32 write = start;
        for (int k = 0; k < samples; ++k, ++write)
        {
            ring[write & mask] = x[k];
            x[k] = ring[(write - delay) & mask];
        }
    }
    alignWrite = start + (juce::uint32) samples;
}

void Riser::levelMatch (float* left, float* right, int channels, int n) noexcept
{
    if (loudnessReference == nullptr)
        return;
    auto& reference = *loudnessReference;
    constexpr int frame = LoudnessCurve::frameSize;
    for (int o = 0; o < n; o += frame)
    {
        const int length = std::min (frame, n - o);
        // Measures the sub-block before the gain below is applied, so the correction does not feed
        // back into its own measurement.
        meter.process (left + o, right != nullptr ? right + o : nullptr, channels, length);
        const float shortTerm = meter.shortTermLufs.load (std::memory_order_relaxed);

        if (reference.generation != referenceSerial)
        {
            referenceSerial = reference.generation;
            referenceAge = 0;
        }
        else
            referenceAge = std::min (referenceAge + length, 1 << 30);
        const bool fresh = referenceAge <= 8192;

        // The reference's loudness where this sub-block sits in its staged block, else its ring.
        float referenceLufs = LoudnessMeter::floorLufs;
        const auto frameIndex = (size_t) (o / frame);
        if (o < reference.position && frameIndex < reference.loudness1s.size() && frameIndex < reference.loudness3s.size())
            referenceLufs = reference.loudness3s[frameIndex];
        else if (reference.meter.historyCount > 0)
            referenceLufs = reference.meter.windowLufs (LoudnessMeter::historySize);

        // Once 8192 samples pass without a new generation, the target returns to 0 dB. With a
        // fresh reference but either side too quiet, the last target holds, so a pause does not
        // swing the gain. A reference of -18 against -15 here gives -3 dB; a difference of 12 is
        // cut to 6.
        if (! fresh)
            levelTargetDb = 0.0f;
        else if (referenceLufs > -50.0f && shortTerm > -70.0f)
            levelTargetDb = std::min (std::max (referenceLufs - shortTerm, -6.0f), 6.0f);

        for (int i = o; i < o + length; ++i)
        {
            levelGainDb += (levelTargetDb - levelGainDb) * levelCoef;
            const float gain = std::pow (10.0f, levelGainDb * 0.05f);
            left[i] *= gain;
            if (right != nullptr)
                right[i] *= gain;
        }
    }
}

} // namespace vh
