/*
 * Draws the saturator's bands over a live spectrum and turns mouse input into crossover, solo and
 * selection changes. Nothing is cached from the saturator: a timer repaints the strip, and each
 * paint or mouse event reads the band count and crossovers afresh. The mapping from crossover
 * frequency to x is shared by drawing and hit testing, and dragging applies its inverse. A drag
 * lives from mouse down to mouse up in two fields, the handle's index and the parameter whose host
 * gesture is open.
 */
#include "modules/synth/SatBandStrip.h"

#include "core/FrequencyText.h"
#include "core/VHProcessor.h"
#include "modules/synth/SatPainters.h"
#include "modules/synth/Saturator.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Spectrum.h"

#include <cmath>

namespace vh
{

namespace
{
// The natural logarithm of 1000, the ratio between the ends of the 20 Hz to 20 kHz axis.
constexpr float lnThousand = 6.9077554f;
constexpr float grabDistance = 7.0f;
const juce::Colour lightText (0xfff3f4f7u);
const juce::Colour dimText (0xff9a9ea8u);
const juce::Colour ink (0xff0a0b0du);
} // namespace

int satActiveBands (const Saturator& saturator)
{
    if (saturator.maxBands < 2 || saturator.bandCount.value == nullptr)
        return 1;
    // The parameter counts from zero: a value of 0 means one band and 3 means four, before the cap
    // at maxBands.
    const long index = std::lround (saturator.bandCount.get());
    if (index < 0)
        return 1;
    return (int) std::min ((long) saturator.maxBands, index + 1);
}

SatBandStrip::SatBandStrip (Saturator& s, const ModuleUIContext& ctx) : saturator (s), context (ctx)
{
    if (auto* processor = context.processor)
    {
        spectrum = std::make_unique<ui::Spectrum> (processor->outputFifo, processor->sampleRate, juce::Colour (0xff7fa2ffu), false);
        // Lets clicks fall through to the strip, which the spectrum child would otherwise cover.
        spectrum->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*spectrum);
    }
    startTimer (33);
}

SatBandStrip::~SatBandStrip()
{
    stopTimer();
}

void SatBandStrip::timerCallback()
{
    repaint();
}

float SatBandStrip::innerWidth() const noexcept
{
    return std::max ((float) getWidth() - 8.0f, 0.0f);
}

float SatBandStrip::crossoverValue (int k) const noexcept
{
    return k >= 0 && k < 3 ? saturator.crossover[k].get() : 0.0f;
}

float SatBandStrip::edge (int b) const noexcept
{
    const int n = satActiveBands (saturator);
    const float iw = innerWidth();
    if (b <= 0)
        return 4.0f;
    if (b >= n)
        return 4.0f + iw;
    // The floor keeps the logarithm finite when a crossover reads 0. With an inner width of 600, a
    // 200 Hz crossover lies at 4 + 600 * ln 10 / ln 1000 = 204.
    const float f = std::max (crossoverValue (b - 1), 1.0e-3f);
    return 4.0f + iw * std::log (f / 20.0f) / lnThousand;
}

juce::Rectangle<float> SatBandStrip::labelBox (float x) const noexcept
{
    const float w = (float) getWidth();
    // Centres the 64-wide box on x but holds it 4 inside either end: in a strip 400 wide, x = 390
    // gives left = 332 and a right side at 396.
    const float left = x < 36.0f ? 4.0f : std::min (x, w - 36.0f) - 32.0f;
    const float ih = std::max ((float) getHeight() - 8.0f, 0.0f);
    return { left, 4.0f + ih - 20.0f, 64.0f, 16.0f };
}

juce::String SatBandStrip::bandTitle (int b) const
{
    // The mask wraps b into 0..3, so the index stays within four bands whatever the caller passes.
    return juce::String (b + 1) + "  " + satStyleName ((int) std::lround (saturator.bandParams[b & 3].style.get()));
}

juce::String SatBandStrip::bandReadout (int b) const
{
    const auto& params = saturator.bandParams[b & 3];
    return params.bypass.isOn() ? juce::String ("BYPASS") : "+" + juce::String (params.drive.get(), 1) + " dB";
}

int SatBandStrip::crossoverNear (float x) const noexcept
{
    const int n = satActiveBands (saturator);
    // Where two handles lie within reach of the mouse, the lower one wins, because the search
    // stops at its first hit.
    for (int k = 0; k <= n - 2; ++k)
        if (std::abs (x - edge (k + 1)) < grabDistance)
            return k;
    return -1;
}

void SatBandStrip::resized()
{
    if (spectrum != nullptr)
        spectrum->setBounds (juce::Rectangle<float> (4.0f, 4.0f, innerWidth(), std::max ((float) getHeight() - 8.0f, 0.0f)).toNearestInt());
}

void SatBandStrip::mouseMove (const juce::MouseEvent& e)
{
    // A strip with no inner width maps every x to a non-finite frequency: it ignores the mouse.
    if (innerWidth() <= 0.0f)
        return;
    const int k = satActiveBands (saturator) < 2 ? -1 : crossoverNear (e.position.x);
    // Mouse moves arrive in quick succession, so a repaint is asked for only when the highlighted
    // handle changes.
    if (k != hoverCrossover)
    {
        hoverCrossover = k;
        repaint();
    }
    setMouseCursor (k >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::PointingHandCursor);
}

void SatBandStrip::mouseExit (const juce::MouseEvent&)
{
    hoverCrossover = -1;
    repaint();
}

void SatBandStrip::mouseDown (const juce::MouseEvent& e)
{
    if (innerWidth() <= 0.0f)
        return;
    const float x = e.position.x, y = e.position.y;
    const int n = satActiveBands (saturator);

    // 1. A handle wins over everything under it, the solo button included.
    if (saturator.maxBands > 1)
    {
        const int k = crossoverNear (x);
        if (k >= 0)
        {
            // Set even if no parameter is found: the handle then shows as active, but mouseDrag
            // leaves without writing anything.
            dragCrossover = k;
            // Parameter names count from 1, so handle 0 moves "x1".
            dragParameter = context.state != nullptr ? context.state->getParameter (paramId (saturator.id, "x" + juce::String (k + 1)))
                                                     : nullptr;
            // Opens the host gesture that mouseUp closes; the two calls must stay paired.
            if (dragParameter != nullptr)
                dragParameter->beginChangeGesture();
            repaint();
            return;
        }
    }

    // 2. The band under the mouse.
    dragCrossover = -1;
    int b = 0;
    if (n >= 2)
    {
        // Starts from the last band and takes the first whose right border lies beyond x. With
        // borders at 204 and 404, x = 300 gives band 1 and x = 500 keeps band 2.
        b = n - 1;
        for (int k = 0; k <= n - 2; ++k)
            if (edge (k + 1) > x)
            {
                b = k;
                break;
            }
    }

    // 3. Its solo button (the drawn button enlarged by 3 on every side).
    if (n >= 2)
    {
        // Must follow the button rectangle in paintOverChildren: 18 by 16 at y = 11 there becomes
        // 24 by 22 at y = 8 here.
        const float bx = std::max (edge (b + 1) - 26.0f, edge (b) + 4.0f) - 3.0f;
        if (bx <= x && x < bx + 24.0f && 8.0f <= y && y < 30.0f)
        {
            // Flips this band's bit in one atomic step, so a concurrent reader sees the mask
            // either before or after the change.
            saturator.soloMask.fetch_xor (1 << b);
            repaint();
            return;
        }
    }

    // 4. Otherwise the click selects the band.
    saturator.selectedBand = b;
    if (onBandSelected)
        onBandSelected();
    repaint();
}

void SatBandStrip::mouseDrag (const juce::MouseEvent& e)
{
    const float iw = innerWidth();
    if (dragCrossover < 0 || dragParameter == nullptr || iw <= 0.0f)
        return;
    const int n = satActiveBands (saturator);
    // The inverse of edge(): with an inner width of 600, x = 204 gives 20 * 1000^(1/3) = 200 Hz.
    const float f = 20.0f * std::pow (1000.0f, (e.position.x - 4.0f) / iw);
    // Keeps neighbouring crossovers a ratio of 1.25 apart. With neighbours at 200 and 1000 Hz, the
    // middle handle moves between 250 and 800 Hz; the outermost ones stop at 30 and 16000 Hz.
    const float lower = dragCrossover > 0 ? 1.25f * crossoverValue (dragCrossover - 1) : 30.0f;
    const float upper = dragCrossover >= n - 2 ? 16000.0f : crossoverValue (dragCrossover + 1) / 1.25f;
    const float value = f < lower ? lower : std::min (f, upper);
    dragParameter->setValueNotifyingHost (dragParameter->convertTo0to1 (value));
}

void SatBandStrip::mouseUp (const juce::MouseEvent&)
{
    // Also reached after a plain click on a tab or solo button, where no gesture was opened and
    // the pointer is null.
    if (dragParameter != nullptr)
        dragParameter->endChangeGesture();
    dragParameter = nullptr;
    dragCrossover = -1;
}

void SatBandStrip::paint (juce::Graphics& g)
{
    drawSatBackdrop (g, getLocalBounds().toFloat());
}

// Runs after the spectrum child has painted, so tabs, text and handles lie on top of it, while
// paint() puts the backdrop beneath.
void SatBandStrip::paintOverChildren (juce::Graphics& g)
{
    const int n = satActiveBands (saturator);
    const float iw = innerWidth(), ih = std::max ((float) getHeight() - 8.0f, 0.0f);
    // Read once, so all the solo buttons of one frame show the same mask.
    const int mask = saturator.soloMask.load();

    for (int b = 0; b < n; ++b)
    {
        const juce::Colour c = satBandColour (b);
        const float left = edge (b), right = edge (b + 1), width = right - left;
        const bool selected = b == saturator.selectedBand;
        const auto& params = saturator.bandParams[b];

        // Six dB of squash or more gives the full glow, 3 dB half of it.
        const float target = juce::jlimit (0.0f, 1.0f, saturator.bandSquashDb[b].load() / 6.0f);
        // Covers 30 % of the remaining distance per paint: from 0 towards 1 it goes 0.3, 0.51,
        // 0.657. The pace follows the repaints, so the timer's rate sets it.
        bandGlow[b] += 0.3f * (target - bandGlow[b]);
        g.setColour (ui::atAlpha (c, 0.22f * bandGlow[b] + (selected ? 0.16f : 0.06f)));
        g.fillRect (left, 4.0f, width, ih);
        if (selected)
        {
            g.setColour (c);
            g.fillRect (left, 4.0f + ih - std::min (ih, 3.0f), width, std::min (ih, 3.0f));
        }

        const auto textArea = [&] (float y, float h) {
            return juce::Rectangle<int> (juce::roundToInt (left + 8.0f), (int) y, juce::roundToInt (std::max (width - 16.0f, 10.0f)), (int) h);
        };
        g.setFont (ui::uiFont (true, 12.0f));
        g.setColour (selected ? lightText : lightText.withAlpha ((juce::uint8) 0x99));
        g.drawFittedText (bandTitle (b), textArea (10.0f, 16.0f),
                          juce::Justification::centredLeft, 1, 0.6f);

        if (n >= 2)
        {
            const bool soloed = (mask & (1 << b)) != 0;
            // Sits 8 inside the band's right border; in a narrow band it stays 4 right of the left
            // border and may reach past the right one.
            const juce::Rectangle<float> button (std::max (right - 26.0f, left + 4.0f), 11.0f, 18.0f, 16.0f);
            g.setColour (soloed ? c : ink.withAlpha ((juce::uint8) 0xb2));
            g.fillRoundedRectangle (button, 4.0f);
            const juce::Colour labelColour = soloed ? ink : lightText.withAlpha ((juce::uint8) 0x99);
            g.setColour (labelColour);
            g.drawRoundedRectangle (button, 4.0f, 1.0f);
            g.setFont (ui::uiFont (true, 10.0f));
            g.drawText ("S", button, juce::Justification::centred, false);
        }

        g.setFont (ui::monoFont (10.5f));
        g.setColour (params.bypass.isOn() ? dimText : c.brighter (0.3f));
        g.drawFittedText (bandReadout (b), textArea (26.0f, 18.0f), juce::Justification::centredLeft, 1, 0.6f);
    }

    if (n >= 2)
    {
        // A separate pass after the bands, so no band's fill or text covers a handle or its label.
        for (int k = 0; k <= n - 2; ++k)
        {
            const float x = edge (k + 1);
            const bool active = k == hoverCrossover || k == dragCrossover;
            g.setColour (lightText.withAlpha ((juce::uint8) (active ? 0xf2 : 0x8c)));
            g.drawLine (x, 4.0f, x, 4.0f + ih, active ? 2.0f : 1.2f);
            const auto box = labelBox (x);
            g.setColour (ink.withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (box, 8.0f);
            g.setFont (ui::monoFont (10.0f));
            g.setColour (lightText.withAlpha ((juce::uint8) 0xd9));
            g.drawText (formatFrequency (crossoverValue (k)), box, juce::Justification::centred, false);
        }
    }
    else
    {
        g.setFont (ui::uiFont (false, 11.0f));
        g.setColour (dimText);
        g.drawText ("Single band - choose 2-4 bands to split the spectrum",
                    juce::Rectangle<float> (14.0f, 10.0f, std::max (iw - 20.0f, 0.0f), std::max (ih - 12.0f, 0.0f)),
                    juce::Justification::bottomRight, true);
    }
}

} // namespace vh
