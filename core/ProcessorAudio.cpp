#include "core/VHProcessor.h"
#include "core/Levels.h"
#include "core/ProductHooks.h"
#include "dsp/SmallMath.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vh
{

namespace
{

    float dbToGain (const FloatParam& p) { return p.value != nullptr ? std::pow (10.0f, p.get() / 20.0f) : 1.0f; }

    // A settled ramp multiplies by its value; a moving one writes its gains for the block into
    // `curve` once and applies them to each channel.
    void applyRamp (LinearRamp& ramp, juce::AudioBuffer<float>& io, int n, float* curve)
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
            curve[i] = ramp.advance();
        for (int c = 0; c < nch; ++c)
            juce::FloatVectorOperations::multiply (io.getWritePointer (c), curve, n);
    }

    // The gains of a fade that moves `step` per sample toward `target` and stops there, written
    // into curve[0, n); returns where the fade stands after the block.
    float fadeCurve (float fade, float target, float step, float* curve, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            fade = fade < target ? juce::jmin (target, fade + step) : juce::jmax (target, fade - step);
            curve[i] = fade;
        }
        return fade;
    }

    // from + (to - from) * curve, sample by sample, into `to`; `from` is used as scratch.
    void crossfade (float* to, float* from, const float* curve, int n)
    {
        juce::FloatVectorOperations::subtract (to, from, n);
        juce::FloatVectorOperations::multiply (to, curve, n);
        juce::FloatVectorOperations::add (to, from, n);
    }

    // Writes n samples into a power-of-two ring at a running position, in at most two runs.
    void writeRing (float* ring, int mask, juce::uint32 writePos, const float* src, int n)
    {
        const int size = mask + 1;
        const int start = (int) (writePos & (juce::uint32) mask);
        const int first = juce::jmin (n, size - start);
        std::copy (src, src + first, ring + start);
        std::copy (src + first, src + n, ring);
    }

    // Reads n samples from a power-of-two ring starting at a running position, in at most two runs.
    void readRing (const float* ring, int mask, juce::uint32 readPos, float* dest, int n)
    {
        const int size = mask + 1;
        const int start = (int) (readPos & (juce::uint32) mask);
        const int first = juce::jmin (n, size - start);
        std::copy (ring + start, ring + start + first, dest);
        std::copy (ring, ring + (n - first), dest + first);
    }

    // The largest bit pattern of |x| over a block. For non-negative floats the bit patterns order
    // like the values, and infinity and NaN lie above every finite one, so one integer maximum
    // answers both "is everything finite" and "is everything within a bound".
    std::uint32_t largestMagnitudeBits (const float* x, int n)
    {
        std::uint32_t largest = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            largest = std::max (largest, bits & 0x7fffffffu);
        }
        return largest;
    }

    // True when every sample is finite and within the clipper's linear range (the common case).
    bool withinClipRange (const float* x, int n)
    {
        return largestMagnitudeBits (x, n) <= 0x41000000u;   // the bits of 8.0f
    }

    // Replaces broken samples by silence: NaN, infinities, and values beyond 1e6 (+120 dBFS), which
    // no real signal reaches and which the input gain or any module's arithmetic would carry on to
    // infinity. A clean block costs one pass.
    constexpr std::uint32_t brokenSampleBits = 0x49742400u;   // the bits of 1e6f
    void zeroBrokenSamples (float* x, int n)
    {
        if (largestMagnitudeBits (x, n) <= brokenSampleBits)
            return;
        for (int i = 0; i < n; ++i)
            if (! (std::abs (x[i]) <= 1.0e6f))
                x[i] = 0.0f;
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
    return product.layout == EditorLayout::suite ? 1.0f : juce::jlimit (0.0f, 1.0f, mix.get() / 100.0f);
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
    maxBlockSize = juce::jlimit (16, maxPreparedBlockSize, block);
    const int channels = juce::jmax (1, getTotalNumOutputChannels() > 0 ? getMainBusNumOutputChannels() : 1);
    enableFadeSamples = juce::jmax (1, (int) std::floor (0.012 * sr));

    int maxTotal = 0;
    for (auto& slot : chain)
    {
        auto& m = *slot.module;
        m.prepare (sr, maxBlockSize, channels);
        const int lat = juce::jmax (m.getLatencySamples(), m.getMaxLatencySamples());
        maxTotal += lat;
        slot.ringSize = powerOfTwoAbove (maxBlockSize + juce::jmax (1, lat) + 3);
        slot.ringMask = slot.ringSize - 1;
        slot.dryRing.assign ((size_t) (2 * slot.ringSize), 0.0f);
        slot.writePos = 0;
        slot.ringChannels = 2;
        slot.scratch.setSize (2, maxBlockSize, false, true, false);
        slot.enabled = m.isOn();
        slot.fadeGain = slot.enabled ? 1.0f : 0.0f;
        slot.paused = false;
    }
    for (auto& slot : chain)
    {
        slot.module->reset();
        std::fill (slot.dryRing.begin(), slot.dryRing.end(), 0.0f);
        slot.writePos = 0;
    }

    chainInput.setSize (2, maxBlockSize, false, true, false);
    fadeGains.assign ((size_t) maxBlockSize, 0.0f);
    sidechainCopy.setSize (2, maxBlockSize, false, true, false);

    const int rampLength = juce::jmax (1, (int) std::floor (0.020 * sr));
    inputGainRamp.length = outputGainRamp.length = rampLength;
    inputGainRamp.jumpTo (dbToGain (inGain));
    outputGainRamp.jumpTo (dbToGain (outGain));

    const int active = getActiveLatency();

    // The dry path runs on the main bus's channels (one for a mono layout), and its delay only
    // ever needs the chain's largest total latency.
    dryWet.prepare (sr, maxBlockSize, juce::jmin (2, channels), juce::jmin (LatencyAlignedMixer::maxWetLatency, maxTotal));
    dryWet.setWetLatency (active);
    // Start from the current mix, so playback does not open with a glide from fully wet.
    dryWet.setWetMixProportion (currentWetProportion());
    dryWet.reset();

    bypassRingSize = powerOfTwoAbove (juce::jmax (-8, maxBlockSize + maxTotal) + 11);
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
    latencyChanged = false;

    // The three FIFOs got their size in the constructor: a display may be reading them right now.
    outputLoudness.prepare (sr);
    outputLoudness.reset();

    if (scanPort != nullptr)
        scanPort->prepare (sr);
}

void VHProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int length = buffer.getNumSamples();
    if (length <= 0)
        return;

    // The meters show the whole host block, however many pieces it is processed in.
    std::fill (std::begin (blockPeaks), std::end (blockPeaks), -1.0f);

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
    }
    else
    {
        processSubBlock (buffer, midi);
    }

    if (blockPeaks[0] >= 0.0f)   // something was measured
        for (int k = 0; k < 4; ++k)
            levelsDb[k] = peakToDbfs (blockPeaks[k]);
}

void VHProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    // A host that processes before preparing gets its audio back untouched.
    if (bypassRing.empty() || n > chainInput.getNumSamples())
        return;

    const int nch = intakeMain (buffer);
    const bool haveSidechain = intakeSidechain (buffer);

    // A main bus without channels leaves nothing to process.
    if (nch == 0)
    {
        bypassWritePos += (juce::uint32) n;
        return;
    }

    juce::AudioBuffer<float> io (buffer.getArrayOfWritePointers(), nch, 0, n);
    inputGainRamp.setTarget (dbToGain (inGain));
    applyRamp (inputGainRamp, io, n, fadeGains.data());
    recordInput (io, haveSidechain);

    juce::AudioBuffer<float> sidechainView;
    const bool passSidechain = haveSidechain && sidechainConnected.load();
    if (passSidechain)
        sidechainView.setDataToReferTo (sidechainCopy.getArrayOfWritePointers(), 2, 0, n);

    double hostTempo = 0.0;   // 0 when the host gives none
    const auto context = readTransport (midi, passSidechain ? &sidechainView : nullptr, hostTempo);
    if (scanPort != nullptr)
        scanPort->pushBlock (io, context.sidechain, n, hostTempo);

    const int active = updateLatency();
    runChain (io, context);
    repairOutput (io);

    outputGainRamp.setTarget (dbToGain (outGain));
    applyRamp (outputGainRamp, io, n, fadeGains.data());
    outputLoudness.process (io.getReadPointer (0), io.getReadPointer (nch - 1), nch, n);

    applyBypassFade (io, active);

    blockPeaks[2] = juce::jmax (blockPeaks[2], io.getMagnitude (0, 0, n));
    blockPeaks[3] = juce::jmax (blockPeaks[3], io.getMagnitude (nch - 1, 0, n));
    pushMono (outputFifo, io, n);
}

int VHProcessor::intakeMain (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    for (int c = totalIn; c < totalOut && c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    const int inputs = getBusCount (true) > 0 ? getMainBusNumInputChannels() : 0;
    const int channels = juce::jmin (inputs, 2, buffer.getNumChannels());

    // A NaN, an infinity or an absurd value from the host would settle in every delay and filter
    // state it reaches and silence the output for good; it becomes silence here, once.
    for (int c = 0; c < channels; ++c)
        zeroBrokenSamples (buffer.getWritePointer (c), n);
    return channels;
}

bool VHProcessor::intakeSidechain (const juce::AudioBuffer<float>& buffer)
{
    // A two-channel copy of the sidechain, not affected by the input gain.
    if (! kHasSidechain || getBusCount (true) < 2)
        return false;
    auto* bus = getBus (true, 1);
    const int channels = bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    const int first = bus != nullptr ? bus->getChannelIndexInProcessBlockBuffer (0) : 0;
    if (channels <= 0 || first + channels > buffer.getNumChannels())
        return false;

    const int n = buffer.getNumSamples();
    sidechainCopy.copyFrom (0, 0, buffer, first, 0, n);
    sidechainCopy.copyFrom (1, 0, buffer, first + (channels > 1 ? 1 : 0), 0, n);
    zeroBrokenSamples (sidechainCopy.getWritePointer (0), n);
    zeroBrokenSamples (sidechainCopy.getWritePointer (1), n);
    const float peak = juce::jmax (sidechainCopy.getMagnitude (0, 0, n), sidechainCopy.getMagnitude (1, 0, n));
    if (peak > 1.0e-6f)
        sidechainConnected = true;
    if (peak > 1.0e-4f)
        lastSidechainMs = juce::Time::getMillisecondCounter();
    return true;
}

void VHProcessor::recordInput (const juce::AudioBuffer<float>& io, bool haveSidechain)
{
    const int n = io.getNumSamples();
    const int nch = io.getNumChannels();
    for (int c = 0; c < nch; ++c)
        writeRing (bypassRing.data() + c * bypassRingSize, bypassRingMask, bypassWritePos, io.getReadPointer (c), n);
    bypassWritePos += (juce::uint32) n;

    blockPeaks[0] = juce::jmax (blockPeaks[0], io.getMagnitude (0, 0, n));
    blockPeaks[1] = juce::jmax (blockPeaks[1], io.getMagnitude (nch - 1, 0, n));

    // Input and sidechain streams, piece by piece so the two stay interleaved in time.
    for (int start = 0; start < n; start += 512)
    {
        const int len = juce::jmin (512, n - start);
        juce::AudioBuffer<float> piece (const_cast<float* const*> (io.getArrayOfReadPointers()), nch, start, len);
        pushMono (inputFifo, piece, len);
        if (kHasSidechain && haveSidechain)
        {
            juce::AudioBuffer<float> sidechainPiece (sidechainCopy.getArrayOfWritePointers(), 2, start, len);
            pushMono (sidechainFifo, sidechainPiece, len);
        }
    }
}

ProcessContext VHProcessor::readTransport (juce::MidiBuffer& midi, const juce::AudioBuffer<float>* sidechain,
                                           double& hostTempo)
{
    hostTempo = 0.0;
    double ppq = 0.0;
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

    ProcessContext context;
    context.sidechain = sidechain;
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
    return context;
}

int VHProcessor::updateLatency()
{
    const int active = getActiveLatency();
    if (active != latencySamples.load())
    {
        latencySamples = active;
        dryWet.setWetLatency (active);
        latencyChanged = true;
    }
    return active;
}

void VHProcessor::runChain (juce::AudioBuffer<float>& io, const ProcessContext& context)
{
    const int n = io.getNumSamples();
    const int nch = io.getNumChannels();
    dryWet.setWetMixProportion (currentWetProportion());

    for (int c = 0; c < nch; ++c)
        chainInput.copyFrom (c, 0, io, c, 0, n);
    juce::AudioBuffer<float> chainInputView (chainInput.getArrayOfWritePointers(), nch, 0, n);
    for (auto& slot : chain)
        if (slot.module->isOn())
            slot.module->analyseInput (chainInputView);

    // The dry path keeps every block, so a mix that starts to move later glides from where it
    // stood and finds the latency-aligned input already there.
    dryWet.pushDrySamples (chainInputView.getArrayOfReadPointers(), nch, n);

    for (auto& slot : chain)
        runSlot (slot, io, context);

    dryWet.mixWetSamples (io.getArrayOfWritePointers(), nch, n);
}

void VHProcessor::repairOutput (juce::AudioBuffer<float>& io)
{
    const int n = io.getNumSamples();
    for (int c = 0; c < io.getNumChannels(); ++c)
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
}

void VHProcessor::applyBypassFade (juce::AudioBuffer<float>& io, int activeLatency)
{
    const int n = io.getNumSamples();
    const int nch = io.getNumChannels();
    const float target = bypass.isOn() ? 1.0f : 0.0f;
    if (target == 0.0f && bypassFade <= 0.0f)
        return;

    // The input as it entered, delayed by the active latency; the chain's input copy is free by now.
    const juce::uint32 blockStart = bypassWritePos - (juce::uint32) n - (juce::uint32) activeLatency;
    const bool fully = target == 1.0f && bypassFade >= 1.0f;
    for (int c = 0; c < nch; ++c)
        readRing (bypassRing.data() + c * bypassRingSize, bypassRingMask, blockStart,
                  fully ? io.getWritePointer (c) : chainInput.getWritePointer (c), n);
    if (fully)
        return;

    const float step = 1.0f / (float) juce::jmax (1, (int) std::floor (0.01 * sampleRate));
    bypassFade = fadeCurve (bypassFade, target, step, fadeGains.data(), n);
    // y + (dry - y) * fade, with the dry copy as scratch.
    for (int c = 0; c < nch; ++c)
    {
        float* y = io.getWritePointer (c);
        float* dry = chainInput.getWritePointer (c);
        juce::FloatVectorOperations::subtract (dry, y, n);
        juce::FloatVectorOperations::multiply (dry, fadeGains.data(), n);
        juce::FloatVectorOperations::add (y, dry, n);
    }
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
            // Back from a pause: what the module held then is long out of date.
            if (slot.paused)
                m.reset();
            slot.paused = false;
            m.process (io, context);
            slot.enabled = true;
            slot.fadeGain = 1.0f;
        }
        else
        {
            slot.enabled = false;
            slot.fadeGain = 0.0f;
            slot.paused = true;
        }
        return;
    }

    const int lat = m.getLatencySamples();
    const float target = on ? 1.0f : 0.0f;
    const bool settled = slot.enabled == on && slot.fadeGain == target;

    if (! on && settled && lat == 0)
    {
        slot.paused = true;
        return;
    }

    if (slot.paused)
        m.reset();
    slot.paused = false;

    float* rings[2] = { slot.dryRing.data(), slot.dryRing.data() + slot.ringSize };

    if (on && settled)
    {
        if (lat > 0)
            for (int c = 0; c < nch; ++c)
                writeRing (rings[c], slot.ringMask, slot.writePos, io.getReadPointer (c), n);
        slot.writePos += (juce::uint32) n;
        m.process (io, context);
        return;
    }

    for (int c = 0; c < nch; ++c)
        slot.scratch.copyFrom (c, 0, io, c, 0, n);
    m.process (io, context);

    // The module's input goes into the ring first; the ring is longer than a block plus the
    // latency, so no sample read below has been overwritten yet.
    for (int c = 0; c < nch; ++c)
        writeRing (rings[c], slot.ringMask, slot.writePos, slot.scratch.getReadPointer (c), n);

    const juce::uint32 dryStart = slot.writePos - (juce::uint32) lat;
    if (! on && slot.fadeGain <= 0.0f)
    {
        // Off and settled, with latency: the module's input delayed by its latency.
        for (int c = 0; c < nch; ++c)
            readRing (rings[c], slot.ringMask, dryStart, io.getWritePointer (c), n);
    }
    else
    {
        // dry + (wet - dry) * fade, with the module's dry input read into its scratch block.
        slot.fadeGain = fadeCurve (slot.fadeGain, target, 1.0f / (float) enableFadeSamples, fadeGains.data(), n);
        for (int c = 0; c < nch; ++c)
        {
            readRing (rings[c], slot.ringMask, dryStart, slot.scratch.getWritePointer (c), n);
            crossfade (io.getWritePointer (c), slot.scratch.getWritePointer (c), fadeGains.data(), n);
        }
    }
    slot.writePos += (juce::uint32) n;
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
    const int ringLimit = bypassRingSize - active;   // samples that fit between a write and its read
    for (int offset = 0; offset < length; )
    {
        const int n = juce::jmin (length - offset, juce::jmax (1, ringLimit));
        for (int c = 0; c < nch; ++c)
        {
            float* x = buffer.getWritePointer (c) + offset;
            float* ring = bypassRing.data() + c * bypassRingSize;
            zeroBrokenSamples (x, n);
            writeRing (ring, bypassRingMask, bypassWritePos, x, n);
            readRing (ring, bypassRingMask, bypassWritePos - (juce::uint32) active, x, n);
        }
        bypassWritePos += (juce::uint32) n;
        offset += n;
    }
}

} // namespace vh
