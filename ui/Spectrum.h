#pragma once

#include "core/SampleFifo.h"
#include "dsp/HistoryRing.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh::ui
{

// A smoothed magnitude spectrum (+3 dB per octave display tilt, 0 dB at 1 kHz) of the samples the
// audio thread streams through a SampleFifo, on a log axis from 20 Hz to 20 kHz.
class Spectrum : public juce::Component, public juce::Timer
{
public:
    // The FIFO and the sample-rate variable belong to the processor and must outlive the widget.
    Spectrum (SampleFifo& fifoToDrain, const double& producerSampleRate, juce::Colour curveColour, bool fillArea);
    ~Spectrum() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The smoothed level shown at a frequency: the loudest bin from f to 1.06 f.
    float valueAtFrequency (float frequencyHz) const;

    // The curve across a width w and height h, one point every 2 pixels.
    juce::Path curvePath (float w, float h) const;

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;

    float floor = -90.0f;
    float ceiling = 0.0f;
    SampleFifo* fifo = nullptr;
    const double* sampleRate = nullptr;
    juce::Colour colour;
    bool fill = false;
    juce::dsp::FFT fft { fftOrder };
    HistoryRing<float> history { fftSize, 0.0f };   // the newest fftSize samples
    std::vector<float> fftBuffer = std::vector<float> ((size_t) fftSize * 2, 0.0f);
    std::vector<float> smoothed = std::vector<float> ((size_t) numBins, -120.0f);

private:
    double currentSampleRate() const noexcept;

    std::vector<float> window = std::vector<float> ((size_t) fftSize, 0.0f);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spectrum)
};

} // namespace vh::ui
