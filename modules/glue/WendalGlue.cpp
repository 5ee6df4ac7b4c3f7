/*
 * Declares the controls, turns time constants into coefficients for the current rate and hands
 * audio in short sub-blocks to one of two roles. prepare() has to succeed before any sound is
 * touched: it raises the ready flag that process(), processSubBlock() and reset() test. reset()
 * returns detectors, averages and delay lines to their starting state. Filters, averages and the
 * gate live in the object, so they carry over from one sub-block to the next.
 */
#include "modules/glue/WendalGlue.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace vh
{

WendalGlue::WendalGlue() : Module ("wend", "Wendal") {}

WendalGlue::~WendalGlue() = default;

// The order of the role choices is part of the logic: index 1 is read as Beat, anything else as
// Vocal. suggest() writes several of these values by key, so a renamed key has to change there
// too.
void WendalGlue::addParameters (ParamDeclarer& d)
{
    d.choice (roleParam, "role", "Role", { "Vocal", "Beat" }, 0);
    d.choice (linkParam, "link", "Link Channel", { "A", "B", "C", "D" }, 0);
    d.flt (wendParam, "wend", "Wend", 0.0f, 100.0f, 60.0f, "%", noSkew, 1, 0.0f);
    d.flt (sitParam, "sit", "Sit", -6.0f, 8.0f, 1.5f, "dB", noSkew, 1, 0.0f);
    d.flt (rangeParam, "range", "Ride Range", 0.0f, 12.0f, 9.0f, "dB", noSkew, 1, 0.0f);
    d.flt (toneParam, "tone", "Tone Match", 0.0f, 100.0f, 60.0f, "%", noSkew, 1, 0.0f);
    d.flt (roomParam, "room", "808 Room", 0.0f, 100.0f, 50.0f, "%", noSkew, 1, 0.0f);
    d.flt (glueParam, "glue", "Glue", 0.0f, 100.0f, 45.0f, "%", noSkew, 1, 0.0f);
    d.flt (spaceParam, "space", "Space", 0.0f, 100.0f, 35.0f, "%", noSkew, 1, 0.0f);
    d.boolean (autoSpaceParam, "autospace", "Auto Space", true);
    d.flt (pocketParam, "pocket", "Pocket", 0.0f, 100.0f, 50.0f, "%", noSkew, 1, 0.0f);
    d.boolean (lookParam, "look", "Look-Ahead (Mix)", false);
}

void WendalGlue::prepare (double rate, int maxBlockSize, int)
{
    // The negated test also catches a NaN rate, for which rate > 0 is false.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;

    // Lowered first, so an allocation that throws halfway leaves the module passing audio through
    // instead of running on half-built buffers.
    ready = false;
    try
    {
        prepareAll (rate, maxBlockSize);
        ready = true;
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    if (! ready)
        lookAheadSamples = 0;   // no latency, now or at most, until a prepare succeeds
    // Runs once the flag is settled, because reset() consults it before touching the reverb or
    // engaging the look-ahead.
    reset();
}

void WendalGlue::prepareAll (double rate, int maxBlockSize)
{
    sampleRate = rate;
    ownMeter.prepare (rate);
    sidechainMeter.prepare (rate);

    ownBands.prepare (rate);
    sidechainBands.prepare (rate);

    for (auto* section : { &lowCut, &roomBell, &presenceBell, &airShelf })
        section->sampleRate = rate;
    // The 0.49 factor keeps the corner below half the sample rate when the rate is very low;
    // otherwise it is 70 Hz.
    lowCut.designHighPass (std::min (70.0, 0.49 * rate), 1.0 / 1.4144272);
    for (auto* ramp : { &airRamp, &roomRamp, &presenceRamp })
    {
        // 50 ms, which is 2400 samples at 48 kHz, and at least one sample.
        ramp->length = std::max (1, (int) (0.05 * rate));
        ramp->current = ramp->target = ramp->step = 0.0f;
        ramp->remaining = 0;
        ramp->initialised = false;
    }

    vocalPresence.prepare (rate, 0.005, 0.12);
    beatPresence.prepare (rate, 0.06, 0.06);
    for (int b = 0; b < numPocketBands; ++b)
    {
        pocketBells[b].sampleRate = rate;
        pocketBells[b].designBell (GluePresenceAnalyser::placedHz (GluePresenceAnalyser::centresHz[b], rate), 1.3, 0.0);
    }
    envelope.prepare (rate);
    // These two coefficients cover a step of 16 samples, not one: 15 ms at 48 kHz gives 1 -
    // exp(-16 / 720), about 0.022. Applying them at another interval would change the timing.
    pocketCutCoef = (float) (1.0 - std::exp (-16.0 / (0.015 * rate)));
    pocketReleaseCoef = (float) (1.0 - std::exp (-16.0 / (0.12 * rate)));

    vocalWeighting.prepare (rate);
    // Two forms are mixed below. exp(-1 / (t * rate)) is the share of its old value a smoother
    // keeps per sample; 1 - exp(...) is the share of the remaining distance it moves. Swapping
    // them would make a slow follower almost instant.
    rideFastCoef = std::exp (-1.0 / (0.01 * rate));
    rideCoef50 = std::exp (-1.0 / (0.05 * rate));
    rideCoef150 = std::exp (-1.0 / (0.15 * rate));
    peakFastCoef = (float) std::exp (-1.0 / (0.05 * rate));
    peakSlowCoef = (float) std::exp (-1.0 / (60.0 * rate));
    glueAttackCoef = (float) std::exp (-1.0 / (0.008 * rate));
    glueReleaseCoef = (float) std::exp (-1.0 / (0.14 * rate));
    makeupCoef = (float) (1.0 - std::exp (-1.0 / (2.5 * rate)));
    limiterReleaseCoef = (float) (1.0 - std::exp (-1.0 / (0.08 * rate)));

    reverb.prepare (rate);
    reverb.reset();

    // A quarter of a second, 12000 samples at 48 kHz, used both as the read delay and as the
    // reported latency.
    lookAheadSamples = (int) std::lround (0.25 * rate);
    for (auto& line : lookAheadLines)
        line.prepare (lookAheadSamples + 64);
    // Takes the crossfade from 0 to 1 in 20 ms, 960 steps at 48 kHz.
    lookAheadStep = (float) (1.0 / (0.02 * rate));

    for (auto* buffer : { &reverbIn, &reverbOut })
    {
        // A sub-block never exceeds 32 samples, whatever block size the host announced.
        buffer->setSize (2, std::max (maxSubBlock, maxBlockSize), false, false, true);
        buffer->clear();
    }
}

// Leaves the loudness meters and the vocal's level averages alone; reset() clears those
// separately.
void WendalGlue::clearAnalysis() noexcept
{
    ownBands.clear();
    sidechainBands.clear();
    envelope.clear();
    vocalPresence.clear();
    beatPresence.clear();
    for (auto& bell : pocketBells)
        bell.clear();
    for (int b = 0; b < numPocketBands; ++b)
        pocketGainDb[b] = pocketTargetsDb[b] = 0.0f;
    for (auto* section : { &lowCut, &roomBell, &presenceBell, &airShelf })
        section->clear();
    sidechainGatePower = 0.0;
    // Longer than the 0.3 s pause detectVocal() looks for, so the first sound after clearing
    // starts a new phrase.
    closedTime = 10.0;
    gateOpen = false;
    vocalActivity = 0.0f;
}

void WendalGlue::reset()
{
    ownMeter.reset();
    sidechainMeter.reset();
    clearAnalysis();
    for (auto* ramp : { &airRamp, &roomRamp, &presenceRamp })
    {
        ramp->current = ramp->target = ramp->step = 0.0f;
        ramp->remaining = 0;
        ramp->initialised = true;
    }
    if (ready)
        reverb.reset();
    // Also zeroes the crossfade, so the final mix has to be set after this call.
    forgetLookAhead();
    clearVocalState();

    // A reset never crossfades: the look-ahead is in the path at once, or not at all.
    const bool beat = std::lround (roleParam.get()) == 1;
    const bool look = ready && ! beat && lookParam.isOn();
    lookAheadActive.store (look);
    lookAheadMix = look ? 1.0f : 0.0f;
    previousRoleBeat = beat;
}

// The gate, its closed time and the activity are cleared in clearAnalysis() instead, so a full
// restart needs both.
void WendalGlue::clearVocalState() noexcept
{
    vocalWeighting.clear();
    fastPower = slowPower = vocalAveragePower = 0.0;
    vocalReferenceLufs = 0.0;
    vocalReferenceValid = false;
    phraseTime = deviationTime = activeTime = 0.0;
    beatAveragePower = beatTime = 0.0;
    // With the flag down, followBeatLevel() takes the next beat level whole instead of averaging
    // it with zero.
    beatReferenceValid = false;
    rideTargetDb = rideGainDb = 0.0;
    peakFast = peakSlow = 0.0f;
    glueEnvelope = weightedReduction = weightedPower = makeupDb = 0.0f;
    for (auto& s : saturation)
        s.clear();
    spaceTarget = spaceSmoothed = 0.0f;
    limiterGain = 1.0f;
    // Makes the next planRide() start at the current glue setting instead of moving from an old
    // one.
    hasPreviousGlue = false;
    previousGlue = 0.0f;
    vocalActive = vocalAbove = false;
    fastLufs = -120.0;
}

void WendalGlue::forgetLookAhead() noexcept
{
    for (auto& line : lookAheadLines)
        line.forget();
    lookAheadMix = 0.0f;
}

int WendalGlue::getLatencySamples() const
{
    // Follows the switch, not the crossfade: the value changes as soon as the flag is stored, even
    // if the audio is still fading.
    return lookAheadActive.load() ? lookAheadSamples : 0;
}

void WendalGlue::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int total = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (! ready || total < 1 || channels < 1)
        return;

    juce::ScopedNoDenormals noDenormals;
    const juce::AudioBuffer<float>* side = context.sidechain;
    // A sidechain shorter than the block counts as absent, since the loop reads it at the same
    // offsets as the main audio.
    const bool haveSidechain = side != nullptr && side->getNumChannels() > 0 && side->getNumSamples() >= total;

    for (int start = 0; start < total; start += maxSubBlock)
    {
        SubBlock sub;
        // Channels beyond the second are not handed on. The last sub-block takes the remainder:
        // 100 samples run as 32, 32, 32 and 4.
        sub.channels = std::min (channels, 2);
        sub.numSamples = std::min (maxSubBlock, total - start);
        sub.channel[0] = block.getWritePointer (0, start);
        sub.channel[1] = block.getWritePointer (sub.channels - 1, start);

        SidechainBlock sidechain;
        if (haveSidechain)
        {
            sidechain.first = side->getReadPointer (0, start);
            sidechain.last = side->getReadPointer (side->getNumChannels() - 1, start);
            sidechain.numSamples = sub.numSamples;
        }
        processSubBlock (sub, haveSidechain ? &sidechain : nullptr, context.bpm);
    }
}

void WendalGlue::processSubBlock (const SubBlock& block, const SidechainBlock* sidechain, double bpm) noexcept
{
    if (! ready || block.channels < 1 || block.numSamples < 1)
        return;

    const bool beat = std::lround (roleParam.get()) == 1;
    auto& channel = glueLinkTable().channels[glueLinkChannelIndex (linkParam.get())];
    const double nowMs = glueClockMs();

    if (beat)
        processBeat (block, sidechain, channel, nowMs, bpm);
    else
        processVocal (block, sidechain, channel, nowMs, bpm);
    previousRoleBeat = beat;
}

// With vocal and beat equally loud the overlap is 9 / 12 = 0.75; at full activity and a pocket of
// 0.5, band 2 then gets 0.75 * 0.5 * -5.5, about -2.06 dB. A band out of range returns before the
// depth table is indexed.
float WendalGlue::pocketTargetDb (int band, float activity, float vocalDb, float beatDb, float pocket) noexcept
{
    if (band < 0 || band >= numPocketBands)
        return 0.0f;
    const float overlap = std::min (1.0f, std::max (0.0f, (vocalDb - beatDb + 9.0f) / 12.0f));
    return activity * overlap * pocket * pocketDepthDb[band];
}

} // namespace vh
