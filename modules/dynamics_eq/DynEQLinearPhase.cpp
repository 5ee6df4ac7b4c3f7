/*
 * Renders an equaliser's static bands as one linear-phase FIR and runs it by partitioned FFT
 * convolution. A builder thread samples the bands' analogue magnitude responses, turns them into a
 * windowed, centred impulse response and writes its spectra into the convolver bank not in use.
 * The pendingIr flag then hands that bank to the audio side, which crossfades to it at a block
 * boundary and clears the flag. Turning the mode on or off, or changing the resolution, goes
 * through a gate: fade to silence, reconfigure, wait for the delay lines to refill, fade in. The
 * dry signal is delayed to match the filter's latency.
 */
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/ConvolverAccumulate.h"
#include "dsp/SmallMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Expects a power of two, such as 4096, which gives 12. Rounding absorbs floating-point error in
// log2; other sizes round to the nearest order, so engineFor checks the real size as well.
int orderOf (int n) noexcept
{
    return (int) std::lround (std::log2 ((double) n));
}

// Evaluates |N(s)/D(s)|² at s = jw for N = n0 + n1·s + n2·s² and D likewise. As s² is -w², the
// outer coefficients form the real part and the middle one the imaginary part. The floor keeps the
// division finite where D vanishes.
double prototypePower (double n0, double n1, double n2, double d0, double d1, double d2, double w) noexcept
{
    const double w2 = w * w;
    const double nr = n0 - n2 * w2, ni = n1 * w;
    const double dr = d0 - d2 * w2, di = d1 * w;
    return (nr * nr + ni * ni) / std::max (dr * dr + di * di, 1e-30);
}

// Squared magnitude of a Butterworth-style cut built from cascaded sections, with w relative to
// the corner. An odd order adds one first-order section, which q does not touch, so a first-order
// cut ignores q.
double cutPower (bool high, int slope, double q, double w) noexcept
{
    // Each order contributes 6 dB per octave, so a table entry of 24 gives order 4 and two
    // second-order pairs.
    const int order = bandSlopeDbPerOct[std::clamp (slope, 0, numBandSlopes - 1)] / 6;
    const int pairs = order / 2;
    const double w2 = w * w;
    double p = 1.0;
    if ((order % 2) != 0)
        p *= high ? 1.0 / (1.0 + w2) : w2 / (1.0 + w2);
    for (int i = 1; i <= pairs; ++i)
    {
        // Butterworth pole angles. For order 4 they are pi/8 and 3pi/8, giving section Qs of about
        // 0.54 and 1.31; for order 3 the one pair sits at pi/3 with a Q of 1. The last pair has
        // the highest Q and alone is scaled by the user's q, so q = 0.7071 leaves the plain
        // Butterworth shape.
        const double theta = (order % 2) != 0 ? i * pi / order : (2 * i - 1) * pi / (2.0 * order);
        double qi = 1.0 / (2.0 * std::cos (theta));
        if (i == pairs)
            qi *= q / 0.70710678;
        const double d = (1.0 - w2) * (1.0 - w2) + (w / qi) * (w / qi);
        p *= (high ? 1.0 : w2 * w2) / std::max (d, 1e-300);
    }
    return p;
}
} // namespace

// Doubling the length with the sample rate keeps the bin spacing similar: 48000 / 4096 and 96000 /
// 8192 are both about 11.7 Hz.
int linearPhaseBaseLength (double sampleRate) noexcept
{
    return sampleRate <= 50000.0 ? 4096 : (sampleRate <= 100000.0 ? 8192 : 16384);
}

// Each resolution step doubles the length, so 48 kHz at resolution 2 gives 4096 << 2 = 16384 taps.
// The result stays a power of two, which the FFT engines need.
int linearPhaseIrLength (double sampleRate, int resolution) noexcept
{
    return linearPhaseBaseLength (sampleRate) << std::clamp (resolution, 0, 3);
}

// Returns power, not magnitude, so bands combine by multiplication and the caller takes a single
// square root at the end. An unknown type returns 1, which leaves the product unchanged.
double bandPrototypePower (int type, int slope, double bandHz, double gainDb, double q, double sampleRate,
                           double f) noexcept
{
    if (type < 0 || type > 8)
        return 1.0;
    const bool highType = type == BandType::highShelf || type == BandType::tilt || type == BandType::air;
    // The prototypes are analogue, so a shelf corner may lie above Nyquist and still shape the
    // audible range. The other types are held just below Nyquist.
    const double ceiling = highType ? 48000.0 : 0.995 * sampleRate * 0.5;
    const double fb = bandHz < 5.0 ? 5.0 : std::min (bandHz, ceiling);
    const double qq = std::clamp (type == BandType::air ? airBandQ : q, 0.025, 60.0);
    // A is the fourth root of the power gain. At a bell's centre (w = 1) the real parts cancel and
    // the ratio is A⁴ = 10^(gainDb / 10), as wanted for a power.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = std::max (f / fb, 1e-9);
    const double sA = std::sqrt (A), A15 = A * sA;

    switch (type)
    {
        case BandType::bell:      return prototypePower (1.0, A / qq, 1.0, 1.0, 1.0 / (A * qq), 1.0, w);
        case BandType::lowShelf:  return prototypePower (A * A, A15 / qq, A, 1.0, sA / qq, A, w);
        case BandType::highShelf:
        case BandType::air:       return prototypePower (A, A15 / qq, A * A, A, sA / qq, 1.0, w);
        // A high shelf divided by A², which centres it on the corner: +6 dB becomes -3 dB far
        // below and +3 dB far above.
        case BandType::tilt:      return prototypePower (A, A15 / qq, A * A, A, sA / qq, 1.0, w) / (A * A);
        case BandType::bandPass:  return prototypePower (0.0, 1.0 / qq, 0.0, 1.0, 1.0 / qq, 1.0, w);
        case BandType::notch:     return prototypePower (1.0, 0.0, 1.0, 1.0, 1.0 / qq, 1.0, w);
        case BandType::lowCut:    return cutPower (false, slope, qq, w);
        case BandType::highCut:   return cutPower (true, slope, qq, w);
        default:                  return 1.0;
    }
}

// Kaiser window with beta 8 for tap i of n. t runs from -1 to 1 across the taps, so the ends fall
// to 1 / I0(8), about 0.0023. The inner max guards the square root against rounding below zero.
double linearPhaseWindow (int i, int n) noexcept
{
    const double t = 2.0 * i / (double) std::max (n - 1, 1) - 1.0;
    return besselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / besselI0 (8.0);
}

//==============================================================================
void PartitionedConvolver::prepare (int maxPartitionsToUse)
{
    maxPartitions = std::max (1, maxPartitionsToUse);
    fft.prepare (9);
    const auto rows = (size_t) maxPartitions * binStride;
    for (auto& bank : banks)
    {
        bank.re.assign (rows, 0.0f);
        bank.im.assign (rows, 0.0f);
        bank.partitions = 0;
        bank.irLength = 0;
    }
    for (int c = 0; c < 2; ++c)
    {
        delayRe[c].assign (rows, 0.0f);
        delayIm[c].assign (rows, 0.0f);
        input[c].assign (fftSize, 0.0f);
        output[c].assign (blockSize, 0.0f);
        work[c].assign (2 * fftSize, 0.0f);
        accRe[c].assign (binStride, 0.0f);
        accIm[c].assign (binStride, 0.0f);
    }
    activeBank = 0;
    pendingIr = 0;
    clearStreams();
}

// Drops the signal history but keeps both banks and the active choice, so a flush does not need a
// new response.
void PartitionedConvolver::clearStreams() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (delayRe[c].begin(), delayRe[c].end(), 0.0f);
        std::fill (delayIm[c].begin(), delayIm[c].end(), 0.0f);
        std::fill (input[c].begin(), input[c].end(), 0.0f);
        std::fill (output[c].begin(), output[c].end(), 0.0f);
    }
    ringIndex = 0;
    inputPos = 0;
}

// Works in place for host blocks of any size, and delays the signal by one partition block: a
// sample stored at inputPos is answered at the same position one block later.
void PartitionedConvolver::process (float* const* channels, int numChannels, int n) noexcept
{
    if (! fft.isPrepared())
        return;
    numChannels = std::clamp (numChannels, 0, 2);
    int j = 0;
    while (j < n)
    {
        // Stops at the partition boundary. With a 256-sample block, inputPos = 200 and n = 100,
        // the passes take 56 and then 44 samples, with step() in between.
        const int len = std::min (n - j, blockSize - inputPos);
        for (int c = 0; c < numChannels; ++c)
        {
            float* x = channels[c] + j;
            // The input must be saved before the next copy overwrites the same buffer with output.
            std::memcpy (input[c].data() + blockSize + inputPos, x, sizeof (float) * (size_t) len);
            std::memcpy (x, output[c].data() + inputPos, sizeof (float) * (size_t) len);
        }
        inputPos += len;
        j += len;
        if (inputPos >= blockSize)
        {
            inputPos = 0;
            step (numChannels);
        }
    }
}

// Row ringIndex holds the newest input spectrum and the following rows, wrapping at maxPartitions,
// hold older ones. Partition p of the response therefore pairs with the input from p blocks ago.
void PartitionedConvolver::accumulate (const Bank& bank, int channel, float* re, float* im) const noexcept
{
    const ConvolverRows rows { delayRe[channel].data(), delayIm[channel].data(), bank.re.data(), bank.im.data(),
                               std::min (bank.partitions, maxPartitions), ringIndex, maxPartitions, binStride };
    accumulateSpectra (rows, re, im);
}

// Runs once per full block, by overlap-save: each transform covers the previous and the current
// block, and the second half of the inverse is kept because the first half contains wrap-around.
void PartitionedConvolver::step (int numChannels) noexcept
{
    // Moves backwards so the newest row comes first; adding maxPartitions - 1 instead of
    // subtracting 1 keeps the modulo from going negative.
    ringIndex = (ringIndex + maxPartitions - 1) % maxPartitions;
    const int active = activeBank.load (std::memory_order_acquire);
    // Read once before the channel loop, so both channels crossfade in the same block. The acquire
    // pairs with the builder's release store and makes the finished bank visible here.
    const bool pending = pendingIr.load (std::memory_order_acquire) != 0;

    for (int c = 0; c < numChannels; ++c)
    {
        float* dr = delayRe[c].data() + (size_t) ringIndex * binStride;
        float* di = delayIm[c].data() + (size_t) ringIndex * binStride;
        fft.forwardSplit (input[c].data(), dr, di);
        for (int b = numBins; b < binStride; ++b)
            dr[b] = di[b] = 0.0f;

        accumulate (banks[active], c, accRe[0].data(), accIm[0].data());
        fft.inverseSplit (accRe[0].data(), accIm[0].data(), work[0].data());   // scales by 1/512 itself
        float* out = output[c].data();
        if (pending)
        {
            // Both responses run on the same input history, so the new one starts with its full
            // tail and the fade needs no warm-up.
            accumulate (banks[1 - active], c, accRe[1].data(), accIm[1].data());
            fft.inverseSplit (accRe[1].data(), accIm[1].data(), work[1].data());
            for (int i = 0; i < blockSize; ++i)
            {
                // a reaches exactly 1 on the last sample, so the next block, rendered from the new
                // bank alone, continues without a jump.
                const float a = (float) (i + 1) / (float) blockSize;
                const float s = (3.0f - 2.0f * a) * a * a;
                const float oldY = work[0][(size_t) (blockSize + i)], newY = work[1][(size_t) (blockSize + i)];
                out[i] = oldY + s * (newY - oldY);
            }
        }
        else
            std::memcpy (out, work[0].data() + blockSize, sizeof (float) * blockSize);

        // The current block becomes the previous half of the next transform.
        std::memmove (input[c].data(), input[c].data() + blockSize, sizeof (float) * blockSize);
    }

    if (pending)
    {
        // The order matters: activeBank changes before pendingIr clears, so a builder that sees
        // the flag at 0 also sees the new active bank and writes to the retired one.
        activeBank.store (1 - active, std::memory_order_release);
        pendingIr.store (0, std::memory_order_release);
    }
}

//==============================================================================
void LinearPhaseBuilder::prepare (double sampleRate)
{
    baseLength = linearPhaseBaseLength (sampleRate);
    const int baseOrder = orderOf (baseLength);
    for (int r = 0; r < 4; ++r)
        irFft[r].prepare (baseOrder + r);
    partitionFft.prepare (9);
    spectrum.assign ((size_t) (2 * (baseLength << 3)), 0.0f);
    partitionWork.assign (2 * PartitionedConvolver::fftSize, 0.0f);
}

// Returns null for a length that was not prepared. With a base of 4096, n = 5000 rounds to index
// 0, but the size test rejects it.
RealFft* LinearPhaseBuilder::engineFor (int n) noexcept
{
    const int index = orderOf (n) - orderOf (baseLength);
    return index >= 0 && index < 4 && irFft[index].getSize() == n ? &irFft[index] : nullptr;
}

// Cuts the response into block-long pieces, zero-pads each to the FFT size so that its convolution
// fits overlap-save, and splits the interleaved bins into separate real and imaginary rows. The
// bank must not be in use by the audio side while this runs.
void LinearPhaseBuilder::writePartitions (PartitionedConvolver::Bank& bank, const float* response, int n,
                                          int maxPartitions) noexcept
{
    constexpr int block = PartitionedConvolver::blockSize;
    const int parts = std::min ((n + block - 1) / block, maxPartitions);
    float* w = partitionWork.data();
    for (int p = 0; p < parts; ++p)
    {
        std::fill (partitionWork.begin(), partitionWork.end(), 0.0f);
        const int len = std::min (block, n - p * block);
        std::memcpy (w, response + p * block, sizeof (float) * (size_t) len);
        partitionFft.forward (w);
        float* re = bank.re.data() + (size_t) p * PartitionedConvolver::binStride;
        float* im = bank.im.data() + (size_t) p * PartitionedConvolver::binStride;
        for (int b = 0; b < PartitionedConvolver::numBins; ++b)
        {
            re[b] = w[2 * b];
            im[b] = w[2 * b + 1];
        }
        for (int b = PartitionedConvolver::numBins; b < PartitionedConvolver::binStride; ++b)
            re[b] = im[b] = 0.0f;
    }
    bank.partitions = parts;
    bank.irLength = n;
}

//==============================================================================
DynEQ::IrThread::IrThread (DynEQ& ownerToUse) : juce::Thread ("PELWYN linear phase"), owner (ownerToUse) {}

// Polls for changed settings about every 15 ms. The exit test before the wait avoids a needless
// pause when a stop arrives during a build.
void DynEQ::IrThread::run()
{
    while (! threadShouldExit())
    {
        owner.runBuilderPass();
        if (threadShouldExit())
            break;
        wait (15);
    }
}

void DynEQ::runBuilderPass()
{
    // linearActive also counts, because the linear path keeps playing while the gate fades it out
    // after the parameter is switched off.
    if (linearParam.isOn() || linearActive.load())
    {
        try
        {
            // The result is ignored: if another build holds irBusy, the next pass tries again.
            buildLinearPhaseIr (false);
        }
        catch (...)
        {
        }
    }
}

int DynEQ::resolutionIndex() const noexcept
{
    return juce::jlimit (0, 3, (int) std::lround (linresParam.get()));
}

void DynEQ::prepareLinearPhase()
{
    // The builder thread must be gone before the engine and banks it writes are replaced (prepare
    // has stopped it already; stopping a stopped thread costs nothing).
    stopIrThread (prepareStopMs);

    const int base = linearPhaseBaseLength (sampleRate);
    maxIrLength = 8 * base;
    cachedResolution = resolutionIndex();
    irLength = base << cachedResolution;
    halfIrLength = irLength.load() / 2;

    convolver.prepare ((maxIrLength + PartitionedConvolver::blockSize - 1) / PartitionedConvolver::blockSize);
    irBuilder.prepare (sampleRate);
    hop = PartitionedConvolver::blockSize;

    // Must hold the longest dry delay, half the longest response plus one hop, together with a
    // full host block. The power of two lets a mask replace the modulo.
    dryRingSize = juce::nextPowerOfTwo (maxBlockSize + maxIrLength / 2 + hop + 11 + 1);
    dryRingMask = dryRingSize - 1;
    for (auto& ring : dryRing)
        ring.assign ((size_t) dryRingSize, 0.0f);
    dryRingWrite = 0;

    muteCountdown = 0;
    linearActive = linearParam.isOn();
    gate = 1.0f;
    rebuildRequest = false;

    irSignature = -1.0f;
    try
    {
        // Forced, so it ignores both the signature and the abort flag.
        buildLinearPhaseIr (true);
        // Nothing plays yet: take the new response at once rather than crossfading from an empty bank.
        if (convolver.pendingIr.load() != 0)
        {
            convolver.activeBank = 1 - convolver.activeBank.load();
            convolver.pendingIr = 0;
        }
    }
    catch (...)
    {
        linearActive = false;
    }

    if (irThread == nullptr)
        irThread = std::make_unique<IrThread> (*this);
    // Started last, once the buffers, lengths and engines it uses are in place.
    irThread->startThread (juce::Thread::Priority::normal);
}

// Returns false only when another build holds irBusy. True can also mean nothing changed, or that
// the build was dropped; where a later pass should retry, irSignature is reset to -1.
bool DynEQ::buildLinearPhaseIr (bool force, bool fromAudioThread)
{
    if (irBusy.exchange (true))
        return false;

    // Frees the flag on each way out, including an exception; otherwise later builds would be
    // refused for good.
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release { irBusy };

    const double fs = sampleRate;
    const int n = irLength.load();

    struct Band
    {
        int type, slope;
        double freq, gain, q;
    };
    Band bands[maxBands];
    int numBands = 0;
    // A cheap fingerprint of the settings. It includes the length, so a resolution change triggers
    // a rebuild, and the k + 1 weight tells apart equal settings on different bands.
    float signature = (float) fs * 0.001f + (float) n * 0.37f;
    for (int k = 0; k < bandCount; ++k)
    {
        const auto& p = bandParams[(size_t) k];
        const int type = (int) std::lround (p.type.get());
        // The range test keeps the shift defined. Gain bands with a dynamic amount above 0.05 are
        // left out of this fixed response, as are bands that are off or not placed in stereo.
        const bool gainType = type >= 0 && type < 32 && ((bandGainTypesMask >> type) & 1) != 0;
        if (! (p.use.isOn() && p.on.isOn()) || (gainType && std::abs (p.dyn.get()) > 0.05f)
            || (int) std::lround (p.place.get()) != BandPlacement::stereo)
            continue;
        const float slope = p.slope.get(), q = p.q.get(), freq = p.freq.get(), gain = p.gain.get();
        signature += (float) (k + 1) * (slope * 13.0f + (float) type * 11.0f + q * 5.3f + freq * 0.013f + gain * 1.7f);
        bands[numBands++] = { type, (int) std::lround (slope), (double) freq, (double) gain, (double) q };
    }

    if (! force && signature == irSignature && std::abs (fs - irSampleRate) < 0.5)
        return true;
    irSignature = signature;
    irSampleRate = fs;

    auto* engine = irBuilder.engineFor (n);
    if (engine == nullptr || (size_t) (2 * n) > irBuilder.spectrum.size())
        return true;

    float* s = irBuilder.spectrum.data();
    for (int h = 0; h <= n / 2; ++h)
    {
        if (! force && (h & 255) == 0 && irAbort.load())
        {
            irSignature = -1.0f;
            return true;
        }
        // The floor gives the DC bin a value at 0.5 Hz, since h = 0 would otherwise ask for zero
        // frequency.
        const double f = std::max (0.5, h * fs / n);
        double power = 1.0;
        for (int b = 0; b < numBands; ++b)
            power *= bandPrototypePower (bands[b].type, bands[b].slope, bands[b].freq, bands[b].gain, bands[b].q, fs, f);
        // A real, non-negative spectrum has zero phase, so its inverse is symmetric about tap 0
        // and, once rotated, gives linear phase.
        s[2 * h] = (float) std::sqrt (power);
        s[2 * h + 1] = 0.0f;
    }
    engine->inverse (s);   // already scaled by 1/n

    std::rotate (s, s + n / 2, s + n);   // the zero-phase peak moves to tap n/2
    const double i0Beta = besselI0 (8.0);
    for (int i = 0; i < n; ++i)
    {
        if (! force && (i & 4095) == 0 && irAbort.load())
        {
            irSignature = -1.0f;
            return true;
        }
        const double t = 2.0 * i / (double) (n - 1) - 1.0;
        s[i] *= (float) (besselI0 (8.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / i0Beta);
    }

    // The background builder writes only while the audio thread has taken the previous response; the
    // audio thread itself (offline) may replace a response it has not taken yet.
    if (! fromAudioThread && convolver.pendingIr.load (std::memory_order_acquire) != 0)
    {
        // The finished response is discarded, so forget its signature; a later pass then rebuilds
        // it once the audio side has taken the pending one.
        irSignature = -1.0f;
        return true;
    }
    const int inactive = 1 - convolver.activeBank.load (std::memory_order_acquire);
    irBuilder.writePartitions (convolver.banks[inactive], s, n, convolver.maxPartitions);
    // Published last, so the audio side cannot see the flag before the bank's contents.
    convolver.pendingIr.store (1, std::memory_order_release);
    return true;
}

//==============================================================================
void DynEQ::clearLinearStreams() noexcept
{
    convolver.clearStreams();
    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    dryRingWrite = 0;
}

// Applies a mode or resolution change in two stages. The first call raises rebuildRequest, which
// makes runGate fade out; a later call, with the gate at exactly 0 and no countdown left, makes
// the switch.
void DynEQ::checkLinearConfiguration() noexcept
{
    const bool on = linearParam.isOn();
    if (on != linearActive.load() || (on && resolutionIndex() != cachedResolution))
        rebuildRequest = true;

    if (! (rebuildRequest && gate <= 0.0f && muteCountdown < 1))
        return;

    // The output is silent: reconfigure, flush, and let every band fade in again.
    const int resolution = resolutionIndex();
    if (resolution != cachedResolution)
    {
        cachedResolution = resolution;
        // The builder reads this length on its next pass. Until a bank of that length is active,
        // runGate sees the mismatch and holds the output silent.
        irLength = linearPhaseBaseLength (sampleRate) << resolution;
        halfIrLength = irLength.load() / 2;
    }
    linearActive = on;
    rebuildRequest = false;
    clearLinearStreams();
    for (auto& slot : slots)
    {
        slot.cascade.clear();
        slot.fade = 0.0f;
        slot.initialised = false;
    }
    // Covers the latency of the flushed streams plus a small margin. At 48 kHz, resolution 0 and a
    // 256-sample hop this is 2048 + 256 + 64 = 2368 samples, about 49 ms.
    muteCountdown = linearActive.load() ? halfIrLength + hop + 64 : 0;
}

void DynEQ::runConvolution (juce::AudioBuffer<float>& block, int numChannels, bool offline) noexcept
{
    const int n = block.getNumSamples();
    if (offline)
    {
        // Offline there is time to wait: let a running build end, then render with a response of
        // this block's own settings. A build that does not end within the bound leaves the block
        // with the response already active (a hung builder must not hang the render).
        const double deadline = juce::Time::getMillisecondCounterHiRes() + offlineWaitSteps * offlineWaitStepMs;
        for (int waited = 0;; ++waited)
        {
            // A false result means another build took the flag between the test and the call, so
            // the loop waits and retries.
            if (! irBusy.load() && buildLinearPhaseIr (false, true))
                break;
            if (waited >= offlineWaitSteps || juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            juce::Thread::sleep (offlineWaitStepMs);
        }
    }

    float* channels[2] = { block.getWritePointer (0), numChannels > 1 ? block.getWritePointer (1) : nullptr };
    convolver.process (channels, numChannels, n);

    // The response peaks at tap n/2 and the convolver adds one block, so this delay lines the dry
    // signal up with the wet one.
    const int delay = halfIrLength + hop;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* dry = dryCopy.getReadPointer (c);
        float* out = delayedDry.getWritePointer (c);
        float* ring = dryRing[c].data();
        for (int j = 0; j < n; ++j)
        {
            ring[(dryRingWrite + j) & dryRingMask] = dry[j];
            // The index can be negative before masking; with a power-of-two size the mask still
            // wraps it correctly, so -1 becomes the last slot.
            out[j] = ring[(dryRingWrite + j - delay) & dryRingMask];
        }
    }
    dryRingWrite = (dryRingWrite + n) & dryRingMask;
}

// Applies the mute envelope per sample and returns early when the gate is fully open with nothing
// pending, leaving the block untouched.
void DynEQ::runGate (juce::AudioBuffer<float>& block, int numChannels) noexcept
{
    const int activeLength = convolver.banks[convolver.activeBank.load()].irLength;
    const bool lengthWrong = linearActive.load() && activeLength != irLength.load();
    if (! (rebuildRequest || gate < 1.0f || muteCountdown > 0 || lengthWrong))
        return;

    // A full fade takes 12 ms, which is 576 samples at 48 kHz.
    const float step = (float) (1.0 / (0.012 * sampleRate));
    const int n = block.getNumSamples();
    for (int j = 0; j < n; ++j)
    {
        // The countdown runs on while a new request waits: the request is applied only once the
        // countdown has ended, so a countdown held by the request would keep the output silent.
        float target = 1.0f;
        if (muteCountdown > 0)
        {
            target = 0.0f;
            --muteCountdown;
        }
        if (rebuildRequest || lengthWrong)
            target = 0.0f;
        // Limiting to the target lands the gate on exactly 0 or 1; checkLinearConfiguration waits
        // for the 0 and the early return above needs the 1.
        gate = gate < target ? std::min (target, gate + step) : std::max (target, gate - step);
        // Smooths the linear ramp so the gain has no corner at either end; the linear gate value
        // itself stays the stored state.
        const float v = (3.0f - 2.0f * gate) * gate * gate;
        for (int c = 0; c < numChannels; ++c)
            block.getWritePointer (c)[j] *= v;
    }
}

} // namespace vh
