/*
 * Drives the pitch tracker frame by frame with made-up pitches in semitones and reads its public
 * state after the calls. The tests cover the correction speed, the confidence gate, vibrato and
 * the restart after an unvoiced frame. State builds up from frame to frame, so each sequence
 * starts with a new tracker.
 */
#include "modules/vocal/PitchTracker.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace vh;

namespace
{
constexpr float dt = 64.0f / 48000.0f;   // one detection frame at 48 kHz

// Retune, humanize and vibrato are the inputs that vary; the other values stay fixed.
PitchSnapshot settings (float retuneMs, float humanizePct, float vibratoPct = 100.0f)
{
    return PitchSnapshot::fromValues (retuneMs, humanizePct, 0.0f, vibratoPct, 0.0f, 0.0f, 100.0f);
}
} // namespace

TEST (PitchTracker, RetuneZeroReachesTheGoalInOneFrame)
{
    PitchTracker t;
    const auto mask = scaleMask (0, 0);
    // An uncertain frame (aperiodicity 0.3 gives confidence 0): the gate still opens fully.
    const float c = t.voicedFrame (60.3f, 0.3f, dt, settings (0.0f, 30.0f), mask, -1, 0);
    EXPECT_EQ (t.lastGate, 1.0f);
    // Exact equality, because the correction must land on the goal, not approach it. From 60.3 to
    // 60 that is -0.3 semitones.
    EXPECT_EQ (c, t.lastGoal);
    EXPECT_NEAR (c, -0.3f, 1e-4f);
}

TEST (PitchTracker, RetuneAndHumanizeSetTheTimeConstant)
{
    const auto mask = scaleMask (0, 0);
    struct Case { float humanize; float seconds; float tau; };
    // A 60 ms retune gives 0.02 s, a third of it. With full humanize a note held for 0.4 s reaches
    // 0.08 s, four times as slow.
    for (auto c : { Case { 0.0f, 0.05f, 0.02f }, Case { 0.0f, 0.5f, 0.02f }, Case { 100.0f, 0.4f, 0.08f } })
    {
        PitchTracker t;
        for (float time = 0.0f; time < c.seconds; time += dt)
            t.voicedFrame (60.2f, 0.05f, dt, settings (60.0f, c.humanize), mask, -1, 0);
        EXPECT_NEAR (t.lastTau, c.tau, 1e-5f) << c.humanize << " " << c.seconds;
    }
    // An uncertain frame at a slow retune is corrected less.
    PitchTracker t;
    t.voicedFrame (60.3f, 0.3f, dt, settings (60.0f, 0.0f), mask, -1, 0);
    EXPECT_EQ (t.lastGate, 0.0f);
}

TEST (PitchTracker, VibratoPassesAndTheCentreHoldsStill)
{
    PitchTracker t;
    const auto mask = scaleMask (0, 0);
    float lowest = 1e9f, highest = -1e9f, presenceAtEnd = 0.0f;
    for (int f = 0; f < (int) (1.5f / dt); ++f)
    {
        const float time = (float) f * dt;
        // The peaks reach 60.7, which is nearer to 61, yet the target must stay at 60.
        const float p = 60.2f + 0.5f * std::sin (2.0f * 3.14159265f * 5.5f * time);
        t.voicedFrame (p, 0.05f, dt, settings (20.0f, 0.0f, 100.0f), mask, -1, 0);
        // Leaves the first 0.7 s out, while the centre settles.
        if (time > 0.7f)
        {
            lowest = std::min (lowest, t.centre);
            highest = std::max (highest, t.centre);
        }
        presenceAtEnd = t.vibratoPresence;
    }
    EXPECT_GT (presenceAtEnd, 0.9f);
    EXPECT_LT (highest - lowest, 0.1f);
    EXPECT_NEAR (0.5f * (highest + lowest), 60.2f, 0.1f);
    EXPECT_EQ (t.chooser.target, 60);
}

TEST (PitchTracker, UnvoicedFrameStartsANewPhrase)
{
    PitchTracker t;
    const auto mask = scaleMask (0, 1);
    for (int f = 0; f < 50; ++f)
        t.voicedFrame (64.3f, 0.05f, dt, settings (40.0f, 0.0f), mask, -1, 0);
    EXPECT_EQ (t.chooser.target, 64);
    t.unvoicedFrame();
    t.voicedFrame (66.9f, 0.05f, dt, settings (40.0f, 0.0f), mask, -1, 0);
    EXPECT_EQ (t.chooser.target, 67);
    // Exactly the new pitch: nothing of the old centre near 64.3 is blended in.
    EXPECT_EQ (t.centre, 66.9f);
}
