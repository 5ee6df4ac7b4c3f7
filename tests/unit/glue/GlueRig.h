#pragma once

#include "modules/glue/WendalGlue.h"
#include "tests/unit/dynamics_eq/HostedModule.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>

// The vocal glue with its parameters in a tree of their own, a process clock the test steers, and
// the signals its tests share.
namespace vh::test
{

// The test's process clock, in milliseconds. Every test starts a new epoch far beyond the last, so
// that nothing an earlier test left in the process-wide link table is fresh.
struct GlueClock
{
    static double& now()
    {
        static double ms = 1000.0;
        return ms;
    }
    static double read() noexcept { return now(); }
};

class GlueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlueClock::now() += 1.0e6;
        setGlueClockSource (&GlueClock::read);
    }
    void TearDown() override { setGlueClockSource (nullptr); }
};

template <typename Param>
class GlueTestWithParam : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        GlueClock::now() += 1.0e6;
        setGlueClockSource (&GlueClock::read);
    }
    void TearDown() override { setGlueClockSource (nullptr); }
};

struct GlueRig
{
    explicit GlueRig (const char* role = "Vocal", int link = 0, double rate = 48000.0, int block = 512)
        : hosted (std::make_unique<WendalGlue>())
    {
        set ("role", std::strcmp (role, "Beat") == 0 ? 1.0f : 0.0f);
        set ("link", (float) link);
        prepare (rate, block);
    }

    WendalGlue& glue() { return *hosted.module; }
    void set (const juce::String& key, float raw) { hosted.set (key, raw); }
    void prepare (double rate, int block) { glue().prepare (rate, block, 2); context.sampleRate = rate; }

    // Runs a buffer in host blocks; the clock moves on by each block's duration after it.
    void run (juce::AudioBuffer<float>& buffer, int blockSize = 32, const juce::AudioBuffer<float>* sidechain = nullptr)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            juce::AudioBuffer<float> scView;
            context.sidechain = nullptr;
            if (sidechain != nullptr)
            {
                scView.setDataToReferTo (const_cast<float* const*> (sidechain->getArrayOfReadPointers()),
                                         sidechain->getNumChannels(), start, n);
                context.sidechain = &scView;
            }
            glue().process (view, context);
            GlueClock::now() += 1000.0 * n / context.sampleRate;
        }
        context.sidechain = nullptr;
    }

    HostedModule<WendalGlue> hosted;
    ProcessContext context;
};

inline juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    return b;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// A vocal half as a Vocal instance elsewhere in the process would publish it, stamped now.
inline void publishTestVocal (int link, float activity, const float (&bandDb)[5])
{
    static const int partner = 0;   // an identity no module has
    GlueVocalHalf vocal;
    vocal.activity = activity;
    for (int b = 0; b < 5; ++b)
        vocal.bandDb[b] = bandDb[b];
    publishVocal (glueLinkTable().channels[link], vocal, GlueClock::now(), &partner);
}

// A beat half as a Beat instance elsewhere in the process would publish it, stamped now.
struct TestBeat
{
    float lufs = -14.0f;
    float density = 0.3f;
    float bandDb[10] {};
    float bpm = 0.0f;
};

inline void publishTestBeat (int link, const TestBeat& beat)
{
    static const int partner = 0;   // an identity no module has
    GlueBeatHalf half;
    half.lufs = beat.lufs;
    half.density = beat.density;
    half.bpm = beat.bpm;
    for (int b = 0; b < 10; ++b)
        half.bandDb[b] = beat.bandDb[b];
    publishBeat (glueLinkTable().channels[link], half, GlueClock::now(), &partner);
}

// Runs a buffer through a rig in blocks, with a beat published on the rig's link channel before
// every block (so that it stays fresh), and calls `each` after every block with its end sample.
template <typename Each>
void runBlocks (GlueRig& rig, juce::AudioBuffer<float>& buffer, int blockSize, const TestBeat* beat, int link, Each each)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        if (beat != nullptr)
            publishTestBeat (link, *beat);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        rig.run (part, n);
        each (start + n);
    }
}

inline void runBlocks (GlueRig& rig, juce::AudioBuffer<float>& buffer, int blockSize, const TestBeat* beat = nullptr, int link = 0)
{
    runBlocks (rig, buffer, blockSize, beat, link, [] (int) {});
}

// A sine whose BS.1770 loudness is `lufs` (stereo: both channels; mono: counted on both sides),
// which at 1 kHz is an amplitude of 10^(lufs / 20).
inline juce::AudioBuffer<float> vocalTone (int channels, int samples, float lufs, double hz = 1000.0, double rate = 48000.0)
{
    return sine (channels, samples, hz, rate, std::pow (10.0f, lufs / 20.0f));
}

// Joins buffers of the same channel count one after the other.
inline juce::AudioBuffer<float> join (std::initializer_list<juce::AudioBuffer<float>> parts)
{
    int total = 0, channels = 0;
    for (const auto& p : parts)
    {
        total += p.getNumSamples();
        channels = p.getNumChannels();
    }
    juce::AudioBuffer<float> out (channels, total);
    int at = 0;
    for (const auto& p : parts)
    {
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, at, p, c, 0, p.getNumSamples());
        at += p.getNumSamples();
    }
    return out;
}

} // namespace vh::test
