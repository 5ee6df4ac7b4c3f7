/*
 * Prepares and clears the riser's signal path and turns its settings into values for the engines.
 * prepare sizes the buffers, builds the 16 times oversampler, measures its latency and DC level,
 * and finishes with reset. riseTarget derives the rise from the knob and the transport, while
 * echoParams and spaceParams map the rise and an amount to complete delay and reverb settings.
 * clearAfterNonFinite is the smaller reset, dropping the audio memory while the rise ramp and the
 * sweep's tuning stay.
 */
#include "modules/vocal_extra/Riser.h"
#include "dsp/NoteDivisions.h"
#include "dsp/SmallMath.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
    constexpr int oversamplingStages = 4;   // 2^4 = 16 times
    constexpr int factor = 1 << oversamplingStages;

    constexpr bool sameName (const char* a, const char* b)
    {
        // Stops at the first difference or at the end of a. The final comparison then tells a
        // prefix from a match: "1/8" against "1/8D" compares the terminator with 'D' and fails.
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    // The division's index, found at compile time (the audio thread builds no strings).
    constexpr int divisionIndex (const char* name)
    {
        for (int i = 0; i < numNoteDivisions; ++i)
            if (sameName (noteDivisions[i].name, name))
                return i;
        return noteDivisionFallback;
    }

    constexpr int dottedEighth = divisionIndex ("1/8D");
    constexpr int quarter = divisionIndex ("1/4");
    // Stops the build if the table's order changes under these two indices.
    static_assert (dottedEighth == 9 && quarter == 10);

    float secondsPerBeat (double bpm) noexcept
    {
        if (! (bpm > 0.0))   // no tempo, or a NaN
            bpm = 120.0;
        // The tempo is held to 20..400 bpm, so a beat lasts between 3 and 0.15 seconds.
        return (float) (bpm < 20.0 ? 3.0 : 60.0 / std::min (bpm, 400.0));
    }
}

Riser::Riser() : Module ("rise", "Riser")
{
    reportsGainReduction = false;
}

Riser::~Riser() = default;

void Riser::addParameters (ParamDeclarer& d)
{
    d.flt (riseParam, "rise", "Rise", 0.0f, 100.0f, 0.0f, "%", noSkew, 1);
    d.choice (syncParam, "sync", "Sync", { "Manual", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }, 0);
    d.flt (curveParam, "curve", "Curve", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.flt (filterParam, "filter", "Filter", 0.0f, 100.0f, 100.0f, "%", noSkew, 1);
    d.flt (spaceParam, "space", "Space", 0.0f, 100.0f, 70.0f, "%", noSkew, 1);
    d.flt (echoParam, "echo", "Echo", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.flt (phaserParam, "phaser", "Phaser", 0.0f, 100.0f, 40.0f, "%", noSkew, 1);
    d.flt (driveParam, "drive", "Drive", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.flt (widthParam, "width", "Width", 0.0f, 100.0f, 60.0f, "%", noSkew, 1);
    d.flt (noiseParam, "noise", "Noise", 0.0f, 100.0f, 35.0f, "%", noSkew, 1);
}

void Riser::designSweep (double hz, double q) noexcept
{
    // Keeps the corner below half the rate. The floor under q, which is handed on as the damping,
    // keeps that above zero.
    const double corner = std::min (std::max (hz, 5.0), 0.49 * sampleRate);
    const double damping = std::max (q, 0.025);
    for (auto& section : sweep)
        section.designHighPass (corner, damping);
}

void Riser::prepare (double rate, int maxBlockSize, int)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 48000.0;
    sampleRate = rate;
    space.prepare (rate);
    echo.prepare (rate);

    const int samples = std::max (1, maxBlockSize);
    preparedBlock = samples;
    for (auto* b : { &echoSend, &spaceSend, &echoReturn, &spaceReturn })
    {
        // The last argument lets an allocation that is already big enough be reused, and nothing
        // is wiped on the way, hence the clear.
        b->setSize (2, samples, false, false, true);
        b->clear();
    }

    for (auto& section : sweep)
        section.sampleRate = rate;
    cutoffHz = 10.0f;
    resonanceQ = 0.7f;
    designSweep (std::min (10.0, 0.49 * rate), 0.7);

    riseRamp.length = std::max (1, (int) (0.025 * rate));
    riseRamp.remaining = 0;

    using OS = juce::dsp::Oversampling<float>;
    // The final false leaves the latency fractional; the lines below bring it to a whole number of
    // samples.
    oversampler = std::make_unique<OS> (2, oversamplingStages, OS::filterHalfBandFIREquiripple, true, false);
    oversampler->initProcessing ((size_t) samples);

    const double latency = (double) oversampler->getLatencyInSamples();
    const int b = (int) std::lround (latency * factor);
    // Pads the latency, counted in oversampled samples, up to a multiple of 16. A latency of 60.3
    // samples gives b = 965, which is 5 past a multiple, so alignDelay is 11 and latencySamples is
    // 976 / 16 = 61. The outer modulo keeps the padding at 0 when b already divides evenly.
    alignDelay = ((-b) % factor + factor) % factor;
    latencySamples = (b + alignDelay) / factor;

    // The pass's level at DC. At least 4096 samples, so that the reading has settled whatever the
    // block size (64 blocks of one sample would end inside the filters' latency).
    {
        juce::AudioBuffer<float> ones (2, samples);
        const int blocks = std::max (64, (4096 + samples - 1) / samples);
        float last = 0.0f;
        for (int k = 0; k < blocks; ++k)
        {
            // Downsampling writes into this same buffer, so the ones have to be filled in again
            // for every pass.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, samples);
            juce::dsp::AudioBlock<float> block (ones);
            oversampler->processSamplesUp (block);
            oversampler->processSamplesDown (block);
            last = ones.getSample (0, samples - 1);
        }
        // Corrects only a reading within 5 % of unity, so 0.98 gives a gain of about 1.02.
        // Anything further off, NaN included, leaves the gain at 1.
        dcGain = std::abs (last - 1.0f) < 0.05f ? 1.0f / last : 1.0f;
    }

    alignSize = powerOfTwoAbove (alignDelay);
    // Works as a wrap-around mask only because the size is a power of two; the same holds for
    // riseMask. The align ring has room for two channels, the rise ring for one block plus the
    // latency.
    alignMask = alignSize - 1;
    alignRing.assign ((size_t) (2 * alignSize), 0.0f);
    riseSize = powerOfTwoAbove (samples + latencySamples);
    riseMask = riseSize - 1;
    riseRing.assign ((size_t) riseSize, 0.0f);
    riseCurve.assign ((size_t) samples, 0.0f);
    monoRight.assign ((size_t) samples, 0.0f);

    meter.prepare (rate);
    levelCoef = (float) onePoleCoefficient (1.5, rate);
    // Has to come after the measurement, which leaves the oversampler's filters full of ones.
    reset();
}

void Riser::reset()
{
    space.reset();
    echo.reset();
    for (auto& section : sweep)
        section.clear();
    cutoffHz = 10.0f;
    resonanceQ = 0.7f;
    designSweep (10.0, 0.7);
    for (auto& state : driveState)
        state[0] = state[1] = 0.0;
    std::fill (std::begin (phaserLeft), std::end (phaserLeft), 0.0f);
    std::fill (std::begin (phaserRight), std::end (phaserRight), 0.0f);
    phaserPhase = 0.0f;
    phaserFeedbackLeft = phaserFeedbackRight = 0.0f;
    // The noise restarts too, so that a render after a reset repeats the one before it.
    noiseState = initialNoiseState;
    if (oversampler != nullptr)
        oversampler->reset();
    std::fill (alignRing.begin(), alignRing.end(), 0.0f);
    alignWrite = 0;
    std::fill (riseRing.begin(), riseRing.end(), 0.0f);
    riseWrite = 0;
    meter.reset();
    levelGainDb = levelTargetDb = 0.0f;
    referenceAge = 1 << 30;
    tailLevel = 0.0f;
    sampleCounter = 0;

    // Starts from the knob alone, as there is no transport position here; riseTarget brings in the
    // sync.
    const float r = riseParam.get() * 0.01f;
    riseRamp.current = riseRamp.target = r;
    riseRamp.step = 0.0f;
    riseRamp.remaining = 0;
    riseRamp.initialised = true;
}

void Riser::clearAfterNonFinite() noexcept
{
    // The engines guard their own outputs; forgetting their lines is cheap and keeps the returns clean.
    space.reset();
    echo.reset();
    for (auto& section : sweep)
        section.clear();
    for (auto& state : driveState)
        state[0] = state[1] = 0.0;
    std::fill (std::begin (phaserLeft), std::end (phaserLeft), 0.0f);
    std::fill (std::begin (phaserRight), std::end (phaserRight), 0.0f);
    phaserFeedbackLeft = phaserFeedbackRight = 0.0f;
    if (oversampler != nullptr)
        oversampler->reset();
    std::fill (alignRing.begin(), alignRing.end(), 0.0f);
    tailLevel = 0.0f;
    // The level glide survives unless one of its two values is itself broken, in which case both
    // restart at 0 dB.
    if (! std::isfinite (levelGainDb) || ! std::isfinite (levelTargetDb))
        levelGainDb = levelTargetDb = 0.0f;
}

// In Manual, or with the transport stopped, the knob is the rise. Otherwise the knob sets the
// height of a ramp that climbs over the chosen number of bars and falls back to 0 at each repeat.
float Riser::riseTarget (const ProcessContext& context) const noexcept
{
    const float rise = riseParam.get() * 0.01f;
    const int choice = (int) std::lround (syncParam.get());
    if (choice < 1 || ! context.isPlaying)
        return rise;
    // Choices 1 to 5 mean 1, 2, 4, 8 and 16 bars, each counted as four quarter notes whatever the
    // time signature. With "4 bars" the length is 16, so position 20 is a quarter of the way up,
    // and a knob at 80 % gives 0.2.
    const double bars = (double) (1 << (std::min (choice, 5) - 1));
    const double length = 4.0 * bars;
    // A negative position is held at the start of the ramp, since fmod would otherwise return a
    // negative rise.
    const double ppq = std::isfinite (context.ppqPosition) ? std::max (context.ppqPosition, 0.0) : 0.0;
    return rise * (float) (std::fmod (ppq, length) / length);
}

DelayParams Riser::echoParams (double bpm, float wEnd, float echoAmount) noexcept
{
    DelayParams p;
    const float spb = secondsPerBeat (bpm);
    p.mode = 0;
    // The two sides get different times: at 120 bpm a beat is 0.5 s, so the left repeats at 375 ms
    // and the right at 500 ms.
    p.timeLMs = noteDivisions[dottedEighth].beats * spb * 1000.0f;
    p.timeRMs = noteDivisions[quarter].beats * spb * 1000.0f;
    p.pingPong = true;
    // Grows from 0.25 to 0.85 when both factors reach 1, which stays below unity so the repeats
    // still die away.
    p.feedback = 0.25f + 0.6f * wEnd * echoAmount;
    p.lowCutHz = 300.0f;
    p.highCutHz = 7000.0f;
    p.drive = 0.1f;
    p.modDepth = 0.1f;
    p.modRateHz = 0.8f;
    p.flutter = 0.2f;
    p.character = 0.3f;
    p.freeze = false;
    p.width = 1.0f;
    p.feelMs = 0.0f;
    p.loFi = 0.0f;
    p.pattern = 0;
    p.style = 0;
    p.styleAmount = 1.0f;
    p.tapMain = 1.0f;
    const float positions[8] = { 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 0.6667f };
    for (int k = 0; k < 8; ++k)
    {
        p.tapPos[k] = positions[k];
        p.tapLevel[k] = 0.0f;
        p.tapPan[k] = 0.0f;
    }
    return p;
}

ReverbParams Riser::spaceParams (float wEnd, float spaceAmount) noexcept
{
    ReverbParams p;
    p.algorithm = 0;
    p.predelayMs = 20.0f;
    // The tail lengthens from 1.2 s to 8.2 s with both factors at 1; a rise of 0.5 with an amount
    // of 0.7 gives 3.65 s.
    p.decaySeconds = 1.2f + 7.0f * wEnd * spaceAmount;
    p.size = 0.75f;
    p.diffusion = 0.85f;
    p.balance = 0.85f;
    p.damping = 0.35f;
    p.bassMult = 1.0f;
    p.bassXoverHz = 300.0f;
    p.modDepth = 0.45f;
    p.modRateHz = 0.6f;
    p.lowCutHz = 250.0f;
    p.highCutHz = 11000.0f;
    p.width = 1.2f;
    p.freeze = false;
    p.shimmer = 0.5f;
    p.shimmerInterval = 0;
    return p;
}

} // namespace vh
