#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

namespace vh::spaceui
{

// Calls onChange on the message thread after any of the watched parameters changed, on whatever
// thread; several changes before the message loop turns give one call.
class ParamWatcher : public juce::AudioProcessorValueTreeState::Listener, public juce::AsyncUpdater
{
public:
    ParamWatcher (juce::AudioProcessorValueTreeState& state, juce::StringArray ids, std::function<void()> onChange);
    ~ParamWatcher() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& state;
    juce::StringArray ids;
    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamWatcher)
};

// A combo box listing a choice parameter's choices (item ids 1..n), bound to it. A missing id, or
// one that is not a choice parameter, leaves the box empty and unbound.
class ParamCombo : public juce::ComboBox
{
public:
    ParamCombo (juce::AudioProcessorValueTreeState& state, const juce::String& paramId);
    ~ParamCombo() override;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamCombo)
};

// The card background of a space-style display.
void paintCard (juce::Graphics& g, juce::Colour accent, juce::Rectangle<float> r);

// A section caption: upper case, bold, no ellipsis; the alternate style draws it 2 px larger,
// tracked, in its own dim colour.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Colour colour,
                  juce::Justification justification, float height);

// Splits the area's width between the visible components of the slots, left to right.
// Slots are a fixed array of 4 or of 6 component pointers (null allowed).
void layoutRow (juce::Rectangle<int> area, juce::Component* const* slots, int numSlots);

template <size_t N>
void layoutRow (juce::Rectangle<int> area, const std::array<juce::Component*, N>& slots)
{
    static_assert (N == 4 || N == 6, "a row has 4 or 6 slots");
    layoutRow (area, slots.data(), (int) N);
}

template <size_t N>
void layoutRow (juce::Rectangle<int> area, juce::Component* const (&slots)[N])
{
    static_assert (N == 4 || N == 6, "a row has 4 or 6 slots");
    layoutRow (area, slots, (int) N);
}

} // namespace vh::spaceui
