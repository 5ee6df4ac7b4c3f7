#include "modules/glue/WendalGlue.h"

#include <algorithm>
#include <cmath>

// The Beat role: measure the beat, publish it, hear the vocal (link channel or sidechain) and carve
// a pocket for it into the beat's presence bands.
namespace vh
{

void WendalGlue::processBeat (const SubBlock& block, const SidechainBlock* sidechain, GlueLinkChannel& channel,
                              double nowMs, double bpm) noexcept
{
    // The Beat role never delays: entering it drops the look-ahead at once, and the lines start
    // from silence should the Vocal role take them up again.
    if (! previousRoleBeat)
        forgetLookAhead();
    lookAheadMix = 0.0f;
    if (lookAheadActive.load())
        lookAheadActive.store (false);

    const int n = block.numSamples;
    const float* x0 = block.channel[0];
    const float* x1 = block.channel[1];
    for (int i = 0; i < n; ++i)
    {
        const float m = glueAnalysisSample (0.5f * (x0[i] + x1[i]));
        ownBands.push (m);
        envelope.push (m);
        beatPresence.push (m);
    }
    ownMeter.process (x0, x1, block.channels, n);

    GlueBeatHalf measured;
    measured.lufs = ownMeter.shortTermLufs.load();
    measured.crestDb = envelope.crestDb();
    measured.density = GlueEnvelopePair::densityOf (measured.crestDb);
    for (int b = 0; b < GlueOctaveAnalyser::numBands; ++b)
        measured.bandDb[b] = ownBands.levelDb (b);
    measured.bpm = (float) bpm;
    publishBeat (channel, measured, nowMs, this);

    GlueVocalHalf vocal;
    bool vocalLinked = readVocal (channel, nowMs, this, vocal);
    if (! vocalLinked)
    {
        vocal.activity = 0.0f;
        std::fill (std::begin (vocal.bandDb), std::end (vocal.bandDb), -120.0f);
    }
    if (sidechain != nullptr)
    {
        hearSidechainVocal (*sidechain, vocal);
        vocalLinked = true;
    }

    const float pocket = std::min (1.0f, std::max (0.0f, pocketParam.get() * 0.01f));
    float deepest = 0.0f;
    for (int b = 0; b < numPocketBands; ++b)
    {
        pocketTargetsDb[b] = pocketTargetDb (b, vocal.activity, vocal.bandDb[b], beatPresence.levelDb (b), pocket);
        deepest = std::min (deepest, pocketTargetsDb[b]);
    }

    pocketDb.store (deepest);
    beatLufs.store (channel.beatLufs.load());
    linked.store (vocalLinked);
    linkState.store (vocalLinked ? 1 : 0);

    carvePocket (block);
}

void WendalGlue::hearSidechainVocal (const SidechainBlock& sidechain, GlueVocalHalf& vocal) noexcept
{
    const int n = sidechain.numSamples;
    double sumOfSquares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float s = glueAnalysisSample (0.5f * (sidechain.first[i] + sidechain.last[i]));
        vocalPresence.push (s);
        sumOfSquares += (double) s * s;
    }
    sidechainMeter.process (sidechain.first, sidechain.last, 2, n);

    const double dt = n / sampleRate;
    sidechainGatePower += (1.0 - std::exp (-dt / 0.05)) * (sumOfSquares / n - sidechainGatePower);

    // Heard when the block's level stands within 24 dB (28 dB while open) of the sidechain's
    // short-term loudness, and above -60.
    const double margin = gateOpen ? 28.0 : 24.0;
    const double threshold = std::max ((double) sidechainMeter.shortTermLufs.load() - margin, -60.0);
    if (10.0 * std::log10 (sidechainGatePower + 1e-20) + 2.3 > threshold)
    {
        gateOpen = true;
        closedTime = 0.0;
    }
    else
    {
        closedTime += dt;
        if (closedTime > 0.15)
            gateOpen = false;
    }

    const float target = gateOpen ? 1.0f : 0.0f;
    const double seconds = gateOpen ? 0.02 : 0.08;
    vocalActivity += (target - vocalActivity) * (float) (1.0 - std::exp (-dt / seconds));

    vocal.activity = vocalActivity;
    for (int b = 0; b < numPocketBands; ++b)
        vocal.bandDb[b] = vocalPresence.levelDb (b);
}

void WendalGlue::carvePocket (const SubBlock& block) noexcept
{
    constexpr int chunk = 16;
    constexpr float audible = 1e-4f;
    const int n = block.numSamples;

    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (chunk, n - start);
        const float share = (float) length / (float) chunk;

        bool active[numPocketBands];
        bool anyActive = false;
        for (int b = 0; b < numPocketBands; ++b)
        {
            const float previous = pocketGainDb[b];
            const float target = pocketTargetsDb[b];
            const float coef = target < previous ? pocketCutCoef : pocketReleaseCoef;
            const float gain = previous + coef * (target - previous) * share;
            pocketGainDb[b] = gain;
            if (std::abs (gain - previous) > audible || std::abs (previous) > audible)
                pocketBells[b].designBell (GluePresenceAnalyser::placedHz (GluePresenceAnalyser::centresHz[b], sampleRate),
                                           1.3, gain);
            active[b] = std::abs (gain) > audible;
            anyActive = anyActive || active[b];
        }
        if (! anyActive)
            continue;

        // The bells run in series in band order; a whole chunk through one bell, then the next,
        // gives the same samples as one sample through all of them.
        for (int c = 0; c < block.channels; ++c)
        {
            float* samples = block.channel[c] + start;
            for (int b = 0; b < numPocketBands; ++b)
            {
                if (! active[b])
                    continue;
                auto& bell = pocketBells[b];
                for (int i = 0; i < length; ++i)
                    samples[i] = bell.processSample (c, samples[i]);
                // A non-finite input must not silence the beat for good.
                if (! std::isfinite (bell.ic1eq[c]) || ! std::isfinite (bell.ic2eq[c]))
                    bell.ic1eq[c] = bell.ic2eq[c] = 0.0f;
            }
        }
    }
}

} // namespace vh
