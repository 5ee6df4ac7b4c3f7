/*
 * Carries the EQ's audio from input to output. process cuts a long block into prepared-size
 * chunks, and processChunk keeps a dry copy, turns the parameters into per-band snapshots and runs
 * the bands in series over interleaved double pairs. After that come the convolver in linear mode,
 * solo, delta, the gate, auto gain and the output guard, in that order. Settled bands share one
 * pass, while the others go through runBand, which works in 16-sample steps and leaves the state
 * that bandSettled tests in the next chunk. prepare must run first, since without it the audio
 * passes through unchanged.
 */
#include "modules/dynamics_eq/DynEQ.h"
#include "modules/dynamics_eq/SettledStages.h"
#include "dsp/SmallMath.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
// Samples per control step. The 16.0 in prepare's smoothingAlpha is the same number, so the two
// must change together or the smoothing time shifts.
constexpr int subBlock = 16;

bool isGainType (int type) noexcept
{
    // The range test comes before the shift because a slot's type is -1 after reset, and shifting
    // by a negative count is undefined.
    return type >= 0 && type < 32 && ((bandGainTypesMask >> type) & 1) != 0;
}

float moveTowards (float value, float target, float step) noexcept
{
    // The min and max stop exactly on the target, so the fades reach 0.0f and 1.0f precisely and
    // the tests for fully in or out can succeed.
    return value < target ? std::min (target, value + step) : std::max (target, value - step);
}

// For non-negative floats the bit patterns order like the values, and NaN and infinity lie above
// every finite one: one integer maximum over |x| tells whether a channel needs the guard at all.
bool withinGuardRange (const float* x, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        // The mask drops the sign bit, which turns the value into |x| without a floating-point
        // operation.
        largest = std::max (largest, bits & 0x7fffffffu);
    }
    return largest <= 0x41000000u;   // the bits of 8.0f
}

// One section of a settled cascade as a state-space step on its own integrator states
// (modules/dynamics_eq/SettledStages.h).
SettledSection settledForm (const CascadeSection& s) noexcept
{
    // Reads only the current coefficients, so the result holds for a whole block only when no ramp
    // is running; both callers check that through cascadeRamping first.
    const auto& c = s.current;
    SettledSection f {};
    if (s.firstOrder)
    {
        // From lp = ic1 + G1 * (u - ic1), with the new state lp + G1 * (u - ic1) and the output m0
        // * lp + m1 * (u - lp). With G1 = 0.25 the next state is 0.5 * ic1 + 0.5 * u. The fields
        // of the second state stay zero from the initialiser.
        const double m = c.m0 - c.m1;
        f.a11 = 1.0 - 2.0 * s.G1;
        f.b1 = 2.0 * s.G1;
        f.c1 = m * (1.0 - s.G1);
        f.d = m * s.G1 + c.m1;
    }
    else
    {
        // The same rewriting for the two-state filter: each new state is twice its tap minus the
        // old state, and c1, c2 and d collect what the states and the input add to m0 * u + m1 *
        // band + m2 * low.
        f.a11 = 2.0 * s.G1 - 1.0;
        f.a12 = -2.0 * s.G2;
        f.b1 = 2.0 * s.G2;
        f.a21 = 2.0 * s.G2;
        f.a22 = 1.0 - 2.0 * s.G3;
        f.b2 = 2.0 * s.G3;
        f.c1 = c.m1 * s.G1 + c.m2 * s.G2;
        f.c2 = -c.m1 * s.G2 + c.m2 * (1.0 - s.G3);
        f.d = c.m0 + c.m1 * s.G2 + c.m2 * s.G3;
    }
    return f;
}

// Appends the sections of a settled cascade as stages, with the band's output gain folded into the
// output row of its last section.
int appendStages (FilterCascade& fc, SettledStage* stages, int used, double* scratchState) noexcept
{
    for (int k = 0; k < fc.count; ++k)
    {
        auto& sec = fc.sections[k];
        // The stage points at the section's own states, so per-sample filtering can pick up where
        // the settled pass stopped. A first-order section has no second state; its coefficients
        // there are zero, so stages can share the scratch pair.
        SettledStage st { settledForm (sec), sec.ic1, sec.firstOrder ? scratchState : sec.ic2 };
        // Scaling only the output row leaves the states in the same units as on the per-sample
        // path, where the gain is kept apart from the sections.
        if (k == fc.count - 1)
        {
            st.f.c1 *= fc.gain;
            st.f.c2 *= fc.gain;
            st.f.d *= fc.gain;
        }
        stages[used++] = st;
    }
    // A cascade without sections still has to apply its gain, so it becomes one stage that only
    // scales. At a gain of exactly 1 nothing is added, and a settled band may therefore contribute
    // no stage.
    if (fc.count <= 0 && fc.gain != 1.0)
        stages[used++] = SettledStage { SettledSection { 0, 0, 0, 0, 0, 0, 0, 0, fc.gain }, scratchState, scratchState };
    return used;
}

// Both the output gain and the section coefficients can be in motion, and either one rules out a
// fixed-coefficient pass.
bool cascadeRamping (const FilterCascade& fc) noexcept
{
    if (fc.gainRamp > 0)
        return true;
    for (int i = 0; i < fc.count; ++i)
        if (fc.sections[i].ramp > 0)
            return true;
    return false;
}

// How a band's signal is taken from and put back into the running stereo pair.
enum class Route
{
    stereo,   // both channels, each with its own state
    mono,     // channel 0 only (one-channel input)
    left,     // channel 0 through state 0
    right,    // channel 1 through state 0
    mid,
    side,
    none      // "Side" of a one-channel input: nothing to filter
};

Route routeFor (int placement, int numChannels) noexcept;

// A band whose whole block needs no control work: adopted settings current, fully faded in, static,
// smoothing converged, design current and no coefficient ramp running. Such bands are plain fixed
// filters for this block.
bool bandSettled (const BandSlot& slot, const BandSnapshot& snap, bool linear, int channels) noexcept
{
    if (snap.type != slot.type || snap.slope != slot.slope || snap.place != slot.placement)
        return false;
    // In linear mode a static stereo band belongs to the convolver, so here it is sent to runBand,
    // which fades it out and then skips it.
    if (! snap.active || (linear && snap.linearStatic) || slot.fade < 1.0f || ! slot.initialised)
        return false;
    // Leftover envelopes or dynamic gain also disqualify a band, because runBand still has to
    // clear them and update the displayed values.
    if ((isGainType (slot.type) && std::abs (snap.dynDb) > 0.05) || slot.envelope != 0.0 || slot.envelope2 != 0.0
        || slot.dynGainDb != 0.0f)
        return false;
    // The settled pass filters the pair as it lies, so placements that need one channel alone or a
    // mid/side conversion stay on the per-sample path.
    const Route route = routeFor (slot.placement, channels);
    if (route != Route::stereo && route != Route::mono)
        return false;
    // Exact comparison works because runBand snaps the smoothed values onto their targets. The
    // 0.001 dB tolerance is the one below which runBand does not redesign, and a negative count
    // marks a cascade that still needs a design.
    return slot.lnFreq == snap.lnFreq && slot.gainDb == snap.gainDb && slot.lnQ == snap.lnQ && slot.cascade.count >= 0
           && slot.lastLnFreq == slot.lnFreq && slot.lastLnQ == slot.lnQ && std::abs (slot.gainDb - slot.lastGainDb) <= 0.001
           && ! cascadeRamping (slot.cascade);
}

Route routeFor (int placement, int numChannels) noexcept
{
    // With one channel, left, right and mid all mean that channel, while side would be the
    // difference of a signal with itself.
    if (numChannels < 2)
        return placement == BandPlacement::side ? Route::none : Route::mono;
    switch (placement)
    {
        case BandPlacement::left:  return Route::left;
        case BandPlacement::right: return Route::right;
        case BandPlacement::mid:   return Route::mid;
        case BandPlacement::side:  return Route::side;
        default:                   return Route::stereo;
    }
}
} // namespace

//==============================================================================
void DynEQ::prepare (double newSampleRate, int newMaxBlockSize, int)
{
    // The builder thread reads the rate and writes the banks: it stops before anything changes.
    stopIrThread (prepareStopMs);
    // A zero, negative or non-finite rate would spoil each time constant derived from it, so 48000
    // is used instead.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlockSize = std::max (1, newMaxBlockSize);
    dryCopy.setSize (2, maxBlockSize, false, true, false);
    delayedDry.setSize (2, maxBlockSize, false, true, false);
    // Two doubles per sample, laid out as channel 0, channel 1, channel 0 and so on.
    running.assign ((size_t) (2 * maxBlockSize), 0.0);
    // NaN equals nothing, so the next takeSnapshots sees both times as moved and recomputes them.
    // The logs of frequency and Q do not depend on the rate and are kept.
    for (auto& snap : snapshots)   // the time constants depend on the rate
        snap.rawAtt = snap.rawRel = std::numeric_limits<float>::quiet_NaN();
    // Share of the remaining distance covered per 16-sample step for a 22 ms time constant. At 48
    // kHz that is 1 - exp(-16 / 1056), about 0.015.
    smoothingAlpha = 1.0 - std::exp (-16.0 / (0.022 * sampleRate));

    // Needs the new rate, and comes before reset, which clears the linear-phase streams as well.
    prepareLinearPhase();

    // 80 ms, or 3840 samples at 48 kHz; at least one sample at very low rates.
    autoGainRamp.length = std::max (1, (int) (0.08 * sampleRate));
    autoGainRamp.initialised = false;
    reset();
}

void DynEQ::reset()
{
    for (auto& slot : slots)
    {
        slot.cascade.clear();
        slot.initialised = false;
        // Snapshots never hold -1, so each band counts as changed. With the fade at zero, runBand
        // then adopts the current settings at once and fades the band in.
        slot.type = slot.slope = slot.placement = -1;
        slot.fade = 0.0f;
        slot.detector.ic1[0] = slot.detector.ic1[1] = slot.detector.ic2[0] = slot.detector.ic2[1] = 0.0;
        slot.envelope = slot.envelope2 = 0.0;
        slot.autoThresholdDb = -60.0;
        slot.dynGainDb = 0.0f;
        // No detector kind is -1, so runDetector designs the filter again and clears its memory
        // before use.
        slot.detectorKind = -1;
        slot.lastLnFreq = -1.0;
    }
    soloCascade.clear();
    soloFade = 0.0f;
    soloCachedBand = -1;
    deltaFade = 0.0f;
    // The convolver and the dry delay are signal memories too: a reset (after a non-finite sample as
    // well) must not let old audio or a NaN come back out of them.
    clearLinearStreams();

    // The estimate has to be fresh before the ramp is given its target two lines below.
    estimateAutoGain();
    autoGainRamp.initialised = false;
    autoGainRamp.setTarget (autoGainParam.isOn() ? autoGainEstimateDb : 0.0f);
    for (auto& g : bandGainDb)
        g = 0.0f;
}

// Estimates the gain that offsets the average level change of the static curve: the combined
// response is sampled at 28 frequencies, averaged as weighted power and negated in dB. The designs
// use the gain parameter alone, so movement of dynamic bands does not shift the result.
void DynEQ::estimateAutoGain() noexcept
{
    BandDesign designs[maxBands];
    int used = 0;
    for (int k = 0; k < bandCount; ++k)
    {
        const auto& p = bandParams[(size_t) k];
        if (! (p.use.isOn() && p.on.isOn()))
            continue;
        designBandFilter (designs[used++], (int) std::lround (p.type.get()), (int) std::lround (p.slope.get()),
                          p.freq.get(), p.gain.get(), p.q.get(), sampleRate);
    }

    double num = 0.0, den = 0.0;
    for (int k = 0; k < 28; ++k)
    {
        // Evenly spaced on a log scale from 30 Hz at k = 0 to 16 kHz at k = 27, a factor of about
        // 1.26 or a third of an octave per step.
        const double f = 30.0 * std::pow (16000.0 / 30.0, k / 27.0);
        // Full weight from 120 Hz to 6 kHz, falling outside: 60 Hz counts about 0.44 and 12 kHz
        // counts 0.5.
        const double w = f < 120.0 ? std::pow (f / 120.0, 1.2) : (f > 6000.0 ? 6000.0 / f : 1.0);
        double sumDb = 0.0;
        // The bands run in series, so their decibels add. The 1e-20 floor keeps the logarithm
        // finite where a filter has a zero.
        for (int b = 0; b < used; ++b)
            sumDb += 10.0 * std::log10 (std::max (designPowerAt (designs[b], f, sampleRate), 1e-20));
        // A point counts as no lower than -12 dB, so a deep cut cannot call for a huge make-up
        // gain.
        num += w * std::pow (10.0, std::max (sumDb, -12.0) / 10.0);
        den += w;
    }
    // A curve that is +6 dB everywhere has a mean power near 3.98 and gives -6 dB.
    autoGainEstimateDb = (float) juce::jlimit (-24.0, 24.0, -10.0 * std::log10 (std::max (num / den, 1e-9)));
}

//==============================================================================
void DynEQ::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int n = block.getNumSamples();
    if (n < 1 || block.getNumChannels() < 1)
        return;
    // Taken before the dry copy is checked, so the loudness curve is fed even when the EQ itself
    // has nothing prepared.
    if (loudnessFeed != nullptr)
        stageLoudnessFeed (block);
    // Empty until prepare has run; the block is then left as it came in.
    if (dryCopy.getNumSamples() < 1)
        return;
    // Hosts keep to the prepared size; anything longer is taken in prepared-size pieces.
    for (int start = 0; start < n; start += maxBlockSize)
    {
        // With a prepared size of 512, a block of 1200 runs as 512, 512 and 176.
        const int len = std::min (maxBlockSize, n - start);
        if (start == 0 && len == n)
        {
            processChunk (block, context);
            break;
        }
        // Refers to the caller's samples at an offset, so the chunk is processed in place.
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), std::min (2, block.getNumChannels()), start, len);
        ProcessContext pieceContext = context;
        juce::AudioBuffer<float> scPiece;
        // A sidechain too short for this piece is dropped for the piece, and the detectors then
        // listen to the dry input.
        if (context.sidechain != nullptr && context.sidechain->getNumSamples() >= start + len)
        {
            scPiece.setDataToReferTo (const_cast<float**> (context.sidechain->getArrayOfReadPointers()),
                                      context.sidechain->getNumChannels(), start, len);
            pieceContext.sidechain = &scPiece;
        }
        else
            pieceContext.sidechain = nullptr;
        processChunk (piece, pieceContext);
    }
}

// The curve first measures what is left of the block staged last time, then takes this block as
// it enters the EQ: channel 0 and channel 1 (channel 0 again for mono), silence when the block is
// marked clear, at most the staging capacity.
void DynEQ::stageLoudnessFeed (const juce::AudioBuffer<float>& block) noexcept
{
    auto& curve = *loudnessFeed;
    // Must come before the copy below, which overwrites the samples still waiting to be measured.
    measureLoudnessCurve (curve, std::max (0, curve.totalSamples - curve.position));

    const int channels = std::min (2, block.getNumChannels());
    const int count = std::min (block.getNumSamples(), curve.audio.getNumSamples());
    for (int c = 0; c < std::min (2, curve.audio.getNumChannels()); ++c)
    {
        float* staged = curve.audio.getWritePointer (c);
        if (block.hasBeenCleared())
            std::fill (staged, staged + count, 0.0f);
        else
            std::copy_n (block.getReadPointer (std::min (c, channels - 1)), count, staged);
    }
    curve.totalSamples = count;
    curve.position = 0;
    curve.numChannels = channels;
    ++curve.generation;
}

// Reads the parameters once per chunk, so that the bands see constant settings until the next
// call. Choices are rounded and clamped here, which lets later code use them without range checks.
void DynEQ::takeSnapshots (int numChannels, bool haveSidechain) noexcept
{
    float signature = 0.0f;
    for (int k = 0; k < bandCount; ++k)
    {
        const auto& p = bandParams[(size_t) k];
        auto& s = snapshots[(size_t) k];
        s.type = juce::jlimit (0, numBandTypes - 1, (int) std::lround (p.type.get()));
        s.slope = juce::jlimit (0, numBandSlopes - 1, (int) std::lround (p.slope.get()));
        s.place = juce::jlimit (0, 4, (int) std::lround (p.place.get()));
        // A side band has nothing to work on in a one-channel input, so it counts as inactive.
        s.active = p.use.isOn() && p.on.isOn() && ! (numChannels < 2 && s.place == BandPlacement::side);
        s.autoThr = p.autoThr.isOn();
        s.useSidechain = p.sc.isOn() && haveSidechain;
        // Logs and time constants are recomputed only when their parameter moved.
        const float freq = std::max (p.freq.get(), 1.0f), q = std::max (p.q.get(), 0.025f);
        // freq is at least 1 and q at least 0.025 at this point, so both logarithms stay finite.
        if (! (freq == s.rawFreq))
        {
            s.rawFreq = freq;
            s.lnFreq = std::log ((double) freq);
        }
        if (! (q == s.rawQ))
        {
            s.rawQ = q;
            s.lnQ = std::log ((double) q);
        }
        s.gainDb = p.gain.get();
        s.dynDb = p.dyn.get();
        s.thrDb = p.thr.get();
        const float att = p.att.get(), rel = p.rel.get();
        if (! (att == s.rawAtt))
        {
            s.rawAtt = att;
            // The parameter is in milliseconds and the coefficient wants seconds: 10 becomes 0.01.
            // Attack is held to at least 0.05 ms and release to at least 1 ms.
            s.attackCoef = onePoleRetention (std::max ((double) att, 0.05) * 0.001, sampleRate);
        }
        if (! (rel == s.rawRel))
        {
            s.rawRel = rel;
            s.releaseCoef = onePoleRetention (std::max ((double) rel, 1.0) * 0.001, sampleRate);
        }
        // Marks the bands that linear mode can leave to a fixed response: stereo, and either
        // without a gain or with a dynamic range of at most 0.05 dB.
        s.linearStatic = s.active && s.place == BandPlacement::stereo && (! isGainType (s.type) || std::abs (s.dynDb) <= 0.05);

        // The band number weights the sum, so moving the same settings to another band changes the
        // signature too.
        const float i = (float) (k + 1);
        signature += s.active ? i * ((float) s.slope * 13.0f + (float) s.type * 11.0f + 5.3f * (float) s.lnQ
                                     + 3.1f * (float) s.lnFreq + 1.7f * (float) s.gainDb)
                              : i * 0.37f;
    }
    // The estimate evaluates each used band at 28 frequencies, so it is repeated only when the
    // signature moves or a recalculation was asked for.
    if (signature != autoGainSignature || autoGainDirty)
    {
        autoGainSignature = signature;
        autoGainDirty = false;
        estimateAutoGain();
    }
}

void DynEQ::processChunk (juce::AudioBuffer<float>& block, const ProcessContext& context) noexcept
{
    const int n = block.getNumSamples();
    const int channels = std::min (2, block.getNumChannels());

    // The dry signal must be saved before anything writes to the block: the detectors, solo and
    // delta all read it later.
    if (block.hasBeenCleared())
        dryCopy.clear();
    else
        for (int c = 0; c < channels; ++c)
            dryCopy.copyFrom (c, 0, block, c, 0, n);
    for (int c = 0; c < channels; ++c)
        block.getWritePointer (c);   // marks the block as not silent

    checkLinearConfiguration();

    const auto* sidechain = context.sidechain != nullptr && context.sidechain->getNumChannels() > 0
                                    && context.sidechain->getNumSamples() >= n
                                ? context.sidechain
                                : nullptr;
    takeSnapshots (channels, sidechain != nullptr);

    const int solo = soloBand.load();
    // Solo on a band that is out of range or inactive counts as no solo.
    const int soloIndex = solo >= 0 && solo < bandCount && snapshots[(size_t) solo].active ? solo : -1;

    // The bands run on the block as double pairs; each band's control only reads the dry input or
    // the sidechain, so running band by band over the whole block equals sub-block interleaving.
    double* run = running.data();
    {
        const float* l = block.getReadPointer (0);
        const float* r = channels > 1 ? block.getReadPointer (1) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            run[2 * i] = l[i];
            // For mono the second lane is fed zeros, so the same pair-wise code serves both
            // layouts.
            run[2 * i + 1] = r != nullptr ? r[i] : 0.0;
        }
    }
    {
        // Runs of settled bands go through one pipelined pass; the others take the per-sub-block path.
        const bool linear = linearActive.load();
        SettledStage stages[maxBands * (BandDesign::maxSections + 1)];
        double scratch[2] = { 0.0, 0.0 };
        // Bands keep their order. With bands 0, 1 and 3 settled and 2 dynamic, this makes one pass
        // for 0 and 1, then runBand for 2, then a pass for 3.
        for (int k = 0; k < bandCount;)
        {
            int count = 0, j = k;
            while (j < bandCount && bandSettled (slots[(size_t) j], snapshots[(size_t) j], linear, channels))
            {
                // Each band adds either its sections or a single gain stage, so the array's
                // maxSections + 1 places per band are enough.
                count = appendStages (slots[(size_t) j].cascade, stages, count, scratch);
                ++j;
            }
            if (j > k)
            {
                runSettledStages (stages, count, run, n);
                k = j;
            }
            else
                runBand (k++, n, sidechain, channels);
        }
    }
    {
        float* l = block.getWritePointer (0);
        float* r = channels > 1 ? block.getWritePointer (1) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            l[i] = (float) run[2 * i];
            if (r != nullptr)
                r[i] = (float) run[2 * i + 1];
        }
    }

    const bool linear = linearActive.load();
    if (linear)
        runConvolution (block, channels, context.offline);
    // Solo and delta compare against the dry signal. The convolver's output is late, so linear
    // mode uses the delayed copy to stay lined up with it.
    const auto& reference = linear ? delayedDry : dryCopy;

    runSolo (block, reference, channels, soloIndex);

    const bool deltaOn = deltaParam.isOn();
    // Subtracting the dry signal leaves only what the EQ changed. The block also runs while the
    // fade is above zero, so switching delta off takes 10 ms as well instead of clicking.
    if (deltaOn || deltaFade > 0.0f)
    {
        const float target = deltaOn ? 1.0f : 0.0f, step = (float) (1.0 / (0.01 * sampleRate));
        for (int i = 0; i < n; ++i)
        {
            deltaFade = moveTowards (deltaFade, target, step);
            for (int c = 0; c < channels; ++c)
                block.getWritePointer (c)[i] -= deltaFade * reference.getReadPointer (c)[i];
        }
    }

    runGate (block, channels);

    const float autoTarget = autoGainParam.isOn() ? autoGainEstimateDb : 0.0f;
    autoGainRamp.setTarget (autoTarget);
    shownAutoGainDb = autoTarget;
    // While the ramp moves, the gain is worked out per sample in dB: -6 dB gives a factor of about
    // 0.501. Once it rests, a single gain does for the chunk, and below 1e-4 dB the step is
    // skipped.
    if (autoGainRamp.remaining > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = std::pow (10.0f, 0.05f * autoGainRamp.advance());
            for (int c = 0; c < channels; ++c)
                block.getWritePointer (c)[i] *= g;
        }
    }
    else if (std::abs (autoGainRamp.current) > 1e-4f)
        block.applyGain (0, n, std::pow (10.0f, 0.05f * autoGainRamp.current));

    // Last, so that it sees the result of the whole chain.
    guardOutput (block, channels);
}

void DynEQ::guardOutput (juce::AudioBuffer<float>& block, int channels) noexcept
{
    const int n = block.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        float* x = block.getWritePointer (c);
        if (withinGuardRange (x, n))
            continue;
        for (int i = 0; i < n; ++i)
        {
            const float v = x[i];
            if (! std::isfinite (v))
            {
                // One NaN would circulate in the recursive filters for good, so all signal memory
                // is cleared. The whole chunk is silenced on both channels, and the bands fade in
                // again from the next one.
                reset();
                block.clear();
                return;
            }
            const float a = std::abs (v);
            if (a > 8.0f)
            {
                // Levels above 8 are bent smoothly: the curve starts at 8 with slope 1, so there
                // is no step there. An input of 20 gives t = 0.5 and about 19.2, and 32 gives t =
                // 1 and about 26.7.
                const float t = (a - 8.0f) / 24.0f;
                const float h = t > 4.97f ? 1.0f : t * (t * t + 27.0f) / (9.0f * t * t + 27.0f);
                x[i] = std::copysign (8.0f + 24.0f * h, v);
            }
        }
    }
}

//==============================================================================
void DynEQ::runBand (int k, int n, const juce::AudioBuffer<float>* sidechain, int channels) noexcept
{
    // Runs one band over the chunk. Each step decides whether the band fades in or out, smooths
    // its settings, asks the detector for the dynamic gain, redesigns if something moved and then
    // filters in place.
    auto& slot = slots[(size_t) k];
    const auto& snap = snapshots[(size_t) k];
    const bool linear = linearActive.load();
    const float fadeStep = (float) (1.0 / (0.01 * sampleRate));
    double* run = running.data();

    for (int start = 0; start < n; start += subBlock)
    {
        const int m = std::min (subBlock, n - start);

        // Admission: a new type, slope or placement waits until the band has faded out.
        bool changed = snap.type != slot.type || snap.slope != slot.slope || snap.place != slot.placement;
        // With the fade at zero the band is inaudible, so type, slope and routing can switch
        // without a click. Clearing initialised makes the new settings apply directly instead of
        // gliding from the old ones.
        if (changed && slot.fade <= 0.0f)
        {
            slot.type = snap.type;
            slot.slope = snap.slope;
            slot.placement = snap.place;
            slot.initialised = false;
            slot.cascade.count = -1;
            slot.cascade.clear();
            slot.envelope = slot.envelope2 = 0.0;
            slot.detectorKind = -1;
            changed = false;
        }

        float fadeTarget = 1.0f;
        // A band that is active but waiting to change its type fails this test and fades out
        // first, then comes back through the admission above.
        if (! changed && snap.active && ! (linear && snap.linearStatic))
            fadeTarget = 1.0f;
        else if (slot.fade > 0.0f)
            fadeTarget = 0.0f;
        else
        {
            if (slot.dynGainDb != 0.0f)
            {
                slot.dynGainDb = 0.0f;
                bandGainDb[(size_t) k] = 0.0f;
            }
            return;   // nothing changes for this band in the rest of the block
        }

        const bool dynamic = isGainType (slot.type) && std::abs (snap.dynDb) > 0.05;
        // A band that has stopped being dynamic drops its detector state. Without this the
        // envelopes would stay above zero and bandSettled would keep rejecting the band.
        if (! dynamic && (slot.envelope != 0.0 || slot.envelope2 != 0.0))
        {
            slot.detector.ic1[0] = slot.detector.ic1[1] = slot.detector.ic2[0] = slot.detector.ic2[1] = 0.0;
            slot.envelope = slot.envelope2 = 0.0;
            slot.detectorKind = -1;
            bandLevelDb[(size_t) k] = -120.0f;
        }

        const Route route = routeFor (slot.placement, channels);

        // A static stereo band that has settled (nothing smoothing, ramping or fading) runs the
        // rest of the block in one pass.
        if (fadeTarget == 1.0f && slot.fade >= 1.0f && ! dynamic && slot.initialised
            && (route == Route::stereo || route == Route::mono)
            && slot.lnFreq == snap.lnFreq && slot.gainDb == snap.gainDb && slot.lnQ == snap.lnQ
            && slot.cascade.count >= 0 && slot.lastLnFreq == slot.lnFreq && slot.lastLnQ == slot.lnQ
            && std::abs (slot.gainDb - slot.lastGainDb) <= 0.001 && ! cascadeRamping (slot.cascade))
        {
            // Reached mid-block too, as soon as the last ramp ends. It starts at 2 * start because
            // the samples before that have already been through this band.
            if (slot.dynGainDb != 0.0f)
            {
                slot.dynGainDb = 0.0f;
                bandGainDb[(size_t) k] = 0.0f;
            }
            SettledStage stages[BandDesign::maxSections + 1];
            double scratch[2] = { 0.0, 0.0 };
            const int count = appendStages (slot.cascade, stages, 0, scratch);
            runSettledStages (stages, count, run + 2 * start, n - start);
            return;
        }

        // Smoothing (a band fading out keeps its last settings).
        if (fadeTarget == 1.0f)
        {
            // A band coming in from silence takes its settings at once; gliding is only for a band
            // that is already heard.
            if (slot.fade <= 0.0f || ! slot.initialised)
            {
                if (slot.fade <= 0.0f)
                {
                    slot.cascade.count = -1;
                    slot.cascade.clear();
                }
                slot.lnFreq = snap.lnFreq;
                slot.gainDb = snap.gainDb;
                slot.lnQ = snap.lnQ;
                slot.initialised = true;
            }
            else
            {
                // Frequency and Q move in the log domain, so a glide covers equal ratios. From
                // 1000 to 2000 Hz at 48 kHz the first step lands near 1010 Hz. The snaps below end
                // the approach, which would otherwise creep on and keep the band from settling.
                const double a = smoothingAlpha;
                slot.lnFreq += a * (snap.lnFreq - slot.lnFreq);
                slot.gainDb += a * (snap.gainDb - slot.gainDb);
                slot.lnQ += a * (snap.lnQ - slot.lnQ);
                if (std::abs (snap.lnFreq - slot.lnFreq) < 1e-5)
                    slot.lnFreq = snap.lnFreq;
                if (std::abs (snap.gainDb - slot.gainDb) < 1e-4)
                    slot.gainDb = snap.gainDb;
                if (std::abs (snap.lnQ - slot.lnQ) < 1e-5)
                    slot.lnQ = snap.lnQ;
            }
        }

        // The detector reads the dry input or the sidechain, never the running signal, so earlier
        // bands do not influence it.
        const float gDyn = dynamic ? runDetector (k, start, m, sidechain, channels) : 0.0f;
        slot.dynGainDb = gDyn;
        bandGainDb[(size_t) k] = gDyn;

        // A static gain of 3 dB with a dynamic gain of -6 dB is designed as one filter of -3 dB.
        const double total = (double) gDyn + slot.gainDb;
        if (slot.cascade.count < 0 || slot.lnFreq != slot.lastLnFreq || std::abs (total - slot.lastGainDb) > 0.001
            || slot.lnQ != slot.lastLnQ)
        {
            BandDesign design;
            designBandFilter (design, slot.type, slot.slope, std::exp (slot.lnFreq), total, std::exp (slot.lnQ), sampleRate);
            slot.cascade.setDesign (design, m);
            slot.lastLnFreq = slot.lnFreq;
            // Holds static and dynamic gain together. For a static band the dynamic part is zero,
            // which is why bandSettled may compare it with gainDb alone.
            slot.lastGainDb = total;
            slot.lastLnQ = slot.lnQ;
        }

        // Filtering with the band's crossfade.
        auto& fc = slot.cascade;
        for (int i = 0; i < m; ++i)
        {
            // Advances once per sample and not per channel, so both channels are filtered with the
            // same coefficients.
            fc.advance();
            slot.fade = moveTowards (slot.fade, fadeTarget, fadeStep);
            const double s = smoothstep (slot.fade);
            double* x = run + 2 * (start + i);
            switch (route)
            {
                case Route::stereo:
                {
                    const double y0 = fc.processSample (0, x[0]), y1 = fc.processSample (1, x[1]);
                    // At s = 0 the input stays untouched and at s = 1 the filter output replaces
                    // it.
                    x[0] += s * (y0 - x[0]);
                    x[1] += s * (y1 - x[1]);
                    break;
                }
                case Route::mono:
                case Route::left:
                    x[0] += s * (fc.processSample (0, x[0]) - x[0]);
                    break;
                case Route::right:
                    // Uses state 0 although it filters channel 1, because a one-channel placement
                    // needs only one set of states.
                    x[1] += s * (fc.processSample (0, x[1]) - x[1]);
                    break;
                case Route::mid:
                case Route::side:
                {
                    // L = 1 and R = 0.5 give mid 0.75 and side 0.25; their sum and difference
                    // restore 1 and 0.5, so the part that is not filtered passes through.
                    double mid = 0.5 * (x[0] + x[1]), side = 0.5 * (x[0] - x[1]);
                    double& v = route == Route::mid ? mid : side;
                    v += s * (fc.processSample (0, v) - v);
                    x[0] = mid + side;
                    x[1] = mid - side;
                    break;
                }
                case Route::none:
                    break;
            }
        }
    }
}

// Measures the level in the band's own frequency range over m samples and returns the dynamic gain
// in dB for this step. Filter states and envelopes carry over from call to call, so steps must
// arrive in time order.
float DynEQ::runDetector (int k, int start, int m, const juce::AudioBuffer<float>* sidechain, int channels) noexcept
{
    auto& slot = slots[(size_t) k];
    const auto& snap = snapshots[(size_t) k];
    const double freq = std::exp (slot.lnFreq), q = std::exp (slot.lnQ);

    // A bell listens through a band-pass, a low shelf through a high cut and the other gain types
    // through a low cut.
    const int kind = slot.type == BandType::bell ? 0 : (slot.type == BandType::lowShelf ? 1 : 2);
    // Small moves keep the old filter: 0.1 percent in frequency, which is 1 Hz at 1 kHz, or 0.001
    // in Q.
    if (kind != slot.detectorKind || std::abs (freq - slot.detectorFreq) > 0.001 * slot.detectorFreq
        || std::abs (q - slot.detectorQ) > 0.001)
    {
        BandDesign design;
        // The shelf filters reach a little past the corner: a low shelf at 100 Hz listens below
        // 140 Hz, a high one at 7 kHz above 5 kHz. The cap of 0.45 times the rate keeps the corner
        // below Nyquist.
        if (kind == 0)
            designBandFilter (design, BandType::bandPass, 0, freq, 0.0, std::max (q, 0.4), sampleRate);
        else if (kind == 1)
            designBandFilter (design, BandType::highCut, 1, std::min (0.45 * sampleRate, 1.4 * freq), 0.0, 0.7071, sampleRate);
        else
            designBandFilter (design, BandType::lowCut, 1, std::min (0.45 * sampleRate, freq / 1.4), 0.0, 0.7071, sampleRate);
        FilterCascade converter;
        converter.setDesign (design, 1);
        auto& det = slot.detector;
        // Current and target are set together with no ramp, so the detector switches at once.
        // updateDerived must follow, because the step below reads G1 to G3.
        det.current = det.target = converter.sections[0].current;
        det.firstOrder = converter.sections[0].firstOrder;
        det.ramp = 0;
        det.updateDerived();
        // Only a fresh detector is cleared. One whose frequency is being moved keeps its states,
        // so the measured level carries on.
        if (slot.detectorKind == -1)
            det.ic1[0] = det.ic1[1] = det.ic2[0] = det.ic2[1] = 0.0;
        slot.detectorKind = kind;
        slot.detectorFreq = freq;
        slot.detectorQ = q;
    }

    // Detector source: the dry input or the sidechain, picked by placement.
    const juce::AudioBuffer<float>& source = snap.useSidechain && sidechain != nullptr ? *sidechain : dryCopy;
    const int sourceChannels = snap.useSidechain && sidechain != nullptr ? std::min (2, sidechain->getNumChannels()) : channels;
    const float* ch0 = source.getReadPointer (0, start);
    // Picks the second channel, or the only one when there is just one, so ch1 can be read in
    // either case.
    const float* ch1 = source.getReadPointer (std::max (sourceChannels, 1) - 1, start);
    const bool twoDetectors = slot.placement == BandPlacement::stereo && sourceChannels > 1;

    auto& det = slot.detector;
    const double coefA = snap.attackCoef, coefR = snap.releaseCoef;
    const auto step = [&det] (int c, double u) {
        double& ic1 = det.ic1[c];
        const auto& cc = det.current;
        if (det.firstOrder)
        {
            const double v = (u - ic1) * det.G1;
            const double lp = ic1 + v;
            ic1 = lp + v;
            return cc.m0 * lp + cc.m1 * (u - lp);
        }
        const auto v = svfStep (u, det.G1, det.G2, det.G3, ic1, det.ic2[c]);
        return cc.m0 * u + cc.m1 * v.band + cc.m2 * v.low;
    };
    const auto follow = [coefA, coefR] (double& env, double u) {
        // The envelope keeps the coefficient's share of its distance to the input: from 0 towards
        // 1 with 0.9 it moves to 0.1. Rising levels use the attack, falling ones the release.
        env = u + (env - u) * (u > env ? coefA : coefR);
    };

    for (int i = 0; i < m; ++i)
    {
        double a = ch0[i];
        switch (slot.placement)
        {
            case BandPlacement::right: a = ch1[i]; break;
            case BandPlacement::mid:   a = 0.5 * ((double) ch0[i] + ch1[i]); break;
            case BandPlacement::side:  a = 0.5 * ((double) ch0[i] - ch1[i]); break;
            default: break;
        }
        follow (slot.envelope, std::abs (step (0, a)));
        if (twoDetectors)
            follow (slot.envelope2, std::abs (step (1, (double) ch1[i])));
    }

    // The envelope feeds on itself, so a non-finite value would never leave; detector and
    // envelopes restart from zero.
    if (! std::isfinite (slot.envelope) || ! std::isfinite (slot.envelope2))
    {
        det.ic1[0] = det.ic1[1] = det.ic2[0] = det.ic2[1] = 0.0;
        slot.envelope = slot.envelope2 = 0.0;
    }

    // The louder channel sets one gain for both, which keeps the stereo balance steady.
    const double e = twoDetectors ? std::max (slot.envelope, slot.envelope2) : slot.envelope;
    // Matches the 1e-7 limit below, which is -140 dB, so the logarithm never sees zero.
    double levelDb = -140.0;
    if (e > 1e-7)
    {
        levelDb = 20.0 * std::log10 (e);
        // The automatic threshold follows the level with a 1.5 s time constant and pauses at or
        // below -70 dB, so that silence does not drag it down.
        if (levelDb > -70.0)
            slot.autoThresholdDb += (1.0 - std::exp (-m / (1.5 * sampleRate))) * (levelDb - slot.autoThresholdDb);
    }
    // A steady level of -30 dB leads to an automatic threshold of -27 dB.
    const double thresholdDb = snap.autoThr ? slot.autoThresholdDb + 3.0 : snap.thrDb;
    bandLevelDb[(size_t) k] = (float) levelDb;
    bandThresholdDb[(size_t) k] = (float) thresholdDb;
    return dynamicGainDb (levelDb, thresholdDb, snap.dynDb);
}

//==============================================================================
void DynEQ::runSolo (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& reference, int channels,
                     int soloIndex) noexcept
{
    const int n = block.getNumSamples();
    const bool active = soloIndex >= 0;
    // A fade that is still running must finish after solo is switched off, so both conditions are
    // needed.
    if (! active && soloFade <= 0.0f)
        return;
    const float step = (float) (1.0 / (0.01 * sampleRate));

    for (int start = 0; start < n; start += subBlock)
    {
        const int m = std::min (subBlock, n - start);
        if (active)
        {
            const auto& slot = slots[(size_t) soloIndex];
            const auto& p = bandParams[(size_t) soloIndex];
            // Follows the band's smoothed values so that solo glides with it. A band that has not
            // started yet has none, and the parameters stand in.
            const double freq = slot.initialised ? std::exp (slot.lnFreq) : (double) std::max (p.freq.get(), 1.0f);
            const double q = slot.initialised ? std::exp (slot.lnQ) : (double) p.q.get();
            const int type = (int) std::lround (p.type.get());
            // Exact comparison is enough here, since the smoothed values stop changing once they
            // have snapped.
            const bool unchanged = soloIndex == soloCachedBand && type == soloCacheType && freq == soloCacheFreq && q == soloCacheQ;
            if (! unchanged)
            {
                BandDesign design;
                if (type == BandType::lowShelf || type == BandType::lowCut)
                    designBandFilter (design, BandType::highCut, 1, freq, 0.0, 0.7071, sampleRate);
                else if (type >= 0 && type < 32 && ((0x194 >> type) & 1) != 0)
                    designBandFilter (design, BandType::lowCut, 1, std::min (freq, 0.45 * sampleRate), 0.0, 0.7071, sampleRate);
                else
                    designBandFilter (design, BandType::bandPass, 0, freq, 0.0, std::max (q, 0.5), sampleRate);

                // The same band with the same number of sections can move on from its present
                // state. Otherwise the states belong to another filter and are cleared, and the
                // gain is set straight to 1.
                if (soloIndex == soloCachedBand && design.count == soloCascade.count)
                    soloCascade.setDesign (design, m);
                else
                {
                    soloCascade.setDesign (design, 1);
                    soloCascade.clear();
                    soloCascade.gain = soloCascade.gainTarget = 1.0;
                    soloCascade.gainRamp = 0;
                    soloCachedBand = soloIndex;
                }
                soloCacheType = type;
                soloCacheFreq = freq;
                soloCacheQ = q;
            }
        }
        else if (soloFade <= 0.0f)
            continue;

        for (int i = start; i < start + m; ++i)
        {
            soloCascade.advance();
            soloFade = moveTowards (soloFade, active ? 1.0f : 0.0f, step);
            for (int c = 0; c < channels; ++c)
            {
                float* out = block.getWritePointer (c);
                // Filters the dry reference rather than the processed block, so solo plays the
                // input's content in that range and not the EQ's result.
                const double solo = soloCascade.processSample (c, reference.getReadPointer (c)[i]);
                out[i] += soloFade * (float) (solo - out[i]);
            }
        }
        // Reached only after a fade-out, since an active solo has already raised the fade above
        // zero. Forgetting the band makes the next solo start with a new design and empty states.
        if (soloFade <= 0.0f)
        {
            soloCachedBand = -1;
            soloCacheType = -1;
            soloCascade.clear();
        }
    }
}

} // namespace vh
