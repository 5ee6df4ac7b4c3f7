/*
 * Turns a band's settings into digital filter sections whose magnitude follows an analogue
 * prototype, then loads them into a running cascade. designBandFilter picks the prototype,
 * matchSection places the poles and solves the numerator for the right power at DC, Nyquist and
 * one match frequency, and at higher band frequencies a least-squares refit may replace that
 * numerator. Magnitudes are handled as powers weighted by Phi, which keeps the matching equations
 * linear. The resulting BandDesign is plain data: designPowerAt evaluates its response, and
 * FilterCascade::setDesign converts it to the cascade's own coefficients, ramped or set at once.
 */
#include "dsp/BandFilter.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// Power response T(Omega) of an analogue prototype at normalised frequency W.
double prototypePower (const AnalogSection& p, double W) noexcept
{
    const double W2 = W * W;
    const double nr = p.num0 - p.num2 * W2, ni = p.num1 * W;
    const double dr = p.den0 - p.den2 * W2, di = p.den1 * W;
    return (nr * nr + ni * ni) / std::max (dr * dr + di * di, 1e-30);
}

// The weights of a section's power at angular frequency w: |N|^2 = S0^2 phi0 + S1^2 phi1 - 4 b0 b2 phi2
// with S0, S1 the coefficient sums at DC and Nyquist.
struct Phi
{
    // p0 is cos^2(w/2), p1 is sin^2(w/2) and p2 is sin^2(w). At DC they are (1, 0, 0) and at
    // Nyquist (0, 1, 0), so the phi2 weight can be changed freely without moving the gain at
    // either end.
    double p0, p1, p2;
};

Phi phiAt (double w) noexcept
{
    const double s = std::sin (0.5 * w);
    const double p1 = s * s;
    const double p0 = 1.0 - p1;
    return { p0, p1, 4.0 * p0 * p1 };
}

// Power gain of one section with a0 taken as 1. It needs no complex arithmetic, and one Phi serves
// any number of sections at the same frequency. The numerator is floored at zero because rounding
// near a deep null can make the difference slightly negative.
double sectionPower (const BandSection& s, const Phi& f) noexcept
{
    const double nDc = s.b0 + s.b1 + s.b2, nNy = s.b0 - s.b1 + s.b2;
    const double dDc = 1.0 + s.a1 + s.a2, dNy = 1.0 - s.a1 + s.a2;
    const double num = nDc * nDc * f.p0 + nNy * nNy * f.p1 - 4.0 * s.b0 * s.b2 * f.p2;
    const double den = dDc * dDc * f.p0 + dNy * dNy * f.p1 - 4.0 * s.a2 * f.p2;
    return std::max (num, 0.0) / std::max (den, 1e-30);
}

// What a matched second-order section leaves for the refit: denominator powers at DC and Nyquist and
// the target numerator powers there.
struct MatchTargets
{
    // A0 and A1 are squared denominator sums, B0 and B1 those values times the prototype's power.
    // They stay zero for a first-order section, which is not refitted.
    double A0 = 0.0, A1 = 0.0, B0 = 0.0, B1 = 0.0;
};

// Numerator from the three numerator powers (B2 is the weight of phi2), poles kept.
void setNumerator (BandSection& s, double B0, double B1, double B2) noexcept
{
    // The square roots are the coefficient sums at DC and Nyquist, so W equals b0 + b2 and half
    // their difference is b1. B2 stands for -4 b0 b2, which makes b0 the larger root of a
    // quadratic. With B0 = B1 = 1 and B2 = 0 this gives b0 = 1, b1 = b2 = 0. A B2 below -W^2 has
    // no real solution and ends at b0 = b2 = W / 2.
    const double r0 = std::sqrt (B0), r1 = std::sqrt (B1);
    const double W = 0.5 * (r0 + r1);
    s.b0 = 0.5 * (W + std::sqrt (std::max (W * W + B2, 0.0)));
    s.b1 = 0.5 * (r0 - r1);
    s.b2 = W - s.b0;
}

MatchTargets matchSection (BandSection& out, const AnalogSection& p, double w0, double wm) noexcept
{
    // Nyquist expressed in the prototype's normalised frequency, where 1 is the band frequency.
    const double omegaN = pi / w0;
    MatchTargets t;

    // Without a den2 term the prototype has a single pole. The two numerator coefficients then
    // follow from the amplitude at DC (h0) and at Nyquist (hN), since b0 + b1 = (1 + a1) h0 and b0
    // - b1 = (1 - a1) hN. The match frequency wm plays no part here.
    if (p.den2 <= 0.0)
    {
        out.firstOrder = true;
        out.a1 = -std::exp (-w0 * p.den0 / p.den1);
        out.a2 = out.b2 = 0.0;
        const double h0 = std::sqrt (p.num0 * p.num0 / std::max (p.den0 * p.den0, 1e-30));
        const double nr = p.num0 - p.num2 * omegaN * omegaN, ni = p.num1 * omegaN;
        const double dr = p.den0 - p.den2 * omegaN * omegaN, di = p.den1 * omegaN;
        const double hN = std::sqrt ((nr * nr + ni * ni) / std::max (dr * dr + di * di, 1e-30));
        const double u = (1.0 + out.a1) * h0, v = (1.0 - out.a1) * hN;
        out.b0 = 0.5 * (u + v);
        out.b1 = 0.5 * (u - v);
        return t;
    }

    // Poles by impulse invariance.
    const double wp = w0 * std::sqrt (p.den0 / p.den2);
    // Damping below 1 gives a complex pole pair, otherwise two real poles, hence cos or cosh. The
    // pole angle stops at 0.985 pi because the cosine folds back past pi: an angle of 1.2 pi would
    // land the poles at 0.8 pi.
    const double zeta = p.den1 / (2.0 * std::sqrt (p.den0 * p.den2));
    const double decay = std::exp (-zeta * wp);
    if (zeta < 1.0)
        out.a1 = -2.0 * decay * std::cos (std::min (wp * std::sqrt (1.0 - zeta * zeta), 0.985 * pi));
    else
        out.a1 = -2.0 * decay * std::cosh (wp * std::sqrt (zeta * zeta - 1.0));
    out.a2 = std::exp (-2.0 * zeta * wp);
    out.firstOrder = false;

    const double dDc = 1.0 + out.a1 + out.a2, dNy = 1.0 - out.a1 + out.a2;
    t.A0 = dDc * dDc;
    t.A1 = dNy * dNy;
    const double A2 = -4.0 * out.a2;
    t.B0 = std::max (t.A0 * prototypePower (p, 0.0), 0.0);
    t.B1 = std::max (t.A1 * prototypePower (p, omegaN), 0.0);

    // B2 is divided by p2, which vanishes at DC and Nyquist, so the match frequency is held away
    // from both. B2 is whatever numerator power is still lacking there once the DC and Nyquist
    // terms are counted.
    const double wMatch = std::clamp (wm, 0.0001, 0.98 * pi);
    const Phi f = phiAt (wMatch);
    const double B2 = ((t.A0 * f.p0 + t.A1 * f.p1 + A2 * f.p2) * prototypePower (p, wMatch / w0)
                       - t.B0 * f.p0 - t.B1 * f.p1)
                      / std::max (f.p2, 1e-30);
    setNumerator (out, t.B0, t.B1, B2);
    return t;
}

// Least-squares refit of a matched section's numerator (poles kept) on 96 log-spaced frequencies
// from exp(lo) to 0.995 pi. Returns the matched section when no grid point carries weight.
BandSection refitSection (const BandSection& matched, const MatchTargets& t, const AnalogSection& p, double w0,
                          double lo) noexcept
{
    const double hi = std::log (0.995 * pi);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < 96; ++i)
    {
        const double w = std::exp (lo + (hi - lo) * i / 95.0);
        const double target = prototypePower (p, w / w0);
        // 0.001 in power is -30 dB. The fit works on relative error, so points far down in a
        // stopband would otherwise weigh as much as the audible passband.
        if (target < 0.001)
            continue;
        const Phi f = phiAt (w);
        // need is the numerator power that would hit the target exactly with these poles. The
        // residual 1 - (B0 p0 + B1 p1 + B2 p2) / need is linear in B2, so the sums give the best
        // value directly as s2 / s1.
        const double need = target * (t.A0 * f.p0 + t.A1 * f.p1 - 4.0 * matched.a2 * f.p2);
        const double x = f.p2 / need;
        s1 += x * x;
        s2 += x * (1.0 - (t.B0 * f.p0 + t.B1 * f.p1) / need);
    }
    if (s1 <= 0.0)
        return matched;

    const double W = 0.5 * (std::sqrt (t.B0) + std::sqrt (t.B1));
    BandSection refit = matched;
    // The lower bound keeps W^2 + B2 above zero, so setNumerator reaches real, distinct b0 and b2
    // without its own clamp acting.
    setNumerator (refit, t.B0, t.B1, std::max (s2 / s1, -0.999 * W * W));
    return refit;
}

// Worst dB errors of the matched and the refit section against the prototype on 48 log-spaced
// frequencies from exp(rho) to 0.99 pi, ignoring points where the target is below -30 dB. Both
// candidates share one pass over the grid.
void worstErrorsDb (const BandSection& matched, const BandSection& refit, const AnalogSection& p, double w0,
                    double rho, double& worstMatched, double& worstRefit) noexcept
{
    const double hi = std::log (0.99 * pi);
    worstMatched = worstRefit = 0.0;
    for (int i = 0; i < 48; ++i)
    {
        const double w = std::exp (rho + (hi - rho) * i / 47.0);
        const double target = prototypePower (p, w / w0);
        if (target < 0.001)
            continue;
        const Phi f = phiAt (w);
        worstMatched = std::max (worstMatched, std::abs (10.0 * std::log10 (std::max (sectionPower (matched, f), 1e-30) / target)));
        worstRefit = std::max (worstRefit, std::abs (10.0 * std::log10 (std::max (sectionPower (refit, f), 1e-30) / target)));
    }
}

// Matched section, replaced by its refit when w0 >= 0.2 pi and the refit's worst error is strictly
// smaller (a tie keeps the matched one).
BandSection matchedOrRefit (const AnalogSection& p, double w0, double wm, double rho) noexcept
{
    BandSection matched;
    const MatchTargets t = matchSection (matched, p, w0, wm);
    // At 48 kHz this limit is 4.8 kHz. Below it the matched section is returned without the cost
    // of the two grid passes.
    if (w0 < 0.2 * pi)
        return matched;
    const BandSection refit = refitSection (matched, t, p, w0, rho);
    double worstMatched = 0.0, worstRefit = 0.0;
    worstErrorsDb (matched, refit, p, w0, rho, worstMatched, worstRefit);
    return worstRefit < worstMatched ? refit : matched;
}

// Sections beyond maxSections are dropped, so count stays a valid bound for the array.
void append (BandDesign& d, const BandSection& s) noexcept
{
    if (d.count <= BandDesign::maxSections - 1)
        d.sections[d.count++] = s;
}

// Builds a Butterworth cascade of order n, one section per pole pair plus a first-order one when n
// is odd. With high set it is a high cut, that is a low-pass. High cuts of order 5 and up use the
// bilinear transform instead of matching, which puts their zeros at Nyquist.
void designCut (BandDesign& out, bool high, int slope, double w0, double q, double rhoCut) noexcept
{
    const int n = bandSlopeDbPerOct[std::clamp (slope, 0, numBandSlopes - 1)] / 6;
    const int pairs = n / 2;
    const bool odd = (n % 2) != 0;
    const bool bilinear = high && n >= 5;
    // K is the prewarped cutoff of the bilinear sections. The cap keeps the tangent finite and
    // positive, as it has a pole at w0 = pi.
    const double K = std::tan (0.5 * std::min (w0, 0.995 * pi));
    const double wm = std::min (w0, 0.9 * pi);

    if (odd)
    {
        BandSection s;
        if (! high)
            designSection (s, { 0.0, 1.0, 0.0, 1.0, 1.0, 0.0 }, w0, wm);
        else if (bilinear)
        {
            // Both b0 + b1 and 1 + a1 come to 2K / (1 + K), so the gain is exactly 1 at DC, and b0
            // = b1 makes it zero at Nyquist.
            s.b0 = s.b1 = K / (1.0 + K);
            s.a1 = (K - 1.0) / (1.0 + K);
            s.b2 = s.a2 = 0.0;
            s.firstOrder = true;
        }
        else
            designSection (s, { 1.0, 0.0, 0.0, 1.0, 1.0, 0.0 }, w0, wm);
        append (out, s);
        if (n == 1)
            return;
    }

    for (int i = 1; i <= std::max (pairs, 1); ++i)
    {
        // Pole angles of the Butterworth circle, from the lowest Q to the highest. Order 4 gives
        // pi/8 and 3 pi/8, so Q is 0.541 and then 1.307; order 3 gives pi/3 and a Q of 1 beside
        // its first-order section. A user Q of 0.7071 leaves the last value unchanged.
        const double theta = odd ? i * pi / n : (2 * i - 1) * pi / (2.0 * n);
        double qi = 1.0 / (2.0 * std::cos (theta));
        if (i == pairs)
            qi *= q / 0.70710678;   // the user's Q shapes only the highest-Q section

        BandSection s;
        if (! high)
            designSection (s, { 0.0, 0.0, 1.0, 1.0, 1.0 / qi, 1.0 }, w0, wm);
        else if (bilinear)
        {
            const double D = K * K;
            const double E = 1.0 / (1.0 + K / qi + D);
            s.b0 = s.b2 = E * D;
            s.b1 = 2.0 * E * D;
            s.a1 = 2.0 * E * (D - 1.0);
            s.a2 = E * (1.0 - K / qi + D);
            s.firstOrder = false;
        }
        else
        {
            const AnalogSection proto { 1.0, 0.0, 0.0, 1.0, 1.0 / qi, 1.0 };
            const MatchTargets t = matchSection (s, proto, w0, wm);
            // Unlike matchedOrRefit, the refit is taken here without comparing errors, from 3.6
            // kHz upwards at 48 kHz.
            if (w0 >= 0.15 * pi)
                s = refitSection (s, t, proto, w0, rhoCut);
        }
        append (out, s);
    }
}
} // namespace

void designSection (BandSection& out, const AnalogSection& proto, double w0, double wm) noexcept
{
    matchSection (out, proto, w0, wm);
}

void designBandFilter (BandDesign& out, int type, int slope, double freqHz, double gainDb, double q,
                       double sampleRate) noexcept
{
    out = BandDesign {};
    if (type < 0 || type >= numBandTypes)
        return;
    // Settings that cannot describe a filter (corrupt state, a broken host value) give the unity
    // response rather than non-finite coefficients that would poison the running filter.
    if (std::isnan (freqHz) || std::isnan (q) || ! std::isfinite (gainDb) || ! std::isfinite (sampleRate)
        || sampleRate <= 0.0)
        return;

    // The high-frequency types may sit above Nyquist at rates below 96 kHz.
    const bool highType = type == BandType::highShelf || type == BandType::tilt || type == BandType::air;
    const double ceiling = highType ? 48000.0 : 0.995 * sampleRate * 0.5;
    // Infinite frequencies pass the check above and are caught here, ending at 5 Hz or at the
    // ceiling; an infinite q is likewise clamped below.
    const double f = freqHz < 5.0 ? 5.0 : std::min (freqHz, ceiling);
    const double w0 = 2.0 * pi * f / sampleRate;
    q = std::clamp (q, 0.025, 60.0);
    // A is the square root of the linear gain, so A * A is the full gain: 12 dB gives A = 1.995
    // and A * A = 3.98. The bell reaches A * A at its centre, the shelves on their raised or
    // lowered side.
    const double A = std::pow (10.0, gainDb / 40.0);

    // Logarithm of the lowest frequency on the fitting grids, four octaves below the band
    // frequency but not under a small floor. A band at 8 kHz is judged from 500 Hz up.
    const double rho = std::log (std::max ({ w0 / 16.0, 2.0 * pi * 5.0 / 48000.0, 0.0001 }));
    const double rhoCut = std::log (std::max (w0 / 16.0, 0.001));

    const auto highShelf = [A] (double qq) {
        return AnalogSection { A, std::pow (A, 1.5) / qq, A * A, A, std::sqrt (A) / qq, 1.0 };
    };

    switch (type)
    {
        case BandType::bell:
            append (out, matchedOrRefit ({ 1.0, A / q, 1.0, 1.0, 1.0 / (A * q), 1.0 }, w0, std::min (w0, 0.9 * pi), rho));
            break;
        case BandType::lowShelf:
            append (out, matchedOrRefit ({ A * A, std::pow (A, 1.5) / q, A, 1.0, std::sqrt (A) / q, A }, w0,
                                         std::min (w0, 0.75 * pi), rho));
            break;
        case BandType::highShelf:
            append (out, matchedOrRefit (highShelf (q), w0, std::min (w0, 0.6 * pi), rho));
            break;
        case BandType::tilt:
            append (out, matchedOrRefit (highShelf (q), w0, std::min (w0, 0.6 * pi), rho));
            out.gain = 1.0 / A;   // low end at -gain/2, high end at +gain/2
            break;
        case BandType::air:
            append (out, matchedOrRefit (highShelf (airBandQ), w0, std::min (w0, 0.6 * pi), rho));
            break;
        case BandType::bandPass:
        {
            BandSection s;
            designSection (s, { 0.0, 1.0 / q, 0.0, 1.0, 1.0 / q, 1.0 }, w0, std::min (w0, 0.9 * pi));
            append (out, s);
            break;
        }
        case BandType::notch:
        {
            // Poles from the prototype; zeros exactly on the unit circle, unity gain at DC.
            BandSection s;
            designSection (s, { 1.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0 }, w0, std::min (w0, 0.9 * pi));
            const double cz = std::cos (std::min (w0, 0.995 * pi));
            // Scales the numerator so that its sum, C (2 - 2 cz), equals the denominator's sum at
            // DC. Only the poles of the matched section survive; its numerator is overwritten.
            const double C = (1.0 + s.a1 + s.a2) / std::max (2.0 - 2.0 * cz, 1e-12);
            s.b0 = s.b2 = C;
            s.b1 = -2.0 * C * cz;
            append (out, s);
            break;
        }
        case BandType::lowCut:
        case BandType::highCut:
            designCut (out, type == BandType::highCut, slope, w0, q, rhoCut);
            break;
        default:
            break;
    }
}

// Returns power, not amplitude or decibels, so the overall gain enters squared. Frequencies at or
// above Nyquist are read just below it.
double designPowerAt (const BandDesign& design, double freqHz, double sampleRate) noexcept
{
    const double f = std::min (freqHz, 0.4999 * sampleRate);
    const Phi phi = phiAt (2.0 * pi * f / sampleRate);
    double p = design.gain * design.gain;
    for (int i = 0; i < design.count; ++i)
        p *= sectionPower (design.sections[i], phi);
    return p;
}

// Ramping needs an unchanged section count and, per section, an unchanged order. Anything else
// takes effect at once.
void FilterCascade::setDesign (const BandDesign& design, int rampSamples) noexcept
{
    const int ramp = std::max (rampSamples, 1);
    const int newCount = std::clamp (design.count, 0, BandDesign::maxSections);

    const auto toCascade = [] (const BandSection& s) {
        CascadeSection::Coefficients c;
        if (s.firstOrder)
        {
            // g places the pole at (1 - g) / (1 + g), which is -a1. Here m0 is the gain at DC,
            // while in the second-order form below it is the gain at Nyquist, so coefficients of
            // the two forms cannot be interpolated into each other.
            const double p0 = std::max (1.0 + s.a1, 1e-12), p1 = std::max (1.0 - s.a1, 1e-12);
            c.g = (1.0 + s.a1) / p1;
            c.k = 0.0;
            c.m0 = (s.b0 + s.b1) / p0;   // gain at DC
            c.m1 = (s.b0 - s.b1) / p1;   // gain at Nyquist
            c.m2 = 0.0;
        }
        else
        {
            // These are the denominator sums at DC and Nyquist; their ratio is g^2. The three mix
            // weights reproduce the numerator: when it equals the denominator, m0 is 1 and m1 and
            // m2 are 0, and the input passes unchanged.
            const double p0 = std::max (1.0 + s.a1 + s.a2, 1e-24), p1 = std::max (1.0 - s.a1 + s.a2, 1e-24);
            c.g = std::sqrt (p0 / p1);
            c.k = 2.0 * c.g * (1.0 - s.a2) / p0;
            c.m0 = (s.b0 - s.b1 + s.b2) / p1;   // gain at Nyquist
            c.m2 = (s.b0 + s.b1 + s.b2) / p0 - c.m0;
            c.m1 = 2.0 * c.g * (s.b0 - s.b2) / p0 - c.m0 * c.k;
        }
        return c;
    };

    // Leaves ic1 and ic2 alone, so each caller decides whether the section's memory survives.
    const auto jump = [] (CascadeSection& cs, const CascadeSection::Coefficients& c, bool firstOrder) {
        cs.current = cs.target = c;
        cs.step = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        cs.ramp = 0;
        cs.firstOrder = firstOrder;
        cs.updateDerived();
    };

    // With a different count, a section index no longer stands for the same part of the response;
    // going from an order 2 cut to order 4 turns one section into two. All sections therefore
    // start afresh with cleared memory, and rampSamples is ignored.
    if (newCount != count)
    {
        count = newCount;
        for (int i = 0; i < count; ++i)
        {
            auto& cs = sections[i];
            jump (cs, toCascade (design.sections[i]), design.sections[i].firstOrder);
            cs.ic1[0] = cs.ic1[1] = cs.ic2[0] = cs.ic2[1] = 0.0;
        }
        gain = gainTarget = design.gain;
        gainStep = 0.0;
        gainRamp = 0;
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        auto& cs = sections[i];
        const auto& s = design.sections[i];
        const auto c = toCascade (s);
        if (ramp > 1 && cs.firstOrder == s.firstOrder)
        {
            const double n = (double) ramp;
            cs.target = c;
            // Steps run from the current values, not the previous target, so a new design arriving
            // in mid-ramp continues without a jump.
            cs.step = { (c.g - cs.current.g) / n, (c.k - cs.current.k) / n, (c.m0 - cs.current.m0) / n,
                        (c.m1 - cs.current.m1) / n, (c.m2 - cs.current.m2) / n };
            cs.ramp = ramp;
        }
        else
        {
            // Memory is kept when only the coefficients jump, but it has a different meaning in
            // the other order and is then cleared.
            const bool orderChanged = cs.firstOrder != s.firstOrder;
            jump (cs, c, s.firstOrder);
            if (orderChanged)
                cs.ic1[0] = cs.ic1[1] = cs.ic2[0] = cs.ic2[1] = 0.0;
        }
    }
    // The overall gain ramps over the same length as the sections, even if one of them had to
    // jump. A ramp of 1 puts the whole change into a single step.
    gainTarget = design.gain;
    gainStep = (gainTarget - gain) / (double) ramp;
    gainRamp = ramp;
}

} // namespace vh
