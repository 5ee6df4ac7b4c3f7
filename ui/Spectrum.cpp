/*
 * Turns samples queued in a FIFO into a live frequency curve. A timer tick drains the FIFO into a
 * ring, windows and transforms the newest samples, and smooths the result into one level per bin;
 * painting then reads those levels through curvePath and valueAtFrequency. JUCE runs both on the
 * message thread, so they share the levels without a lock. When no samples arrive, the old ring
 * contents are transformed again, so the curve settles and holds rather than falling.
 */
#include "ui/Spectrum.h"
#include "core/Levels.h"
#include "dsp/OnePole.h"
#include "dsp/Window.h"

#include "ui/Painters.h"
#include "ui/Palette.h"

#include <array>
#include <cmath>

namespace vh::ui
{

Spectrum::Spectrum (SampleFifo& fifoToDrain, const double& producerSampleRate, juce::Colour curveColour, bool fillArea)
    : fifo (&fifoToDrain), sampleRate (&producerSampleRate), colour (curveColour), fill (fillArea)
{
    // The window starts as zeros, so it must be filled before the first tick or the transform
    // would see silence.
    fillHannWindow (window.data(), fftSize);

    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

Spectrum::~Spectrum()
{
    stopTimer();
}

double Spectrum::currentSampleRate() const noexcept
{
    const double sr = sampleRate != nullptr ? *sampleRate : 0.0;
    // A NaN, zero or negative rate, or a null pointer, becomes 48 kHz, which keeps binHz above
    // zero for the divisions.
    return (std::isfinite (sr) && sr > 0.0) ? sr : 48000.0;
}

void Spectrum::timerCallback()
{
    // Every pending sample is consumed; only the newest fftSize survive in the ring.
    std::array<float, 1024> chunk;
    // At 48 kHz a 33 ms tick brings about 1584 samples, more than one read of 1024 can take.
    for (;;)
    {
        const int n = fifo->read (chunk.data(), (int) chunk.size());
        if (n <= 0)
            break;

        for (int i = 0; i < n; ++i)
        {
            const float s = chunk[(size_t) i];
            history.push (std::isfinite (s) ? s : 0.0f);
        }
    }

    history.copyOldestFirst (fftBuffer.data());
    for (int j = 0; j < fftSize; ++j)
        fftBuffer[(size_t) j] *= window[(size_t) j];
    // The in-place transform needs twice fftSize floats, and the upper half may still hold the
    // previous tick's output.
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);

    fft.performFrequencyOnlyForwardTransform (fftBuffer.data());

    const double binHz = currentSampleRate() / (double) fftSize;
    for (int k = 0; k < numBins; ++k)
    {
        // A full-scale sine centred on a bin yields 4096 / 2 times the Hann window's mean of 0.5,
        // that is 1024, so it reads 0 dB before the tilt.
        const float m = fftBuffer[(size_t) k] / 1024.0f;
        float db = peakToDbfs (m);
        // The tilt adds 3 dB at 2 kHz and takes 3 dB off at 500 Hz; the 1 Hz minimum keeps bin 0
        // away from the logarithm of zero.
        db += 3.0f * (float) std::log2 (juce::jmax ((double) k * binHz, 1.0) / 1000.0);

        auto& s = smoothed[(size_t) k];
        onePoleStep (s, db, db > s ? 0.6f : 0.12f);
    }

    repaint();
}

float Spectrum::valueAtFrequency (float f) const
{
    const double binHz = currentSampleRate() / (double) fftSize;
    // At 48 kHz a bin is 11.72 Hz wide, so 1 kHz scans bins 85 to 90. The limits leave out the DC
    // and Nyquist bins, and a frequency beyond the spectrum reads bin 2047.
    const int lo = juce::jlimit (1, numBins - 2, (int) std::floor (f / binHz));
    const int hi = juce::jmax (1, (int) std::floor (1.06 * f / binHz));

    float value = -120.0f;
    if (hi < lo)
        return value;

    const int last = juce::jmax (lo, juce::jmin (hi, numBins - 2));
    for (int k = lo; k <= last; ++k)
        value = juce::jmax (value, smoothed[(size_t) k]);
    return value;
}

juce::Path Spectrum::curvePath (float w, float h) const
{
    juce::Path curve;
    if (w <= 0.0f)
        return curve;

    // If ceiling is not above floor, the tiny range avoids a division by zero and the curve lies
    // flat at the bottom.
    const float range = ceiling > floor ? ceiling - floor : 1.0e-6f;
    for (int x = 0; (float) x <= w; x += 2)
    {
        const float f = 20.0f * std::pow (1000.0f, (float) x / w);
        const float value = juce::jlimit (floor, juce::jmax (floor, ceiling), valueAtFrequency (f));
        const float y = h - h * (value - floor) / range;

        if (x == 0)
            curve.startNewSubPath ((float) x, y);
        else
            curve.lineTo ((float) x, y);
    }
    return curve;
}

void Spectrum::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // Glow strokes are wider than the curve; they must not spill over the neighbours.
    g.reduceClipRegion (getLocalBounds());

    const auto curve = curvePath (w, h);
    juce::Path area (curve);
    area.lineTo (w, h);
    area.lineTo (0.0f, h);
    area.closeSubPath();

    if (alternateStyle)
    {
        if (fill)
        {
            juce::ColourGradient sheen (juce::Colour (0xff3fd0ffu).withMultipliedAlpha (0.3f), 0.0f, 0.0f,
                                        juce::Colour (0xffe040fbu).withMultipliedAlpha (0.3f), w, 0.0f, false);
            sheen.addColour (0.32, juce::Colour (0xff3d6bffu).withMultipliedAlpha (0.3f));
            sheen.addColour (0.7, juce::Colour (0xff8c7bffu).withMultipliedAlpha (0.3f));
            g.setGradientFill (sheen);
            g.fillPath (area);
            // This second pass darkens the sheen towards the bottom, so it has to follow the first
            // fill and precede the stroke.
            g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.0f,
                                                     juce::Colour (0xbf060714u), 0.0f, h, false));
            g.fillPath (area);
            strokeGlow (g, curve, { 0.0f, 0.0f, w, h }, 2.0f, 0.45f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
            strokeRound (g, curve, 1.8f);
        }
        return;
    }

    if (fill)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x38), 0.0f, 0.0f,
                                                 colour.withAlpha ((juce::uint8) 0x05), 0.0f, h, false));
        g.fillPath (area);
    }
    g.setColour (colour.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace vh::ui
