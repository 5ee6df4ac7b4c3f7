#pragma once

#include <atomic>

namespace vh
{

// The process-wide link table through which vocal-glue instances talk: four link channels ("A" to
// "D"), each with a beat half (written by the instance in the Beat role) and a vocal half (written
// by the instance in the Vocal role). Every field is its own atomic; there is no lock, sequence
// counter or double buffer, so a reader may combine fields of two consecutive publications.
//
// Threads: any number of instances read and write from their audio threads at once, once per
// sub-block. Nothing here allocates, locks or calls the system (the caller reads the clock once per
// sub-block). The table lives in static storage for the life of the loaded library and is never
// cleared; with hidden symbol visibility each loaded bundle has a table of its own.
struct GlueLinkChannel
{
    static constexpr int numBeatBands = 10;    // octaves at 31.5 Hz ... 16 kHz
    static constexpr int numVocalBands = 5;    // 700, 1300, 2500, 4500, 8000 Hz

    static constexpr float initialBeatLufs = -70.0f;
    static constexpr float initialBeatCrestDb = 12.0f;
    static constexpr float initialBeatDensity = 0.3f;

    std::atomic<double> beatStampMs { 0.0 };           // process clock of the beat's last publication
    std::atomic<double> vocalStampMs { 0.0 };
    std::atomic<const void*> beatOwner { nullptr };    // identity of the publisher; never dereferenced
    std::atomic<const void*> vocalOwner { nullptr };
    std::atomic<float> beatLufs { initialBeatLufs };   // short-term loudness
    std::atomic<float> beatCrestDb { initialBeatCrestDb };
    std::atomic<float> beatDensity { initialBeatDensity };
    std::atomic<float> beatBandDb[numBeatBands] { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f },
                                                  { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };
    std::atomic<float> vocalActivity { 0.0f };         // 0..1
    std::atomic<float> vocalBandDb[numVocalBands] { { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };
    std::atomic<float> beatBpm { 0.0f };
};

static_assert (std::atomic<double>::is_always_lock_free && std::atomic<const void*>::is_always_lock_free
                   && std::atomic<float>::is_always_lock_free,
               "the link table's stamps, owners and values must be lock-free atomics on every target");

struct GlueLinkTable
{
    static constexpr int numChannels = 4;
    GlueLinkChannel channels[numChannels];
};

// The one table of this process (of this loaded library).
GlueLinkTable& glueLinkTable() noexcept;

// What a Beat instance publishes and a Vocal instance reads. A half read from the table fills only
// the fields a reader uses (the crest stays at its initial value).
struct GlueBeatHalf
{
    float lufs = GlueLinkChannel::initialBeatLufs;
    float crestDb = GlueLinkChannel::initialBeatCrestDb;
    float density = GlueLinkChannel::initialBeatDensity;
    float bandDb[GlueLinkChannel::numBeatBands] {};
    float bpm = 0.0f;
};

struct GlueVocalHalf
{
    float activity = 0.0f;
    float bandDb[GlueLinkChannel::numVocalBands] {};
};

// A half is fresh for this long after its last publication (strictly less).
inline constexpr double glueLinkTimeoutMs = 600.0;

// The channel index of a `wend_link` value: rounded and clamped to 0..3; a non-finite value gives 0.
int glueLinkChannelIndex (float linkValue) noexcept;

// Data first, then the stamp, then the owner. A non-finite value is stored as the field's initial
// value, so a partner never reads one from a healthy publisher.
void publishBeat (GlueLinkChannel& channel, const GlueBeatHalf& beat, double nowMs, const void* owner) noexcept;

// Activity, then the stamp, then the owner, then the band levels. Non-finite values as above.
void publishVocal (GlueLinkChannel& channel, const GlueVocalHalf& vocal, double nowMs, const void* owner) noexcept;

// True when the beat half is present for `self`: published by another instance less than 600 ms
// before nowMs, with every field the reader uses finite. Only then is `out` filled (loudness,
// density, bands, tempo).
bool readBeat (const GlueLinkChannel& channel, double nowMs, const void* self, GlueBeatHalf& out) noexcept;

// The same for the vocal half (activity and bands).
bool readVocal (const GlueLinkChannel& channel, double nowMs, const void* self, GlueVocalHalf& out) noexcept;

// The process clock: monotonic milliseconds with sub-millisecond resolution, one for all instances.
// Tests may install their own source (null restores the system clock); install it before any audio
// runs.
using GlueClockSource = double (*)() noexcept;
double glueClockMs() noexcept;
void setGlueClockSource (GlueClockSource source) noexcept;

} // namespace vh
