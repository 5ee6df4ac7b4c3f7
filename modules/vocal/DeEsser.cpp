/*
 * Lowers sibilance by comparing the level in a detector band with a reference level and turning
 * the excess into a moving high shelf or, in wide mode, a plain gain. process gathers the controls
 * into a BlockSettings, starts glides and delay crossfades, then cuts the block into pieces for
 * runPiece. A piece carries the audio through delay, detection, gain computer and output by way of
 * shared scratch arrays. The running state sits in members that runPiece loads at its start and
 * stores at its end, so pieces must run in order, with writeCounter advanced between them. prepare
 * has to come before audio, because it sizes the rings.
 */
#include "modules/vocal/DeEsser.h"
#include "modules/vocal/DeEsserKernels.h"
#include "dsp/SmallMath.h"
#include "dsp/SampleGuard.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
constexpr float pi = 3.14159265358979323846f;

// A detector envelope below -65 dB counts as silence.
constexpr float silentPower = 3.16227766e-7f;   // 10^(-65/10)

// designFilters uses this both as the band-pass damping and as the weight of its band output,
// which brings the gain at the centre frequency to 1.
constexpr float bandPassK = 1.4285714f;   // 1 / 0.7
constexpr float butterworthK = 1.4144272f; // 1 / 0.707
constexpr float shelfK = 1.4142135f;       // sqrt 2


// 1 - exp(-1 / (T sr)): the share of the distance a one-pole smoother moves per sample.
float moveShare (double seconds, double sampleRate) noexcept
{
    // With 0.3 ms at 48 kHz the time constant is 14.4 samples and the share about 0.067.
    return (float) onePoleCoefficient (seconds, sampleRate);
}

// The mode's detector and smoother timing, as per-sample shares.
struct Timing
{
    double detectorAttack, detectorRelease, referenceAttack, referenceRelease, grAttack, grRelease;
    float ratio, shelfCornerFactor;
};

// The values are matched to the fields of Timing by position alone, so a field added or moved
// there must be moved in both lines. Times are in seconds.
constexpr Timing singleVocal { 0.0004, 0.030, 0.0005, 0.020, 0.0003, 0.040, 1.0f, 0.6f };
constexpr Timing allround { 0.0004, 0.090, 0.008, 0.140, 0.0003, 0.070, 0.6f, 0.8f };

// Copies coefficients but not the integrator states. runPiece needs this in the middle of a piece:
// its local filters hold the running states, while the members still hold those from the start of
// the piece, and copying whole filters would throw the signal history back.
void copyDesign (StateVariableFilter& to, const StateVariableFilter& from) noexcept
{
    to.type = from.type;
    to.a1 = from.a1;
    to.a2 = from.a2;
    to.a3 = from.a3;
    to.m0 = from.m0;
    to.m1 = from.m1;
    to.m2 = from.m2;
    to.k = from.k;
    to.g = from.g;
}
} // namespace

struct DeEsser::BlockSettings
{
    bool allround = false, wide = false, listen = false, delta = false, link = false;
    int stereoTarget = stereoBoth;
    float threshold = 0.0f, range = 0.0f;
    float detAttack = 0.0f, detRelease = 0.0f, refAttack = 0.0f, refRelease = 0.0f;
    float grAttack = 0.0f, grRelease = 0.0f, grFastRelease = 0.0f;
    float ratio = 1.0f;
    float fadeStep = 1.0f;
    bool external = false;
    int triggerDelay = 0;
};

DeEsser::DeEsser (float maxLookahead, bool followsLookahead)
    : Module ("ds", "De-Esser"), maxLookaheadMs (maxLookahead), latencyFollowsLookahead (followsLookahead)
{
    colourTemperature = "11000K";
}

DeEsser::~DeEsser()
{
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float>().swap (audioRing[c]);
        std::vector<float>().swap (triggerRing[c]);
    }
}

void DeEsser::addParameters (ParamDeclarer& d)
{
    d.flt (freq, "freq", "Frequency", 2000.0f, 16000.0f, 6500.0f, "Hz", 6000.0f, 0);
    d.flt (thresh, "thresh", "Threshold", -30.0f, 6.0f, -6.0f, "dB", noSkew, 1);
    d.flt (range, "range", "Range", 0.0f, 24.0f, 8.0f, "dB", noSkew, 1);
    d.choice (mode, "mode", "Mode", { "Single Vocal", "Allround" }, 0);
    d.choice (band, "band", "Band", { "Split", "Wide" }, 0);
    // The lookahead control is declared only when the instance has a lookahead at all;
    // lookaheadTargetSamples returns 0 before it reads the control when the maximum is 0 samples.
    if (maxLookaheadMs > 0.0f)
        d.flt (look, "look", "Lookahead", 0.0f, maxLookaheadMs, std::min (maxLookaheadMs, 1.5f), "ms", noSkew, 1);
    d.boolean (listen, "listen", "Listen", false);
    d.boolean (link, "link", "Stereo Link", true);
    d.boolean (delta, "delta", "Delta", false);
    d.choice (stereo, "stereo", "Stereo", { "Stereo", "Mid", "Side" }, 0);
    d.boolean (extsc, "extsc", "External Trigger", false);
}

void DeEsser::prepare (double newSampleRate, int, int)
{
    // A rate that is not finite or below 1000 Hz falls back to 48 kHz, since all lengths and
    // filter designs are derived from it.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 1000.0 ? newSampleRate : 48000.0;
    maxLookaheadSamples = lookaheadSamplesAt (sampleRate);

    // The size must be a power of two for the index mask and larger than the longest delay, so
    // that the oldest sample needed is not yet overwritten.
    const int ringSize = powerOfTwoAbove (maxLookaheadSamples + 5);
    for (int c = 0; c < 2; ++c)
    {
        audioRing[c].assign ((size_t) ringSize, 0.0f);
        triggerRing[c].assign ((size_t) ringSize, 0.0f);
    }
    ringMask = (std::uint32_t) ringSize - 1;
    writeCounter = 0;

    // 30 ms for a frequency glide and, below, 20 ms for a delay crossfade: 1440 and 960 samples at
    // 48 kHz. Both serve as divisors, hence the minimum of 1.
    glideLength = std::max (1, (int) std::floor (0.03 * sampleRate));
    crossfadeLength = std::max (1, (int) std::floor (0.02 * sampleRate));
    for (auto* f : { &detectorFilter, &referenceFilter, &listenFilter })
        f->sampleRate = sampleRate;

    glideStarted = false;
    // Values no control can produce: the first process call sees a mode change and has the filters
    // designed at the new rate.
    designedMode = -1;
    designedFrequency = -1.0f;
    // Set before reset, once maxLookaheadSamples is valid, because getMaxLatencySamples relies on
    // that value as soon as the flag is true.
    prepared = true;
    reset();
}

float DeEsser::readFrequency() const noexcept
{
    const float f = freq.get();
    // A non-finite setting keeps the last target, so the glide neither moves nor picks up a NaN.
    return std::isfinite (f) ? juce::jlimit (2000.0f, 16000.0f, f) : glideTarget;
}

int DeEsser::lookaheadTargetSamples() const noexcept
{
    if (maxLookaheadSamples < 1)
        return 0;
    const double samples = (double) look.get() / 1000.0 * sampleRate;
    if (! (samples > 0.0))   // NaN too
        return 0;
    // 1.5 ms at 48 kHz gives 72 samples. The cap keeps the result within the delay the rings were
    // sized for.
    return (int) std::min ((double) maxLookaheadSamples, std::round (samples));
}

// Clears the audio history, filters, envelopes and reductions, but not the glide, the delay choice
// or the stereo mode. process can therefore call it after a bad block without disturbing the
// controls; reset sets those as well.
void DeEsser::clearState() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (audioRing[c].begin(), audioRing[c].end(), 0.0f);
        std::fill (triggerRing[c].begin(), triggerRing[c].end(), 0.0f);
        shelfIc1[c] = shelfIc2[c] = 0.0f;
        detectorEnvelope[c] = referenceEnvelope[c] = 1.0e-9f;
        reductionDb[c] = 0.0f;
    }
    detectorFilter.clear();
    referenceFilter.clear();
    listenFilter.clear();
}

void DeEsser::reset()
{
    clearState();

    // The frequency starts on its setting, so there is no audible sweep after a reset.
    glideCurrent = glideTarget = readFrequency();
    glideRemaining = 0;
    glideStarted = true;

    // A negative delay makes the next process call adopt the lookahead directly, where a crossfade
    // would have nothing valid to fade from.
    delayCurrent = -1;
    crossfadeRemaining = 0;

    stereoFade = 1.0f;
    // The stereo mode is taken over at once with the fade fully open; only later changes go
    // through the fade in runPiece.
    appliedStereo = juce::jlimit (0, 2, juce::roundToInt (stereo.get()));

    if (latencyFollowsLookahead)
        currentLatency.exchange (lookaheadTargetSamples());
}

int DeEsser::lookaheadSamplesAt (double rate) const noexcept
{
    // Rounded up, so the maximum covers a fractional number of samples; a target is rounded to the
    // nearest sample and then capped by it.
    return maxLookaheadMs > 0.0f ? (int) std::ceil ((double) maxLookaheadMs * rate / 1000.0) : 0;
}

int DeEsser::getLatencySamples() const
{
    // Either the latency moves with the lookahead setting, or it stays at the maximum and the
    // setting only shifts the trigger, so a host sees a constant value.
    return latencyFollowsLookahead ? currentLatency.load() : getMaxLatencySamples();
}

// Before the first prepare, the maximum at the default rate (48 kHz), so that what the chain
// declares before playing already covers every lookahead setting there.
int DeEsser::getMaxLatencySamples() const
{
    return prepared.load() ? maxLookaheadSamples : lookaheadSamplesAt (48000.0);
}

// Designs the detector, reference and listen filters and the values that depend on frequency, from
// designedMode and the given centre. It writes members only; runPiece must copy the results into
// its locals for them to take effect within a piece.
void DeEsser::designFilters (float centreHz) noexcept
{
    const float sr = (float) sampleRate;
    const float top = 0.49f * sr;
    // The tangent grows without bound towards half the sample rate and changes sign beyond it, so
    // frequencies are held at 0.49 of the rate: at 22.05 kHz the 16 kHz reference corner becomes
    // about 10.8 kHz.
    auto gFor = [sr, top] (float hz) { return std::tan (pi * std::min (hz, top) / sr); };

    const float g = gFor (std::max (centreHz, 5.0f));
    if (designedMode == 1)
    {
        // The last three values weigh the input, band and low outputs. Input minus k times band
        // minus low is the high-pass; the low output alone, as in the next line, is the low-pass.
        detectorFilter.setCoefficients (SvfType::highPass, g, butterworthK, 1.0f, -butterworthK, -1.0f);
        referenceFilter.setCoefficients (SvfType::lowPass, gFor (16000.0f), 2.0f, 0.0f, 0.0f, 1.0f);
    }
    else
    {
        detectorFilter.setCoefficients (SvfType::bandPass, g, bandPassK, 0.0f, bandPassK, 0.0f);
        referenceFilter.setCoefficients (SvfType::highPass, gFor (80.0f), butterworthK, 1.0f, -butterworthK, -1.0f);
    }
    // The listen filter has the detector's response but its own states, because it runs on the
    // delayed audio and the detector on the trigger.
    listenFilter.setCoefficients (detectorFilter.type, detectorFilter.g, detectorFilter.k,
                                  detectorFilter.m0, detectorFilter.m1, detectorFilter.m2);

    // Tilts the detection by 3 dB per octave around 6 kHz: a centre of 12 kHz adds 3 dB to the
    // measured level and one of 3 kHz takes 3 dB off.
    offsetDb = 3.0f * std::log2 (centreHz / 6000.0f);
    const float r = designedMode == 1 ? allround.shelfCornerFactor : singleVocal.shelfCornerFactor;
    // The shelf starts below the detector's centre so that it has reached more of its depth there:
    // at 6500 Hz the corner is 3900 Hz in single vocal mode and 5200 Hz in allround mode.
    float corner = centreHz * r;
    corner = corner < 500.0f ? 500.0f : std::min (corner, 0.45f * sr);
    shelfG = std::tan (pi * corner / sr);
}

// The per-sample work on a piece of a block, on one or two channels, in five passes: the delays
// and the two detection filters; the levels in dB, four at a time; the gain computer; the shelf
// designs, four at a time; the listen filter, the shelf and the output. Only the passes that carry
// state from sample to sample run sample by sample, and each of them is short. While the stereo
// mode switches, the caller passes one sample at a time, so the switch takes effect at the next
// sample as it would sample by sample. Everything the passes change lives in locals and goes back
// at the end (so that stores to the block need no reloads).
template <int channels>
void DeEsser::runPiece (const BlockSettings& s, float* out0, float* out1, const float* trig0, const float* trig1,
                        int first, int n, float& largestDetector, float& largestReduction) noexcept
{
    // The scratch arrays hold one piece, so n must not exceed Scratch::length; process ensures
    // that.
    auto& k = scratch;
    StateVariableFilter detector = detectorFilter, reference = referenceFilter, listener = listenFilter;
    float envD[2] = { detectorEnvelope[0], detectorEnvelope[1] };
    float envR[2] = { referenceEnvelope[0], referenceEnvelope[1] };
    float gr[2] = { reductionDb[0], reductionDb[1] };
    float offset = offsetDb, cornerG = shelfG;
    float glide = glideCurrent, designed = designedFrequency;
    int glideLeft = glideRemaining;
    int applied = appliedStereo;
    float fade = stereoFade;
    int crossfadeLeft = crossfadeRemaining;

    const bool follow = latencyFollowsLookahead;
    const std::uint32_t mask = ringMask;
    // When the latency follows the lookahead, the audio is delayed by the current lookahead;
    // otherwise by the maximum, whatever the setting.
    const std::uint32_t audioDelay = (std::uint32_t) (follow ? delayCurrent : maxLookaheadSamples);
    const std::uint32_t oldDelay = (std::uint32_t) delayPrevious;
    const std::uint32_t triggerDelay = (std::uint32_t) s.triggerDelay;
    float* audio[2] = { audioRing[0].data(), audioRing[1].data() };
    float* trigger[2] = { triggerRing[0].data(), triggerRing[1].data() };
    const std::uint32_t counter = writeCounter;   // already moved past the earlier pieces
    const float crossfadeScale = 1.0f / (float) crossfadeLength;
    const float glideTo = glideTarget, glideBy = glideStep;

    // Pass 1: glide, stereo fade, delays, mid/side, detection filters and envelopes.
    for (int j = 0; j < n; ++j)
    {
        const int i = first + j;
        if (glideLeft > 0)
        {
            glide += glideBy;
            // Landing on the exact target removes the rounding error that the repeated additions
            // have built up.
            if (--glideLeft == 0)
                glide = glideTo;
        }
        // The design is checked every 32 samples of the block and skipped for changes up to 0.5
        // Hz. A glide from 6500 to 8000 Hz over 1440 samples moves about 33 Hz between checks. A
        // glide that ends between two checks is picked up at the next one.
        if ((i & 31) == 0 && std::abs (glide - designed) > 0.5f)
        {
            designed = glide;
            designFilters (glide);
            copyDesign (detector, detectorFilter);
            copyDesign (reference, referenceFilter);
            copyDesign (listener, listenFilter);
            offset = offsetDb;
            cornerG = shelfG;
        }
        // Stored per sample because passes 2 and 4 run after this loop, when offset and cornerG
        // already hold the values from the end of the piece.
        k.offset[j] = offset;
        k.corner[j] = cornerG;

        if (s.stereoTarget == applied)
            fade = std::min (fade + s.fadeStep, 1.0f);
        else
        {
            // A mode change first fades the reduction out. Only when the fade is at 0 and both
            // channels are below 0.0001 dB does the new mode take over, so the reductions do not
            // jump from left/right to mid/side. The fade then opens again. The test reads gr as
            // pass 3 left it, which is why pieces are one sample long during the change.
            fade = std::max (fade - s.fadeStep, 0.0f);
            if (fade == 0.0f && gr[0] < 1.0e-4f && gr[1] < 1.0e-4f)
            {
                applied = s.stereoTarget;
                gr[0] = gr[1] = 0.0f;
            }
        }
        k.weight[j] = smoothstep (fade);

        float x[2] = { unbrokenOrZero (out0[i]), channels > 1 ? unbrokenOrZero (out1[i]) : 0.0f };
        float tr[2] = { x[0], x[1] };
        if (s.external)
        {
            tr[0] = unbrokenOrZero (trig0[i]);
            tr[1] = channels > 1 ? unbrokenOrZero (trig1[i]) : 0.0f;
        }

        const std::uint32_t w = counter + (std::uint32_t) j;
        float oldWeight = 0.0f;
        // The weight of the old delay starts at 1, when the whole crossfade is still to come, and
        // falls to 0, so the two read positions blend without a jump.
        if (follow && crossfadeLeft > 0)
            oldWeight = smoothstep ((float) crossfadeLeft * crossfadeScale);
        float d[2];
        // Both rings are written even for a mono block, the second with zeros, so no old audio is
        // left in it for a later stereo block.
        for (int c = 0; c < 2; ++c)
        {
            audio[c][w & mask] = x[c];
            trigger[c][w & mask] = tr[c];
            // The write comes first, so a delay of 0 reads the current sample. The unsigned
            // subtraction stays correct when the counter wraps, because the ring size divides the
            // counter's range.
            float v = audio[c][(w - audioDelay) & mask];
            if (follow)
            {
                if (crossfadeLeft > 0)
                    v = v * (1.0f - oldWeight) + audio[c][(w - oldDelay) & mask] * oldWeight;
            }
            else
                tr[c] = trigger[c][(w - triggerDelay) & mask];
            d[c] = v;
        }
        if (crossfadeLeft > 0)
            --crossfadeLeft;

        // From here on index 0 is mid and index 1 side, for trigger and audio alike. The half is
        // applied here, so the output needs only a sum and a difference.
        if (applied != stereoBoth)
        {
            const float tm = 0.5f * (tr[0] + tr[1]), ts = 0.5f * (tr[0] - tr[1]);
            const float dm = 0.5f * (d[0] + d[1]), ds = 0.5f * (d[0] - d[1]);
            tr[0] = tm;
            tr[1] = ts;
            d[0] = dm;
            d[1] = ds;
        }

        float* powers = k.power + 4 * j;   // detector, reference of channel 0, then of channel 1
        // A mono block does not fill these two slots, yet pass 2 converts four values per sample;
        // 1.0 is a valid power, equal to 0 dB.
        powers[2] = powers[3] = 1.0f;
        for (int c = 0; c < channels; ++c)
        {
            k.dry[c][j] = d[c];
            const float yd = detector.processSample (c, tr[c]);
            const float yr = reference.processSample (c, tr[c]);
            const float pd = yd * yd, pr = yr * yr;
            // Power rises with the attack share and falls with the release share, so the envelope
            // catches a short burst and lets go slowly.
            envD[c] += (pd - envD[c]) * (pd > envD[c] ? s.detAttack : s.detRelease);
            envR[c] += (pr - envR[c]) * (pr > envR[c] ? s.refAttack : s.refRelease);
            // The small constant puts a floor of -120 dB under the conversion, so an envelope at
            // zero cannot give minus infinity.
            powers[2 * c] = envD[c] + 1.0e-12f;
            powers[2 * c + 1] = envR[c] + 1.0e-12f;
        }
    }
    const bool switching = s.stereoTarget != applied;   // constant over a piece of more than one sample

    // Pass 2: detector levels in dB over the threshold; a detector band below -65 dB is silence.
    deesser::powerDb (k.power, k.level, 4 * n);
    // The level is a ratio of detector to reference, so above the silence limit it does not depend
    // on how loud the voice is. A detector at -30 dB, a reference at -28 dB, an offset of 0.35 dB
    // and a threshold of -6 dB give 4.35 dB over.
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < n; ++j)
            k.det[c][j] = k.power[4 * j + 2 * c] >= silentPower
                              ? k.level[4 * j + 2 * c] - k.level[4 * j + 2 * c + 1] + k.offset[j] - s.threshold
                              : -100.0f;

    // Pass 3: link, the gain computer (a 4 dB quadratic knee), smoothing and meters.
    const float release = switching ? s.grFastRelease : s.grRelease;
    // In mid or side mode the other channel gets a weight of 0, so its reduction decays to
    // nothing, and it is kept out of the meters.
    const bool metered[2] = { applied != stereoSide, applied != stereoMid };
    const float sideWeight[2] = { applied == stereoSide ? 0.0f : 1.0f, applied == stereoMid ? 0.0f : 1.0f };
    float maxDet = largestDetector, maxGr = largestReduction;
    for (int j = 0; j < n; ++j)
    {
        float det[2] = { k.det[0][j], channels > 1 ? k.det[1][j] : -100.0f };
        // With linking, the stronger channel drives both, so equal reductions keep the stereo
        // image in place.
        if (s.link)
            det[0] = det[1] = std::max (det[0], det[1]);
        for (int c = 0; c < channels; ++c)
        {
            const float xdb = det[c];
            // The knee runs from -2 to +2 dB and meets both straight parts: at -2 it gives 0, at 0
            // it gives 0.5 and at +2 it gives 2.
            const float over = xdb <= -2.0f ? 0.0f : xdb >= 2.0f ? xdb : (xdb + 2.0f) * (xdb + 2.0f) * 0.125f;
            // The range caps the reduction before the weights are applied, so a fade can bring
            // even a fully limited reduction down to 0. In allround mode 10 dB over asks for 6 dB.
            const float targetDb = std::min (over * s.ratio, s.range) * (k.weight[j] * sideWeight[c]);
            // gr is a positive depth in dB, so a rising target means more reduction and takes the
            // attack share.
            gr[c] += (targetDb - gr[c]) * (targetDb > gr[c] ? s.grAttack : release);
            k.gr[c][j] = gr[c];
            if (metered[c])
            {
                maxDet = std::max (maxDet, xdb);
                maxGr = std::max (maxGr, gr[c]);
            }
        }
    }

    // Pass 4: the shelf (or gain) designs, a vector of samples at a time.
    if (! s.listen)
        for (int c = 0; c < channels; ++c)
            deesser::designShelves (k.gr[c], k.corner, { k.q[c], k.a[c], k.g[c], k.bigG[c], k.a1[c] }, n);

    // Pass 5: the listen filter (always, so that it is current when listening starts), the output
    // and the way back into the block.
    float shelf1[2] = { shelfIc1[0], shelfIc1[1] }, shelf2[2] = { shelfIc2[0], shelfIc2[1] };
    for (int j = 0; j < n; ++j)
    {
        float y[2] = { 0.0f, 0.0f };
        for (int c = 0; c < channels; ++c)
        {
            const float d = k.dry[c][j];
            const float heard = listener.processSample (c, d);
            float o;
            if (s.listen)
                o = heard;
            else if (s.wide)
                o = k.g[c][j] * d;
            else
            {
                const float A = k.a[c][j], g = k.g[c][j], G = k.bigG[c][j];
                const float a1 = k.a1[c][j];
                // Only a1 and bigG are stored per sample; the other two coefficients follow from
                // them with two multiplications.
                const float a2 = G * a1;
                const float a3 = G * a2;
                const auto v = svfStep (d, a1, a2, a3, shelf1[c], shelf2[c]);
                // Well below the corner the low output equals the input and the band output
                // vanishes, so the terms add up to d. Far above it both vanish and g * d remains,
                // which is the reduced treble.
                o = g * d + shelfK * (1.0f - A) * A * v.band + (1.0f - g) * v.low;
            }
            // Delta plays what the processing takes away: the delayed input minus the output, both
            // at the same delay.
            y[c] = s.delta ? d - o : o;
        }

        const int i = first + j;
        if (applied == stereoBoth)
        {
            out0[i] = y[0];
            if (channels > 1)
                out1[i] = y[1];
        }
        else if (s.listen)
        {
            // When listening in mid or side mode, the chosen signal goes to both outputs. Decoding
            // it would mix in the other one.
            const float v = applied == stereoMid ? y[0] : y[1];
            out0[i] = v;
            if (channels > 1)
                out1[i] = v;
        }
        else
        {
            out0[i] = y[0] + y[1];
            if (channels > 1)
                out1[i] = y[0] - y[1];
        }
    }

    // The local filters go back whole, with their states; their coefficients already match the
    // members after each copyDesign.
    detectorFilter = detector;
    referenceFilter = reference;
    listenFilter = listener;
    for (int c = 0; c < 2; ++c)
    {
        detectorEnvelope[c] = envD[c];
        referenceEnvelope[c] = envR[c];
        reductionDb[c] = gr[c];
        shelfIc1[c] = shelf1[c];
        shelfIc2[c] = shelf2[c];
    }
    glideCurrent = glide;
    glideRemaining = glideLeft;
    designedFrequency = designed;
    appliedStereo = applied;
    stereoFade = fade;
    crossfadeRemaining = crossfadeLeft;
    largestDetector = maxDet;
    largestReduction = maxGr;
}

void DeEsser::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = block.getNumSamples();
    const int numChannels = block.getNumChannels();

    // Before prepare the rings are empty and runPiece would index into nothing, so the block
    // passes unchanged and the meters go to rest.
    if (n <= 0 || numChannels <= 0 || audioRing[0].empty())
    {
        meterValue.exchange (0.0f);
        detectorLevel.exchange (-60.0f);
        return;
    }

    // ---- Once per block ----
    BlockSettings s;
    s.allround = juce::roundToInt (mode.get()) != 0;
    s.wide = juce::roundToInt (band.get()) == 1;
    s.listen = listen.isOn();
    // Listen wins over delta, since it plays the filtered input and there is no processed signal
    // to subtract.
    s.delta = delta.isOn() && ! s.listen;
    s.threshold = thresh.get();
    s.range = juce::jlimit (0.0f, 24.0f, range.get());   // the shelf design holds to 24 dB
    if (! std::isfinite (s.threshold))
        s.threshold = 0.0f;
    if (! std::isfinite (s.range))
        s.range = 0.0f;

    const int target = lookaheadTargetSamples();

    const auto* sc = context.sidechain;
    // An external trigger is used only if it covers the whole block; otherwise the module's own
    // input drives the detection, and no read goes past the sidechain's end.
    const bool external = extsc.isOn() && sc != nullptr && sc->getNumChannels() > 0 && sc->getNumSamples() >= n;
    const bool stereoBlock = numChannels >= 2;
    s.stereoTarget = stereoBlock ? juce::jlimit (0, 2, juce::roundToInt (stereo.get())) : stereoBoth;
    s.link = stereoBlock && link.isOn() && appliedStereo == stereoBoth;

    const auto& t = s.allround ? allround : singleVocal;
    s.detAttack = moveShare (t.detectorAttack, sampleRate);
    s.detRelease = moveShare (t.detectorRelease, sampleRate);
    s.refAttack = moveShare (t.referenceAttack, sampleRate);
    s.refRelease = moveShare (t.referenceRelease, sampleRate);
    s.grAttack = moveShare (t.grAttack, sampleRate);
    s.grRelease = moveShare (t.grRelease, sampleRate);
    s.grFastRelease = s.grAttack;   // the same 0.3 ms
    s.ratio = t.ratio;
    // The fade takes 12 ms in each direction, 576 samples at 48 kHz.
    s.fadeStep = 1.0f / (float) std::max (0.012 * sampleRate, 1.0);

    const float requested = readFrequency();
    if (! glideStarted)
    {
        glideCurrent = glideTarget = requested;
        glideRemaining = 0;
        glideStarted = true;
    }
    else if (! (requested == glideTarget))
    {
        // A new target during a glide starts from the current position and takes the full length
        // again, so the frequency changes direction without a jump.
        glideTarget = requested;
        glideStep = (glideTarget - glideCurrent) / (float) glideLength;
        glideRemaining = glideLength;
    }
    const int modeIndex = s.allround ? 1 : 0;
    if (modeIndex != designedMode)
    {
        designedMode = modeIndex;
        // A mode change needs new filters even at the same frequency. This value forces the design
        // check in runPiece to fire on the first sample of the block, whose index 0 passes the
        // test for every 32nd sample.
        designedFrequency = -1.0f;
    }

    int triggerDelay = 0;
    // With a fixed latency of, say, 240 samples and a target of 72, the audio is delayed by 240
    // and the trigger by 168, so detection leads by 72. With a latency that follows the setting, a
    // new delay is taken only when no crossfade is running; a change made during one is picked up
    // by a later block.
    if (latencyFollowsLookahead)
    {
        if (delayCurrent < 0)
        {
            delayCurrent = delayPrevious = target;
            crossfadeRemaining = 0;
            currentLatency.exchange (target);
        }
        else if (target != delayCurrent && crossfadeRemaining == 0)
        {
            delayPrevious = delayCurrent;
            delayCurrent = target;
            crossfadeRemaining = crossfadeLength;
            currentLatency.exchange (target);
        }
    }
    else
        triggerDelay = maxLookaheadSamples - target;

    // ---- Per sample ----
    s.external = external;
    s.triggerDelay = triggerDelay;
    float* out0 = block.getWritePointer (0);
    float* out1 = stereoBlock ? block.getWritePointer (1) : nullptr;
    const float* trig0 = external ? sc->getReadPointer (0) : nullptr;
    // A mono sidechain has only channel 0, which then triggers both channels.
    const float* trig1 = external ? sc->getReadPointer (std::min (1, sc->getNumChannels() - 1)) : nullptr;
    float largestDetector = -60.0f, largestReduction = 0.0f;
    for (int first = 0; first < n;)
    {
        // While the stereo mode switches, the switch may fall on any sample: one sample at a time.
        const int length = s.stereoTarget != appliedStereo ? 1 : std::min (Scratch::length, n - first);
        if (stereoBlock)
            runPiece<2> (s, out0, out1, trig0, trig1, first, length, largestDetector, largestReduction);
        else
            runPiece<1> (s, out0, nullptr, trig0, nullptr, first, length, largestDetector, largestReduction);
        first += length;
        // runPiece derives its ring positions from this counter, so it may move only after the
        // piece is done. It wraps by design.
        writeCounter += (std::uint32_t) length;
    }

    // A state that went non-finite in spite of the input guard would stay so: start again.
    float sum = detectorEnvelope[0] + detectorEnvelope[1] + referenceEnvelope[0] + referenceEnvelope[1]
              + reductionDb[0] + reductionDb[1] + shelfIc1[0] + shelfIc1[1] + shelfIc2[0] + shelfIc2[1];
    // One sum tests everything: an infinity or NaN in any term leaves it non-finite.
    for (const auto* f : { &detectorFilter, &referenceFilter, &listenFilter })
        sum += f->ic1eq[0] + f->ic1eq[1] + f->ic2eq[0] + f->ic2eq[1];
    if (! std::isfinite (sum))
    {
        clearState();
        largestReduction = 0.0f;
        largestDetector = -60.0f;
    }

    meterValue.exchange (largestReduction);
    detectorLevel.exchange (largestDetector);
}

} // namespace vh
