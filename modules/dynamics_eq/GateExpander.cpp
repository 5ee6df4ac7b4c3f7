/*
 * Lowers the level of quiet passages, either as a gate with hysteresis or as a downward expander
 * with a soft knee. For each sample it takes the louder of two detector channels, follows its
 * peak, turns that into a target gain in dB and smooths towards it before scaling the audio. Both
 * outputs get the same gain, so the stereo balance holds. Envelope, gain, hold counter, filter
 * states and the open flag carry over between blocks. Calling prepare forces a new filter design
 * on the next block.
 */
#include "modules/dynamics_eq/GateExpander.h"
#include "dsp/SampleGuard.h"
#include "dsp/OnePole.h"

#include <cmath>
#include <limits>

namespace vh
{

namespace
{
    // The detector's high-pass: the corner limited to 0.49 of the rate, g in single precision,
    // damping 1/0.707 (not sqrt 2). A new design restarts the filter from silence.
    void designDetectorHighPass (SvfSection& f, float cutoffHz) noexcept
    {
        // Keeps the tangent's argument below pi/2, where it would blow up. With a 1.2 kHz corner
        // the limit matters only at rates under about 2.45 kHz.
        const float fc = (float) juce::jmin ((double) cutoffHz, 0.49 * f.sampleRate);
        const float g = std::tan (juce::MathConstants<float>::pi * fc / (float) f.sampleRate);
        constexpr float k = 1.4144272f;
        f.setCoefficients (SvfType::highPass, g, k, 1.0f, -k, -1.0f);
        f.clear();
    }
}

GateExpander::GateExpander (juce::String moduleId, juce::String name)
    : Module (std::move (moduleId), std::move (name))
{
}

void GateExpander::addParameters (ParamDeclarer& d)
{
    d.flt (thresh, "thresh", "Threshold", -80.0f, 0.0f, -45.0f, "dB", noSkew, 1);
    d.flt (range, "range", "Range", 0.0f, 80.0f, 40.0f, "dB", noSkew, 1);
    d.flt (attack, "attack", "Attack", 0.05f, 50.0f, 0.5f, "ms", 2.0f, 2);
    d.flt (hold, "hold", "Hold", 0.0f, 500.0f, 30.0f, "ms", 50.0f, 0);
    d.flt (release, "release", "Release", 5.0f, 2000.0f, 150.0f, "ms", 150.0f, 0);
    d.flt (hyst, "hyst", "Hysteresis", 0.0f, 12.0f, 4.0f, "dB", noSkew, 1);
    // The order of the choices is a contract with process, which treats index 1 as Expand. The
    // filter choices below likewise index scHpfFrequencies.
    d.choice (mode, "mode", "Mode", { "Gate", "Expand" }, 0);
    d.choice (schpf, "schpf", "SC HPF", { "Off", "80 Hz", "150 Hz", "300 Hz", "600 Hz", "1.2 kHz" }, 0);
    d.boolean (extsc, "extsc", "External SC", false);
}

void GateExpander::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    for (auto& f : scFilter)
        f.sampleRate = newSampleRate;
    // No valid index equals -1, so the next process call redesigns the filters for the new rate.
    lastSchpfIndex = -1;
    reset();
}

// Leaves isOpen and the filter coefficients alone, so process can also use it to recover without a
// redesign.
void GateExpander::clearRunningState() noexcept
{
    for (auto& f : scFilter)
        f.clear();
    envelope = 0.0f;
    gainDb = 0.0f;
    holdCounter = 0;
}

void GateExpander::reset()
{
    clearRunningState();
    // Starts open at 0 dB. In Gate mode, a silent start then fades down at the release rate, as
    // the hold counter is zero.
    isOpen = true;
}

namespace
{
    float smoothingCoefficient (float ms, double sampleRate)
    {
        // A time of zero gives coefficient 1, which reaches the target in one sample.
        return ms > 0.0f ? (float) onePoleCoefficient ((double) ms * 0.001, sampleRate) : 1.0f;
    }

}

void GateExpander::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    const int n = block.getNumSamples();
    const int numChannels = block.getNumChannels();

    // 1. Detector source.
    const juce::AudioBuffer<float>* sc = context.sidechain;
    // The sidechain must have a channel and at least n samples, or reading it would run past its
    // end. Otherwise the detector falls back to the block itself.
    const bool external = extsc.get() > 0.5f && sc != nullptr && sc->getNumChannels() >= 1
                          && sc->getNumSamples() >= n;

    // 2. Filter design; a change restarts the filters from silence.
    const int hpIndex = juce::jlimit (0, 5, (int) std::lround (schpf.get()));
    if (hpIndex != lastSchpfIndex)
    {
        // The floor gives even "Off" a usable corner. That design is made but not run, since
        // filtered is false for index 0.
        const float f = juce::jmax (scHpfFrequencies[hpIndex], 20.0f);
        for (auto& filter : scFilter)
            designDetectorHighPass (filter, f);
        lastSchpfIndex = hpIndex;
    }
    const bool filtered = hpIndex >= 1;

    // 3. Block constants.
    const bool expand = std::lround (mode.get()) == 1;
    const float T = thresh.get();
    const float R = range.get();
    const float H = hyst.get();
    const float E = (float) onePoleRetention (0.004, sampleRate);
    // cA applies while the gain rises and cR while it falls, so attack is the opening time and
    // release the closing time.
    const float cA = smoothingCoefficient (attack.get(), sampleRate);
    const float cR = smoothingCoefficient (release.get(), sampleRate);
    // For example, 30 ms at 48 kHz is 1440 samples.
    const int holdSamples = (int) (sampleRate * (double) hold.get() * 0.001);

    const bool stereo = numChannels != 1;
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    if (external)
    {
        in0 = sc->getReadPointer (0);
        // A mono sidechain feeds both detector channels of a stereo block. A mono block uses only
        // the sidechain's first channel.
        in1 = stereo ? sc->getReadPointer (juce::jmin (1, sc->getNumChannels() - 1)) : nullptr;
    }
    else if (numChannels >= 1)
    {
        in0 = block.getReadPointer (0);
        in1 = numChannels >= 2 ? block.getReadPointer (1) : nullptr;
    }
    float* out0 = numChannels >= 1 ? block.getWritePointer (0) : nullptr;
    float* out1 = numChannels >= 2 ? block.getWritePointer (1) : nullptr;

    float maxReduction = 0.0f;

    for (int s = 0; s < n; ++s)
    {
        // 4.1 Detector value.
        float D = 0.0f;
        if (in0 != nullptr)
        {
            // A NaN or infinity entering here would persist in the filter and envelope, so it is
            // replaced by zero.
            float x0 = finiteOrZero (in0[s]);
            if (filtered)
                x0 = scFilter[0].processSample (0, x0);
            D = std::abs (x0);
            if (in1 != nullptr)
            {
                float x1 = finiteOrZero (in1[s]);
                // The second channel uses state slot 1 of the second filter, and the finite check
                // after the loop reads that same slot.
                if (filtered)
                    x1 = scFilter[1].processSample (1, x1);
                D = juce::jmax (D, std::abs (x1));
            }
        }

        // 4.2 Peak envelope: instant attack, 4 ms release.
        envelope = envelope < D ? D : D + (envelope - D) * E;

        // 4.3 Level.
        const float L = 20.0f * std::log10 (juce::jmax (envelope, 1.0e-10f));

        // 4.4 Target gain.
        float G;
        if (! expand)
        {
            // With T = -45 and H = 4, the gate opens above -45 dB and can close only below -49 dB.
            // In between, neither the state nor the hold counter changes.
            if (L > T)
            {
                isOpen = true;
                holdCounter = holdSamples;
            }
            else if (isOpen && L < T - H)
            {
                // The counter runs down only on samples below the lower limit. With a hold of
                // 1440, that many pass and the next one closes the gate.
                if (holdCounter < 1)
                    isOpen = false;
                else
                    --holdCounter;
            }
            G = isOpen ? 0.0f : -R;
        }
        else
        {
            // Hysteresis plays no part in this mode; the hold alone delays the reduction once the
            // level falls to T or below.
            if (L > T)
                holdCounter = holdSamples;

            float r;
            if (holdCounter > 0)
            {
                r = 0.0f;
                if (L <= T)
                    --holdCounter;
            }
            else
            {
                const float d = T - L;
                // d is the distance below the threshold. The knee gives 0 at d = -3, 0.75 at 0 and
                // 3 at 3, where it meets the straight line in both value and slope. Beyond it,
                // each dB below T removes one more dB, so 10 dB under gives 10 dB, until R caps
                // it.
                r = d <= -3.0f ? 0.0f : (d < 3.0f ? (d + 3.0f) * (d + 3.0f) / 12.0f : d);
            }
            r = juce::jmin (r, R);
            // In this mode the flag does not affect the gain; it reports open while the target
            // reduction is under 1 dB, about 0.46 dB below T with no hold running.
            isOpen = r < 1.0f;
            G = -r;
        }

        // 4.5 Smoothing in dB.
        gainDb += (G - gainDb) * (gainDb < G ? cA : cR);

        // 4.6 Gain on the first two channels.
        const float g = std::pow (10.0f, 0.05f * gainDb);
        // Without an external sidechain the detector reads this same buffer, so the sample must be
        // scaled only after it has been measured.
        if (out0 != nullptr)
            out0[s] *= g;
        if (out1 != nullptr)
            out1[s] *= g;

        // The gain in dB is zero or negative, so this records the deepest reduction of the block
        // as a positive number.
        maxReduction = juce::jmax (maxReduction, -gainDb);
    }

    // Huge but finite input can still overflow a filter state; start again from silence then.
    if (! std::isfinite (envelope + gainDb + scFilter[0].ic1eq[0] + scFilter[0].ic2eq[0]
                         + scFilter[1].ic1eq[1] + scFilter[1].ic2eq[1]))
    {
        // One bad term makes the whole sum non-finite, so a single test covers all the states.
        // Gain restarts at 0 dB, and the meter drops the block's reading.
        clearRunningState();
        maxReduction = 0.0f;
    }

    meterValue.store (maxReduction);
    // An empty block reports zero reduction but leaves the last published open state alone.
    if (n > 0)
        gateOpen.store (isOpen);
}

} // namespace vh
