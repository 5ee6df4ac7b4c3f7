/*
 * Narrows, widens and recentres a stereo block by turning left/right into mid/side, scaling the
 * side band by band and turning the result back. prepare sets rates and ramp lengths and ends in
 * reset, which clears the filters and marks the cutoffs as untuned, so the first process call
 * tunes them through retuneSplits before a sample is filtered. Controls are read once per block
 * and reach the samples through ramps, while the filters run on each sample even when the band
 * split is faded out, so their states are current when it returns. After the sample loop the
 * block's energies join decaying sums, from which the correlation and width readings are
 * published.
 */
#include "modules/synth/StereoImager.h"

#include <algorithm>
#include <cmath>

namespace vh
{

StereoImager::StereoImager (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
    // The ring's atomics have no initialiser in the class, so they are given a defined value here,
    // before a reader can load them.
    for (int i = 0; i < scopeSize; ++i)
    {
        scopeLeft[i].store (0.0f, std::memory_order_relaxed);
        scopeRight[i].store (0.0f, std::memory_order_relaxed);
    }
}

StereoImager::~StereoImager() = default;

void StereoImager::addParameters (ParamDeclarer& d)
{
    d.flt (lowSplit, "x1", "Low/Mid Split", 60.0f, 1000.0f, 250.0f, "Hz", 250.0f, 0);
    // The two split ranges meet at 1000 Hz, so the settings alone can put both splits on one
    // frequency; retuneSplits keeps them apart.
    d.flt (highSplit, "x2", "Mid/High Split", 1000.0f, 12000.0f, 4000.0f, "Hz", 4000.0f, 0);
    // The widths become side gains of 0 to 2 after division by 100, so 100 % leaves a band's side
    // as it is and 0 % makes that band mono.
    d.flt (lowWidth, "wlo", "Low Width", 0.0f, 200.0f, 100.0f, "%", noSkew, 1);
    d.flt (midWidth, "wmid", "Mid Width", 0.0f, 200.0f, 100.0f, "%", noSkew, 1);
    d.flt (highWidth, "whi", "High Width", 0.0f, 200.0f, 100.0f, "%", noSkew, 1);
    d.boolean (monoBass, "mono", "Mono Bass", false);
    d.flt (monoFreq, "monof", "Mono Below", 40.0f, 300.0f, 120.0f, "Hz", 120.0f, 0);
    d.flt (balance, "bal", "M/S Balance", -100.0f, 100.0f, 0.0f, "%", noSkew, 1);
}

void StereoImager::prepare (double newSampleRate, int, int)
{
    // The rate is a divisor below and sets the filter tuning, so a zero, negative or non-finite
    // value is replaced before use.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;

    for (auto* x : { &lowSplitMid, &highSplitMid, &lowSplitSide, &highSplitSide, &monoSplit })
        x->setSampleRate (sampleRate);
    for (auto* s : { &midAllpass, &sideAllpass, &monoAllpass })
    {
        s->sampleRate = sampleRate;
        s->clear();
    }

    // At 48 kHz this gives 1440 samples. A very low rate could truncate it to 0, so the length is
    // kept at 1 or more.
    int rampLength = (int) (rampMs * sampleRate * 0.001);
    if (rampLength < 2)
        rampLength = 1;
    for (auto* r : { &lowWidthRamp, &midWidthRamp, &highWidthRamp, &monoRamp, &midGainRamp, &sideGainRamp })
    {
        r->length = rampLength;
        r->remaining = 0;
        r->initialised = false;
    }
    // The linear step that takes splitMix from 0 to 1 in the fade time: 1/1920 per sample at 48
    // kHz.
    splitMixStep = (float) (1.0 / (splitFadeSeconds * sampleRate));
    reset();
}

void StereoImager::reset()
{
    for (auto* x : { &lowSplitMid, &highSplitMid, &lowSplitSide, &highSplitSide, &monoSplit })
        x->clear();
    for (auto* s : { &midAllpass, &sideAllpass, &monoAllpass })
        s->clear();

    // Puts a ramp on its value with nothing left to run, so that playback after a reset starts at
    // the set widths and does not glide there from old ones.
    const auto settle = [] (LinearRamp& r, float value) {
        r.current = r.target = value;
        r.remaining = 0;
        r.initialised = true;
    };
    settle (lowWidthRamp, lowWidth.get() / 100.0f);
    settle (midWidthRamp, midWidth.get() / 100.0f);
    settle (highWidthRamp, highWidth.get() / 100.0f);
    settle (monoRamp, monoBass.get() > 0.5f ? 1.0f : 0.0f);
    settle (midGainRamp, 1.0f);
    settle (sideGainRamp, 1.0f);

    sumLR = sumLL = sumRR = sumMid = sumSide = 0.0;
    // No cutoff in range lies within 0.1 Hz of -1, so the next retuneSplits call sets every
    // filter. After prepare this is what brings in the new sample rate.
    lastLowSplit = lastHighSplit = lastMonoFreq = -1.0f;
    // A negative mix tells process to take its first value directly, without a fade.
    splitMix = -1.0f;
}

// Sets a cutoff only when it has moved by more than 0.1 Hz, which spares the coefficient work on
// blocks with steady controls. The mid and side filters of a split are tuned together, since both
// signals must get the same phase shift to decode properly.
void StereoImager::retuneSplits (float lowHz, float highHz, float monoHz) noexcept
{
    if (std::abs (lowHz - lastLowSplit) > 0.1f)
    {
        lowSplitMid.setCutoff (lowHz);
        lowSplitSide.setCutoff (lowHz);
        lastLowSplit = lowHz;
    }
    // The mid/high split never sits below 1.5 times the low/mid split.
    const float upper = std::max (1.5f * lowHz, highHz);
    // The test uses the limited value, so moving only the low split can retune the upper one: with
    // both at 1000 Hz the upper runs at 1500 Hz.
    if (std::abs (upper - lastHighSplit) > 0.1f)
    {
        highSplitMid.setCutoff (upper);
        highSplitSide.setCutoff (upper);
        tuneAllPass (midAllpass, upper);
        tuneAllPass (sideAllpass, upper);
        lastHighSplit = upper;
    }
    if (std::abs (monoHz - lastMonoFreq) > 0.1f)
    {
        monoSplit.setCutoff (monoHz);
        tuneAllPass (monoAllpass, monoHz);
        lastMonoFreq = monoHz;
    }
}

void StereoImager::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    // Without a stereo pair there is no image to change: the audio stays untouched and the
    // readings show a mono signal.
    if (block.getNumChannels() < 2 || n < 1)
    {
        correlation.store (1.0f);
        width.store (0.0f);
        return;
    }
    juce::ScopedNoDenormals noDenormals;

    retuneSplits (lowSplit.get(), highSplit.get(), monoFreq.get());

    const float wlo = lowWidth.get(), wmid = midWidth.get(), whi = highWidth.get();
    const bool mono = monoBass.get() > 0.5f;
    // A balance of +40 % gives b = 0.4, hence a mid gain of 0.6 and a side gain of 1.
    const float b = balance.get() * 0.01f;
    lowWidthRamp.setTarget (wlo * 0.01f);
    midWidthRamp.setTarget (wmid * 0.01f);
    highWidthRamp.setTarget (whi * 0.01f);
    monoRamp.setTarget (mono ? 1.0f : 0.0f);
    midGainRamp.setTarget (std::min (1.0f - b, 1.0f));    // positive balance lowers the mid,
    sideGainRamp.setTarget (std::min (1.0f + b, 1.0f));   // negative the side; neither rises

    // The band split is needed only when the bands differ or the low end goes mono.
    const float need = (mono || std::abs (wlo - wmid) > 0.05f || std::abs (whi - wmid) > 0.05f) ? 1.0f : 0.0f;
    if (splitMix < 0.0f)
        splitMix = need;

    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    // The mask wraps the index only because scopeSize is a power of two.
    int scopeIndex = scopeWrite.load (std::memory_order_relaxed) & (scopeSize - 1);
    double blockLR = 0.0, blockLL = 0.0, blockRR = 0.0, blockMid = 0.0, blockSide = 0.0;

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample from an earlier module would stay in the states and sums for good.
        const float l = std::isfinite (left[i]) ? left[i] : 0.0f;
        const float r = std::isfinite (right[i]) ? right[i] : 0.0f;
        // The half lies in the encoding, so the decoding is a plain sum and difference: 1.0 and
        // 0.5 give mid 0.75 and side 0.25, and back.
        const float m = (l + r) * 0.5f;
        const float s = (l - r) * 0.5f;

        float lowM, restM, midM, highM, lowS, restS, midS, highS;
        lowSplitMid.processSample (m, lowM, restM);
        highSplitMid.processSample (restM, midM, highM);
        lowM = midAllpass.processSample (0, lowM);
        lowSplitSide.processSample (s, lowS, restS);
        highSplitSide.processSample (restS, midS, highS);
        lowS = sideAllpass.processSample (0, lowS);

        const float wLow = lowWidthRamp.advance(), wMid = midWidthRamp.advance(), wHigh = highWidthRamp.advance();
        const float s1 = lowS * wLow + midS * wMid + highS * wHigh;
        float s1Low, s1High;
        // The mono crossover works on the side after the widths, so it removes low side content
        // whatever the band widths are.
        monoSplit.processSample (s1, s1Low, s1High);
        const float p = monoRamp.advance();

        // The split side gets the phase shift of monoSplit even when p is 0. The mid needs the
        // same shift here, or mid and side would no longer line up in the decoding.
        float m1 = monoAllpass.processSample (0, lowM + midM + highM);
        float s2 = s1Low * (1.0f - p) + s1High;

        // Moves linearly towards need and stops exactly on it, so at 0 the output is the unsplit
        // path alone and at 1 the blend below is skipped.
        splitMix = need > splitMix ? std::min (splitMix + splitMixStep, need) : std::max (splitMix - splitMixStep, need);
        if (splitMix < 1.0f)
        {
            // Smoothstep between the unsplit path (the plain mid, the side at the mid width) and
            // the band-split path.
            const float w = (3.0f - 2.0f * splitMix) * splitMix * splitMix;
            m1 = m + w * (m1 - m);
            s2 = s * wMid + w * (s2 - s * wMid);
        }

        const float mo = midGainRamp.advance() * m1;
        const float so = sideGainRamp.advance() * s2;
        const float outL = mo + so, outR = mo - so;
        left[i] = outL;
        right[i] = outR;

        if ((i & 1) == 0)
        {
            scopeLeft[scopeIndex].store (outL, std::memory_order_relaxed);
            scopeRight[scopeIndex].store (outR, std::memory_order_relaxed);
            scopeIndex = (scopeIndex + 1) & (scopeSize - 1);
        }
        // The sums are local doubles, taken after the gains, so the readings describe the output
        // and not the input.
        blockLR += (double) outL * outR;
        blockLL += (double) outL * outL;
        blockRR += (double) outR * outR;
        blockMid += (double) mo * mo;
        blockSide += (double) so * so;
    }
    scopeWrite.store (scopeIndex, std::memory_order_relaxed);

    // The decay is applied once per block but depends on n, so the time constant holds for any
    // block size: 512 samples at 48 kHz give exp(-512/14400), about 0.965.
    const double d = std::exp (-(double) n / (sumSeconds * sampleRate));
    sumLR = sumLR * d + blockLR;
    sumLL = sumLL * d + blockLL;
    sumRR = sumRR * d + blockRR;
    sumMid = sumMid * d + blockMid;
    sumSide = sumSide * d + blockSide;

    // Finite input far beyond any audio level can still overflow the single-precision states;
    // start clean rather than stay non-finite. (The spoiled block is silenced too.)
    if (! std::isfinite (sumLL + sumRR + sumLR + sumMid + sumSide))
    {
        for (auto* x : { &lowSplitMid, &highSplitMid, &lowSplitSide, &highSplitSide, &monoSplit })
            x->clear();
        for (auto* s : { &midAllpass, &sideAllpass, &monoAllpass })
            s->clear();
        sumLR = sumLL = sumRR = sumMid = sumSide = 0.0;
        block.clear (0, 0, n);
        block.clear (1, 0, n);
    }

    // Near silence the quotient would be noise or 0/0, so correlation then reads 1, as for mono.
    // The clamp takes off rounding just past the ends.
    const float corr = sumRR > 1e-12 && sumLL > 1e-12 ? (float) (sumLR / std::sqrt (sumLL * sumRR)) : 1.0f;
    correlation.store (std::clamp (corr, -1.0f, 1.0f));
    width.store (sumMid > 1e-12 ? (float) std::min (sumSide / sumMid, 1.0) : 0.0f);
}

} // namespace vh
