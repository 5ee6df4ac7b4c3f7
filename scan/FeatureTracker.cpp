/*
 * Each chunk goes through a level gate, then feeds three measurements: per-sample energies and
 * peaks, a decimated mono signal for pitch detection, and a windowed spectrum for flux, brightness
 * and chroma. They share no results but add to the same accumulators, which are read after
 * listening ends. Audio history, filters and partly filled blocks carry over from one chunk to the
 * next, so chunks must arrive in order. Buffers need sizing before the first chunk, and a reset
 * must separate two takes.
 */
#include "scan/FeatureTracker.h"
#include "dsp/Window.h"
#include "dsp/SmallMath.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

namespace
{
    // Damping is 1/Q. The two sections in series come close to a fourth-order Butterworth
    // low-pass, whose Qs are 0.541 and 1.307.
    constexpr float kSection1Damping = 1.8518518f; // Q 0.54
    constexpr float kSection2Damping = 0.7633588f; // Q 1.31

    // The next semitone above f lies f * (2^(1/12) - 1) higher. Only bins closer together than
    // that name a pitch class: where they are wider (below about 200 Hz at 48 kHz, 180 Hz at
    // 44.1 kHz), a note between two bins would hand its power to the classes either side of it.
    constexpr double kSemitoneStep = 0.059463094359295264;

    // Static storage, because chromaForKey() hands out a pointer to it.
    const double kNoChroma[12] {};
}

FeatureTracker::FeatureTracker()
{
    prepare (48000.0);
}

// Derives everything that depends on the rate. At 48 kHz, level blocks hold 2400 samples and a
// decimation of 3 gives 16 kHz; 44.1 kHz also rounds to 3 and gives 14.7 kHz.
void FeatureTracker::configure (double newSampleRate)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = 48000.0;

    sampleRate = newSampleRate;
    levelBlockSize = std::max (64, (int) (0.05 * newSampleRate));
    decimation = std::max (1, (int) std::lround (newSampleRate / 16000.0));
    decimatedRate = newSampleRate / decimation;

    // The cutoff must stay below half the decimated rate or higher content folds into the pitch
    // range: 7200 Hz against 8000 Hz at 48 kHz.
    const double cutoff = std::min (std::max (5.0, 0.45 * decimatedRate), 0.49 * newSampleRate);
    lowPass1.sampleRate = lowPass2.sampleRate = newSampleRate;
    lowPass1.designLowPassDamped (cutoff, kSection1Damping);
    lowPass2.designLowPassDamped (cutoff, kSection2Damping);
    meter.prepare (newSampleRate);
}

void FeatureTracker::prepare (double newSampleRate)
{
    window.resize ((size_t) fftSize);
    fillHannWindow (window.data(), fftSize);

    // JUCE's frequency-only transform works in place and needs twice the FFT size.
    fftBuffer.assign ((size_t) (2 * fftSize), 0.0f);
    historyLeft.assign ((size_t) fftSize, 0.0f);
    historyRight.assign ((size_t) fftSize, 0.0f);
    powerSum.assign ((size_t) numBins, 0.0);
    brightPowerSum.assign ((size_t) numBins, 0.0);
    previousMagnitude.assign ((size_t) numBins, 0.0f);
    pitchBuffer.assign ((size_t) pitchFrameSize, 0.0f);
    cmndf.assign ((size_t) pitchWindow, 1.0f);

    configure (newSampleRate);

    // Reserving keeps early growth from reallocating; 8192 level blocks of 50 ms last almost seven
    // minutes.
    levelTrack.reserve (8192);
    fluxTrack.reserve (8192);
    brightnessTrack.reserve (4096);
    pitchTrack.reserve (16384);
    loudnessTrack.reserve (4096);

    reset();
}

void FeatureTracker::reset()
{
    // The old history samples may stay: with the fill at zero, no spectrum is taken until two new
    // chunks have overwritten them.
    historyFill = 0;
    std::fill (powerSum.begin(), powerSum.end(), 0.0);
    std::fill (brightPowerSum.begin(), brightPowerSum.end(), 0.0);
    std::fill (previousMagnitude.begin(), previousMagnitude.end(), 0.0f);
    spectrumFrames = 0.0;

    fluxTrack.clear();
    levelTrack.clear();
    brightnessTrack.clear();
    pitchTrack.clear();
    periodicityTrack.clear();
    loudnessTrack.clear();

    levelBlockEnergy = 0.0;
    levelBlockCount = 0;
    energySum = sampleCount = samplePeak = interSamplePeak = 0.0;
    midEnergy = sideEnergy = crossEnergy = leftEnergy = rightEnergy = 0.0;
    std::fill (std::begin (spectralChroma), std::end (spectralChroma), 0.0);
    std::fill (std::begin (pitchChroma), std::end (pitchChroma), 0.0);
    chromaBandPower = 0.0;

    lowPass1.clear();
    lowPass2.clear();
    decimationCounter = 0;
    pitchBufferFill = 0;
    centsDeviationSum = centsDeviationCount = 0.0;
    voicedFrames = 0;
    pitchFrames = 0;

    meter.reset();
    playingSamples = 0.0;
}

void FeatureTracker::process (const float* left, const float* right)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr int n = chunkSize;

    double chunkEnergy = 0.0;
    for (int j = 0; j < n; ++j)
        chunkEnergy += ((double) left[j] * left[j] + (double) right[j] * right[j]) * 0.5;
    // The small offset keeps the logarithm finite, so digital silence reads -120 dB.
    const double level = 10.0 * std::log10 (chunkEnergy / n + 1.0e-12);

    meter.process (left, right, numChannels >= 2 ? 2 : 1, n);

    // History and meter advance before the gate, so a spectrum after a pause holds the audio that
    // really came before it.
    std::memmove (historyLeft.data(), historyLeft.data() + n, sizeof (float) * (size_t) (fftSize - n));
    std::memmove (historyRight.data(), historyRight.data() + n, sizeof (float) * (size_t) (fftSize - n));
    std::memcpy (historyLeft.data() + (fftSize - n), left, sizeof (float) * (size_t) n);
    std::memcpy (historyRight.data() + (fftSize - n), right, sizeof (float) * (size_t) n);
    historyFill = std::min (historyFill + n, fftSize);

    if (level < (double) silentChunkDb)
    {
        // With the previous spectrum cleared, the first frame after silence counts its whole
        // magnitude as flux, like an onset.
        std::fill (previousMagnitude.begin(), previousMagnitude.end(), 0.0f);
        return;
    }

    playingSamples += n;

    for (int j = 0; j < n; ++j)
    {
        const double l = left[j], r = right[j];
        const double e = (l * l + r * r) * 0.5;
        sampleCount += 1.0;
        energySum += e;
        samplePeak = std::max ({ samplePeak, std::abs (l), std::abs (r) });
        const double mid = (l + r) * 0.5, side = (l - r) * 0.5;
        midEnergy += mid * mid;
        sideEnergy += side * side;
        crossEnergy += l * r;
        leftEnergy += l * l;
        rightEnergy += r * r;

        // Blocks span chunks and skip silent ones, so a block may join playing audio from both
        // sides of a pause.
        levelBlockEnergy += e;
        if (++levelBlockCount >= levelBlockSize)
        {
            levelTrack.push_back ((float) (10.0 * std::log10 (levelBlockEnergy / levelBlockCount + 1.0e-12)));
            levelBlockEnergy = 0.0;
            levelBlockCount = 0;
        }

        // The filters must see every sample, though only every decimation-th output is kept.
        const float filtered = lowPass2.processSample (0, lowPass1.processSample (0, (float) mid));
        if (++decimationCounter >= decimation)
        {
            decimationCounter = 0;
            pitchBuffer[(size_t) pitchBufferFill++] = filtered;
            if (pitchBufferFill >= pitchFrameSize)
            {
                pitchFrame();
                // Keeping 1792 samples means a new pitch frame every 256 decimated samples, 16 ms
                // at 48 kHz.
                std::memmove (pitchBuffer.data(), pitchBuffer.data() + pitchHop,
                              sizeof (float) * (size_t) (pitchFrameSize - pitchHop));
                pitchBufferFill = pitchFrameSize - pitchHop;
            }
        }
    }

    // Cubic interpolation between the samples, to see peaks that fall between them.
    for (const float* x : { left, right })
    {
        for (int k = 3; k < n; ++k)
        {
            const double p0 = x[k - 3], p1 = x[k - 2], p2 = x[k - 1], p3 = x[k];
            // Catmull-Rom coefficients for the curve from p1 to p2. For samples 0, 1, 1, 0 the
            // midpoint reads 1.125, above either sample.
            const double a = (p3 - p0) * 0.5 + 1.5 * (p1 - p2);
            const double b = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
            const double c = (p2 - p0) * 0.5;
            for (double t : { 0.25, 0.5, 0.75 })
                interSamplePeak = std::max (interSamplePeak, std::abs (((a * t + b) * t + c) * t + p1));
        }
    }

    if (historyFill >= fftSize)
        spectrumFrame();
}

// Successive frames overlap by half, as the history is two chunks long. Each call adds one entry
// to the flux, brightness and loudness tracks, so their indices match.
void FeatureTracker::spectrumFrame()
{
    for (int i = 0; i < fftSize; ++i)
        fftBuffer[(size_t) i] = (historyLeft[(size_t) i] + historyRight[(size_t) i]) * 0.5f * window[(size_t) i];
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

    const double binHz = sampleRate / fftSize;
    double flux = 0.0, midBand = 0.0, highBand = 0.0;

    for (int k = 1; k < numBins; ++k)
    {
        const float m = fftBuffer[(size_t) k];
        const double power = (double) m * m;
        const double f = k * binHz;

        powerSum[(size_t) k] += power;
        // Only rises count; a decaying note adds nothing.
        flux += std::max (0.0f, m - previousMagnitude[(size_t) k]);
        previousMagnitude[(size_t) k] = m;

        if (f >= 300.0 && f < 3000.0)
            midBand += power;
        else if (f >= 4000.0 && f < 11000.0)
            highBand += power;

        if (f >= 80.0 && f < 5000.0)
        {
            chromaBandPower += power;
            if (binHz < f * kSemitoneStep)
                spectralChroma[pitchClassOf (std::lround (12.0 * std::log2 (f / 440.0) + 69.0))] += power;
        }
    }

    spectrumFrames += 1.0;
    fluxTrack.push_back ((float) flux);
    const double brightness = 10.0 * std::log10 ((highBand + 1.0e-12) / (midBand + 1.0e-12));
    // Brightness is known only after all bins are summed, hence the second pass below for bright
    // frames.
    brightnessTrack.push_back ((float) brightness);
    if (brightness > -6.0)
        for (int k = 1; k < numBins; ++k)
            brightPowerSum[(size_t) k] += (double) fftBuffer[(size_t) k] * fftBuffer[(size_t) k];
    loudnessTrack.push_back (meter.shortTermLufs.load());
}

const double* FeatureTracker::chromaForKey() const noexcept
{
    double resolved = 0.0;
    for (double v : spectralChroma)
        resolved += v;
    // With no power at all the test is 0 >= 0 and returns spectralChroma, which is then all zeros
    // too.
    return resolved >= minResolvedChromaShare * chromaBandPower ? spectralChroma : kNoChroma;
}

// Finds the pitch by the YIN method: the frame is compared with itself shifted by each lag, and
// the first deep dip in the normalised difference gives the period.
void FeatureTracker::pitchFrame()
{
    const float* x = pitchBuffer.data();

    double energy = 0.0;
    for (int m = 0; m < pitchWindow; ++m)
        energy += (double) x[m] * x[m];
    energy /= pitchWindow;
    if (energy <= 1.0e-6)
        return;

    // At 16 kHz the lags run from 14 to 228. The cap keeps m + u + l inside the 2048-sample
    // buffer.
    const int maxLag = std::min ((int) (decimatedRate / 70.0), pitchWindow - 1);
    const int minLag = std::max (2, (int) (decimatedRate / 1100.0));

    cmndf[0] = 1.0f;
    double running = 0.0;
    for (int l = 1; l <= maxLag; ++l)
    {
        // Four partial sums keep the long reduction accurate and quick.
        double s[4] = { 0.0, 0.0, 0.0, 0.0 };
        for (int m = 0; m < pitchWindow; m += 4)
            for (int u = 0; u < 4; ++u)
            {
                const double diff = (double) x[m + u] - x[m + u + l];
                s[u] += diff * diff;
            }
        const double d = (s[0] + s[1]) + (s[2] + s[3]);
        running += d;
        // Dividing by the running mean keeps short lags near 1, so the trivial match close to lag
        // zero is not taken for a period.
        cmndf[(size_t) l] = running > 0.0 ? (float) (d * l / running) : 1.0f;
    }

    pitchFrames += 1;
    if (minLag >= maxLag)
        return;

    int found = -1;
    for (int l = minLag; l < maxLag; ++l)
    {
        if (cmndf[(size_t) l] < 0.15f)
        {
            // Taking the first dip, then walking to its bottom, avoids octave errors: a 200 Hz
            // tone at 16 kHz dips at lags 80 and 160, and 80 wins.
            while (l + 1 < maxLag && cmndf[(size_t) l] > cmndf[(size_t) l + 1])
                ++l;
            found = l;
            break;
        }
    }

    // Recorded even when no pitch is found, so weakly periodic frames still count.
    if (energy > 1.0e-4)
    {
        float lowest = 1.0f;
        for (int l = minLag; l < maxLag; ++l)
            lowest = std::min (lowest, cmndf[(size_t) l]);
        if (lowest < 0.5f)
            periodicityTrack.push_back (lowest);
    }

    if (found < 0)
        return;

    // A parabola through the dip refines the lag. With 0.12, 0.05, 0.08 around lag 80 the shift is
    // 0.2, giving 199.5 Hz instead of 200. Both neighbours exist because found lies between minLag
    // and maxLag - 1.
    const double a = cmndf[(size_t) found - 1], b = cmndf[(size_t) found], c = cmndf[(size_t) found + 1];
    const double den = a - 2.0 * b + c;
    const double shift = std::abs (den) > 1.0e-9 ? (a - c) / 2.0 / den : 0.0;
    const double f0 = decimatedRate / (found + shift);
    if (! (f0 > 65.0 && f0 < 1100.0))
        return;

    voicedFrames += 1;
    pitchTrack.push_back ((float) f0);
    const double midi = 12.0 * std::log2 (f0 / 440.0) + 69.0;
    const double nearest = std::round (midi);
    // Distance to the nearest semitone: 445 Hz is MIDI 69.196, so it adds 19.6 cents.
    centsDeviationSum += std::abs (midi - nearest) * 100.0;
    centsDeviationCount += 1.0;
    // Weighted by RMS level, so louder frames count more.
    pitchChroma[pitchClassOf (std::lround (midi))] += std::sqrt (energy);
}

} // namespace vh
