// What LV2 hosts read from every deliverable's bundle description, through lilv as they read it,
// compared with what the product declares: choice and switch labels that select their choice,
// marked sidechain ports, factory presets that are the bundle's own in program order, the
// author's e-mail, and the plug-in class its vh_add_product call gives. lv2_validate checks the rest.
#include "cmake/wrapper/Lv2Metadata.h"
#include "tests/conformance/Expectations.h"
#include "tests/lv2/Lv2TestHost.h"
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <gtest/gtest.h>
#include <cmath>

namespace vh::lv2test
{
namespace
{
using conformance::Expectations;
using conformance::ParamExpectation;

constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";
constexpr const char* rdfsSeeAlso = "http://www.w3.org/2000/01/rdf-schema#seeAlso";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

// The class each product category is filed under when its vh_add_product call gives none; a suite
// (layout 2) is a utility whatever its category says.
const std::map<juce::String, const char*>& classForCategory()
{
    static const std::map<juce::String, const char*> classes {
        { "Guitar Suite", LV2_CORE__UtilityPlugin },        { "Vocal Suite", LV2_CORE__UtilityPlugin },
        { "Synth Suite", LV2_CORE__UtilityPlugin },         { "Bass Suite", LV2_CORE__UtilityPlugin },
        { "Mastering Suite", LV2_CORE__UtilityPlugin },     { "Mix Bus", LV2_CORE__UtilityPlugin },
        { "Live Vocal Chain", LV2_CORE__UtilityPlugin },    { "Vocal-to-Beat Glue", LV2_CORE__DynamicsPlugin },
        { "Dynamic EQ", LV2_CORE__EQPlugin },               { "Delay", LV2_CORE__DelayPlugin },
        { "Saturation", LV2_CORE__DistortionPlugin },       { "Reverb", LV2_CORE__ReverbPlugin },
        { "Pitch Correction", LV2_CORE__PitchPlugin },      { "Maximizer", LV2_CORE__LimiterPlugin },
        { "Resonance Suppressor", LV2_CORE__DynamicsPlugin }, { "FET Compressor", LV2_CORE__CompressorPlugin },
        { "Bus Compressor", LV2_CORE__CompressorPlugin },   { "De-Esser", LV2_CORE__CompressorPlugin },
        { "Opto Amplifier", LV2_CORE__CompressorPlugin },   { "Opto Leveler", LV2_CORE__CompressorPlugin },
        { "Test", LV2_CORE__UtilityPlugin },
    };
    return classes;
}

class Lv2Description : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        row = &conformance::rows()[GetParam()];
        expected = conformance::readExpectations (juce::File (row->expectations));
        ASSERT_FALSE (expected.parameters.empty()) << "no expectations in " << row->expectations;
        host = std::make_unique<Lv2TestHost> (*row);
        ASSERT_NE (host->plugin, nullptr) << row->target << ": lilv finds no " << row->lv2Uri;
        pluginUri = host->uri (row->lv2Uri);
    }

    // The parameters a host may set (patch:writable), by declared id.
    std::map<juce::String, const LilvNode*> writableParameters()
    {
        std::map<juce::String, const LilvNode*> result;
        const juce::String prefix = juce::String (row->lv2Uri) + ":";
        for (const auto* p : host->all (pluginUri, LV2_PATCH__writable))
            result[Lv2TestHost::text (p).fromFirstOccurrenceOf (prefix, false, false)] = p;
        return result;
    }

    struct ScalePoint
    {
        float value;
        juce::String label;
    };

    std::vector<ScalePoint> scalePoints (const LilvNode* parameter)
    {
        std::vector<ScalePoint> points;
        for (const auto* point : host->all (parameter, LV2_CORE__scalePoint))
            points.push_back ({ host->getFloat (point, rdfValue, NAN), host->get (point, rdfsLabel) });
        return points;
    }

    // The choice a label names in the product: a choice's index, or 0 and 1 for a switch's
    // two texts. -1 for a label the product does not have.
    static int choiceNamed (const ParamExpectation& x, const juce::String& label)
    {
        if (! x.choices.isEmpty())
            return x.choices.indexOf (label);
        for (const auto& [position, text] : x.texts)
            if ((position == 0.0f || position == 1.0f) && text == label)
                return (int) position;
        return -1;
    }

    const conformance::Row* row = nullptr;
    Expectations expected;
    std::unique_ptr<Lv2TestHost> host;
    const LilvNode* pluginUri = nullptr;
};

// Every choice and switch offers all its labels, each with a value inside the declared range
// that is the one the product gives that label.
TEST_P (Lv2Description, ChoiceAndSwitchLabelsCarryTheirValuesInTheRangesUnits)
{
    const auto params = writableParameters();
    EXPECT_EQ (params.size(), expected.parameters.size()) << row->target;
    int enumerated = 0;
    for (const auto& x : expected.parameters)
    {
        if (x.choices.isEmpty() && ! x.boolean)
            continue;
        SCOPED_TRACE (std::string (row->target) + " " + x.id.toStdString());
        ASSERT_EQ (params.count (x.id), 1u);
        const auto* p = params.at (x.id);
        EXPECT_FLOAT_EQ (host->getFloat (p, LV2_CORE__minimum, NAN), x.min);
        EXPECT_FLOAT_EQ (host->getFloat (p, LV2_CORE__maximum, NAN), x.max);
        const auto points = scalePoints (p);
        EXPECT_EQ ((int) points.size(), x.boolean ? 2 : x.choices.size());
        for (const auto& point : points)
        {
            EXPECT_GE (point.value, x.min) << point.label;
            EXPECT_LE (point.value, x.max) << point.label;
            EXPECT_EQ (point.value, (float) choiceNamed (x, point.label)) << point.label;
        }
        ++enumerated;
    }
    EXPECT_GT (enumerated, 0) << "every deliverable has the bypass switch";
}

// What a host's dropdown does: it sends the value of the label picked, and the plug-in then
// holds that choice. (The bypass follows the standard "enabled" port; the SCAN command acts.)
TEST_P (Lv2Description, SendingAScalePointsValueSelectsItsLabel)
{
    ASSERT_TRUE (host->instantiate()) << row->target;
    host->run (64);
    const auto params = writableParameters();
    for (const auto& x : expected.parameters)
    {
        if ((x.choices.isEmpty() && ! x.boolean) || x.id == "bypass" || x.id == "scan_cmd")
            continue;
        ASSERT_EQ (params.count (x.id), 1u) << x.id;
        auto points = scalePoints (params.at (x.id));
        std::reverse (points.begin(), points.end());   // each pick then moves off the default
        for (const auto& point : points)
        {
            host->setParameter (juce::String (row->lv2Uri) + ":" + x.id, point.value);
            host->run (64);
            EXPECT_EQ (host->savedValue (x.id), (float) choiceNamed (x, point.label))
                << row->target << " " << x.id << ": picking \"" << point.label << "\"";
        }
    }
}

TEST_P (Lv2Description, SidechainPortsAreMarkedAsSidechains)
{
    const auto mainInput = host->get (pluginUri, LV2_PORT_GROUPS__mainInput);
    ASSERT_TRUE (mainInput.isNotEmpty());
    int sidechainPorts = 0, mainPorts = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (host->plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (host->plugin, i);
        if (! lilv_port_is_a (host->plugin, port, host->uri (LV2_CORE__AudioPort))
            || ! lilv_port_is_a (host->plugin, port, host->uri (LV2_CORE__InputPort)))
            continue;
        LilvNodes* groups = lilv_port_get_value (host->plugin, port, host->uri (LV2_PORT_GROUPS__group));
        const bool inMainGroup = groups != nullptr && Lv2TestHost::text (lilv_nodes_get_first (groups)) == mainInput;
        lilv_nodes_free (groups);
        const bool marked = lilv_port_has_property (host->plugin, port, host->uri (LV2_CORE_PREFIX "isSideChain"));
        EXPECT_EQ (marked, ! inMainGroup) << row->target << " port " << i;
        if (marked)
        {
            ++sidechainPorts;
            EXPECT_TRUE (lilv_port_has_property (host->plugin, port, host->uri (LV2_CORE__connectionOptional)))
                << "a host may leave the sidechain unconnected";
        }
        else
            ++mainPorts;
    }
    EXPECT_EQ (mainPorts, 2) << row->target;
    EXPECT_EQ (sidechainPorts, expected.hasSidechain ? 2 : 0) << row->target;
}

// Presets a host finds for the plug-in: the programs with their exact names, in program order
// when listed by URI (as hosts that keep presets by URI list them; lilv itself keeps no order),
// each described inside the bundle and with a comment (what hosts take as the mark of a
// factory preset rather than a user's).
TEST_P (Lv2Description, FactoryPresetsAreTheBundlesOwnInProgramOrder)
{
    const auto bundle = Lv2TestHost::text (lilv_plugin_get_bundle_uri (host->plugin));
    ASSERT_TRUE (bundle.startsWith ("file://"));
    std::map<juce::String, juce::String> nameByUri;
    LilvNodes* presets = lilv_plugin_get_related (host->plugin, host->uri (LV2_PRESETS__Preset));
    ASSERT_NE (presets, nullptr) << row->target;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (host->world, preset);
        const auto name = host->get (preset, rdfsLabel);
        nameByUri[Lv2TestHost::text (preset)] = name;
        SCOPED_TRACE (std::string (row->target) + " preset " + name.toStdString());
        EXPECT_TRUE (host->get (preset, rdfsComment).isNotEmpty());
        EXPECT_EQ (host->get (preset, LV2_CORE__appliesTo), juce::String (row->lv2Uri));
        const auto described = host->all (preset, rdfsSeeAlso);
        EXPECT_FALSE (described.empty());
        for (const auto* file : described)
            EXPECT_TRUE (Lv2TestHost::text (file).startsWith (bundle)) << Lv2TestHost::text (file);
    }
    lilv_nodes_free (presets);

    juce::StringArray names, programs;
    for (const auto& [uri, name] : nameByUri)
        names.add (name);
    for (const auto& prog : expected.programs)
        programs.add (prog.name);
    EXPECT_EQ (names.joinIntoString (" | "), programs.joinIntoString (" | ")) << row->target;
}

TEST_P (Lv2Description, TheAuthorsEmailIsAMailtoUri)
{
    std::unique_ptr<LilvNode, decltype (&lilv_node_free)> email (lilv_plugin_get_author_email (host->plugin), &lilv_node_free);
    std::unique_ptr<LilvNode, decltype (&lilv_node_free)> name (lilv_plugin_get_author_name (host->plugin), &lilv_node_free);
    ASSERT_NE (email, nullptr) << row->target;
    EXPECT_EQ (Lv2TestHost::text (email.get()), juce::String ("mailto:") + VH_COMPANY_EMAIL) << row->target;
    EXPECT_EQ (Lv2TestHost::text (name.get()), juce::String (VH_COMPANY_NAME)) << row->target;
}

// The class LV2 hosts file the plug-in under: the one its vh_add_product call gives, a class the
// LV2 vocabulary knows (lilv resolves it), never a bare plug-in.
TEST_P (Lv2Description, ThePluginClassIsTheOneItsCallGives)
{
    const juce::String given (row->lv2Class);
    ASSERT_TRUE (given.startsWith ("lv2:")) << row->target << ": give LV2_CLASS in its vh_add_product call";
    const auto wanted = given.replace ("lv2:", LV2_CORE_PREFIX);
    const auto* pluginClass = lilv_plugin_get_class (host->plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_EQ (Lv2TestHost::text (lilv_plugin_class_get_uri (pluginClass)), wanted) << row->target;
    EXPECT_NE (wanted, juce::String (LV2_CORE__Plugin)) << row->target;
    std::unique_ptr<LilvNode, decltype (&lilv_node_free)> label (lilv_new_uri (host->world, wanted.toRawUTF8()), &lilv_node_free);
    const auto* known = lilv_plugin_classes_get_by_uri (lilv_world_get_plugin_classes (host->world), label.get());
    EXPECT_NE (known, nullptr) << row->target << ": LV2's class vocabulary has no class " << wanted;
}

// Every category of the family, before its deliverable exists: the description's class (the
// wrapper writes it from the category by whole words) is the one the table above names, also
// for a suite whose layout were not marked as one.
TEST (Lv2Classes, EveryCategoryOfTheFamilyGetsItsClass)
{
    const juce::String prefix (LV2_CORE_PREFIX);
    for (const auto& [category, lv2Class] : classForCategory())
        for (auto layout : { vh::EditorLayout::hardware, vh::EditorLayout::modern })
        {
            ProductInfo info;
            info.category = category;
            info.layout = layout;
            EXPECT_EQ (vh::lv2::pluginClassFor (info).replace ("lv2:", prefix), juce::String (lv2Class)) << category;
        }
    ProductInfo suite;
    suite.layout = vh::EditorLayout::suite;
    suite.category = "Any Suite Of Modules";
    EXPECT_EQ (vh::lv2::pluginClassFor (suite), "lv2:UtilityPlugin");
    EXPECT_EQ (vh::lv2::pluginClassFor (ProductInfo()), "") << "no category, no class";
}

INSTANTIATE_TEST_SUITE_P (Rows, Lv2Description, ::testing::Range ((size_t) 0, conformance::rows().size()),
                          [] (const auto& info) { return conformance::rowLabel (info.param); });

} // namespace
} // namespace vh::lv2test
