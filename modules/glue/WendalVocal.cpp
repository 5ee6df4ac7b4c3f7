/*
 * Steers a vocal's gain towards its own learnt level and, once a beat has been heard, towards a
 * set distance from that beat; tone and space amounts come from comparing the two as well. The
 * steps talk through members: findBeat() fills vocalBeat and the linked flag, detectVocal() the
 * gate and the averages, and planRide() turns these into the plan for the per-sample chain.
 * Measuring uses the undelayed input, so it has to come before the look-ahead rewrites the block.
 * The averages and clocks persist between sub-blocks.
 */
#include "modules/glue/WendalGlue.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The Vocal role, per sub-block: find the beat, measure the vocal and learn its level phrase by
// phrase, publish it for a Beat instance on the same channel, decide the ride, tone and space, then
// run the look-ahead, the per-sample chain, the reverb and the output safety.
namespace vh
{

namespace
{
    constexpr double noLevel = -120.0;

    // The -0.691 offset turns K-weighted power into LUFS. Power of 1e-12 or less returns the
    // floor, so the logarithm never sees zero.
    double lufsOf (double power) noexcept
    {
        return power > 1e-12 ? 10.0 * std::log10 (power) - 0.691 : noLevel;
    }

    double clampd (double x, double lo, double hi) noexcept { return std::min (hi, std::max (lo, x)); }
}

void WendalGlue::processVocal (const SubBlock& block, const SidechainBlock* sidechain, GlueLinkChannel& channel,
                               double nowMs, double bpm) noexcept
{
    // The core hands over finite samples; a direct caller's bad ones become silence here, so that
    // no state of the chain can hold one.
    for (int c = 0; c < block.channels; ++c)
        for (int i = 0; i < block.numSamples; ++i)
            if (! std::isfinite (block.channel[c][i]))
                block.channel[c][i] = 0.0f;

    const double dt = block.numSamples / sampleRate;
    // Has to come first: the beat level, tone and space steps read the linked flag and vocalBeat
    // it sets.
    findBeat (sidechain, channel, nowMs, bpm);
    measureVocal (block);

    const double q = vocalWeighting.meanSquare (block.channel[0], block.channel[1], block.channels, block.numSamples);
    // The weights follow the real length, so a short last sub-block moves the averages by
    // correspondingly less.
    fastPower += (1.0 - std::exp (-dt / 0.05)) * (q - fastPower);
    slowPower += (1.0 - std::exp (-dt / 0.3)) * (q - slowPower);
    fastLufs = lufsOf (fastPower);

    detectVocal (q, dt);

    GlueVocalHalf vocal;
    vocal.activity = vocalActivity;
    for (int b = 0; b < numPocketBands; ++b)
        vocal.bandDb[b] = vocalPresence.levelDb (b);
    publishVocal (channel, vocal, nowMs, this);

    // While no beat is linked the last average is held, and planRide() goes on using it.
    if (linked.load())
        followBeatLevel (dt);
    VocalPlan plan = planRide();
    planToneAndSpace();

    // The detectors have already read the block, so delaying it here lets the ride react ahead of
    // the sound. The smoothing time is chosen afterwards because this call moves lookAheadMix.
    runLookAhead (block);
    plan.rideCoef = lookAheadMix > 0.5f ? rideCoef50 : rideCoef150;

    runVocalChain (block, plan);
    runReverb (block);
    protectOutput (block);
}

void WendalGlue::measureVocal (const SubBlock& block) noexcept
{
    const int n = block.numSamples;
    const float* x0 = block.channel[0];
    const float* x1 = block.channel[1];
    for (int i = 0; i < n; ++i)
    {
        // For a mono block both pointers are the same channel, so half the sum is that channel
        // unchanged.
        const float m = glueAnalysisSample (0.5f * (x0[i] + x1[i]));
        ownBands.push (m);
        vocalPresence.push (m);
    }
    ownMeter.process (x0, x1, block.channels, n);
}

void WendalGlue::detectVocal (double q, double dt) noexcept
{
    double averageLufs = lufsOf (vocalAveragePower);
    // The reference is used after half a second of counted singing; before that the gate leans on
    // the running average, or on -36 when nothing is learnt. A reference of -20 opens the gate
    // above -44 and holds it down to -48; with nothing learnt it opens above -60.
    const double base = activeTime > 0.5 ? vocalReferenceLufs : (vocalReferenceValid ? averageLufs : -36.0);
    const double threshold = std::max (base - 24.0, -60.0) - (gateOpen ? 4.0 : 0.0);

    vocalAbove = fastLufs > threshold;
    if (vocalAbove)
    {
        if (! gateOpen && closedTime > 0.3)
            phraseTime = 0.0;   // a pause: a new phrase starts
        gateOpen = true;
        closedTime = 0.0;
        vocalActive = true;
    }
    else
    {
        // Gaps of up to 0.15 s leave the gate open. A new phrase needs more than 0.3 s, so a gap
        // in between closes the gate but keeps the phrase average.
        closedTime += dt;
        if (closedTime > 0.15)
            gateOpen = false;
        vocalActive = gateOpen;   // the hold
    }

    // A phrase whose level jumps by more than 2.5 dB for 0.2 s starts its average over.
    if (vocalActive && vocalReferenceValid && phraseTime > 0.4
        && std::abs (lufsOf (slowPower) - averageLufs) > 2.5)
    {
        deviationTime += dt;
        // With the phrase clock at zero, the next averaging step replaces the old average
        // outright.
        if (deviationTime > 0.2)
            phraseTime = deviationTime = 0.0;
    }
    else
    {
        deviationTime = 0.0;
    }

    if (vocalActive && vocalAbove)
    {
        phraseTime += dt;
        activeTime += dt;
        // The weight starts as dt / phraseTime, a plain mean: the first sub-block counts fully, an
        // equal second one by half. From 0.6 s on it is a running average. Adding dt beforehand
        // keeps the divisor above zero.
        vocalAveragePower += dt / std::min (phraseTime, 0.6) * (q - vocalAveragePower);
        averageLufs = lufsOf (vocalAveragePower);
        // True only for the first counted sub-block, so the reference starts at a measured level
        // instead of climbing from 0.
        if (activeTime <= dt)
            vocalReferenceLufs = averageLufs;
        else
            vocalReferenceLufs += dt / std::min (activeTime, 8.0) * (averageLufs - vocalReferenceLufs);
        vocalReferenceValid = true;
    }

    // Activity glides up with a 20 ms time constant and down with 80 ms, so what is published has
    // no hard steps.
    const float target = vocalActive ? 1.0f : 0.0f;
    const double seconds = vocalActive ? 0.02 : 0.08;
    vocalActivity += (target - vocalActivity) * (float) (1.0 - std::exp (-dt / seconds));
}

void WendalGlue::followBeatLevel (double dt) noexcept
{
    beatTime += dt;
    // Averaged as power, not in dB, so loud passages weigh more. The weight shrinks as linked time
    // grows and settles at an 8 s average.
    const double power = std::pow (10.0, vocalBeat.lufs / 10.0);
    if (beatReferenceValid)
    {
        beatAveragePower += dt / std::min (beatTime, 8.0) * (power - beatAveragePower);
    }
    else
    {
        beatAveragePower = power;
        beatReferenceValid = true;
    }
}

WendalGlue::VocalPlan WendalGlue::planRide() noexcept
{
    const double w = clampd (wendParam.get() * 0.01, 0.0, 1.0);
    const double sit = sitParam.get();
    const double beatLevel = 10.0 * std::log10 (beatAveragePower + 1e-12);
    const double phraseLevel = 10.0 * std::log10 (vocalAveragePower + 1e-20) - 0.691;

    // Between phrases the target is not recomputed, so it keeps its last value unless the ceiling
    // below lowers it.
    if (vocalActive && vocalReferenceValid)
    {
        const double range = std::max (0.0, (double) rangeParam.get());
        // Fades the phrase correction in while its average is still settling: complete 0.11 s into
        // a phrase with look-ahead, 0.24 s without.
        const double ramp = lookParam.isOn() ? clampd ((phraseTime - 0.03) / 0.08, 0.0, 1.0)
                                             : clampd ((phraseTime - 0.04) / 0.2, 0.0, 1.0);
        double correction = clampd (vocalReferenceLufs - phraseLevel, -range, range) * ramp;
        // With the beat at -14, sit 1.5, the reference at -20 and the phrase at -22, the
        // correction is 2 + 7.5 = 9.5 dB, which puts the phrase at -12.5. The first term stops it
        // 3 dB above that place, here at 12.5 dB.
        if (beatReferenceValid)
            correction = std::min (beatLevel + sit - phraseLevel + 3.0,
                                   correction + clampd (beatLevel + sit - vocalReferenceLufs, -18.0, 18.0));
        // The share applied is 1 - (1 - w)^4, which rises steeply: a wend of 60% already applies
        // about 97% of the correction, and 0 applies none.
        const double untouched = (1.0 - w) * (1.0 - w);
        rideTargetDb = (1.0 - untouched * untouched) * clampd (correction, -24.0, 18.0);
    }

    VocalPlan plan;
    plan.ceilingDb = std::numeric_limits<double>::infinity();
    if (fastPower > 1e-12 && (vocalReferenceValid || beatReferenceValid))
    {
        // Limits sudden loudness: the 50 ms level plus the ride target may reach 9 dB above the
        // vocal's intended place, no more. Infinity means no limit.
        plan.ceilingDb = (beatReferenceValid ? beatLevel + sit + 9.0 : vocalReferenceLufs + 9.0) - fastLufs;
        rideTargetDb = std::min (rideTargetDb, plan.ceilingDb);
    }
    rideDb.store ((float) rideTargetDb);

    const float glue = std::min (1.0f, std::max (0.0f, glueParam.get() * 0.01f));
    plan.glueFrom = hasPreviousGlue ? previousGlue : glue;
    plan.glueTo = glue;
    previousGlue = glue;
    hasPreviousGlue = true;

    const double reference = vocalReferenceValid ? phraseLevel : (double) ownMeter.shortTermLufs.load();
    // Lies 3 dB above the phrase level as raised or lowered by the present ride gain, so the
    // threshold moves with the ride.
    plan.glueThresholdDb = (float) (reference + rideGainDb + 3.0);
    plan.makeupLearns = vocalActivity > 0.5f;
    return plan;
}

void WendalGlue::planToneAndSpace() noexcept
{
    const float w = std::min (1.0f, std::max (0.0f, wendParam.get() * 0.01f));
    const float momentary = ownMeter.momentaryLufs.load();
    const bool beatLinked = linked.load();

    // These stay 0 without a beat or with a vocal at -50 LUFS or below, so the ramps return to
    // flat.
    float air = 0.0f, presence = 0.0f, room = 0.0f;
    if (beatLinked && momentary > -50.0f)
    {
        // Octave bands: 1 = 63 Hz, 2 = 125 Hz, 5 = 1 kHz, 6 = 2 kHz, 7 = 4 kHz, 8 = 8 kHz, 9 = 16 kHz.
        const float* b = vocalBeat.bandDb;
        float v[GlueOctaveAnalyser::numBands];
        for (int i = 0; i < GlueOctaveAnalyser::numBands; ++i)
            v[i] = ownBands.levelDb (i);
        const float tone = std::min (1.0f, std::max (0.0f, toneParam.get() * 0.01f));
        const float roomAmount = std::min (1.0f, std::max (0.0f, roomParam.get() * 0.01f));
        // Each spectrum is taken relative to its own 1 kHz band, so a plain loudness difference
        // cancels out. Half the gap is corrected: air goes either way up to 4 dB, presence only
        // lifts, up to 3 dB.
        const float airGap = ((b[8] + b[9]) * 0.5f - b[5]) - ((v[8] + v[9]) * 0.5f - v[5]);
        const float presenceGap = ((b[6] + b[7]) * 0.5f - b[5]) - ((v[6] + v[7]) * 0.5f - v[5]);
        air = std::min (4.0f, std::max (-4.0f, 0.5f * airGap)) * tone * w;
        presence = std::min (3.0f, std::max (0.0f, 0.5f * presenceGap)) * w;
        // Cuts only when the beat's lows stand more than 6 dB above its 1 kHz band: 12 dB gives
        // 0.4 * 6 = 2.4 dB of cut at full room and wend, and 3.5 dB is the most.
        room = -std::min (3.5f, std::max (0.0f, 0.4f * ((b[1] + b[2]) * 0.5f - b[5] - 6.0f))) * roomAmount * w;
    }
    airRamp.setTarget (air);
    presenceRamp.setTarget (presence);
    roomRamp.setTarget (room);

    const float space = std::min (1.0f, std::max (0.0f, spaceParam.get() * 0.01f));
    const float density = (autoSpaceParam.isOn() && beatLinked) ? 0.5f + 0.5f * std::min (1.0f, std::max (0.0f, vocalBeat.density)) : 1.0f;
    // A wend of 0 still leaves 40% of the space setting. Wend 60% and space 35% at full density
    // give 0.76 * 0.35, about 0.27.
    spaceTarget = (0.4f + 0.6f * w) * space * density;

    vocalLufs.store (momentary);
    beatLufs.store (vocalBeat.lufs);
    airDb.store (air);
    spaceAmount.store (spaceTarget);
}

void WendalGlue::findBeat (const SidechainBlock* sidechain, GlueLinkChannel& channel, double nowMs, double bpm) noexcept
{
    vocalTempoBpm = bpm;
    // Started afresh each sub-block, so a beat that disappears leaves no old bands behind.
    vocalBeat = GlueBeatHalf();
    int state = 0;

    if (sidechain != nullptr)
    {
        // A beat routed to the sidechain wins; the link channel is not read.
        const int n = sidechain->numSamples;
        for (int i = 0; i < n; ++i)
        {
            const float s = glueAnalysisSample (0.5f * (sidechain->first[i] + sidechain->last[i]));
            sidechainBands.push (s);
            envelope.push (s);
        }
        sidechainMeter.process (sidechain->first, sidechain->last, 2, n);
        vocalBeat.lufs = sidechainMeter.shortTermLufs.load();
        vocalBeat.crestDb = envelope.crestDb();
        vocalBeat.density = GlueEnvelopePair::densityOf (vocalBeat.crestDb);
        for (int b = 0; b < GlueOctaveAnalyser::numBands; ++b)
            vocalBeat.bandDb[b] = sidechainBands.levelDb (b);
        vocalBeat.bpm = 0.0f;
        // 2 means sidechain, 1 link channel, 0 no beat. A sidechain at or below -60 LUFS gives 0
        // without falling back to the link.
        state = vocalBeat.lufs > -60.0f ? 2 : 0;
    }
    else if (readBeat (channel, nowMs, this, vocalBeat))
    {
        // A tempo published with the beat replaces the one passed in; 0 means it has none.
        if (vocalBeat.bpm > 0.0f)
            vocalTempoBpm = vocalBeat.bpm;
        state = vocalBeat.lufs > -60.0f ? 1 : 0;
    }

    linked.store (state != 0);
    linkState.store (state);
}

void WendalGlue::runLookAhead (const SubBlock& block) noexcept
{
    const bool on = lookParam.isOn();
    if (on != lookAheadActive.load())
        lookAheadActive.store (on);
    const float target = on ? 1.0f : 0.0f;
    const float delay = (float) lookAheadSamples;
    const int n = block.numSamples;

    // After switching off this branch keeps running until the fade reaches exactly 0, which the
    // clamping to the target guarantees.
    if (target == 1.0f || lookAheadMix != 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            lookAheadMix = lookAheadMix < target ? std::min (target, lookAheadMix + lookAheadStep)
                                                 : std::max (target, lookAheadMix - lookAheadStep);
            // A smoothstep curve, level at both ends so the fade has no corners: a mix of 0.25
            // gives about 0.16, and 0.5 gives 0.5.
            const float x = (3.0f - 2.0f * lookAheadMix) * lookAheadMix * lookAheadMix;
            for (int c = 0; c < block.channels; ++c)
            {
                const float in = block.channel[c][i];
                auto& line = lookAheadLines[c];
                line.write (std::isfinite (in) ? in : 0.0f);
                block.channel[c][i] = in + (line.read (delay) - in) * x;
            }
        }
        return;
    }

    // Kept current while off, so that switching on fades into the real past.
    for (int c = 0; c < block.channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float in = block.channel[c][i];
            lookAheadLines[c].write (std::isfinite (in) ? in : 0.0f);
        }
}

} // namespace vh
