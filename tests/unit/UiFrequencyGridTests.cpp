#include "ui/CurvePainters.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>
#include <cmath>

// The shared log-frequency grid: whole-pixel lines at 50 Hz .. 10 kHz over the plot's height, and
// labels only at 100, 1k and 10k.
namespace
{
juce::Image drawGrid (juce::Rectangle<float> plot)
{
    juce::Image image (juce::Image::ARGB, 960, 280, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    vh::drawFrequencyGrid (g, plot);
    return image;
}
} // namespace

TEST (FrequencyGrid, OneWholePixelColumnPerLineOverThePlotHeight)
{
    const juce::Rectangle<float> plot (36.0f, 22.0f, 894.0f, 196.0f);
    const auto image = drawGrid (plot);
    const float hz[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };

    // Above the labels, a row holds exactly the eight line columns, each x truncated.
    juce::Array<int> painted;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, 60).getAlpha() > 0)
            painted.add (x);
    juce::Array<int> expected;
    for (float f : hz)
        expected.add ((int) (plot.getX() + std::log (f / 20.0f) * plot.getWidth() / 6.9077554f));
    EXPECT_EQ (painted, expected);

    // The line colour at its alpha (the image stores premultiplied values: allow their rounding).
    const auto line = image.getPixelAt (expected[4], 60);
    EXPECT_EQ (line.getAlpha(), 0x8c);
    EXPECT_NEAR (line.getRed(), 0x30, 2);
    EXPECT_NEAR (line.getGreen(), 0x34, 2);
    EXPECT_NEAR (line.getBlue(), 0x3b, 2);
    for (int x : expected)
    {
        EXPECT_EQ (image.getPixelAt (x, 22).getAlpha(), 0x8c) << x;             // from the plot's top
        EXPECT_EQ (image.getPixelAt (x, 217).getAlpha(), 0x8c) << x;            // to its bottom
        EXPECT_EQ (image.getPixelAt (x, 21).getAlpha(), 0) << x;
        EXPECT_EQ (image.getPixelAt (x, 218).getAlpha(), 0) << x;
    }

    // Labels sit in (x + 3, bottom - 13, 30, 12) beside three of the lines only.
    auto labelInk = [&] (float f) {
        const float x = plot.getX() + std::log (f / 20.0f) * plot.getWidth() / 6.9077554f;
        int n = 0;
        for (int y = (int) plot.getBottom() - 13; y < (int) plot.getBottom() - 1; ++y)
            for (int px = (int) x + 3; px < (int) x + 30; ++px)
                n += image.getPixelAt (px, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    for (float f : { 100.0f, 1000.0f, 10000.0f })
        EXPECT_GT (labelInk (f), 10) << f;
    for (float f : { 50.0f, 200.0f, 2000.0f })
        EXPECT_EQ (labelInk (f), 0) << f;
}
