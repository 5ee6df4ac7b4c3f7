#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace vh
{
class VHProcessor;
}

namespace vh::ui
{

// The editor-wide layer over the body that shows a SCAN while it listens or analyses (progress
// ring, or a radar in the alternate style) and the result once one waits (summary and notes).
// It keeps no SCAN state of its own: it polls the processor and its engine and follows them.
class ScanOverlay : public juce::Component, public juce::Timer
{
public:
    explicit ScanOverlay (VHProcessor& processor);
    ~ScanOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Brings visibility, buttons and layout in line with the processor (its change message).
    void update();

    // The texts the views paint, for the current style and processor state: the state line of
    // the progress view, the beat line of the radar view (empty on products without a
    // sidechain) and how many notes the result view has room for.
    juce::String stateText() const;
    juce::String beatText() const;
    int notesShown() const;

    // A radar echo: where it sits and when it appeared (phase units).
    struct Blip
    {
        float angle = 0.0f;
        float radius = 0.0f;
        float born = 0.0f;
    };

    static constexpr size_t maxBlips = 40;

    VHProcessor& processor;
    juce::TextButton applyButton { "Apply" };
    juce::TextButton closeButton { "Discard" };
    juce::TextButton finishButton { "Finish now" };
    juce::TextButton cancelButton { "Cancel" };
    float phase = 0.0f;
    std::vector<Blip> blips;
    juce::Random rng { 13 };
    float lastBlipPhase = 0.0f;

private:
    bool isRunning() const;
    bool isShown() const;
    float inputLevel() const;
    float shownProgress() const;
    juce::Colour accent() const;

    // Where the result view's note rows go: from `top` down, rows of `rowHeight` while they end
    // by `limit`.
    struct NotesArea
    {
        int x0, w, titleHeight, summaryHeight, top, limit, rowHeight;
    };
    NotesArea notesArea (int W, int H) const;

    void paintProgress (juce::Graphics&, int W, int H);
    void paintResult (juce::Graphics&, int W, int H);
    void paintRadar (juce::Graphics&, int W, int H);
    void paintAlternateResult (juce::Graphics&, int W, int H);
    void addAndDrawBlips (juce::Graphics&, juce::Point<float> centre, float r, float sweep, float level, bool listening);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanOverlay)
};

} // namespace vh::ui
