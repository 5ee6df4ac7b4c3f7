/*
 * Checks what a processor offers straight after construction, before prepareToPlay is called: its
 * parameter groups and their order, the default preset, bus layouts, and the basics a host asks
 * for. The tests build a fresh instance each, so none depends on another's changes. The scan
 * command test also follows a value from the host's parameter through the pending command to the
 * message thread's work, which it runs by hand instead of through a message loop.
 */
#include "tests/unit/ProcessorTestUtil.h"

using namespace vh;
using namespace vh::test;

TEST (ProcessorConstruction, DeclaresGlobalsFirstThenEachModuleGroup)
{
    VHProcessor p;
    const auto groups = p.getParameterTree().getSubgroups (false);
    // Stops the test here on a wrong count, as the lines below index into the groups.
    ASSERT_EQ (groups.size(), 7);   // the globals and the test product's six modules
    EXPECT_EQ (groups[0]->getID(), "global");
    EXPECT_EQ (groups[0]->getName(), "Global");
    EXPECT_EQ (groups[1]->getID(), "gain");
    EXPECT_EQ (groups[1]->getName(), "Gain");

    juce::StringArray ids;
    for (auto* param : p.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (param)->paramID);
    // Five globals come first, then each module's switch ahead of its own parameters. "lat_on"
    // directly after "gain_gain" shows where the next module begins.
    const juce::StringArray expectedStart { "in_gain", "out_gain", "mix", "bypass", "scan_cmd", "gain_on", "gain_gain", "lat_on" };
    for (int i = 0; i < expectedStart.size(); ++i)
        EXPECT_EQ (ids[i], expectedStart[i]);

    auto* gainOn = p.parameters.getParameter ("gain_on");
    EXPECT_EQ (gainOn->getName (64), "Gain On");
    EXPECT_EQ (findModule<Module> (p, "gain")->paramIds, juce::StringArray ({ "gain_on", "gain_gain" }));
    EXPECT_EQ (findModule<Module> (p, "skip")->paramIds[0], "skip_on");
    EXPECT_FLOAT_EQ (getParam (p, "skip_on"), 0.0f);   // defaultOn false set by the builder

    EXPECT_EQ (p.parameters.getParameter ("scan_cmd")->getText (0.0f, 16), "Idle");
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    EXPECT_EQ (p.getName(), "VARNHOLD TEST");
    EXPECT_EQ (p.parameters.state.getType().toString(), "VARNHOLD");
}

TEST (ProcessorConstruction, AppliesTheDefaultPresetAndKeepsItsName)
{
    VHProcessor p;
    EXPECT_FLOAT_EQ (getParam (p, "eq_b4_freq"), 8000.0f);
    EXPECT_EQ (p.currentPreset, 0);
    EXPECT_EQ (p.currentPresetName, "Default");
    ASSERT_EQ (p.factoryPresets.size(), 3u);
    EXPECT_EQ (p.factoryPresets[0].name, "Default");
}

TEST (ProcessorConstruction, GlobalRangesAndTexts)
{
    VHProcessor p;
    auto* in = p.parameters.getParameter ("in_gain");
    // Half travel gives -1 dB through the skewed range; a linear range symmetric about zero would
    // give 0. The mix below is linear, so its half is 50.
    EXPECT_NEAR (in->convertFrom0to1 (0.5f), -1.0f, 1.0e-3f);
    EXPECT_EQ (in->getText (in->convertTo0to1 (3.0f), 32), "+3.0 dB");
    auto* mix = p.parameters.getParameter ("mix");
    EXPECT_NEAR (mix->convertFrom0to1 (0.5f), 50.0f, 1.0e-3f);
    EXPECT_EQ (mix->getText (1.0f, 32), "100 %");
}

TEST (ProcessorConstruction, BusLayouts)
{
    VHProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out, sc; bool ok; };
    // Main input and output must both be mono or both stereo. The sidechain may be off, mono or
    // stereo whatever the main width, as the stereo rows show, but not wider.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        // Order matters: input bus 0 is the main input and bus 1 the sidechain.
        layout.inputBuses.add (c.sc);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sc.getDescription();
    }
}

TEST (ProcessorConstruction, HostFacingBasics)
{
    VHProcessor p;
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.0);

    juce::AudioProcessor::TrackProperties props;
    props.name = "Lead Vox";
    p.updateTrackProperties (props);
    EXPECT_EQ (p.trackName, "Lead Vox");
    // Properties without a name clear the old one, so a stale track name does not linger.
    p.updateTrackProperties ({});
    EXPECT_TRUE (p.trackName.isEmpty());
}

TEST (ProcessorConstruction, FreshSlotsAndModuleBaseDefaults)
{
    VHProcessor p;
    const auto& slot = p.chain.front();
    EXPECT_FLOAT_EQ (slot.fadeGain, 1.0f);
    EXPECT_TRUE (slot.enabled);
    EXPECT_EQ (slot.ringChannels, 2);
    EXPECT_EQ (slot.writePos, 0);
    EXPECT_TRUE (slot.dryRing.empty());

    auto* lat = findModule<Module> (p, "lat");
    EXPECT_EQ (lat->getMaxLatencySamples(), 64);   // falls back to the current latency
    EXPECT_EQ (lat->getPanelSize (false), juce::Point<int> (720, 360));
    EXPECT_EQ (lat->getPanelSize (true), juce::Point<int> (300, 230));

    // Its switch was never bound to a parameter, and it must then read as off.
    GainModule unbound;
    EXPECT_FALSE (unbound.isOn());
}

TEST (ProcessorConstruction, ScanCommandIsHandedToTheMessageThreadAndReset)
{
    VHProcessor p;
    setParam (p, "scan_cmd", 1.0f);
    EXPECT_EQ (p.pendingScanCommand.load(), 1);
    // Runs the queued update now, on this thread. The parameter returns to "Idle", so the same
    // command can be sent again.
    p.dispatchPendingUpdates();
    EXPECT_FLOAT_EQ (getParam (p, "scan_cmd"), 0.0f);
    EXPECT_EQ (p.pendingScanCommand.load(), 0);

    setParam (p, "scan_cmd", 2.0f);
    p.dispatchPendingUpdates();
    EXPECT_FLOAT_EQ (getParam (p, "scan_cmd"), 0.0f);
    EXPECT_EQ (p.pendingScanCommand.load(), 2);   // an "Apply" SCAN waits for its result

    // Relies on the 2 still pending from the step above.
    setParam (p, "scan_cmd", 1.0f);                // "Listen" while "Apply" runs cancels the auto-apply
    p.dispatchPendingUpdates();
    EXPECT_EQ (p.pendingScanCommand.load(), 0);
}
