// VELMARA Vocal in a bare LV2 host that leaves the optional sidechain ports unconnected: at 44.1,
// 48 and 96 kHz the latency port reports the sum of the chain's modules, and after a stretch of
// NaN input the strip sounds as before.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <lv2/core/lv2.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include "tests/conformance/ConformanceRows.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Urids
{
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
    {
        auto& self = *static_cast<Urids*> (h);
        const auto it = self.ids.find (uri);
        if (it != self.ids.end())
            return it->second;
        const auto id = (LV2_URID) self.ids.size() + 1;
        self.ids.emplace (uri, id);
        return id;
    }
};

const vh::conformance::Row* velmaraRow()
{
    for (const auto& row : vh::conformance::rows())
        if (std::string (row.target) == "VelmaraVocal")
            return &row;
    return nullptr;
}

struct Result
{
    int latency = -1;
    double before = -200.0, after = -200.0;   // dB, main output
    bool finite = true;
    int unconnected = 0;
};

Result runAt (const vh::conformance::Row& row, double sr)
{
    Result result;
    LilvWorld* world = lilv_world_new();
    const std::string bundle = std::string ("file://") + row.lv2Bundle + "/";
    LilvNode* bundleUri = lilv_new_uri (world, bundle.c_str());
    lilv_world_load_bundle (world, bundleUri);
    LilvNode* pluginUri = lilv_new_uri (world, row.lv2Uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    EXPECT_NE (plugin, nullptr);

    Urids urids;
    LV2_URID_Map mapFeature { &urids, &Urids::map };
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    constexpr int block = 256;
    const int32_t maxBlock = block;
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, Urids::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          Urids::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapF, &optionsF, &boundedF, nullptr };
    LilvInstance* instance = plugin != nullptr ? lilv_plugin_instantiate (plugin, sr, features) : nullptr;
    EXPECT_NE (instance, nullptr);

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
    LilvNode* latencyDesignation = lilv_new_uri (world, LV2_CORE__latency);

    if (instance != nullptr)
    {
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<std::vector<float>> audio (numPorts, std::vector<float> ((size_t) block, 0.0f));
        std::vector<float> controls (numPorts, 0.0f);
        std::vector<std::vector<uint64_t>> atoms (numPorts, std::vector<uint64_t> (8192, 0));
        std::vector<uint32_t> mainIns, mainOuts, atomOuts;
        const LV2_URID chunk = Urids::map (&urids, LV2_ATOM__Chunk);
        const LV2_URID sequence = Urids::map (&urids, LV2_ATOM__Sequence);
        const LilvPort* latencyPort = lilv_plugin_get_port_by_designation (plugin, nullptr, latencyDesignation);
        const uint32_t latencyIndex = latencyPort != nullptr ? lilv_port_get_index (plugin, latencyPort) : numPorts;
        auto atomOf = [&atoms] (uint32_t i) { return reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data()); };

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                if (lilv_port_has_property (plugin, port, optional))
                {
                    ++result.unconnected;   // the sidechain: never connected
                    continue;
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
                atomOf (i)->atom.type = isInput ? sequence : chunk;
                atomOf (i)->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : 0;
                if (! isInput)
                    atomOuts.push_back (i);
                lilv_instance_connect_port (instance, i, atomOf (i));
            }
        }
        EXPECT_EQ (mainIns.size(), 2u);
        EXPECT_EQ (mainOuts.size(), 2u);

        lilv_instance_activate (instance);
        const int second = (int) sr;
        const int total = 4 * second;
        const int badFrom = 2 * second, badTo = badFrom + 512;
        double sumBefore = 0.0, sumAfter = 0.0;
        int countBefore = 0, countAfter = 0;
        uint32_t noise = 12345u;
        for (int start = 0; start < total && ! mainIns.empty() && ! mainOuts.empty(); start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const int at = start + i;
                const float v = at >= badFrom && at < badTo ? std::numeric_limits<float>::quiet_NaN()
                                                            : 0.25f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
                for (uint32_t p : mainIns)
                    audio[p][(size_t) i] = v;
            }
            for (uint32_t p : atomOuts)
            {
                atomOf (p)->atom.type = chunk;
                atomOf (p)->atom.size = (uint32_t) (atoms[p].size() * 8 - sizeof (LV2_Atom));
            }
            lilv_instance_run (instance, block);
            for (uint32_t p : mainOuts)
                for (int i = 0; i < block; ++i)
                {
                    const float v = audio[p][(size_t) i];
                    const int at = start + i;
                    result.finite = result.finite && std::isfinite (v);
                    if (at >= second && at < badFrom)
                        sumBefore += (double) v * v, ++countBefore;
                    if (at >= 3 * second)
                        sumAfter += (double) v * v, ++countAfter;
                }
        }
        lilv_instance_deactivate (instance);
        if (latencyIndex < numPorts)
            result.latency = (int) std::lround (controls[latencyIndex]);
        result.before = 10.0 * std::log10 (std::max (1.0e-20, sumBefore / std::max (1, countBefore)));
        result.after = 10.0 * std::log10 (std::max (1.0e-20, sumAfter / std::max (1, countAfter)));
        lilv_instance_free (instance);
    }
    for (auto* n : { audioClass, inputClass, controlClass, atomClass, optional, latencyDesignation, pluginUri, bundleUri })
        lilv_node_free (n);
    lilv_world_free (world);
    return result;
}
} // namespace

TEST (VelmaraLv2Host, LatencyIsTheModulesSumAndNaNPassesWithTheSidechainUnconnected)
{
    const auto* row = velmaraRow();
    if (row == nullptr)
        GTEST_SKIP() << "VELMARA Vocal is not built";
    const std::pair<double, int> rates[] = { { 44100.0, 782 }, { 48000.0, 793 }, { 96000.0, 1449 } };
    for (const auto& [sr, latency] : rates)
    {
        const auto r = runAt (*row, sr);
        EXPECT_EQ (r.unconnected, 2) << sr;
        EXPECT_EQ (r.latency, latency) << sr;
        EXPECT_TRUE (r.finite) << sr;
        EXPECT_GT (r.before, -30.0) << sr;
        EXPECT_NEAR (r.after, r.before, 3.0) << sr;
    }
}
