#pragma once

#include "core/Module.h"
#include "tests/unit/TreeHolder.h"
#include "ui/FilmClock.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers for the widget-kit tests: off-screen rendering, pixel counts, a small parameter tree
// and a module whose parameters live in it.
namespace vh::uitest
{

// Sets the editor style for one test and restores it afterwards.
struct StyleScope
{
    explicit StyleScope (bool alternate) : previous (ui::alternateStyle) { ui::alternateStyle = alternate; }
    ~StyleScope() { ui::alternateStyle = previous; }
    bool previous;
};

// Freezes the animation clock at a time the test moves by hand.
struct FilmClockScope
{
    explicit FilmClockScope (double ms) { vh::filmClockMs = ms; }
    ~FilmClockScope() { vh::filmClockMs = -1.0; }
    void set (double ms) { vh::filmClockMs = ms; }
};

// Paints a component (and its children) into a transparent image that leaves a margin around
// it, at a scale, as a host window at that scale would.
inline juce::Image render (juce::Component& c, float scale = 1.0f, int margin = 12)
{
    const int w = juce::roundToInt ((float) (c.getWidth() + 2 * margin) * scale);
    const int h = juce::roundToInt ((float) (c.getHeight() + 2 * margin) * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin).scaled (scale));
        c.paintEntireComponent (g, true);
    }
    return image;
}

// Counts pixels with any alpha inside (or, with outside = true, outside) a rectangle.
inline int countPainted (const juce::Image& image, juce::Rectangle<int> area, bool outside = false)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (area.contains (x, y) != outside && data.getPixelColour (x, y).getAlpha() > 0)
                ++count;
    return count;
}

// Counts pixels in an area whose colour differs clearly from a reference colour.
inline int countDiffering (const juce::Image& image, juce::Rectangle<int> area, juce::Colour reference, int tolerance = 24)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = data.getPixelColour (x, y);
            const int d = std::abs (p.getRed() - reference.getRed()) + std::abs (p.getGreen() - reference.getGreen())
                        + std::abs (p.getBlue() - reference.getBlue()) + std::abs (p.getAlpha() - reference.getAlpha());
            if (d > tolerance)
                ++count;
        }
    return count;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

// Asserts what a person would check first: the component draws something, and nothing outside
// its own bounds, at 100 % and at 200 %.
inline void expectDrawsInsideBounds (juce::Component& c, const char* what)
{
    for (float scale : { 1.0f, 2.0f })
    {
        const int margin = 12;
        const auto image = render (c, scale, margin);
        const auto inner = juce::Rectangle<int> (margin, margin, c.getWidth(), c.getHeight()).toFloat()
                               .transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
        EXPECT_EQ (countPainted (image, inner, true), 0) << what << " draws outside its bounds at scale " << scale;
        EXPECT_GT (countPainted (image, inner), 0) << what << " draws nothing at scale " << scale;
    }
}

using TreeHolder = vh::test::TreeHolder;

// A module whose parameter ids the test lists by hand (the tree is built separately).
class ListedModule : public Module
{
public:
    ListedModule (juce::String moduleId, juce::String name, juce::StringArray ids) : Module (moduleId, name)
    {
        paramIds = ids;
    }
    void addParameters (ParamDeclarer&) override {}
    void prepare (double, int, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&, const ProcessContext&) override {}
};

inline std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id, const juce::String& name,
                                                              float min, float max, float def)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (min, max), def);
}

inline std::unique_ptr<juce::AudioParameterBool> boolParam (const juce::String& id, const juce::String& name, bool def)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def);
}

inline std::unique_ptr<juce::AudioParameterChoice> choiceParam (const juce::String& id, const juce::String& name,
                                                                juce::StringArray choices, int def = 0)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, def);
}

inline void setRaw (juce::AudioProcessorValueTreeState& state, const juce::String& id, float raw)
{
    auto* p = state.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (raw));
}

} // namespace vh::uitest
