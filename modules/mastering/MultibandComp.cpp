#include "modules/mastering/MultibandComp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vh
{

namespace
{
constexpr float shelfDamping = 1.4142135f;
constexpr float log2TenOver20 = 0.16609640474f;   // 10^(dB / 20) = 2^(dB log2 (10) / 20)

// A non-finite sample (from a module earlier in the chain) enters the detector and the shelves as
// silence, so a NaN burst leaves no state behind; a finite one is held within +-1e8 (+160 dBFS, far
// beyond any real signal), where the filter states cannot overflow.
inline float finiteOrZero (float x) noexcept
{
    if (! (std::abs (x) <= std::numeric_limits<float>::max()))
        return 0.0f;
    return std::min (std::max (x, -1.0e8f), 1.0e8f);
}

// One-pole coefficient 1 - exp(-1 / (t_ms x 0.001 x fs)); instant for t <= 0.
float timeCoefficient (float ms, double fs) noexcept
{
    if (! (ms > 0.0f))
        return 1.0f;
    return (float) (1.0 - std::exp (-1.0 / ((double) ms * 0.001 * fs)));
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, 0.05f * db);
}

// The shelves' corner: at least 10 Hz, at most 0.45 of the rate; tan (pi f / fs) in single precision.
float shelfCoefficient (float hz, double fs) noexcept
{
    const float f = hz < 10.0f ? 10.0f : std::min (hz, (float) (0.45 * fs));
    return std::tan (3.1415927f * f / (float) fs);
}

// One sample of a shelf section on one channel's states: the band-pass and low-pass values.
inline SvfOutputs<float> shelfStep (float x, float g, float& ic1, float& ic2) noexcept
{
    const auto gains = SvfGains<float>::of (g, shelfDamping);
    return svfStep (x, gains.a1, gains.a2, gains.a3, ic1, ic2);
}
} // namespace

MultibandComp::MultibandComp (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
    colourTemperature = "7000K";
}

MultibandComp::~MultibandComp() = default;

float MultibandComp::softKneeDb (float over) noexcept
{
    if (over <= -3.0f)
        return 0.0f;
    if (over >= 3.0f)
        return over;
    return (over + 3.0f) * (over + 3.0f) / 12.0f;
}

float MultibandComp::effectiveX2 (float lowMid, float midHigh) noexcept
{
    return std::max (1.5f * lowMid, midHigh);
}

void MultibandComp::addParameters (ParamDeclarer& d)
{
    d.flt (x1, "x1", "Low/Mid", 40.0f, 1000.0f, 150.0f, "Hz", 200.0f, 0);
    d.flt (x2, "x2", "Mid/High", 1000.0f, 12000.0f, 3000.0f, "Hz", 3000.0f, 0);

    static constexpr const char* words[numBands] { "Low", "Mid", "High" };
    static constexpr float attackDefaults[numBands] { 20.0f, 10.0f, 5.0f };
    static constexpr float releaseDefaults[numBands] { 200.0f, 150.0f, 100.0f };
    for (int b = 0; b < numBands; ++b)
    {
        const juce::String key (bandKeys[b]);
        const juce::String word (words[b]);
        d.flt (thresh[b], key + "_thresh", word + " Threshold", -60.0f, 0.0f, -12.0f, "dB", noSkew, 1);
        d.flt (ratio[b], key + "_ratio", word + " Ratio", 1.0f, 10.0f, 2.0f, ":1", 2.5f, 1);
        d.flt (attack[b], key + "_attack", word + " Attack", 0.1f, 200.0f, attackDefaults[b], "ms", 15.0f, 1);
        d.flt (release[b], key + "_release", word + " Release", 10.0f, 2000.0f, releaseDefaults[b], "ms", 200.0f, 0);
        d.flt (gain[b], key + "_gain", word + " Gain", -12.0f, 12.0f, 0.0f, "dB", noSkew, 1);
    }
}

void MultibandComp::setAllCrossoverRates (double rate) noexcept
{
    splitLow.setSampleRate (rate);
    splitHigh.setSampleRate (rate);
    lowAllpass.setSampleRate (rate);
}

void MultibandComp::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    setAllCrossoverRates (sampleRate);

    const int length = (int) (sampleRate * makeupRampMs * 0.001);
    for (auto& ramp : makeupRamp)
    {
        ramp.length = std::max (1, length);
        ramp.remaining = 0;
        ramp.initialised = false;
    }

    lastX1 = lastX2 = -1.0f;
    reset();
}

void MultibandComp::reset()
{
    splitLow.clear();
    splitHigh.clear();
    lowAllpass.clear();
    for (int b = 0; b < numBands; ++b)
    {
        envelope[b] = 0.0f;
        grDb[b] = 0.0f;
        makeupRamp[b].jumpTo (dbToGain (gain[b].get()));
    }
    for (int ch = 0; ch < 2; ++ch)
        lowShelfIc1[ch] = lowShelfIc2[ch] = highShelfIc1[ch] = highShelfIc2[ch] = 0.0f;
}

void MultibandComp::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();

    // The crossovers retune only when they move by more than 0.01 Hz (and always after prepare).
    const float lowMid = x1.get();
    const float midHigh = effectiveX2 (lowMid, x2.get());
    if (std::abs (lowMid - lastX1) > 0.01f)
    {
        splitLow.setCutoff (lowMid);
        lastX1 = lowMid;
    }
    if (std::abs (midHigh - lastX2) > 0.01f)
    {
        splitHigh.setCutoff (midHigh);
        lowAllpass.setCutoff (midHigh);
        lastX2 = midHigh;
    }
    shelfGLow = shelfCoefficient (lowMid, sampleRate);
    shelfGHigh = shelfCoefficient (midHigh, sampleRate);

    float threshold[numBands], kneeStart[numBands], slope[numBands], attackCoeff[numBands], releaseCoeff[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        threshold[b] = thresh[b].get();
        kneeStart[b] = dbToGain (threshold[b] - 3.0f);   // the envelope below which the knee gives 0
        slope[b] = 1.0f - 1.0f / std::max (ratio[b].get(), 1.0f);
        attackCoeff[b] = timeCoefficient (attack[b].get(), sampleRate);
        releaseCoeff[b] = timeCoefficient (release[b].get(), sampleRate);
        makeupRamp[b].setTarget (dbToGain (gain[b].get()));
    }
    const float fall = (float) std::exp (-1.0 / (detectorFallMs * 0.001 * sampleRate));

    if (n <= 0)
    {
        for (auto& gr : bandGr)
            gr.store (0.0f);
        meterValue.store (0.0f);
        return;
    }

    const int used = std::min (channels, 2);
    float* data[2] = { used > 0 ? block.getWritePointer (0) : nullptr, used > 1 ? block.getWritePointer (1) : nullptr };
    float blockMax[numBands] { 0.0f, 0.0f, 0.0f };

    for (int i = 0; i < n; ++i)
    {
        // Detector bands from the unprocessed input, peaks linked over the channels.
        float x[2] { 0.0f, 0.0f };
        float peak[numBands] { 0.0f, 0.0f, 0.0f };
        for (int ch = 0; ch < used; ++ch)
        {
            x[ch] = finiteOrZero (data[ch][i]);
            float low, upper, mid, high, lowBelow, lowAbove;
            splitLow.processChannelSample (ch, x[ch], low, upper);
            splitHigh.processChannelSample (ch, upper, mid, high);
            lowAllpass.processChannelSample (ch, low, lowBelow, lowAbove);
            peak[0] = std::max (peak[0], std::abs (lowBelow + lowAbove));
            peak[1] = std::max (peak[1], std::abs (mid));
            peak[2] = std::max (peak[2], std::abs (high));
        }

        float bandGain[numBands];
        for (int b = 0; b < numBands; ++b)
        {
            float& e = envelope[b];
            e = e < peak[b] ? peak[b] : peak[b] + (e - peak[b]) * fall;
            // Under the knee the target is 0 without the logarithm, and no reduction needs no power.
            const float target = e <= kneeStart[b] ? 0.0f
                                                   : softKneeDb (20.0f * std::log10 (std::max (1.0e-10f, e)) - threshold[b]) * slope[b];
            grDb[b] += (target - grDb[b]) * (grDb[b] < target ? attackCoeff[b] : releaseCoeff[b]);
            blockMax[b] = std::max (blockMax[b], grDb[b]);
            const float reduction = grDb[b] > 0.0f ? std::exp2 (-grDb[b] * log2TenOver20) : 1.0f;
            bandGain[b] = reduction * makeupRamp[b].advance();
        }

        // The mid band's gain broadband; the shelves carry the low and high bands' gains relative
        // to it, with coefficients from this sample's gains.
        const float gMid = bandGain[1];
        const float aLow = std::sqrt (bandGain[0] / gMid);
        const float aHigh = std::sqrt (bandGain[2] / gMid);
        const float gLow = shelfGLow / std::sqrt (aLow);
        const float gHigh = shelfGHigh * std::sqrt (aHigh);
        const float lowBand = shelfDamping * (aLow - 1.0f), lowLow = aLow * aLow - 1.0f;
        const float highInput = aHigh * aHigh, highBand = shelfDamping * (1.0f - aHigh) * aHigh, highLow = 1.0f - aHigh * aHigh;

        for (int ch = 0; ch < used; ++ch)
        {
            const float v = x[ch] * gMid;
            const auto lo = shelfStep (v, gLow, lowShelfIc1[ch], lowShelfIc2[ch]);
            const float y = v + lowBand * lo.band + lowLow * lo.low;
            const auto hi = shelfStep (y, gHigh, highShelfIc1[ch], highShelfIc2[ch]);
            data[ch][i] = highInput * y + highBand * hi.band + highLow * hi.low;
        }
    }

    float largest = 0.0f;
    for (int b = 0; b < numBands; ++b)
    {
        bandGr[b].store (blockMax[b]);
        largest = std::max (largest, blockMax[b]);
    }
    meterValue.store (largest);
}

} // namespace vh
