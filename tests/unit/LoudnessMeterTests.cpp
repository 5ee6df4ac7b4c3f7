/*
 * Checks a streaming loudness meter in three ways. Synthetic signals go through the meter and
 * libebur128 side by side, and both readings are compared after every 100 ms block. Smaller tests
 * then pin the meter's own rules: block length per rate, the -70 floor, the window lengths, odd
 * input and reset. The last group stages audio in a LoudnessCurve and checks that
 * measureLoudnessCurve writes one value per 32-sample frame, however the work is split. In each
 * test a meter must be prepared with a rate before it is fed.
 */
#include "core/LoudnessMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double twoPi = 6.283185307179586;

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// ---------------------------------------------------------------------------------------------
// Test signals, made in code. Each fills two channels; mono cases use only the first.

struct Signal
{
    // Both vectors get the full length even in mono, so the right pointer can be passed to the
    // meter in each case.
    std::vector<float> left, right;
    int channels = 2;
    int size() const { return (int) left.size(); }
};

enum class Kind
{
    sine,          // steady sine at `freq`, both channels (or mono)
    sineLeftOnly,  // steady sine on the left channel, silent right
    noise,         // white noise, independent channels
    steps,         // noise whose level jumps every 1.3 s (not aligned to 100 ms blocks)
    sweep,         // logarithmic sine sweep 20 Hz .. 20 kHz
    tremolo,       // sine with a deep 3 Hz amplitude modulation
    gapped         // bursts of a sine with digital silence between them
};

struct ReferenceCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Kind kind;
    // Read by the two steady sines, the tremolo and the bursts; noise, steps and sweep ignore it,
    // hence the 0.0 in their rows.
    double freq;
    // Peak level relative to full scale, ignored by `steps`, which brings its own list of levels.
    double levelDb;
    int channels;
};

// Builds n = fs * seconds samples from the time t = i / fs, so a case has the same shape at every
// rate. In mono the right channel is still computed, but the reference never reads it.
Signal makeSignal (const ReferenceCase& c, double fs, double seconds)
{
    Signal s;
    s.channels = c.channels;
    const int n = (int) (fs * seconds);
    s.left.assign ((size_t) n, 0.0f);
    s.right.assign ((size_t) n, 0.0f);

    // The fixed seed makes each run draw the same sequence, so a failure can be repeated.
    std::mt19937 rng (1234u);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    const double g = dbToGain (c.levelDb);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        double l = 0.0, r = 0.0;

        switch (c.kind)
        {
            case Kind::sine:
                l = r = g * std::sin (twoPi * c.freq * t);
                break;
            case Kind::sineLeftOnly:
                l = g * std::sin (twoPi * c.freq * t);
                break;
            case Kind::noise:
                l = g * uni (rng);
                r = g * uni (rng);
                break;
            case Kind::steps:
            {
                static const double levels[] = { -40.0, -8.0, -25.0, -3.0, -50.0 };
                // Each level lasts 1.3 s, so five of them fill the 6.5 s test signal exactly once.
                // At t = 2.7 s, 2.7 / 1.3 = 2.07 picks index 2, which is -25 dB.
                const double lg = dbToGain (levels[(int) (t / 1.3) % 5]);
                l = lg * uni (rng);
                r = lg * uni (rng);
                break;
            }
            case Kind::sweep:
            {
                const double f0 = 20.0, f1 = 20000.0, span = seconds;
                const double k = std::log (f1 / f0);
                // The integral of an exponentially rising frequency. With k = ln 1000 = 6.91 the
                // sweep starts at 20 Hz, passes about 632 Hz halfway and reaches 20 kHz at the
                // end, still under half the lowest tested rate of 44.1 kHz.
                const double phase = twoPi * f0 * span / k * (std::exp (t / span * k) - 1.0);
                l = g * std::sin (phase);
                r = g * std::sin (phase + 0.5);
                break;
            }
            case Kind::tremolo:
            {
                // Runs between 0 and 1, so the tone fades out completely three times a second.
                const double am = 0.5 + 0.5 * std::sin (twoPi * 3.0 * t);
                l = r = g * am * std::sin (twoPi * c.freq * t);
                break;
            }
            case Kind::gapped:
            {
                // On for 0.7 s and off for 1.3 s. The gap outlasts the 400 ms momentary window, so
                // that window also gets to hold nothing but silence.
                const bool on = std::fmod (t, 2.0) < 0.7;
                l = r = on ? g * std::sin (twoPi * c.freq * t) : 0.0;
                break;
            }
        }

        s.left[(size_t) i] = (float) l;
        s.right[(size_t) i] = (float) r;
    }
    return s;
}

struct Ebur128Deleter
{
    // ebur128_destroy wants the address of the state pointer and sets it to null; the by-value
    // parameter supplies that address without touching the unique_ptr.
    void operator() (ebur128_state* st) const { ebur128_destroy (&st); }
};
using Ebur128Ptr = std::unique_ptr<ebur128_state, Ebur128Deleter>;

// libebur128 reports -inf for pure silence and the meter stops at -70, which is below anything
// a real signal reads, so both are compared only above the meter's floor.
void expectSameLoudness (double reference, float measured, const std::string& what)
{
    // The limit sits just above -100.69, the loudness of a mean power of 1e-10, which is where
    // toLufs switches to -70. A plain tolerance would fail there, as the two sides differ by 30 dB
    // or more.
    if (reference < -100.0)
        EXPECT_EQ (measured, -70.0f) << what;
    else
        EXPECT_NEAR (measured, reference, 0.1) << what << " reference " << reference;
}

// ---------------------------------------------------------------------------------------------
// Agreement with libebur128's BS.1770 measurement at block ends, once each window is full
// (libebur128 counts the missing part of a window as silence, the meter averages what it has).

class LoudnessReference : public ::testing::TestWithParam<std::tuple<ReferenceCase, double>>
{
};

// Feeds both meters block by block and compares them only at block ends, because the meter
// publishes new readings only there.
TEST_P (LoudnessReference, MomentaryAndShortTermAgreeWithEbur128)
{
    const auto& c = std::get<0> (GetParam());
    const double fs = std::get<1> (GetParam());
    const Signal s = makeSignal (c, fs, 6.5);

    vh::LoudnessMeter meter;
    meter.prepare (fs);
    // The loop below relies on this: libebur128's windows of 400 ms and 3 s must be exactly 4 and
    // 30 of the meter's blocks.
    ASSERT_EQ (meter.blockSize, (int) (fs / 10));

    // The short-term mode includes the momentary one, so one state answers both queries.
    Ebur128Ptr ref (ebur128_init ((unsigned) c.channels, (unsigned long) fs, EBUR128_MODE_S));
    ASSERT_NE (ref, nullptr);
    if (c.channels == 1)
    {
        // Dual mono makes libebur128 count the single channel twice, as the meter does for one
        // channel. Without it each mono case would be about 3 dB apart.
        ASSERT_EQ (ebur128_set_channel (ref.get(), 0, EBUR128_DUAL_MONO), EBUR128_SUCCESS);
    }

    std::vector<float> interleaved ((size_t) meter.blockSize * 2);
    const int blocks = s.size() / meter.blockSize;
    int compared = 0;

    for (int b = 0; b < blocks; ++b)
    {
        const int start = b * meter.blockSize;

        // The meter gets each block in uneven pieces; the reference gets it whole.
        for (int done = 0; done < meter.blockSize;)
        {
            // Pieces alternate between 313 and 410 samples, and the last is cut so that none
            // crosses the block end. A 4800-sample block ends with a piece of 149. The readings
            // must not depend on how the audio is cut up.
            const int piece = std::min (313 + 97 * (done % 3), meter.blockSize - done);
            meter.process (s.left.data() + start + done, s.right.data() + start + done, c.channels, piece);
            done += piece;
        }

        for (int i = 0; i < meter.blockSize; ++i)
        {
            // Stepping by the channel count packs mono samples tightly; only the first half of the
            // buffer is used then.
            interleaved[(size_t) (i * c.channels)] = s.left[(size_t) (start + i)];
            if (c.channels == 2)
                interleaved[(size_t) (i * 2 + 1)] = s.right[(size_t) (start + i)];
        }
        ASSERT_EQ (ebur128_add_frames_float (ref.get(), interleaved.data(), (size_t) meter.blockSize),
                   EBUR128_SUCCESS);

        const std::string at = std::string (c.name) + " block " + std::to_string (b + 1);
        double m = 0.0, st = 0.0;
        if (b + 1 >= 4)
        {
            ASSERT_EQ (ebur128_loudness_momentary (ref.get(), &m), EBUR128_SUCCESS);
            expectSameLoudness (m, meter.momentaryLufs.load(), at + " momentary");
            ++compared;
        }
        if (b + 1 >= 30)
        {
            ASSERT_EQ (ebur128_loudness_shortterm (ref.get(), &st), EBUR128_SUCCESS);
            expectSameLoudness (st, meter.shortTermLufs.load(), at + " short-term");
            ++compared;
        }
    }
    // Guards against a loop that compares too little. 65 blocks give 62 momentary checks (blocks 4
    // to 65) and 36 short-term ones (30 to 65), 98 in all.
    EXPECT_GT (compared, 90);
}

const ReferenceCase referenceCases[] = {
    { "sine997Stereo",    Kind::sine,         997.0,  -20.0, 2 },
    { "sine997Mono",      Kind::sine,         997.0,  -14.0, 1 },
    { "sine60Stereo",     Kind::sine,          60.0,   -6.0, 2 },
    { "sine25Mono",       Kind::sine,          25.0,   -3.0, 1 },
    { "sine6kStereo",     Kind::sine,        6000.0,  -18.0, 2 },
    { "sine15kMono",      Kind::sine,       15000.0,  -10.0, 1 },
    { "sineLeftOnly",     Kind::sineLeftOnly, 440.0,    0.0, 2 },
    { "noiseStereo",      Kind::noise,          0.0,  -12.0, 2 },
    { "noiseMonoQuiet",   Kind::noise,          0.0,  -60.0, 1 },
    { "levelSteps",       Kind::steps,          0.0,    0.0, 2 },
    { "logSweep",         Kind::sweep,          0.0,   -9.0, 2 },
    { "tremolo",          Kind::tremolo,      220.0,   -6.0, 2 },
    { "burstsAndSilence", Kind::gapped,      1500.0,  -15.0, 2 },
};

// Thirteen signals at three rates make 39 tests; the rate is appended to the name to keep the
// names unique.
INSTANTIATE_TEST_SUITE_P (
    Rates, LoudnessReference,
    ::testing::Combine (::testing::ValuesIn (referenceCases), ::testing::Values (44100.0, 48000.0, 96000.0)),
    [] (const auto& info)
    {
        return std::string (std::get<0> (info.param).name) + "_"
             + std::to_string ((int) std::get<1> (info.param));
    });

// ---------------------------------------------------------------------------------------------
// The meter's own rules.

void feedSine (vh::LoudnessMeter& m, double fs, double freq, double gain, int channels, int n, int offset = 0)
{
    // `offset` is the index of the first sample in the whole signal, so a sine split over several
    // calls keeps its phase.
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) (gain * std::sin (twoPi * freq * (offset + i) / fs));
    m.process (l.data(), r.data(), channels, n);
}

// A block is a tenth of the rate, rounded down and at least one sample: 19 Hz gives 1.9, so 1, and
// 1 Hz gives 0.1, raised to 1. The test tone is derived from m.sampleRate because c.fs may be
// zero, negative, NaN or infinite.
TEST (LoudnessMeter, BlockSizeFollowsTheRate)
{
    struct Case { double fs; int block; };
    const Case cases[] = {
        { 48000.0, 4800 }, { 44100.0, 4410 }, { 96000.0, 9600 }, { 22050.0, 2205 },
        { 20.0, 2 }, { 19.0, 1 }, { 10.0, 1 }, { 1.0, 1 },
        // Rates that are no rate at all fall back to 48 kHz rather than poisoning the filters.
        { 0.0, 4800 }, { -44100.0, 4800 }, { std::numeric_limits<double>::quiet_NaN(), 4800 },
        { std::numeric_limits<double>::infinity(), 4800 },
    };

    for (const auto& c : cases)
    {
        vh::LoudnessMeter m;
        m.prepare (c.fs);
        EXPECT_EQ (m.blockSize, c.block) << c.fs;
        EXPECT_EQ (m.momentaryLufs.load(), -70.0f);
        EXPECT_EQ (m.shortTermLufs.load(), -70.0f);

        // Whatever the rate, a signal yields finite readings.
        feedSine (m, m.sampleRate, m.sampleRate * 0.1237, 0.5, 2, m.blockSize * 5);
        EXPECT_TRUE (std::isfinite (m.momentaryLufs.load())) << c.fs;
    }
}

TEST (LoudnessMeter, FullScale997HzSine)
{
    // One side of a stereo pair reads -3 LUFS; the same sine as a mono signal counts twice.
    struct Case { int channels; bool leftOnly; float expected; };
    const Case cases[] = { { 2, true, -3.01f }, { 1, false, 0.0f }, { 2, false, 0.0f } };

    for (const auto& c : cases)
    {
        vh::LoudnessMeter m;
        m.prepare (48000.0);
        // Exactly four blocks, enough to fill the momentary window. A full-scale sine has a mean
        // power of 0.5, or -3.01 dB, and counting it twice adds 3.01 dB, which gives the expected
        // 0.
        const int n = 4 * 4800;
        std::vector<float> l ((size_t) n), r ((size_t) n, 0.0f);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = (float) std::sin (twoPi * 997.0 * i / 48000.0);
        if (! c.leftOnly)
            r = l;
        m.process (l.data(), r.data(), c.channels, n);
        EXPECT_NEAR (m.momentaryLufs.load(), c.expected, 0.05) << c.channels << c.leftOnly;
    }
}

TEST (LoudnessMeter, ReadingsChangeOnlyAtBlockEnds)
{
    vh::LoudnessMeter m;
    m.prepare (48000.0);

    // One sample short of a block: nothing may be published or stored yet.
    feedSine (m, 48000.0, 997.0, 0.25, 2, 4799);
    EXPECT_EQ (m.momentaryLufs.load(), -70.0f);
    EXPECT_EQ (m.historyCount, 0);

    // After exactly one block, both windows hold that one block.
    feedSine (m, 48000.0, 997.0, 0.25, 2, 1, 4799);
    EXPECT_EQ (m.historyCount, 1);
    EXPECT_GT (m.momentaryLufs.load(), -20.0f);
    EXPECT_EQ (m.momentaryLufs.load(), m.shortTermLufs.load());
    EXPECT_EQ (m.momentaryLufs.load(), vh::LoudnessMeter::toLufs (m.history[0]));
}

TEST (LoudnessMeter, ShortTermDropsTheOldestBlockAfterThirty)
{
    const double fs = 48000.0;
    vh::LoudnessMeter m;
    m.prepare (fs);

    // One loud block, then quiet ones (-40 dBFS). The level falls over the last 20 ms of the loud
    // block so that no filter transient spills into the quiet ones.
    const int n = 31 * 4800;
    // 31 blocks, one more than the short-term window holds.
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Stays 1 up to sample 3840 and reaches 0 at sample 4800. At sample 4320 it is 0.5, which
        // the raised cosine turns into a gain of 0.505.
        const double fade = juce::jlimit (0.0, 1.0, (4800.0 - i) / 960.0);
        const double gain = 0.01 + 0.99 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fade));
        x[(size_t) i] = (float) (gain * std::sin (twoPi * 997.0 * i / fs));
    }

    m.process (x.data(), x.data(), 2, 30 * 4800);
    EXPECT_EQ (m.historyCount, 30);
    // The loud block is still one of the thirty averaged, which lifts the short-term reading far
    // above the momentary one, whose four blocks are all quiet.
    EXPECT_GT (m.shortTermLufs.load() - m.momentaryLufs.load(), 10.0f);

    // The 31st block replaces the loud one, so the count stays at 30 and both windows now hold
    // only the quiet tone.
    m.process (x.data() + 30 * 4800, x.data() + 30 * 4800, 2, 4800);
    EXPECT_EQ (m.historyCount, 30);
    EXPECT_NEAR (m.shortTermLufs.load(), m.momentaryLufs.load(), 0.02);
    EXPECT_NEAR (m.shortTermLufs.load(), -40.0, 0.1);
}

TEST (LoudnessMeter, SilenceAndDegenerateCallsReadTheFloor)
{
    vh::LoudnessMeter m;
    m.prepare (44100.0);
    std::vector<float> zeros (44100, 0.0f);

    m.process (zeros.data(), zeros.data(), 2, (int) zeros.size());
    EXPECT_EQ (m.momentaryLufs.load(), -70.0f);
    EXPECT_EQ (m.shortTermLufs.load(), -70.0f);
    EXPECT_EQ (m.historyCount, 10);

    // No channel counts as silence; null pointers, a missing right channel and empty calls are safe.
    m.process (nullptr, nullptr, 2, 4410);
    m.process (zeros.data(), nullptr, 2, 4410);
    m.process (zeros.data(), zeros.data(), 0, 4410);
    m.process (zeros.data(), zeros.data(), 2, 0);
    m.process (zeros.data(), zeros.data(), 2, -5);
    // Ten blocks from the first call and one from each of the three 4410-sample calls, which
    // advance time as silence. The lengths 0 and -5 add nothing.
    EXPECT_EQ (m.historyCount, 13);
    EXPECT_EQ (m.shortTermLufs.load(), -70.0f);

    // A mean power at 1e-10 is still the floor.
    EXPECT_EQ (vh::LoudnessMeter::toLufs (1.0e-10), -70.0f);
    EXPECT_EQ (vh::LoudnessMeter::toLufs (0.0), -70.0f);
    EXPECT_NEAR (vh::LoudnessMeter::toLufs (1.0), -0.691f, 1e-6);
    // The floor is a switch and not a clamp: just above 1e-10 the formula applies again, -0.691 +
    // 10 * log10 (1.1e-10) = -100.28, well below -70.
    EXPECT_NEAR (vh::LoudnessMeter::toLufs (1.1e-10), -100.2771, 1e-3);
}

TEST (LoudnessMeter, NonFiniteSamplesDoNotKillTheMeter)
{
    const double fs = 48000.0;
    const int n = 4800 * 8;
    std::vector<float> clean ((size_t) n), dirty;
    for (int i = 0; i < n; ++i)
        clean[(size_t) i] = (float) (0.3 * std::sin (twoPi * 500.0 * i / fs));
    dirty = clean;

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int k = 0; k < 3; ++k)
    {
        dirty[(size_t) (100 + 1000 * k)] = bad[k];
        // Zeros stand where the other signal has NaN or infinity, so the exact equality below
        // proves that the meter treats such samples as silence. All three lie in the first block,
        // which the short-term window still covers.
        clean[(size_t) (100 + 1000 * k)] = 0.0f;
    }

    vh::LoudnessMeter a, b;
    a.prepare (fs);
    b.prepare (fs);
    a.process (dirty.data(), dirty.data(), 2, n);
    b.process (clean.data(), clean.data(), 2, n);

    EXPECT_TRUE (std::isfinite (a.shortTermLufs.load()));
    EXPECT_GT (a.momentaryLufs.load(), -20.0f);
    EXPECT_EQ (a.momentaryLufs.load(), b.momentaryLufs.load());
    EXPECT_EQ (a.shortTermLufs.load(), b.shortTermLufs.load());
}

TEST (LoudnessMeter, ResetStartsAgainFromSilence)
{
    const double fs = 44100.0;
    vh::LoudnessMeter used, fresh;
    used.prepare (fs);
    fresh.prepare (fs);

    // The extra 777 samples leave a block partly filled, so reset has a running sum and filter
    // state to clear as well as the history.
    feedSine (used, fs, 80.0, 0.9, 2, 4410 * 12 + 777);
    ASSERT_GT (used.shortTermLufs.load(), -10.0f);

    used.reset();
    EXPECT_EQ (used.momentaryLufs.load(), -70.0f);
    EXPECT_EQ (used.shortTermLufs.load(), -70.0f);
    EXPECT_EQ (used.historyCount, 0);
    EXPECT_EQ (used.historyWrite, 0);
    EXPECT_EQ (used.blockCount, 0);
    // Reset keeps what prepare derived from the rate, the block size and filter coefficients, so
    // no new prepare is needed.
    EXPECT_EQ (used.blockSize, 4410);
    EXPECT_EQ (used.shelfB0, fresh.shelfB0);
    EXPECT_EQ (used.highPassA2, fresh.highPassA2);

    // Exactly as a meter that never heard the first signal.
    feedSine (used, fs, 997.0, 0.1, 1, 4410 * 5);
    feedSine (fresh, fs, 997.0, 0.1, 1, 4410 * 5);
    EXPECT_EQ (used.momentaryLufs.load(), fresh.momentaryLufs.load());
    EXPECT_EQ (used.shortTermLufs.load(), fresh.shortTermLufs.load());
}

// ---------------------------------------------------------------------------------------------
// Curves of 32-sample frames.

void stageNoise (vh::LoudnessCurve& c, int samples, int channels, size_t frames)
{
    // Stages repeatable noise and rewinds the position but leaves the meter alone, so callers
    // prepare it themselves.
    c.audio.setSize (channels, samples);
    std::mt19937 rng (99u);
    std::uniform_real_distribution<float> uni (-0.5f, 0.5f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            c.audio.setSample (ch, i, uni (rng));
    c.totalSamples = samples;
    c.position = 0;
    c.numChannels = channels;
    // 123 is a value no measurement gives here, so a frame that still holds it was never written.
    c.loudness1s.assign (frames, 123.0f);
    c.loudness3s.assign (frames, 123.0f);
    ++c.generation;
}

TEST (LoudnessCurve, FramesAreWrittenEvery32SamplesAndAtTheEnd)
{
    // A 100 Hz rate makes 10-sample blocks, so every frame sees a different history.
    vh::LoudnessCurve curve;
    curve.meter.prepare (100.0);
    stageNoise (curve, 100, 2, 5);
    const auto generation = curve.generation;

    // The step is larger than the audio and must stop at its end.
    measureLoudnessCurve (curve, 1000);
    EXPECT_EQ (curve.position, 100);
    EXPECT_EQ (curve.generation, generation);

    // The last frame is a partial one of four samples. At these points 3, 6, 9 and 10 blocks are
    // complete.
    const int ends[] = { 32, 64, 96, 100 };
    for (int f = 0; f < 4; ++f)
    {
        // A fresh meter fed the audio from the start up to the frame's end gives the value that
        // frame must hold.
        vh::LoudnessMeter check;
        check.prepare (100.0);
        check.process (curve.audio.getReadPointer (0), curve.audio.getReadPointer (1), 2, ends[f]);
        EXPECT_EQ (curve.loudness1s[(size_t) f], check.windowLufs (10)) << f;
        EXPECT_EQ (curve.loudness3s[(size_t) f], check.windowLufs (30)) << f;
        EXPECT_GT (curve.loudness1s[(size_t) f], -70.0f) << f;
    }
    EXPECT_EQ (curve.loudness1s[4], 123.0f);   // no frame 4: never written

    // Nothing is left to measure.
    measureLoudnessCurve (curve, 1000);
    EXPECT_EQ (curve.position, 100);
}

TEST (LoudnessCurve, SmallStepsGiveTheSameCurveAsOneCall)
{
    vh::LoudnessCurve whole, pieces;
    whole.meter.prepare (48000.0);
    pieces.meter.prepare (48000.0);
    const int samples = 48000 * 4 + 45;
    // Rounds up so that the partial last frame gets a slot: 192045 samples need 6002 frames.
    const size_t frames = (size_t) (samples + 31) / 32;
    stageNoise (whole, samples, 2, frames);
    stageNoise (pieces, samples, 2, frames);

    measureLoudnessCurve (whole, samples);
    // Lengths around 32 make calls stop inside frames and on either side of their ends, so a frame
    // may be finished by a later call.
    for (int step : { 1, 7, 31, 32, 33, 500, 4800, 100000 })
        measureLoudnessCurve (pieces, step);
    while (pieces.position < samples)
        measureLoudnessCurve (pieces, 4321);

    EXPECT_EQ (whole.loudness1s, pieces.loudness1s);
    EXPECT_EQ (whole.loudness3s, pieces.loudness3s);

    // Before the first 100 ms block both curves sit on the floor; later the 1-s curve settles at
    // the noise's steady loudness, as does the 3-s curve once 3 s are in.
    EXPECT_EQ (whole.loudness1s[0], -70.0f);
    // Frame 148 ends at sample 4768, just before the first block is complete at 4800; frame 149 is
    // the first that can leave the floor.
    EXPECT_EQ (whole.loudness3s[148], -70.0f);
    EXPECT_NEAR (whole.loudness1s[frames - 1], whole.loudness3s[frames - 1], 0.2);
    EXPECT_EQ (whole.loudness1s[frames - 1], whole.meter.windowLufs (10));
}

TEST (LoudnessCurve, MonoSilenceAndBadStagingAreSafe)
{
    struct Case { const char* name; int bufferChannels; int numChannels; int bufferSamples; int total; bool silent; };
    const Case cases[] = {
        { "silence",            2, 2, 9600, 9600, true },
        { "monoStaging",        1, 1, 9600, 9600, false },
        { "claimsTwoHasOne",    1, 2, 9600, 9600, false },
        { "totalBeyondBuffer",  2, 2, 4800, 9600, false },
        { "noChannels",         0, 2, 0,    9600, true },
    };

    for (const auto& c : cases)
    {
        vh::LoudnessCurve curve;
        curve.meter.prepare (48000.0);
        if (c.bufferChannels > 0)
            stageNoise (curve, c.bufferSamples, c.bufferChannels, 400);
        else
        {
            // With no buffer to fill, only the frame markers are set and the audio stays empty.
            curve.loudness1s.assign (400, 123.0f);
            curve.loudness3s.assign (400, 123.0f);
        }
        if (c.silent)
            curve.audio.clear();
        // Set after staging on purpose, so that the claimed channels and length can disagree with
        // the buffer.
        curve.numChannels = c.numChannels;
        curve.totalSamples = c.total;

        measureLoudnessCurve (curve, 1 << 20);
        const int measured = std::min (c.bufferSamples, c.total);
        EXPECT_EQ (curve.position, measured) << c.name;

        // 9600 samples end in frame 299 and 4800 in frame 149. The zero case is split off because
        // -1 cast to size_t would give a huge index.
        const size_t lastFrame = measured > 0 ? (size_t) (measured - 1) / 32 : 0;
        if (measured > 0)
        {
            if (c.silent)
                EXPECT_EQ (curve.loudness3s[lastFrame], -70.0f) << c.name;
            else
                EXPECT_GT (curve.loudness3s[lastFrame], -20.0f) << c.name;
        }
        // The frame after the last one must be untouched, which shows that measuring stops at the
        // shorter of buffer and claimed total.
        EXPECT_EQ (curve.loudness1s[lastFrame + 1], 123.0f) << c.name;
    }
}

} // namespace
