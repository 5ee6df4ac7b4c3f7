#include "tests/unit/UiTestUtil.h"
#include "ui/ToneKit.h"

using vh::toneui::MiniMeter;

namespace
{
const juce::Colour barColour (0xff18c8ffu);

// What a meter of w x h must look like: the card, the track and a fill of the given width, with
// no caption and no ticks.
juce::Image expectedMeter (int w, int h, juce::Rectangle<float> bar, float fillWidth)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    vh::toneui::paintCard (g, (float) w, (float) h);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (bar, 3.0f);
    if (fillWidth > 0.0f)
    {
        g.setColour (barColour);
        g.fillRoundedRectangle (bar.withWidth (fillWidth), 3.0f);
    }
    return image;
}

juce::Image painted (MiniMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    meter.paint (g);
    return image;
}
} // namespace

// The smallest meter: margins 8 and 4, caption 90 px, a bar from x 98 to 292, 8 px high, no ticks.
TEST (UiMiniMeter, SmallestMeterGeometryAndFill)
{
    EXPECT_EQ (MiniMeter::barArea (300.0f, 30.0f), juce::Rectangle<float> (98.0f, 11.0f, 194.0f, 8.0f));

    struct Case
    {
        float value, fillWidth;
    };
    // Below 0 fills nothing, above 1 fills no more than the bar.
    const Case cases[] = { { -0.5f, 0.0f }, { 0.0f, 0.0f }, { 0.5f, 97.0f }, { 1.0f, 194.0f }, { 2.0f, 194.0f } };
    for (const auto& c : cases)
    {
        MiniMeter meter ({}, {}, barColour);
        meter.setSize (300, 30);
        meter.shownValue = c.value;
        EXPECT_TRUE (vh::uitest::sameImage (painted (meter),
                                            expectedMeter (300, 30, { 98.0f, 11.0f, 194.0f, 8.0f }, c.fillWidth)))
            << "value " << c.value;
    }
}

TEST (UiMiniMeter, TicksOnlyAboveThirtyPixelsAndTheCaptionKeepsItsPlace)
{
    // 90 px: margins 18 and 10, caption 35 % of 264, bar 16 px high, 19 ticks 3 px tall under it.
    const auto bar = MiniMeter::barArea (300.0f, 90.0f);
    EXPECT_FLOAT_EQ (bar.getX(), 110.4f);
    EXPECT_FLOAT_EQ (bar.getRight(), 282.0f);
    EXPECT_FLOAT_EQ (bar.getY(), 37.0f);
    EXPECT_FLOAT_EQ (bar.getHeight(), 16.0f);
    MiniMeter tall ({}, {}, barColour);
    tall.setSize (300, 90);
    const auto image = painted (tall);
    const auto reference = expectedMeter (300, 90, bar, 0.0f);
    // The only difference from card and track: one pixel column per tick in the three rows below the bar.
    int tickPixels = 0, elsewhere = 0;
    {
        const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly), b (reference, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 300; ++x)
                if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
                    ++(y >= 55 && y < 58 && x >= 110 && x < 282 ? tickPixels : elsewhere);
    }
    EXPECT_EQ (tickPixels, 19 * 3);
    EXPECT_EQ (elsewhere, 0);

    // An empty caption leaves its area blank; a caption draws only there.
    MiniMeter blank ({}, {}, barColour), captioned ({}, "HARMONICS", barColour);
    blank.setSize (300, 30);
    captioned.setSize (300, 30);
    const auto withCaption = painted (captioned), without = painted (blank);
    EXPECT_FALSE (vh::uitest::sameImage (withCaption, without));
    const juce::Image::BitmapData a (withCaption, juce::Image::BitmapData::readOnly), b (without, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            if (! juce::Rectangle<int> (8, 4, 90, 22).contains (x, y))
            {
                ASSERT_EQ (a.getPixelColour (x, y), b.getPixelColour (x, y)) << x << "," << y;
            }
}

TEST (UiMiniMeter, SmoothingAndTimer)
{
    MiniMeter empty ({}, "X", barColour);
    EXPECT_TRUE (empty.isTimerRunning());
    EXPECT_EQ (empty.getTimerInterval(), 33);
    empty.shownValue = 1.0f;
    for (float expected : { 0.7f, 0.49f, 0.343f })
    {
        empty.timerCallback();
        EXPECT_NEAR (empty.shownValue, expected, 1e-6f);
    }

    // The smoothing keeps the raw value; the bar stays full (checked above for 2).
    MiniMeter over ([] { return 2.0f; }, "X", barColour);
    for (int i = 0; i < 80; ++i)
        over.timerCallback();
    EXPECT_NEAR (over.shownValue, 2.0f, 1e-4f);

    // A broken getter must not stick in the smoothing.
    MiniMeter broken ([] { return std::numeric_limits<float>::quiet_NaN(); }, "X", barColour);
    broken.shownValue = 0.5f;
    broken.timerCallback();
    EXPECT_NEAR (broken.shownValue, 0.35f, 1e-6f);
}

TEST (UiToneCard, GradientOutlineAndBounds)
{
    juce::Image image (juce::Image::ARGB, 120, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        vh::toneui::paintCard (g, 120.0f, 60.0f);
    }
    // Inside the outlines the gradient runs from 0xff101216 at the top to 0xff060708 at the bottom.
    const auto top = image.getPixelAt (60, 3), bottom = image.getPixelAt (60, 56);
    EXPECT_NEAR (top.getRed(), 0x10, 2);
    EXPECT_NEAR (bottom.getRed(), 0x06, 2);
    EXPECT_GT (top.getBlue(), bottom.getBlue());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);   // rounded corner
    EXPECT_LT (image.getPixelAt (60, 0).getRed(), 8);   // the black outline
    EXPECT_EQ (image.getPixelAt (60, 0).getAlpha(), 255);
}
