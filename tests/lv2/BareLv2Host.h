/*
 * Drives one LV2 bundle through lilv from loading to teardown. The constructor does all the setup:
 * it finds the plug-in, instantiates it with the feature list, points its ports at buffers owned
 * by the host and activates it. From then on data passes only through those buffers: a caller
 * fills the inputs, calls run() and reads the outputs. If the plug-in isn't found or can't be
 * instantiated, construction stops early with a null pointer, so check instance before calling
 * run().
 */
#pragma once

#include "tests/conformance/ConformanceRows.h"
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <cmath>
#include <map>
#include <string>
#include <vector>

// A minimal LV2 host, as some hosts behave: it offers only the features the plug-in requires (the
// URID map, the block size as an option, bounded block lengths), loads just the row's bundle,
// connects the main audio ports, every control port (at its default) and the event ports, and
// leaves the optional sidechain ports unconnected (null).
namespace vh::lv2test
{

class BareLv2Host
{
public:
    BareLv2Host (const conformance::Row& row, double sampleRate, int blockSize) : block (blockSize)
    {
        world = lilv_world_new();
        // The trailing slash makes the URI name a directory, which lilv needs to resolve the
        // manifest inside the bundle.
        const std::string bundle = std::string ("file://") + row.lv2Bundle + "/";
        lilv_world_load_bundle (world, node (bundle.c_str()));
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node (row.lv2Uri));
        if (plugin == nullptr)
            return;

        // Set before instantiation, because the option passes a pointer to maxBlock and the
        // plug-in may read it while it is being created.
        maxBlock = block;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock };
        // The zeroed entry ends the option array.
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any port is connected: the plug-in keeps raw pointers into these
        // vectors, so resizing them later would leave it with dangling ones.
        audio.assign (numPorts, std::vector<float> ((size_t) block, 0.0f));
        controls.assign (numPorts, 0.0f);
        atoms.assign (numPorts, std::vector<uint64_t> (8192, 0));
        const auto* latencyPort = lilv_plugin_get_port_by_designation (plugin, nullptr, node (LV2_CORE__latency));
        latencyIndex = latencyPort != nullptr ? (int) lilv_port_get_index (plugin, latencyPort) : -1;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, node (LV2_CORE__InputPort));
            if (lilv_port_is_a (plugin, port, node (LV2_CORE__AudioPort)))
            {
                if (lilv_port_has_property (plugin, port, node (LV2_CORE__connectionOptional)))
                {
                    ++unconnected;   // the sidechain: never connected
                    continue;
                }
                lilv_instance_connect_port (instance, i, audio[i].data());
                (isInput ? mainIns : mainOuts).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, node (LV2_CORE__ControlPort)))
            {
                // Stays null when the port declares no default, and the control then starts at 0.
                // Output controls come through here too, so the plug-in writes its latency into
                // its slot of controls.
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, node (LV2_ATOM__AtomPort)))
            {
                // An input starts as a valid empty sequence: its size counts the 8-byte body
                // header and no events.
                sequenceOf (i)->atom.type = isInput ? map (LV2_ATOM__Sequence) : map (LV2_ATOM__Chunk);
                sequenceOf (i)->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body) : 0;
                if (! isInput)
                    eventOuts.push_back (i);
                lilv_instance_connect_port (instance, i, sequenceOf (i));
            }
        }
        lilv_instance_activate (instance);
        active = true;
    }

    ~BareLv2Host()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        // Nodes belong to the world, so they go before it.
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    // One block: the event outputs offer their whole buffer again, as a host does before each run.
    void run()
    {
        for (uint32_t p : eventOuts)
        {
            // The plug-in overwrites this header with what it wrote, so type and capacity are
            // restored before each block: 8192 * 8 - 8 = 65528 bytes.
            sequenceOf (p)->atom.type = map (LV2_ATOM__Chunk);
            sequenceOf (p)->atom.size = (uint32_t) (atoms[p].size() * 8 - sizeof (LV2_Atom));
        }
        lilv_instance_run (instance, (uint32_t) block);
    }

    void deactivate()
    {
        if (active)
            lilv_instance_deactivate (instance);
        // Keeps the destructor from deactivating a second time.
        active = false;
    }

    // What the latency port reports (-1 without one).
    int latency() const { return latencyIndex >= 0 ? (int) std::lround (controls[(size_t) latencyIndex]) : -1; }

    const int block;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;   // per port; connected for the main ports only
    std::vector<uint32_t> mainIns, mainOuts;
    int unconnected = 0;

private:
    // The host keeps ownership of the returned node until destruction; callers must not free it.
    LilvNode* node (const char* uri)
    {
        nodes.push_back (lilv_new_uri (world, uri));
        return nodes.back();
    }

    LV2_URID map (const char* uri) { return UridTable::map (&urids, uri); }
    LV2_Atom_Sequence* sequenceOf (uint32_t i) { return reinterpret_cast<LV2_Atom_Sequence*> (atoms[i].data()); }

    struct UridTable
    {
        std::map<std::string, LV2_URID> ids;
        static LV2_URID map (LV2_URID_Map_Handle h, const char* uri)
        {
            auto& self = *static_cast<UridTable*> (h);
            const auto it = self.ids.find (uri);
            if (it != self.ids.end())
                return it->second;
            // Ids start at 1, since LV2 reserves 0 for "no URID". Entries are never removed, so
            // the size gives a fresh id: with two URIs known, the third gets 3.
            const auto id = (LV2_URID) self.ids.size() + 1;
            self.ids.emplace (uri, id);
            return id;
        }
    };

    // The feature structs below hold addresses of this table and of each other, so the object must
    // stay where it was constructed.
    UridTable urids;
    LV2_URID_Map mapFeature { &urids, &UridTable::map };
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    int32_t maxBlock = 0;
    LV2_Options_Option options[2] {};
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[4] { &mapF, &optionsF, &boundedF, nullptr };
    std::vector<float> controls;
    // 64-bit elements give the 8-byte alignment atoms require.
    std::vector<std::vector<uint64_t>> atoms;
    std::vector<uint32_t> eventOuts;
    std::vector<LilvNode*> nodes;
    int latencyIndex = -1;
    bool active = false;
};

} // namespace vh::lv2test
