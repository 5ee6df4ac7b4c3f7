/*
 * Runs the audio loop. Choices, LFO speed and ramp targets are read once per block; the ramps, the
 * follower and the LFO then advance per sample. Each channel goes through drive, filter and mix in
 * that order. The two channels share the ramps, the envelope and the LFO phase, while the filter
 * and drive memories are kept per channel.
 */
#include "modules/synth/FilterMotion.h"
#include "dsp/NoteDivisions.h"
#include "dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// The first section of the 24 dB/oct types is a fixed Butterworth pair; the resonance lives in the
// second.
constexpr float butterworthDamping = 1.4142f;

int choiceIndex (float raw, int last) noexcept
{
    if (! std::isfinite (raw))
        return 0;
    // The float is clamped before rounding so that a huge value cannot overflow the integer, and
    // the index is clamped after it: with last = 5, 1e9 becomes 6 and then 5.
    return std::clamp ((int) std::lround (std::clamp (raw, -1.0f, (float) last + 1.0f)), 0, last);
}

// One sample of the selected filter type for one channel at frequency coefficient g and damping k.
// The outputs are the sections' input, band-pass and low-pass values mixed: low-pass l, band-pass k b,
// high-pass in - k b - l, notch in - k b.
float filterSample (SvfSection& first, SvfSection& second, int type, int ch, float g, float k, float in) noexcept
{
    // The coefficients are set on each call because both channels use the same two sections, and g
    // can differ between them when the stereo phase is not 0.
    switch (type)
    {
        case FilterMotion::Type::lowPass24:
            first.setCoefficients (SvfType::lowPass, g, butterworthDamping, 0.0f, 0.0f, 1.0f);
            second.setCoefficients (SvfType::lowPass, g, k, 0.0f, 0.0f, 1.0f);
            return second.processSample (ch, first.processSample (ch, in));
        case FilterMotion::Type::highPass24:
            first.setCoefficients (SvfType::highPass, g, butterworthDamping, 1.0f, -butterworthDamping, -1.0f);
            second.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
            return second.processSample (ch, first.processSample (ch, in));
        case FilterMotion::Type::bandPass:
            // Scaling the band-pass by k keeps its level at the centre frequency the same at any
            // resonance.
            first.setCoefficients (SvfType::bandPass, g, k, 0.0f, k, 0.0f);
            break;
        case FilterMotion::Type::highPass12:
            first.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
            break;
        case FilterMotion::Type::notch:
            // No kind of its own: the tag is informational; the mix below is the notch.
            first.setCoefficients (SvfType::bandPass, g, k, 1.0f, -k, 0.0f);
            break;
        default:
            first.setCoefficients (SvfType::lowPass, g, k, 0.0f, 0.0f, 1.0f);
            break;
    }
    return first.processSample (ch, in);
}
} // namespace

void FilterMotion::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int n = block.getNumSamples();
    const int channels = std::min (block.getNumChannels(), 2);
    if (n < 1 || channels < 1)
        return;
    juce::ScopedNoDenormals noDenormals;
    // Must come before the loop, which builds on the stored envelope, phase and drive state.
    clearBadState();

    const int type = choiceIndex (filterType.get(), 5);
    const int shape = choiceIndex (lfoShape.get(), 5);
    const int division = choiceIndex (lfoDivision.get(), numNoteDivisions - 1);
    const bool sync = lfoSync.get() > 0.5f;

    double increment;
    if (sync)
    {
        const double beats = std::max ((double) noteDivisions[division].beats, 0.001);
        // Cycles per sample: at 120 bpm with a division of 1 beat and 48 kHz, 2 / 48000, or two
        // cycles per second. While the host is stopped the phase runs on at this speed from where
        // it was.
        increment = (context.bpm / 60.0) / (beats * sampleRate);
        if (context.isPlaying && std::isfinite (context.ppqPosition))
            lfoPhase = context.ppqPosition / beats;   // follow the song position
    }
    else
    {
        increment = rate.get() / sampleRate;
    }
    // A bad tempo holds the LFO still for the block instead of spoiling the phase carried into
    // later ones.
    if (! std::isfinite (increment))
        increment = 0.0;

    cutoffRamp.setTarget (std::log2 (std::max (cutoff.get(), 1.0f)));
    resonanceRamp.setTarget (resonance.get() / 100.0f);
    driveRamp.setTarget (drive.get());
    mixRamp.setTarget (mix.get() / 100.0f);
    lfoRamp.setTarget (lfoDepth.get() / 100.0f);
    envRamp.setTarget (envDepth.get() / 100.0f);

    // Degrees to cycles: 180 becomes 0.5.
    const double phaseOffset = stereoPhase.get() / 360.0;
    const double piOverRate = pi / sampleRate;
    float* io[2] = { block.getWritePointer (0), channels > 1 ? block.getWritePointer (1) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        const float base = cutoffRamp.advance();
        const float reso = resonanceRamp.advance();
        const float driveDb = driveRamp.advance();
        const float wet = mixRamp.advance();
        const float lfoAmount = lfoRamp.advance();
        const float envAmount = envRamp.advance();

        float in[2] = { finiteOrZero (io[0][i]), channels > 1 ? finiteOrZero (io[1][i]) : 0.0f };

        // Peak follower: 5 ms up, 150 ms down. -40 dBFS and below move nothing, 0 dBFS the full depth.
        const float peak = channels > 1 ? std::max (std::abs (in[0]), std::abs (in[1])) : std::abs (in[0]);
        // The coefficient is the share of the distance kept per sample, so a value nearer 1 is
        // slower. The louder channel drives the one envelope, which keeps the sweep equal on both
        // sides.
        envelope = peak + (envelope - peak) * (peak > envelope ? attackCoef : releaseCoef);
        float envLevel = 0.0f;
        // Only the conversion to a depth is skipped at amount 0; the follower keeps running, so
        // its level is current when the amount is raised.
        if (envAmount != 0.0f)
        {
            // An envelope of 0.1 is -20 dB, which gives e = 20 and a level of 0.5. The fixed -80
            // avoids the logarithm of 0 and equals the formula's value at 1e-6.
            const float e = envelope > 1e-6f ? 20.0f * std::log10 (envelope) + 40.0f : -80.0f;
            envLevel = e < 0.0f ? 0.0f : std::min (e / 40.0f, 1.0f);
        }

        const bool driving = driveDb > 0.01f;
        const float driveGain = driving ? std::pow (10.0f, driveDb / 20.0f) : 1.0f;
        // Resonance 0 gives a damping of 2, 25% gives 1.51 and 100% gives 0.04, so some damping is
        // left at the top.
        const float k = 2.0f - 1.96f * reso;

        for (int ch = 0; ch < channels; ++ch)
        {
            // Only the second channel is shifted, and it runs ahead of the first.
            const double phase = ch == 0 ? lfoPhase : lfoPhase + phaseOffset;
            const float lfo = lfoValue (ch, shape, phase);
            const float fc = cutoffHz (base, lfoAmount, lfo, envAmount, envLevel, sampleRate);
            // The tangent maps the cutoff to the trapezoidal sections' coefficient, so the corner
            // falls on fc even at high frequencies.
            const float g = (float) std::tan (piOverRate * fc);

            const float x = in[ch];
            float filterIn = x;
            if (driving)
                filterIn = driveState[ch].step (SatStyle::tape, (double) driveGain * x) / driveGain;

            float y = filterSample (stage1, stage2, type, ch, g, k, filterIn);
            // Clears the integrators of both sections for this channel, since a non-finite state
            // would feed back into later samples. The other channel's states stay as they are.
            if (! std::isfinite (y))
            {
                stage1.ic1eq[ch] = stage1.ic2eq[ch] = stage2.ic1eq[ch] = stage2.ic2eq[ch] = 0.0f;
                y = 0.0f;
            }
            // The filter has run even at a mix of 0, so its state is up to date when the mix comes
            // up.
            io[ch][i] = wet == 0.0f ? x : x + wet * (y - x);
        }

        // Advances after both channels have read the phase.
        lfoPhase += increment;
        // Keeps the fraction and drops whole cycles, so a free-running phase does not grow until
        // small increments lose precision: 1000000.25 becomes 0.25.
        if (lfoPhase > 1000000.0)
            lfoPhase -= std::floor (lfoPhase);
    }
}

} // namespace vh
