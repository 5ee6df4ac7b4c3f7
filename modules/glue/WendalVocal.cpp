#include "modules/glue/WendalGlue.h"

#include <algorithm>
#include <cmath>

// The Vocal role: find the beat, measure the vocal, publish it for a Beat instance on the same
// channel, and run the look-ahead. The vocal's own shaping (ride, tone, glue, space, output safety)
// is not built yet, so apart from the look-ahead delay the vocal passes unchanged.
namespace vh
{

void WendalGlue::processVocal (const SubBlock& block, const SidechainBlock* sidechain, GlueLinkChannel& channel,
                               double nowMs, double bpm) noexcept
{
    findBeat (sidechain, channel, nowMs, bpm);

    const int n = block.numSamples;
    const float* x0 = block.channel[0];
    const float* x1 = block.channel[1];
    for (int i = 0; i < n; ++i)
    {
        const float m = glueAnalysisSample (0.5f * (x0[i] + x1[i]));
        ownBands.push (m);
        vocalPresence.push (m);
    }
    ownMeter.process (x0, x1, block.channels, n);

    GlueVocalHalf vocal;
    vocal.activity = vocalActivity;
    for (int b = 0; b < numPocketBands; ++b)
        vocal.bandDb[b] = vocalPresence.levelDb (b);
    publishVocal (channel, vocal, nowMs, this);

    vocalLufs.store (ownMeter.momentaryLufs.load());
    beatLufs.store (vocalBeat.lufs);

    runLookAhead (block);
}

void WendalGlue::findBeat (const SidechainBlock* sidechain, GlueLinkChannel& channel, double nowMs, double bpm) noexcept
{
    vocalTempoBpm = bpm;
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
        state = vocalBeat.lufs > -60.0f ? 2 : 0;
    }
    else if (readBeat (channel, nowMs, this, vocalBeat))
    {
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

    if (target == 1.0f || lookAheadMix != 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            lookAheadMix = lookAheadMix < target ? std::min (target, lookAheadMix + lookAheadStep)
                                                 : std::max (target, lookAheadMix - lookAheadStep);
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
