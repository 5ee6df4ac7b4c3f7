#pragma once

#include "core/VHProcessor.h"
#include "ui/ChainView.h"
#include "ui/GenericModulePanel.h"
#include "ui/VHEditor.h"
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <typeinfo>

namespace vh::producttest
{
// A suite's editor at its own size: the chain view holds `modules` tabs, and each tab opens the
// panel its module makes (not a stand-in), laid out; the modules named in `genericPanelIds` have
// none of their own and show the generic panel.
inline void expectSuiteEditor (vh::VHProcessor& p, int width, int height, int modules,
                               const std::set<juce::String>& genericPanelIds = {})
{
    p.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    auto* e = dynamic_cast<vh::ui::VHEditor*> (editor.get());
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getWidth(), width);
    EXPECT_EQ (e->getHeight(), height);
    ASSERT_NE (e->chainView, nullptr);
    ASSERT_EQ (e->chainView->numModules(), modules);
    for (int i = 0; i < modules; ++i)
    {
        e->chainView->selectModule (i);
        ASSERT_NE (e->chainView->panel, nullptr) << i;
        auto own = p.chain[(size_t) i].module->createPanel (e->chainView->context);
        const bool generic = genericPanelIds.find (p.chain[(size_t) i].module->id) != genericPanelIds.end();
        if (generic)
        {
            EXPECT_EQ (own, nullptr) << i;
            EXPECT_TRUE (typeid (*e->chainView->panel) == typeid (vh::ui::GenericModulePanel)) << i;
        }
        else
        {
            ASSERT_NE (own, nullptr) << i;
            EXPECT_TRUE (typeid (*e->chainView->panel) == typeid (*own)) << p.chain[(size_t) i].module->id;
        }
        EXPECT_FALSE (e->chainView->panel->getBounds().isEmpty()) << i;
    }
}
} // namespace vh::producttest
