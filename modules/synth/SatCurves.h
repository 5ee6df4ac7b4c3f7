#pragma once

#include <cmath>

namespace vh
{

// The eight saturation styles' memoryless curves and their antiderivatives, and the first-order
// antiderivative anti-aliasing steps built from them. Every caller (the saturator's bands, meters and
// compensation table, its transfer view, the motion filter's drive) goes through these, so they all
// hear and draw the same curves.
//
// Style index: 0 Tape, 1 Tube, 2 Triode Push, 3 Transformer, 4 Console, 5 Diode Fuzz, 6 Rectifier,
// 7 Warm Clip; any other index is the identity (antiderivative x^2 / 2). Every curve passes through 0
// with slope 1, and every antiderivative is 0 at 0.
//
// Tube, Triode Push and Rectifier read the process-wide shaper record (vh::shaperTables()). Its
// one-time build must not land on the audio thread: an owner that uses those styles calls
// shaperTables() from its constructor or prepare first. After that, everything here is pure,
// allocation-free and safe on any thread.
struct SatStyle
{
    enum : int
    {
        tape = 0,
        tube = 1,
        triodePush = 2,
        transformer = 3,
        console = 4,
        diodeFuzz = 5,
        rectifier = 6,
        warmClip = 7
    };

    static constexpr int count = 8;
};

// The style's curve at x. Tape, Transformer, Console, Diode Fuzz and Warm Clip are evaluated in single
// precision; Tube, Triode Push and Rectifier in double from the float input, rounded to float.
float satTransfer (int style, float x) noexcept;

// The antiderivative of the same curve, 0 at 0, in double precision (Rectifier's from the shared
// table by cubic Hermite interpolation).
double satTransferIntegral (int style, double x) noexcept;

// Below this input step the difference quotient is ill-conditioned and the curve is read at the
// midpoint instead.
inline constexpr double satAdaaMinStep = 1e-7;

// The generic anti-aliased step: y = (F(x) - F(x1)) / (x - x1), or f at the midpoint for steps of
// 1e-7 or less. The output lags the input by half a sample. One record per channel (and band).
struct SatAdaa
{
    double x1 = 0.0;   // previous input
    double F1 = 0.0;   // its antiderivative

    void reset() noexcept { x1 = F1 = 0.0; }

    float step (int style, double x) noexcept
    {
        const double F = satTransferIntegral (style, x);
        float y;
        if (std::abs (x - x1) > satAdaaMinStep)
            y = (float) ((F - F1) / (x - x1));
        else
            y = satTransfer (style, (float) ((x1 + x) * 0.5));
        x1 = x;
        F1 = F;
        return y;
    }
};

// The odd and even parts of one anti-aliased sample (odd + even is the whole).
struct SatOddEven
{
    float odd = 0.0f;
    float even = 0.0f;
};

// The anti-aliased step with the curve's odd and even parts kept apart, for the asymmetric styles
// (Tube, Triode Push, Rectifier) whose even part carries the DC an owner removes: F(x) + F(-x)
// differentiates to twice the odd part, F(x) - F(-x) to twice the even part. Same 1e-7 midpoint
// fallback. One record per channel (and band).
struct SatAdaaOddEven
{
    double x1 = 0.0;     // previous input
    double Fpos1 = 0.0;  // F (x1)
    double Fneg1 = 0.0;  // F (-x1)

    void reset() noexcept { x1 = Fpos1 = Fneg1 = 0.0; }

    SatOddEven step (int style, double x) noexcept
    {
        const double Fpos = satTransferIntegral (style, x);
        const double Fneg = satTransferIntegral (style, -x);
        SatOddEven out;
        if (std::abs (x - x1) > satAdaaMinStep)
        {
            const double dx = x - x1;
            out.odd = (float) (0.5 * ((Fpos + Fneg) - (Fpos1 + Fneg1)) / dx);
            out.even = (float) (0.5 * ((Fpos - Fneg) - (Fpos1 - Fneg1)) / dx);
        }
        else
        {
            const float m = (float) ((x1 + x) * 0.5);
            const double up = satTransfer (style, m), down = satTransfer (style, -m);
            out.odd = (float) (0.5 * (up - down));
            out.even = (float) (0.5 * (up + down));
        }
        x1 = x;
        Fpos1 = Fpos;
        Fneg1 = Fneg;
        return out;
    }
};

} // namespace vh
