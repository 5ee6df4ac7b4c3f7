/*
 * Builds the exciter's panel: a meter that polls the module's harmonicsMeter, above the knobs.
 */
#include "modules/vocal_extra/Exciter.h"
#include "ui/StackPanel.h"
#include "ui/ToneKit.h"

namespace vh
{

namespace
{
// The harmonics meter over two rows of knobs.
class ExciterPanel : public toneui::StackPanel
{
public:
    ExciterPanel (Exciter& exciter, ModuleUIContext& context) : StackPanel (exciter, context)
    {
        // The lambda holds a reference to the exciter, which must outlive the panel. Loading the
        // atomic needs no lock against the audio thread's store.
        addRow (std::make_unique<toneui::MiniMeter> ([&exciter] { return exciter.harmonicsMeter.load(); },
                                                     "HARMONICS", context.accent),
                0.28f);
        addKnobs ({ { "freq", "Freq" }, { "amount", "Amount" }, { "char", "Odd / Even" } }, 1.0f);
        addKnobs ({ { "body", "Body" }, { "mix", "Mix" } }, 1.0f);
    }
};
} // namespace

std::unique_ptr<juce::Component> Exciter::createPanel (ModuleUIContext& context)
{
    return std::make_unique<ExciterPanel> (*this, context);
}

} // namespace vh
