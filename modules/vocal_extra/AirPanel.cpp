/*
 * Draws the air band's response curve and stacks it above the frequency choices and the gain knob.
 * The curve keeps no copy of the settings: a timer asks for a repaint, and each paint reads the
 * frequency choice and gain from the module, designs a band from them and plots its power along a
 * log axis. The rate comes from the processor when there is one. AirBand::createPanel builds the
 * whole stack, whose curve refers back to the module, so the module has to outlive the panel.
 */
#include "modules/vocal_extra/AirBand.h"
#include "core/NumberText.h"
#include "core/VHProcessor.h"
#include "ui/ChoiceBar.h"
#include "ui/Fonts.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

#include <algorithm>
#include <cmath>

namespace vh
{

namespace
{
// Positions of 1, 2, 5, 10 and 20 kHz on the display's log axis from 500 Hz to 22 kHz.
constexpr float gridPositions[] = { 0.18316925f, 0.3663385f, 0.6084751f, 0.79164433f, 0.9748136f };
constexpr const char* gridLabels[] = { "1k", "2k", "5k", "10k", "20k" };
constexpr double logSpan = 3.784189633918261;   // ln 44: 500 Hz to 22 kHz, whatever the rate
const juce::Colour curveColour (0xffbfd6ffu);
const juce::Colour textColour (0xff9a9ea8u);

// The air band's response at its settings (not the gliding values), redrawn every 50 ms.
class AirCurve : public juce::Component, public juce::Timer
{
public:
    AirCurve (AirBand& air, VHProcessor* owner) : module (air), processor (owner) { startTimer (50); }
    ~AirCurve() override { stopTimer(); }

    void timerCallback() override { repaint(); }

    void paint (juce::Graphics& g) override
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        toneui::paintCard (g, w, h);

        // Six pixels of margin on each side; the floor at zero keeps a very small component from
        // getting a negative plot size.
        const float pw = std::max (w - 12.0f, 0.0f), ph = std::max (h - 12.0f, 0.0f);
        const double rate = processor != nullptr ? processor->sampleRate : 0.0;
        // The processor may be absent or hold no usable rate, and the design and the sweep below
        // both need a positive, finite one.
        const double sr = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;

        const int choice = AirBand::choiceIndex (module.airFreq.get());
        const float gainDb = module.airGain.get();
        BandDesign design;
        AirBand::design (design, AirBand::choiceHz[choice], gainDb, sr);

        if (ph > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
            for (float r : gridPositions)
                g.fillRect (std::floor (6.0f + r * pw), 6.0f, 1.0f, ph);
        }

        juce::Path line, fill;
        // The sweep ends at 0.49 of the rate or 22 kHz, whichever is lower, while the axis stays
        // fixed. At 48 kHz it fills the width; at 32 kHz it ends at 15680 Hz, about 91 % of the
        // way across.
        const double base = std::min (0.49 * sr, 22000.0) / 500.0;
        float lastX = 0.0f;
        for (int i = 0; i <= 80; ++i)
        {
            const double f = 500.0 * std::pow (base, i / 80.0);
            // designPowerAt gives power, hence 10 and not 20 times the log; the floor of 1e-20
            // keeps the log finite, at -200 dB.
            const double level = 10.0 * std::log10 (std::max (designPowerAt (design, f, sr), 1e-20));
            const float x = 6.0f + pw * (float) (std::log (f / 500.0) / logSpan);
            // 0 dB sits 10 pixels above the bottom edge and +16 dB 10 pixels below the top. With h
            // = 132, ph is 120, so 0 dB lands at y = 122 and +8 dB at y = 66.
            const float y = (h - 10.0f) - (ph - 8.0f) * (float) level / 16.0f;
            if (i == 0)
            {
                line.startNewSubPath (x, y);
                fill.startNewSubPath (x, h - 6.0f);
            }
            else
                line.lineTo (x, y);
            fill.lineTo (x, y);
            lastX = x;
        }
        // Drops to the baseline under the last point, not at the right edge, because the curve can
        // end short of it.
        fill.lineTo (lastX, h - 6.0f);
        fill.closeSubPath();

        g.setColour (curveColour.withAlpha ((juce::uint8) 0x1f));
        g.fillPath (fill);
        g.setColour (curveColour);
        g.strokePath (line, juce::PathStrokeType (1.6f));

        // Grows from 0 at a plot height of 60 to 1 at 180, taking the readout from 9.5 to 12.5
        // points. The frequency labels appear once the height passes 96.
        const float k = std::clamp ((ph - 60.0f) / 120.0f, 0.0f, 1.0f);
        g.setFont (ui::uiFont (true, 9.5f + 3.0f * k));
        g.setColour (textColour);
        g.drawText (readout (gainDb, choice),
                    juce::Rectangle<float> (10.0f, 10.0f, std::max (pw - 8.0f, 0.0f), std::max (ph - 8.0f, 0.0f)),
                    juce::Justification::topLeft, true);

        if (k > 0.3f)
        {
            g.setFont (ui::monoFont (10.0f));
            for (int i = 0; i < 5; ++i)
            {
                const float x = std::floor (6.0f + gridPositions[i] * pw);
                g.drawText (gridLabels[i], juce::Rectangle<float> (x - 16.0f, h - 20.0f, 32.0f, 12.0f),
                            juce::Justification::centred, false);
            }
        }
    }

    // "AIR  +3.5 dB  @ 10 kHz"; the two lower choices keep their decimal ("2.5", "5.0").
    static juce::String readout (float gainDb, int choice)
    {
        const float khz = AirBand::choiceHz[choice] / 1000.0f;
        const auto frequency = choice < 2 ? text1 (khz, Tie::Printf) : textInt (khz);
        return "AIR  +" + text1 (gainDb, Tie::Printf) + " dB  @ " + frequency + " kHz";
    }

    AirBand& module;
    VHProcessor* processor = nullptr;
};

// The response display over the frequency choices and the gain knob.
class AirPanel : public toneui::StackPanel
{
public:
    AirPanel (AirBand& air, ModuleUIContext& context) : StackPanel (air, context)
    {
        addRow (std::make_unique<AirCurve> (air, context.processor), 0.55f);
        if (context.state != nullptr)
        {
            auto bar = std::make_unique<ui::ChoiceBar> (*context.state, paramId (air.id, "freq"), juce::String(),
                                                        context.accent);
            addAndMakeVisible (*bar);
            rows.push_back ({ 1, 1.0f, 24, false, { bar.get() } });
            // The row holds only a raw pointer, so it is filled in before the move empties bar;
            // owned then keeps the component alive.
            owned.push_back (std::move (bar));
        }
        addKnobs ({ { "gain", "Air" } }, 0.6f);
    }
};
} // namespace

std::unique_ptr<juce::Component> AirBand::createPanel (ModuleUIContext& context)
{
    return std::make_unique<AirPanel> (*this, context);
}

} // namespace vh
