/*
 * Rebuilds the oversampled-rate state for a new configuration and moves the crossover frequencies.
 * updateBandFilters settles the factor, band count and rate first, because the ramp lengths and
 * filter designs after them derive from oversampledRate, and it ends by jumping the crossovers.
 * Between rebuilds updateCrossovers can glide them, retuning the all-passes along with them.
 */
#include "modules/synth/Saturator.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
void snap (LinearRamp& ramp, float value) noexcept
{
    ramp.current = ramp.target = value;
    ramp.remaining = 0;
    ramp.initialised = true;
}

// At least 1, so no ramp gets a length of zero; 25 ms at 384 kHz is 9600 samples.
int rampLength (double seconds, double rate) noexcept
{
    return std::max (1, (int) (seconds * rate));
}
} // namespace

void Saturator::updateBandFilters (int log2Factor, int bandCountToUse, const int styles[4]) noexcept
{
    activeLog2Factor = log2Factor == 4 ? 4 : 3;
    activeBands = std::clamp (bandCountToUse, 1, maxBands);
    // Reads four entries whatever the band count, so the caller's array must hold four.
    for (int k = 0; k < maxBandLimit; ++k)
        activeStyles[k] = styles[k];
    oversampledRate = (double) (1 << activeLog2Factor) * sampleRate;

    oversamplerFor (activeLog2Factor).reset();
    padRing.clear();
    std::fill (&droopState[0][0], &droopState[0][0] + 4, 0.0f);

    for (auto& x : crossovers)
        x.setSampleRate (oversampledRate);
    for (auto& s : bandAllpass)
    {
        s.sampleRate = oversampledRate;
        s.clear();
    }

    const bool compensate = autoGain.isOn();
    const float dcCorner = (float) std::min (20.0, 0.49 * oversampledRate);
    for (int k = 0; k < maxBandLimit; ++k)
    {
        auto& band = bandState[k];
        const auto& p = bandParams[k];
        for (auto* s : { &band.toneFilter, &band.bumpFilter, &band.dcBlock })
        {
            s->sampleRate = oversampledRate;
            s->clear();
        }
        band.lastToneDb = 1000.0f;

        band.driveDb.length = band.mix.length = band.levelGain.length = rampLength (0.025, oversampledRate);
        band.autoGainDb.length = rampLength (0.060, oversampledRate);

        const float drive = p.drive.get();
        // Gain and ramp start from the same drive, so the first chunk has no old gain to glide
        // from; 20 dB gives 10.
        band.driveGain = std::pow (10.0f, drive / 20.0f);
        snap (band.driveDb, drive);
        // A bypassed band starts where the band processing sends its mix, so it is not heard wet
        // for the length of a ramp after every rebuild.
        snap (band.mix, p.bypass.isOn() ? 0.0f : p.mix.get() / 100.0f);
        snap (band.levelGain, std::pow (10.0f, p.level.get() / 20.0f));

        // The compensation the band processing will ask for at the band's present envelope, so a
        // rebuilt band starts at its compensation instead of gliding toward it.
        const float c = compensate ? autoGainLookup (styles[k], drive, band.envelope) : 0.0f;
        band.autoGain = std::pow (10.0f, c / 20.0f);
        snap (band.autoGainDb, c);

        band.dcBlock.setCoefficients (SvfType::highPass, (float) std::tan (3.141592653589793 * dcCorner / oversampledRate),
                                      1.6666666f, 1.0f, -1.6666666f, -1.0f);
        // 1 - 2 pi 5 / rate, about 0.99992 at 384 kHz.
        band.dcCoeff = (float) (1.0 - 10.0 * 3.141592653589793 / oversampledRate);
        band.clearCurveState();
    }

    updateCrossovers (true, 0);
}

void Saturator::updateCrossovers (bool jump, int numSamples) noexcept
{
    if (maxBands < 2)
        return;

    const float t1 = crossover[0].get();
    const float t2 = maxBands > 2 ? crossover[1].get() : 2000.0f;
    const float t3 = maxBands > 3 ? crossover[2].get() : 8000.0f;
    // Each crossover is kept a factor of 1.25 above the one below: 2000, 1500 and 1000 Hz become
    // 2000, 2500 and 3125 Hz.
    const float t2Apart = std::max (1.25f * t1, t2);
    const float t3Apart = std::max (1.25f * t2Apart, t3);
    const float limit = (float) (0.45 * sampleRate);
    const float targets[3] = { std::min (t1, limit), std::min (t2Apart, limit), std::min (t3Apart, limit) };

    // The step follows the length: 256 samples at 384 kHz cover about 2.6% of the remaining log
    // distance.
    const double glide = jump ? 1.0 : 1.0 - std::exp (-numSamples / (0.025 * oversampledRate));
    bool moved = false;
    for (int i = 0; i < 3; ++i)
    {
        // Never below the crossover's own floor, so the log-frequency step stays finite.
        const float f = std::max (targets[i], 5.0f);
        float& h = crossoverHz[i];
        const double r = std::log ((double) f / std::max (h, 5.0f));
        // A jump sets the cutoff even for an unchanged frequency, because the sample rate may be
        // new; a glide leaves a crossover within 0.01% of its target alone.
        if (jump || std::abs (r) >= 1e-4)
        {
            h = std::abs (r) < 1e-4 ? f : (float) (std::max (h, 5.0f) * std::exp (r * glide));
            crossovers[i].setCutoff (h);
            moved = true;
        }
    }

    if (moved)
    {
        // The lower bands do not pass through the later crossovers, so these give them the
        // matching phase shift; they must follow each move or the band sum stops being flat.
        tuneAllPass (bandAllpass[0], crossoverHz[1]);
        tuneAllPass (bandAllpass[1], crossoverHz[2]);
        tuneAllPass (bandAllpass[2], crossoverHz[2]);
    }
}

} // namespace vh
