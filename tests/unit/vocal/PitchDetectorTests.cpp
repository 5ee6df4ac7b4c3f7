#include "tests/unit/vocal/PitchTestRig.h"
#include <gtest/gtest.h>

using namespace vh;

namespace
{
constexpr double pi = 3.141592653589793;

// Runs a detector over `seconds` of a sine (hz 0 = silence) from sample time n, calling check per frame.
template <typename Check>
void runTone (PitchDetector& d, int64_t& n, double& phase, double hz, double seconds, Check&& check)
{
    const auto count = (int64_t) (seconds * 48000.0);
    for (int64_t i = 0; i < count; ++i, ++n)
    {
        const float x = hz > 0.0 ? 0.5f * (float) std::sin (phase) : 0.0f;
        phase += 2.0 * pi * hz / 48000.0;
        if (d.pushSample (x, n))
            check (d.runFrame (n));
    }
}
} // namespace

TEST (PitchDetector, SilenceIsUnvoiced)
{
    const auto sizes = PitchSizes::compute (48000.0, 0, 1);
    PitchDetector d;
    d.prepare (48000.0, sizes);
    int64_t n = 0;
    double phase = 0.0;
    int frames = 0;
    runTone (d, n, phase, 0.0, 0.3, [&] (const PitchFrame& f)
    {
        ++frames;
        EXPECT_LE (f.level, -200.0f);
        EXPECT_FALSE (f.voiced);
        EXPECT_FALSE (f.rawVoiced);
    });
    EXPECT_GT (frames, 100);

    // The voicing history empties five frames after a tone stops.
    runTone (d, n, phase, 220.0, 0.2, [] (const PitchFrame&) {});
    int sinceStop = 0, lastVoiced = -1;
    runTone (d, n, phase, 0.0, 0.2, [&] (const PitchFrame& f)
    {
        if (f.voiced)
            lastVoiced = sinceStop;
        ++sinceStop;
    });
    EXPECT_LT (lastVoiced, 8);   // a few frames of the tone remain in the window, then five to vote out
}

TEST (PitchDetector, SteadyTone)
{
    const auto sizes = PitchSizes::compute (48000.0, 0, 1);
    PitchDetector d;
    d.prepare (48000.0, sizes);
    int64_t n = 0;
    double phase = 0.0;
    int rawVoicedFrames = 0, frames = 0;
    runTone (d, n, phase, 220.0, 0.4, [&] (const PitchFrame& f)
    {
        ++frames;
        if (f.rawVoiced)
        {
            ++rawVoicedFrames;
            EXPECT_TRUE (f.lag == 54 || f.lag == 55) << f.lag;
            EXPECT_NEAR (f.period, 218.18f, 0.1f);
        }
        EXPECT_EQ (f.voiced, rawVoicedFrames >= 3) << "frame " << frames;
    });
    EXPECT_GT (rawVoicedFrames, 250);

}

TEST (PitchDetector, OctaveGuardKeepsThePeriodWhenTheLagHalves)
{
    // 220 Hz whose fundamental drops to a fifth of its second harmonic: on its own the detector
    // reads that as 440 Hz (the first dip under the threshold), but after a voiced 220 Hz frame
    // the guard keeps the period.
    const auto sizes = PitchSizes::compute (48000.0, 0, 1);
    auto tone = [] (double phase, float fundamental) { return fundamental * (float) std::sin (phase) + 0.5f * (float) std::sin (2.0 * phase); };
    auto run = [&] (PitchDetector& d, int64_t& n, double& phase, float fundamental, double seconds, auto&& check)
    {
        for (int64_t i = 0; i < (int64_t) (seconds * 48000.0); ++i, ++n)
        {
            phase += 2.0 * pi * 220.0 / 48000.0;
            if (d.pushSample (tone (phase, fundamental), n))
                check (d.runFrame (n));
        }
    };

    PitchDetector fresh;
    fresh.prepare (48000.0, sizes);
    int64_t n = 0;
    double phase = 0.0;
    PitchFrame last;
    run (fresh, n, phase, 0.1f, 0.3, [&] (const PitchFrame& f) { last = f; });
    EXPECT_TRUE (last.lag == 27 || last.lag == 28) << last.lag;

    PitchDetector guarded;
    guarded.prepare (48000.0, sizes);
    n = 0;
    phase = 0.0;
    run (guarded, n, phase, 0.5f, 0.2, [] (const PitchFrame&) {});
    int frames = 0;
    run (guarded, n, phase, 0.1f, 0.2, [&] (const PitchFrame& f)
    {
        ++frames;
        EXPECT_TRUE (f.lag == 54 || f.lag == 55) << f.lag;
        EXPECT_NEAR (f.period, 218.18f, 0.1f);
        EXPECT_TRUE (f.voiced);
    });
    EXPECT_GT (frames, 100);
}

TEST (PitchDetector, OutOfRangeToneIsUnvoiced)
{
    // 45 Hz with Low Male: the refined period lies beyond 1.1 sr / 55.
    const auto sizes = PitchSizes::compute (48000.0, 0, 2);
    PitchDetector d;
    d.prepare (48000.0, sizes);
    int64_t n = 0;
    double phase = 0.0;
    runTone (d, n, phase, 45.0, 0.5, [] (const PitchFrame& f) { EXPECT_FALSE (f.voiced); });
}

TEST (PitchDetector, FindsTheToneAtEveryRate)
{
    for (double rate : { 8000.0, 16000.0, 22050.0, 44100.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        test::PitchRig rig;
        rig.tune->prepare (rate, 333, 2);
        juce::AudioBuffer<float> audio (2, (int) (0.4 * rate));
        test::fillSine (audio, rate, 220.0);
        rig.run (audio, 333);
        EXPECT_NEAR (rig.tune->detectedPitch.load(), 57.0f, 0.05f) << rate;
    }
}
