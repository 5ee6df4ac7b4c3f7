/*
 * Sets the maximizer up and keeps its state between blocks: it declares the parameters, derives
 * sizes and periods from the sample rate, clears the signal path and publishes the history. The
 * constructor and prepare both run configure before reset, because reset clears rings and starts
 * ramps that must already have their sizes and lengths. takeResetRequest and pushHistory run on
 * the audio thread and exchange data with the panel through atomics.
 */
#include "modules/bass/Maximizer.h"

#include <algorithm>
#include <cmath>

namespace vh
{

Maximizer::Maximizer (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
    // Usable at 48 kHz before the first prepare; the latency reads 0 until then.
    configure (48000.0);
    reset();
}

Maximizer::~Maximizer() = default;

// The order of the choice lists is part of the processing: the style choice selects a row of
// maximizerStyles, the dither list follows MaximizerDither::Mode, and the target list follows
// targetLufs.
void Maximizer::addParameters (ParamDeclarer& d)
{
    d.flt (gain, "gain", "Gain", 0.0f, 30.0f, 0.0f, "dB", noSkew, 1);
    d.flt (ceiling, "ceiling", "Ceiling", -12.0f, 0.0f, -1.0f, "dB", noSkew, 1);
    d.flt (look, "look", "Lookahead", 0.5f, 5.0f, 1.5f, "ms", 1.5f, 2);
    d.flt (release, "release", "Release", 1.0f, 1000.0f, 80.0f, "ms", 60.0f, 0);
    d.boolean (autoRelease, "auto", "Auto Release", true);
    d.choice (style, "style", "Style",
              { "Transparent", "Punchy", "Loud", "Warm", "Aggressive", "Safe", "Dynamic", "Bus" }, 0);
    d.flt (link, "link", "Stereo Link", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.boolean (tp, "tp", "True Peak", true);
    d.choice (dither, "dither", "Dither", { "Off", "24-bit", "24-bit Shaped", "16-bit", "16-bit Shaped" }, 0);
    d.choice (target, "target", "Target", { "-14", "-16", "-9", "-8" }, 0);
    d.boolean (unity, "unity", "Unity Listen", false);
    d.boolean (autotgt, "autotgt", "Auto Target", false);
    d.boolean (lock, "lock", "Lock Auto Target", false);
    d.choice (preview, "preview", "Platform Preview", { "Off", "-14 LUFS", "-16 LUFS" }, 0);
}

void Maximizer::configure (double rate)
{
    sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
    const int lookSamples = (int) std::ceil (0.005 * sampleRate);
    maxLook = lookSamples + 1;

    ensureTruePeakTables();
    for (auto& g : gainComputer)
        g.prepare (maxLook);
    // process reads this ring maxLook + 63 samples back, 304 at 48 kHz where maxLook is 241, so it
    // must be longer than that. The size has to be a power of two because outputMask stands in for
    // a modulo.
    const int outputSize = powerOfTwoAbove (maxLook + 69);
    for (auto& ring : outputDelay)
        ring.assign ((size_t) outputSize, 0.0f);
    outputMask = outputSize - 1;

    lowBand.prepare (sampleRate);
    shaper.prepare (sampleRate);
    outputMeter.prepare (sampleRate);
    targetMeter.prepare (sampleRate);
    inputMeter.prepare (sampleRate);
    ditherStage.prepare (sampleRate);

    gainRamp.length = monitorRamp.length = std::max (1, (int) std::floor (0.04 * sampleRate));
    ceilingRamp.length = std::max (1, (int) std::floor (0.02 * sampleRate));
    gainRamp.initialised = monitorRamp.initialised = ceilingRamp.initialised = false;
    historyPeriod = std::max (1, (int) std::floor (0.01 * sampleRate));
    targetPeriod = std::max (1, (int) std::floor (0.1 * sampleRate));
}

void Maximizer::prepare (double newSampleRate, int, int)
{
    configure (newSampleRate);
    // Uses sampleRate, not the argument, because configure replaces an unusable rate. At 48 kHz
    // this gives 240 + 96 = 336 samples: the 304 of the output delay plus the 32 of the shaping
    // stage.
    latency = (int) std::ceil (0.005 * sampleRate) + 96;
    reset();
}

void Maximizer::reset()
{
    shaper.reset();
    detector.reset();
    for (auto& g : gainComputer)
        g.reset();
    for (auto& ring : outputDelay)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeCounter = 0;

    lowBand.reset();
    ditherStage.reset();

    // Clearing the Auto Target meters keeps its gate shut for 400 ms: no step on stale readings.
    outputMeter.reset();
    targetMeter.reset();
    inputMeter.reset();
    truePeakHold.store (silentDb);

    targetCounter = 0;
    historyCounter = 0;
    periodInputPeak = periodOutputPeak = periodReduction = 0.0f;

    // The ramps start where the parameters are; the next block sets the full targets and glides.
    const float gainDb = gain.get();
    const auto jump = [] (LinearRamp& r, float value)
    {
        r.initialised = false;
        r.setTarget (value);
    };
    jump (gainRamp, std::pow (10.0f, gainDb / 20.0f));
    jump (monitorRamp, unity.isOn() ? std::pow (10.0f, -gainDb / 20.0f) : 1.0f);
    jump (ceilingRamp, std::pow (10.0f, ceiling.get() / 20.0f));
}

void Maximizer::takeResetRequest() noexcept
{
    // The exchange reads and clears the flag in one step, so a click that lands in between is not
    // lost. targetMeter and inputMeter are left alone, so a measurement reset does not disturb
    // Auto Target.
    if (resetRequested.exchange (0) != 0)
    {
        outputMeter.reset();
        truePeakHold.store (silentDb);
    }
}

// Fills the slot first and raises the count last with release order, so a reader that acquires the
// count sees finished points. A silent period is stored as -200 dB, the floor of toDb. At
// INT32_MAX the slot is 1023 and the count goes on from 1024, slot 0, so the ring order is
// unbroken.
void Maximizer::pushHistory() noexcept
{
    const auto toDb = [] (float v) { return 20.0f * std::log10 (std::max (1.0e-10f, v)); };
    const std::int32_t count = historyCount.load (std::memory_order_relaxed);
    auto& point = history[(size_t) (count & (historySize - 1))];
    point.inputDb.store (toDb (periodInputPeak), std::memory_order_relaxed);
    point.outputDb.store (toDb (periodOutputPeak), std::memory_order_relaxed);
    point.reductionDb.store (periodReduction, std::memory_order_relaxed);
    // Wraps after about eight months at 48 kHz; readers take the slot modulo the ring.
    historyCount.store (count == INT32_MAX ? historySize : count + 1, std::memory_order_release);
    historyCounter = 0;
    periodInputPeak = periodOutputPeak = periodReduction = 0.0f;
}

} // namespace vh
