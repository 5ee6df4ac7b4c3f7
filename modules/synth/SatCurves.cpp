/*
 * Evaluates the saturation curves and their closed-form or tabulated antiderivatives, each chosen
 * by style. The two switches must stay matched case by case, because the anti-aliasing steps
 * divide a difference of antiderivatives by the input step and fall back to the curve itself for
 * tiny steps. A constant changed on one side only would make the output jump between those two
 * paths. The biased and knee-shaped styles share helpers built on the core shaper.
 */
#include "modules/synth/SatCurves.h"
#include "dsp/ShaperTables.h"

namespace vh
{

namespace
{
// The single-precision values of the power-stage weights; curves and antiderivatives use the same.
constexpr float consoleMix = 0.03f;
constexpr float warmClipMix = 0.08f;

// Tube: the core shaper biased off centre, re-centred and scaled to slope 1 at 0.
double tubeCurve (const ShaperTables& t, double x) noexcept
{
    return t.biasSlopeInv * (clipCurve (x + t.bias) - t.biasCurve);
}

double tubeIntegral (const ShaperTables& t, double x) noexcept
{
    // Integrating the constant biasCurve gives the x * biasCurve term, and biasIntegral shifts the
    // result to 0 at x = 0.
    return t.biasSlopeInv * (clipIntegral (x + t.bias) - t.biasIntegral - x * t.biasCurve);
}

// Console and Warm Clip: straight up to a knee, then the core shaper squeezed into the headroom
// above it, plus a little of the core shaper's bend and a low-level droop (the power-stage term).
float consoleCurve (float x) noexcept
{
    const float a = std::abs (x);
    // The factors 0.1 and 10 cancel in the derivative, so the slope carries on unbroken across the
    // knee. Working on |x| and restoring the sign keeps the curve odd.
    const float knee = a < 0.9f ? x : std::copysign (0.9f + 0.1f * clipCurveFloat (10.0f * (a - 0.9f)), x);
    return knee + consoleMix * (clipCurveFloat (x) - x / (x * x + 1.0f));
}

float warmClipCurve (float x) noexcept
{
    const float a = std::abs (x);
    const float knee = a <= 0.65f ? x : std::copysign (0.65f + 0.35f * clipCurveFloat ((a - 0.65f) / 0.35f), x);
    return knee + warmClipMix * (clipCurveFloat (x) - x / (x * x + 1.0f));
}

// The power-stage term's antiderivative.
double powerStageIntegral (double x, float mix) noexcept
{
    return (double) mix * (clipIntegral (x) - 0.5 * std::log1p (x * x));
}

double consoleIntegral (double x) noexcept
{
    const double u = std::abs (x);
    // An odd curve has an even antiderivative, hence |x|. 0.405 is 0.9^2 / 2, the area up to the
    // knee, so both branches meet there; 0.01 is the 0.1 height times the 0.1 from substituting 10
    // (u - 0.9).
    const double knee = u <= 0.9 ? 0.5 * u * u : 0.405 + 0.9 * (u - 0.9) + 0.01 * clipIntegral (10.0 * (u - 0.9));
    return knee + powerStageIntegral (x, consoleMix);
}

double warmClipIntegral (double x) noexcept
{
    const double u = std::abs (x);
    // The same construction with a knee at 0.65: 0.21125 = 0.65^2 / 2 and 0.1225 = 0.35^2.
    const double knee = u <= 0.65 ? 0.5 * u * u : 0.21125 + 0.65 * (u - 0.65) + 0.1225 * clipIntegral ((u - 0.65) / 0.35);
    return knee + powerStageIntegral (x, warmClipMix);
}
} // namespace

float satTransfer (int style, float x) noexcept
{
    switch (style)
    {
        case SatStyle::tape:
            return 0.5f * (x / std::sqrt (x * x + 1.0f) + clipCurveFloat (x));

        case SatStyle::tube:
            return (float) tubeCurve (shaperTables(), x);

        case SatStyle::triodePush:
        {
            const auto& t = shaperTables();
            const double up = (float) tubeCurve (t, x);
            const double down = (float) tubeCurve (t, -(double) x);
            // The 0.94 leaves the two halves unequal, so some even part survives. Their slopes at
            // 0 add up to 0.5 * 1.94 = 0.97, which pushPullGain has to bring back to 1.
            return (float) (0.5 * t.pushPullGain * (up - 0.94 * down));
        }

        case SatStyle::transformer:
            return x / std::sqrt (0.25f * x * x + 1.0f);

        case SatStyle::console:
            return consoleCurve (x);

        case SatStyle::diodeFuzz:
            // The negative side bends sooner: x = 1 gives 0.5, x = -1 about -0.385, and the limits
            // are 1 and -0.625.
            return x >= 0.0f ? x / (1.0f + x) : x / (1.0f + 1.6f * std::abs (x));

        case SatStyle::rectifier:
            return (float) asymCurve (x);

        case SatStyle::warmClip:
            return warmClipCurve (x);

        default:
            return x;
    }
}

double satTransferIntegral (int style, double x) noexcept
{
    switch (style)
    {
        case SatStyle::tape:
            return 0.5 * (std::sqrt (x * x + 1.0) - 1.0 + clipIntegral (x));

        case SatStyle::tube:
            return tubeIntegral (shaperTables(), x);

        case SatStyle::triodePush:
        {
            const auto& t = shaperTables();
            // Plus where the curve has minus, since the derivative of F(-x) is -f(-x).
            return 0.5 * t.pushPullGain * (tubeIntegral (t, x) + 0.94 * tubeIntegral (t, -x));
        }

        case SatStyle::transformer:
            return 4.0 * (std::sqrt (0.25 * x * x + 1.0) - 1.0);

        case SatStyle::console:
            return consoleIntegral (x);

        case SatStyle::diodeFuzz:
            // For negative x the argument -1.6 x is positive, so the logarithm stays defined; 2.56
            // is 1.6^2.
            return x >= 0.0 ? x - std::log1p (x) : -x / 1.6 - std::log1p (-1.6 * x) / 2.56;

        case SatStyle::rectifier:
            return shaperTables().integralAt (x);

        case SatStyle::warmClip:
            return warmClipIntegral (x);

        default:
            return 0.5 * x * x;
    }
}

} // namespace vh
