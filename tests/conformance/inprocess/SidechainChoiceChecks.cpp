#include "core/VHProcessor.h"
#include "ui/ChoiceBar.h"
#include "ui/ModuleUIContext.h"
#include "ui/SidechainInput.h"
#include "ui/Toggle.h"
#include <gtest/gtest.h>
#include <iostream>

// The panel choices that listen to the sidechain input (a module's external key, a band's
// external sidechain, a sidechain duck source) are usable exactly when the product has a
// sidechain input; without one they are shown disabled with the reason, and their parameters
// stay as declared.
namespace
{
bool keysOnSidechain (const juce::String& id)
{
    return id.endsWith ("extsc") || id.endsWith ("_sc") || (id.endsWith ("sc") && id.contains ("_b"));
}

template <typename Visit>
void forEachDescendant (juce::Component& c, Visit&& visit)
{
    visit (c);
    for (auto* child : c.getChildren())
        forEachDescendant (*child, visit);
}
} // namespace

TEST (InProcess, SidechainChoicesAreUsableExactlyWhenThereIsASidechainInput)
{
    vh::VHProcessor p;
    const bool hasSidechain = p.getBusCount (true) > 1;
    vh::ModuleUIContext context;
    context.processor = &p;
    context.state = &p.parameters;
    context.accent = juce::Colours::orange;
    ASSERT_EQ (vh::ui::hasSidechainInput (context), hasSidechain);

    int seen = 0;
    for (auto& slot : p.chain)
        for (bool compact : { false, true })
        {
            context.compact = compact;
            auto panel = slot.module->createPanel (context);
            if (panel == nullptr)
                continue;
            forEachDescendant (*panel, [&] (juce::Component& c)
            {
                if (auto* toggle = dynamic_cast<vh::ui::Toggle*> (&c))
                {
                    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (toggle->param);
                    if (withId == nullptr || ! keysOnSidechain (withId->paramID))
                        return;
                    ++seen;
                    EXPECT_EQ (toggle->isEnabled(), hasSidechain) << withId->paramID;
                    EXPECT_EQ (toggle->getTooltip(), hasSidechain ? juce::String() : juce::String (vh::ui::noSidechainReason))
                        << withId->paramID;
                }
                else if (auto* bar = dynamic_cast<vh::ui::ChoiceBar*> (&c))
                {
                    const int sidechain = bar->param != nullptr ? bar->param->choices.indexOf ("Sidechain") : -1;
                    if (sidechain < 0)
                        return;
                    ++seen;
                    EXPECT_EQ (bar->isChoiceUnavailable (sidechain), ! hasSidechain) << bar->param->paramID;
                    EXPECT_FALSE (bar->isChoiceUnavailable (0)) << bar->param->paramID;
                }
            });
        }
    std::cout << "[ sidechain choices ] " << seen << " seen, product " << (hasSidechain ? "with" : "without")
              << " a sidechain input\n";

    // The parameters behind them stay in every product.
    for (auto& slot : p.chain)
        for (const auto& id : slot.module->paramIds)
            if (keysOnSidechain (id))
                EXPECT_NE (p.parameters.getParameter (id), nullptr) << id;
}
