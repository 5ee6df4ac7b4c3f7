#include "tests/unit/UiTestUtil.h"
#include "ui/GRBars.h"
#include "ui/Palette.h"

#include <limits>

// The gain-reduction bars: ballistics, geometry and colours.
namespace vh::uitest
{
namespace
{

std::vector<ui::MeterSource> sourcesOf (std::vector<float>& values)
{
    std::vector<ui::MeterSource> sources;
    for (size_t i = 0; i < values.size(); ++i)
        sources.push_back ([&values, i] { return values[i]; });
    return sources;
}

// Rises at once, then keeps 80 % of the distance per tick; an empty source reads 0.
TEST (GRBars, InstantRiseAndFallByAFifthPerTick)
{
    std::vector<float> values { 0.0f, 0.0f };
    auto sources = sourcesOf (values);
    sources.push_back ({});
    dynui::GRBars bars (std::move (sources), { "LOW", "MID", "HIGH" }, juce::Colour (0xff3d6bffu));
    ASSERT_EQ (bars.shown.size(), 3u);
    EXPECT_EQ (bars.fullScaleDb, 12.0f);
    EXPECT_TRUE (bars.isTimerRunning());
    EXPECT_EQ (bars.getTimerInterval(), 33);

    values[0] = 6.0f;
    values[1] = std::numeric_limits<float>::quiet_NaN();
    bars.timerCallback();
    EXPECT_EQ (bars.valueText (0), "6.0");
    EXPECT_EQ (bars.valueText (1), "0.0");
    EXPECT_EQ (bars.valueText (2), "0.0");
    values[0] = 0.0f;
    for (const char* expected : { "4.8", "3.8", "3.1" })
    {
        bars.timerCallback();
        EXPECT_EQ (bars.valueText (0), expected);
    }
    EXPECT_NEAR (bars.shown[0], 6.0f * 0.8f * 0.8f * 0.8f, 1.0e-5f);
}

TEST (GRBars, Geometry)
{
    std::vector<float> values { 0.0f, 0.0f, 0.0f };
    dynui::GRBars bars (sourcesOf (values), { "LOW", "MID", "HIGH" }, juce::Colour (0xff3d6bffu));
    bars.setBounds (0, 0, 230, 62);

    // Rows of 62 / 3; a caption column of 30; 12 dB or more fills the track; below 0 stays empty.
    const float fills[3] { 12.0f, 20.0f, -3.0f };
    for (int i = 0; i < 3; ++i)
        bars.shown[(size_t) i] = fills[i];
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto row = bars.rowGeometry (i);
        EXPECT_FLOAT_EQ (row.track.getX(), 30.0f);
        EXPECT_FLOAT_EQ (row.track.getWidth(), 200.0f);
        EXPECT_FLOAT_EQ (row.track.getY(), (float) i * 62.0f / 3.0f + 2.0f);
        EXPECT_FLOAT_EQ (row.track.getHeight(), 62.0f / 3.0f - 4.0f);
        EXPECT_EQ (row.caption, juce::Rectangle<float> (0.0f, row.track.getY(), 30.0f, row.track.getHeight()));
        EXPECT_EQ (row.value, juce::Rectangle<float> (34.0f, row.track.getY(), 192.0f, row.track.getHeight()));
        EXPECT_FLOAT_EQ (row.bar.getWidth(), i < 2 ? 200.0f : 0.0f);
    }
    EXPECT_EQ (bars.valueText (2), "-3.0");
    bars.shown[0] = 3.0f;
    EXPECT_FLOAT_EQ (bars.rowGeometry (0).bar.getWidth(), 50.0f);
    expectDrawsInsideBounds (bars, "gain-reduction bars");

    // Without captions the bars start at x 0 and take the whole width.
    dynui::GRBars bare (sourcesOf (values), {}, juce::Colour (0xff3d6bffu));
    bare.setBounds (0, 0, 120, 30);
    bare.shown[1] = 12.0f;
    EXPECT_EQ (bare.rowGeometry (1).bar, juce::Rectangle<float> (0.0f, 12.0f, 120.0f, 6.0f));

    // Ten pixels for three bars: the bars have no height.
    bare.setBounds (0, 0, 120, 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bare.rowGeometry (i).track.getHeight(), 0.0f);

    // No sources: nothing to draw, nothing to poll.
    dynui::GRBars none ({}, {}, juce::Colour (0xff3d6bffu));
    none.setBounds (0, 0, 50, 20);
    none.timerCallback();
    EXPECT_EQ (countPainted (render (none), { 0, 0, 100, 100 }), 0);
}

// The bar runs from the accent at the track's top left to its companion colour, opaque, at the
// bottom right.
TEST (GRBars, GradientFromAccentToItsCompanion)
{
    StyleScope style (false);
    for (auto accent : { juce::Colour (0xff3d6bffu), juce::Colour (0x80e0a030u) })
    {
        std::vector<float> values { 20.0f };
        dynui::GRBars bars (sourcesOf (values), {}, accent);
        EXPECT_EQ (bars.secondColour(), ui::partnerColour (accent));
        EXPECT_TRUE (bars.secondColour().isOpaque());

        bars.setBounds (0, 0, 400, 24);
        bars.timerCallback();
        const auto image = render (bars, 1.0f, 0);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto left = data.getPixelColour (4, 20), right = data.getPixelColour (395, 4);
        auto distance = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getHue() - b.getHue());
        };
        EXPECT_LT (distance (left, accent), distance (left, bars.secondColour()));
        EXPECT_LT (distance (right, bars.secondColour()), distance (right, accent));
    }
}

} // namespace
} // namespace vh::uitest
