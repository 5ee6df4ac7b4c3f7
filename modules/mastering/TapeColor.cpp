#include "modules/mastering/TapeColor.h"
#include "dsp/OversamplingFir.h"
#include "dsp/SampleGuard.h"
#include "dsp/ShaperTables.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double ln2 = 0.693147180559945309417232121458;

// The emphasis pair: the pre-emphasis lifts what lies well above 3.2 kHz by this factor (4 dB), the
// de-emphasis takes the same back above its corner of 3.2 kHz / 1.5848932, so that together they
// are flat and only the shaper between them sees the treble raised.
constexpr float emphasis = 1.5848932f;
constexpr float emphasisLift = emphasis - 1.0f;

// Below this envelope (-28 dBFS) the compressor's knee gives no reduction, so its level in dB is
// not needed.
constexpr float kneeFloor = 0.039810717f;

// The antiderivative that the shaper's antiderivative step differences: its slope is
// (x / sqrt(x^2 + 1) + tanh x) / 2, the saturation curve with tanh, which the clip curve
// approximates, as its second half. log1p (e^(-2|x|)) keeps it exact for large |x|.
inline double shaperIntegral (double x) noexcept
{
    const double a = std::abs (x);
    return 0.5 * (std::sqrt (x * x + 1.0) + a + std::log1p (std::exp (-2.0 * a)) - ln2);
}

inline float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, 0.05f * db);
}
} // namespace

TapeColor::TapeColor (juce::String moduleId, juce::String name) : Module (std::move (moduleId), std::move (name))
{
    bumpFilter.sampleRate = lowCutFilter.sampleRate = sampleRate;
}

TapeColor::~TapeColor() = default;

void TapeColor::addParameters (ParamDeclarer& d)
{
    d.flt (drive, "drive", "Tape Drive", 0.0f, 24.0f, 4.0f, "dB", noSkew, 1);
    d.flt (bump, "bump", "Head Bump", 0.0f, 100.0f, 50.0f, "%", noSkew, 1);
    d.flt (comp, "comp", "Tape Compression", 0.0f, 100.0f, 30.0f, "%", noSkew, 1);
    d.choice (speed, "speed", "Tape Speed", { "15 ips", "30 ips" }, 0);
}

double TapeColor::tapeShape (double x) noexcept
{
    return 0.5 * (x / std::sqrt (x * x + 1.0) + clipCurve (x));
}

std::array<float, 25> TapeColor::buildDriveCompTable() noexcept
{
    std::array<float, 25> table {};
    constexpr int points = 512;
    for (int i = 0; i < (int) table.size(); ++i)
    {
        const double gain = std::pow (10.0, 0.05 * i);
        double energyIn = 0.0, sum = 0.0;
        double shaped[points];
        for (int j = 0; j < points; ++j)
        {
            const double s = 0.28217268 * std::sin (2.0 * pi * j / points);   // -14 dB RMS
            shaped[j] = tapeShape (gain * s);
            energyIn += s * s;
            sum += shaped[j];
        }
        const double mean = sum / points;
        double energyOut = 0.0;
        for (double y : shaped)
            energyOut += (y - mean) * (y - mean);
        table[(size_t) i] = (float) (10.0 * std::log10 ((energyIn + 1.0e-12) / (energyOut + 1.0e-12)));
    }
    return table;
}

float TapeColor::compensationDb (float driveDb) const noexcept
{
    const float x = driveDb > 0.0f ? std::min (driveDb, 24.0f) : 0.0f;   // NaN reads as 0
    const int i = std::min (23, (int) x);
    return driveCompTable[(size_t) i] + (x - (float) i) * (driveCompTable[(size_t) i + 1] - driveCompTable[(size_t) i]);
}

TapeColor::DriveSpan TapeColor::driveSpan (float startDb, float endDb) const noexcept
{
    return { decibelsToGain (startDb), decibelsToGain (endDb),
             decibelsToGain (compensationDb (startDb)), decibelsToGain (compensationDb (endDb)) };
}

void TapeColor::prepare (double newSampleRate, int, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;
    oversampledRate = 4.0 * sampleRate;
    (void) oversamplingFir();   // built here at the latest, never first on the audio thread

    bumpFilter.sampleRate = lowCutFilter.sampleRate = sampleRate;

    driveRamp.length = std::max (1, (int) (40.0 * sampleRate * 0.001));
    compRamp.length = std::max (1, (int) (sampleRate * 60.0 * 0.001));
    for (auto* ramp : { &driveRamp, &compRamp })
    {
        ramp->remaining = 0;
        ramp->initialised = false;
    }

    driveCompTable = buildDriveCompTable();
    reset();
}

void TapeColor::reset()
{
    oversampler.reset();
    bumpFilter.clear();
    lowCutFilter.clear();
    envelope = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        preState[c] = deState[c] = lossState[c] = 0.0f;
        previousInput[c] = 0.0;
        previousIntegral[c] = shaperIntegral (0.0);
    }
    driveRamp.jumpTo (drive.get());
    compRamp.jumpTo (0.01f * comp.get());
    lastSpeed = -1;
    lastBump = -1.0f;
}

void TapeColor::retune (int speedIndex, float bumpPercent) noexcept
{
    const double fs = sampleRate;
    auto warp = [fs] (double hz) { return (float) std::tan (pi * std::min (hz, 0.49 * fs) / fs); };

    // A bell of 0.035 dB per percent (3.5 dB at 100 %) with k = 1 / A.
    const double A = std::pow (10.0, 0.035 * (double) bumpPercent / 40.0);
    bumpFilter.setCoefficients (SvfType::bell, warp (bumpHz[speedIndex]), (float) (1.0 / A), 1.0f, (float) ((A * A - 1.0) / A), 0.0f);
    lowCutFilter.setCoefficients (SvfType::highPass, warp (lowCutHz[speedIndex]), lowCutDamping, 1.0f, -lowCutDamping, -1.0f);

    lastSpeed = speedIndex;
    lastBump = bumpPercent;
}

// The program compressor at the base rate, on the louder of channels 0 and 1: 12 ms attack, 180 ms
// release, a 12 dB knee around -22 dBFS, at most 6 dB of reduction and 2.5 dB of makeup, both scaled
// by the amount. Returns the block's largest reduction.
float TapeColor::compress (float* const* channels, int chans, int n) noexcept
{
    const float attack = (float) std::exp (-1.0 / (0.012 * sampleRate));
    const float release = (float) std::exp (-1.0 / (0.18 * sampleRate));
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float w = 0.0f;
        for (int c = 0; c < chans; ++c)
            w = std::max (w, std::abs (channels[c][i]));
        envelope = w + (envelope - w) * (w > envelope ? attack : release);

        const float amount = compRamp.advance();
        float reduction = 0.0f;
        if (envelope > kneeFloor)
        {
            const float over = 20.0f * std::log10 (envelope) + 22.0f;
            const float knee = over >= 6.0f ? over : (over + 6.0f) * (over + 6.0f) / 24.0f;
            reduction = std::min (6.0f, knee * 0.45f * amount);
        }
        largest = std::max (largest, reduction);

        const float makeup = std::min (2.5f, 4.5f * amount);
        if (makeup != 0.0f || reduction != 0.0f)
        {
            const float gain = decibelsToGain (makeup - reduction);
            for (int c = 0; c < chans; ++c)
                channels[c][i] *= gain;
        }
    }
    return largest;
}

void TapeColor::process (juce::AudioBuffer<float>& block, const ProcessContext&)
{
    const int n = block.getNumSamples();
    if (n <= 0)
        return;
    const int chans = std::min (block.getNumChannels(), 2);

    const int speedIndex = speed.get() >= 0.5f ? 1 : 0;
    const float bumpPercent = bump.get();
    if (speedIndex != lastSpeed || std::abs (bumpPercent - lastBump) > 0.05f)
        retune (speedIndex, bumpPercent);

    driveRamp.setTarget (drive.get());
    compRamp.setTarget (0.01f * comp.get());

    // A sample that is no number (an earlier module may have made one) enters as silence, so that
    // it cannot stay in the envelope, the emphasis states or the antiderivative step.
    float* channels[2] = { nullptr, nullptr };
    for (int c = 0; c < chans; ++c)
    {
        channels[c] = block.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            channels[c][i] = unbrokenOrZero (channels[c][i]);
    }

    compGr.store (compress (channels, chans, n));

    const float startDb = driveRamp.current;
    for (int i = 0; i < n; ++i)
        driveRamp.advance();
    const DriveSpan span = driveSpan (startDb, driveRamp.current);

    const double F = oversampledRate;
    const float U = (float) std::exp (-2.0 * pi * 3200.0 / F);
    const float V = (float) std::exp (-12686.149858693645 / F);   // 2 pi 3200 / 1.5848932
    const float W = (float) std::exp (-2.0 * pi * (speedIndex == 1 ? 60000.0 : 30000.0) / F);
    const float* table = oversamplingFir().data();
    const float perStep = 1.0f / (4.0f * (float) n);

    float peak = 0.0f;
    for (int c = 0; c < chans; ++c)
    {
        float H = preState[c], G = deState[c], I = lossState[c];
        double p = previousInput[c], fp = previousIntegral[c];
        float* x = channels[c];
        for (int j = 0; j < n; ++j)
        {
            float o[4];
            upsample4x (oversampler, c, o, x[j]);
            for (int l = 0; l < 4; ++l)
            {
                const float frac = (float) (4 * j + l) * perStep;
                const float u = span.driveAt (frac) * o[l];
                H = u + (H - u) * U;
                const float e = u + (u - H) * emphasisLift;
                peak = std::max (peak, std::abs (e));

                const double ed = (double) e;
                const double fe = shaperIntegral (ed);
                const float s = (float) (std::abs (ed - p) < 1.0e-9 ? tapeShape (0.5 * (ed + p)) : (fe - fp) / (ed - p));
                p = ed;
                fp = fe;

                G = s + (G - s) * V;
                const float z = (emphasisLift * G + s) / emphasis;
                I = z + (I - z) * W;
                o[l] = span.compAt (frac) * I;
            }
            x[j] = decimate4x (oversampler, c, table, o);
        }
        preState[c] = H;
        deState[c] = G;
        lossState[c] = I;
        previousInput[c] = p;
        previousIntegral[c] = fp;
    }

    if (chans == 0)
    {
        saturationDb.store (0.0f);
        return;
    }

    float pressed = 0.0f;
    if (peak > 1.0e-5f)
    {
        const double in = 20.0 * std::log10 ((double) peak);
        const double out = std::abs (tapeShape ((double) peak));
        const double outDb = out <= 1.0e-6 ? -120.0 : 20.0 * std::log10 (out);
        pressed = (float) std::max (0.0, in - outDb);
    }
    saturationDb.store (pressed);

    if (bumpPercent > 0.05f)
        for (int c = 0; c < chans; ++c)
        {
            float* x = channels[c];
            for (int i = 0; i < n; ++i)
                x[i] = lowCutFilter.processSample (c, bumpFilter.processSample (c, x[i]));
        }
}

} // namespace vh
