/*
 * Pins down what the EQ publishes: parameter ids and their order, names, defaults, ranges, value
 * texts and panel sizes, then the list of live instances. The parameter tests build a rig with a
 * chosen band count and read its tree, while the text formatter is called directly. The last test
 * holds the registry lock on one thread and processes audio on another, so its promises and joins
 * must run in the order written.
 */
#include "core/FrequencyText.h"
#include "tests/unit/dynamics_eq/DynEQTestRig.h"
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>

using vh::test::EqRig;

TEST (DynEQParams, BandsDeclareFourteenIdsInOrderThenTheGlobals)
{
    EqRig rig (4);
    const auto& ids = rig.eq().paramIds;
    // One leading switch, 14 ids for each of the 4 bands and 4 globals make 61. The test stops
    // here on a wrong size, since the positions below would mean nothing.
    ASSERT_EQ (ids.size(), 1 + 4 * 14 + 4);
    EXPECT_EQ (ids[0], "eq_on");
    const char* keys[] = { "use", "on", "type", "freq", "gain", "q", "slope", "dyn", "thr", "auto", "att", "rel", "place", "sc" };
    // Band b starts at 1 + 14b. For example b = 2 and k = 3 give index 32, which must be
    // "eq_b3_freq".
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 14; ++k)
            EXPECT_EQ (ids[1 + b * 14 + k], "eq_b" + juce::String (b + 1) + "_" + keys[k]);
    EXPECT_EQ (ids[57], "eq_autogain");
    EXPECT_EQ (ids[58], "eq_delta");
    EXPECT_EQ (ids[59], "eq_linear");
    EXPECT_EQ (ids[60], "eq_linres");

    auto* name = rig.holder->state.getParameter ("eq_b3_freq");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getName (64), "Band 3 Freq");
    EXPECT_EQ (rig.holder->state.getParameter ("eq_b2_dyn")->getName (64), "Band 2 Dynamic Range");
    EXPECT_EQ (rig.holder->state.getParameter ("eq_linres")->getCurrentValueAsText(), "High");
}

TEST (DynEQParams, DefaultFrequenciesSpreadFrom50HzTo12kHz)
{
    // The expected values fit 50 x 240^((b + 0.5) / bands), rounded to two significant digits:
    // each band sits in the middle of its equal logarithmic share of 50 Hz to 12 kHz. For the
    // first of 4 bands that is 50 x 240^0.125 = 99.2, so 99.
    struct Case { int bands; std::vector<float> expected; };
    const Case cases[] = {
        { 4, { 99, 390, 1500, 6000 } },
        { 6, { 79, 200, 490, 1200, 3000, 7600 } },
        { 8, { 70, 140, 280, 550, 1100, 2200, 4300, 8500 } },
        { 24, { 56, 70, 88, 110, 140, 180, 220, 280, 350, 440, 550, 690, 870, 1100, 1400, 1700, 2200, 2700, 3400,
                4300, 5400, 6800, 8500, 11000 } },
    };
    for (const auto& c : cases)
    {
        EqRig rig (c.bands);
        for (int b = 0; b < c.bands; ++b)
        {
            EXPECT_FLOAT_EQ (vh::defaultBandFrequency (b, c.bands), c.expected[(size_t) b]) << c.bands << " bands, band " << b + 1;
            // The tree keeps the default through its normalised (skewed) range.
            EXPECT_NEAR (rig.eq().bandParams[(size_t) b].freq.get(), c.expected[(size_t) b], 1e-6f * c.expected[(size_t) b] + 1e-3f);
        }
    }
}

TEST (DynEQParams, RangesSkewsAndTexts)
{
    EqRig rig (4);
    auto& tree = rig.holder->state;
    // atMidTravel is the value at normalised 0.5, which exposes a range's skew. A null defaultText
    // skips the text check.
    struct Case { const char* id; float atMidTravel; const char* defaultText; };
    const Case cases[] = {
        { "eq_b1_q", 1.0f, "1.00" },          // skewed at 1, two decimals
        { "eq_b1_freq", 1000.0f, "99.0 Hz" },
        { "eq_b1_att", 10.0f, nullptr },      // its default reads back a hair below 10 through the skew
        { "eq_b1_rel", 150.0f, "150 ms" },
        { "eq_b1_gain", 0.0f, "0.0 dB" },     // linear
        { "eq_b1_dyn", 0.0f, "0.0 dB" },
        { "eq_b1_thr", -40.0f, "-30.0 dB" },
    };
    for (const auto& c : cases)
    {
        auto* p = tree.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // The tolerance is relative, 1 Hz at 1000 Hz, but does not drop below 0.001, so the ranges
        // centred on 0 dB can still pass.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.atMidTravel, 1e-3f * std::max (1.0f, std::abs (c.atMidTravel))) << c.id;
        if (c.defaultText != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (c.defaultText)) << c.id;
        }
    }
    EXPECT_EQ (tree.getParameter ("eq_b1_slope")->getCurrentValueAsText(), "24 dB/oct");
    EXPECT_EQ (tree.getParameter ("eq_b1_type")->getCurrentValueAsText(), "Bell");
    EXPECT_EQ (tree.getParameter ("eq_b1_place")->getCurrentValueAsText(), "Stereo");
}

TEST (DynEQParams, BandParamIdAndPanelSize)
{
    // 24 bands let the last index, 23, prove that a two-digit band number is written without
    // padding.
    EqRig rig (24);
    EXPECT_EQ (vh::bandParamId (rig.eq(), 0, "freq"), "eq_b1_freq");
    EXPECT_EQ (vh::bandParamId (rig.eq(), 23, "sc"), "eq_b24_sc");
    EXPECT_EQ (rig.eq().getPanelSize (false), juce::Point<int> (1000, 480));
    EXPECT_EQ (rig.eq().getPanelSize (true), juce::Point<int> (300, 230));
    EXPECT_EQ (rig.eq().colourTemperature, "10000K");
    EXPECT_EQ (rig.eq().id, "eq");
}

TEST (DynEQParams, FrequencyTextChoosesItsRangeBeforeRounding)
{
    // The unrounded value picks the unit and the decimals: 999.6 is below 1000, so it stays in Hz
    // and prints as "1000 Hz", and 9999.9 still gets two decimals. Exact halves go to the even
    // digit: 440.5 gives 440, 441.5 gives 442.
    struct Case { double hz; const char* text; };
    const Case cases[] = {
        { 999.6, "1000 Hz" }, { 9999.9, "10.00 kHz" }, { 12500.0, "12.5 kHz" }, { 1500.0, "1.50 kHz" },
        { 440.5, "440 Hz" }, { 441.5, "442 Hz" }, { 99.94, "99.9 Hz" }, { 56.25, "56.2 Hz" }, { 100.0, "100 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vh::formatFrequency (c.hz), c.text) << c.hz;
}

TEST (DynEQRegistry, InstancesNumberInOrderAndLeaveOnDestruction)
{
    auto first = std::make_unique<vh::DynEQ> (4, "EQ");
    auto second = std::make_unique<vh::DynEQ> (8, "EQ");
    EXPECT_EQ (second->serialNumber, first->serialNumber + 1);
    // Compares addresses without dereferencing them, so it may be given the pointer of a destroyed
    // instance. The lock is held for the whole count because the list is shared.
    const auto countOf = [] (const vh::DynEQ* eq) {
        const juce::ScopedLock sl (vh::DynEQRegistry::lock());
        const auto& list = vh::DynEQRegistry::instances();
        return std::count (list.begin(), list.end(), eq);
    };
    EXPECT_EQ (countOf (first.get()), 1);
    const auto* gone = first.get();
    first.reset();
    EXPECT_EQ (countOf (gone), 0);
    EXPECT_EQ (countOf (second.get()), 1);
}

TEST (DynEQRegistry, AudioThreadNeverWaitsForTheRegistryLock)
{
    EqRig rig (4);
    rig.set ("eq_b1_use", 1.0f);
    rig.set ("eq_b1_dyn", -6.0f);
    rig.prepare (48000.0, 256);

    // Another thread holds the registry lock (as a graph does while it draws) for the whole test.
    std::promise<void> locked, release;
    // Signals only once it owns the lock, so the audio below cannot start before the lock is
    // taken.
    std::thread holder ([&] {
        const juce::ScopedLock sl (vh::DynEQRegistry::lock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    // Runs on its own thread so that a blocked process call shows up as a timeout instead of
    // hanging the test.
    auto done = std::async (std::launch::async, [&] {
        juce::AudioBuffer<float> block (2, 256);
        for (int i = 0; i < 20; ++i)
        {
            block.clear();
            block.setSample (0, 0, 0.5f);
            rig.process (block);
        }
    });
    // Store the result first, then release the lock and join. Were the audio blocked, it could
    // finish only after the release, and destroying a thread that was not joined would end the
    // program.
    const bool finished = done.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    release.set_value();
    holder.join();
    done.wait();
    EXPECT_TRUE (finished);
}
