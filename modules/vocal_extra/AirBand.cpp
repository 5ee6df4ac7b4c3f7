/*
 * Filters up to two channels in place through one cascade whose frequency and gain follow the
 * parameters in fixed steps. prepare() stores the rate and ends in reset(), which jumps straight
 * to the current settings and empties the filter state. process() reads the targets once per
 * block, redesigns at step boundaries while a target is still away, and checks the filter state at
 * the end.
 */
#include "modules/vocal_extra/AirBand.h"

#include <algorithm>
#include <cmath>

namespace vh
{

AirBand::AirBand (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
}

AirBand::~AirBand() = default;

void AirBand::addParameters (ParamDeclarer& d)
{
    d.choice (airFreq, "freq", "Air Freq", { "2.5 kHz", "5 kHz", "10 kHz", "20 kHz", "40 kHz" }, 2);
    d.flt (airGain, "gain", "Air Gain", 0.0f, 15.0f, 0.0f, "dB", noSkew, 1);
}

int AirBand::choiceIndex (float rawValue) noexcept
{
    if (! std::isfinite (rawValue))
        return 2;
    // The inner clamp keeps huge values within what the integer conversion can hold; 7.0 becomes
    // 5, then index 4.
    return std::clamp ((int) std::lround (std::clamp (rawValue, -1.0f, 5.0f)), 0, numChoices - 1);
}

void AirBand::design (BandDesign& out, double freqHz, double gainDb, double rate) noexcept
{
    designBandFilter (out, BandType::air, 0, freqHz, gainDb, 1.0, rate);
}

void AirBand::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    reset();
}

void AirBand::reset()
{
    currentFreq = frequencyForChoice (airFreq.get());
    currentGain = airGain.get();
    BandDesign d;
    design (d, currentFreq, currentGain, sampleRate);

    // Loaded at once: a section count that no design has makes setDesign take every coefficient
    // and the gain without a ramp; then every state is cleared.
    cascade.count = -1;
    cascade.setDesign (d, 1);
    cascade.clear();
    stepLeft = 0;
}

bool AirBand::cascadeIsFinite() const noexcept
{
    for (int i = 0; i < cascade.count; ++i)
    {
        const auto& s = cascade.sections[i];
        if (! (std::isfinite (s.ic1[0]) && std::isfinite (s.ic1[1]) && std::isfinite (s.ic2[0]) && std::isfinite (s.ic2[1])))
            return false;
    }
    return true;
}

void AirBand::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = std::min (block.getNumChannels(), 2);
    if (n < 1 || channels < 1)
        return;
    juce::ScopedNoDenormals noDenormals;

    const float targetFreq = frequencyForChoice (airFreq.get());
    const float targetGain = airGain.get();
    float* left = block.getWritePointer (0);
    float* right = channels > 1 ? block.getWritePointer (1) : nullptr;

    for (int pos = 0; pos < n;)
    {
        if (stepLeft <= 0)
        {
            stepLeft = stepSamples;
            if (std::abs (targetFreq - currentFreq) > 0.5f || std::abs (targetGain - currentGain) > 0.001f)
            {
                // The share of the remaining distance covered per step: at 48 kHz, 1 - exp(-32 /
                // 1200) is about 0.026, so a move from 10 to 20 kHz first reaches about 10184 Hz.
                const double alpha = 1.0 - std::exp (-(double) stepSamples / (0.025 * sampleRate));
                const double logFreq = std::log ((double) currentFreq);
                currentFreq = (float) std::exp (logFreq + (std::log ((double) targetFreq) - logFreq) * alpha);
                currentGain += (float) ((targetGain - currentGain) * alpha);
                // An exponential approach never quite arrives, so close values snap to the target
                // and the redesigning stops.
                if (std::abs (targetFreq - currentFreq) < 1.0f)
                    currentFreq = targetFreq;
                if (std::abs (targetGain - currentGain) < 0.001f)
                    currentGain = targetGain;

                BandDesign d;
                design (d, currentFreq, currentGain, sampleRate);
                cascade.setDesign (d, stepSamples);
            }
        }

        // A run ends at the step or the block, whichever comes first: from a fresh step, 48
        // samples split into 32 and 16, and the next block finishes the remaining 16.
        const int len = std::min (stepLeft, n - pos);
        for (int i = pos; i < pos + len; ++i)
        {
            // Advanced once per sample, not per channel, so left and right share the same point of
            // the coefficient ramp.
            cascade.advance();
            left[i] = (float) cascade.processSample (0, left[i]);
            if (right != nullptr)
                right[i] = (float) cascade.processSample (1, right[i]);
        }
        pos += len;
        stepLeft -= len;
    }

    // A non-finite input would leave the cascade non-finite for good: clear it (and this block,
    // which it has already spoiled) so the next clean block plays.
    if (! cascadeIsFinite())
    {
        cascade.clear();
        for (int c = 0; c < channels; ++c)
            block.clear (c, 0, n);
    }
}

} // namespace vh
