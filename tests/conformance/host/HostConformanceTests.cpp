#include "tests/host/HostTestUtil.h"
#include "tests/common/BadSamples.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// What a host sees of every deliverable, through its built VST3 and LV2 bundles, compared with
// what the product declares in-process (tests/conformance/inprocess).
namespace vh::hosttest
{
namespace
{
using conformance::Expectations;
using conformance::ParamExpectation;
using vh::test::badSample;

struct Case
{
    size_t row;
    Format format;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (size_t r = 0; r < conformance::rows().size(); ++r)
        for (auto f : { Format::vst3, Format::lv2 })
            cases.push_back ({ r, f });
    return cases;
}

class HostConformance : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        row = &conformance::rows()[GetParam().row];
        format = GetParam().format;
        expected = conformance::readExpectations (juce::File (row->expectations));
        ASSERT_FALSE (expected.parameters.empty()) << "no expectations in " << row->expectations;
        host = makeFormat (format, *row);
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sr = 48000.0, int block = 512)
    {
        auto p = loadPlugin (*host, pluginIdentifier (format, *row), sr, block);
        EXPECT_NE (p, nullptr) << label();
        return p;
    }

    std::string label() const { return std::string (row->target) + " " + formatName (format); }
    bool isVst3() const { return format == Format::vst3; }

    // The host's parameter for a declared id: VST3 numbers parameters by the hash of the id,
    // LV2 names them "<uri>:<id>".
    juce::AudioProcessorParameter* hostParam (juce::AudioPluginInstance& plugin, const juce::String& id) const
    {
        const auto wanted = isVst3() ? vst3IdOf (id) : juce::String ("des:") + row->lv2Uri + ":" + id;
        for (auto* p : plugin.getParameters())
            if (paramIdOf (p) == wanted)
                return p;
        return nullptr;
    }

    static juce::String vst3IdOf (const juce::String& id)
    {
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    // The host's normalised value for a plain value: the product's own range through VST3, a
    // linear map of the declared range through LV2.
    float hostNormalised (const ParamExpectation& x, float plain) const
    {
        if (isVst3())
            return x.toNormalised (plain);
        return x.max > x.min ? (juce::jlimit (x.min, x.max, plain) - x.min) / (x.max - x.min) : 0.0f;
    }

    float hostPlain (const ParamExpectation& x, juce::AudioProcessorParameter& p) const
    {
        if (isVst3())
            return x.toPlain (p.getValue());
        return x.range().snapToLegalValue (x.min + p.getValue() * (x.max - x.min));
    }

    float tolerance (const ParamExpectation& x) const { return juce::jmax (1.0e-4f, 2.0e-4f * (x.max - x.min)); }

    void setPlain (juce::AudioPluginInstance& plugin, const juce::String& id, float plain)
    {
        const auto* x = expected.find (id);
        auto* p = hostParam (plugin, id);
        ASSERT_NE (x, nullptr) << id;
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (hostNormalised (*x, plain));
    }

    // The plug-in's own parameter values, read from the state it hands the host.
    static std::map<juce::String, float> stateValues (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock blob;
        plugin.getStateInformation (blob);
        std::map<juce::String, float> values;
        if (auto xml = juce::parseXML (pluginStateText (blob)))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
        return values;
    }

    // The values the plug-in holds (from its state) against a table of plain values, and with
    // `hostToo` also the values the host shows.
    void expectValues (juce::AudioPluginInstance& plugin, const std::map<juce::String, float>& values, const std::string& what,
                       bool hostToo = true)
    {
        const auto held = stateValues (plugin);
        ASSERT_FALSE (held.empty()) << label() << " " << what << ": no state";
        for (const auto& [id, plain] : values)
        {
            if (id == "scan_cmd")
                continue;
            const auto* x = expected.find (id);
            ASSERT_NE (x, nullptr) << id;
            ASSERT_EQ (held.count (id), 1u) << label() << " " << what << ": the state lacks " << id;
            EXPECT_NEAR (held.at (id), plain, tolerance (*x)) << label() << " " << what << " (plug-in): " << id;
        }
        if (hostToo)
            expectHostValues (plugin, values, what);
    }

    void expectHostValues (juce::AudioPluginInstance& plugin, const std::map<juce::String, float>& values, const std::string& what)
    {
        for (const auto& [id, plain] : values)
        {
            if (id == "scan_cmd")
                continue;
            const auto* x = expected.find (id);
            auto* p = hostParam (plugin, id);
            ASSERT_NE (x, nullptr) << id;
            ASSERT_NE (p, nullptr) << label() << " lacks " << id;
            EXPECT_NEAR (hostPlain (*x, *p), plain, tolerance (*x)) << label() << " " << what << " (host): " << id;
        }
    }

    int programIndex (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == name)
                return i;
        ADD_FAILURE() << label() << ": no program " << name;
        return 0;
    }

    // Programs as the host lists them: a VST3 host sees no program list for a product whose
    // only preset is "Default" (the wrapper publishes one only for more than one program).
    int expectedProgramCount() const
    {
        const int n = (int) expected.programs.size();
        return isVst3() && n < 2 ? 0 : n;
    }

    // Loads a program as a host does and lets the plug-in take it in.
    void selectProgram (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        if (plugin.getNumPrograms() == 0 && name == expected.programs.front().name && expectedProgramCount() == 0)
            return;   // the only program, already loaded
        plugin.setCurrentProgram (programIndex (plugin, name));
        for (int i = 0; i < 4; ++i)
        {
            runThrough (plugin, rampSignal (2, 512), 512);
            pumpMessages();
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> restoreInNewInstance (const juce::MemoryBlock& saved)
    {
        auto restored = load();
        if (restored != nullptr)
        {
            restored->prepareToPlay (48000.0, 512);
            restored->setStateInformation (saved.getData(), (int) saved.getSize());
            runThrough (*restored, rampSignal (2, 512), 512);
            pumpMessages();
        }
        return restored;
    }

    const conformance::Row* row = nullptr;
    Format format = Format::vst3;
    Expectations expected;
    std::unique_ptr<juce::AudioPluginFormat> host;
};

//==============================================================================
TEST_P (HostConformance, ParametersAreTheDeclaredOnes)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), row->name) << label();

    const auto& params = plugin->getParameters();
    if (isVst3())
    {
        // In declaration order (the globals first, then the chain); after them only what the
        // wrapper adds itself (its program-change parameter).
        ASSERT_GE (params.size(), (int) expected.parameters.size()) << label();
        for (size_t i = 0; i < expected.parameters.size(); ++i)
        {
            const auto& x = expected.parameters[i];
            auto* p = params[(int) i];
            SCOPED_TRACE (label() + " " + x.id.toStdString());
            EXPECT_EQ (paramIdOf (p), vst3IdOf (x.id));
            EXPECT_EQ (p->getName (1024), x.name);
            EXPECT_NEAR (p->getDefaultValue(), x.defaultNormalised, 1.0e-5f);
            EXPECT_EQ (p->getNumSteps(), x.numSteps);
            EXPECT_EQ (p->getLabel(), x.label);
            for (const auto& [v, text] : x.texts)
                EXPECT_EQ (p->getText (v, 1024), text) << "at " << v;
        }
        for (int i = (int) expected.parameters.size(); i < params.size(); ++i)
            EXPECT_TRUE (params[i]->getName (1024) == "Program" || params[i]->getName (1024).startsWith ("MIDI CC "))
                << label() << " has an undeclared parameter " << params[i]->getName (1024);
        // The bypass parameter is the host's bypass: the wrapper adds no second one. (A module's
        // own declared switches, such as "Band 1 Bypass", are not the host's.)
        int bypassCount = 0;
        for (int i = 0; i < params.size(); ++i)
        {
            const bool moduleOwn = i < (int) expected.parameters.size() && expected.parameters[(size_t) i].id != "bypass";
            bypassCount += ! moduleOwn && params[i]->getName (128).containsIgnoreCase ("bypass") ? 1 : 0;
        }
        EXPECT_EQ (bypassCount, 1) << label();
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        EXPECT_EQ (paramIdOf (plugin->getBypassParameter()), vst3IdOf ("bypass"));
    }
    else
    {
        // LV2 parameters carry no order; the host sees each declared one once by id, with its
        // plain range and default (LV2 hosts format values themselves), and the standard
        // "enabled" port that the wrapper ties to the bypass parameter.
        juce::StringArray seen;
        for (auto* p : params)
        {
            const auto id = paramIdOf (p);
            if (id == "sym:enabled")
            {
                EXPECT_TRUE (p->isBoolean());
                continue;
            }
            const juce::String prefix = juce::String ("des:") + row->lv2Uri + ":";
            ASSERT_TRUE (id.startsWith (prefix)) << label() << " has an undeclared parameter " << id;
            const auto declared = id.fromFirstOccurrenceOf (prefix, false, false);
            EXPECT_FALSE (seen.contains (declared)) << declared;
            seen.add (declared);
            const auto* x = expected.find (declared);
            ASSERT_NE (x, nullptr) << label() << " has an undeclared parameter " << declared;
            SCOPED_TRACE (label() + " " + x->id.toStdString());
            EXPECT_EQ (p->getName (1024), x->name);
            if (x->boolean)
                EXPECT_TRUE (p->isBoolean());
            else if (! x->choices.isEmpty())
                EXPECT_EQ (p->getNumSteps(), x->choices.size());
            else
            {
                EXPECT_NEAR (p->getText (0.0f, 64).getFloatValue(), x->min, tolerance (*x));
                EXPECT_NEAR (p->getText (1.0f, 64).getFloatValue(), x->max, tolerance (*x));
                EXPECT_NEAR (p->getText (p->getDefaultValue(), 64).getFloatValue(), x->defaultPlain, tolerance (*x));
            }
            EXPECT_NEAR (hostPlain (*x, *p), x->defaultPlain, tolerance (*x));
        }
        EXPECT_EQ (seen.size(), (int) expected.parameters.size()) << label();
    }
}

// A host lists parameters by name (automation menus, lanes): no two of one product share one.
TEST_P (HostConformance, EveryParameterNameIsUniqueWithinTheProduct)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::map<juce::String, juce::StringArray> idsByName;
    for (auto* p : plugin->getParameters())
        if (paramIdOf (p) != "sym:enabled")   // JUCE's LV2 host shows the standard "Enabled" port as its own "Bypass"
            idsByName[p->getName (1024)].add (paramIdOf (p));
    ASSERT_GE (idsByName.size(), expected.parameters.size()) << label();
    for (const auto& [name, ids] : idsByName)
        EXPECT_EQ (ids.size(), 1) << label() << ": \"" << name << "\" names " << ids.joinIntoString (", ");
}

// What a VST3 host files the plug-in under (its browser's folders): the subcategories the
// product's vh_add_product call gives, read from the built bundle's factory. (The LV2 class is
// read back through lilv, tests/lv2/Lv2DescriptionTests.cpp.)
TEST_P (HostConformance, Vst3SubcategoriesAreTheOnesItsCallGives)
{
    if (! isVst3())
        GTEST_SKIP() << "VST3 only";
    ASSERT_STRNE (row->vst3Categories, "") << row->target << ": give VST3_CATEGORIES in its vh_add_product call";
    juce::OwnedArray<juce::PluginDescription> types;
    host->findAllTypesForFile (types, row->vst3Bundle);
    ASSERT_EQ (types.size(), 1) << label();
    EXPECT_EQ (types[0]->category, juce::String (row->vst3Categories)) << label();
    EXPECT_NE (types[0]->category, "Fx") << label() << ": plain \"Fx\" files it under nothing";
}

TEST_P (HostConformance, ProgramsAreTheFactoryPresetsAndGiveTheirValues)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), expectedProgramCount()) << label();
    juce::StringArray names, expectedNames;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    for (const auto& prog : expected.programs)
        if (expectedProgramCount() > 0)
            expectedNames.add (prog.name);
    if (isVst3())
        EXPECT_EQ (names, expectedNames) << label();
    else
    {
        names.sort (false);   // LV2 hosts list presets in their own order
        expectedNames.sort (false);
        EXPECT_EQ (names, expectedNames) << label();
    }

    // Preset 0 is the state a fresh instance starts in. (An LV2 host shows the declared
    // defaults until the plug-in reports a change: it has no other value to start from.)
    expectValues (*plugin, expected.programs.front().plainValues, "fresh instance", isVst3());

    plugin->prepareToPlay (48000.0, 512);
    // Backwards, so that each program is loaded over another one. (JUCE's VST3 wrapper does not
    // echo the values a host-chosen program sets to the host's controller view, so through VST3
    // the plug-in's own values are compared, and the sound in the test below.)
    for (auto it = expected.programs.rbegin(); it != expected.programs.rend(); ++it)
    {
        selectProgram (*plugin, it->name);
        expectValues (*plugin, it->plainValues, ("program " + it->name).toStdString(), ! isVst3());
    }
}

TEST_P (HostConformance, EachProgramSoundsAsTheProductRendersIt)
{
    for (const auto& prog : expected.programs)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        if (expectedProgramCount() > 0)
            plugin->setCurrentProgram (programIndex (*plugin, prog.name));
        pumpMessages (10);
        plugin->prepareToPlay (conformance::renderRate, conformance::renderBlock);
        const auto out = runThrough (*plugin, conformance::renderSignal (2), conformance::renderBlock);
        EXPECT_NEAR (conformance::windowRmsDb (out), prog.outputRmsDb, 0.25f) << label() << " program " << prog.name;
        plugin->releaseResources();
    }
}

TEST_P (HostConformance, BusesAreTheDescriptorsWithTheSidechainOff)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->acceptsMidi(), expected.acceptsMidi) << label();
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    ASSERT_EQ (plugin->getBusCount (true), expected.hasSidechain ? 2 : 1) << label();
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    if (! expected.hasSidechain)
        return;
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled()) << label() << ": the sidechain starts off";

    // A host that turns the sidechain on gets four input channels processed.
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (plugin->setBusesLayout (layout)) << label();
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    const auto out = runThrough (*plugin, rampSignal (4, 4096), 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
}

// The latency the modules report, and the dry signal (mix 0) leaves aligned by exactly it. A
// suite has no global blend (its modules mix their own), so there the host's bypass gives the dry
// signal, and through LV2 every module's own switch off.
TEST_P (HostConformance, ReportsItsLatencyAndAlignsTheDryPath)
{
    for (int rate : conformance::latencyRates())
    {
        auto plugin = load ((double) rate, 512);
        ASSERT_NE (plugin, nullptr);
        if (expected.layout == 2 && isVst3())
        {
            auto* bypass = plugin->getBypassParameter();
            ASSERT_NE (bypass, nullptr) << label();
            bypass->setValueNotifyingHost (1.0f);
        }
        else if (expected.layout == 2)
        {
            // JUCE's LV2 host offers no bypass it passes on, so every module is switched off
            // instead: a module that is off still delays its dry signal by its latency.
            int switched = 0;
            for (const auto& x : expected.parameters)
                if (x.id.endsWith ("_on"))
                {
                    setPlain (*plugin, x.id, 0.0f);
                    ++switched;
                }
            ASSERT_GT (switched, 0) << label();
        }
        else
            setPlain (*plugin, "mix", 0.0f);
        setPlain (*plugin, "in_gain", 0.0f);
        setPlain (*plugin, "out_gain", 0.0f);
        plugin->prepareToPlay ((double) rate, 512);
        const int n = rate / 2;
        auto in = rampSignal (2, n);
        in.applyGain (0.25f);
        const auto out = runThrough (*plugin, in, 512);
        pumpMessages();
        const int latency = expected.latencyAtRate.at (rate);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << label() << " at " << rate;
        EXPECT_LE (latency, expected.maxLatency);
        for (int c = 0; c < 2; ++c)
            for (int i = rate / 8 + latency; i < n; i += 29)
                ASSERT_NEAR (out.getSample (c, i), in.getSample (c, i - latency), 1.0e-4f)
                    << label() << " at " << rate << " Hz, ch " << c << " i " << i;
        plugin->releaseResources();
    }
}

TEST_P (HostConformance, StateRestoresInANewInstanceWithItsPresetName)
{
    const auto& lastProgram = expected.programs.back();
    juce::MemoryBlock saved;
    std::map<juce::String, float> values;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        selectProgram (*plugin, lastProgram.name);
        // Then every parameter the host may automate moved off its default.
        juce::Random rng (5);
        for (const auto& x : expected.parameters)
            if (x.id != "bypass" && x.id != "scan_cmd")
                if (auto* p = hostParam (*plugin, x.id))
                    p->setValueNotifyingHost (x.numSteps < 100 ? (float) rng.nextInt (x.numSteps) / (float) juce::jmax (1, x.numSteps - 1)
                                                               : rng.nextFloat());
        runThrough (*plugin, rampSignal (2, 512), 512);   // LV2 hands parameter changes over while running
        pumpMessages();
        for (const auto& x : expected.parameters)
            if (auto* p = hostParam (*plugin, x.id))
                values[x.id] = hostPlain (x, *p);
        plugin->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 8u);
    }
    const juce::String name = "vh_preset=\"" + lastProgram.name + "\"";
    EXPECT_TRUE (pluginStateText (saved).contains (name)) << label() << "\n" << pluginStateText (saved);

    auto restored = restoreInNewInstance (saved);
    ASSERT_NE (restored, nullptr);
    expectValues (*restored, values, "restored");
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_TRUE (pluginStateText (again).contains (name)) << label();
    EXPECT_TRUE (pluginStateText (again).contains ("vh_version=\"" VH_VERSION "\"")) << label();
}

// A damaged state (in the plug-in's own block, inside an intact host blob) loads nothing.
TEST_P (HostConformance, ADamagedStateLoadsNothing)
{
    juce::MemoryBlock saved;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        for (const auto& x : expected.parameters)
            if (x.id != "bypass" && x.id != "scan_cmd" && ! x.boolean)
                setPlain (*plugin, x.id, x.toPlain (0.8f));
        runThrough (*plugin, rampSignal (2, 512), 512);
        pumpMessages();
        plugin->getStateInformation (saved);
    }
    const auto inner = innerStateBlock (saved);
    ASSERT_GT (inner.getSize(), 16u) << label();

    struct Damage { const char* what; std::function<juce::MemoryBlock (juce::MemoryBlock)> apply; };
    const Damage damages[] = {
        { "cut in half", [] (juce::MemoryBlock b) { b.setSize (b.getSize() / 2); return b; } },
        { "cut after the header", [] (juce::MemoryBlock b) { b.setSize (9); return b; } },
        { "wrong magic", [] (juce::MemoryBlock b) { static_cast<char*> (b.getData())[0] ^= 0x55; return b; } },
        { "size cut short", [] (juce::MemoryBlock b) { static_cast<unsigned char*> (b.getData())[4] = 12; return b; } },
        { "zeros", [] (juce::MemoryBlock b) { b.fillWith (0); return b; } },
        { "another document", [] (juce::MemoryBlock) {
              juce::MemoryBlock b;
              juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<OTHER><PARAM id=\"mix\" value=\"3\"/></OTHER>"), b);
              return b; } },
    };
    for (const auto& d : damages)
    {
        const auto damaged = withInnerState (saved, d.apply (inner));
        ASSERT_GT (damaged.getSize(), 0u) << d.what;
        auto plugin = restoreInNewInstance (damaged);
        ASSERT_NE (plugin, nullptr) << d.what;
        expectValues (*plugin, expected.programs.front().plainValues, d.what, isVst3());
        const auto out = runThrough (*plugin, rampSignal (2, 4096), 512);
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << d.what;
    }
}

//==============================================================================
// A hostile host: odd rates, blocks of 0, 1 and more than prepared, every parameter automated
// every block, and bad samples in the input (vh::test::badSample).
TEST_P (HostConformance, AHostileHostGetsFiniteOutput)
{
    const int blocks[] = { 0, 1, 256, 700, 33, 0, 512, 2 };
    for (double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        auto plugin = load (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 256);
        const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 700);
        juce::MidiBuffer midi;
        juce::Random rng (9);
        const auto& params = plugin->getParameters();
        for (int b = 0; b < 160; ++b)
        {
            for (auto* p : params)
                if (paramIdOf (p) != (isVst3() ? vst3IdOf ("scan_cmd") : juce::String ("des:") + row->lv2Uri + ":scan_cmd"))
                    p->setValueNotifyingHost (rng.nextFloat());
            const int n = blocks[b % 8];
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, (b / 8) % 5 == 4 ? badSample ((b / 40) % 4, i) : 0.5f * (rng.nextFloat() - 0.5f));
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < plugin->getTotalNumOutputChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)))
                        << label() << " at " << rate << " Hz, block " << b << " ch " << c << " i " << i;
            if (b % 40 == 0)
                pumpMessages (1);
        }
        plugin->releaseResources();
    }
}

// A host may send a block longer than the largest it announced. It sounds as the same audio in
// blocks of the announced size does; the two channels differ, so one channel's audio ending up
// in the other shows.
TEST_P (HostConformance, ABlockLongerThanAnnouncedSoundsAsAnnouncedBlocks)
{
    const int announced = 256;
    juce::AudioBuffer<float> in (2, 4 * announced + 100);
    juce::Random rng (11);
    for (int i = 0; i < in.getNumSamples(); ++i)
    {
        in.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        in.setSample (1, i, 0.2f * (rng.nextFloat() - 0.5f));
    }
    auto whole = load (48000.0, announced);
    auto pieces = load (48000.0, announced);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (pieces, nullptr);
    whole->prepareToPlay (48000.0, announced);
    pieces->prepareToPlay (48000.0, announced);
    for (int round = 0; round < 3; ++round)
    {
        const auto a = runThrough (*whole, in, in.getNumSamples());
        const auto b = runThrough (*pieces, in, announced);
        for (int c = 0; c < whole->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-6f)
                    << label() << " round " << round << " ch " << c << " i " << i;
    }
    whole->releaseResources();
    pieces->releaseResources();
}

// After a stretch of bad input the output is back to its normal level within the latency
// plus 50 ms of finite input, at the default settings.
TEST_P (HostConformance, OutputRecoversAfterBadInput)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int kind = 0; kind < 4; ++kind)
        {
            auto plugin = load (rate, 512);
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (rate, 512);
            const int second = (int) rate;
            juce::AudioBuffer<float> in (2, 3 * second);
            juce::Random rng (4);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < in.getNumSamples(); ++i)
                    in.setSample (c, i, i >= second && i < second + 512 ? badSample (kind, i) : 0.2f * (rng.nextFloat() - 0.5f));
            const auto out = runThrough (*plugin, in, 512);
            pumpMessages (5);
            const int latency = expected.latencyAtRate.count ((int) rate) ? expected.latencyAtRate.at ((int) rate)
                                                                         : plugin->getLatencySamples();
            auto rmsDb = [&out] (int from, int to)
            {
                double sum = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int i = from; i < to; ++i)
                    {
                        const float v = out.getSample (c, i);
                        sum += std::isfinite (v) ? (double) v * v : 1.0e6;
                    }
                return 10.0 * std::log10 (juce::jmax (1.0e-20, sum / (2.0 * (to - from))));
            };
            const double before = rmsDb (second / 2, second);
            const int back = second + 512 + latency + (int) (0.05 * rate);
            const double after = rmsDb (back, back + second / 2);
            EXPECT_NEAR (after, before, 3.0) << label() << " at " << rate << " Hz after bad input " << kind;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << label() << " kind " << kind << " i " << i;
        }
}

//==============================================================================
// Standard output, captured while SCAN prints its report.
class CapturedStdout
{
public:
    CapturedStdout()
    {
        std::fflush (stdout);
        file = juce::File::createTempFile (".txt");
        saved = dup (1);
        const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2 (fd, 1);
        close (fd);
    }
    ~CapturedStdout()
    {
        std::fflush (stdout);
        dup2 (saved, 1);
        close (saved);
        file.deleteFile();
    }
    juce::String text() const
    {
        std::fflush (stdout);
        return file.loadFileAsString();
    }

private:
    juce::File file;
    int saved = -1;
};

TEST_P (HostConformance, ScanThroughTheHostPrintsItsReportAndApplies)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    runThrough (*plugin, rampSignal (2, 1024), 512);
    pumpMessages();

    setenv ("VH_VERBOSE", "2", 1);
    juce::String printed;
    juce::MemoryBlock state;
    std::map<juce::String, float> proposals;
    {
        CapturedStdout captured;
        setPlain (*plugin, "scan_cmd", 2.0f);   // "Apply"
        const int total = (int) ((expected.scanSeconds + 1.5f) * 48000.0f);
        juce::AudioBuffer<float> block (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        juce::Random rng (2);
        int done = 0;
        auto play = [&] (int samples)
        {
            for (int s = 0; s < samples; s += 512, done += 512)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (c, i, 0.2f * std::sin (0.0287f * (float) (done + i)) + 0.05f * (rng.nextFloat() - 0.5f));
                plugin->processBlock (block, midi);
                if ((done / 512) % 16 == 0)
                    pumpMessages (1);
            }
        };
        // The plug-in takes the command on its message thread and sets "Scan" back to "Idle".
        auto* command = hostParam (*plugin, "scan_cmd");
        ASSERT_NE (command, nullptr);
        const auto started = juce::Time::getMillisecondCounter();
        while (command->getValue() > 0.01f && juce::Time::getMillisecondCounter() - started < 10000)
        {
            play (512);
            pumpMessages (5);
        }
        play (total);
        // The analysis runs on its own thread; the report and "Apply" follow on the message thread.
        const auto listened = juce::Time::getMillisecondCounter();
        while (! captured.text().contains (" s analysed)") && juce::Time::getMillisecondCounter() - listened < 60000)
        {
            play (2048);
            pumpMessages (20);
        }
        // "Apply" follows the report on the message thread, and a host sees the applied values only
        // through later blocks: on a loaded machine, play until the state says it was applied.
        const auto reported = juce::Time::getMillisecondCounter();
        for (;;)
        {
            play (8192);
            pumpMessages (100);
            juce::MemoryBlock current;
            plugin->getStateInformation (current);
            if (pluginStateText (current).contains ("vh_preset=\"SCAN: ")
                || juce::Time::getMillisecondCounter() - reported > 30000)
                break;
        }
        play (8192);
        pumpMessages (100);
        printed = captured.text();
        plugin->getStateInformation (state);
    }
    unsetenv ("VH_VERBOSE");

    const juce::String head = "SCAN[" + expected.productName + "] ";
    ASSERT_TRUE (printed.contains (head)) << label() << "\n" << printed;
    const auto report = printed.fromFirstOccurrenceOf (head, true, false);
    EXPECT_TRUE (report.upToFirstOccurrenceOf ("\n", false, false).endsWith (" s analysed)")) << report;
    EXPECT_TRUE (report.contains ("\n    [features] ")) << report;
    EXPECT_TRUE (report.contains ("\n    [tempo] ")) << report;

    // Every proposal line names a parameter; "Apply" gave it that value.
    juce::StringArray lines;
    lines.addLines (report);
    for (const auto& line : lines)
        if (line.startsWith ("    ") && ! line.trimStart().startsWith ("[") && line.contains (" = "))
            proposals[line.trim().upToFirstOccurrenceOf (" = ", false, false)] = line.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
    for (const auto& [id, value] : proposals)
    {
        const auto* x = expected.find (id);
        ASSERT_NE (x, nullptr) << label() << " proposes an unknown parameter " << id;
        auto* p = hostParam (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_NEAR (hostPlain (*x, *p), juce::jlimit (x->min, x->max, value), juce::jmax (tolerance (*x), std::abs (value) * 1.0e-4f))
            << label() << ": Apply did not set " << id;
    }
    // Applied, whether or not anything was proposed: the state carries the SCAN's preset name.
    EXPECT_TRUE (pluginStateText (state).contains ("vh_preset=\"SCAN: ")) << label() << "\n" << pluginStateText (state);
}

INSTANTIATE_TEST_SUITE_P (Rows, HostConformance, ::testing::ValuesIn (allCases()),
                          [] (const auto& info)
                          {
                              return conformance::rowLabel (info.param.row) + "_" + formatName (info.param.format);
                          });

} // namespace
} // namespace vh::hosttest
