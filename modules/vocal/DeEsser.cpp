#include "modules/vocal/DeEsser.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr float pi = 3.14159265358979323846f;

// Samples beyond this (+120 dBFS) are as broken as non-finite ones: their squares would overflow
// the envelopes, which would then never recover.
constexpr float brokenSampleLimit = 1.0e6f;

// A detector envelope below -65 dB counts as silence.
constexpr float silentPower = 3.16227766e-7f;   // 10^(-65/10)

constexpr float bandPassK = 1.4285714f;   // 1 / 0.7
constexpr float butterworthK = 1.4144272f; // 1 / 0.707
constexpr float shelfK = 1.4142135f;       // sqrt 2

// A broken sample enters as silence.
float cleanSample (float x) noexcept
{
    return std::abs (x) <= brokenSampleLimit ? x : 0.0f;   // false for NaN
}

// 1 - exp(-1 / (T sr)): the share of the distance a one-pole smoother moves per sample.
float moveShare (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float smoothstep (float u) noexcept
{
    return (3.0f - 2.0f * u) * u * u;
}

int powerOfTwoAbove (int n) noexcept
{
    int size = 1;
    while (size <= n)
        size <<= 1;
    return size;
}

// The mode's detector and smoother timing, as per-sample shares.
struct Timing
{
    double detectorAttack, detectorRelease, referenceAttack, referenceRelease, grAttack, grRelease;
    float ratio, shelfCornerFactor;
};

constexpr Timing singleVocal { 0.0004, 0.030, 0.0005, 0.020, 0.0003, 0.040, 1.0f, 0.6f };
constexpr Timing allround { 0.0004, 0.090, 0.008, 0.140, 0.0003, 0.070, 0.6f, 0.8f };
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
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 1000.0 ? newSampleRate : 48000.0;
    maxLookaheadSamples = maxLookaheadMs > 0.0f ? (int) std::ceil ((double) maxLookaheadMs * sampleRate / 1000.0) : 0;

    const int ringSize = powerOfTwoAbove (maxLookaheadSamples + 5);
    for (int c = 0; c < 2; ++c)
    {
        audioRing[c].assign ((size_t) ringSize, 0.0f);
        triggerRing[c].assign ((size_t) ringSize, 0.0f);
    }
    ringMask = (std::uint32_t) ringSize - 1;
    writeCounter = 0;

    glideLength = std::max (1, (int) std::floor (0.03 * sampleRate));
    crossfadeLength = std::max (1, (int) std::floor (0.02 * sampleRate));
    for (auto* f : { &detectorFilter, &referenceFilter, &listenFilter })
        f->sampleRate = sampleRate;

    glideStarted = false;
    designedMode = -1;
    designedFrequency = -1.0f;
    reset();
}

float DeEsser::readFrequency() const noexcept
{
    const float f = freq.get();
    return std::isfinite (f) ? juce::jlimit (2000.0f, 16000.0f, f) : glideTarget;
}

int DeEsser::lookaheadTargetSamples() const noexcept
{
    if (maxLookaheadSamples < 1)
        return 0;
    const double samples = (double) look.get() / 1000.0 * sampleRate;
    if (! (samples > 0.0))   // NaN too
        return 0;
    return (int) std::min ((double) maxLookaheadSamples, std::round (samples));
}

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

    glideCurrent = glideTarget = readFrequency();
    glideRemaining = 0;
    glideStarted = true;

    delayCurrent = -1;
    crossfadeRemaining = 0;

    stereoFade = 1.0f;
    appliedStereo = juce::jlimit (0, 2, juce::roundToInt (stereo.get()));

    if (latencyFollowsLookahead)
        currentLatency.exchange (lookaheadTargetSamples());
}

int DeEsser::getLatencySamples() const
{
    return latencyFollowsLookahead ? currentLatency.load() : maxLookaheadSamples;
}

int DeEsser::getMaxLatencySamples() const
{
    return maxLookaheadSamples;
}

void DeEsser::designFilters (float centreHz) noexcept
{
    const float sr = (float) sampleRate;
    const float top = 0.49f * sr;
    auto gFor = [sr, top] (float hz) { return std::tan (pi * std::min (hz, top) / sr); };

    const float g = gFor (std::max (centreHz, 5.0f));
    if (designedMode == 1)
    {
        detectorFilter.setCoefficients (SvfType::highPass, g, butterworthK, 1.0f, -butterworthK, -1.0f);
        referenceFilter.setCoefficients (SvfType::lowPass, gFor (16000.0f), 2.0f, 0.0f, 0.0f, 1.0f);
    }
    else
    {
        detectorFilter.setCoefficients (SvfType::bandPass, g, bandPassK, 0.0f, bandPassK, 0.0f);
        referenceFilter.setCoefficients (SvfType::highPass, gFor (80.0f), butterworthK, 1.0f, -butterworthK, -1.0f);
    }
    listenFilter.setCoefficients (detectorFilter.type, detectorFilter.g, detectorFilter.k,
                                  detectorFilter.m0, detectorFilter.m1, detectorFilter.m2);

    offsetDb = 3.0f * std::log2 (centreHz / 6000.0f);
    const float r = designedMode == 1 ? allround.shelfCornerFactor : singleVocal.shelfCornerFactor;
    float corner = centreHz * r;
    corner = corner < 500.0f ? 500.0f : std::min (corner, 0.45f * sr);
    shelfG = std::tan (pi * corner / sr);
}

void DeEsser::process (juce::AudioBuffer<float>& block, const ProcessContext& context)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = block.getNumSamples();
    const int numChannels = block.getNumChannels();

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
    s.delta = delta.isOn() && ! s.listen;
    s.threshold = thresh.get();
    s.range = std::max (0.0f, range.get());
    if (! std::isfinite (s.threshold))
        s.threshold = 0.0f;
    if (! std::isfinite (s.range))
        s.range = 0.0f;

    const int target = lookaheadTargetSamples();

    const auto* sc = context.sidechain;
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
        glideTarget = requested;
        glideStep = (glideTarget - glideCurrent) / (float) glideLength;
        glideRemaining = glideLength;
    }
    const int modeIndex = s.allround ? 1 : 0;
    if (modeIndex != designedMode)
    {
        designedMode = modeIndex;
        designedFrequency = -1.0f;
    }

    int triggerDelay = 0;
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
    float* out0 = block.getWritePointer (0);
    float* out1 = stereoBlock ? block.getWritePointer (1) : nullptr;
    const float* trig0 = external ? sc->getReadPointer (0) : out0;
    const float* trig1 = external ? sc->getReadPointer (std::min (1, sc->getNumChannels() - 1)) : out1;
    const int present = stereoBlock ? 2 : 1;
    float largestDetector = -60.0f, largestReduction = 0.0f;
    const std::uint32_t mask = ringMask;
    float* audio[2] = { audioRing[0].data(), audioRing[1].data() };
    float* trigger[2] = { triggerRing[0].data(), triggerRing[1].data() };
    const float crossfadeScale = 1.0f / (float) crossfadeLength;
    constexpr float ln10Over20 = 0.115129255f;

    for (int i = 0; i < n; ++i)
    {
        // 1-2. Glide and redesign.
        if (glideRemaining > 0)
        {
            glideCurrent += glideStep;
            if (--glideRemaining == 0)
                glideCurrent = glideTarget;
        }
        if ((i & 31) == 0 && std::abs (glideCurrent - designedFrequency) > 0.5f)
        {
            designedFrequency = glideCurrent;
            designFilters (glideCurrent);
        }

        // 3. Stereo-mode fade.
        const bool switching = s.stereoTarget != appliedStereo;
        if (! switching)
            stereoFade = std::min (stereoFade + s.fadeStep, 1.0f);
        else
        {
            stereoFade = std::max (stereoFade - s.fadeStep, 0.0f);
            if (stereoFade == 0.0f && reductionDb[0] < 1.0e-4f && reductionDb[1] < 1.0e-4f)
            {
                appliedStereo = s.stereoTarget;
                reductionDb[0] = reductionDb[1] = 0.0f;
            }
        }
        const float weight = smoothstep (stereoFade);
        const bool midSide = appliedStereo != stereoBoth;

        // 4-5. Inputs, rings, delayed dry samples.
        float x[2] = { cleanSample (out0[i]), out1 != nullptr ? cleanSample (out1[i]) : 0.0f };
        float tr[2] = { external ? cleanSample (trig0[i]) : x[0],
                        external ? cleanSample (trig1[i]) : x[1] };
        if (external && ! stereoBlock)
            tr[1] = 0.0f;   // nothing of channel 1 is processed in a mono block

        const std::uint32_t w = writeCounter + (std::uint32_t) i;
        float d[2];
        for (int c = 0; c < 2; ++c)
        {
            trigger[c][w & mask] = tr[c];
            audio[c][w & mask] = x[c];
            if (latencyFollowsLookahead)
            {
                float v = audio[c][(w - (std::uint32_t) delayCurrent) & mask];
                if (crossfadeRemaining > 0)
                {
                    const float u = (float) crossfadeRemaining * crossfadeScale;
                    const float wOld = smoothstep (u);
                    v = v * (1.0f - wOld) + audio[c][(w - (std::uint32_t) delayPrevious) & mask] * wOld;
                }
                d[c] = v;
            }
            else
            {
                tr[c] = trigger[c][(w - (std::uint32_t) triggerDelay) & mask];
                d[c] = audio[c][(w - (std::uint32_t) maxLookaheadSamples) & mask];
            }
        }

        // 6. Mid/side.
        if (midSide)
        {
            const float tm = 0.5f * (tr[0] + tr[1]), ts = 0.5f * (tr[0] - tr[1]);
            const float dm = 0.5f * (d[0] + d[1]), ds = 0.5f * (d[0] - d[1]);
            tr[0] = tm;
            tr[1] = ts;
            d[0] = dm;
            d[1] = ds;
        }

        // 7. Detection.
        float det[2] = { -100.0f, -100.0f };
        for (int c = 0; c < present; ++c)
        {
            const float yd = detectorFilter.processSample (c, tr[c]);
            const float yr = referenceFilter.processSample (c, tr[c]);
            const float pd = yd * yd, pr = yr * yr;
            float& ed = detectorEnvelope[c];
            float& er = referenceEnvelope[c];
            ed += (pd - ed) * (pd > ed ? s.detAttack : s.detRelease);
            er += (pr - er) * (pr > er ? s.refAttack : s.refRelease);
            const float powerD = ed + 1.0e-12f;
            if (powerD >= silentPower)
                det[c] = 10.0f * std::log10 (powerD / (er + 1.0e-12f)) + offsetDb - s.threshold;
        }

        // 8. Link.
        if (s.link)
            det[0] = det[1] = std::max (det[0], det[1]);

        // 9-10. Gain computer and meters.
        const float weights[2] = { appliedStereo == stereoSide ? 0.0f : weight, appliedStereo == stereoMid ? 0.0f : weight };
        for (int c = 0; c < present; ++c)
        {
            const float xdb = det[c];
            const float over = xdb <= -2.0f ? 0.0f : xdb >= 2.0f ? xdb : (xdb + 2.0f) * (xdb + 2.0f) * 0.125f;
            const float targetDb = std::min (over * s.ratio, s.range) * weights[c];
            float& gr = reductionDb[c];
            const float share = targetDb > gr ? s.grAttack : (switching ? s.grFastRelease : s.grRelease);
            gr += (targetDb - gr) * share;

            const bool processed = appliedStereo == stereoBoth || (appliedStereo == stereoMid) == (c == 0);
            if (processed)
            {
                largestDetector = std::max (largestDetector, xdb);
                largestReduction = std::max (largestReduction, gr);
            }
        }

        // 11-12. Output.
        float y[2] = { 0.0f, 0.0f };
        for (int c = 0; c < present; ++c)
        {
            const float heard = listenFilter.processSample (c, d[c]);
            float o;
            if (s.listen)
                o = heard;
            else
            {
                const float g = std::exp (-reductionDb[c] * ln10Over20);
                if (s.wide)
                    o = g * d[c];
                else
                {
                    const float A = std::sqrt (g);
                    const float G = shelfG * std::sqrt (A);
                    const float a1 = 1.0f / (1.0f + G * (G + shelfK));
                    const float a2 = G * a1;
                    const float a3 = G * a2;
                    float& s1 = shelfIc1[c];
                    float& s2 = shelfIc2[c];
                    const float e = d[c] - s2;
                    const float bp = a1 * s1 + a2 * e;
                    const float lp = s2 + a2 * s1 + a3 * e;
                    s1 = 2.0f * bp - s1;
                    s2 = 2.0f * lp - s2;
                    o = g * d[c] + shelfK * (1.0f - A) * A * bp + (1.0f - g) * lp;
                }
            }
            y[c] = s.delta ? d[c] - o : o;
        }

        // 13. Back to the block.
        if (! midSide)
        {
            out0[i] = y[0];
            if (out1 != nullptr)
                out1[i] = y[1];
        }
        else if (s.listen)
        {
            const float v = appliedStereo == stereoMid ? y[0] : y[1];
            out0[i] = v;
            if (out1 != nullptr)
                out1[i] = v;
        }
        else
        {
            out0[i] = y[0] + y[1];
            if (out1 != nullptr)
                out1[i] = y[0] - y[1];
        }

        // 14.
        if (crossfadeRemaining > 0)
            --crossfadeRemaining;
    }

    writeCounter += (std::uint32_t) n;

    // A state that went non-finite in spite of the input guard would stay so: start again.
    float sum = detectorEnvelope[0] + detectorEnvelope[1] + referenceEnvelope[0] + referenceEnvelope[1]
              + reductionDb[0] + reductionDb[1] + shelfIc1[0] + shelfIc1[1] + shelfIc2[0] + shelfIc2[1];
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
