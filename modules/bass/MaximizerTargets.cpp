#include "modules/bass/Maximizer.h"

#include <algorithm>
#include <cmath>

namespace vh
{

float Maximizer::targetLoudnessOf (float raw) noexcept
{
    const int index = raw >= 0.5f ? std::min (3, (int) (raw + 0.5f)) : 0;
    return targetLufs[index];
}

// Gain staging for the block: Gain plus the Auto Target gain into the input ramp; Unity Listen
// takes exactly that back after the limiter, otherwise Platform Preview turns a output louder than
// the platform's playback level down to it.
Maximizer::Staging Maximizer::stageGains() noexcept
{
    Staging st;
    st.autoTarget = autotgt.isOn();
    st.adapting = st.autoTarget && ! lock.isOn();
    if (! st.autoTarget)
    {
        autoGain = 0.0f;
        smoothingPrimed = heldPrimed = false;
    }

    const float totalDb = gain.get() + autoGain;
    autoGainDb.store (autoGain);
    gainRamp.setTarget (std::pow (10.0f, totalDb / 20.0f));

    float previewDb = 0.0f;
    const float previewRaw = preview.get();
    if (previewRaw >= 0.5f)
    {
        const float integrated = outputMeter.integrated.load();
        if (integrated > -60.0f)
            previewDb = std::min (0.0f, (previewRaw >= 1.5f && previewRaw < 2.5f ? -16.0f : -14.0f) - integrated);
    }
    monitorRamp.setTarget (std::pow (10.0f, (unity.isOn() ? -totalDb : previewDb) / 20.0f));

    st.target = targetLoudnessOf (target.get());
    return st;
}

// Holds the loud passages of the limited output 0.3 LU above the target: the momentary loudness,
// smoothed over about 1.5 s, pulls the gain a fortieth of the way each 100 ms. Passages more than
// 2 LU under the recent loudest input (a held level that falls 0.1 LU per second) are left at
// their distance instead of being pulled up.
void Maximizer::adjustAutoTarget (float targetLufsNow) noexcept
{
    const float momentary = targetMeter.momentary.load();
    const float shortTerm = targetMeter.shortTerm.load();
    const float input = inputMeter.shortTerm.load();
    if (! (momentary > -60.0f && momentary > targetLufsNow - 20.0f && shortTerm > -60.0f))
        return;

    heldLoudness = heldPrimed ? std::max (heldLoudness - 0.01f, input) : input;
    heldPrimed = true;
    if (! (input >= heldLoudness - 2.0f))
        return;

    double power = std::pow (10.0, ((double) momentary + 0.691) / 10.0);
    if (smoothingPrimed)
        power = smoothedPower + (power - smoothedPower) * 0.06666667;
    smoothedPower = power;
    smoothingPrimed = true;

    const double loudness = 10.0 * std::log10 (std::max (power, 1.0e-12)) - 0.691;
    const float gainDb = gain.get();
    autoGain = std::clamp ((float) (autoGain + 0.025 * ((targetLufsNow + 0.3) - loudness)), -12.0f - gainDb,
                           30.0f - gainDb);
}

} // namespace vh
