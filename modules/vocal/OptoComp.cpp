/*
 * Compresses audio through a modelled optical cell, then adds colour and makeup gain and publishes
 * meter levels. process reads the parameters into blockState, cuts the host block into pieces that
 * fit gainBuffer, and runs each piece through computeGain, colourStage and applyMakeup in that
 * order. gainBuffer hands the per-sample gain from the first stage to the second, while blockState
 * collects the block's peaks for the meters. Detector, cell, filter and ramp state live in
 * members, so they carry on across pieces and blocks. prepare sizes the buffer and sets the
 * coefficients, then calls reset; until it has run, process leaves the audio as it is.
 */
#include "modules/vocal/OptoComp.h"
#include "modules/vocal/OptoShaper.h"
#include "dsp/SampleGuard.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr float pi = 3.14159265358979323846f;

// The result multiplies the old distance from the target, as in y = x + (y - x) * k, so a value
// nearer 1 moves more slowly.
float onePole (double timeSeconds, double sampleRate) noexcept
{
    return (float) onePoleRetention (timeSeconds, sampleRate);
}


} // namespace

OptoComp::OptoComp (int flavour, juce::String name)
    : Module ("opto", std::move (name)), ironFlavour (flavour)
{
}

const OptoComp::Flavour& OptoComp::flavour() const noexcept
{
    // Headroom falls as colour rises: Iron at 35% gets 3.5 - 2.7 * 0.35 = 2.555, and less headroom
    // makes the curve bend sooner.
    static constexpr Flavour iron { 3.5f, 40.0f, 250.0f, 2500.0f, 0.08f, 3.5f, 0.8f };
    static constexpr Flavour tube { 10.0f, 60.0f, 450.0f, 5000.0f, 0.12f, 3.0f, 0.55f };
    return ironFlavour != 0 ? iron : tube;
}

void OptoComp::addParameters (ParamDeclarer& d)
{
    const bool iron = ironFlavour != 0;
    d.flt (peak, "peak", "Peak Reduction", 0.0f, 100.0f, 40.0f, "", noSkew, 0);
    d.flt (gain, "gain", "Gain", -10.0f, 30.0f, 2.0f, "dB", noSkew, 1);
    d.choice (mode, "mode", "Mode", { "Compress", "Limit" }, 0);
    d.flt (emphasis, "emph", "Emphasis", 0.0f, 100.0f, iron ? 20.0f : 0.0f, "%", noSkew, 1);
    d.flt (color, "color", iron ? "Iron" : "Tube", 0.0f, 100.0f, 35.0f, "%", noSkew, 1);
    d.flt (memory, "memory", "Memory", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.boolean (link, "link", "Stereo Link", true);
    d.boolean (externalSidechain, "extsc", "External SC", false);
    d.choice (meter, "meter", "Meter", { "GR", "+4", "+10" }, 0);
}

void OptoComp::prepare (double newSampleRate, int maxBlockSize, int)
{
    // A rate that is infinite, not a number or below 1000 Hz becomes 48000, so the divisions and
    // filter designs below get a usable value.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 1000.0 ? newSampleRate : 48000.0;
    const double fs = sampleRate;
    // Both shared tables exist from the oversampler's construction; this only checks their guards.
    decimatorFir();
    upsamplePhaseTable();

    // 4 pi is 2 pi times the 2 Hz corner; at 48 kHz the coefficient is about 0.99974.
    dcCoefficient = (float) (1.0 - 4.0 * (double) pi / fs);   // 2 Hz high-pass

    for (auto& f : emphasisFilter)
    {
        f.sampleRate = fs;
        // The 0.49 factor keeps the corner under half the sample rate; it replaces 2500 Hz only at
        // rates below about 5.1 kHz.
        f.designHighShelf (std::min (2500.0, 0.49 * fs), 0.7, 12.0);
    }

    const auto& fl = flavour();
    followerAttack = onePole (0.0003, fs);
    followerRelease = onePole (0.0006, fs);
    chargeUp = onePole (2.5, fs);
    chargeDown = onePole (7.0, fs);
    cellAttack = onePole (fl.attackMs * 0.001, fs);
    cellFastRelease = onePole (fl.fastReleaseMs * 0.001, fs);
    vuCoefficient = onePole (0.1, fs);
    tubeOffset = opto::tubeOffset();

    // 30 ms, which is 1440 samples at 48 kHz.
    const int rampLength = std::max (1, (int) (0.03 * fs));
    for (auto* ramp : { &makeupRamp, &peakRamp })
    {
        ramp->length = rampLength;
        ramp->remaining = 0;
        ramp->initialised = false;
    }

    const int capacity = std::max (1, maxBlockSize);
    // Two channels are allocated even for mono, because colourStage takes a read pointer to both.
    if (gainBuffer.getNumChannels() != 2 || gainBuffer.getNumSamples() != capacity)
        gainBuffer.setSize (2, capacity);
    gainBuffer.clear();

    // Has to follow the ramp setup above, since reset places both ramps on the current parameter
    // values and marks them initialised.
    reset();
}

void OptoComp::reset()
{
    oversampler.reset();
    for (auto& f : emphasisFilter)
        f.clear();
    for (int c = 0; c < 2; ++c)
        follower[c] = memoryCharge[c] = cellFast[c] = cellSlow[c] = lastOutput[c] = dcPrevIn[c] = dcPrevOut[c] = 0.0f;
    vuPower = 0.0f;

    const float makeup = std::pow (10.0f, gain.get() / 20.0f);
    const float peakValue = peak.get();
    makeupRamp.current = makeupRamp.target = makeup;
    peakRamp.current = peakRamp.target = peakValue;
    makeupRamp.remaining = peakRamp.remaining = 0;
    makeupRamp.initialised = peakRamp.initialised = true;
    // -1 lies outside the parameter's 0 to 100 range, so the next sample recomputes drive.
    drivePeak = -1.0f;
}

void OptoComp::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = block.getNumSamples();
    // Channels past the second are left untouched.
    const int numChannels = std::min (2, block.getNumChannels());

    const auto* sc = context.sidechain;
    // A key shorter than the block would be read past its end, so it is ignored and the detector
    // falls back to its own output.
    const bool external = externalSidechain.isOn() && sc != nullptr && sc->getNumChannels() > 0
                          && sc->getNumSamples() >= numSamples;

    makeupRamp.setTarget (std::pow (10.0f, gain.get() / 20.0f));
    peakRamp.setTarget (peak.get());

    const auto& fl = flavour();
    auto& b = blockState;
    b.link = link.isOn();
    b.limit = juce::roundToInt (mode.get()) == 1;
    b.emphasisAmount = emphasis.get() / 100.0f;
    // Memory at 0, 50 and 100 gives 0.2, 0.6 and 1.0 of the flavour's long release time.
    b.memoryScale = 0.2f + 0.008f * memory.get();
    b.detectorScale = b.limit ? 1.6f : 1.0f;
    b.colourMix = color.get() / 100.0f;
    b.headroom = fl.headroomAt0 + (fl.headroomAt100 - fl.headroomAt0) * b.colourMix;
    b.largestOnePlusP = 1.0f;
    b.largestOutput = 0.0f;
    b.vuDivisor = std::max (1, numChannels);

    const int capacity = gainBuffer.getNumSamples();
    if (numChannels > 0 && capacity > 0)
    {
        // In mono both pointers name the same channel; the stages loop over numChannels, so it is
        // still processed once.
        float* channels[2] = { block.getWritePointer (0), block.getWritePointer (numChannels - 1) };
        const float* keys[2] = { nullptr, nullptr };
        const int keyChannels = external ? std::min (2, sc->getNumChannels()) : 0;
        if (external)
        {
            keys[0] = sc->getReadPointer (0);
            keys[1] = sc->getReadPointer (keyChannels - 1);   // a one-channel key feeds both
        }
        // With a capacity of 512, a block of 1000 runs as 512 and then 488 samples.
        for (int start = 0; start < numSamples; start += capacity)
        {
            const int n = std::min (capacity, numSamples - start);
            float* pieces[2] = { channels[0] + start, channels[1] + start };
            const float* keyPieces[2] = { external ? keys[0] + start : nullptr, external ? keys[1] + start : nullptr };
            computeGain (pieces, numChannels, n, external ? keyPieces : nullptr);
            colourStage (pieces, numChannels, n);
            applyMakeup (pieces, numChannels, n);
        }
    }

    // The gain is 1 / (1 + p), so this is the block's deepest reduction as a positive figure: p =
    // 1 reads about 6 dB.
    meterValue.store (20.0f * std::log10 (b.largestOnePlusP));
    outputPeakDb.store (b.largestOutput > 1.0e-6f ? 20.0f * std::log10 (b.largestOutput) : -120.0f);
    const float vuOffset = juce::roundToInt (meter.get()) == 2 ? 12.0f : 18.0f;
    // The tiny constant keeps the logarithm finite in silence. With the offset at 18, a mean
    // square of -18 dB reads 0.
    vuDb.store (10.0f * std::log10 (vuPower + 1.0e-12f) + vuOffset);
}

void OptoComp::computeGain (float* const* channels, int numChannels, int numSamples,
                            const float* const* sidechain) noexcept
{
    const auto& fl = flavour();
    const auto& b = blockState;
    const float e = b.emphasisAmount;
    const float longReleaseMs = b.memoryScale * fl.slowLongReleaseMs;
    const float baseMs = fl.slowBaseReleaseMs;
    const float samplesPerMs = (float) (0.001 * sampleRate);
    float largest = b.largestOnePlusP;

    for (int i = 0; i < numSamples; ++i)
    {
        const float peakNow = peakRamp.advance();
        // A steady peak value skips the power function. At Peak Reduction 40 the drive is 0.45 *
        // 40 - 10 = 8 dB, a factor of about 2.51.
        if (! (peakNow == drivePeak))
        {
            drivePeak = peakNow;
            drive = std::pow (10.0f, (0.45f * peakNow - 10.0f) / 20.0f);
        }
        const float driveNow = drive * b.detectorScale;

        float level[2];
        for (int c = 0; c < numChannels; ++c)
        {
            // Without a key, the detector hears the previous sample after gain reduction but
            // before colour and makeup, so the Gain knob does not alter the compression.
            const float in = sidechain != nullptr ? unbrokenOrZero (sidechain[c][i]) : lastOutput[c];
            const float x = in * driveNow;
            const float shelf = emphasisFilter[c].processSample (c, x);
            // Emphasis blends from the plain signal at 0 to the fully shelved one at 1.
            level[c] = std::abs (x + e * (shelf - x));
        }
        // Both channels follow the louder one; their gains match once their follower and cell
        // states have converged.
        if (b.link && numChannels == 2)
            level[0] = level[1] = std::max (level[0], level[1]);

        for (int c = 0; c < numChannels; ++c)
        {
            const float d = level[c];
            float& f = follower[c];
            f = d + (f - d) * (d > f ? followerAttack : followerRelease);
            float& m = memoryCharge[c];
            // Charges over 2.5 s and drains over 7 s, so it reflects how long and how hard the
            // cell has been driven.
            m = f + (m - f) * (m < f ? chargeUp : chargeDown);

            float& fast = cellFast[c];
            fast = f + (fast - f) * (fast < f ? cellAttack : cellFastRelease);
            float& slow = cellSlow[c];
            float slowCoefficient = cellAttack;
            if (! (slow < f))
            {
                // Iron with Memory 50 has a long release of 0.6 * 2500 = 1500 ms; a charge of 0.5
                // gives q = 0.6 and a release of 250 + 0.6 * 1250 = 1000 ms.
                const float q = std::clamp (1.2f * m, 0.0f, 1.0f);
                const float releaseMs = baseMs + q * (longReleaseMs - baseMs);
                slowCoefficient = std::exp (-1.0f / (releaseMs * samplesPerMs));
            }
            slow = f + (slow - f) * slowCoefficient;

            // The weights add up to 1, so a steady level passes unchanged before squaring. A level
            // of 2 gives p = 4 in Compress, about 14 dB of reduction, but p = 64 in Limit, about
            // 36 dB.
            const float level2 = (0.55f * fast + 0.45f * slow) * (0.55f * fast + 0.45f * slow);
            // Capped so that a runaway level still gives a finite meter; G is then 1e-20.
            const float p = std::min (b.limit ? level2 * level2 * level2 : level2, 1.0e20f);
            const float g = 1.0f / (1.0f + p);
            largest = std::max (largest, 1.0f + p);

            float& sample = channels[c][i];
            // A broken input sample is cleaned before it can reach lastOutput and, through the
            // feedback, the cell state.
            sample = unbrokenOrZero (sample) * g;
            lastOutput[c] = sample;
            gainBuffer.setSample (c, i, g);
        }
    }
    blockState.largestOnePlusP = largest;
}

void OptoComp::colourStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto& fl = flavour();
    opto::ColourSettings cs;
    cs.iron = ironFlavour != 0;
    cs.mix = blockState.colourMix;
    cs.headroom = blockState.headroom;
    cs.invHeadroom = 1.0f / cs.headroom;
    cs.offset = tubeOffset;
    const float* table = decimatorFir().data();
    const float* gains[2] = { gainBuffer.getReadPointer (0), gainBuffer.getReadPointer (1) };

    // Stage by stage across both channels, so the two channels' independent work overlaps.
    for (int i = 0; i < numSamples; ++i)
    {
        float v[2][4], diff[2][4];
        for (int c = 0; c < numChannels; ++c)
            upsample4x (oversampler, c, v[c], channels[c][i]);
        // The rounding amount grows with gain reduction: at a gain of 0.5, Iron uses 0.5 * 0.08 =
        // 0.04.
        for (int c = 0; c < numChannels; ++c)
            opto::colourDifference (v[c], (1.0f - gains[c][i]) * fl.softening, cs, diff[c]);
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][i];
            // Only what the colour adds goes through the decimator; the signal itself takes the
            // plain delay, so with no colour difference it is not filtered by the resampling.
            const float out = oversampler.cleanDelay (c, x) + decimate4x (oversampler, c, table, diff[c]);
            // Removes the constant offset that the asymmetric tube curve can produce.
            const float result = out - dcPrevIn[c] + dcCoefficient * dcPrevOut[c];
            dcPrevIn[c] = out;
            dcPrevOut[c] = result;
            channels[c][i] = result;
        }
        // Advances once per sample, after both channels have used the delay.
        oversampler.advanceCleanDelay();
    }
}

void OptoComp::applyMakeup (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto& b = blockState;
    const float invChannels = 1.0f / (float) b.vuDivisor;
    float largest = b.largestOutput;
    float power = vuPower;
    for (int i = 0; i < numSamples; ++i)
    {
        // One ramp step per sample, shared by the channels, keeps the stereo balance steady while
        // the gain moves.
        const float makeup = makeupRamp.advance();
        float squares = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float y = channels[c][i] * makeup;
            channels[c][i] = y;
            largest = std::max (largest, std::abs (y));
            squares += y * y;
        }
        const float meanSquare = squares * invChannels;
        // Smooths power over 0.1 s, averaged across the channels, so a signal in just one of two
        // channels reads 3 dB lower than the same signal in both.
        power = meanSquare + (power - meanSquare) * vuCoefficient;
    }
    vuPower = power;
    b.largestOutput = largest;
}

} // namespace vh
