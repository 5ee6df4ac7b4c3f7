/*
 * Drives the reverb engine block by block and checks both its sound and the members behind it,
 * such as line sizes, loop gains and fade state. EngineRun keeps one engine and appends its
 * output, so a test can change the parameters between runs and then read the level or the state at
 * a known sample count. Where fades and glides are timed, the block sizes are chosen so that they
 * end on a block edge. The decay model tests need no engine: they pass parameters to free
 * functions that give band times, loop gains and a response.
 */
#include "dsp/ReverbDecay.h"
#include "dsp/ReverbEngine.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vh
{
namespace
{

// Runs the engine over a stereo input in blocks, collecting the wet output.
struct EngineRun
{
    std::unique_ptr<ReverbEngine> engine = std::make_unique<ReverbEngine>();
    std::vector<float> outL, outR;

    explicit EngineRun (double sr) { engine->prepare (sr); }

    // Feeds the same input to both sides and appends to the outputs, so engine state and collected
    // sound both carry on from the previous call. The last block takes what is left: 1000 samples
    // in blocks of 480 run as 480, 480 and 40.
    void run (const std::vector<float>& in, int block, const ReverbParams& p)
    {
        const size_t start = outL.size();
        outL.resize (start + in.size());
        outR.resize (start + in.size());
        for (size_t i = 0; i < in.size(); i += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - i);
            engine->process (in.data() + i, in.data() + i, outL.data() + start + i, outR.data() + start + i, n, p);
        }
    }

    // Takes both sides together, hence the 2 in the divisor. The range must lie inside the
    // collected output and count must be above zero.
    double rms (size_t from, size_t count) const
    {
        double s = 0.0;
        for (size_t i = from; i < from + count; ++i)
            s += (double) outL[i] * outL[i] + (double) outR[i] * outR[i];
        return std::sqrt (s / (2.0 * (double) count));
    }
};

// Noise for the first burst samples, then silence up to total; burst must not exceed total. The
// fixed seed makes each call with the same arguments return the same signal.
std::vector<float> noiseBurst (int total, int burst, uint32_t seed = 1234)
{
    std::vector<float> v ((size_t) total, 0.0f);
    for (int i = 0; i < burst; ++i)
    {
        seed = xorshift32 (seed);
        v[(size_t) i] = 0.5f * randomBipolar (seed);
    }
    return v;
}

TEST (ReverbEngine, FreezeHoldsTheTailForAMinute)
{
    const double sr = 48000.0;
    EngineRun r (sr);
    ReverbParams p;
    p.decaySeconds = 3.0f;
    r.run (noiseBurst (24000, 24000), 256, p);
    p.freeze = true;
    r.run (std::vector<float> ((size_t) sr * 2, 0.1f), 256, p);   // input fades out; settle
    // Only the last of the two settling seconds is measured, after the input has faded out and the
    // level has come to rest.
    const double before = r.rms (r.outL.size() - 48000, 48000);
    // The steady 0.3 is far louder than nothing: if the gate let it through, a minute of it would
    // push the held level out of the 2 % allowed.
    r.run (std::vector<float> ((size_t) sr * 60, 0.3f), 512, p);  // input is gated while frozen
    const double after = r.rms (r.outL.size() - 48000, 48000);
    // Guards the ratio below, which would mean nothing over a silent tail.
    ASSERT_GT (before, 1e-3);
    EXPECT_NEAR (after / before, 1.0, 0.02);

    p.freeze = false;   // released: the set decay resumes
    // Six seconds is twice the set decay of 3 s, so a fall to a hundredth, 40 dB, is reached with
    // plenty to spare.
    r.run (std::vector<float> ((size_t) sr * 6, 0.0f), 512, p);
    EXPECT_LT (r.rms (r.outL.size() - 48000, 48000), before * 0.01);
}

// Line sizes at 48 kHz; at 96 kHz each doubles.
TEST (ReverbEngine, LineSizesFollowTheRate)
{
    // The sizes are powers of two, whereas the shifter's window is an exact time: 3840 samples at
    // 48 kHz and 7680 at 96 kHz are both 80 ms.
    struct Row { double rate; int tank, allpass, nested, predelay, inputDiffuser, earlyDiffuser, shimmer; float window; };
    for (const Row& row : { Row { 48000.0, 16384, 1024, 2048, 262144, 4096, 1024, 8192, 3840.0f },
                            Row { 96000.0, 32768, 2048, 4096, 524288, 8192, 2048, 16384, 7680.0f } })
    {
        auto e = std::make_unique<ReverbEngine>();
        e->prepare (row.rate);
        for (int i = 0; i < ReverbEngine::numLines; ++i)
        {
            EXPECT_EQ (e->tankLine[i].size(), row.tank) << row.rate;
            EXPECT_EQ (e->tankAllpass[i].size(), row.allpass) << row.rate;
            EXPECT_EQ (e->tankAllpass2[i].size(), row.nested) << row.rate;
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (e->predelayLine[c].size(), row.predelay) << row.rate;
            for (const auto& l : e->inputDiffuser[c])
                EXPECT_EQ (l.size(), row.inputDiffuser) << row.rate;
            for (const auto& l : e->earlyDiffuser[c])
                EXPECT_EQ (l.size(), row.earlyDiffuser) << row.rate;
            EXPECT_EQ (e->shifter[c].line.size(), row.shimmer) << row.rate;
            EXPECT_FLOAT_EQ (e->shifter[c].window, row.window) << row.rate;
        }
    }
}

// Each side's early reflections carry unit energy, whatever the algorithm.
TEST (ReverbEngine, EarlyReflectionGainsHaveUnitEnergy)
{
    ReverbEngine e;
    e.prepare (48000.0);
    // The sound is of no interest here, so silence goes in and both sides write to one buffer. The
    // block is needed only because the engine sets its tap gains when it takes an algorithm.
    std::vector<float> in (64, 0.0f), out (64);
    for (int algo = 0; algo < 6; ++algo)
    {
        ReverbParams p;
        p.algorithm = algo;
        e.prepare (48000.0);   // the first block takes its algorithm at once
        e.process (in.data(), in.data(), out.data(), out.data(), 64, p);
        ASSERT_EQ (e.algorithm, algo);
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            // Energy is the sum of the squared gains, so this must be 1 even though the number and
            // sign of the gains play no part in it.
            for (float gain : e.tapGain[c])
                sum += (double) gain * gain;
            EXPECT_NEAR (sum, 1.0, 1e-5) << "algorithm " << algo << " side " << c;
        }
    }
}

// The first block after prepare takes its algorithm at once; a later change fades out over 20 ms,
// and a change asked for during that fade waits for its end and then fades in turn.
TEST (ReverbEngine, AlgorithmChangesFadeOneAtATime)
{
    const double sr = 48000.0;
    EngineRun r (sr);
    ReverbParams p;
    p.algorithm = 3;
    const auto in = noiseBurst (48000, 48000);
    r.run (std::vector<float> (in.begin(), in.begin() + 240), 240, p);
    EXPECT_EQ (r.engine->algorithm, 3);
    EXPECT_FALSE (r.engine->switching);
    EXPECT_EQ (r.engine->algorithmFade, 1.0f);
    r.run (std::vector<float> (in.begin(), in.begin() + 24000), 240, p);

    p.algorithm = 1;
    // The 20 ms fade is 960 samples, four blocks of 240. The runs that follow take it to 240, then
    // 720, then exactly 960, so the state is read before, near and at its end.
    r.run (std::vector<float> (in.begin(), in.begin() + 240), 240, p);   // 5 ms into the fade
    EXPECT_TRUE (r.engine->switching);
    p.algorithm = 4;
    r.run (std::vector<float> (in.begin(), in.begin() + 480), 240, p);   // 15 ms: still fading to Plate
    EXPECT_EQ (r.engine->algorithm, 3);
    // The fade keeps its first target. The request for 4 is not stored over it, and is met only
    // because later blocks go on asking for it.
    EXPECT_EQ (r.engine->pendingAlgorithm, 1);
    r.run (std::vector<float> (in.begin(), in.begin() + 240), 240, p);   // 20 ms: the first fade ends
    EXPECT_EQ (r.engine->algorithm, 1);
    EXPECT_FALSE (r.engine->switching);
    // The waiting change starts with the next block, from the silence the first one left.
    r.run (std::vector<float> (in.begin(), in.begin() + 240), 240, p);
    // The output is already silent, so the second change needs no fade out of its own and is taken
    // within this one block. A fade value below 1 shows the new algorithm still rising.
    EXPECT_EQ (r.engine->algorithm, 4);
    EXPECT_LT (r.engine->algorithmFade, 1.0f);
    r.run (in, 240, p);
    EXPECT_EQ (r.engine->algorithmFade, 1.0f);
    EXPECT_GT (r.rms (r.outL.size() - 12000, 12000), 1e-3);
}

// Frozen after some input, with silence since, the tail still sounds: wetRms stays above 0.
TEST (ReverbEngine, FrozenTailKeepsItsLevelReading)
{
    EngineRun r (48000.0);
    ReverbParams p;
    r.run (noiseBurst (12000, 12000), 512, p);
    p.freeze = true;
    // Two seconds of silence outlast the input by far, so a reading above zero can come only from
    // the held tail.
    r.run (std::vector<float> (96000, 0.0f), 512, p);
    EXPECT_GT (r.engine->wetRms.load(), 1e-4f);
}

// A NaN in the input turns the output to silence and resets the network; processing goes on.
TEST (ReverbEngine, NaNInputGivesZerosAndAReset)
{
    EngineRun r (48000.0);
    ReverbParams p;
    // Without predelay the bad sample reaches the network inside the block under test instead of a
    // later one.
    p.predelayMs = 0.0f;
    auto in = noiseBurst (24000, 24000);
    r.run (std::vector<float> (in.begin(), in.begin() + 12000), 500, p);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    const size_t at = r.outL.size();
    r.run (std::vector<float> (in.begin(), in.begin() + 500), 500, p);
    size_t zeros = 0;
    // Checking starts at the bad sample itself, index 100 of this block. From there on each output
    // must be finite, and at least one frame must be exactly zero on both sides.
    for (size_t i = at + 100; i < r.outL.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (r.outL[i]) && std::isfinite (r.outR[i])) << i;
        zeros += r.outL[i] == 0.0f && r.outR[i] == 0.0f ? 1 : 0;
    }
    EXPECT_GE (zeros, 1u);
    EXPECT_TRUE (std::isfinite (r.engine->wetRms.load()));
    in[100] = 0.0f;
    // With the bad sample replaced, the same engine must sound again without another prepare.
    r.run (in, 500, p);
    EXPECT_GT (r.rms (r.outL.size() - 12000, 12000), 1e-3);
}

// Two engines prepared at the same rate render the same bits.
TEST (ReverbEngine, TwoEnginesRenderAlike)
{
    ReverbParams p;
    p.algorithm = 4;
    p.modDepth = 0.8f;
    const auto in = noiseBurst (20000, 6000, 77u);
    // Both engines live at the same time and run with modulation on, so the result also shows that
    // neither depends on state the other one changes. 20000 is no multiple of 441, so a shorter
    // last block of 155 is included.
    EngineRun a (44100.0), b (44100.0);
    a.run (in, 441, p);
    b.run (in, 441, p);
    EXPECT_EQ (a.outL, b.outL);
    EXPECT_EQ (a.outR, b.outR);
}

// An engine that was never prepared has no lines: it writes silence and reads nothing.
TEST (ReverbEngine, NeverPreparedWritesSilence)
{
    ReverbEngine e;
    const auto in = noiseBurst (700, 700);
    // The outputs start at 1, so zeros afterwards prove that the engine wrote them and did not
    // just return early.
    std::vector<float> l (700, 1.0f), r (700, 1.0f);
    ReverbParams p;
    e.process (in.data(), in.data(), l.data(), r.data(), 700, p);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << i;
    EXPECT_EQ (e.wetRms.load(), 0.0f);
}

TEST (ReverbEngine, AlgorithmSwitchFadesOutWithin20msAndReturns)
{
    const double sr = 48000.0;
    EngineRun r (sr);
    ReverbParams p;
    std::vector<float> in = noiseBurst (48000, 48000);
    r.run (in, 480, p);
    p.algorithm = 1;
    // Two blocks of 480 make 960 samples, so the run ends on the very sample where the fade out
    // does.
    r.run (std::vector<float> (in.begin(), in.begin() + 480 * 2), 480, p);   // 20 ms of fade
    const size_t end = r.outL.size();
    EXPECT_EQ (r.engine->algorithm, 1);   // switched within the 20 ms
    // The fade's last samples are near silence, and the new algorithm starts from silence.
    EXPECT_LT (std::abs (r.outL[end - 3]) + std::abs (r.outR[end - 3]), 0.01f);
    // The last sample must be exactly zero, not just small: the delay network changes over at this
    // point, and a remainder would be heard as a click.
    EXPECT_EQ (r.outL[end - 1], 0.0f);
    r.run (in, 480, p);
    EXPECT_GT (r.rms (r.outL.size() - 24000, 24000), 1e-3);
    EXPECT_EQ (r.engine->algorithmFade, 1.0f);
}

TEST (ReverbEngine, LongBassDecayKeepsEveryLoopGainBelowUnity)
{
    ReverbEngine e;
    e.prepare (48000.0);
    ReverbParams p;
    // Together these ask for 60 s in the bass, which brings the loop gain so close to 1 that the
    // cap has to hold it.
    p.decaySeconds = 30.0f;
    p.bassMult = 2.0f;
    std::vector<float> in (256, 0.0f), out (256);
    e.process (in.data(), in.data(), out.data(), out.data(), 256, p);
    for (int i = 0; i < ReverbEngine::numLines; ++i)
    {
        // The bass gain of a line is g times lowRatio; taking at least 1 for the ratio covers the
        // middle band too when the bass is shorter. The small factor on the right allows for float
        // rounding of the product.
        EXPECT_LE (e.g[i] * std::max (e.lowRatio[i], 1.0f), 0.99995f * 1.000001f) << i;
        // The highs may not outlast the middle band, so the check above bounds them as well.
        EXPECT_LE (e.highRatio[i], 1.0f);
    }
}

TEST (ReverbEngine, PredelayGlidesOver80ms)
{
    const double sr = 48000.0;
    ReverbEngine e;
    e.prepare (sr);
    ReverbParams p;
    p.predelayMs = 0.0f;
    std::vector<float> in (480, 0.0f), out (480);
    e.process (in.data(), in.data(), out.data(), out.data(), 480, p);
    // The shortest predelay is one sample, not zero, which is why the values below carry an extra
    // 1.
    EXPECT_FLOAT_EQ (e.predelay, 1.0f);
    p.predelayMs = 500.0f;
    e.process (in.data(), in.data(), out.data(), out.data(), 480, p);   // 10 ms in
    // 500 ms is 24000 samples and the 80 ms glide lasts 3840. It is linear, so after 480 samples
    // an eighth is done: 1 + 3000 = 3001.
    EXPECT_NEAR (e.predelay, 1.0f + 24000.0f * 480.0f / 3840.0f, 2.0f);
    // Seven more blocks bring the total to 8 * 480 = 3840, the exact end of the glide.
    for (int k = 0; k < 7; ++k)
        e.process (in.data(), in.data(), out.data(), out.data(), 480, p);
    EXPECT_FLOAT_EQ (e.predelay, 24001.0f);
}

TEST (ReverbEngine, RendersAreReproducibleAndResetIsCheap)
{
    // Leaves preparing to the caller, so one engine can be rendered again after a second prepare.
    // The right side is appended to the left so that a single comparison covers both.
    auto render = [] (ReverbEngine& e)
    {
        ReverbParams p;
        p.algorithm = 5;
        std::vector<float> in = noiseBurst (20000, 4000), l (in.size()), r (in.size());
        for (size_t i = 0; i < in.size(); i += 333)
        {
            const int n = (int) std::min<size_t> (333, in.size() - i);
            e.process (in.data() + i, in.data() + i, l.data() + i, r.data() + i, n, p);
        }
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    auto e = std::make_unique<ReverbEngine>();
    e->prepare (44100.0);
    const auto first = render (*e);
    // Preparing again must bring back the whole starting state, modulation included; otherwise the
    // second render would drift from the first.
    e->prepare (44100.0);
    const auto second = render (*e);
    EXPECT_EQ (first, second);
    EXPECT_GT (e->wetRms.load(), 0.0f);
    // Unlike the case above there is no new prepare: a reset alone has to clear the tail and the
    // level reading, and leave the engine ready to run.
    e->reset();
    EXPECT_EQ (e->wetRms.load(), 0.0f);
    std::vector<float> zeros (64, 0.0f), out (64, 1.0f);
    ReverbParams p;
    p.algorithm = 5;
    e->process (zeros.data(), zeros.data(), out.data(), out.data(), 64, p);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);   // nothing of the old tail survives a reset
}

TEST (ReverbEngine, AnyRateAndOddBlocksStayFinite)
{
    for (double sr : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        EngineRun r (sr);
        ReverbParams p;
        // Each round changes several things on the running engine at once. The algorithm goes from
        // -1 to 6, the size from 0 to 1.4 and the block from 1 to 680 samples, with one round at a
        // 30 s decay. State is carried over on purpose, so the changes meet a sounding tail.
        for (int algo = 0; algo < 8; ++algo)
        {
            p.algorithm = algo - 1;   // out of range both ways is clamped
            p.size = algo * 0.2f;
            p.decaySeconds = algo == 3 ? 30.0f : 1.0f;
            r.run (noiseBurst (3001, 1500, 99u + (uint32_t) algo), 1 + 97 * algo, p);
        }
        for (float v : r.outL)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 16.5f) << sr;
    }
}

TEST (ReverbEngine, RecoversAfterNonFiniteInput)
{
    EngineRun r (48000.0);
    ReverbParams p;
    p.predelayMs = 0.0f;
    auto in = noiseBurst (48000, 48000);
    // At 512 samples a block, 1000 falls in the second block and 2000 in the fourth. The engine
    // thus has to recover twice, with a good block in between.
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[2000] = std::numeric_limits<float>::infinity();
    r.run (in, 512, p);
    for (float v : r.outL)
        ASSERT_TRUE (std::isfinite (v));
    // The last quarter second must sound, as an engine stuck in silence would pass the finite
    // check too.
    EXPECT_GT (r.rms (r.outL.size() - 12000, 12000), 1e-3);
}

TEST (ReverbEngine, ShimmerOnlyForTheShimmerAlgorithm)
{
    ReverbParams p;
    p.shimmer = 1.0f;
    for (int algo : { 0, 5 })
    {
        p.algorithm = algo;
        // A new engine for each algorithm takes it at once, so no fade or leftover level from the
        // previous one can blur the result.
        EngineRun r (48000.0);
        r.run (noiseBurst (4800, 2400), 480, p);
        EXPECT_EQ (r.engine->shimmerLevel > 0.0f, algo == 5);
    }
}

TEST (ReverbDecayModel, WorkedValuesOfTheHall)
{
    ReverbParams p;   // Hall, 2.4 s, size 0.55, damping 0.4, crossover 300
    // With bassMult 1 the lows stay at 1 and only the highs fall off. Doubling it lifts 20 Hz to
    // 1.99 and 120 Hz to 1.78, but 1000 Hz, well above the crossover, only from 0.987 to 1.04.
    struct Row { float hz, bass1, bass2; };
    for (const Row& row : { Row { 20, 1.0f, 1.99f }, Row { 120, 0.9998f, 1.78f }, Row { 1000, 0.987f, 1.04f },
                             Row { 8000, 0.745f, 0.751f }, Row { 20000, 0.668f, 0.673f } })
    {
        p.bassMult = 1.0f;
        EXPECT_NEAR (decayResponseAt (p, row.hz, 48000.0), row.bass1, 0.006f) << row.hz;
        p.bassMult = 2.0f;
        EXPECT_NEAR (decayResponseAt (p, row.hz, 48000.0), row.bass2, 0.012f) << row.hz;
    }
}

TEST (ReverbDecayModel, EdgeCases)
{
    ReverbParams p;
    p.freeze = true;
    // Frozen gains must be exactly 1: over many passes even a tiny loss would let the tail fade,
    // and a tiny excess would make it grow.
    const auto frozen = bandLoopGains (bandDecayTimes (p), 0.05);
    EXPECT_EQ (frozen.mid, 1.0f);
    EXPECT_EQ (frozen.lowRatio, 1.0f);
    EXPECT_EQ (frozen.highRatio, 1.0f);
    EXPECT_EQ (decayResponseAt (p, 5000.0f, 48000.0), 1.0f);

    p = {};
    p.bassMult = 0.25f;
    p.decaySeconds = 0.1f;
    // 0.25 * 0.1 s would be 0.025 s; the bass time stops at a floor of 0.05 s.
    EXPECT_FLOAT_EQ (bandDecayTimes (p).lowSeconds, 0.05f);

    p = {};
    p.algorithm = 2;
    p.damping = 1.0f;
    const auto room = bandDecayTimes (p);
    EXPECT_NEAR (room.dampingHz, 1980.0f, 0.5f);
    // Full damping here leaves the highs a tenth of the default 2.4 s decay.
    EXPECT_NEAR (room.highSeconds, 0.24f, 1e-4f);

    p = {};
    p.decaySeconds = 30.0f;
    p.bassMult = 2.5f;
    const auto g = bandLoopGains (bandDecayTimes (p), 0.0003);
    // Bass at 2.5 times 30 s asks for more than the cap allows, so the product of ratio and middle
    // gain lands on the cap itself instead of just below it.
    EXPECT_NEAR (std::max (g.lowRatio, 1.0f) * g.mid, 0.99995f, 1e-6f);
    EXPECT_LE (g.highRatio, 1.0f);

    p = {};
    p.algorithm = 9;
    p.bassXoverHz = 5000.0f;
    // Algorithm 9 is taken as 5, the highest. The lambda is called on the spot to build default
    // parameters with only that field changed.
    EXPECT_EQ (bandDecayTimes (p).dampingHz, bandDecayTimes ([] { ReverbParams q; q.algorithm = 5; return q; }()).dampingHz);
    // The crossover is limited too: 5000 Hz comes back as 2000.
    EXPECT_EQ (bandDecayTimes (p).bassXoverHz, 2000.0f);
}

// The taps the engine exposes are the taps it plays (its panel draws them): after each algorithm
// is taken, the engine's own taps equal the exposed ones bit for bit; the two sides differ.
TEST (ReverbEngine, ExposedEarlyTapsAreThePlayedTaps)
{
    ReverbEngine e;
    std::vector<float> in (64, 0.0f), out (64);
    for (int algo = 0; algo < 6; ++algo)
    {
        ReverbParams p;
        p.algorithm = algo;
        // Preparing again makes the next block take its algorithm at once. Without it the engine
        // would still be fading from the previous one and hold the old taps.
        e.prepare (44100.0);
        e.process (in.data(), in.data(), out.data(), out.data(), 64, p);
        float pos[2][ReverbEngine::numEarlyTaps], gain[2][ReverbEngine::numEarlyTaps];
        // Static, so the panel can ask for the taps without an engine; it fills both sides for the
        // given algorithm.
        ReverbEngine::earlyReflectionTaps (algo, pos, gain);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < ReverbEngine::numEarlyTaps; ++j)
            {
                EXPECT_EQ (pos[c][j], e.tapPos[c][j]) << algo << " " << c << " " << j;
                EXPECT_EQ (gain[c][j], e.tapGain[c][j]) << algo << " " << c << " " << j;
                // Positions are fractions, and the lower limit keeps a reflection from falling on
                // the direct sound.
                EXPECT_GE (pos[c][j], 0.02f);
                EXPECT_LE (pos[c][j], 1.0f);
            }
        // Different first taps are enough to show that the two sides do not share one pattern.
        EXPECT_NE (pos[0][0], pos[1][0]) << algo;
    }
}

} // namespace
} // namespace vh
