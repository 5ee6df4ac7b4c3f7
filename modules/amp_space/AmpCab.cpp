/*
 * Runs a guitar signal through an amplifier and speaker model in slices of at most 32 samples.
 * Each slice refreshes the filter designs, glides the gain, is clipped and tone-shaped at the
 * oversampled rate, comes back to the base rate for the cabinet or user response, is checked for
 * non-finite values, metered and finally scaled by auto level and output level. prepare has to
 * come first: it builds the oversampler and the microphone ring, loads the user response and ends
 * in reset. The audio thread shares the response buffers with the loader through irSwitch alone.
 */
#include "modules/amp_space/Amp.h"
#include "dsp/ShaperTables.h"
#include "dsp/OnePole.h"

#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double powerStageMix = 0.07999999821186066;   // 0.08 in single precision

// Biased single-ended stage and its antiderivative.
inline double biasedCurve (const ShaperTables& t, double x) noexcept
{
    return t.biasSlopeInv * (clipCurve (t.bias + x) - t.biasCurve);
}
inline double biasedIntegral (const ShaperTables& t, double x) noexcept
{
    // The t.biasCurve * x term is the integral of the constant that biasedCurve subtracts, so a
    // change to one function needs the matching change in the other.
    return t.biasSlopeInv * (clipIntegral (t.bias + x) - t.biasIntegral - t.biasCurve * x);
}

// Power stage: soft knee above 0.65 plus a little odd-order colour, and its antiderivative.
inline double powerCurve (double x) noexcept
{
    const double a = std::abs (x);
    // Scaling by 0.35 inside and outside keeps the slope of clipCurve, and copysign makes the
    // curve odd: x = -1 gives -(0.65 + 0.35 * clipCurve (1)).
    const double knee = a <= 0.65 ? x : std::copysign (0.65 + 0.35 * clipCurve ((a - 0.65) / 0.35), x);
    return knee + powerStageMix * (clipCurve (x) - x / (x * x + 1.0));
}
inline double powerIntegral (double x) noexcept
{
    const double a = std::abs (x);
    double kn;
    if (a <= 0.65)
        kn = x * x / 2.0;
    else
    {
        const double v = a - 0.65;
        // 0.21125 is 0.65 * 0.65 / 2, the area under the straight part, so both branches meet at
        // the knee; 0.1225 is 0.35 squared, from integrating the scaled argument. The integral of
        // an odd curve is even, hence a and not x.
        kn = 0.21125 + 0.65 * v + 0.1225 * clipIntegral (v / 0.35);
    }
    return kn + powerStageMix * (clipIntegral (x) - 0.5 * std::log1p (x * x));
}

// Returns the mean of f over the segment from the previous input to x, as the difference of its
// antiderivative F divided by the step; averaging softens the corners that would alias. Cleared
// memory holds x0 = 0 and f0 = 0, so F has to be 0 at 0 or the first output is wrong.
template <typename Curve, typename Integral>
inline float antiAliased (AmpCab::Adaa& m, double x, Curve f, Integral F) noexcept
{
    const double fx = F (x);
    double y;
    // For nearly equal inputs the quotient loses its digits, and for equal ones it is 0 / 0, so
    // the curve is taken at the midpoint instead.
    if (std::abs (x - m.x0) > 1e-7)
        y = (fx - m.f0) / (x - m.x0);
    else
        y = f ((double) (float) ((x + m.x0) * 0.5));
    m.x0 = x;
    m.f0 = fx;
    return (float) y;
}

inline bool finite (float v) noexcept { return std::isfinite (v); }
inline bool finite (double v) noexcept { return std::isfinite (v); }
} // namespace

AmpCab::AmpCab() : Module ("amp", "Amp")
{
    colourTemperature = "2700K";
    userIrKey = juce::Identifier (id + "_userir");
    userIrNameKey = juce::Identifier (id + "_userirname");
    for (int b = 0; b < 2; ++b)
    {
        // Allocated once at full size, so neither the loader nor the audio thread has to resize
        // them. The history is twice as long because each sample is stored at two places, which
        // keeps any window of up to maxIrTaps samples contiguous.
        irBuffers[b].assign ((size_t) maxIrTaps, 0.0f);
        irHistory[b].assign ((size_t) (2 * maxIrTaps), 0.0f);
    }
    for (auto& r : irResponseDb)
        r.store (0.0f, std::memory_order_relaxed);
}

AmpCab::~AmpCab()
{
    // Not unregistered here: every owner (the processor by its member order, the test and bench
    // holders likewise) destroys the parameter tree before the chain, and with it the listener list;
    // reaching into the tree now would touch freed memory.
}

void AmpCab::addParameters (ParamDeclarer& d)
{
    d.choice (amp, "amp", "Amp", { "Clean", "Crunch", "Lead" }, 1);
    d.flt (gain, "gain", "Gain", 0.0f, 10.0f, 5.0f, "", noSkew, 1);
    d.flt (bass, "bass", "Bass", 0.0f, 10.0f, 5.0f, "", noSkew, 1);
    d.flt (mid, "mid", "Mid", 0.0f, 10.0f, 5.0f, "", noSkew, 1);
    d.flt (treble, "treble", "Treble", 0.0f, 10.0f, 5.0f, "", noSkew, 1);
    d.choice (cab, "cab", "Cabinet", { "1x12 Open", "2x12 Closed", "4x12 Vintage", "No Cab", "User IR" }, 1);
    d.flt (mic, "mic", "Mic Position", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (level, "level", "Amp Level", -24.0f, 12.0f, 0.0f, "dB", noSkew, 1);
    d.boolean (autolevel, "autolevel", "Auto Level", true);

    // The null check keeps a repeated declaration from registering the listener twice. From here
    // on, a change of the stored response reaches loadUserIrFromState.
    if (d.pass == 1 && d.state != nullptr && stateTree == nullptr)
    {
        stateTree = d.state;
        stateTree->state.addListener (this);
    }
}

// Preamp drive in dB for a gain of 0..10. At gain 5 this gives 6 dB for Clean, 21 dB for Crunch
// and 31 dB for Lead.
float AmpCab::driveDb (int model, float g) noexcept
{
    switch (model)
    {
        case 0: return 2.4f * g - 6.0f;
        case 2: return 3.4f * g + 14.0f;
        default: return 3.0f * g + 6.0f;
    }
}

float AmpCab::trimDb (int model, float g) noexcept
{
    switch (model)
    {
        // Clean takes back a fifth of its drive: gain 10 means 18 dB of drive and -3.6 dB of trim,
        // gain 0 means -6 dB and +1.2 dB.
        case 0: return -0.2f * driveDb (0, g);
        case 2: return -20.0f;
        default: return -14.0f;
    }
}

void AmpCab::prepare (double newSampleRate, int maxBlockSize, int numChannels)
{
    // Built here, never first on the audio thread.
    shaperTables();

    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    // Higher host rates need fewer doublings: 48 kHz times 16, 96 kHz times 8 and 192 kHz times 4
    // each run the clipping stages at 768 kHz.
    const int stages = sampleRate <= 80000.0 ? 4 : (sampleRate <= 160000.0 ? 3 : 2);
    oversamplingFactor = 1 << stages;
    oversamplerChannels = numChannels < 2 ? 1 : 2;
    // The last argument asks for a whole-sample latency, which getLatencySamples can then report
    // to the host exactly.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) oversamplerChannels, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
        true, true);
    oversampler->initProcessing ((size_t) juce::jmax (subBlock, maxBlockSize));
    oversampledRate = oversamplingFactor * sampleRate;

    for (auto* f : { &preFilter, &postFilter[0], &postFilter[1] })
        f->sampleRate = oversampledRate;
    preFilter.designLowPassDamped (std::min (5000.0, 0.49 * oversampledRate), 1.4285714f);
    const double postFc = std::min (std::max (std::min (0.4 * sampleRate, 18000.0), 5.0), 0.49 * oversampledRate);
    postFilter[0].designLowPassDamped (postFc, 1.8477458f);
    postFilter[1].designLowPassDamped (postFc, 0.76534516f);

    // One-pole DC blocker coefficients for a corner of 5 Hz (2 pi * 5 = 31.416); at 48 kHz dcCoef
    // is about 0.99935.
    dcCoefOs = (float) (1.0 - 31.41592653589793 / oversampledRate);
    dcCoef = (float) (1.0 - 31.41592653589793 / sampleRate);

    const int h = std::max (-8, (int) (0.002 * sampleRate) + std::max (0, maxBlockSize));
    // The size is a power of two so that positions wrap with a mask. At 48 kHz with blocks of 512,
    // h is 96 + 512 = 608 and the ring gets 1024 samples per channel, far above the longest
    // microphone delay of 23.
    micSize = 1;
    while (micSize <= h + 11)
        micSize <<= 1;
    micMask = micSize - 1;
    micRing.assign ((size_t) (2 * micSize), 0.0f);
    micWrite = 0;

    const int rampLength = std::max (1, (int) (0.04 * sampleRate));
    gainRamp.length = levelRamp.length = rampLength;
    gainRamp.remaining = levelRamp.remaining = 0;

    inputMeter.prepare (sampleRate);
    outputMeter.prepare (sampleRate);

    // Loading needs the new sampleRate, since the taps are resampled to it, and reset needs the
    // oversampler and ring built above, so these two stay last.
    loadUserIrFromState();
    reset();
}

int AmpCab::getLatencySamples() const
{
    if (oversampler == nullptr)
        return 0;
    return (int) std::lround (oversampler->getLatencyInSamples());
}

void AmpCab::clearIrHistory() noexcept
{
    // Only what was written since the last clear; after a clear writing starts at position 0.
    const int n = std::min (irHistoryWritten, maxIrTaps);
    for (auto& h : irHistory)
    {
        if (n >= maxIrTaps)
            std::fill (h.begin(), h.end(), 0.0f);
        else if (n > 0)
        {
            // Both copies of the written samples go: after 320 samples that is 0..319 and
            // 4096..4415. This keeps the clear short when little was played.
            std::fill (h.begin(), h.begin() + n, 0.0f);
            std::fill (h.begin() + maxIrTaps, h.begin() + maxIrTaps + n, 0.0f);
        }
    }
    irWritePos = 0;
    irHistoryWritten = 0;
}

// Clears only what carries audio. The ramps, meters and auto level stay as they are, because
// processSubBlock also calls this in the middle of playback; reset handles those itself.
void AmpCab::clearSignalState() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& c : ch)
        c = ChannelState {};
    preFilter.clear();
    postFilter[0].clear();
    postFilter[1].clear();
    std::fill (micRing.begin(), micRing.end(), 0.0f);
    micWrite = 0;
    clearIrHistory();
    for (auto& f : toneStack)
        f.clear();
    for (auto& f : cabinet)
        f.clear();
}

void AmpCab::reset()
{
    clearSignalState();
    gainRamp.initialised = levelRamp.initialised = false;
    gainRamp.setTarget (gain.get());
    levelRamp.setTarget (std::pow (10.0f, level.get() / 20.0f));
    inputMeter.reset();
    outputMeter.reset();
    autoLevelDb = autoLevelTarget = 0.0f;
    autoLevelPrimed = false;
    settledBlocks = LoudnessMeter::historySize;
    // Read after the meter's own reset, so the first sub-block does not count meter blocks that
    // finished earlier.
    lastMeterWrite = outputMeter.historyWrite;
    updateToneStack (true);
    for (auto& f : toneStack)
        f.clear();
    for (auto& f : cabinet)
        f.clear();
}

// Cuts the block into slices, for example 100 samples into 32, 32, 32 and 4. Controls are read
// once per slice, which also keeps the time short for which a user response buffer is marked busy.
void AmpCab::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int total = block.getNumSamples();
    for (int start = 0; start < total; start += subBlock)
        processSubBlock (block, start, std::min (subBlock, total - start));
}

void AmpCab::processSubBlock (juce::AudioBuffer<float>& block, int start, int n)
{
    const auto& tables = shaperTables();
    const int numCh = block.getNumChannels();
    // Never more channels than the oversampler and the two-channel state arrays were built for.
    const int C = std::min ({ numCh, 2, oversamplerChannels });
    float* chan[2] = { numCh > 0 ? block.getWritePointer (0, start) : nullptr,
                       numCh > 1 ? block.getWritePointer (1, start) : nullptr };

    updateToneStack (false);
    const int model = juce::jlimit (0, 2, (int) std::lround (amp.get()));

    gainRamp.setTarget (gain.get());
    levelRamp.setTarget (std::pow (10.0f, level.get() / 20.0f));
    // The gain ramp runs through the whole slice in advance and only its ends become linear drive.
    // The oversampled loop interpolates between them, which spares a pow per sample.
    const float gStart = gainRamp.current;
    for (int i = 0; i < n; ++i)
        gainRamp.advance();
    const float gEnd = gainRamp.current;
    const float driveStart = std::pow (10.0f, driveDb (model, gStart) / 20.0f);
    const float driveEnd = std::pow (10.0f, driveDb (model, gEnd) / 20.0f);

    static constexpr float lowCutHz[3] { 60.0f, 100.0f, 140.0f };
    static constexpr float smoothHz[3] { 8000.0f, 8000.0f, 5500.0f };
    static constexpr float weights[3] { 0.0f, 0.6f, 1.0f };
    // One-pole coefficients, exp (-2 pi f / rate): 8000 Hz at 768 kHz gives about 0.937. They
    // depend on the model, so they are worked out per slice.
    const float c1 = (float) std::exp (-twoPi * lowCutHz[model] / oversampledRate);
    const float c2 = (float) std::exp (-twoPi * smoothHz[model] / oversampledRate);
    const float c3 = (float) std::exp (-twoPi * 9000.0 / oversampledRate);
    const float w = weights[model];
    const float trim = std::pow (10.0f, trimDb (model, gEnd) / 20.0f);

    // Has to run before the amp, which overwrites the same channel memory with its output.
    if (numCh > 0)
        inputMeter.process (chan[0], numCh >= 2 ? chan[1] : chan[0], C, n);

    float peak = 0.0f;
    const int K = n * oversamplingFactor;
    if (oversampler != nullptr && K > 0 && C > 0)
    {
        juce::dsp::AudioBlock<float> base (chan, (size_t) C, (size_t) n);
        // up points into the oversampler's own memory. The loop writes its result back there, and
        // processSamplesDown reads it from there into the block.
        auto up = oversampler->processSamplesUp (base);
        float* os[2] = { up.getChannelPointer (0), C > 1 ? up.getChannelPointer (1) : nullptr };
        const float driveStep = (driveEnd - driveStart) / (float) K;
        const auto biased = [&tables] (double x) { return biasedCurve (tables, x); };
        const auto biasedInt = [&tables] (double x) { return biasedIntegral (tables, x); };
        const auto power = [] (double x) { return powerCurve (x); };
        const auto powerInt = [] (double x) { return powerIntegral (x); };

        for (int k = 0; k < K; ++k)
        {
            // Advanced once per sample frame, outside the channel loop, so that both channels hear
            // the same coefficients and glides keep their length in stereo.
            for (auto& f : toneStack)
                f.advance();
            const float drive = driveStart + (float) k * driveStep;
            for (int c = 0; c < C; ++c)
            {
                auto& s = ch[c];
                const float x = os[c][k];
                const float v = preFilter.processSample (c, x);
                // lowCut follows the low end of v, and subtracting it leaves a high-pass, so less
                // bass is driven into the clipping.
                s.lowCut = (s.lowCut - v) * c1 + v;
                const float u = (v - s.lowCut) * drive;
                peak = std::max (peak, std::abs (u));
                const float y1 = antiAliased (s.stage1, (double) u, biased, biasedInt);
                s.smooth1 = (s.smooth1 - y1) * c2 + y1;
                float out = s.smooth1;
                if (w > 0.0f)
                {
                    // The second stage gets an inverted signal and its output is inverted back, so
                    // its bias works on the opposite half-wave while the polarity is kept. Crunch
                    // (w = 0.6) drives it by 4 and mixes 60 % of it with 40 % of the first stage;
                    // Lead (w = 1) drives it by 6 and uses it alone.
                    const float y2 = antiAliased (s.stage2, (double) (-s.smooth1 * (5.0f * w + 1.0f)), biased, biasedInt);
                    const float mixed = s.smooth1 + w * (-y2 - s.smooth1);
                    s.smooth2 = (s.smooth2 - mixed) * c3 + mixed;
                    out = s.smooth2;
                }
                // Biased clipping creates an offset. It is removed here, before the power stage,
                // where it would push one half-wave into the knee earlier than the other.
                const float d = out - s.osDcIn + dcCoefOs * s.osDcOut;
                s.osDcIn = out;
                s.osDcOut = d;
                double t = (double) (d * trim);
                t = toneStack[0].processSample (c, t);
                t = toneStack[1].processSample (c, t);
                t = toneStack[2].processSample (c, t);
                // Scaling by 0.8 before and 1 / 0.8 after leaves the straight part's gain alone
                // and moves the knee: it starts at a tone stack output of 0.65 / 0.8 = 0.8125.
                const float xp = (float) (0.8 * t);
                float z = antiAliased (s.power, (double) xp, power, powerInt) / 0.8f;
                z = postFilter[0].processSample (c, z);
                z = postFilter[1].processSample (c, z);
                os[c][k] = z;
            }
        }
        oversampler->processSamplesDown (base);
    }
    // The floor avoids the logarithm of zero and joins up without a step, since a peak of 0.000001
    // is -120 dB.
    preampPeakDb.store (peak > 0.000001f ? 20.0f * std::log10 (peak) : -120.0f, std::memory_order_relaxed);

    // Cabinet at the base rate.
    const int cabIndex = (int) std::lround (cab.get());
    if (cabIndex >= 0 && cabIndex <= 2)
    {
        // Microphone distance as a delay of 0.18 to 0.48 ms: at 48 kHz, position 0 gives 8
        // samples, 30 gives 12 and 100 gives 23. At low rates it never falls below 2.
        int D = (int) ((0.01f * mic.get() * 0.0003f + 0.00018f) * sampleRate);
        if (D < 3)
            D = 2;
        for (int i = 0; i < n; ++i)
        {
            for (auto& f : cabinet)
                f.advance();
            for (int c = 0; c < C; ++c)
            {
                double y = chan[c][i];
                for (auto& f : cabinet)
                    y = f.processSample (c, y);
                float* ring = micRing.data() + c * micSize;
                ring[micWrite & micMask] = (float) y;
                const float r = ring[(micWrite - D) & micMask];
                // Adding the delayed copy makes a comb. The 0.82 holds its peaks near unity (1.22
                // * 0.82 = 1.0004), while its dips fall to about 0.64.
                const float out = (r * 0.22f + (float) y) * 0.82f;
                auto& s = ch[c];
                const float d = out - s.dcIn + dcCoef * s.dcOut;
                s.dcIn = out;
                s.dcOut = d;
                chan[c][i] = d;
            }
            ++micWrite;
        }
    }
    else
    {
        // Bit 1 marks the audio thread as busy with the buffer it read, so no loader writes it.
        const unsigned sw = irSwitch.fetch_or (2u, std::memory_order_acq_rel);
        // Taken once for the whole slice: if a loader flips the active bit meanwhile, this slice
        // still finishes on the buffer it marked busy.
        const int a = (int) (sw & 1u);
        const int L = cabIndex == 4 ? irLength[a] : 0;
        if (L > 0)
        {
            const float* taps = irBuffers[a].data() + (maxIrTaps - L);
            for (int i = 0; i < n; ++i)
            {
                for (int c = 0; c < C; ++c)
                {
                    float* hist = irHistory[c].data();
                    const float x = chan[c][i];
                    hist[irWritePos] = x;
                    hist[irWritePos + maxIrTaps] = x;
                    // The window ends at the sample just written, so h[L - 1] is x and meets
                    // taps[L - 1], the first tap of the response; older samples meet later taps.
                    const float* h = hist + irWritePos + maxIrTaps + 1 - L;
                    // Eight running sums, so the dot product vectorises without fast-math.
                    float acc[8] {};
                    int j = 0;
                    for (; j + 8 <= L; j += 8)
                        for (int q = 0; q < 8; ++q)
                            acc[q] += taps[j + q] * h[j + q];
                    float y = ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
                    // The remainder after the groups of eight: with L = 100, 96 taps are summed
                    // above and 4 here.
                    for (; j < L; ++j)
                        y += taps[j] * h[j];
                    auto& s = ch[c];
                    const float d = y - s.dcIn + dcCoef * s.dcOut;
                    s.dcIn = y;
                    s.dcOut = d;
                    chan[c][i] = d;
                }
                // The mask wraps correctly only while maxIrTaps is a power of two.
                irWritePos = (irWritePos + 1) & (maxIrTaps - 1);
            }
            irHistoryWritten = std::min (maxIrTaps, irHistoryWritten + n);
        }
        else
        {
            // "No Cab", or "User IR" with nothing loaded: the signal passes through the DC blocker
            // alone, whose state is shared with the other cabinet paths.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < C; ++c)
                {
                    auto& s = ch[c];
                    const float out = chan[c][i];
                    const float d = out - s.dcIn + dcCoef * s.dcOut;
                    s.dcIn = out;
                    s.dcOut = d;
                    chan[c][i] = d;
                }
            micWrite += n;
        }
        // Clears the busy bit and counts one finished sub-block (+2 carries into bit 2).
        irSwitch.fetch_add (2u, std::memory_order_acq_rel);
    }

    // Non-finite input would otherwise stay in the filter and clipper states for good.
    bool ok = true;
    for (int c = 0; c < C && ok; ++c)
        for (int i = 0; i < n; ++i)
            if (! finite (chan[c][i]))
            {
                ok = false;
                break;
            }
    // A state can already be infinite or NaN while the output still looks normal, so the stored
    // values are checked as well.
    if (ok)
        for (int c = 0; c < C && ok; ++c)
            ok = finite (ch[c].stage1.f0) && finite (ch[c].stage2.f0) && finite (ch[c].power.f0)
                 && finite (ch[c].osDcOut) && finite (ch[c].dcOut) && finite (toneStack[0].sections[0].ic1[c]);
    // Silences this slice before the output meter reads it, so bad values do not reach the
    // loudness history.
    if (! ok)
    {
        clearSignalState();
        for (int c = 0; c < C; ++c)
            std::fill (chan[c], chan[c] + n, 0.0f);
    }

    if (numCh > 0)
        outputMeter.process (chan[0], numCh >= 2 ? chan[1] : chan[0], C, n);

    // A block that ends after the drive, tone or cabinet stopped gliding may still hold gliding
    // samples, so it does not count.
    const int finished = (outputMeter.historyWrite - lastMeterWrite + LoudnessMeter::historySize) % LoudnessMeter::historySize;
    lastMeterWrite = outputMeter.historyWrite;
    const auto gliding = [] (const FilterCascade& f)
    {
        bool any = f.gainRamp > 0;
        for (int i = 0; i < f.count; ++i)
            any = any || f.sections[i].ramp > 0;
        return any;
    };
    bool moving = gStart != gEnd || gainRamp.remaining > 0;
    for (const auto& f : toneStack)
        moving = moving || gliding (f);
    for (const auto& f : cabinet)
        moving = moving || gliding (f);
    if (moving)
        settledBlocks = 0;
    else
        settledBlocks = std::min (LoudnessMeter::historySize, settledBlocks + finished);

    // Only blocks of the settled sound count: the window shrinks to them after a change and the
    // correction holds while none has finished yet.
    const int usable = std::min (10, settledBlocks - 1);
    if (autolevel.get() > 0.5f)
    {
        const float in = inputMeter.windowLufs (std::max (1, usable));
        const float out = outputMeter.windowLufs (std::max (1, usable));
        // Below these levels the target is held, so pauses and near silence do not pull the
        // correction about.
        if (usable >= 1 && in > -50.0f && out > -70.0f)
        {
            autoLevelTarget = juce::jlimit (-30.0f, 30.0f, in - out);
            // The first reliable measurement is applied at once; later ones glide. Turning auto
            // level off clears the flag and lets the correction glide back to 0 dB.
            if (outputMeter.historyCount >= 2 && usable >= 2 && ! autoLevelPrimed)
            {
                autoLevelDb = autoLevelTarget;
                autoLevelPrimed = true;
            }
        }
    }
    else
    {
        autoLevelTarget = 0.0f;
        autoLevelPrimed = false;
    }

    const float a = (float) onePoleCoefficient (0.8, sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // Both gains come after the output meter, so the match does not see the Level control and
        // cannot cancel it. The ramp advances once per sample for both channels together.
        autoLevelDb += (autoLevelTarget - autoLevelDb) * a;
        const float g = std::pow (10.0f, autoLevelDb / 20.0f) * levelRamp.advance();
        if (numCh >= 1)
            chan[0][i] *= g;
        if (numCh >= 2)
            chan[1][i] *= g;
    }
}

} // namespace vh
