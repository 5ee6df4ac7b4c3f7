#include "modules/mastering/TapeColor.h"
#include "ui/ChoiceBar.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

#include <algorithm>

namespace vh
{

namespace
{
// A meter reading of dB as a fraction of its full scale, 6 dB.
float fractionOfSixDb (float db) noexcept
{
    return db > 0.0f ? std::min (db / 6.0f, 1.0f) : 0.0f;   // NaN reads as 0
}

// Compression and saturation meters over the speed selector and the three knobs.
class TapePanel : public toneui::StackPanel
{
public:
    TapePanel (TapeColor& tape, ModuleUIContext& context) : StackPanel (tape, context)
    {
        addRow (std::make_unique<toneui::MiniMeter> ([&tape] { return fractionOfSixDb (tape.compGr.load()); },
                                                     "COMPRESSION", context.accent),
                0.22f);
        addRow (std::make_unique<toneui::MiniMeter> ([&tape] { return fractionOfSixDb (tape.saturationDb.load()); },
                                                     "SATURATION", juce::Colour (0xff3fd0ffu)),
                0.22f);
        if (context.state != nullptr)
        {
            auto bar = std::make_unique<ui::ChoiceBar> (*context.state, paramId (tape.id, "speed"), juce::String(), context.accent);
            addAndMakeVisible (*bar);
            rows.push_back ({ 1, 1.0f, 24, false, { bar.get() } });
            owned.push_back (std::move (bar));
        }
        addKnobs ({ { "drive", "Drive" }, { "comp", "Compress" }, { "bump", "Bump" } }, 1.0f);
    }
};
} // namespace

std::unique_ptr<juce::Component> TapeColor::createPanel (ModuleUIContext& context)
{
    return std::make_unique<TapePanel> (*this, context);
}

} // namespace vh
