/*
 * Tests the gated loudness meter in three ways: against published filter coefficients and the core
 * meter, against readings that can be worked out by hand, and against libebur128 on longer
 * signals. The meter is fed in pieces of any length, gathers them into blocks of 100 ms and
 * publishes its readings through atomics, which the tests load after each call. Some tests also
 * look into its histograms and bin mapping. The reference signals come from seeded generators and
 * a chord fixture, so the noise sections are the same on each run with the same standard library.
 */
#include "modules/bass/GatedLoudnessMeter.h"

#include "core/KWeighting.h"
#include "core/LoudnessMeter.h"
#include "tests/unit/MusicFixtures.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr double twoPi = 6.283185307179586;

// ebur128_destroy wants the address of the pointer and sets that pointer to null; here it is the
// deleter's own parameter, so the unique_ptr is left untouched.
struct Ebur128Deleter
{
    void operator() (ebur128_state* st) const { ebur128_destroy (&st); }
};
using Ebur128Ptr = std::unique_ptr<ebur128_state, Ebur128Deleter>;

// Both channels must have the same length, since size() looks at the left one only.
struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

TEST (GatedLoudnessMeter, KWeightingIsTheStandardsAndTheCoresOwn)
{
    // ITU-R BS.1770-4, Table 1 and Table 2 (48 kHz).
    vh::GatedLoudnessMeter m;
    m.prepare (48000.0);
    EXPECT_NEAR (m.shelfB0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (m.shelfB1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (m.shelfB2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (m.shelfA1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (m.shelfA2, 0.73248077421585, 1e-12);
    EXPECT_NEAR (m.highPassA1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (m.highPassA2, 0.99007225036621, 1e-12);

    // One design for both meters, at every rate.
    for (double fs : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        vh::LoudnessMeter core;
        core.prepare (fs);
        // The same meter is prepared again for each rate, so prepare has to replace the whole
        // design. The comparisons are exact because both meters should take their numbers from one
        // calculation.
        m.prepare (fs);
        const auto k = vh::designKWeighting (fs);
        EXPECT_EQ (m.shelfB0, core.shelfB0);
        EXPECT_EQ (m.shelfB1, core.shelfB1);
        EXPECT_EQ (m.shelfB2, core.shelfB2);
        EXPECT_EQ (m.shelfA1, core.shelfA1);
        EXPECT_EQ (m.shelfA2, core.shelfA2);
        EXPECT_EQ (m.highPassA1, core.highPassA1);
        EXPECT_EQ (m.highPassA2, core.highPassA2);
        EXPECT_EQ (k.highPassB1, core.highPassB1);
        // A block is 100 ms: 2205 samples at 22.05 kHz and 4800 at 48 kHz.
        EXPECT_EQ (m.blockLength, (int) std::lround (fs / 10.0));
    }
}

TEST (GatedLoudnessMeter, ReadingsAppearAtTheFourthBlockAndSilenceIsTheFloor)
{
    vh::GatedLoudnessMeter m;
    m.prepare (48000.0);
    std::vector<float> tone (4800);
    // Each call delivers exactly one block. The momentary window is 400 ms, so three blocks are
    // not enough and the readings keep their initial -70.
    for (int block = 1; block <= 3; ++block)
    {
        for (int i = 0; i < 4800; ++i)
            tone[(size_t) i] = (float) (0.5 * std::sin (twoPi * 997.0 * ((block - 1) * 4800 + i) / 48000.0));
        m.process (tone.data(), tone.data(), 2, 4800);
        EXPECT_EQ (m.momentary.load(), -70.0f) << block;
        EXPECT_EQ (m.shortTerm.load(), -70.0f) << block;
        EXPECT_EQ (m.integrated.load(), -70.0f) << block;
    }
    m.process (tone.data(), tone.data(), 2, 4800);
    // A sine of 0.5 is 14 dB above the calibration sine of 0.1, which reads -20, so about -6 LUFS
    // is expected. The wide limit of -10 leaves room for the phase jump from sending the third
    // block twice.
    EXPECT_GT (m.momentary.load(), -10.0f);
    EXPECT_GT (m.shortTerm.load(), -10.0f);
    EXPECT_GT (m.integrated.load(), -10.0f);

    // Silence: -80 once measured, never -70, and it enters no histogram.
    vh::GatedLoudnessMeter quiet;
    // This meter is used without prepare, as are several below, so the tests count on a new meter
    // being ready for 48 kHz with blocks of 4800 samples.
    std::vector<float> zeros (4800, 0.0f);
    for (int block = 1; block <= 45; ++block)
    {
        quiet.process (zeros.data(), zeros.data(), 2, 4800);
        EXPECT_EQ (quiet.momentary.load(), block < 4 ? -70.0f : -80.0f) << block;
    }
    // Silence at -80 is under the absolute gate of -70. Were it counted, it would pull down the
    // integrated loudness, which therefore stays at its initial value below.
    for (int b = 0; b < vh::GatedLoudnessMeter::bins; ++b)
    {
        ASSERT_EQ (quiet.momentaryCounts[b], 0);
        ASSERT_EQ (quiet.shortTermCounts[b], 0);
    }
    EXPECT_EQ (quiet.integrated.load(), -70.0f);

    // The range needs 11 short-term values: 30 blocks, then ten more (4.0 s).
    vh::GatedLoudnessMeter ranged;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    std::vector<float> l (4800), r (4800);
    for (int block = 1; block <= 45; ++block)
    {
        // Three loud blocks and four that are 20 dB lower, repeated. A window of 30 blocks holds
        // four whole cycles and two extra blocks, hence 12 to 14 loud ones, so the short-term
        // loudness moves by up to about 0.7 LU. A steady signal could leave the range at 0 even
        // with enough values.
        const float g = block % 7 < 3 ? 0.5f : 0.05f;
        for (int i = 0; i < 4800; ++i)
        {
            l[(size_t) i] = g * uni (rng);
            r[(size_t) i] = g * uni (rng);
        }
        ranged.process (l.data(), r.data(), 2, 4800);
        if (block < 40)
        {
            EXPECT_EQ (ranged.range.load(), 0.0f) << block;
        }
        else
        {
            EXPECT_GT (ranged.range.load(), 0.0f) << block;
        }
    }

    // Bins: values at or above +20 LUFS land in the last bin, just above -70 in bin 100.
    EXPECT_EQ (vh::GatedLoudnessMeter::binOf (25.0), 999);
    // Bins are 0.1 LU wide and start at -80: (-69.95 + 80) * 10 = 100.5 falls in bin 100. Values
    // beyond either end are held at bin 0 or 999 and do not index outside the histogram.
    EXPECT_EQ (vh::GatedLoudnessMeter::binOf (-69.95), 100);
    EXPECT_EQ (vh::GatedLoudnessMeter::binOf (-200.0), 0);
}

TEST (GatedLoudnessMeter, CalibrationSineReadsMinusTwentyOnTwoChannelsAndOne)
{
    // A 997 Hz sine with -20 dBFS peaks reads -20.00 LUFS; a single channel counts twice.
    const int n = 48000 * 4;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.1 * std::sin (twoPi * 997.0 * i / 48000.0));
    // Each channel has a mean square of 0.1 * 0.1 / 2 = 0.005, and two of them sum to 0.01, which
    // is -20 dB; the K-weighting gain near 1 kHz cancels the constant offset of the loudness
    // formula. Counted once, the single channel would read about 3 dB less.
    for (int channels : { 2, 1 })
    {
        vh::GatedLoudnessMeter m;
        m.process (x.data(), x.data(), channels, n);
        EXPECT_NEAR (m.momentary.load(), -20.0, 0.005) << channels;
        EXPECT_NEAR (m.shortTerm.load(), -20.0, 0.005) << channels;
        EXPECT_NEAR (m.integrated.load(), -20.0, 0.005) << channels;
    }
}

// ---------------------------------------------------------------------------------------------
// Against libebur128.

enum class Kind
{
    noise,      // steady stereo noise
    loudQuiet,  // 8 s of noise, then 12 s of noise 20 LU quieter
    steps,      // 10-s steps at -20, -26 and -32 LUFS
    chords      // the chord track (drums, chords and bass), different on the two sides
};

// compareRange decides whether the loudness range is held against the reference as well; the other
// readings are compared for each case.
struct ReferenceCase
{
    const char* name;
    Kind kind;
    bool compareRange;
};

// White noise with its loudness put at `lufs` through libebur128's own reading of unit noise.
double noiseGainFor (double lufs)
{
    // Measured once, on the first call, and kept for later ones. The 5 s of noise are interleaved,
    // so the number of frames is half the number of floats.
    static const double unitLufs = []
    {
        Ebur128Ptr st (ebur128_init (2, 48000, EBUR128_MODE_I));
        std::mt19937 rng (77);
        std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
        std::vector<float> frames (48000 * 2 * 5);
        for (auto& v : frames)
            v = uni (rng);
        ebur128_add_frames_float (st.get(), frames.data(), frames.size() / 2);
        double out = 0.0;
        ebur128_loudness_global (st.get(), &out);
        return out;
    }();
    // Loudness moves dB for dB with gain: a target 20 LU under the unit noise gives a factor of
    // 0.1.
    return std::pow (10.0, (lufs - unitLufs) / 20.0);
}

Stereo makeSignal (Kind kind)
{
    const double fs = 48000.0;
    Stereo s;
    std::mt19937 rng (21);
    std::uniform_real_distribution<float> uni (-1.0f, 1.0f);
    // Appends a section to both channels. The sections share one generator, so each continues the
    // random sequence and left and right get different samples.
    auto noise = [&] (double seconds, double lufs)
    {
        const double g = noiseGainFor (lufs);
        for (int i = 0; i < (int) (seconds * fs); ++i)
        {
            s.left.push_back ((float) (g * uni (rng)));
            s.right.push_back ((float) (g * uni (rng)));
        }
    };
    switch (kind)
    {
        case Kind::noise: noise (10.0, -18.0); break;
        case Kind::loudQuiet: noise (8.0, -12.0); noise (12.0, -32.0); break;
        case Kind::steps: noise (10.0, -20.0); noise (10.0, -26.0); noise (10.0, -32.0); break;
        case Kind::chords:
        {
            using vh::fixtures::Chord;
            const std::vector<Chord> chords { { 43, { 55, 58, 62 } }, { 48, { 60, 63, 67 } },
                                              { 50, { 62, 66, 69 } }, { 43, { 55, 58, 62 } } };
            s.left = vh::fixtures::chordTrack (chords, 112.0, 24.0, fs);
            s.right = vh::fixtures::chordTrack (chords, 112.0, 24.0, fs, false);
            // Mixes part of the left into the right, so the channels are related but not equal.
            // Both tracks are made with the same chords, tempo and length, which lets one index
            // serve both.
            for (size_t i = 0; i < s.right.size(); ++i)
                s.right[i] = 0.6f * s.right[i] + 0.3f * s.left[i];
            break;
        }
    }
    return s;
}

class GatedLoudnessReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P (GatedLoudnessReference, AgreesWithEbur128)
{
    const auto& c = GetParam();
    const Stereo s = makeSignal (c.kind);

    vh::GatedLoudnessMeter meter;
    meter.prepare (48000.0);
    Ebur128Ptr ref (ebur128_init (2, 48000, EBUR128_MODE_I | EBUR128_MODE_LRA));
    ASSERT_NE (ref, nullptr);

    std::vector<float> interleaved (4800 * 2);
    int compared = 0;
    // Goes through whole blocks of 100 ms; a remainder at the end would go to neither meter.
    for (int b = 0; (b + 1) * 4800 <= s.size(); ++b)
    {
        const int start = b * 4800;
        // The meter in uneven pieces, the reference whole.
        for (int done = 0; done < 4800;)
        {
            // Gives 331 samples, then ten pieces of 432 and a last one of 149. The minimum keeps a
            // piece from crossing the block's end, so both meters have heard the same samples when
            // they are compared.
            const int piece = std::min (331 + 101 * (done % 3), 4800 - done);
            meter.process (s.left.data() + start + done, s.right.data() + start + done, 2, piece);
            done += piece;
        }
        for (int i = 0; i < 4800; ++i)
        {
            interleaved[(size_t) (2 * i)] = s.left[(size_t) (start + i)];
            interleaved[(size_t) (2 * i + 1)] = s.right[(size_t) (start + i)];
        }
        ASSERT_EQ (ebur128_add_frames_float (ref.get(), interleaved.data(), 4800), EBUR128_SUCCESS);

        // From the 30th block on, 3 s have been heard and the short-term window is full; before
        // that the two meters may treat a partly filled window differently.
        if (b + 1 >= 30)
        {
            double m = 0.0, st = 0.0;
            ebur128_loudness_momentary (ref.get(), &m);
            ebur128_loudness_shortterm (ref.get(), &st);
            EXPECT_NEAR (meter.momentary.load(), m, 0.1) << c.name << " block " << b + 1;
            EXPECT_NEAR (meter.shortTerm.load(), st, 0.1) << c.name << " block " << b + 1;
            ++compared;
        }
    }
    // Guards against a signal too short to compare anything: the 10 s of steady noise have 100
    // blocks, of which 71 are compared.
    EXPECT_GT (compared, 50);

    double integrated = 0.0, range = 0.0;
    ASSERT_EQ (ebur128_loudness_global (ref.get(), &integrated), EBUR128_SUCCESS);
    // The tolerance equals the width of one histogram bin.
    EXPECT_NEAR (meter.integrated.load(), integrated, 0.1) << c.name;
    if (c.compareRange)
    {
        ASSERT_EQ (ebur128_loudness_range (ref.get(), &range), EBUR128_SUCCESS);
        EXPECT_NEAR (meter.range.load(), range, 0.5) << c.name;
    }
}

const ReferenceCase referenceCases[] = {
    { "steadyNoise", Kind::noise, false },
    { "loudThenQuieter", Kind::loudQuiet, false },
    { "stepsOf6Lu", Kind::steps, true },
    { "chordTrack", Kind::chords, true },
};

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Signals, GatedLoudnessReference, ::testing::ValuesIn (referenceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GatedLoudnessMeter, QuietSectionFallsUnderTheRelativeGate)
{
    // The quiet section is 20 LU down: gated out, so the integrated loudness stays near the loud part.
    const Stereo s = makeSignal (Kind::loudQuiet);
    vh::GatedLoudnessMeter m;
    // Loud and quiet parts go to the same meter in two calls, and the first reading has to be
    // taken in between. Together they average about -15.9 LUFS, which puts the relative gate, 10
    // LU lower, near -25.9; the quiet part at -32 is below it. Without that gate the second
    // reading would drop by nearly 4 LU.
    m.process (s.left.data(), s.right.data(), 2, 48000 * 8);
    const float loud = m.integrated.load();
    m.process (s.left.data() + 48000 * 8, s.right.data() + 48000 * 8, 2, s.size() - 48000 * 8);
    EXPECT_NEAR (loud, -12.0f, 0.2f);
    EXPECT_NEAR (m.integrated.load(), loud, 0.2f);
}

} // namespace
