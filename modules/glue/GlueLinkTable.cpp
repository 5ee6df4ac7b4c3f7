/*
 * Hands measurements from one glue instance to another through static atomics, without waiting on
 * either side. Publishing replaces non-finite values and stamps the half with the caller's time
 * and identity. Reading tests stamp and owner first, gathers the values into a local copy, and
 * passes that on only if it is finite throughout. Publisher and reader must take nowMs from the
 * same clock, or the age test means nothing.
 */
#include "modules/glue/GlueLinkTable.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    // Constant-initialised: it holds its initial values before any code of the library runs.
    GlueLinkTable table;

    std::atomic<GlueClockSource> clockSource { nullptr };

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    // A stamp counts only when it was written (0 is older than any reading) and is recent.
    bool isFresh (double stampMs, double nowMs) noexcept
    {
        // Published at 1000 ms, a half still counts at 1599 and no longer at 1600. A stamp later
        // than nowMs gives a negative age and counts as fresh.
        return stampMs > 0.0 && nowMs - stampMs < glueLinkTimeoutMs;
    }
}

GlueLinkTable& glueLinkTable() noexcept
{
    return table;
}

int glueLinkChannelIndex (float linkValue) noexcept
{
    if (! std::isfinite (linkValue))
        return 0;
    // Clamping to +-8 before rounding keeps lround within the range of long. Halves round away
    // from zero: 2.5 gives 3, -0.6 gives -1 and then 0, and 7.2 gives 7 and then 3.
    const long index = std::lround (std::max (-8.0f, std::min (8.0f, linkValue)));
    return (int) std::max (0L, std::min ((long) GlueLinkTable::numChannels - 1, index));
}

void publishBeat (GlueLinkChannel& channel, const GlueBeatHalf& beat, double nowMs, const void* owner) noexcept
{
    channel.beatLufs.store (finiteOr (beat.lufs, GlueLinkChannel::initialBeatLufs));
    channel.beatCrestDb.store (finiteOr (beat.crestDb, GlueLinkChannel::initialBeatCrestDb));
    channel.beatDensity.store (finiteOr (beat.density, GlueLinkChannel::initialBeatDensity));
    for (int b = 0; b < GlueLinkChannel::numBeatBands; ++b)
        channel.beatBandDb[b].store (finiteOr (beat.bandDb[b], 0.0f));
    channel.beatBpm.store (finiteOr (beat.bpm, 0.0f));
    // Stored after the values, so a reader that sees this stamp finds values at least as new as
    // it.
    channel.beatStampMs.store (nowMs);
    channel.beatOwner.store (owner);
}

void publishVocal (GlueLinkChannel& channel, const GlueVocalHalf& vocal, double nowMs, const void* owner) noexcept
{
    channel.vocalActivity.store (finiteOr (vocal.activity, 0.0f));
    channel.vocalStampMs.store (nowMs);
    channel.vocalOwner.store (owner);
    for (int b = 0; b < GlueLinkChannel::numVocalBands; ++b)
        channel.vocalBandDb[b].store (finiteOr (vocal.bandDb[b], 0.0f));
}

bool readBeat (const GlueLinkChannel& channel, double nowMs, const void* self, GlueBeatHalf& out) noexcept
{
    // An instance must not take its own publication for a partner's. A half holds a single owner,
    // so with two publishers on one channel the last to store it counts.
    if (! isFresh (channel.beatStampMs.load(), nowMs) || channel.beatOwner.load() == self)
        return false;

    GlueBeatHalf read;
    read.lufs = channel.beatLufs.load();
    read.density = channel.beatDensity.load();
    bool finite = std::isfinite (read.lufs) && std::isfinite (read.density);
    for (int b = 0; b < GlueLinkChannel::numBeatBands; ++b)
    {
        read.bandDb[b] = channel.beatBandDb[b].load();
        finite = finite && std::isfinite (read.bandDb[b]);
    }
    read.bpm = channel.beatBpm.load();
    if (! finite || ! std::isfinite (read.bpm))
        return false;
    // Reached only when all checks have passed; on failure the caller's record keeps what it held.
    out = read;
    return true;
}

bool readVocal (const GlueLinkChannel& channel, double nowMs, const void* self, GlueVocalHalf& out) noexcept
{
    if (! isFresh (channel.vocalStampMs.load(), nowMs) || channel.vocalOwner.load() == self)
        return false;

    GlueVocalHalf read;
    read.activity = channel.vocalActivity.load();
    bool finite = std::isfinite (read.activity);
    for (int b = 0; b < GlueLinkChannel::numVocalBands; ++b)
    {
        read.bandDb[b] = channel.vocalBandDb[b].load();
        finite = finite && std::isfinite (read.bandDb[b]);
    }
    if (! finite)
        return false;
    out = read;
    return true;
}

double glueClockMs() noexcept
{
    // Loaded once into a local, so the pointer tested is the pointer called even if the source
    // changes in between.
    if (auto source = clockSource.load())
        return source();
    return juce::Time::getMillisecondCounterHiRes();
}

void setGlueClockSource (GlueClockSource source) noexcept
{
    clockSource.store (source);
}

} // namespace vh
