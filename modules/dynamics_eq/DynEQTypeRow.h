#pragma once

#include "ui/ModuleUIContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace vh
{

class DynEQ;

// Nine buttons, one per band type, each a small picture of that filter's response. A click sets the
// band's type (Air also moves it to 10 kHz, the cuts set Q 0.71) as host gestures. It keeps no copy
// of the band's values and reads the current type whenever it paints. Message thread only.
class DynEQTypeRow : public juce::Component
{
public:
    DynEQTypeRow (DynEQ& module, ModuleUIContext& context, int band);
    ~DynEQTypeRow() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The cell under a point, -1 outside every cell.
    int cellAt (juce::Point<float> p) const noexcept;
    juce::Rectangle<float> cellBounds (int cell) const noexcept;
    // Picks a type as a click on its picture does.
    void chooseType (int type);

    std::function<void()> onTypeChosen;
    DynEQ& module;
    ModuleUIContext context;
    int band = 0;
    int hoverIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynEQTypeRow)
};

} // namespace vh
