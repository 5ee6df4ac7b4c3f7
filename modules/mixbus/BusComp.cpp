#include "modules/mixbus/BusComp.h"
#include "dsp/OversamplingFir.h"
#include "dsp/ShaperTables.h"
#include "dsp/VectorLogExp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace vh
{

namespace
{
// A non-finite sample (from the host, or from a module earlier in the chain) enters as silence, so
// that it cannot poison the detector, the filters or the oversampler histories; a finite one is held
// within +-1e8 (+160 dBFS, far beyond any real signal), where the console's squares stay finite.
inline float finiteOrZero (float x) noexcept
{
    if (! (std::abs (x) <= std::numeric_limits<float>::max()))
        return 0.0f;
    return std::min (std::max (x, -1.0e8f), 1.0e8f);
}

// One-pole coefficient 1 - exp(-1 / (t_ms x 0.001 x fs)), in double; instant for t <= 0.
float timeCoefficient (double ms, double fs) noexcept
{
    if (! (ms > 0.0))
        return 1.0f;
    return (float) (1.0 - std::exp (-1.0 / (ms * 0.001 * fs)));
}

void snap (LinearRamp& ramp, float value) noexcept
{
    ramp.current = ramp.target = value;
    ramp.step = 0.0f;
    ramp.remaining = 0;
    ramp.initialised = true;
}

// The console's saturation: 1.8 T(u / 1.8) with the shared clip curve, which is flat from +-3, where
// it meets +-1 without a step. Clamping first gives the same values (T(+-3) is exactly +-1) without
// a branch, so the four values of a sample go through it side by side.
inline float consoleCurve (float u) noexcept
{
    return 1.8f * clipCurveFloat (std::min (std::max (u * (1.0f / 1.8f), -3.0f), 3.0f));
}

// What the console adds to the four 4x values u of one sample: (kEven u^2 + (curve(u) - u)) x amount.
inline void consoleDifference (const float u[4], float kEven, float amount, float e[4]) noexcept
{
#if defined (__SSE2__)
    // The same curve four at a time (clipCurveFloat's formula on the clamped value).
    const __m128 x = _mm_loadu_ps (u);
    const __m128 v = _mm_min_ps (_mm_max_ps (_mm_mul_ps (x, _mm_set1_ps (1.0f / 1.8f)), _mm_set1_ps (-3.0f)), _mm_set1_ps (3.0f));
    const __m128 v2 = _mm_mul_ps (v, v);
    const __m128 curve = _mm_div_ps (_mm_mul_ps (v, _mm_add_ps (v2, _mm_set1_ps (27.0f))),
                                     _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), v2), _mm_set1_ps (27.0f)));
    const __m128 saturated = _mm_mul_ps (_mm_set1_ps (1.8f), curve);
    const __m128 even = _mm_mul_ps (_mm_set1_ps (kEven), _mm_mul_ps (x, x));
    _mm_storeu_ps (e, _mm_mul_ps (_mm_add_ps (even, _mm_sub_ps (saturated, x)), _mm_set1_ps (amount)));
#else
    for (int q = 0; q < 4; ++q)
        e[q] = (kEven * u[q] * u[q] + (consoleCurve (u[q]) - u[q])) * amount;
#endif
}
} // namespace

BusComp::BusComp (juce::String displayName, bool withMix)
    : Module ("bus", std::move (displayName)), hasMix (withMix)
{
    colourTemperature = "8000K";
    scHpf.sampleRate = sampleRate;
}

BusComp::~BusComp() = default;

void BusComp::addParameters (ParamDeclarer& d)
{
    d.flt (thresh, "thresh", "Threshold", -40.0f, 0.0f, -12.0f, "dB", noSkew, 1);
    d.choice (ratio, "ratio", "Ratio", { "1.5:1", "2:1", "4:1", "10:1" }, 1);
    d.choice (attack, "attack", "Attack", { "0.1 ms", "0.3 ms", "1 ms", "3 ms", "10 ms", "30 ms" }, 4);
    d.choice (release, "release", "Release", { "0.1 s", "0.3 s", "0.6 s", "1.2 s", "Auto" }, 4);
    d.flt (makeup, "makeup", "Makeup", -6.0f, 18.0f, 2.0f, "dB", noSkew, 1);
    d.choice (schpf, "schpf", "SC HPF", { "Off", "60 Hz", "90 Hz", "150 Hz" }, 0);
    d.boolean (extsc, "extsc", "External SC", false);
    d.flt (console, "console", "Console", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    if (hasMix)
        d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.boolean (freeTiming, "free", "Free Timing", false);
    d.flt (attms, "attms", "Attack (free)", 0.05f, 80.0f, 10.0f, "ms", 3.0f, 2);
    d.flt (relms, "relms", "Release (free)", 20.0f, 2500.0f, 300.0f, "ms", 300.0f, 0);
    d.choice (detect, "detect", "Detect", { "Stereo", "Mid", "Side" }, 0);
}

void BusComp::prepare (double newSampleRate, int maxBlockSize, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    (void) oversamplingFir();   // built here at the latest, never first on the audio thread

    preDelay.clear();
    cleanDelay.clear();
    dryDelay.clear();

    scHpf.sampleRate = sampleRate;
    dcCoeff = (float) (1.0 - 31.41592653589793 / sampleRate);   // a 5 Hz DC blocker

    if (hasMix)
    {
        // An allocation failure must not reach the host: without the dry copy the module's own mix
        // stays at 100 % (the dry path is not used) until a later prepare succeeds.
        const int samples = std::max (maxBlockSize, 1);
        try
        {
            if (dryCopy.getNumChannels() != 2 || dryCopy.getNumSamples() != samples)
                dryCopy.setSize (2, samples, false, true, true);
            dryCopy.clear();
            dryCopyReady = true;
        }
        catch (const std::bad_alloc&)
        {
            dryCopyReady = false;
        }
    }

    const int length = std::max (1, (int) (0.03 * sampleRate));
    for (auto* r : { &threshRamp, &makeupRamp, &consoleRamp, &mixRamp })
    {
        r->length = length;
        r->remaining = 0;
        r->initialised = false;
    }
    lastScHpfIndex = -1;
    reset();
}

void BusComp::reset()
{
    audioOversampler.reset();
    detectorOversampler.reset();
    preDelay.clear();
    cleanDelay.clear();
    dryDelay.clear();
    for (int c = 0; c < 2; ++c)
        dcX1[c] = dcY1[c] = detectorEnvelope[c] = 0.0f;
    scHpf.clear();
    grDb = slowGrDb = peakHold = meanSquare = 0.0f;

    snap (threshRamp, thresh.get());
    snap (makeupRamp, makeup.get());
    snap (consoleRamp, console.get() / 100.0f);
    snap (mixRamp, hasMix && dryCopyReady ? mix.get() / 100.0f : 1.0f);
}

void BusComp::designSidechainFilter (int index) noexcept
{
    const double fc = std::min (std::max ((double) scHpfHz[index], 20.0), 0.49 * sampleRate);
    const float g = (float) std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    const float k = 1.4144272f;
    scHpf.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
    scHpf.clear();
    lastScHpfIndex = index;
}

void BusComp::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int n = block.getNumSamples();
    const int chans = std::min (block.getNumChannels(), 2);
    if (n <= 0 || chans <= 0)
    {
        meterValue.store (0.0f);
        return;
    }

    const double fs = sampleRate;
    auto choiceIndex = [] (const FloatParam& p, int last) {
        return juce::jlimit (0, last, (int) std::lround (p.get()));
    };

    // Block settings: the choices and times take effect at block boundaries without a ramp.
    const int ratioIndex = choiceIndex (ratio, 3);
    const float R = ratios[ratioIndex];
    const float W = kneeWidthsDb[ratioIndex];
    const bool free = freeTiming.isOn();
    const float aA = timeCoefficient (free ? (double) attms.get() : (double) attackMs[choiceIndex (attack, 5)], fs);
    const int releaseIndex = choiceIndex (release, 4);
    const bool autoOn = releaseIndex == autoRelease;
    const double releaseTime = autoOn ? 90.0 : (free ? (double) relms.get() : (double) releaseMs[releaseIndex]);
    const float aR = timeCoefficient (releaseTime, fs);
    const float slowUp = (float) (1.0 - std::exp (-1.0 / (0.45 * fs)));
    const float slowDown = (float) (1.0 - std::exp (-1.0 / (1.3 * fs)));
    const int mode = chans >= 2 ? choiceIndex (detect, 2) : (int) stereo;
    const float c8 = (float) std::exp (-1.0 / (0.008 * fs));

    const juce::AudioBuffer<float>* sc = context.sidechain;
    const bool external = extsc.isOn() && sc != nullptr && sc->getNumChannels() > 0 && sc->getNumSamples() >= n;
    const float* sc0 = external ? sc->getReadPointer (0) : nullptr;
    const float* sc1 = external ? sc->getReadPointer (std::min (1, sc->getNumChannels() - 1)) : nullptr;

    const int hpfIndex = choiceIndex (schpf, 3);
    if (hpfIndex != lastScHpfIndex)
        designSidechainFilter (hpfIndex);
    const bool filtered = hpfIndex > 0;

    const bool useDry = hasMix && dryCopyReady && n <= dryCopy.getNumSamples();
    if (useDry)
        for (int c = 0; c < chans; ++c)
            dryCopy.copyFrom (c, 0, block, c, 0, n);   // a buffer marked silent clears instead

    threshRamp.setTarget (thresh.get());
    makeupRamp.setTarget (makeup.get());
    consoleRamp.setTarget (console.get() / 100.0f);
    mixRamp.setTarget (useDry ? mix.get() / 100.0f : 1.0f);

    BlockSettings settings;
    settings.slope = 1.0f - 1.0f / std::max (R, 1.0f);
    settings.halfKnee = 0.5f * W;
    settings.twoKnee = 2.0f * W;
    settings.attack = aA;
    settings.release = aR;
    settings.slowUp = slowUp;
    settings.slowDown = slowDown;
    settings.autoRelease = autoOn;
    settings.c8 = c8;
    settings.mode = mode;
    settings.detectorChannels = mode == stereo ? chans : 1;
    settings.filtered = filtered;
    settings.useDry = useDry;

    float* out[2] = { block.getWritePointer (0), chans > 1 ? block.getWritePointer (1) : nullptr };
    const float* key[2] = { sc0, sc1 };
    float largestReduction = 0.0f;
    for (int start = 0; start < n; start += chunk)
        largestReduction = std::max (largestReduction,
                                     processChunk (out, chans, external ? key : nullptr, start, std::min (chunk, n - start), settings));

    meterValue.store (largestReduction);
    measureCrest (block, chans, n);
}

// One piece of at most `chunk` samples, in stages: the ramps, the detector (serial), its levels in
// dB, the gain computer (serial), the gains, then each channel's audio path. Returns the piece's
// largest applied reduction.
float BusComp::processChunk (float* const* out, int chans, const float* const* key, int start, int n,
                             const BlockSettings& s) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        thresholdDb[i] = threshRamp.advance();
        makeupDb[i] = makeupRamp.advance();
        consoleAmount[i] = consoleRamp.advance();
        mixAmount[i] = mixRamp.advance();
    }

    // The detector: the peak of the 4x upsampled detector signal, instant attack, 8 ms decay,
    // linked across its channels. Stored as a power for the dB conversion.
    for (int i = 0; i < n; ++i)
    {
        float d[2];
        if (key != nullptr)
        {
            d[0] = finiteOrZero (key[0][start + i]);
            d[1] = finiteOrZero (key[1][start + i]);
        }
        else
        {
            d[0] = finiteOrZero (out[0][start + i]);
            d[1] = chans > 1 ? finiteOrZero (out[1][start + i]) : 0.0f;
        }
        if (s.mode == mid)
            d[0] = 0.5f * (d[0] + d[1]);
        else if (s.mode == side)
            d[0] = 0.5f * (d[0] - d[1]);

        float level = 0.0f;
        for (int k = 0; k < s.detectorChannels; ++k)
        {
            float x = d[k];
            if (s.filtered)
                x = scHpf.processSample (k, x);
            float u[4];
            upsample4x (detectorOversampler, k, u, x);
            const float p = std::max (std::max (std::abs (u[0]), std::abs (u[1])), std::max (std::abs (u[2]), std::abs (u[3])));
            float& env = detectorEnvelope[k];
            env = p > env ? p : p + (env - p) * s.c8;
            level = std::max (level, env);
        }
        level = std::max (level, 1.0e-10f);
        scratch[i] = level * level;
    }
    powerToDecibels (scratch, scratch, n, 0.0f);

    // The gain computer, smoothed in dB; the attenuation it leaves (reduction less makeup).
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float over = scratch[i] - thresholdDb[i];
        float knee;
        if (over <= -s.halfKnee)
            knee = 0.0f;
        else if (over >= s.halfKnee)
            knee = over;
        else
            knee = (over + s.halfKnee) * (over + s.halfKnee) / s.twoKnee;
        const float target = knee * s.slope;
        grDb += (target - grDb) * (grDb < target ? s.attack : s.release);

        float applied = grDb;
        if (s.autoRelease)
        {
            slowGrDb += (grDb - slowGrDb) * (grDb > slowGrDb ? s.slowUp : s.slowDown);
            applied = std::max (grDb, slowGrDb);
        }
        largest = std::max (largest, applied);
        evenAmount[i] = 0.004f + 0.0006f * applied;
        scratch[i] = applied - makeupDb[i];
    }
    attenuationToGain (scratch, gain, n);

    const float* table = oversamplingFir().data();
    const int preStart = preDelay.write, cleanStart = cleanDelay.write, dryStart = dryDelay.write;
    for (int c = 0; c < chans; ++c)
    {
        preDelay.write = preStart;
        cleanDelay.write = cleanStart;
        dryDelay.write = dryStart;
        float* x = out[c] + start;
        for (int i = 0; i < n; ++i)
        {
            const float y = preDelay.push (c, finiteOrZero (x[i]), 16) * gain[i];

            // The console: only the difference between the saturated and the clean signal, plus an
            // even-order term that grows with the reduction, at 4x and back.
            float u[4];
            upsample4x (audioOversampler, c, u, y);
            alignas (16) float e[4];
            consoleDifference (u, evenAmount[i], consoleAmount[i], e);
            const float difference = decimate4x (audioOversampler, c, table, e);

            const float dc = difference - dcX1[c] + dcCoeff * dcY1[c];
            dcX1[c] = difference;
            dcY1[c] = dc;

            float result = dc + cleanDelay.push (c, y, 32);
            if (s.useDry)
            {
                const float dry = dryDelay.push (c, finiteOrZero (dryCopy.getSample (c, start + i)), 48);
                result = dry + (result - dry) * mixAmount[i];
                dryDelay.advance();
            }
            x[i] = result;
            preDelay.advance();
            cleanDelay.advance();
        }
    }
    return largest;
}

void BusComp::measureCrest (const juce::AudioBuffer<float>& block, int chans, int n) noexcept
{
    const float a = std::exp (-1.0f / (3.0f * (float) sampleRate));
    const float b = 1.0f - std::exp (-1.0f / (0.3f * (float) sampleRate));
    const float invChans = 1.0f / (float) chans;
    const float* l = block.getReadPointer (0);
    const float* r = chans > 1 ? block.getReadPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float x0 = l[i];
        const float x1 = r != nullptr ? r[i] : 0.0f;
        peakHold = std::max (peakHold * a, std::max (std::abs (x0), std::abs (x1)));
        meanSquare += ((x0 * x0 + x1 * x1) * invChans - meanSquare) * b;
    }
    float crest = 0.0f;
    if (meanSquare > 1.0e-9f)
        crest = (peakHold <= 1.0e-6f ? -120.0f : 20.0f * std::log10 (peakHold)) - 10.0f * std::log10 (meanSquare);
    crestDb.store (crest);
}

} // namespace vh
