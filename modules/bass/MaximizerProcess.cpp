/*
 * Runs the audio path. Each block first turns the parameters into ramp targets, envelope timing
 * and a shaping law; each sample then passes through gain, low band, shaper and peak detector, and
 * the gain computers' reduction is applied to a delayed copy of the shaped signal. The gain rings
 * and the output delay share one write position, which keeps the reduction lined up with its peak.
 * The envelope also feeds back, as the previous sample's value sets the detector margin for the
 * next. Meters read the limited signal before monitor gain and dither.
 */
#include "modules/bass/Maximizer.h"
#include "dsp/SampleGuard.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// A time of zero or less gives 1, with which an envelope reaches its target in a single sample.
float coefficientFor (double ms, double rate) noexcept
{
    return ms <= 0.0 ? 1.0f : (float) onePoleCoefficient (ms * 0.001, rate);
}

float dbOf (float linear) noexcept { return 20.0f * std::log10 (std::max (1.0e-10f, linear)); }

// 10^(db / 20).
float gainOf (float db) noexcept { return std::exp (db * 0.11512925f); }

// A sample from an earlier module that is no number enters as silence, so that it cannot poison
// the filters, envelopes and meters until the next reset.
} // namespace

void Maximizer::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    // Taken before the loop, so the whole block counts towards the new measurement.
    takeResetRequest();

    const int styleIndex = maximizerStyleIndex (style.get());
    const auto& row = maximizerStyles[styleIndex];
    const bool warm = styleIndex == maximizerStyle::warm;
    const bool truePeak = tp.isOn();

    const Staging staging = stageGains();
    // The margins lower the ceiling that the limiter works to. With a ceiling of -1 dB, no style
    // margin and True Peak on, the target is -1.05 dB, a gain of about 0.886.
    ceilingRamp.setTarget (
        std::pow (10.0f, (ceiling.get() - row.extraCeilingMarginDb - (truePeak ? 0.05f : 0.0f)) / 20.0f));

    // Look-ahead and release.
    LookaheadGain::Timing timing;
    {
        // The range is checked in double before the cast to int. Look-ahead and delay add up to
        // maxLook, so changing the look-ahead leaves the latency alone: 1.5 ms at 48 kHz with a
        // factor of 1 gives 72 and 169, together 241.
        const double l = std::round ((double) row.lookFactor * look.get() * 0.001 * sampleRate);
        timing.lookahead = l < 1.0 ? 1 : (l > (double) maxLook ? maxLook : (int) l);
        timing.delay = maxLook - timing.lookahead;
        const double r = (double) row.releaseFactor * release.get();
        timing.autoRelease = autoRelease.isOn();
        // Auto Release halves the fast release and leaves sustained reduction to the slow
        // envelope. With r = 80 ms and a factor of 1, the fast time is 40 ms and the slow fall 150
        // + 480 = 630 ms. Without it holdSamples stays 0 and the release starts at once.
        timing.release = coefficientFor (timing.autoRelease ? 0.5 * r : r, sampleRate);
        if (timing.autoRelease)
        {
            const double factor = row.autoReleaseFactor;
            timing.slowRise = coefficientFor (250.0 * factor, sampleRate);
            timing.slowFall = coefficientFor (std::min (2500.0, 150.0 + 6.0 * r * factor), sampleRate);
            timing.holdSamples = (int) std::floor (row.holdMs * 0.001 * sampleRate);
        }
    }
    const float linkFraction = std::clamp (link.get() * 0.01f, 0.0f, 1.0f);

    MaximizerShaper::Law law;
    law.saturationMix = row.saturationMix;
    law.warm = warm;
    law.clipper = row.hasClipper();
    if (law.clipper)
    {
        law.clipFactor = std::pow (10.0, row.clipLevelDb / 20.0);
        // The knee width is the part of the clip level that lies above the knee start: a start 3
        // dB below gives 1 - 0.708 = 0.292. The lower limit keeps the width positive even if the
        // start is not below the clip level.
        law.knee.setWidth (std::clamp (1.0 - std::pow (10.0, (row.kneeStartDb - row.clipLevelDb) / 20.0), 0.02, 0.9));
    }

    ditherStage.setMode (MaximizerDither::modeOf (dither.get()));

    const int channels = std::min (block.getNumChannels(), 2);
    float* data[2] = { channels > 0 ? block.getWritePointer (0) : nullptr,
                       channels > 1 ? block.getWritePointer (1) : nullptr };

    float blockReduction = 0.0f;
    float blockTruePeak = 0.0f;
    // Start values that no real ceiling or detector level takes, so the first sample computes both
    // conversions; later ones repeat them only while a value moves.
    float lastCeiling = -1.0f, ceilingDb = 0.0f;
    float lastDetectorDb = 1.0e30f, detectorLevel = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        const float gi = gainRamp.advance();
        const float c = ceilingRamp.advance();
        const float gm = monitorRamp.advance();
        if (c != lastCeiling)
        {
            lastCeiling = c;
            ceilingDb = dbOf (c);
        }

        if (channels == 0)
        {
            // No audio to touch: the counters and the meters still run, on silence.
            if (staging.autoTarget && inputMeter.feed (0.0f, 0.0f))
                updateLoudness (inputMeter);
            if (outputMeter.feed (0.0f, 0.0f))
                updateLoudness (outputMeter);
            if (staging.adapting)
                stepAutoTarget (0.0f, 0.0f, false, staging.target);
            if (++historyCounter >= historyPeriod)
                pushHistory();
            continue;
        }

        // The detector's ceiling: with True Peak, a margin that grows with the current reduction.
        float margin = 0.0f;
        if (truePeak)
        {
            // step has not run yet for this sample, so this is the envelope of the one before.
            // Both channels use the larger one and so share a detector level; 10 dB of reduction
            // adds 0.14 dB to the base margin.
            const float envelope = channels == 2 ? std::max (gainComputer[0].envelope, gainComputer[1].envelope)
                                                 : gainComputer[0].envelope;
            margin = std::min (0.5f, row.truePeakBaseMarginDb + 0.014f * envelope);
        }
        const float detectorDb = ceilingDb - margin;
        if (detectorDb != lastDetectorDb)
        {
            lastDetectorDb = detectorDb;
            detectorLevel = gainOf (detectorDb);
        }

        if (staging.autoTarget)
        {
            // Measured before the gain, so Auto Target's own changes do not alter its input
            // reading. It must also come before the loop below overwrites the buffer.
            const float inL = finiteOrZero (data[0][i]);
            const bool full = channels == 2 ? inputMeter.feed (inL, finiteOrZero (data[1][i])) : inputMeter.feedMono (inL);
            if (full)
                updateLoudness (inputMeter);
        }

        shaper.beginSample (law);
        float shaped[2] = { 0.0f, 0.0f };
        for (int ch = 0; ch < channels; ++ch)
        {
            float x = finiteOrZero (data[ch][i]) * gi;

            x = lowBand.process (ch, x, warm, ceilingDb);
            periodInputPeak = std::max (periodInputPeak, std::abs (x));
            shaped[ch] = shaper.process (ch, x, law, c);
        }
        shaper.endSample();

        float peaks[2];
        detector.detect (shaped[0], channels == 2 ? shaped[1] : shaped[0], truePeak, peaks[0], peaks[1]);

        // The reduction each channel asks for, as a gain: 10^((dd - 20 log10 p) / 20) = dl / p. Linked,
        // each moves that fraction of the way (in dB) towards the lower of the two.
        float required[2] = { 1.0f, 1.0f };
        for (int ch = 0; ch < channels; ++ch)
            required[ch] = peaks[ch] > detectorLevel ? detectorLevel / peaks[ch] : 1.0f;
        // With gains of 0.5 and 1 and a link of 50 %, the second becomes 1 * 0.5^0.5 = 0.707,
        // about 3 of the 6 dB. The lower channel has a ratio of 1 and stays put.
        if (channels == 2 && linkFraction > 0.0f && required[0] != required[1])
        {
            const float lower = std::min (required[0], required[1]);
            for (auto& r : required)
                r = linkFraction >= 1.0f ? lower : r * std::pow (lower / r, linkFraction);
        }

        const std::uint32_t w = writeCounter++;
        float limited[2] = { 0.0f, 0.0f };
        for (int ch = 0; ch < channels; ++ch)
        {
            const float reduction = gainComputer[ch].step (required[ch], w, timing);
            blockReduction = std::max (blockReduction, reduction);
            periodReduction = std::max (periodReduction, reduction);

            auto& ring = outputDelay[ch];
            ring[w & (std::uint32_t) outputMask] = shaped[ch];
            // The detector's estimate lags the shaped signal by 64 samples and the gain fall is
            // complete maxLook - 1 samples after a requirement, so the audio waits 64 + maxLook -
            // 1. Changing this offset alone would move the gain off its peak.
            const float delayed = ring[(w - (std::uint32_t) (maxLook + 63)) & (std::uint32_t) outputMask];
            const float g = reduction > 0.0f ? gainOf (-reduction) : 1.0f;
            // The gain was derived from an earlier, delayed ceiling value, so while the ceiling
            // glides down it can be too high for the current one; the clamp holds the samples to
            // c.
            limited[ch] = std::clamp (g * delayed, -c, c);
            periodOutputPeak = std::max (periodOutputPeak, std::abs (limited[ch]));
            data[ch][i] = ditherStage.process (ch, limited[ch] * gm);
        }

        const float right = channels == 2 ? limited[1] : limited[0];
        blockTruePeak = std::max (blockTruePeak, detector.meterPeak (limited[0], right));
        const bool full = channels == 2 ? outputMeter.feed (limited[0], limited[1]) : outputMeter.feedMono (limited[0]);
        if (full)
            updateLoudness (outputMeter);
        if (staging.adapting)
            stepAutoTarget (limited[0], right, channels == 1, staging.target);

        if (++historyCounter >= historyPeriod)
            pushHistory();
    }

    meterValue.store (blockReduction);
    // Load, compare and store are separate steps, so a reset written by the panel in between would
    // be lost. That is why the panel only sets resetRequested and this thread does the clearing.
    if (n > 0 && channels > 0)
        truePeakHold.store (std::max (truePeakHold.load(), dbOf (blockTruePeak)));
}

} // namespace vh
