/*
 * Generates harmonics of the upper band and of the low end at four times the rate and adds them to
 * the dry signal. For each block, process retunes the band filters if the frequency moved, then
 * works in pieces no longer than the prepared size: it advances the ramps, upsamples, lets
 * generate add the harmonics in place, downsamples and checks the result. Until prepare has built
 * the oversampler, audio passes through unchanged and the meter reads 0. prepare ends in reset,
 * and reset shares clearSignalState with the recovery from non-finite audio.
 */
#include "modules/vocal_extra/Exciter.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// Tunes a section as a low-pass (highPass false) or high-pass at hz, limited to [5 Hz, 0.49 rate],
// with the exciter's damping. The states stay, so a retune while playing does not click.
void tune (SvfSection& s, bool highPass, float hz) noexcept
{
    const float limit = (float) (0.49 * s.sampleRate);
    const float f = std::min (std::max (hz, 5.0f), limit);
    // The tangent pre-warps the corner for the bilinear transform. With the limit above, its
    // argument is at most 0.49 pi, so g stays positive and tops out near 32 instead of running off
    // to infinity at half the rate.
    const float g = std::tan (f * 3.1415927f / (float) s.sampleRate);
    const float k = Exciter::damping;
    if (highPass)
        s.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
    else
        s.setCoefficients (SvfType::lowPass, g, k, 0.0f, 0.0f, 1.0f);
}

// The body generator's soft clip: Y (Y^2 + 27) / (9 Y^2 + 27) inside (-3, 3), +-1 outside.
float softClip (float y) noexcept
{
    // The curve itself reaches 3 x 36 / 108 = 1 at y = 3, so the switch to the constant makes no
    // step.
    if (y >= 3.0f)
        return 1.0f;
    if (y <= -3.0f)
        return -1.0f;
    const float y2 = y * y;
    return y * (y2 + 27.0f) / (9.0f * y2 + 27.0f);
}

bool finiteStates (const SvfSection& s) noexcept
{
    return std::isfinite (s.ic1eq[0]) && std::isfinite (s.ic1eq[1]) && std::isfinite (s.ic2eq[0])
           && std::isfinite (s.ic2eq[1]);
}

float peakDb (float peak) noexcept
{
    // -120 dB is the level of 1e-6 itself, so the floor joins the curve without a jump.
    return peak > 1.0e-6f ? 20.0f * std::log10 (peak) : -120.0f;
}
} // namespace

Exciter::Exciter (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
}

Exciter::~Exciter() = default;

void Exciter::addParameters (ParamDeclarer& d)
{
    d.flt (frequency, "freq", "Freq", 1000.0f, 16000.0f, 3500.0f, "Hz", 4000.0f, 0);
    d.flt (amount, "amount", "Amount", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (character, "char", "Character", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (body, "body", "Body", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.flt (mix, "mix", "Mix", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
}

void Exciter::prepare (double newSampleRate, int maxBlockSize, int numChannels)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxChunk = std::max (1, maxBlockSize);
    oversamplerChannels = numChannels >= 2 ? 2 : 1;

    // The 2 is an exponent: two doubling stages give the factor of four. The last argument asks
    // JUCE for a whole-sample latency, so the rounding in getLatencySamples loses nothing.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) oversamplerChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) maxChunk);

    oversampledRate = 4.0 * sampleRate;
    envelopeCoeff = (float) onePoleCoefficient (0.005, oversampledRate);

    // The rate has to be set before the tune calls below, which read it from the section. The two
    // band sections are left for process to tune.
    for (auto* s : { &bandHighpass, &harmonicHighpass, &bodyLowpass, &bodyHighpass, &bodyTopLowpass })
        s->sampleRate = oversampledRate;
    tune (bodyLowpass, false, 220.0f);
    tune (bodyHighpass, true, 160.0f);
    tune (bodyTopLowpass, false, 1400.0f);

    const int length = (int) (rampMs * sampleRate * 0.001);
    for (auto* ramp : { &amountRamp, &bodyRamp, &mixRamp, &characterRamp })
    {
        ramp->length = length < 2 ? 1 : length;
        ramp->remaining = 0;
        ramp->initialised = false;
    }

    reset();
}

void Exciter::clearSignalState() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto* s : { &bandHighpass, &harmonicHighpass, &bodyLowpass, &bodyHighpass, &bodyTopLowpass })
        s->clear();
    envelope[0] = envelope[1] = 0.0f;
}

void Exciter::reset()
{
    clearSignalState();

    // Each ramp jumps straight to its parameter's present value, so playback after a reset does
    // not glide in from an old setting.
    const std::pair<LinearRamp*, float> ramps[] = { { &amountRamp, amount.get() },
                                                    { &bodyRamp, body.get() },
                                                    { &mixRamp, mix.get() },
                                                    { &characterRamp, character.get() } };
    for (const auto& [ramp, value] : ramps)
    {
        ramp->current = ramp->target = value / 100.0f;
        ramp->step = 0.0f;
        ramp->remaining = 0;
        ramp->initialised = true;
    }
    // No frequency in the parameter's range lies within 0.5 Hz of -1, so the next process call is
    // sure to tune both band filters.
    lastFrequency = -1.0f;
}

int Exciter::getLatencySamples() const
{
    if (oversampler == nullptr)
        return 0;
    return (int) std::lround (oversampler->getLatencyInSamples());
}

float Exciter::meterReading (float inputPeak, float addedPeak) noexcept
{
    // Two silent peaks would both read -120 dB and put the bar at full scale.
    if (! (inputPeak > 1.0e-6f))
        return 0.0f;
    // Maps -40..0 dB relative to the input onto 0..1: an input peak of 1.0 with an added peak of
    // 0.1 is -20 dB and reads 0.5.
    const float reading = (peakDb (addedPeak) - peakDb (inputPeak) + 40.0f) / 40.0f;
    return std::isfinite (reading) ? std::clamp (reading, 0.0f, 1.0f) : 0.0f;
}

// Covers the exciter's own states only. The oversampler's filters are not visible here, so process
// also scans the downsampled output.
bool Exciter::stateIsFinite() const noexcept
{
    return std::isfinite (envelope[0]) && std::isfinite (envelope[1]) && finiteStates (bandHighpass)
           && finiteStates (harmonicHighpass) && finiteStates (bodyLowpass) && finiteStates (bodyHighpass)
           && finiteStates (bodyTopLowpass);
}

void Exciter::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    if (n <= 0)
        return;
    juce::ScopedNoDenormals noDenormals;

    const float freq = frequency.get();
    // Spares the tangents while the knob rests. lastFrequency holds the tuned value, not the last
    // one seen, so a slow drift still adds up to a retune.
    if (std::abs (freq - lastFrequency) > 0.5f)
    {
        tune (bandHighpass, true, freq);
        tune (harmonicHighpass, true, 1.15f * freq);
        lastFrequency = freq;
    }

    amountRamp.setTarget (amount.get() * 0.01f);
    bodyRamp.setTarget (body.get() * 0.01f);
    mixRamp.setTarget (mix.get() * 0.01f);
    characterRamp.setTarget (character.get() * 0.01f);

    // A one-channel oversampler cannot take a second channel (a prepare that promised one).
    const int channels = std::min ({ block.getNumChannels(), 2, oversampler != nullptr ? oversamplerChannels : 0 });
    Peaks peaks;

    // A block longer than the oversampler was prepared for is split: 1200 samples with a maxChunk
    // of 512 run as 512, 512 and 176.
    for (int start = 0; start < n; start += std::max (maxChunk, 1))
    {
        const int len = std::min (std::max (maxChunk, 1), n - start);

        // The ramps run at the base rate: their values at both ends of this piece.
        float begin[4], end[4];
        // This order fixes the indices passed to generate: 0 amount, 1 body, 2 mix, 3 character.
        LinearRamp* ramps[4] = { &amountRamp, &bodyRamp, &mixRamp, &characterRamp };
        for (int r = 0; r < 4; ++r)
        {
            begin[r] = ramps[r]->current;
            for (int i = 0; i < len; ++i)
                ramps[r]->advance();
            end[r] = ramps[r]->current;
        }

        if (channels <= 0)
            continue;

        // base points into the host's block, so the downsampling below writes its result straight
        // back there.
        juce::dsp::AudioBlock<float> base (block.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) len);
        auto up = oversampler->processSamplesUp (base).getSubsetChannelBlock (0, (size_t) channels);
        const int count = (int) up.getNumSamples();

        // Peaks are gathered per piece and merged only after the check, so a discarded piece never
        // reaches the meter.
        Peaks piece;
        for (int c = 0; c < channels; ++c)
            generate (up.getChannelPointer ((size_t) c), c, count, begin[0], end[0], begin[1], end[1], begin[2], end[2],
                      begin[3], end[3], piece);

        oversampler->processSamplesDown (base);

        // A non-finite input leaves the filters, the envelope and the oversampler's own filters
        // non-finite for good. Clear them so the next clean block plays, and let nothing broken out.
        bool finite = stateIsFinite() && std::isfinite (piece.input) && std::isfinite (piece.added);
        for (int c = 0; c < channels && finite; ++c)
        {
            const float* x = base.getChannelPointer ((size_t) c);
            for (int i = 0; i < len; ++i)
                if (! std::isfinite (x[i]))
                {
                    finite = false;
                    break;
                }
        }
        if (! finite)
        {
            clearSignalState();
            base.clear();
            continue;
        }
        peaks.input = std::max (peaks.input, piece.input);
        peaks.added = std::max (peaks.added, piece.added);
    }

    harmonicsMeter.store (meterReading (peaks.input, peaks.added));
}

void Exciter::generate (float* x, int channel, int count, float a0, float a1, float b0, float b1, float m0, float m1,
                        float c0, float c1, Peaks& peaks) noexcept
{
    const float invCount = 1.0f / (float) count;
    const float da = a1 - a0, db = b1 - b0, dm = m1 - m0, dc = c1 - c0;
    float& env = envelope[channel];
    const float coeff = envelopeCoeff;
    float inputPeak = peaks.input, addedPeak = peaks.added;

    for (int j = 0; j < count; ++j)
    {
        // t stops just short of 1; the next piece begins at this piece's end value, so the ramps
        // join up without repeating a point.
        const float t = (float) j * invCount;
        const float a = a0 + da * t, b = b0 + db * t, m = m0 + dm * t, ch = c0 + dc * t;
        const float q = x[j];

        const float hp = bandHighpass.processSample (channel, q);
        // Follows the mean square of the band; its square root is the RMS level used to normalise.
        // The 1e-7 keeps the division below defined in silence.
        env += (hp * hp - env) * coeff;
        const float level = std::sqrt (env) + 1.0e-7f;
        // A steady sine peaks at sqrt 2 times its RMS, so the factor 0.7071 brings u to a peak of
        // 1, where the polynomials give clean harmonics. An attack outruns the envelope, and the
        // clamp holds it to 1.6.
        const float u = std::clamp (hp / level * 0.7071f, -1.6f, 1.6f);
        const float u2 = u * u;
        // For u = cos(x), 2u^2 - 1 is cos(2x) and (4u^2 - 3)u is cos(3x); ch at +1 leaves only the
        // first, at -1 only the second. Multiplying by level restores the loudness removed by the
        // normalising, and level / (level + 3e-5) fades the generator out near silence, being one
        // half at 3e-5.
        const float y = 0.5f * level * (level / (level + 3.0e-5f))
                        * ((1.0f + ch) * 0.5f * (2.0f * u2 - 1.0f) + (1.0f - ch) * 0.5f * (4.0f * u2 - 3.0f) * u);
        const float harmonics = harmonicHighpass.processSample (channel, y) * a * 1.6f;

        float bodyOut = 0.0f;
        if (b > 0.001f)
        {
            const float w = bodyLowpass.processSample (channel, q);
            const float s = softClip (3.0f * w);
            // The first term is what the soft clip takes away, close to zero for small w, and
            // yields odd harmonics. The second is a rectifier with a rounded corner, close to |w|,
            // and yields even ones. It leaves an offset of about 0.0033 at w = 0, which the 160 Hz
            // high-pass removes.
            const float z = 0.8f * (w - s / 3.0f) + std::sqrt (9.0f * w * w + 1.0e-4f) / 3.0f;
            bodyOut = b * bodyTopLowpass.processSample (channel, bodyHighpass.processSample (channel, z)) * 1.2f;
        }

        const float added = harmonics + bodyOut;
        // The dry signal stays at full level; mix scales only what is added.
        x[j] = q + m * added;
        inputPeak = std::max (inputPeak, std::abs (q));
        // Taken before mix, so the meter does not follow that knob. std::max keeps its first
        // argument when the second is NaN, so a NaN does not show in the peaks and has to be
        // caught by the checks in process.
        addedPeak = std::max (addedPeak, std::abs (added));
    }
    peaks.input = inputPeak;
    peaks.added = addedPeak;
}

} // namespace vh
