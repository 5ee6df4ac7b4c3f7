/*
 * Feeds known signals to Spectrum, GRHistory and LevelScope and checks their stored values and
 * their pixels. Samples go through a SampleFifo that the spectrum drains, while the two meters
 * pull readings from callbacks. In both cases the tests advance the display by calling
 * timerCallback, so a tick count stands for elapsed time. The spectrum smooths towards its target,
 * which is why many ticks pass before a settled level is read. Meter sources are captured by
 * reference and must outlive the display.
 */
#include "UiTestUtil.h"

#include "core/SampleFifo.h"
#include "ui/GRHistory.h"
#include "ui/LevelScope.h"
#include "ui/Spectrum.h"

using namespace vh;
using namespace vh::ui;
using vh::uitest::StyleScope;

namespace
{
// Streams a sine into a FIFO the way the audio thread does: chunks of at most 512 samples.
void pushSine (SampleFifo& fifo, double sampleRate, double hz, float amplitude, int numSamples, int& phaseIndex)
{
    float chunk[512];
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, 512);
        // The phase comes from a sample index that the caller keeps, so a second call continues
        // the wave without a jump, and computing it afresh in double avoids a build-up of rounding
        // errors.
        for (int i = 0; i < n; ++i, ++phaseIndex)
            chunk[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * phaseIndex / sampleRate);
        fifo.push (chunk, n);
        numSamples -= n;
    }
}

void pushConstant (SampleFifo& fifo, float value, int numSamples)
{
    float chunk[512];
    std::fill (std::begin (chunk), std::end (chunk), value);
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, 512);
        fifo.push (chunk, n);
        numSamples -= n;
    }
}

// Skips bin 0, the constant part of the signal, but measures from begin(), so the result is a true
// bin index.
int loudestBin (const Spectrum& s)
{
    return (int) (std::max_element (s.smoothed.begin() + 1, s.smoothed.end()) - s.smoothed.begin());
}

// The x of the curve's highest point across a width w.
float peakX (const Spectrum& s, float w)
{
    float best = -1000.0f, bestX = 0.0f;
    for (int x = 0; x <= (int) w; ++x)
    {
        // Logarithmic axis from 20 Hz to 20 kHz: x = 0 gives 20, x = w / 2 about 632 and x = w
        // gives 20000.
        const float v = s.valueAtFrequency (20.0f * std::pow (1000.0f, (float) x / w));
        if (v > best)
        {
            best = v;
            bestX = (float) x;
        }
    }
    return bestX;
}
} // namespace

TEST (UiSpectrum, SinePeaksWhereTheAxisPutsItsFrequency)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleFifo fifo;
        fifo.resize (32768);
        double rate = sampleRate;
        Spectrum spectrum (fifo, rate, juce::Colours::cyan, true);

        int phase = 0;
        pushSine (fifo, sampleRate, 1000.0, 0.5f, 8192, phase);
        for (int tick = 0; tick < 40; ++tick)
            spectrum.timerCallback();

        EXPECT_EQ (fifo.getNumReady(), 0) << "every pending sample is drained";
        // Bins are sampleRate / 4096 wide: at 48 kHz, 1000 Hz falls at 85.3, and one bin of
        // tolerance covers the rounding.
        EXPECT_NEAR (loudestBin (spectrum), 1000.0 * 4096.0 / sampleRate, 1.0);

        // A full-scale-relative sine of amplitude 0.5 reads about -6 dB at 1 kHz, where the tilt is 0.
        const float level = spectrum.valueAtFrequency (1000.0f / 1.03f);
        EXPECT_NEAR (level, -6.0f, 1.5f) << sampleRate;

        // 1 kHz sits at log(50)/log(1000) of the width.
        const float w = 1000.0f;
        EXPECT_NEAR (peakX (spectrum, w) / w, std::log (50.0f) / std::log (1000.0f), 0.012f) << sampleRate;
    }
}

TEST (UiSpectrum, RisesSixtyAndFallsTwelvePercentPerTick)
{
    SampleFifo fifo;
    fifo.resize (32768);
    double rate = 48000.0;
    int phase = 0;

    // The settled level of the sine's bin.
    Spectrum settled (fifo, rate, juce::Colours::cyan, false);
    // At 48 kHz, 3000 Hz has 16 samples per cycle, so 4096 samples hold exactly 256 cycles. The
    // peak sits on bin 256, and the next block of 4096 looks the same to the second spectrum.
    pushSine (fifo, rate, 3000.0, 0.25f, 4096, phase);
    for (int tick = 0; tick < 60; ++tick)
        settled.timerCallback();
    const int k = loudestBin (settled);
    const float target = settled.smoothed[(size_t) k];

    Spectrum fresh (fifo, rate, juce::Colours::cyan, false);
    pushSine (fifo, rate, 3000.0, 0.25f, 4096, phase);
    fresh.timerCallback();
    const float first = fresh.smoothed[(size_t) k];
    // Both levels are measured from the -120 dB floor where a new spectrum starts. With a target
    // near -7 dB the first tick reaches about -52 dB.
    EXPECT_NEAR ((first + 120.0f) / (target + 120.0f), 0.6f, 0.02f);

    for (int tick = 0; tick < 60; ++tick)
        fresh.timerCallback();
    const float loud = fresh.smoothed[(size_t) k];

    // 4096 zeros replace the whole analysis window, so a single tick already aims at silence.
    pushConstant (fifo, 0.0f, 4096);
    fresh.timerCallback();
    // The tilt adds 3 dB per octave above 1 kHz, also to silence: at bin 256, or 3 kHz, the target
    // is -120 + 4.75 = -115.25 dB.
    const float silentTarget = -120.0f + 3.0f * std::log2 ((float) k * 48000.0f / 4096.0f / 1000.0f);
    EXPECT_NEAR (fresh.smoothed[(size_t) k], loud + 0.12f * (silentTarget - loud), 0.05f);
}

TEST (UiSpectrum, SurvivesBrokenSamplesAndRates)
{
    SampleFifo fifo;
    fifo.resize (32768);
    double rate = std::numeric_limits<double>::quiet_NaN();
    Spectrum spectrum (fifo, rate, juce::Colours::cyan, true);

    pushConstant (fifo, std::numeric_limits<float>::infinity(), 1024);
    pushConstant (fifo, std::numeric_limits<float>::quiet_NaN(), 1024);
    int phase = 0;
    pushSine (fifo, 48000.0, 1000.0, 0.5f, 4096, phase);
    for (int tick = 0; tick < 10; ++tick)
        spectrum.timerCallback();

    // Infinity or NaN that entered the smoothing would stay there, because each new value is built
    // from the previous one.
    for (float v : spectrum.smoothed)
        ASSERT_TRUE (std::isfinite (v));

    // Never resized: a FIFO of capacity 1 gives nothing and the display stays at the floor.
    SampleFifo unused;
    double ok = 48000.0;
    Spectrum idle (unused, ok, juce::Colours::cyan, false);
    idle.timerCallback();
    EXPECT_LT (idle.valueAtFrequency (1000.0f), -100.0f);
}

TEST (UiGRHistory, ReductionHangsFromTheTop)
{
    StyleScope style (false);
    float reduction = 18.0f;
    GRHistory history ([&reduction] { return reduction; }, juce::Colour (0xffe0a020u));
    history.setBounds (0, 0, 240, 90);

    for (int i = 0; i < 240; ++i)
        history.timerCallback();
    const juce::Colour bg (0xff0a0b0du);
    auto image = vh::uitest::render (history, 1.0f, 0);
    EXPECT_GT (vh::uitest::countDiffering (image, { 100, 86, 40, 2 }, bg), 40) << "18 dB reaches the bottom";

    // The new ticks must also push out the old 18 dB readings, which would otherwise paint the
    // middle rows checked below.
    reduction = -5.0f;
    for (int i = 0; i < 240; ++i)
        history.timerCallback();
    EXPECT_FLOAT_EQ (history.values[0], -5.0f) << "values are stored unclamped";
    image = vh::uitest::render (history, 1.0f, 0);
    EXPECT_EQ (vh::uitest::countDiffering (image, { 20, 40, 180, 10 }, bg), 0) << "negative values stay on the top edge";

    // Calling an empty std::function throws, so a missing source has to read as 0.
    GRHistory empty ({}, juce::Colours::red);
    empty.timerCallback();
    EXPECT_EQ (empty.values[0], 0.0f);
}

TEST (UiLevelScope, MapsLevelsAndReportsReduction)
{
    float level = -48.0f, gr = 0.0f;
    LevelScope scope ([&level] { return level; }, [&gr] { return gr; });

    // The scale is (dB + 48) / 48, held to 0..1: -24 gives 24 / 48 = 0.5, and 6 would give 1.125
    // but stops at 1.
    const struct { float db; float expected; } levels[] { { -60.0f, 0.0f }, { -48.0f, 0.0f }, { -24.0f, 0.5f }, { 0.0f, 1.0f }, { 6.0f, 1.0f } };
    for (const auto& c : levels)
    {
        level = c.db;
        scope.timerCallback();
        EXPECT_FLOAT_EQ (scope.levels.newest(), c.expected);
    }

    const struct { float reduction; const char* text; } pills[] { { 0.0f, "GR 0.0 dB" }, { 0.05f, "GR 0.0 dB" }, { 6.0f, "GR -6.0 dB" } };
    for (const auto& c : pills)
    {
        // Set directly to test the text apart from the smoothing. A reduction as small as 0.05 is
        // shown without a minus sign.
        scope.smoothedReduction = c.reduction;
        EXPECT_EQ (scope.pillText(), juce::String (c.text));
    }

    // Reduction attacks at once and releases 20 % of the way per tick.
    scope.smoothedReduction = 0.0f;
    gr = 10.0f;
    scope.timerCallback();
    EXPECT_FLOAT_EQ (scope.smoothedReduction, 10.0f);
    gr = 0.0f;
    scope.timerCallback();
    EXPECT_FLOAT_EQ (scope.smoothedReduction, 8.0f);

    // A silent history stops asking for repaints after one frame.
    LevelScope silent ({}, {});
    silent.timerCallback();
    EXPECT_TRUE (silent.quietDrawn);
    level = 0.0f;
    LevelScope live ([&level] { return level; }, {});
    live.timerCallback();
    EXPECT_FALSE (live.quietDrawn);
}

TEST (UiDisplays, DrawInsideTheirBoundsAtBothScales)
{
    for (bool alternate : { false, true })
    {
        StyleScope style (alternate);
        SampleFifo fifo;
        fifo.resize (32768);
        double rate = 48000.0;
        int phase = 0;
        pushSine (fifo, rate, 440.0, 0.8f, 8192, phase);

        Spectrum filled (fifo, rate, juce::Colour (0xff7fa2ffu), true);
        filled.setBounds (0, 0, 300, 120);
        filled.timerCallback();
        filled.ceiling = 6.0f;   // let the curve reach the top edge
        Spectrum line (fifo, rate, juce::Colour (0xff7fa2ffu), false);
        line.setBounds (0, 0, 300, 120);
        // The first spectrum has drained the shared FIFO, so the second one takes over its levels
        // instead of reading samples.
        line.smoothed = filled.smoothed;

        float reduction = 7.0f, level = -3.0f;
        GRHistory history ([&] { return reduction; }, juce::Colour (0xffe040fbu));
        history.setBounds (0, 0, 200, 80);
        LevelScope scope ([&] { return level; }, [&] { return reduction; });
        scope.setBounds (0, 0, 400, 62);
        scope.caption = "48.0 kHz  \xc2\xb7  latency 0 smp";
        for (int i = 0; i < 50; ++i)
        {
            history.timerCallback();
            scope.timerCallback();
        }

        vh::uitest::expectDrawsInsideBounds (filled, "filled spectrum");
        vh::uitest::expectDrawsInsideBounds (line, "spectrum line");
        vh::uitest::expectDrawsInsideBounds (history, "gain-reduction history");
        vh::uitest::expectDrawsInsideBounds (scope, "level scope");
    }
}
