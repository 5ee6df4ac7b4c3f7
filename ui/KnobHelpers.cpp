/*
 * Builds knobs for module panels through one shared helper, with the two entry points differing
 * only in where the compact flag comes from.
 */
#include "ui/KnobHelpers.h"
#include "core/Module.h"

namespace vh
{

namespace
{
    void makeKnob (std::unique_ptr<ui::Knob>& slot, const KnobBundle& b, const char* key, const char* caption, bool compact)
    {
        // A knob already held by the slot is destroyed by this assignment, which also removes it
        // from its parent.
        slot = std::make_unique<ui::Knob> (b.state, paramId (b.module.id, key), juce::String (caption), false, b.accent, compact);
        slot->setVisible (true);
        b.panel.addAndMakeVisible (*slot);
    }
}

void addKnob (std::unique_ptr<ui::Knob>& slot, const KnobBundle& bundle, const char* key, const char* caption)
{
    makeKnob (slot, bundle, key, caption, bundle.compact);
}

void addCompactKnob (std::unique_ptr<ui::Knob>& slot, const KnobBundle& bundle, const char* key, const char* caption)
{
    makeKnob (slot, bundle, key, caption, true);
}

} // namespace vh
