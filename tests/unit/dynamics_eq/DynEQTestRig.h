#pragma once

#include "modules/dynamics_eq/DynEQ.h"
#include "tests/unit/TreeHolder.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vh::test
{

// One dynamic EQ with its parameters declared into a tree of their own, bound, and set by plain value.
struct EqRig
{
    explicit EqRig (int bands = 4)
    {
        appendChainSlot (chain, std::make_unique<DynEQ> (bands, "Dynamic EQ"));
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        declareModuleParameters (chain.data(), chain.data() + 1, 0, &layout, nullptr);
        holder = std::make_unique<TreeHolder> (std::move (layout));
        declareModuleParameters (chain.data(), chain.data() + 1, 1, nullptr, &holder->state);
    }

    DynEQ& eq() { return static_cast<DynEQ&> (*chain[0].module); }

    void set (const juce::String& id, float plainValue)
    {
        auto* p = holder->state.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void prepare (double rate, int block = 512, int channels = 2)
    {
        eq().prepare (rate, block, channels);
    }

    void process (juce::AudioBuffer<float>& block, bool offline = false, const juce::AudioBuffer<float>* sc = nullptr)
    {
        ProcessContext context;
        context.offline = offline;
        context.sidechain = sc;
        eq().process (block, context);
    }

    // The tree outlives the module: the module's builder thread reads parameters until it is joined.
    std::unique_ptr<TreeHolder> holder;
    std::vector<ChainSlot> chain;
};

} // namespace vh::test
