#include "modules/glue/WendalGlue.h"

#include <algorithm>
#include <cmath>

// The Vocal role's audio path, after the sub-block's decisions: per sample the ride, the tone
// filters, the glue compressor and saturation; then the tempo-timed plate and the output safety.
namespace vh
{

namespace
{
    constexpr float dbToGain = 0.11512925464970229f;   // ln(10) / 20

    float gainOf (double db) noexcept { return std::exp ((float) db * dbToGain); }
}

void WendalGlue::runVocalChain (const SubBlock& block, const VocalPlan& plan) noexcept
{
    const int n = block.numSamples;
    const int channels = block.channels;

    // The tone filters take one ramp step each and keep those coefficients for the sub-block; the
    // ramps then move on by the rest of a 32-sample stretch.
    const double top = 0.49 * sampleRate;
    airShelf.designHighShelf (std::min (7000.0, top), 0.6, airRamp.advance());
    roomBell.designBell (std::min (260.0, top), 0.9, roomRamp.advance());
    presenceBell.designBell (std::min (3200.0, top), 0.8, presenceRamp.advance());
    for (int k = 1; k < maxSubBlock; ++k)
    {
        airRamp.advance();
        roomRamp.advance();
        presenceRamp.advance();
    }

    float* out[2] = { block.channel[0], block.channel[1] };
    float* wet[2] = { reverbIn.getWritePointer (0), reverbIn.getWritePointer (1) };
    const float glueStep = (plan.glueTo - plan.glueFrom) / (float) n;
    const float threshold = plan.glueThresholdDb;
    float largestReduction = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float glue = plan.glueFrom + (float) (i + 1) * glueStep;
        const float ratio = 1.0f + 2.0f * glue;
        const double drive = 1.0 + 1.5 * (double) glue;
        const double mix = 0.6 * (double) glue;

        const double rideCoef = rideGainDb > plan.ceilingDb ? rideFastCoef : plan.rideCoef;
        rideGainDb += (1.0 - rideCoef) * (rideTargetDb - rideGainDb);

        const float x0 = out[0][i];
        const float x1 = out[1][i];
        const float e = std::max (std::abs (x0), std::abs (x1));
        peakFast = e > peakFast ? e : peakFast * peakFastCoef;
        peakSlow = e > peakSlow ? e : peakSlow * peakSlowCoef;

        // A boost never lifts the current peak more than 1 dB above the loudest of the last minute.
        double ride = rideGainDb;
        if (ride > 0.0 && peakFast > 1e-5f)
        {
            const float peakRatio = peakSlow / peakFast;
            const double headroom = peakRatio > 1e-6f ? 20.0 * std::log10 (peakRatio) : -119.0;
            ride = std::min (ride, std::max (0.0, headroom + 1.0));
        }
        const float rideGain = gainOf (ride);

        spaceSmoothed += (spaceTarget - spaceSmoothed) * 0.0005f;

        // The glue compressor: a 6 dB soft knee 3 dB above the phrase level, and as make-up the
        // reduction it averaged over the last seconds of singing (at most 6 dB).
        const float v = rideGain * std::abs (channels > 1 ? 0.5f * (x0 + x1) : x0);
        glueEnvelope = v + (glueEnvelope - v) * (v > glueEnvelope ? glueAttackCoef : glueReleaseCoef);
        const float over = (glueEnvelope > 1e-6f ? 20.0f * std::log10 (glueEnvelope) : -120.0f) - threshold;
        const float slope = 1.0f - 1.0f / ratio;
        const float reduction = over > 3.0f ? slope * over
                                : (over > -3.0f ? slope * (over + 3.0f) * (over + 3.0f) / 12.0f : 0.0f);
        if (plan.makeupLearns)
        {
            const float v2 = v * v;
            weightedReduction += makeupCoef * (v2 * reduction - weightedReduction);
            weightedPower += makeupCoef * (v2 - weightedPower);
        }
        makeupDb = weightedPower > 1e-12f ? weightedReduction / weightedPower : 0.0f;
        const float compressorGain = gainOf (std::min (makeupDb, 6.0f) - reduction);
        largestReduction = std::max (largestReduction, reduction);

        for (int c = 0; c < channels; ++c)
        {
            float y = out[c][i] * rideGain;
            y = lowCut.processSample (c, y);
            y = roomBell.processSample (c, y);
            y = presenceBell.processSample (c, y);
            y = airShelf.processSample (c, y);
            y *= compressorGain;
            const float shaped = saturation[c].process ((double) y, drive, mix);
            out[c][i] = shaped;
            wet[c][i] = shaped;
        }
        if (channels == 1)
            wet[1][i] = wet[0][i];
    }
    meterValue.store (largestReduction);
}

void WendalGlue::runReverb (const SubBlock& block) noexcept
{
    const int n = block.numSamples;

    // Seconds per beat: a 32nd note of pre-delay and a decay of 1.6 beats within 0.6 .. 2.4 s.
    double tempo = vocalTempoBpm;
    if (! (tempo > 0.0))
        tempo = 100.0;
    const double beat = tempo < 60.0 ? 1.0 : 60.0 / std::min (tempo, 200.0);

    ReverbParams& p = reverbParams;
    p.algorithm = 1;   // "Plate"
    p.predelayMs = (float) (125.0 * beat);
    p.decaySeconds = (float) std::min (2.4, std::max (0.6, 1.6 * beat));
    p.size = 0.4f;
    p.diffusion = 0.8f;
    p.balance = 0.7f;
    p.damping = 0.5f;
    p.bassMult = 1.0f;
    p.bassXoverHz = 300.0f;
    p.modDepth = 0.3f;
    p.modRateHz = 0.6f;
    p.lowCutHz = 280.0f;
    p.highCutHz = 9000.0f;
    p.width = 1.0f;
    p.freeze = false;
    p.shimmer = 0.5f;
    p.shimmerInterval = 0;

    float* wetL = reverbOut.getWritePointer (0);
    float* wetR = reverbOut.getWritePointer (1);
    reverb.process (reverbIn.getReadPointer (0), reverbIn.getReadPointer (1), wetL, wetR, n, p);

    bool exploded = false;
    for (float* wet : { wetL, wetR })
        for (int i = 0; i < n; ++i)
            if (! (std::abs (wet[i]) <= 1.0e6f))   // also catches NaN
            {
                wet[i] = 0.0f;
                exploded = true;
            }
    if (exploded)
        reverb.reset();

    // The plate steps back by up to 45 % while the vocal sings.
    const float send = 1.65f * spaceSmoothed * (1.0f - 0.45f * vocalActivity);
    if (! (spaceSmoothed > 1e-5f || send > 1e-5f))
        return;
    if (block.channels > 1)
    {
        for (int i = 0; i < n; ++i)
        {
            block.channel[0][i] += send * wetL[i];
            block.channel[1][i] += send * wetR[i];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            block.channel[0][i] += send * 0.5f * (wetL[i] + wetR[i]);
    }
}

void WendalGlue::protectOutput (const SubBlock& block) noexcept
{
    constexpr float ceiling = 0.841f;   // -1.5 dBFS
    const int n = block.numSamples;
    float* l = block.channel[0];
    float* r = block.channel[1];
    const bool stereo = block.channels > 1;

    for (int i = 0; i < n; ++i)
    {
        const float peak = stereo ? std::max (std::abs (l[i]), std::abs (r[i])) : std::abs (l[i]);
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        // The release never lifts the gain above what this sample allows, so the ceiling holds for
        // every sample, not only for those that set a new, lower gain.
        if (target < limiterGain)
            limiterGain = target;
        else
            limiterGain = std::min (target, limiterGain + (1.0f - limiterGain) * limiterReleaseCoef);
        if (limiterGain > 0.99999f)
            limiterGain = 1.0f;
        if (limiterGain < 1.0f)
        {
            l[i] *= limiterGain;
            if (stereo)
                r[i] *= limiterGain;
        }
        l[i] = glueOutputBend (l[i]);
        if (stereo)
            r[i] = glueOutputBend (r[i]);
    }
}

} // namespace vh
