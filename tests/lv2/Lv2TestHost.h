/*
 * Drives one plug-in in a fixed order: the constructor builds a lilv world and looks the plug-in
 * up, instantiate connects buffers the host owns, setParameter queues values that the next run
 * writes into the control input, and savedValue reads the outcome back from the plug-in's state.
 * The description queries work from construction on, while run and the state calls need a
 * successful instantiate. Queries share one node list, so what uri and all return stays valid
 * until the host is destroyed; options and messages share one URID table, so a text has the same
 * number in both.
 */
#pragma once

#include "tests/conformance/ConformanceRows.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A small LV2 host over lilv, reading a deliverable's bundle as hosts read it: the world holds
// the installed LV2 specifications (for the class tree) and the freshly built bundle, nothing
// installed under the user's folders. It instantiates the plug-in with every port connected,
// sends parameter changes as patch:Set messages the way a host's controls do, and asks the
// plug-in for its saved state.
namespace vh::lv2test
{

// Keeps a reference to its row, and its feature structures point at its own members: the row must
// outlive the host, and the host must stay where it was built.
class Lv2TestHost
{
public:
    explicit Lv2TestHost (const conformance::Row& rowIn) : row (rowIn)
    {
        const auto bundles = juce::File (row.lv2Bundle).getParentDirectory().getFullPathName();
        // lilv reads LV2_PATH while loading, so this comes before lilv_world_load_all. The path
        // lists folders that contain bundles, hence the parent: for /out/a.lv2 the entry is /out,
        // and other bundles there are loaded too. The variable belongs to the whole process, and
        // each new host overwrites it.
        setenv ("LV2_PATH", (juce::String (VH_LV2_SPEC_DIR) + ":" + bundles).toRawUTF8(), 1);
        world = lilv_world_new();
        lilv_world_load_all (world);
        // Stays null when no loaded bundle describes this URI; callers check it before they
        // instantiate.
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (row.lv2Uri));
        if (plugin != nullptr)
            lilv_node_free (lilv_plugin_get_name (plugin));   // loads the description (dsp.ttl)
    }

    ~Lv2TestHost()
    {
        // Set only after a successful instantiate, which also activates, so deactivating here
        // always has its counterpart. The instance and the nodes go before the world they came
        // from.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        for (auto* n : nodes)
            lilv_node_free (n);
        lilv_world_free (world);
    }

    // A URI node that lives as long as the host.
    const LilvNode* uri (const juce::String& text)
    {
        // The list stores pointers, so nodes handed out earlier stay valid when it grows. A
        // repeated text adds another node rather than finding the first.
        nodes.push_back (lilv_new_uri (world, text.toRawUTF8()));
        return nodes.back();
    }

    static juce::String text (const LilvNode* n) { return n != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (n)) : juce::String(); }

    // One value of a subject's property (empty when it has none).
    juce::String get (const LilvNode* subject, const char* property)
    {
        std::unique_ptr<LilvNode, decltype (&lilv_node_free)> n (lilv_world_get (world, subject, uri (property), nullptr), &lilv_node_free);
        return text (n.get());
    }

    float getFloat (const LilvNode* subject, const char* property, float fallback)
    {
        std::unique_ptr<LilvNode, decltype (&lilv_node_free)> n (lilv_world_get (world, subject, uri (property), nullptr), &lilv_node_free);
        // Only int and float literals count as numbers; a missing value, a string or a URI gives
        // the fallback. With NAN as fallback, a missing value fails an equality check instead of
        // passing as 0.
        return n != nullptr && (lilv_node_is_float (n.get()) || lilv_node_is_int (n.get())) ? lilv_node_as_float (n.get()) : fallback;
    }

    // Every value of a subject's property, kept alive with the host.
    std::vector<const LilvNode*> all (const LilvNode* subject, const char* property)
    {
        std::vector<const LilvNode*> result;
        if (LilvNodes* found = lilv_world_find_nodes (world, subject, uri (property), nullptr))
        {
            // The word nodes in the macro only picks lilv's function family; the member of that
            // name is used in the body. Each value is duplicated because freeing the collection
            // frees the nodes in it.
            LILV_FOREACH (nodes, i, found)
            {
                nodes.push_back (lilv_node_duplicate (lilv_nodes_get (found, i)));
                result.push_back (nodes.back());
            }
            lilv_nodes_free (found);
        }
        return result;
    }

    //==============================================================================
    bool instantiate (double rate = 48000.0, int maxBlockIn = 512)
    {
        maxBlock = maxBlockIn;
        // The option carries the address of maxBlock, not its value, so maxBlock is set first. The
        // zero key in the second entry ends the list.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance == nullptr)
            return false;

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // All buffers get their final size before any port is connected: the plug-in keeps the raw
        // addresses, and a later resize would leave them dangling. A run may therefore not exceed
        // maxBlock samples.
        audio.assign (numPorts, std::vector<float> ((size_t) maxBlock, 0.0f));
        controls.assign (numPorts, 0.0f);
        // Atoms need 8-byte alignment, which uint64_t elements give; 4096 of them make 32768 bytes
        // per port.
        atoms.assign (numPorts, std::vector<uint64_t> (4096, 0));
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            if (lilv_port_is_a (plugin, port, uri (LV2_CORE__AudioPort)))
                lilv_instance_connect_port (instance, i, audio[i].data());
            else if (lilv_port_is_a (plugin, port, uri (LV2_CORE__ControlPort)))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                // A control port starts at its declared default, or at 0 when it declares none, as
                // it would in a host before the user touches it.
                controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
                lilv_node_free (def);
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, uri (LV2_ATOM__AtomPort)))
            {
                (lilv_port_is_a (plugin, port, uri (LV2_CORE__InputPort)) ? controlIn : controlOut) = i;
                // The index kept above tells run which buffers to use; with several atom ports in
                // one direction, the last one counts.
                lilv_instance_connect_port (instance, i, atoms[i].data());
            }
        }
        lilv_instance_activate (instance);
        return true;
    }

    // Queues a patch:Set of a parameter (its full URI) for the next run, as a host control does.
    void setParameter (const juce::String& parameterUri, float value) { pending.emplace_back (urid (parameterUri.toRawUTF8()), value); }

    void run (int numSamples)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapFeature);
        // The sequence is rebuilt from the start of the buffer on every call, so a run with
        // nothing pending still hands over a valid, empty one.
        auto& in = atoms[controlIn];
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.data()), in.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : pending)
        {
            // Every change is stamped at frame 0 and so applies from the block's first sample;
            // several changes to one parameter arrive in the order they were queued.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atoms[controlOut].data());
        // By LV2 convention the host offers an output sequence as a Chunk whose size is the room
        // after the atom header: 32768 - 8 = 32760 bytes. The plug-in overwrites this header, so
        // it is set again before each run.
        out->atom.type = urid (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atoms[controlOut].size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        lilv_instance_run (instance, (uint32_t) numSamples);
    }

    // The plug-in's own state block, from the state the wrapper saves for the host.
    juce::MemoryBlock savedState()
    {
        const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        std::string saved;
        if (state != nullptr)
            state->save (lilv_instance_get_handle (instance),
                         [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
                         {
                             // Each stored property replaces the one before, so the last one is
                             // kept. strnlen drops the terminating null, if there is one, and
                             // never reads past the given size.
                             static_cast<std::string*> (h)->assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                             return (LV2_State_Status) LV2_STATE_SUCCESS;
                         },
                         &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        juce::MemoryBlock block;
        // Decodes JUCE's own base64 form, which begins with the byte count, not the standard one.
        block.fromBase64Encoding (saved);
        return block;
    }

    // A parameter's value in the plug-in's saved state (NaN when the state lacks it).
    float savedValue (const juce::String& id)
    {
        const auto block = savedState();
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");
        // NaN equals nothing, so a missing parameter cannot be mistaken for a saved value.
        return std::numeric_limits<float>::quiet_NaN();
    }

    LV2_URID urid (const char* text) { return map (&urids, text); }

    const conformance::Row& row;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

private:
    static LV2_URID map (LV2_URID_Map_Handle h, const char* text)
    {
        auto& ids = *static_cast<std::map<std::string, LV2_URID>*> (h);
        // The size is taken before the insertion, so the first text gets 1, the second 2, and 0,
        // which LV2 reserves for no URID, is never given. A known text keeps its number, since
        // emplace leaves an existing entry alone.
        return ids.emplace (text, (LV2_URID) ids.size() + 1).first->second;
    }

    std::vector<LilvNode*> nodes;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapFeature { &urids, &map };
    int32_t maxBlock = 512;
    LV2_Options_Option options[2] {};
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null entry ends the list, as LV2 requires.
    const LV2_Feature* features[4] { &mapF, &optionsF, &boundedF, nullptr };

    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atoms;
    uint32_t controlIn = 0, controlOut = 0;
    // Filled by setParameter and emptied by run, so a value is sent once.
    std::vector<std::pair<LV2_URID, float>> pending;
};

} // namespace vh::lv2test
