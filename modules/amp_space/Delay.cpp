/*
 * Declares the echo's parameters, runs the echo engine and adds ducking and the dry/wet mix. For
 * each block, process() takes one parameter snapshot, then works in chunks that fit the wet
 * buffer: repair the input, let the engine fill the wet buffer, then duck and mix sample by
 * sample. prepare() must run first, since it sizes that buffer and sets the smoothing
 * coefficients. The tempo, levels and peak histories are published for the panel, and the tail
 * length reuses the stored tempo.
 */
#include "modules/amp_space/Delay.h"
#include "core/NoteDivisionNames.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vh
{

namespace
{
    // Tap positions are shares of 1 here and become percentages when declared; levels and pans are
    // already in parameter units.
    constexpr float tapPosDefaults[8] = { 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 0.6667f };
    constexpr float tapLevelDefaults[8] = { 60.0f, 80.0f, 45.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    constexpr float tapPanDefaults[8] = { -60.0f, 60.0f, -30.0f, 0.0f, 30.0f, -30.0f, 30.0f, 0.0f };

    int roundedIndex (const FloatParam& p) noexcept { return (int) std::lround (p.get()); }

    float onePole (double seconds, double rate) { return (float) onePoleRetention (seconds, rate); }
}

Delay::Delay (float defaultMixPercent, int defaultModeIndex)
    : Module ("dly", "Delay"), defaultMix (defaultMixPercent), defaultMode (defaultModeIndex)
{
    colourTemperature = "8000K";
    reportsGainReduction = false;
    // Sized once: the panel's display may read them whenever it exists.
    inputPeaks.resize (ringCapacity);
    wetPeaksLeft.resize (ringCapacity);
    wetPeaksRight.resize (ringCapacity);
}

void Delay::addParameters (ParamDeclarer& d)
{
    const auto divisions = noteDivisionNames();
    juce::StringArray patterns;
    for (const auto& row : kTapPatterns)
        patterns.add (row.name);
    // Custom comes after the table's rows, so its index equals the number of rows. The index is
    // passed on to the engine as it is, so the order of the list matters.
    patterns.add ("Custom");
    juce::StringArray styles;
    for (const auto& row : kDelayStyles)
        styles.add (row.name);

    d.choice (mode, "mode", "Mode", { "Digital", "Tape", "Analog", "Diffuse" }, defaultMode);
    d.boolean (sync, "sync", "Sync", true);
    d.flt (timeL, "timel", "Time L", 1.0f, maxTimeMs, 375.0f, "ms", 350.0f, 1);
    d.flt (timeR, "timer", "Time R", 1.0f, maxTimeMs, 375.0f, "ms", 350.0f, 1);
    d.choice (divL, "divl", "Note L", divisions, noteDivisionIndex ("1/4"));
    d.choice (divR, "divr", "Note R", divisions, noteDivisionIndex ("1/8D"));
    d.boolean (link, "link", "Link L/R", true);
    d.boolean (pingPong, "pingpong", "Ping-Pong", false);
    d.flt (feedback, "feedback", "Feedback", 0.0f, 110.0f, 35.0f, "%", noSkew, 1);
    d.flt (lowCut, "lowcut", "Low Cut", 20.0f, 2000.0f, 120.0f, "Hz", 200.0f, 1);
    d.flt (highCut, "highcut", "High Cut", 500.0f, 20000.0f, 8000.0f, "Hz", 4000.0f, 1);
    d.flt (drive, "drive", "Drive", 0.0f, 100.0f, 20.0f, "%", noSkew, 1);
    d.flt (modDepth, "moddepth", "Mod Depth", 0.0f, 100.0f, 25.0f, "%", noSkew, 1);
    d.flt (modRate, "modrate", "Mod Rate", 0.05f, 10.0f, 0.8f, "Hz", 1.0f, 2);
    d.flt (flutter, "flutter", "Flutter", 0.0f, 100.0f, 20.0f, "%", noSkew, 1);
    d.flt (character, "character", "Character", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (duck, "duck", "Ducking", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.choice (duckSource, "ducksrc", "Duck Source", { "Input", "Sidechain" }, 0);
    d.flt (duckRelease, "duckrel", "Duck Release", 20.0f, 1000.0f, 250.0f, "ms", 200.0f, 1);
    d.boolean (freeze, "freeze", "Freeze", false);
    d.flt (width, "width", "Width", 0.0f, 150.0f, 100.0f, "%", noSkew, 1);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, defaultMix, "%", noSkew, 1);
    d.flt (feel, "feel", "Feel", -30.0f, 30.0f, 0.0f, "ms", noSkew, 1);
    d.flt (loFi, "lofi", "Lo-Fi", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.choice (pattern, "pattern", "Pattern", patterns, 0);
    d.choice (style, "style", "Style", styles, 0);
    d.flt (styleAmount, "styleamt", "Style Amount", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.flt (tapMain, "tapmain", "Main Echo", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    for (int k = 0; k < 8; ++k)
    {
        // Parameter ids count from 1 while the arrays count from 0: tapPos[0] is "tap1pos".
        const juce::String n (k + 1);
        d.flt (tapPos[k], "tap" + n + "pos", "Tap " + n + " Position", 0.5f, 100.0f, tapPosDefaults[k] * 100.0f, "%", noSkew, 1);
        d.flt (tapLevel[k], "tap" + n + "lvl", "Tap " + n + " Level", 0.0f, 100.0f, tapLevelDefaults[k], "%", noSkew, 1);
        d.flt (tapPan[k], "tap" + n + "pan", "Tap " + n + " Pan", -100.0f, 100.0f, tapPanDefaults[k], "", noSkew, 0);
    }
}

DelayParams Delay::snapshotParams (double bpm) const
{
    DelayParams p;
    p.mode = roundedIndex (mode);
    const bool synced = sync.isOn();
    const bool linked = link.isOn();
    auto timeOf = [&] (const FloatParam& division, const FloatParam& freeTime)
    {
        // A synced time is capped at the same 4000 ms as the free knobs, so a division lasting
        // 6000 ms at a slow tempo gives 4000.
        return synced ? std::min (noteDivisionMs (division.get(), bpm), maxTimeMs) : freeTime.get();
    };
    p.timeLMs = timeOf (divL, timeL);
    // When linked, the right side copies the left time that was just worked out, so divR and timeR
    // have no effect.
    p.timeRMs = linked ? p.timeLMs : timeOf (divR, timeR);
    p.pingPong = pingPong.isOn();
    // Percentages become shares; feedback may exceed 1, as 110 % gives 1.1.
    p.feedback = feedback.get() / 100.0f;
    p.lowCutHz = lowCut.get();
    p.highCutHz = highCut.get();
    p.drive = drive.get() / 100.0f;
    p.modDepth = modDepth.get() / 100.0f;
    p.modRateHz = modRate.get();
    p.flutter = flutter.get() / 100.0f;
    p.character = character.get() / 100.0f;
    p.freeze = freeze.isOn();
    p.width = width.get() / 100.0f;
    p.feelMs = feel.get();
    p.loFi = loFi.get() / 100.0f;
    p.pattern = roundedIndex (pattern);
    p.style = roundedIndex (style);
    p.styleAmount = styleAmount.get() / 100.0f;
    p.tapMain = tapMain.get() / 100.0f;
    for (int k = 0; k < 8; ++k)
    {
        p.tapPos[k] = tapPos[k].get() / 100.0f;
        p.tapLevel[k] = tapLevel[k].get() / 100.0f;
        p.tapPan[k] = tapPan[k].get() / 100.0f;
    }
    return p;
}

void Delay::prepare (double rate, int maxBlockSize, int)
{
    // The negated comparison also catches NaN, so everything below works from a finite, positive
    // rate.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    sampleRate = rate;
    engine.prepare (rate);

    duckSampleRate = rate;
    envelope = 0.0f;
    duckGain = 1.0f;
    // These factors are the share of the old value kept per sample, so a longer time gives a
    // slower follower. gainRelease is only a starting value; process() sets it from the knob at
    // each block.
    envAttack = onePole (0.002, rate);
    envRelease = onePole (0.06, rate);
    gainAttack = onePole (0.008, rate);
    gainRelease = onePole (0.25, rate);

    const int samples = std::max (1, maxBlockSize);
    // Reallocates only when the size differs. A block larger than this is still handled, since
    // process() splits it.
    if (wetBuffer.getNumChannels() != 2 || wetBuffer.getNumSamples() != samples)
        wetBuffer.setSize (2, samples);

    // 30 ms, or 1440 samples at 48 kHz. The length is set before reset() uses the ramp.
    mixRamp.length = std::max (1, (int) (0.03 * rate));

    // The level rings keep their size (the panel may be reading them); their contents are the
    // reader's to drain.
    historyStep = std::max (16, (int) (0.004 * rate));
    reset();
}

void Delay::reset()
{
    engine.reset();
    envelope = 0.0f;
    duckGain = 1.0f;
    // Jumps to the knob value, so playback does not start with a fade from an old mix.
    mixRamp.jumpTo (juce::jlimit (0.0f, 1.0f, mix.get() / 100.0f));
    inputPeak = wetPeakL = wetPeakR = 0.0f;
    historyCount = 0;
}

// A non-finite input sample is a broken stream: it becomes silence, and the echo and the ducking
// follower start afresh, so neither keeps a NaN (the follower never would forget it).
void Delay::repairInput (juce::AudioBuffer<float>& block, int channels, int n) noexcept
{
    bool broken = false;
    for (int c = 0; c < channels; ++c)
    {
        // A branch-free scan first (all exponent bits set marks an infinity or a NaN): clean
        // audio is never touched.
        const float* in = block.getReadPointer (c);
        uint32_t flagged = 0;
        // Flags are gathered with OR and tested once after the loop, so a single bad sample is
        // enough to trigger the repair pass.
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, in + i, sizeof (bits));
            flagged |= (uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }
        if (flagged == 0)
            continue;
        float* x = block.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
            {
                x[i] = 0.0f;
                broken = true;
            }
    }
    // Waits until both channels are repaired, so one reset covers damage in either or both.
    if (broken)
    {
        engine.reset();
        envelope = 0.0f;
        duckGain = 1.0f;
    }
}

void Delay::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int channels = block.getNumChannels();
    const int total = block.getNumSamples();
    if (channels <= 0 || total <= 0)
        return;

    const double bpm = context.bpm;
    // Kept for getTailLengthSeconds(), which has no process context to take a tempo from.
    displayBpm.store ((float) bpm);
    const auto p = snapshotParams (bpm);

    // Refreshed per block so the release knob acts during playback; the 5 ms floor keeps the time
    // above zero.
    gainRelease = (float) onePoleRetention (std::max ((double) duckRelease.get(), 5.0) * 0.001, sampleRate);
    const float amount = juce::jlimit (0.0f, 1.0f, duck.get() / 100.0f);

    const float target = juce::jlimit (0.0f, 1.0f, mix.get() / 100.0f);
    mixRamp.setTarget (target);

    float peakWet = 0.0f, lowestGain = 1.0f;
    const int capacity = wetBuffer.getNumSamples();
    // With a capacity of 512, a block of 1200 samples runs as 512, 512 and 176. The step comes
    // from prepare(), which makes it at least 1.
    for (int start = 0; start < total; start += capacity)
    {
        const int n = std::min (capacity, total - start);
        // Refers to the caller's samples without copying, so writes through the view land in
        // block.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, start, n);
        repairInput (view, std::min (channels, 2), n);

        float* xL = view.getWritePointer (0);
        // In mono both pointers address the same samples, so the right input must be read before
        // the left output is written.
        float* xR = channels > 1 ? view.getWritePointer (1) : xL;
        float* wL = wetBuffer.getWritePointer (0);
        float* wR = wetBuffer.getWritePointer (1);
        engine.process (xL, xR, wL, wR, n, p);

        // The detector: the sidechain when chosen and long enough, else the module's own input.
        const float* dA = xL;
        const float* dB = xR;
        const auto* sc = context.sidechain;
        // The sidechain must cover the whole block, not just this chunk, because it is read from
        // the same start offset.
        if (roundedIndex (duckSource) == 1 && sc != nullptr && sc->getNumChannels() > 0 && sc->getNumSamples() >= total)
        {
            dA = sc->getReadPointer (0, start);
            dB = sc->getReadPointer (sc->getNumChannels() > 1 ? 1 : 0, start);
        }

        // The equal-power gains change only while the mix ramps.
        float m = juce::jlimit (0.0f, 1.0f, mixRamp.current);
        // Cosine and sine keep the summed power constant: a mix of 50 % gives both gains 0.707,
        // not 0.5.
        float dryGain = std::cos (m * juce::MathConstants<float>::halfPi);
        float wetGain = std::sin (m * juce::MathConstants<float>::halfPi);

        for (int i = 0; i < n; ++i)
        {
            // 1-3. Ducking: full depth (30 dB times the amount) from -48 to -18 dBFS, smoothstepped.
            float g = 1.0f;
            // Keeps running after the amount is turned to zero until duckGain is back at 1, so the
            // echo recovers smoothly instead of jumping.
            if (amount > 0.0f || duckGain < 1.0f)
            {
                // Reads this sample before the mix below overwrites it, which matters when the
                // detector is the module's own input.
                float level = std::max (std::abs (dA[i]), std::abs (dB[i]));
                if (! (level <= 1e30f))
                    level = 0.0f;   // a broken sidechain sample counts as silence
                envelope = (envelope - level) * (level > envelope ? envAttack : envRelease) + level;
                if (amount > 0.0f)
                {
                    // L is the level in dB above -48 dBFS. An envelope at -33 dBFS gives L = 15
                    // and u = 0.5, smoothstepped to 0.5, so at full amount g is -15 dB, about
                    // 0.178. The 1e-6 test avoids the logarithm of zero.
                    const float L = envelope > 1e-6f ? 20.0f * std::log10 (envelope) + 48.0f : -72.0f;
                    const float u = juce::jlimit (0.0f, 1.0f, L / 30.0f);
                    g = std::pow (10.0f, -30.0f * amount * u * u * (3.0f - 2.0f * u) / 20.0f);
                }
                // A falling gain uses the fast attack and a rising one the release set by the
                // knob.
                duckGain = (duckGain - g) * (duckGain > g ? gainAttack : gainRelease) + g;
            }
            else
                envelope = 0.0f;

            // 4-5. Mix ramp and equal-power gains
            if (mixRamp.isRamping())
            {
                m = juce::jlimit (0.0f, 1.0f, mixRamp.advance());
                dryGain = std::cos (m * juce::MathConstants<float>::halfPi);
                wetGain = std::sin (m * juce::MathConstants<float>::halfPi);
            }

            // 6-7. Output
            const float duckedL = wL[i] * duckGain, duckedR = wR[i] * duckGain;
            // Both dry samples are saved before any write, for the mono case and because the
            // history below needs the input, not the mix.
            const float x = xL[i], y = xR[i];
            // At a settled mix of 0 the input passes through unaltered.
            if (wetGain != 0.0f)
            {
                if (channels > 1)
                {
                    xL[i] = x * dryGain + duckedL * wetGain;
                    xR[i] = y * dryGain + duckedR * wetGain;
                }
                else
                    xL[i] = x * dryGain + (duckedL + duckedR) * 0.5f * wetGain;
            }

            // History
            inputPeak = std::max (inputPeak, std::max (std::abs (x), std::abs (y)));
            // Taken after ducking but before the wet gain, so the display shows the echo even when
            // the mix is at 0.
            wetPeakL = std::max (wetPeakL, std::abs (duckedL));
            wetPeakR = std::max (wetPeakR, std::abs (duckedR));
            // The count and the peaks carry over between chunks and blocks, so a history step
            // lasts 4 ms (192 samples at 48 kHz) whatever the block size.
            if (++historyCount >= historyStep)
            {
                // The three rings are pushed together, so that entries at the same position belong
                // to the same step.
                inputPeaks.push (&inputPeak, 1);
                wetPeaksLeft.push (&wetPeakL, 1);
                wetPeaksRight.push (&wetPeakR, 1);
                inputPeak = wetPeakL = wetPeakR = 0.0f;
                historyCount = 0;
            }

            // Block figures
            peakWet = std::max (peakWet, std::max (std::abs (duckedL), std::abs (duckedR)));
            lowestGain = std::min (lowestGain, duckGain);
        }
    }

    wetLevelDb.store (peakWet > 1e-6f ? 20.0f * std::log10 (peakWet) : -120.0f);
    // Reduction is a positive number of dB taken from the lowest gain in the block: a gain of
    // 0.178 reads as 15.
    const float reduction = lowestGain > 1e-6f ? -20.0f * std::log10 (lowestGain) : 120.0f;
    duckReductionDb.store (reduction);
    meterValue.store (reduction);
}

// Feedback gives the number of repeats until the echo is 60 dB down; each repeat lasts the longer
// echo time. Synced times are taken at the last tempo the module saw, so a long division at a
// slow tempo (up to 4 s) is not cut off.
double Delay::getTailLengthSeconds() const
{
    // The cap at 0.98 keeps the logarithm below zero: feedback of 100 % or more would otherwise
    // give an infinite or negative count.
    const double f = std::min ((double) feedback.get() / 100.0, 0.98);
    // The constant is ln(0.001), which is -60 dB. Feedback of 35 % gives about 6.6 repeats; at 1 %
    // or less a single echo is counted.
    const double repeats = f > 0.01 ? -6.9077554 / std::log (f) : 1.0;
    double seconds;
    if (sync.isOn())
    {
        const auto p = snapshotParams ((double) displayBpm.load());
        seconds = std::max (p.timeLMs, p.timeRMs) / 1000.0;
    }
    else
        seconds = std::max (timeL.get(), timeR.get()) / 1000.0;
    // Adds half a second of margin. With 35 % and 375 ms the tail is about 2.97 s; at the 0.98 cap
    // it would be about 128 s and is held at 60.
    return juce::jlimit (0.5, 60.0, std::max (repeats, 1.0) * seconds + 0.5);
}

} // namespace vh
