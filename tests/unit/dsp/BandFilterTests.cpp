#include "dsp/BandFilter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

double db (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }

double powerOf (double n0, double n1, double n2, double d0, double d1, double d2, double W)
{
    const double nr = n0 - n2 * W * W, ni = n1 * W, dr = d0 - d2 * W * W, di = d1 * W;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

// The analogue response each band type stands for, written out independently of the designer: the
// frequency is limited as the designer limits it, the cuts are Butterworth cascades whose last
// section takes the user's Q, and the bilinear high cuts are read on the warped axis.
double analoguePower (int type, int slope, double freqHz, double gainDb, double q, double fs, double atHz)
{
    const bool high = type == 2 || type == 7 || type == 8;
    const double fc = freqHz < 5.0 ? 5.0 : std::min (freqHz, high ? 48000.0 : 0.995 * fs / 2);
    q = std::clamp (q, 0.025, 60.0);
    const double A = std::pow (10.0, gainDb / 40.0);
    double W = atHz / fc;
    switch (type)
    {
        case 0: return powerOf (1, A / q, 1, 1, 1 / (A * q), 1, W);
        case 1: return powerOf (A * A, std::pow (A, 1.5) / q, A, 1, std::sqrt (A) / q, A, W);
        case 2: return powerOf (A, std::pow (A, 1.5) / q, A * A, A, std::sqrt (A) / q, 1, W);
        case 7: return powerOf (A, std::pow (A, 1.5) / q, A * A, A, std::sqrt (A) / q, 1, W) / (A * A);
        case 8: return powerOf (A, std::pow (A, 1.5) / 0.42, A * A, A, std::sqrt (A) / 0.42, 1, W);
        case 5: return powerOf (1, 0, 1, 1, 1 / q, 1, W);
        case 6: return powerOf (0, 1 / q, 0, 1, 1 / q, 1, W);
        default: break;
    }
    const int n = vh::bandSlopeDbPerOct[slope] / 6;
    if (type == 4 && n >= 5)
        W = std::tan (pi * atHz / fs) / std::tan (0.5 * std::min (2 * pi * fc / fs, 0.995 * pi));
    double p = 1.0;
    if (n % 2 != 0)
        p *= type == 3 ? powerOf (0, 1, 0, 1, 1, 0, W) : powerOf (1, 0, 0, 1, 1, 0, W);
    for (int i = 1; i <= n / 2; ++i)
    {
        const double theta = n % 2 != 0 ? i * pi / n : (2 * i - 1) * pi / (2.0 * n);
        double qi = 1.0 / (2.0 * std::cos (theta));
        if (i == n / 2 && n > 1)
            qi *= q / 0.70710678;
        p *= type == 3 ? powerOf (0, 0, 1, 1, 1 / qi, 1, W) : powerOf (1, 0, 0, 1, 1 / qi, 1, W);
    }
    return p;
}

vh::BandDesign design (int type, int slope, double freqHz, double gainDb, double q, double fs)
{
    vh::BandDesign d;
    vh::designBandFilter (d, type, slope, freqHz, gainDb, q, fs);
    return d;
}

int slopesOf (int type) { return type == vh::BandType::lowCut || type == vh::BandType::highCut ? vh::numBandSlopes : 1; }

bool sameDesign (const vh::BandDesign& a, const vh::BandDesign& b)
{
    if (a.count != b.count || a.gain != b.gain)
        return false;
    for (int i = 0; i < a.count; ++i)
    {
        const auto &x = a.sections[i], &y = b.sections[i];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2 || x.firstOrder != y.firstOrder)
            return false;
    }
    return true;
}
} // namespace

// Every type and slope against its analogue prototype at 300 frequencies from 10 Hz to 0.49 fs, for
// band frequencies up to fs/50, where the matched design is accurate: within 0.25 dB up to fs/10 and
// 1 dB above (the matched section meets the prototype again at Nyquist), wherever the prototype is
// above -30 dB; where it is below, the design stays below -27 dB. Bilinear high cuts are exact on
// the warped axis.
TEST (BandFilter, FollowsTheAnaloguePrototypesForEveryTypeAndSlope)
{
    for (int type = 0; type < vh::numBandTypes; ++type)
        for (int slope = 0; slope < slopesOf (type); ++slope)
        {
            const bool bilinear = type == vh::BandType::highCut && slope >= 4;
            double worstLow = 0.0, worstHigh = 0.0, worstStop = -300.0, worstBilinear = 0.0;
            for (double fs : { 44100.0, 48000.0, 96000.0 })
                for (int k = 0; k < 8; ++k)
                {
                    const double fc = 20.0 * std::pow (fs / 50.0 / 20.0, k / 7.0);
                    for (double gainDb : { -18.0, -6.0, 6.0, 18.0 })
                        for (double q : { 0.5, 0.70710678, 2.0 })
                        {
                            const auto d = design (type, slope, fc, gainDb, q, fs);
                            for (int i = 0; i < 300; ++i)
                            {
                                const double f = 10.0 * std::pow (0.49 * fs / 10.0, i / 299.0);
                                const double want = db (analoguePower (type, slope, fc, gainDb, q, fs, f));
                                const double got = db (vh::designPowerAt (d, f, fs));
                                if (bilinear && want > -200.0)
                                    worstBilinear = std::max (worstBilinear, std::abs (got - want));
                                if (want < -30.0)
                                    worstStop = std::max (worstStop, got);
                                else if (f <= fs / 10.0)
                                    worstLow = std::max (worstLow, std::abs (got - want));
                                else
                                    worstHigh = std::max (worstHigh, std::abs (got - want));
                            }
                        }
                }
            SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope);
            EXPECT_LT (worstLow, 0.25);
            EXPECT_LT (worstHigh, 1.0);
            EXPECT_LT (worstStop, -27.0);
            if (bilinear)
            {
                EXPECT_LT (worstBilinear, 1e-6);
            }
        }
}

// The defining property of the matched design, over the whole frequency range (above Nyquist for the
// high types): the response equals the prototype's exactly at DC and, for the matched second-order
// designs that are not refitted, at the match frequency.
TEST (BandFilter, MatchesThePrototypeExactlyAtDcAndTheMatchFrequency)
{
    // matchLimit 0: no exact match point (first-order and bilinear sections, the notch's replaced
    // zeros, and the low cuts, whose double zero at DC leaves the numerator too little freedom to
    // meet the prototype at the match frequency).
    struct Case { int type; int slope; double matchLimit; };
    const Case cases[] = { { 0, 0, 0.9 }, { 1, 0, 0.75 }, { 2, 0, 0.6 }, { 7, 0, 0.6 }, { 8, 0, 0.6 },
                           { 6, 0, 0.9 }, { 4, 1, 0.9 },  { 4, 3, 0.9 }, { 3, 1, 0.0 }, { 3, 2, 0.0 },
                           { 3, 8, 0.0 }, { 4, 0, 0.0 },  { 4, 5, 0.0 }, { 5, 0, 0.0 } };
    const double fs = 48000.0;
    for (const auto& c : cases)
        for (double fc : { 40.0, 300.0, 1500.0, 3000.0, 7000.0, 12000.0, 20000.0, 30000.0, 44100.0 })
            for (double q : { 0.4, 1.0, 5.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << c.type << " slope " << c.slope << " fc " << fc << " q " << q);
                const auto d = design (c.type, c.slope, fc, 9.0, q, fs);
                const double dcWant = analoguePower (c.type, c.slope, fc, 9.0, q, fs, 0.0);
                EXPECT_NEAR (vh::designPowerAt (d, 0.0, fs), dcWant, 1e-9 * std::max (dcWant, 1.0));

                const bool high = c.type == 2 || c.type == 7 || c.type == 8;
                const double fUsed = std::min (fc, high ? 48000.0 : 0.995 * fs / 2);
                const double w0 = 2 * pi * fUsed / fs;
                const bool refitZone = (c.type <= 2 || c.type >= 7) ? w0 >= 0.2 * pi : (c.type == 4 && w0 >= 0.15 * pi);
                if (c.matchLimit == 0.0 || refitZone)
                    continue;
                const double fm = std::min (w0, c.matchLimit * pi) * fs / (2 * pi);
                EXPECT_NEAR (db (vh::designPowerAt (d, fm, fs)), db (analoguePower (c.type, c.slope, fc, 9.0, q, fs, fm)), 1e-7);
            }
}

TEST (BandFilter, LowBellsAndShelvesAreTheMatchedSectionAndHighOnesNeverWorse)
{
    const double fs = 48000.0;
    for (int type : { 0, 1, 2, 7, 8 })
        for (double fc : { 100.0, 2000.0, 4700.0, 4900.0, 8000.0, 15000.0, 21000.0 })
            for (double gainDb : { -12.0, 4.0, 15.0 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " fc " << fc << " gain " << gainDb);
                const double q = type == 8 ? 0.42 : 1.3;
                const double A = std::pow (10.0, gainDb / 40.0);
                vh::AnalogSection proto;
                double wmLimit = 0.6;
                if (type == 0) { proto = { 1, A / q, 1, 1, 1 / (A * q), 1 }; wmLimit = 0.9; }
                else if (type == 1) { proto = { A * A, std::pow (A, 1.5) / q, A, 1, std::sqrt (A) / q, A }; wmLimit = 0.75; }
                else proto = { A, std::pow (A, 1.5) / q, A * A, A, std::sqrt (A) / q, 1 };

                const double w0 = 2 * pi * fc / fs;
                vh::BandSection matched;
                vh::designSection (matched, proto, w0, std::min (w0, wmLimit * pi));
                vh::BandDesign matchedDesign;
                matchedDesign.sections[0] = matched;
                matchedDesign.count = 1;
                matchedDesign.gain = type == 7 ? 1.0 / A : 1.0;

                const auto d = design (type, 0, fc, gainDb, 1.3, fs);
                ASSERT_EQ (d.count, 1);
                if (w0 < 0.2 * pi)
                {
                    EXPECT_TRUE (sameDesign (d, matchedDesign));
                    continue;
                }
                // Worst error on the designer's own 48-point choice grid.
                const double rho = std::log (std::max ({ w0 / 16, 2 * pi * 5 / 48000, 0.0001 }));
                double worstChosen = 0.0, worstMatched = 0.0;
                for (int i = 0; i < 48; ++i)
                {
                    const double w = std::exp (rho + (std::log (0.99 * pi) - rho) * i / 47.0);
                    const double want = analoguePower (type, 0, fc, gainDb, 1.3, fs, w * fs / (2 * pi)) * (type == 7 ? A * A : 1.0);
                    if (want < 0.001)
                        continue;
                    const double gain2 = matchedDesign.gain * matchedDesign.gain;
                    worstChosen = std::max (worstChosen, std::abs (db (vh::designPowerAt (d, w * fs / (2 * pi), fs) / gain2 / want)));
                    worstMatched = std::max (worstMatched, std::abs (db (vh::designPowerAt (matchedDesign, w * fs / (2 * pi), fs) / gain2 / want)));
                }
                EXPECT_LE (worstChosen, worstMatched);
            }
}

TEST (BandFilter, SectionCountsAndOrdersFollowTheSlope)
{
    const int counts[] = { 1, 1, 2, 2, 3, 3, 4, 6, 8 };
    for (int type : { 3, 4 })
        for (int slope = 0; slope < vh::numBandSlopes; ++slope)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope);
            const auto d = design (type, slope, 1000.0, 0.0, 0.7, 48000.0);
            ASSERT_EQ (d.count, counts[slope]);
            EXPECT_EQ (d.gain, 1.0);
            const bool odd = (vh::bandSlopeDbPerOct[slope] / 6) % 2 != 0;
            for (int i = 0; i < d.count; ++i)
                EXPECT_EQ (d.sections[i].firstOrder, odd && i == 0);
        }
    // Slopes outside 0..8 are limited to the table.
    EXPECT_TRUE (sameDesign (design (3, -4, 1000.0, 0.0, 0.7, 48000.0), design (3, 0, 1000.0, 0.0, 0.7, 48000.0)));
    EXPECT_TRUE (sameDesign (design (4, 40, 1000.0, 0.0, 0.7, 48000.0), design (4, 8, 1000.0, 0.0, 0.7, 48000.0)));
    // Types other than the cuts ignore the slope; a 6 dB/oct cut ignores q.
    EXPECT_TRUE (sameDesign (design (0, 5, 1000.0, 3.0, 0.7, 48000.0), design (0, 0, 1000.0, 3.0, 0.7, 48000.0)));
    EXPECT_TRUE (sameDesign (design (3, 0, 1000.0, 0.0, 0.3, 48000.0), design (3, 0, 1000.0, 0.0, 9.0, 48000.0)));
    EXPECT_TRUE (sameDesign (design (4, 0, 1000.0, 0.0, 0.3, 48000.0), design (4, 0, 1000.0, 0.0, 9.0, 48000.0)));
}

TEST (BandFilter, InputLimits)
{
    const double fs = 44100.0;
    // Unknown types give the cleared design: unity everywhere.
    for (int type : { -1, 9, 100 })
    {
        const auto d = design (type, 0, 1000.0, 6.0, 1.0, fs);
        EXPECT_EQ (d.count, 0);
        EXPECT_EQ (d.gain, 1.0);
        EXPECT_EQ (vh::designPowerAt (d, 1000.0, fs), 1.0);
    }
    EXPECT_TRUE (sameDesign (design (0, 0, 1.0, 6.0, 1.0, fs), design (0, 0, 5.0, 6.0, 1.0, fs)));
    // The high types may sit above Nyquist (up to 48 kHz); the others stop at 0.995 of it.
    for (int type : { 2, 7, 8 })
    {
        EXPECT_FALSE (sameDesign (design (type, 0, 40000.0, 6.0, 1.0, fs), design (type, 0, 44100.0, 6.0, 1.0, fs)));
        EXPECT_TRUE (sameDesign (design (type, 0, 48000.0, 6.0, 1.0, fs), design (type, 0, 90000.0, 6.0, 1.0, fs)));
    }
    for (int type : { 0, 1, 3, 4, 5, 6 })
        EXPECT_TRUE (sameDesign (design (type, 1, 40000.0, 6.0, 1.0, fs), design (type, 1, 0.995 * 22050.0, 6.0, 1.0, fs)));
    // Q is limited to 0.025..60; the Air band uses 0.42 whatever it is given.
    EXPECT_TRUE (sameDesign (design (0, 0, 1000.0, 6.0, 0.01, fs), design (0, 0, 1000.0, 6.0, 0.025, fs)));
    EXPECT_TRUE (sameDesign (design (0, 0, 1000.0, 6.0, 100.0, fs), design (0, 0, 1000.0, 6.0, 60.0, fs)));
    EXPECT_TRUE (sameDesign (design (8, 0, 9000.0, 6.0, 3.0, fs), design (8, 0, 9000.0, 6.0, 0.42, fs)));
    // Gain is ignored by the cuts, notch and band pass.
    for (int type : { 3, 4, 5, 6 })
        EXPECT_TRUE (sameDesign (design (type, 2, 700.0, 12.0, 1.0, fs), design (type, 2, 700.0, -3.0, 1.0, fs)));
    // Settings that describe no filter give unity rather than non-finite coefficients.
    EXPECT_EQ (design (0, 0, std::nan (""), 6.0, 1.0, fs).count, 0);
    EXPECT_EQ (design (0, 0, 1000.0, std::nan (""), 1.0, fs).count, 0);
    EXPECT_EQ (design (0, 0, 1000.0, 6.0, std::nan (""), fs).count, 0);
    EXPECT_EQ (design (0, 0, 1000.0, 6.0, 1.0, 0.0).count, 0);
}

TEST (BandFilter, NotchHasUnityAtDcAndAnExactNull)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (double fc : { 30.0, 1000.0, 9000.0, 21000.0, 23990.0, 47000.0 })
            for (double q : { 0.3, 2.0, 30.0 })
            {
                SCOPED_TRACE (testing::Message() << "fs " << fs << " fc " << fc << " q " << q);
                const auto d = design (5, 0, fc, 0.0, q, fs);
                ASSERT_EQ (d.count, 1);
                EXPECT_NEAR (vh::designPowerAt (d, 0.0, fs), 1.0, 1e-9);   // rounding of nearly cancelling sums
                const double w0 = 2 * pi * std::min (fc, 0.995 * fs / 2) / fs;
                const double fz = std::min (w0, 0.995 * pi) * fs / (2 * pi);
                // The zeros sit on the unit circle at fz; evaluating the power there cancels large
                // terms, so its rounding (not the design) sets the depth of the measured null.
                const auto& s = d.sections[0];
                EXPECT_EQ (s.b0, s.b2);
                EXPECT_NEAR (s.b1 / s.b0, -2.0 * std::cos (2 * pi * fz / fs), 1e-15);
                EXPECT_LT (vh::designPowerAt (d, fz, fs), 1e-8);   // below -80 dB
            }
}

TEST (BandFilter, TiltPivotsAroundTheBandFrequency)
{
    const auto d = design (7, 0, 1000.0, 12.0, 0.7, 48000.0);
    EXPECT_NEAR (db (vh::designPowerAt (d, 10.0, 48000.0)), -6.0, 0.05);
    EXPECT_NEAR (db (vh::designPowerAt (d, 23000.0, 48000.0)), 6.0, 0.1);
    EXPECT_NEAR (d.gain, std::pow (10.0, -12.0 / 40.0), 1e-15);
}

TEST (BandFilter, TwelveDbCutsWithButterworthQAreButterworth)
{
    for (int type : { 3, 4 })
        for (double fc : { 200.0, 1000.0, 3000.0 })
        {
            const auto d = design (type, 1, fc, 0.0, 0.70710678, 48000.0);
            EXPECT_NEAR (db (vh::designPowerAt (d, fc, 48000.0)), -3.0103, 1e-3);
            const double octaveAway = type == 3 ? fc / 2 : fc * 2;   // analogue: 1 / (1 + 16)
            EXPECT_NEAR (db (vh::designPowerAt (d, octaveAway, 48000.0)), db (1.0 / 17.0), 0.05);
        }
}

// ---------------------------------------------------------------------------------------------

namespace
{
// The design run in direct form, for comparison with the cascade's state-variable form.
struct DirectForm
{
    double z1[8] {}, z2[8] {};
    double process (const vh::BandDesign& d, double x)
    {
        for (int i = 0; i < d.count; ++i)
        {
            const auto& s = d.sections[i];
            const double y = s.b0 * x + z1[i];
            z1[i] = s.b1 * x - s.a1 * y + z2[i];
            z2[i] = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x * d.gain;
    }
};
} // namespace

TEST (FilterCascade, RunsADesignAsItsTransferFunction)
{
    const vh::BandDesign designs[] = { design (0, 0, 800.0, 9.0, 2.0, 48000.0), design (3, 2, 120.0, 0.0, 1.4, 48000.0),
                                       design (4, 4, 5000.0, 0.0, 0.7, 48000.0), design (7, 0, 12000.0, -8.0, 0.7, 48000.0),
                                       design (5, 0, 3000.0, 0.0, 4.0, 48000.0) };
    for (const auto& d : designs)
    {
        vh::FilterCascade cascade;
        cascade.setDesign (d, 16);
        DirectForm ref[2];
        double worst = 0.0;
        for (int n = 0; n < 2000; ++n)
        {
            cascade.advance();
            for (int ch = 0; ch < 2; ++ch)
            {
                // Different signals per channel: the states must be separate.
                const double x = ch == 0 ? (n == 0 ? 1.0 : 0.0) : std::sin (0.05 * n) + (n % 7 == 0 ? 0.3 : 0.0);
                worst = std::max (worst, std::abs (cascade.processSample (ch, x) - ref[ch].process (d, x)));
            }
        }
        EXPECT_LT (worst, 1e-9);
    }
}

TEST (FilterCascade, SameStructureRampsLinearlyAndLandsExactly)
{
    vh::FilterCascade c;
    const auto a = design (0, 0, 500.0, 6.0, 1.0, 48000.0);
    auto b = design (0, 0, 2000.0, -9.0, 3.0, 48000.0);
    b.gain = 0.5;
    c.setDesign (a, 16);
    const auto start = c.sections[0].current;
    c.processSample (0, 1.0);
    const double state = c.sections[0].ic1[0];
    c.setDesign (b, 16);
    vh::FilterCascade target;
    target.setDesign (b, 16);
    const auto& want = target.sections[0].current;

    for (int t = 1; t <= 16; ++t)
    {
        c.advance();
        const auto& cur = c.sections[0].current;
        if (t < 16)
        {
            EXPECT_NEAR (cur.g, start.g + (want.g - start.g) * t / 16.0, 1e-12);
        }
    }
    const auto& cur = c.sections[0].current;
    EXPECT_EQ (cur.g, want.g);
    EXPECT_EQ (cur.k, want.k);
    EXPECT_EQ (cur.m0, want.m0);
    EXPECT_EQ (cur.m1, want.m1);
    EXPECT_EQ (cur.m2, want.m2);
    EXPECT_EQ (c.gain, 0.5);
    EXPECT_EQ (c.sections[0].G1, target.sections[0].G1);
    EXPECT_EQ (c.sections[0].ic1[0], state);   // a ramp keeps the states
}

TEST (FilterCascade, StructureChangesJumpAndClearStates)
{
    vh::FilterCascade c;
    c.setDesign (design (3, 1, 100.0, 0.0, 0.7, 48000.0), 16);   // one second-order section
    for (int i = 0; i < 10; ++i)
        c.processSample (0, 1.0);
    ASSERT_NE (c.sections[0].ic1[0], 0.0);

    // A different count jumps: targets reached at once, states cleared, gain set.
    auto three = design (3, 4, 100.0, 0.0, 0.7, 48000.0);
    three.gain = 2.0;
    c.setDesign (three, 16);
    EXPECT_EQ (c.count, 3);
    EXPECT_EQ (c.sections[0].ramp, 0);
    EXPECT_TRUE (c.sections[0].firstOrder);
    EXPECT_EQ (c.sections[0].ic1[0], 0.0);
    EXPECT_EQ (c.gain, 2.0);

    // Same count, a section that changes order: it jumps and starts from zero states.
    for (int i = 0; i < 10; ++i)
        c.processSample (1, 1.0);
    vh::BandDesign mixed = three;
    mixed.sections[0].firstOrder = false;
    mixed.sections[0].a2 = 0.1;
    mixed.sections[1] = three.sections[1];
    c.setDesign (mixed, 16);
    EXPECT_FALSE (c.sections[0].firstOrder);
    EXPECT_EQ (c.sections[0].ramp, 0);
    EXPECT_EQ (c.sections[0].ic1[1], 0.0);
    EXPECT_EQ (c.sections[1].ramp, 16);
    EXPECT_NE (c.sections[1].ic1[1], 0.0);

    // rampSamples 1: coefficients jump, the gain lands at the next tick.
    auto d = mixed;
    d.gain = 3.0;
    c.setDesign (d, 1);
    EXPECT_EQ (c.sections[1].ramp, 0);
    EXPECT_EQ (c.gain, 2.0);
    c.advance();
    EXPECT_EQ (c.gain, 3.0);

    // clear: states only.
    c.clear();
    EXPECT_EQ (c.sections[1].ic1[1], 0.0);
    EXPECT_EQ (c.count, 3);
    EXPECT_EQ (c.gain, 3.0);
}

TEST (FilterCascade, NewCascadePassesItsInput)
{
    vh::FilterCascade c;
    c.advance();
    EXPECT_EQ (c.processSample (0, 0.25), 0.25);
    EXPECT_EQ (c.processSample (1, -0.5), -0.5);
}
