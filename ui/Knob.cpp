/*
 * Joins a rotary slider to a parameter and shows its name and value in one of two ways. Normally
 * the slider and valueLabel draw themselves and paint adds only the name. With selfDraw, fixed at
 * construction from alternateStyle, the label is hidden and paint draws everything from displayPos
 * and glow. Value changes then go through startValueAnimation, which sets a target, and
 * timerCallback moves both towards it until they rest and the timer stops.
 */
#include "ui/Knob.h"

#include "ui/FilmClock.h"
#include "ui/Fonts.h"
#include "ui/Painters.h"
#include "ui/Palette.h"

namespace vh::ui
{

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& label,
            bool isHeritage, juce::Colour accent, bool isCompact)
    : labelText (label), heritage (isHeritage), compact (isCompact)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The sweep is 1.5 pi, or 270 degrees, and the last argument stops the drag at either end.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.getProperties().set ("vh_heritage", heritage);
    slider.getProperties().set ("vh_accent", accentProperty (accent));
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (220);
    addAndMakeVisible (slider);

    if (auto* param = state.getParameter (paramId))
    {
        // Made before the text is set up: the attachment gives the slider its range and value, and
        // installs a text function of its own that the one below replaces.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramId, slider);
        slider.setDoubleClickReturnValue (true, (double) param->convertFrom0to1 (param->getDefaultValue()));

        const auto& range = param->getNormalisableRange();
        // Only a range with zero strictly inside is bipolar: -12 to 12 is, 0 to 10 is not.
        if (range.start < 0.0f && range.end > 0.0f)
            slider.getProperties().set ("vh_bipolar", true);

        slider.textFromValueFunction = [param] (double value)
        {
            return param->getText (param->convertTo0to1 ((float) value), 64);
        };
        slider.onValueChange = [this]
        {
            valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
        };
        valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
        slider.setTooltip (param->getName (64));
    }

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (monoFont (compact ? 10.0f : 11.5f));
    valueLabel.setColour (juce::Label::textColourId, atAlpha (Palette::text, (juce::uint8) 0xeb));
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    selfDraw = alternateStyle;
    if (selfDraw)
    {
        slider.getProperties().set ("vh_selfdraw", true);
        valueLabel.setVisible (false);
        // The slider covers the knob's face and takes the mouse there, so the knob listens to it
        // to learn of hovering.
        slider.addMouseListener (this, false);
        // Starting at the current value keeps a new knob from sweeping up from zero.
        displayPos = animFrom = animTo = sliderProportion();

        // The earlier handler is kept and called first; it is empty when the parameter was not
        // found.
        auto previous = slider.onValueChange;
        slider.onValueChange = [this, previous]
        {
            if (previous)
                previous();
            startValueAnimation();
        };
    }
}

Knob::~Knob()
{
    stopTimer();
    // The attachment refers to the slider, so it is released while the slider still exists.
    attachment.reset();
    slider.removeMouseListener (this);
}

float Knob::sliderProportion()
{
    return (float) slider.valueToProportionOfLength (slider.getValue());
}

void Knob::startValueAnimation()
{
    const float p = sliderProportion();

    // While dragging, the pointer follows the mouse directly. A duration of 0 cancels any running
    // animation, which would otherwise pull displayPos away.
    if (slider.isMouseButtonDown())
    {
        displayPos = animFrom = animTo = p;
        glow = 1.0f;
        animDurationMs = 0.0;
        startTimer (16);
        repaint();
        return;
    }

    const float d = std::abs (p - displayPos);
    if (d < 0.0005f)
    {
        animTo = displayPos = p;
        repaint();
        return;
    }

    animFrom = displayPos;
    animTo = p;
    // Small steps take a quick 90 ms; larger ones grow with distance up to 980 ms. A move of 0.25
    // takes 0.4 * 560 + 420 = 644 ms.
    animDurationMs = d < 0.03f ? 90.0 : (double) juce::jmin (1.6f * d, 1.0f) * 560.0 + 420.0;
    animStartMs = animationNowMs();

    if (d > 0.06f)
    {
        // Stagger by horizontal position so that a preset change sweeps from left to right.
        auto* top = getTopLevelComponent();
        const float x = (float) top->getLocalPoint (this, juce::Point<int> (getWidth() / 2, 0)).x;
        const float W = (float) juce::jmax (1, top->getWidth());
        // A knob in the middle of the window starts 180 ms late, one at the right edge 360 ms.
        animStartMs += (double) juce::jlimit (0.0f, 1.0f, x / W) * 360.0;
    }

    startTimer (16);
}

void Knob::timerCallback()
{
    bool animating = false;

    if (animDurationMs > 0.0)
    {
        const double t = (animationNowMs() - animStartMs) / animDurationMs;
        // Before its staggered start the knob holds still but counts as animating, which keeps the
        // timer alive.
        if (t < 0.0)
        {
            animating = true;
        }
        else if (t >= 1.0)
        {
            displayPos = animTo;
            animDurationMs = 0.0;
        }
        else
        {
            const float tf = (float) t;
            // Cubic ease in and out: a quarter of the time covers 0.0625 of the way, half the time
            // exactly 0.5.
            const float e = tf < 0.5f ? 4.0f * tf * tf * tf : 1.0f - std::pow (2.0f - 2.0f * tf, 3.0f) * 0.5f;
            displayPos = animFrom + e * (animTo - animFrom);
            // The glow peaks at 1 halfway through the move, and the jmax keeps a brighter glow
            // from dropping suddenly.
            glow = juce::jmax (glow, 0.35f + 0.65f * std::sin (juce::MathConstants<float>::pi * tf));
            animating = true;
        }
    }

    const float rest = hovered ? 0.45f : 0.0f;
    const bool dragging = slider.isMouseButtonDown();

    // Once nothing moves, each tick removes a tenth of the gap to rest: from 1 towards 0 that is
    // 0.9, 0.81 and so on.
    if (dragging)
        glow = 1.0f;
    else if (! animating)
        glow = rest + 0.9f * (glow - rest);

    if (animating)
    {
        repaint();
        return;
    }

    // The decay never quite reaches rest, so it snaps there once within 0.01 and the timer can
    // stop.
    if (! dragging && std::abs (glow - rest) < 0.01f)
    {
        glow = rest;
        stopTimer();
    }

    repaint();
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    if (! selfDraw)
        return;
    hovered = true;
    // The timer may have stopped at the old resting glow; restarting it lets the glow ease to the
    // new one.
    startTimer (16);
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    if (! selfDraw)
        return;
    hovered = false;
    startTimer (16);
}

void Knob::resized()
{
    const int b = compact ? 0 : 1;
    const int w = getWidth(), h = getHeight();

    if (selfDraw)
    {
        // The name strip takes at most the full height, so the slider's height cannot go negative.
        // The same sum in paint places the name and must stay equal to this one.
        const int s = juce::jmin (h, 17 + 3 * b);
        slider.setBounds (0, 0, w, h - s);
        return;
    }

    // At height 80 and not compact, the name gets 16, the value 15 and the slider the remaining
    // 49.
    const int m = juce::jmin (h, 14 + 2 * b);
    const int v = juce::jmin (h - m, 13 + 2 * b);
    valueLabel.setBounds (0, h - m - v, w, v);
    slider.setBounds (0, 0, w, h - m - v);
}

void Knob::paint (juce::Graphics& g)
{
    const int b = compact ? 0 : 1;
    const int w = getWidth(), h = getHeight();

    if (! selfDraw)
    {
        const int m = juce::jmin (h, 14 + 2 * b);
        g.setColour (heritage ? atAlpha (juce::Colours::white, (juce::uint8) 0xe6) : Palette::textDim);
        g.setFont (uiFont (heritage, compact ? 10.0f : 11.5f));
        g.drawFittedText (heritage ? labelText.toUpperCase() : labelText, 0, h - m, w, m,
                          juce::Justification::centred, 1);
        return;
    }

    const auto rotary = slider.getRotaryParameters();
    // The text is made from the animated position, so the number runs along with the pointer; the
    // clamp keeps it within the slider's range.
    const float shown = juce::jlimit (0.0f, 1.0f, displayPos);
    const auto text = attachment != nullptr ? slider.getTextFromValue (slider.proportionOfLengthToValue (shown))
                                            : juce::String();
    paintKnobFace (g, (bool) slider.getProperties().getWithDefault ("vh_bipolar", false), text, isEnabled(),
                   shrunk (slider.getBounds().toFloat(), 1.0f), displayPos, rotary.startAngleRadians,
                   rotary.endAngleRadians, glow);

    const int s = juce::jmin (h, 17 + 3 * b);
    // The name brightens with the glow, up to 70 percent of the way to the full text colour.
    g.setColour (Palette::altTextDim.interpolatedWith (Palette::altText, 0.7f * glow));
    g.setFont (uiFont (true, compact ? 11.5f : 13.0f).withExtraKerningFactor (0.05f));
    g.drawFittedText (labelText.toUpperCase(), 0, h - s, w, s, juce::Justification::centred, 1, 0.75f);
}

} // namespace vh::ui
