/*
 * Adds a synthesised lower octave and upper harmonics to a block, in place and sample by sample.
 * process retunes filters whose control has moved, splits each channel in two and averages the low
 * bands into one mono signal. That signal feeds two paths: detector, divider, envelope and gate
 * make the octave, while harmonicSource and a band-pass make the harmonics. Both results go
 * equally to left and right, on top of the recombined bands. prepare sets rates and ramp lengths
 * and ends in reset, which leaves the tuning to the next process call.
 */
#include "modules/bass/SubGenerator.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
void designSection (SvfSection& s, bool lowPass, double hz) noexcept
{
    // Keeps the corner just under half the sample rate, at 48 kHz no higher than 23520 Hz.
    const double corner = std::min (hz, 0.49 * s.sampleRate);
    if (lowPass)
        s.designLowPass (corner, SubGenerator::sectionQ);
    else
        s.designHighPass (corner, SubGenerator::sectionQ);
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, 0.05f * db);
}

// Puts a ramp at rest on a value, so that processing after a reset starts at the current setting
// instead of gliding there from an old one.
void settle (LinearRamp& r, float value) noexcept
{
    r.current = r.target = value;
    r.remaining = 0;
    r.initialised = true;
}
} // namespace

SubGenerator::SubGenerator (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name)) {}

SubGenerator::~SubGenerator() = default;

void SubGenerator::addParameters (ParamDeclarer& d)
{
    d.flt (freq, "freq", "Bass Freq", 40.0f, 250.0f, 100.0f, "Hz", 100.0f, 0);
    d.flt (sub, "sub", "Sub Octave", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (harm, "harm", "Harmonics", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (tone, "tone", "Sub Tone", 30.0f, 160.0f, 70.0f, "Hz", 70.0f, 0);
    d.flt (lows, "lows", "Original Lows", -24.0f, 0.0f, 0.0f, "dB", noSkew, 1);
}

void SubGenerator::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    crossover.setSampleRate (sampleRate);
    for (auto* s : { &detectorLowpass[0], &detectorLowpass[1], &toneLowpass[0], &toneLowpass[1],
                     &harmonicsHighpass[0], &harmonicsHighpass[1], &harmonicsLowpass })
        s->sampleRate = sampleRate;

    // 40 ms at 48 kHz are 1920 samples; the lower bound below keeps a ramp at one sample or more.
    const int length = (int) (sampleRate * rampMs * 0.001);
    for (auto* r : { &subRamp, &harmRamp, &lowsRamp })
    {
        r->length = length < 2 ? 1 : length;
        r->initialised = false;
        r->remaining = 0;
    }
    // Has to come last: it settles the ramps and sets the initialised flag that the loop above
    // cleared.
    reset();
}

void SubGenerator::reset()
{
    crossover.clear();
    for (auto* s : { &detectorLowpass[0], &detectorLowpass[1], &toneLowpass[0], &toneLowpass[1],
                     &harmonicsHighpass[0], &harmonicsHighpass[1], &harmonicsLowpass })
        s->clear();
    flipSign = 1.0f;
    previousDetector = envelope = gate = 0.0f;
    samplesSinceFlip = 0;
    // Both controls start at 30 Hz or more, so -1 is more than 0.1 away from either and the next
    // block designs the filters.
    lastFreq = lastTone = -1.0f;
    settle (subRamp, 0.01f * sub.get());
    settle (harmRamp, 0.01f * harm.get());
    settle (lowsRamp, dbToGain (lows.get()));
}

void SubGenerator::tuneSplit (float hz) noexcept
{
    crossover.setCutoff (hz);
    // The detector stops at 160 Hz even for a higher split, while the harmonics band keeps
    // following it: a split of 250 Hz gives a detector at 160 Hz and a band from 300 to 1750 Hz.
    for (auto& s : detectorLowpass)
        designSection (s, true, std::max (5.0, std::min (160.0, (double) hz)));
    for (auto& s : harmonicsHighpass)
        designSection (s, false, std::max (5.0, 1.2 * hz));
    designSection (harmonicsLowpass, true, std::max (5.0, std::min (0.45 * sampleRate, 7.0 * hz)));
    lastFreq = hz;
}

void SubGenerator::tuneTone (float hz) noexcept
{
    for (auto& s : toneLowpass)
        designSection (s, true, std::max (5.0, (double) hz));
    lastTone = hz;
}

// Two flips make one period of the square, so an 80 Hz input gives 40 Hz. The previous sample is
// stored on every call, so a crossing that comes too early is dropped, not postponed.
bool SubGenerator::stepDivider (float d, int hold) noexcept
{
    const int n = samplesSinceFlip;
    samplesSinceFlip = n + 1;
    const bool flips = d > 0.0f && previousDetector <= 0.0f && n >= hold;
    if (flips)
    {
        flipSign = -flipSign;
        samplesSinceFlip = 0;
    }
    previousDetector = d;
    return flips;
}

float SubGenerator::meterFraction (float peak) noexcept
{
    // The floor keeps zero out of the logarithm. A peak of 0.1 is -20 dB, so 28 / 48 gives about
    // 0.58.
    const float level = peak > 1.0e-6f ? 20.0f * std::log10 (peak) + 48.0f : -72.0f;
    return juce::jlimit (0.0f, 1.0f, level / 48.0f);
}

float SubGenerator::harmonicSource (float m) noexcept
{
    const float y = 4.0f * m;
    // The curve reaches exactly 1 at y = 3, so it meets the flat part without a step.
    const float clipped = y >= 3.0f ? 1.0f : y <= -3.0f ? -1.0f : y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
    // The first term is close to 0.8 |m|; subtracting 0.001, the root of 1.0e-6, brings it to 0 at
    // silence. The second is 1.2 times what the clipper takes away, almost nothing for small m. At
    // m = 0.25 they give about 0.2 and 0.067.
    return (std::sqrt (16.0f * m * m + 1.0e-6f) - 0.001f) * 0.25f * 0.8f - 1.2f * (0.25f * clipped - m);
}

void SubGenerator::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n < 1 || channels < 1)
        return;

    const float f = freq.get(), t = tone.get();
    // Compares with the last tuned value, not the last block's, so slow drifts add up until they
    // pass 0.1 Hz and are not lost.
    if (std::abs (f - lastFreq) > 0.1f)
        tuneSplit (f);
    if (std::abs (t - lastTone) > 0.1f)
        tuneTone (t);

    subRamp.setTarget (0.01f * sub.get());
    harmRamp.setTarget (0.01f * harm.get());
    lowsRamp.setTarget (dbToGain (lows.get()));

    // 120 samples at 48 kHz, which keeps ripple around zero from flipping the divider at a high
    // rate.
    const int hold = (int) (sampleRate / 400.0);
    const float envelopeRise = (float) std::exp (-1.0 / (envelopeAttack * sampleRate));
    const float envelopeFall = (float) std::exp (-1.0 / (envelopeRelease * sampleRate));

    float* left = block.getWritePointer (0);
    float* right = channels >= 2 ? block.getWritePointer (1) : nullptr;
    float subPeak = 0.0f, harmonicsPeak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample (from a module before this one) enters as silence.
        const float inL = std::isfinite (left[i]) ? left[i] : 0.0f;
        float lowL, highL, lowR, highR;
        crossover.processChannelSample (0, inL, lowL, highL);
        if (right != nullptr)
        {
            const float inR = std::isfinite (right[i]) ? right[i] : 0.0f;
            crossover.processChannelSample (1, inR, lowR, highR);
        }
        else
        {
            // With one channel the average below is then the left low band at full level.
            lowR = lowL;
            highR = highL;
        }

        const float m = (lowL + lowR) * 0.5f;
        const float d = detectorLowpass[1].processSample (0, detectorLowpass[0].processSample (0, m));
        const float magnitude = std::abs (d);
        // The factor is the share of the old distance that remains, so the larger release value
        // makes the envelope fall more slowly than it rises.
        envelope = magnitude + (envelope - magnitude) * (magnitude > envelope ? envelopeRise : envelopeFall);

        stepDivider (d, hold);
        // Fades the octave in and out instead of switching it. The rate is per sample, so the fade
        // takes half as long at twice the sample rate.
        gate += ((envelope > gateOpenLevel ? 1.0f : 0.0f) - gate) * gateRate;

        const float square = flipSign * envelope * gate * 2.0f;
        const float s = toneLowpass[1].processSample (0, toneLowpass[0].processSample (0, square)) * subRamp.advance();

        const float h = harmonicSource (m);
        const float band = harmonicsLowpass.processSample (
            0, harmonicsHighpass[1].processSample (0, harmonicsHighpass[0].processSample (0, h)));
        const float harmonics = band * harmRamp.advance() * 1.6f;

        const float lowGain = lowsRamp.advance();
        left[i] = lowL * lowGain + highL + s + harmonics;
        if (right != nullptr)
            right[i] = s + harmonics + lowR * lowGain + highR;

        subPeak = std::max (subPeak, std::abs (s));
        harmonicsPeak = std::max (harmonicsPeak, std::abs (harmonics));
    }

    // Peaks are taken behind the amount ramps, so a part that is turned down to 0 % also reads 0.
    subLevel.store (meterFraction (subPeak));
    harmonicsLevel.store (meterFraction (harmonicsPeak));
}

} // namespace vh
