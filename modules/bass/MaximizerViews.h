#pragma once

#include "modules/bass/Maximizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vh
{

// The last 3.6 s of the maximizer's input level, output level and gain reduction as scrolling
// areas over a dB scale, with the ceiling as a dashed line. It keeps a ring of its own (360 points
// of 10 ms) and copies what the module published since the last tick, so a new view starts flat
// and fills from the right. Compact, it keeps grid and ceiling and drops labels and captions.
// Message thread only; lets clicks through to the panel.
class MaximizerHistoryView : public juce::Component, public juce::Timer
{
public:
    static constexpr int points = 360;

    MaximizerHistoryView (Maximizer& module, juce::Colour accent, bool compact);
    ~MaximizerHistoryView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Copies the module's new points into the ring (at most its last 1024).
    void pull();

    struct Point
    {
        float inputDb = Maximizer::silentDb, outputDb = Maximizer::silentDb, reductionDb = 0.0f;
    };
    // Point i of the ring, oldest first (359 is the newest).
    const Point& pointAt (int i) const noexcept { return ring[(size_t) ((writeIndex + i) % points)]; }

    // The plot area of a view of this size: inset on every side, the full view keeps 26 at the
    // right for the scale labels.
    juce::Rectangle<float> plotArea() const;
    // Where a level (dB) and a reduction (dB) lie in a plot area.
    static float levelY (float db, juce::Rectangle<float> plot) noexcept;
    static float reductionY (float db, juce::Rectangle<float> plot) noexcept;

    // The ceiling caption: "CEILING -1.0 dBTP" (dBFS with True Peak off).
    juce::String ceilingCaption() const;

    // The accent's companion colour as the reduction gradient ends in it.
    static juce::Colour companionOf (juce::Colour accent);

    Maximizer& module;
    const juce::Colour accent;
    const bool compact;

private:
    std::array<Point, points> ring {};
    int writeIndex = 0;
    int readCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaximizerHistoryView)
};

// The loudness after the limiter: integrated loudness in large figures, a bar of its distance
// from the loudness target, the target line (with Auto Target's gain), and four tiles: momentary,
// short-term, loudness range and true-peak hold. Message thread only; repainted every 83 ms.
class MaximizerLoudnessView : public juce::Component, public juce::Timer
{
public:
    MaximizerLoudnessView (Maximizer& module, juce::Colour accent);
    ~MaximizerLoudnessView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    // What one paint shows, read once from the module.
    struct Readings
    {
        float momentary = -70.0f, shortTerm = -70.0f, integrated = -70.0f, range = 0.0f;
        float truePeakHold = Maximizer::silentDb, autoGainDb = 0.0f, ceilingDb = 0.0f;
        int targetLufs = -14;
        bool autoTarget = false;
    };
    Readings read() const;

    // Rows of the view at a size.
    struct Layout
    {
        juce::Rectangle<float> title, caption, value, bar, line;
        juce::Rectangle<float> tiles[4];   // momentary, short-term, range, true peak
        float centreX = 0.0f, halfWidth = 0.0f;
    };
    static Layout layoutFor (float width, float height);

    static bool valid (float lufs) noexcept { return lufs > -69.9f; }
    // Integrated minus target when valid, else 0.
    static float deviation (const Readings&) noexcept;
    // The filled part of the target bar, from the centre: ±6 LU is the full half width.
    static float barOffset (const Readings&, float halfWidth) noexcept;
    static juce::Colour barColour (const Readings&, juce::Colour accent) noexcept;
    static juce::String integratedText (const Readings&);
    static juce::String targetLine (const Readings&);
    static juce::String tileCaption (int tile);
    static juce::String tileValue (const Readings&, int tile);
    static bool tileAlarm (const Readings&, int tile) noexcept;

    void paintReadings (juce::Graphics&, const Readings&);

    Maximizer& module;
    const juce::Colour accent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaximizerLoudnessView)
};

} // namespace vh
