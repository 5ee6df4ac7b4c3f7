#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vh::ui
{

// The product family's look for the stock JUCE controls, in both editor styles. Widgets steer it
// per component through these component properties:
//   vh_accent    lower-case hexadecimal ARGB text of the component's accent
//   vh_hero      draw the button as the hero (SCAN) button
//   vh_phase     animation phase of the hero button
//   vh_progress  SCAN progress 0..1, or -1 when none runs
//   vh_heritage  hardware-style rotary knob
//   vh_bipolar   value arc grows from the middle of the range
//   vh_selfdraw  the knob paints its own face; drawRotarySlider draws nothing
class VHLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VHLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The accent a component carries in "vh_accent", else defaultAccent.
    juce::Colour accentOf (const juce::Component&) const;

    // Corner radius of a button of this height in the current style.
    static float buttonCornerRadius (int buttonHeight);

    juce::Colour defaultAccent { 0xff3d6bffu };

private:
    void drawHeroBackground (juce::Graphics&, juce::Button&, int w, int h, float R);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VHLookAndFeel)
};

// The colour table the editor gives its look-and-feel (windows, menus, labels, boxes, buttons,
// text editors, slider text boxes, alert windows).
void applyEditorColourTable (juce::LookAndFeel& lookAndFeel);

} // namespace vh::ui
