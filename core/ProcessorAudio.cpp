#include "core/VHProcessor.h"
#include "core/Levels.h"
#include "core/ProductHooks.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vh
{

namespace
{
    int powerOfTwoAbove (int x)
    {
        int p = 1;
        while (p <= x)
            p <<= 1;
        return p;
    }

    float peakDb (const juce::AudioBuffer<float>& b, int channel, int n)
    {
        const float peak = b.getMagnitude (channel, 0, n);
        return peakToDbfs (peak);
    }

    float dbToGain (const FloatParam& p) { return p.value != nullptr ? std::pow (10.0f, p.get() / 20.0f) : 1.0f; }

    void applyRamp (GainRamp& ramp, juce::AudioBuffer<float>& io, int n)
    {
        const int nch = io.getNumChannels();
        if (ramp.remaining == 0)
        {
            if (ramp.current != 1.0f)
                for (int c = 0; c < nch; ++c)
                    juce::FloatVectorOperations::multiply (io.getWritePointer (c), ramp.current, n);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const float g = ramp.next();
            for (int c = 0; c < nch; ++c)
                io.getWritePointer (c)[i] *= g;
        }
    }

    // Writes n samples into a power-of-two ring at a running position, in at most two runs.
    void writeRing (float* ring, int mask, int writePos, const float* src, int n)
    {
        const int size = mask + 1;
        const int start = writePos & mask;
        const int first = juce::jmin (n, size - start);
        std::copy (src, src + first, ring + start);
        std::copy (src + first, src + n, ring);
    }

    // True when every sample is finite and within the clipper's linear range (the common case).
    // For non-negative floats the bit patterns order like the values, and NaN and infinity lie
    // above every finite one, so one integer maximum over |x| answers both questions.
    bool withinClipRange (const float* x, int n)
    {
        std::uint32_t largest = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            largest = std::max (largest, bits & 0x7fffffffu);
        }
        return largest <= 0x41000000u;   // the bits of 8.0f
    }

    // Mono mix of up to two channels, pushed in pieces of at most 512 samples.
    void pushMono (SampleFifo& fifo, const juce::AudioBuffer<float>& b, int n)
    {
        if (b.getNumChannels() == 0)
            return;
        const float* l = b.getReadPointer (0);
        const float* r = b.getReadPointer (b.getNumChannels() > 1 ? 1 : 0);
        float piece[512];
        for (int start = 0; start < n; start += 512)
        {
            const int len = juce::jmin (512, n - start);
            for (int i = 0; i < len; ++i)
                piece[i] = (l[start + i] + r[start + i]) * 0.5f;
            fifo.push (piece, len);
        }
    }
}

float VHProcessor::currentWetProportion() const noexcept
{
    return product.layout == 2 ? 1.0f : juce::jlimit (0.0f, 1.0f, mix.get() / 100.0f);
}

int VHProcessor::getActiveLatency() const noexcept
{
    int total = 0;
    for (const auto& slot : chain)
    {
        const auto& m = *slot.module;
        if (m.skipWhenOff && ! m.isOn())
            continue;
        total += m.getLatencySamples();
    }
    return total;
}

void VHProcessor::prepareToPlay (double sr, int block)
{
    sampleRate = sr;
    maxBlockSize = juce::jmax (16, block);
    const int channels = juce::jmax (1, getTotalNumOutputChannels() > 0 ? getMainBusNumOutputChannels() : 1);
    enableFadeSamples = juce::jmax (1, (int) std::floor (0.012 * sr));

    for (auto& slot : chain)
    {
        auto& m = *slot.module;
        m.prepare (sr, maxBlockSize, channels);
        const int lat = juce::jmax (m.getLatencySamples(), m.getMaxLatencySamples());
        slot.ringSize = powerOfTwoAbove (maxBlockSize + juce::jmax (1, lat) + 3);
        slot.ringMask = slot.ringSize - 1;
        slot.dryRing.assign ((size_t) (2 * slot.ringSize), 0.0f);
        slot.writePos = 0;
        slot.ringChannels = 2;
        slot.scratch.setSize (2, maxBlockSize, false, true, false);
        slot.enabled = m.isOn();
        slot.fadeGain = slot.enabled ? 1.0f : 0.0f;
    }
    for (auto& slot : chain)
    {
        slot.module->reset();
        std::fill (slot.dryRing.begin(), slot.dryRing.end(), 0.0f);
        slot.writePos = 0;
    }

    chainInput.setSize (2, maxBlockSize, false, true, false);
    sidechainCopy.setSize (2, maxBlockSize, false, true, false);

    const int rampLength = juce::jmax (1, (int) std::floor (0.020 * sr));
    for (auto* ramp : { &inputGainRamp, &outputGainRamp })
    {
        ramp->length = rampLength;
        ramp->remaining = 0;
        ramp->active = true;
    }
    inputGainRamp.current = inputGainRamp.target = dbToGain (inGain);
    outputGainRamp.current = outputGainRamp.target = dbToGain (outGain);

    const int active = getActiveLatency();

    dryWet.prepare ({ sr, (juce::uint32) maxBlockSize, 2 });
    dryWet.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    dryWet.setWetLatency ((float) juce::jlimit (0, 32768, active));
    // Start from the current mix, so playback does not open with a fade from fully wet.
    lastWetProportion = currentWetProportion();
    dryWet.setWetMixProportion (lastWetProportion);
    dryWet.reset();
    mixerIdle = false;
    mixSettleLength = (int) std::ceil (0.05 * sr) + 1;   // the mixer's own smoothing time
    mixSettleSamples = 0;

    int maxTotal = maxBlockSize;
    for (const auto& slot : chain)
        maxTotal += juce::jmax (slot.module->getLatencySamples(), slot.module->getMaxLatencySamples());
    bypassRingSize = powerOfTwoAbove (juce::jmax (-8, maxTotal) + 11);
    bypassRingMask = bypassRingSize - 1;
    bypassRing.assign ((size_t) (2 * bypassRingSize), 0.0f);
    bypassWritePos = 0;
    bypassRingChannels = 2;

    latencySamples = active;
    bypassFade = bypass.isOn() ? 1.0f : 0.0f;
    if (active != lastReportedLatency || active != getLatencySamples())
    {
        setLatencySamples (active);
        lastReportedLatency = active;
    }
    latencyUpdater.pending = false;

    for (auto* fifo : { &inputFifo, &outputFifo, &sidechainFifo })
        fifo->resize (32768);
    outputLoudness.prepare (sr);
    outputLoudness.reset();

    scan.stopWithAnalysis();
    scan.prepare (sr);
}

void VHProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int length = buffer.getNumSamples();
    if (length <= 0)
        return;

    if (length > maxBlockSize)
    {
        juce::MidiBuffer empty;   // an empty MidiBuffer allocates nothing
        for (int offset = 0; offset < length; offset += maxBlockSize)
        {
            const int n = juce::jmin (maxBlockSize, length - offset);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, n);
            if (kAcceptsMidi)
            {
                subBlockOffset = offset;
                processSubBlock (view, midi);
            }
            else
            {
                processSubBlock (view, empty);
            }
        }
        subBlockOffset = 0;
        return;
    }

    processSubBlock (buffer, midi);
}

void VHProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    // A host that processes before preparing gets its audio back untouched.
    if (bypassRing.empty() || n > chainInput.getNumSamples())
        return;

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    for (int c = totalIn; c < totalOut && c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    const int nIn = getBusCount (true) > 0 ? getMainBusNumInputChannels() : 0;
    const int nch = juce::jmin (nIn, 2, buffer.getNumChannels());

    // Sidechain intake: a two-channel copy, not affected by the input gain.
    bool haveSidechain = false;
    if (kHasSidechain && getBusCount (true) > 1)
    {
        auto* scBus = getBus (true, 1);
        const int scCh = scBus != nullptr && scBus->isEnabled() ? scBus->getNumberOfChannels() : 0;
        const int scStart = scBus != nullptr ? scBus->getChannelIndexInProcessBlockBuffer (0) : 0;
        if (scCh > 0 && scStart + scCh <= buffer.getNumChannels())
        {
            float peak = 0.0f;
            for (int c = 0; c < scCh; ++c)
                peak = juce::jmax (peak, buffer.getMagnitude (scStart + c, 0, n));
            sidechainCopy.copyFrom (0, 0, buffer, scStart, 0, n);
            sidechainCopy.copyFrom (1, 0, buffer, scStart + (scCh > 1 ? 1 : 0), 0, n);
            if (peak > 1.0e-6f)
                sidechainConnected = true;
            if (peak > 1.0e-4f)
                lastSidechainMs = juce::Time::getMillisecondCounter();
            haveSidechain = true;
        }
    }

    juce::AudioBuffer<float> io (buffer.getArrayOfWritePointers(), nch, 0, n);

    // A main bus without channels leaves nothing to process.
    if (nch == 0)
    {
        bypassWritePos += n;
        return;
    }

    inputGainRamp.setTarget (dbToGain (inGain));
    applyRamp (inputGainRamp, io, n);

    for (int c = 0; c < nch; ++c)
        writeRing (bypassRing.data() + c * bypassRingSize, bypassRingMask, bypassWritePos, io.getReadPointer (c), n);
    bypassWritePos += n;

    levelsDb[0] = peakDb (io, 0, n);
    levelsDb[1] = peakDb (io, nch - 1, n);

    // Input and sidechain streams, piece by piece so the two stay interleaved in time.
    for (int start = 0; start < n; start += 512)
    {
        const int len = juce::jmin (512, n - start);
        juce::AudioBuffer<float> piece (io.getArrayOfWritePointers(), nch, start, len);
        pushMono (inputFifo, piece, len);
        if (kHasSidechain && haveSidechain)
        {
            juce::AudioBuffer<float> scPiece (sidechainCopy.getArrayOfWritePointers(), 2, start, len);
            pushMono (sidechainFifo, scPiece, len);
        }
    }

    double hostTempo = 0.0, ppq = 0.0;
    bool playing = false;
    if (auto* head = getPlayHead())
    {
        if (auto pos = head->getPosition())
        {
            if (auto bpm = pos->getBpm()) hostTempo = *bpm;
            if (auto q = pos->getPpqPosition()) ppq = *q;
            playing = pos->getIsPlaying();
        }
    }
    if (! std::isfinite (hostTempo) || hostTempo < 0.0)
        hostTempo = 0.0;
    if (! std::isfinite (ppq))
        ppq = 0.0;

    juce::AudioBuffer<float> scView;
    const bool passSidechain = haveSidechain && sidechainConnected.load();
    if (passSidechain)
        scView.setDataToReferTo (sidechainCopy.getArrayOfWritePointers(), 2, 0, n);

    scan.pushBlock (io, passSidechain ? &scView : nullptr, n, hostTempo);

    ProcessContext context;
    context.sidechain = passSidechain ? &scView : nullptr;
    context.bpm = hostTempo > 0.0 ? hostTempo : 120.0;
    context.ppqPosition = ppq;
    context.isPlaying = playing;
    context.sampleRate = sampleRate;
    context.offline = isNonRealtime();
    if (kAcceptsMidi)
    {
        context.midi = &midi;
        context.sampleOffset = subBlockOffset;
    }

    const int active = getActiveLatency();
    if (active != latencySamples.load())
    {
        latencySamples = active;
        dryWet.setWetLatency ((float) juce::jlimit (0, 32768, active));
        latencyUpdater.pending = true;
    }

    const float wetProportion = currentWetProportion();
    if (wetProportion != lastWetProportion)
    {
        lastWetProportion = wetProportion;
        mixSettleSamples = mixSettleLength;
    }
    dryWet.setWetMixProportion (wetProportion);

    for (int c = 0; c < nch; ++c)
        chainInput.copyFrom (c, 0, io, c, 0, n);
    juce::AudioBuffer<float> chainInputView (chainInput.getArrayOfWritePointers(), nch, 0, n);
    for (auto& slot : chain)
        if (slot.module->isOn())
            slot.module->analyseInput (chainInputView);

    // With no latency and the output fully wet, the mixer would only copy the block and
    // multiply it by one; it is skipped until the mix or the latency changes.
    const bool mixerNeeded = active != 0 || wetProportion < 1.0f || mixSettleSamples > 0;
    if (mixerNeeded && mixerIdle)
    {
        dryWet.reset();
        mixerIdle = false;
    }
    if (mixerNeeded)
        dryWet.pushDrySamples (juce::dsp::AudioBlock<float> (chainInputView));

    for (auto& slot : chain)
        runSlot (slot, io, context);

    if (mixerNeeded)
        dryWet.mixWetSamples (juce::dsp::AudioBlock<float> (io));
    else
        mixerIdle = true;
    mixSettleSamples = juce::jmax (0, mixSettleSamples - n);

    for (int c = 0; c < nch; ++c)
    {
        float* x = io.getWritePointer (c);
        if (withinClipRange (x, n))
            continue;
        for (int i = 0; i < n; ++i)
        {
            const float v = x[i];
            if (! std::isfinite (v))
                x[i] = 0.0f;
            else if (std::abs (v) > 8.0f)
            {
                // Float rounding of tanh would reach 16 for huge inputs; stay below it.
                const float m = juce::jmin (8.0f + 8.0f * std::tanh ((std::abs (v) - 8.0f) / 8.0f), 15.999999f);
                x[i] = std::copysign (m, v);
            }
        }
    }

    outputGainRamp.setTarget (dbToGain (outGain));
    applyRamp (outputGainRamp, io, n);
    outputLoudness.process (io.getReadPointer (0), io.getReadPointer (nch - 1), nch, n);

    const int l2 = active;
    const float target = bypass.isOn() ? 1.0f : 0.0f;
    if (! (target == 0.0f && bypassFade <= 0.0f))
    {
        const float step = 1.0f / (float) juce::jmax (1, (int) std::floor (0.01 * sampleRate));
        for (int i = 0; i < n; ++i)
        {
            bypassFade = bypassFade < target ? juce::jmin (target, bypassFade + step)
                                             : juce::jmax (target, bypassFade - step);
            const int pos = (bypassWritePos - n - l2 + i) & bypassRingMask;
            for (int c = 0; c < nch; ++c)
            {
                const float d = bypassRing[(size_t) (c * bypassRingSize + pos)];
                const float y = io.getSample (c, i);
                io.setSample (c, i, y + (d - y) * bypassFade);
            }
        }
    }

    levelsDb[2] = peakDb (io, 0, n);
    levelsDb[3] = peakDb (io, nch - 1, n);
    pushMono (outputFifo, io, n);
}

void VHProcessor::runSlot (ChainSlot& slot, juce::AudioBuffer<float>& io, const ProcessContext& context)
{
    auto& m = *slot.module;
    const bool on = m.isOn();
    const int n = io.getNumSamples();
    const int nch = juce::jmin (2, io.getNumChannels());

    if (m.skipWhenOff)
    {
        if (on)
        {
            m.process (io, context);
            slot.enabled = true;
            slot.fadeGain = 1.0f;
        }
        else
        {
            slot.enabled = false;
            slot.fadeGain = 0.0f;
        }
        return;
    }

    const int lat = m.getLatencySamples();
    const float target = on ? 1.0f : 0.0f;
    const bool settled = slot.enabled == on && slot.fadeGain == target;

    if (! on && settled && lat == 0)
        return;

    if (on && settled)
    {
        if (lat > 0)
        {
            for (int c = 0; c < nch; ++c)
            {
                const float* src = io.getReadPointer (c);
                float* ring = slot.dryRing.data() + c * slot.ringSize;
                for (int i = 0; i < n; ++i)
                    ring[(slot.writePos + i) & slot.ringMask] = src[i];
            }
        }
        slot.writePos += n;
        m.process (io, context);
        return;
    }

    for (int c = 0; c < nch; ++c)
        slot.scratch.copyFrom (c, 0, io, c, 0, n);
    m.process (io, context);

    const float step = 1.0f / (float) enableFadeSamples;
    for (int i = 0; i < n; ++i)
    {
        slot.fadeGain = slot.fadeGain < target ? juce::jmin (target, slot.fadeGain + step)
                                               : juce::jmax (target, slot.fadeGain - step);
        for (int c = 0; c < nch; ++c)
        {
            float* ring = slot.dryRing.data() + c * slot.ringSize;
            ring[(slot.writePos + i) & slot.ringMask] = slot.scratch.getSample (c, i);
            const float dry = ring[(slot.writePos + i - lat) & slot.ringMask];
            const float wetSample = io.getSample (c, i);
            io.setSample (c, i, dry + (wetSample - dry) * slot.fadeGain);
        }
    }
    slot.writePos += n;
    slot.enabled = on;
}

void VHProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int length = buffer.getNumSamples();
    const int active = getActiveLatency();
    const int nIn = getBusCount (true) > 0 ? getMainBusNumInputChannels() : 0;

    if (kAcceptsMidi)
        for (auto& slot : chain)
            slot.module->handleMidi (midi, 0, length);

    if (active <= 0 || length <= 0 || bypassRing.empty())
        return;

    const int nch = juce::jmin (nIn, 2, buffer.getNumChannels());
    for (int i = 0; i < length; ++i)
    {
        const int w = bypassWritePos + i;
        for (int c = 0; c < nch; ++c)
        {
            float* x = buffer.getWritePointer (c);
            bypassRing[(size_t) (c * bypassRingSize + (w & bypassRingMask))] = x[i];
            x[i] = bypassRing[(size_t) (c * bypassRingSize + ((w - active) & bypassRingMask))];
        }
    }
    bypassWritePos += length;
}

} // namespace vh
