/*
 * Builds the generator's panel from two meters and two rows of knobs. The meters poll the levels
 * that process stores once per block, and the knobs are bound by parameter id.
 */
#include "modules/bass/SubGenerator.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

namespace vh
{

namespace
{
// The sub-octave and harmonics meters over two rows of knobs.
class SubPanel : public toneui::StackPanel
{
public:
    SubPanel (SubGenerator& generator, ModuleUIContext& context) : StackPanel (generator, context)
    {
        // The callbacks hold a reference to the generator, which therefore has to outlive the
        // panel. The ids below must match those in addParameters.
        addRow (std::make_unique<toneui::MiniMeter> ([&generator] { return generator.subLevel.load(); },
                                                     "SUB OCTAVE", context.accent),
                0.22f);
        addRow (std::make_unique<toneui::MiniMeter> ([&generator] { return generator.harmonicsLevel.load(); },
                                                     "HARMONICS", juce::Colour (0xff3fd0ffu)),
                0.22f);
        addKnobs ({ { "freq", "Freq" }, { "sub", "Sub" }, { "harm", "Harmonics" } }, 1.0f);
        addKnobs ({ { "tone", "Sub Tone" }, { "lows", "Orig. Lows" } }, 1.0f);
    }
};
} // namespace

std::unique_ptr<juce::Component> SubGenerator::createPanel (ModuleUIContext& context)
{
    return std::make_unique<SubPanel> (*this, context);
}

} // namespace vh
