// A minimal LV2 host, as some hosts behave: it connects the main audio ports and the control
// and event ports, and leaves the optional sidechain ports unconnected (null). The plug-in must
// process without crashing and pass its main signal.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <lv2/core/lv2.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include "tests/conformance/ConformanceRows.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (h);
        auto it = self.ids.find (uri);
        if (it != self.ids.end())
            return it->second;
        const auto id = (LV2_URID) self.ids.size() + 1;
        self.ids.emplace (uri, id);
        return id;
    }
};

struct AtomBuffer
{
    std::vector<uint64_t> storage = std::vector<uint64_t> (1024, 0);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};
}

// Every deliverable with a sidechain is one row.
class Lv2Host : public ::testing::TestWithParam<size_t> {};

TEST_P (Lv2Host, UnconnectedSidechainPortsDoNotCrash)
{
    const auto& row = vh::conformance::rows()[GetParam()];
    if (! row.hasSidechain)
        GTEST_SKIP() << row.target << " has no sidechain";
    LilvWorld* world = lilv_world_new();
    const std::string bundle = std::string ("file://") + row.lv2Bundle + "/";
    LilvNode* bundleUri = lilv_new_uri (world, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);

    LilvNode* pluginUri = lilv_new_uri (world, row.lv2Uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    ASSERT_NE (plugin, nullptr);

    UridMap urids;
    LV2_URID_Map mapFeature { &urids, &UridMap::map };
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    const int block = 256;
    const int32_t maxBlock = block;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          UridMap::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapF, &optionsF, &boundedF, nullptr };

    const double sr = 48000.0;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sr, features);
    ASSERT_NE (instance, nullptr);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audio (numPorts, std::vector<float> ((size_t) block, 0.0f));
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<AtomBuffer> atoms (numPorts);
    std::vector<uint32_t> mainIns, mainOuts;
    int leftUnconnected = 0;

    const LV2_URID chunk = UridMap::map (&urids, LV2_ATOM__Chunk);
    const LV2_URID sequence = UridMap::map (&urids, LV2_ATOM__Sequence);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            if (lilv_port_has_property (plugin, port, optional))
            {
                ++leftUnconnected;
                continue;   // the sidechain: never connected
            }
            lilv_instance_connect_port (instance, i, audio[i].data());
            (isInput ? mainIns : mainOuts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            auto* seq = atoms[i].seq();
            seq->atom.type = isInput ? sequence : chunk;
            seq->atom.size = isInput ? sizeof (LV2_Atom_Sequence_Body) : (uint32_t) (atoms[i].storage.size() * 8 - sizeof (LV2_Atom));
            lilv_instance_connect_port (instance, i, seq);
        }
    }

    EXPECT_EQ (leftUnconnected, 2);
    ASSERT_EQ (mainIns.size(), 2u);
    ASSERT_EQ (mainOuts.size(), 2u);

    lilv_instance_activate (instance);
    float lastOut = 0.0f;
    // Broadband noise: a steady tone is exactly what a resonance suppressor takes away.
    uint32_t noiseState = 12345u;
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            const float v = 0.25f * ((float) (noiseState >> 8) / 8388608.0f - 1.0f);
            for (uint32_t p : mainIns)
                audio[p][(size_t) i] = v;
        }
        for (size_t k = 0; k < atoms.size(); ++k)
            if (atoms[k].seq()->atom.type == chunk)
                atoms[k].seq()->atom.size = (uint32_t) (atoms[k].storage.size() * 8 - sizeof (LV2_Atom));
        lilv_instance_run (instance, block);
        lastOut = audio[mainOuts[0]][(size_t) block - 1];
    }
    lilv_instance_deactivate (instance);

    // The main signal went through (delayed by the chain), and nothing came out broken.
    EXPECT_TRUE (std::isfinite (lastOut));
    float peak = 0.0f;
    for (float v : audio[mainOuts[0]])
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.1f);

    lilv_instance_free (instance);
    for (auto* n : { audioClass, inputClass, controlClass, atomClass, optional, pluginUri, bundleUri })
        lilv_node_free (n);
    lilv_world_free (world);
}

INSTANTIATE_TEST_SUITE_P (Rows, Lv2Host, ::testing::Range ((size_t) 0, vh::conformance::rows().size()),
                          [] (const auto& info) { return vh::conformance::rowLabel (info.param); });
