/*
 * Sets up the module's parameters, buffers and starting state ahead of any audio. addParameters
 * comes first, because reset reads the parameter values to place the ramps. prepare then sizes the
 * delay lines, seeds the per-voice generators and fixes per-voice constants, and ends by calling
 * reset. The two share the written-sample counters, which let reset clear only the part of each
 * line that was used.
 */
#include "modules/amp_space/Doubler.h"

#include <cmath>

namespace vh
{

// The two defaults are only stored here; addParameters needs them later for "style" and "mix". A
// splice fade of 1 means idle, while the zero left by the member initialiser would read as a
// splice just begun.
Doubler::Doubler (juce::String displayName, float defaultMixPercent, int defaultStyleIndex)
    : Module ("dbl", std::move (displayName)),
      defaultMix (defaultMixPercent),
      defaultStyle (defaultStyleIndex)
{
    colourTemperature = "6000K";
    reportsGainReduction = false;
    for (int k = 0; k < numVoices; ++k)
        spliceFade[k] = 1.0f;
}

void Doubler::addParameters (ParamDeclarer& d)
{
    // The order of the names must match the Style enum, since the code compares the rounded choice
    // with values such as customStyle (4).
    d.choice (style, "style", "Style", { "Double", "Chorus", "Wide", "Shift", "Custom" }, defaultStyle);
    d.choice (voices, "voices", "Voices", { "2", "4", "6", "8" }, 0);
    d.flt (detune, "detune", "Detune", 0.0f, 30.0f, 9.0f, "cents", noSkew, 1);
    d.flt (delay, "delay", "Delay", 5.0f, 40.0f, 15.0f, "ms", 15.0f, 1);
    d.flt (width, "width", "Width", 0.0f, 100.0f, 80.0f, "%", noSkew, 1);
    d.flt (humanize, "humanize", "Humanize", 0.0f, 100.0f, 45.0f, "%", noSkew, 1);
    d.flt (lowcut, "lowcut", "Low Cut", 20.0f, 800.0f, 150.0f, "Hz", 150.0f, 1);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, defaultMix, "%", noSkew, 1);
    d.flt (tone, "tone", "Tone", 2000.0f, 20000.0f, 14000.0f, "Hz", 7000.0f, 1);
    d.flt (monosafe, "monosafe", "Mono Safe", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.boolean (monocheck, "monocheck", "Mono Check", false);

    static constexpr float delays[] { 12.0f, 17.0f, 23.0f, 29.0f };
    static constexpr float pitches[] { 7.0f, -8.0f, 12.0f, -11.0f };
    static constexpr float pans[] { -80.0f, 80.0f, -40.0f, 45.0f };
    static constexpr float levels[] { 100.0f, 100.0f, 70.0f, 70.0f };
    for (int v = 0; v < numTableVoices; ++v)
    {
        // Ids count from 1 while the arrays count from 0: voiceParams[0] becomes "v1delay",
        // "v1pitch" and so on. The "v1" prefix also keeps them apart from the module-wide "delay".
        // Each table above needs numTableVoices entries.
        const juce::String n (v + 1);
        const juce::String key = "v" + n;
        const juce::String name = "Voice " + n + " ";
        auto& p = voiceParams[v];
        d.flt (p.delay, key + "delay", name + "Delay", 1.0f, 100.0f, delays[v], "ms", 20.0f, 1);
        d.flt (p.pitch, key + "pitch", name + "Pitch", -100.0f, 100.0f, pitches[v], "cents", noSkew, 1);
        d.flt (p.pan, key + "pan", name + "Pan", -100.0f, 100.0f, pans[v], "", noSkew, 0);
        d.flt (p.level, key + "level", name + "Level", 0.0f, 100.0f, levels[v], "%", noSkew, 1);
    }
}

int Doubler::voicesForIndex (float voicesChoice) noexcept
{
    // Rounds, then clamps, so a stray value still gives a valid count: 2.6 becomes index 3 and 8
    // voices, and -1 becomes index 0 and 2 voices.
    return 2 * juce::jlimit (0, 3, (int) std::lround (voicesChoice)) + 2;
}

float Doubler::softClip (float v) noexcept
{
    const float a = std::abs (v);
    if (a < 1.0f)
        return v;
    // The rational curve has slope 1 at t = 0, so it joins the straight part without a corner. For
    // v = 4, t is 1, q is 28/36 or about 0.78, and the result is about 3.33; v = -4 gives the
    // negative of that.
    const float t = (a - 1.0f) / 3.0f;
    const float q = t <= 4.97f ? t * (t * t + 27.0f) / (9.0f * t * t + 27.0f) : 1.0f;
    return v < 0.0f ? -(1.0f + 3.0f * q) : 1.0f + 3.0f * q;
}

namespace
{
    // Samples a line must hold: a span at the rate plus a margin (the line rounds up to a power of two).
    int lineCapacity (double seconds, int extra, double rate)
    {
        return (int) (seconds * rate) + extra;
    }

    void setRampLength (LinearRamp& ramp, double seconds, double rate)
    {
        // At least one sample, so that a tiny rate cannot give a ramp of length zero. 0.030 s at
        // 48 kHz is 1440 samples.
        ramp.length = juce::jmax (1, (int) (seconds * rate));
        ramp.initialised = false;
    }

    void jumpTo (LinearRamp& ramp, float value)
    {
        ramp.initialised = false;
        ramp.setTarget (value);
    }

    // Zeroes what was written into a line since it was last cleared: the newest `written` samples,
    // the whole line once it wrapped.
    void clearWritten (DelayLine& line, int& written)
    {
        if (line.size > 0)
        {
            // Index i = 0 is writeIndex itself, and the mask wraps negative positions: with 512
            // samples, writeIndex 2 and i = 5 give -3, which masks to 509.
            if (written >= line.size)
                line.clear();
            else
                for (int i = 0; i < written; ++i)
                    line.buffer[(size_t) ((line.writeIndex - i) & line.mask)] = 0.0f;
        }
        line.writeIndex = 0;
        written = 0;
    }
}

// A rate of zero or below falls back to 48 kHz, as the rate is a divisor below. Block size and
// channel count are not used.
void Doubler::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const double sr = sampleRate;

    // At 48 kHz this asks for 7680 + 72 = 7752 samples, which rounds up to 8192.
    mainLine.prepare (lineCapacity (0.16, 72, sr));
    mainWritten = 0;

    // Fixed seeds: a given rate always gives the same voices.
    for (int k = 0; k < numVoices; ++k)
    {
        driftSource[k].seed ((uint32_t) (20816 + 101 * k));
        wobbleSource[k].seed ((uint32_t) (28784 + 37 * k));
        levelSource[k].seed ((uint32_t) (7911 + 53 * k));
        // Each voice gets its own rate, from 0.07 per second for voice 0 to 0.231 for voice 7, so
        // the voices do not drift in step.
        driftSource[k].increment = (float) ((0.07 + 0.023 * k) / sr);
        levelSource[k].increment = (float) ((0.19 + 0.05 * k) / sr);
        wobbleSource[k].increment = 0.0f;
        for (auto* source : { &driftSource[k], &wobbleSource[k], &levelSource[k] })
            source->sampleRate = sr;
    }

    const float ms = (float) sr * 0.001f;
    uint32_t x = 854814u;
    // Every call advances x, so the order of the draws is part of the sound: adding, removing or
    // swapping one below changes the constants of the voices that follow.
    auto draw = [&x] { x = xorshift32 (x); return randomUnipolar (x); };
    for (int k = 0; k < numVoices; ++k)
    {
        allpassDelayA[k] = (int) std::roundf ((1.1f + 2.6f * draw()) * ms);
        allpassDelayB[k] = (int) std::roundf ((0.5f + 1.8f * draw()) * ms);
        allpassGain[k] = 0.42f + 0.18f * draw();
        toneRatio[k] = 0.72f + 0.56f * draw();
        lfoPhase[k] = (float) k / (float) numVoices;
    }

    for (int i = 0; i < DelayLineBank::numLines; ++i)
    {
        allpassLines[i].prepare (lineCapacity (0.005, 20, sr));
        allpassWritten[i] = 0;
    }

    for (auto& r : levelRamp)
        setRampLength (r, 0.040, sr);
    setRampLength (mixRamp, 0.030, sr);
    setRampLength (widthRamp, 0.030, sr);
    setRampLength (monoSafeRamp, 0.030, sr);
    setRampLength (monoCheckRamp, 0.020, sr);

    lowCut.sampleRate = sr;
    reset();
}

// Ramps jump straight to the current parameter values, so playback does not start with a fade from
// old settings. The -1 in activeStyle matches no Style value.
void Doubler::reset()
{
    clearWritten (mainLine, mainWritten);
    for (int i = 0; i < DelayLineBank::numLines; ++i)
        clearWritten (allpassLines[i], allpassWritten[i]);
    lowCut.clear();
    for (int k = 0; k < numVoices; ++k)
    {
        toneState[k] = 0.0f;
        previousDelay[k] = 0.0f;
        shiftOffset[k] = 0.0f;
        oldHeadOffset[k] = 0.0f;
        spliceFade[k] = 1.0f;
        spliceSmooth[k] = false;
    }
    activeStyle = -1;
    styleFade = 1.0f;
    snap = true;

    jumpTo (mixRamp, mix.get() / 100.0f);
    jumpTo (widthRamp, width.get() / 100.0f);
    jumpTo (monoSafeRamp, monosafe.get() / 100.0f);
    jumpTo (monoCheckRamp, monocheck.isOn() ? 1.0f : 0.0f);

    const bool custom = juce::jlimit (0, 4, (int) std::lround (style.get())) == customStyle;
    const int active = voicesForIndex (voices.get());
    for (int k = 0; k < numVoices; ++k)
    {
        // Start levels: in "Custom" the first four voices take their own level (70% gives 0.7) and
        // the rest are silent; in other styles the first `active` voices are at 1.
        const float level = custom ? (k < numTableVoices ? voiceParams[k].level.get() / 100.0f : 0.0f)
                                   : (k < active ? 1.0f : 0.0f);
        jumpTo (levelRamp[k], level);
    }

    sumSide = sumMid = sumLR = sumLL = sumRR = sumMono = sumIn = 0.0;
    meterCount = 0;
    readoutCount = 0;
}

} // namespace vh
