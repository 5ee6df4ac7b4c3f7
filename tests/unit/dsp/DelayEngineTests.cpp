#include "dsp/DelayEngine.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace vh
{
namespace
{

// The echo's bare path: no feedback, no modulation, no style or pattern, filters wide open.
DelayParams plainEcho (float timeMs)
{
    DelayParams p;
    p.mode = 0;
    p.timeLMs = p.timeRMs = timeMs;
    p.feedback = 0.0f;
    p.modDepth = 0.0f;
    p.flutter = 0.0f;
    p.drive = 0.0f;
    p.lowCutHz = 10.0f;
    p.highCutHz = 20000.0f;
    return p;
}

struct Render
{
    std::vector<float> left, right;
};

// Runs a stereo signal through the engine in blocks of `block` samples.
Render render (DelayEngine& engine, const std::vector<float>& inL, const std::vector<float>& inR, const DelayParams& p, int block = 512)
{
    Render r;
    const int n = (int) inL.size();
    r.left.assign ((size_t) n, 0.0f);
    r.right.assign ((size_t) n, 0.0f);
    for (int s = 0; s < n; s += block)
    {
        const int len = std::min (block, n - s);
        engine.process (inL.data() + s, inR.data() + s, r.left.data() + s, r.right.data() + s, len, p);
    }
    return r;
}

std::vector<float> noise (int n, uint32_t seed, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
    {
        seed = xorshift32 (seed);
        x = amplitude * randomBipolar (seed);
    }
    return v;
}

TEST (DelayEngine, LinesAndGeneratorsAfterPrepare)
{
    DelayEngine e;
    e.prepare (48000.0);
    EXPECT_EQ (e.mainLine[0].size(), 262144);
    EXPECT_EQ (e.diffuser[1][3].size(), 4096);
    EXPECT_EQ (e.styles.diffuser[0][2].size(), 1024);
    EXPECT_EQ (e.wowNoise[0].state, 0xa4c8ff8eu);
    EXPECT_EQ (e.wowNoise[1].state, 0x15bdb65du);
    EXPECT_EQ (e.flutterNoise[0].state, 0xed590092u);
    EXPECT_EQ (e.flutterNoise[1].state, 0x03572fa9u);
    EXPECT_EQ (e.styles.noise[0].state, 0x4842e62eu);
    EXPECT_EQ (e.styles.noise[1].state, 0x6f8a83c1u);
    EXPECT_FLOAT_EQ (e.wowNoise[0].prev, -0.7719108f);
    EXPECT_EQ (e.xfadeLength, 2160);

    // A second prepare at another rate re-seeds identically; a lower rate keeps the larger buffers.
    e.prepare (96000.0);
    EXPECT_EQ (e.mainLine[0].size(), 524288);
    EXPECT_EQ (e.diffuser[0][0].size(), 8192);
    EXPECT_EQ (e.styles.diffuser[1][0].size(), 2048);
    e.prepare (44100.0);
    EXPECT_EQ (e.mainLine[1].size(), 262144);
    EXPECT_GE (e.mainLine[1].line.buffer.capacity(), 524288u);
    EXPECT_EQ (e.wowNoise[0].state, 0xa4c8ff8eu);
    EXPECT_EQ (e.styles.noise[1].state, 0x6f8a83c1u);
}

// Line sizes per rate: echo lines, diffusers, style lines.
TEST (DelayEngine, LineSizesFollowTheRate)
{
    struct Row { double rate; int echo, diffuser, style; };
    for (const Row& row : { Row { 44100.0, 262144, 4096, 1024 }, Row { 48000.0, 262144, 4096, 1024 },
                            Row { 88200.0, 524288, 8192, 2048 }, Row { 96000.0, 524288, 8192, 2048 },
                            Row { 176400.0, 1048576, 16384, 4096 }, Row { 192000.0, 1048576, 16384, 4096 } })
    {
        auto e = std::make_unique<DelayEngine>();
        e->prepare (row.rate);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (e->mainLine[c].size(), row.echo) << row.rate;
            for (const auto& d : e->diffuser[c])
                EXPECT_EQ (d.size(), row.diffuser) << row.rate;
            for (const auto& d : e->styles.diffuser[c])
                EXPECT_EQ (d.size(), row.style) << row.rate;
        }
    }
}

// A second prepare at the same rate starts over: the same generator states, every line silent.
// A lower rate after a higher one shrinks the lines in the storage they already have.
TEST (DelayEngine, PrepareAgainStartsOverInTheSameStorage)
{
    auto e = std::make_unique<DelayEngine>();
    e->prepare (48000.0);
    DelayParams p = plainEcho (300.0f);
    p.feedback = 0.6f;
    p.modDepth = 0.5f;
    const auto in = noise (48000, 5u, 0.5f);
    render (*e, in, in, p);
    e->prepare (48000.0);
    EXPECT_EQ (e->wowNoise[0].state, 0xa4c8ff8eu);
    EXPECT_EQ (e->wowNoise[1].state, 0x15bdb65du);
    EXPECT_EQ (e->flutterNoise[0].state, 0xed590092u);
    EXPECT_EQ (e->flutterNoise[1].state, 0x03572fa9u);
    EXPECT_EQ (e->styles.noise[0].state, 0x4842e62eu);
    EXPECT_EQ (e->styles.noise[1].state, 0x6f8a83c1u);
    EXPECT_FLOAT_EQ (e->wowNoise[0].prev, -0.7719108f);
    for (int c = 0; c < 2; ++c)
        for (float v : e->mainLine[c].line.buffer)
            ASSERT_EQ (v, 0.0f);

    e->prepare (96000.0);
    const float* storage = e->mainLine[0].line.buffer.data();
    const float* diffuserStorage = e->diffuser[1][2].line.buffer.data();
    e->prepare (48000.0);
    EXPECT_EQ (e->mainLine[0].size(), 262144);
    EXPECT_EQ (e->diffuser[1][2].size(), 4096);
    EXPECT_EQ (e->mainLine[0].line.buffer.data(), storage);
    EXPECT_EQ (e->diffuser[1][2].line.buffer.data(), diffuserStorage);
}

// An engine that was never prepared has no lines: it writes silence and reads nothing.
TEST (DelayEngine, NeverPreparedWritesSilence)
{
    DelayEngine e;
    const auto in = noise (700, 9u, 0.5f);
    std::vector<float> l (700, 1.0f), r (700, 1.0f);
    DelayParams p;
    e.process (in.data(), in.data(), l.data(), r.data(), 700, p);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << i;
}

TEST (DelayEngine, AQuarterNoteAt120BpmEchoesHalfASampleAfter24000)
{
    DelayEngine e;
    e.prepare (48000.0);
    const int n = 24100;
    std::vector<float> in ((size_t) n, 0.0f);
    in[0] = 0.1f;
    const auto out = render (e, in, in, plainEcho (500.0f));
    double before = 0.0;
    for (int i = 0; i < 23995; ++i)
        before += std::abs (out.left[(size_t) i]);
    EXPECT_LT (before, 1e-6);
    // The feedback filters, then the antiderivative saturator, which averages neighbours (half a
    // sample) at unity small-signal gain: the same path built from its parts.
    SvfSection hp, lp;
    hp.designHighPass (10.0, 0.6);
    lp.designLowPass (20000.0, 0.6);
    float previous = 0.0f;
    for (int i = 23990; i < n; ++i)
    {
        const float z = lp.processSample (0, hp.processSample (0, i == 24000 ? 0.1f : 0.0f));
        EXPECT_NEAR (out.left[(size_t) i], 0.5f * (z + previous), 2e-5f) << i;
        previous = z;
    }
    EXPECT_GT (std::min (out.left[24000], out.left[24001]), 0.025f);
    EXPECT_EQ (out.left, out.right);
}

TEST (DelayEngine, Feedback110PercentStaysBounded)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        DelayEngine e;
        e.prepare (48000.0);
        auto p = plainEcho (60.0f);
        p.mode = mode;
        p.feedback = 1.1f;
        const auto in = noise (48000 * 4, 99, 0.9f);
        const auto out = render (e, in, in, p);
        float peak = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << mode;
            peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
        }
        EXPECT_LT (peak, 3.0f) << "mode " << mode;
        EXPECT_GT (peak, 0.5f) << "mode " << mode;
    }
}

TEST (DelayEngine, ANonFiniteOutputResetsAndProcessingResumes)
{
    DelayEngine e;
    e.prepare (48000.0);
    auto p = plainEcho (10.0f);   // 480 samples
    p.feedback = 0.5f;
    auto in = noise (4800, 5, 0.3f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    const auto out = render (e, in, in, p, 256);
    // The NaN comes back out of the line at sample 580: the guard resets, that sample is 0 and
    // the engine starts afresh (its next echo is 480 samples on).
    EXPECT_EQ (out.left[580], 0.0f);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i])) << i;
    for (int i = 581; i < 581 + 470; ++i)
        EXPECT_EQ (out.left[(size_t) i], 0.0f) << i;
    double late = 0.0;
    for (int i = 1200; i < 4800; ++i)
        late += std::abs (out.left[(size_t) i]);
    EXPECT_GT (late, 10.0);
}

// The engine is a pure function of its input and parameters: an engine prepared again after a
// frozen render agrees bit for bit with a fresh one in every mode and style, with patterns,
// ping-pong and lo-fi moving.
TEST (DelayEngine, PreparedAgainAfterAFrozenRenderMatchesAFreshEngineInEveryModeAndStyle)
{
    const auto inL = noise (9000, 11, 0.5f);
    const auto inR = noise (9000, 12, 0.5f);
    for (int mode = 0; mode < 4; ++mode)
        for (int style = 0; style < numDelayStyles; ++style)
        {
            DelayParams p;
            p.mode = mode;
            p.style = style;
            p.timeLMs = 41.0f;
            p.timeRMs = 57.0f;
            p.feedback = 0.7f;
            p.pattern = style % 8;
            p.pingPong = style % 2 == 1;
            p.loFi = style % 3 == 0 ? 0.4f : 0.0f;
            p.tapLevel[0] = 0.7f;
            p.tapLevel[5] = 0.4f;
            p.tapPan[5] = -0.5f;
            DelayEngine a, b;
            a.prepare (48000.0);
            b.prepare (48000.0);
            const auto ra = render (a, inL, inR, p, 480);
            p.freeze = true;
            const auto rb0 = render (b, inL, inR, p, 333);
            (void) rb0;
            b.prepare (48000.0);   // a second prepare starts the same engine over identically
            p.freeze = false;
            const auto rb = render (b, inL, inR, p, 480);
            ASSERT_EQ (ra.left, rb.left) << "mode " << mode << " style " << style;
            ASSERT_EQ (ra.right, rb.right) << "mode " << mode << " style " << style;
            float peak = 0.0f;
            for (float v : ra.left)
                peak = std::max (peak, std::abs (v));
            EXPECT_GT (peak, 0.01f) << "mode " << mode << " style " << style;
            EXPECT_LT (peak, 4.0f) << "mode " << mode << " style " << style;
        }
}

// reset() forgets the lines instead of sweeping them; what follows equals a fresh engine.
TEST (DelayEngine, ResetAfterAFullLineSoundsLikeAFreshEngine)
{
    const auto fill = noise (48000 * 6, 3, 0.8f);
    const auto probe = noise (48000, 4, 0.5f);
    for (int mode : { 0, 3 })
    {
        auto p = plainEcho (3900.0f);
        p.mode = mode;
        p.feedback = 0.9f;
        p.lowCutHz = 120.0f;
        DelayEngine used, fresh;
        used.prepare (48000.0);
        fresh.prepare (48000.0);
        render (used, fill, fill, p);
        used.reset();
        p.timeLMs = 20.0f;   // reads near the forgotten part of the line
        const auto a = render (used, probe, probe, p);
        const auto b = render (fresh, probe, probe, p);
        EXPECT_EQ (a.left, b.left) << "mode " << mode;
    }
}

TEST (DelayEngine, LazyLineReadsForgottenSamplesAsZeros)
{
    LazyClearLine lazy;
    DelayLine zeroed;
    lazy.prepare (64);
    zeroed.prepare (64);
    for (int i = 0; i < 200; ++i)
        lazy.write (1.0f + (float) i);
    lazy.forget();
    for (int i = 0; i < 5; ++i)
    {
        lazy.write (0.25f * (float) (i + 1));
        zeroed.write (0.25f * (float) (i + 1));
        for (float d : { 1.0f, 1.5f, 2.0f, 3.3f, 4.0f, 5.5f, 7.0f, 30.25f, 60.0f })
            EXPECT_EQ (lazy.read (d), zeroed.read (d)) << "after " << i << " at " << d;
    }
}

TEST (DelayEngine, StyleAmountZeroLeavesNeutralCorners)
{
    DelayStyleStage s;
    s.prepare (48000.0);
    s.update (7, 0.0f);   // Telephone at no amount
    EXPECT_NEAR (svfMagnitudeDb (s.lowCut, 1000.0f), 0.0f, 0.05f);
    EXPECT_NEAR (svfMagnitudeDb (s.highCut, 1000.0f), 0.0f, 0.05f);
    EXPECT_NEAR (svfMagnitudeDb (s.bell, 1800.0f), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ (s.drive, 1.0f);
    EXPECT_EQ (s.wowDepth + s.flutterDepth + s.hissLevel + s.squash + s.diffusionGain + s.amDepth, 0.0f);
    EXPECT_EQ (s.saturation, 3);

    s.update (9, 1.0f);   // Sampler 12-bit
    EXPECT_FLOAT_EQ (s.quantiserLevels, 2048.0f);
    EXPECT_NEAR (1.0f / s.holdIncrement, 48000.0f / 26040.0f, 1e-3f);
}

// Leaving a style for "Clean" and resetting leaves nothing of the style: the engine renders as one
// whose style was never touched.
TEST (DelayEngine, ResetAfterLeavingAStyleRendersAsAnUntouchedCleanEngine)
{
    const auto in = noise (20000, 8, 0.4f);
    DelayParams p;
    p.mode = 0;   // Tape's wow generators keep running through a reset
    p.timeLMs = p.timeRMs = 100.0f;
    DelayEngine a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    p.style = 5;
    render (a, in, in, p);
    p.style = 0;
    const auto settled = render (a, in, in, p);   // fades out, then takes Clean
    a.reset();
    const auto ra = render (a, in, in, p);
    b.reset();
    const auto rb = render (b, in, in, p);
    EXPECT_EQ (ra.left, rb.left);
    (void) settled;
}

} // namespace
} // namespace vh
