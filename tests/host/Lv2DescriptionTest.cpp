#include <gtest/gtest.h>

#include "HostSupport.h"

// lilv is compiled into this program by JUCE's LV2 hosting (with C linkage); its header comes with JUCE.
#include "lilv/lilv.h"
#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/patch/patch.h"
#include "lv2/presets/presets.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The LV2 bundle as a plain LV2 host reads it: its description, and an instance driven through the bare
// LV2 interface that connects exactly the ports the description requires.
namespace
{
    struct WorldDeleter
    {
        void operator() (LilvWorld* world) const { lilv_world_free (world); }
    };
    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    class Lv2Description : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto bundle = juce::File (host::bundlePath ("LV2"));
            ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

            world.reset (lilv_world_new());
            const Node bundleUri (lilv_new_file_uri (world.get(), nullptr,
                                                     (bundle.getFullPathName() + "/").toRawUTF8()));
            lilv_world_load_bundle (world.get(), bundleUri.get());

            const Node pluginUri (node (JucePlugin_LV2URI_forTests));
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());
            ASSERT_NE (plugin, nullptr) << "the bundle does not describe " << JucePlugin_LV2URI_forTests;
        }

        Node node (const char* uri) const { return Node (lilv_new_uri (world.get(), uri)); }

        bool portIs (const LilvPort* port, const char* classUri) const
        {
            return lilv_port_is_a (plugin, port, node (classUri).get());
        }

        bool portHas (const LilvPort* port, const char* propertyUri) const
        {
            return lilv_port_has_property (plugin, port, node (propertyUri).get());
        }

        std::unique_ptr<LilvWorld, WorldDeleter> world;
        const LilvPlugin* plugin = nullptr;
    };

    // The least a host must provide: a URI map, the block-length options and bounded blocks.
    struct UridMap
    {
        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<UridMap*> (handle)->ids;
            return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map feature { this, map };
    };
}

TEST_F (Lv2Description, NamesAnInstrumentWithItsPortsAndReportsLatency)
{
    const Node name (lilv_plugin_get_name (plugin));
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Vastrin");

    const Node rdfType (node ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
    EXPECT_TRUE (lilv_world_ask (world.get(), lilv_plugin_get_uri (plugin), rdfType.get(),
                                 node (LV2_CORE__InstrumentPlugin).get()));
    EXPECT_TRUE (lilv_plugin_has_latency (plugin));

    int audioInputs = 0, audioOutputs = 0, atomPorts = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const auto input = portIs (port, LV2_CORE__InputPort);
        if (portIs (port, LV2_CORE__AudioPort))
            (input ? audioInputs : audioOutputs)++;
        if (portIs (port, LV2_ATOM__AtomPort))
            ++atomPorts;
    }
    EXPECT_EQ (audioInputs, 4) << "main input and side-chain, stereo each";
    EXPECT_EQ (audioOutputs, 2);
    EXPECT_EQ (atomPorts, 2);
}

TEST_F (Lv2Description, RequiresTheHostToConnectEveryAudioInputTheWrapperReads)
{
    // JUCE 7.0.5's LV2 wrapper copies from every audio input port without a null check, so no audio input
    // may be one that a host is allowed to leave unconnected.
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (portIs (port, LV2_CORE__AudioPort) && portIs (port, LV2_CORE__InputPort))
            EXPECT_FALSE (portHas (port, LV2_CORE__connectionOptional)) << "audio input port " << i;
    }
}

// Hosts show, automate and save control ports; Ardour 7 takes no change of a plug-in's own patch property. Each
// parameter is a control input port named by its ID, in its own units; it stays the writable patch property that
// earlier releases declared (projects made with them hold lanes on it), which the plug-in reports through no
// readable property.
TEST_F (Lv2Description, DeclaresEveryParameterAsAControlPortInItsOwnUnitsAndAsItsEarlierProperty)
{
    struct Expected
    {
        const char* symbol;
        float minimum, maximum, defaultValue;
        bool toggled, enumeration;
    };

    const Expected table[] {
        { "mix", 0.0f, 1.0f, 1.0f, false, false },
        { "output", -24.0f, 12.0f, 0.0f, false, false },
        { "inputGain", -24.0f, 24.0f, 0.0f, false, false },
        { "retrigger", 8.0f, 250.0f, 15.0f, false, false },
        { "inputHPF", 24.0f, 2000.0f, 58.0f, false, false },
        { "liveMode", 0.0f, 1.0f, 0.0f, true, true },
        { "rrReset", 0.0f, 2.0f, 1.0f, false, true },
        { "instanceLinkMode", 0.0f, 1.0f, 1.0f, false, true },
    };

    int controlInputs = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (portIs (port, LV2_CORE__ControlPort) && portIs (port, LV2_CORE__InputPort)
            && ! portHas (port, LV2_CORE__connectionOptional))
            ++controlInputs;
    }
    EXPECT_EQ (controlInputs, 21) << "one required control input per parameter";

    for (const auto& expected : table)
    {
        SCOPED_TRACE (expected.symbol);
        const Node symbol (lilv_new_string (world.get(), expected.symbol));
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol.get());
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (portIs (port, LV2_CORE__ControlPort));
        EXPECT_TRUE (portIs (port, LV2_CORE__InputPort));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        const Node d (defaultValue), lo (minimum), hi (maximum);
        ASSERT_TRUE (d != nullptr && lo != nullptr && hi != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (lo.get()), expected.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (hi.get()), expected.maximum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (d.get()), expected.defaultValue);
        EXPECT_EQ (portHas (port, LV2_CORE__toggled), expected.toggled);
        EXPECT_EQ (portHas (port, LV2_CORE__enumeration), expected.enumeration);

        // A choice's scale points carry its own values, as the port does.
        if (expected.enumeration)
        {
            const auto* points = lilv_port_get_scale_points (plugin, port);
            ASSERT_NE (points, nullptr);
            float highest = -1.0f;
            LILV_FOREACH (scale_points, it, points)
                highest = std::max (highest, lilv_node_as_float (lilv_scale_point_get_value (lilv_scale_points_get (points, it))));
            lilv_scale_points_free (const_cast<LilvScalePoints*> (points));
            EXPECT_FLOAT_EQ (highest, expected.maximum);
        }
    }

    auto* writable = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), node (LV2_PATCH__writable).get(), nullptr);
    EXPECT_EQ (lilv_nodes_size (writable), 21u);
    for (const auto* id : { "mix", "output", "liveMode", "instanceLinkMode", "inputGain" })
    {
        // The URI 5e8817e and a3a83d8 declared, which Ardour's lanes name ("property-<URI>").
        const Node property (node ((std::string (JucePlugin_LV2URI_forTests) + ":" + id).c_str()));
        EXPECT_TRUE (lilv_nodes_contains (writable, property.get())) << id;
        EXPECT_TRUE (lilv_world_ask (world.get(), property.get(), node ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type").get(),
                                     node ("http://lv2plug.in/ns/lv2core#Parameter").get())) << id;
    }
    lilv_nodes_free (writable);

    auto* readable = lilv_world_find_nodes (world.get(), lilv_plugin_get_uri (plugin), node (LV2_PATCH__readable).get(), nullptr);
    EXPECT_EQ (lilv_nodes_size (readable), 0u);
    lilv_nodes_free (readable);
}

// The UI tells the host of the editor's gestures (Ardour records a touch pass from them).
TEST_F (Lv2Description, TheUiAsksForTheHostsTouch)
{
    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    // The UI's own description (ui.ttl) is read when asked for, as hosts do before they load a UI.
    ASSERT_GT (lilv_world_load_resource (world.get(), lilv_ui_get_uri (ui)), 0);
    const Node optionalFeature (node (LV2_CORE__optionalFeature));
    EXPECT_TRUE (lilv_world_ask (world.get(), lilv_ui_get_uri (ui), optionalFeature.get(),
                                 node ("http://lv2plug.in/ns/extensions/ui#touch").get()));
    lilv_uis_free (uis);
}

// Vastrin has no programs of its own, yet reports one (JUCE asks for at least one): hosts listed it as a nameless
// first row of their preset menus, which loaded nothing. Every preset the bundle offers has a name.
TEST_F (Lv2Description, OffersNoPresetWithoutAName)
{
    auto* presets = lilv_plugin_get_related (plugin, node (LV2_PRESETS__Preset).get());
    ASSERT_NE (presets, nullptr);
    const Node label (node ("http://www.w3.org/2000/01/rdf-schema#label"));

    LILV_FOREACH (nodes, it, presets)
    {
        const auto* preset = lilv_nodes_get (presets, it);
        lilv_world_load_resource (world.get(), preset);
        const Node name (lilv_world_get (world.get(), preset, label.get(), nullptr));
        EXPECT_TRUE (name != nullptr && std::string (lilv_node_as_string (name.get())).find_first_not_of (" \t") != std::string::npos)
            << lilv_node_as_uri (preset);
    }

    lilv_nodes_free (presets);
}

TEST_F (Lv2Description, RunsWhenTheHostConnectsOnlyThePortsTheDescriptionRequires)
{
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    UridMap urids;
    int32_t maxBlockLength = blockSize, minBlockLength = 1;
    const auto intType = UridMap::map (&urids, LV2_ATOM__Int);
    LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    ASSERT_NE (instance, nullptr);

    // Audio buffers, the two event ports and the control inputs for the required ports; every optional port stays
    // unconnected.
    std::vector<std::vector<float>> audio;
    std::vector<uint32_t> audioInputPorts, audioOutputPorts;
    std::vector<uint32_t> unconnected;
    std::map<uint32_t, float> controls;   // the parameters' ports, at their defaults
    alignas (LV2_Atom_Sequence) char eventsIn[4096] {};
    alignas (LV2_Atom_Sequence) char eventsOut[65536] {};
    auto* sequenceIn = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn);
    auto* sequenceOut = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut);
    audio.reserve (lilv_plugin_get_num_ports (plugin));

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (portHas (port, LV2_CORE__connectionOptional))
        {
            lilv_instance_connect_port (instance, i, nullptr);
            unconnected.push_back (i);
            continue;
        }

        const auto input = portIs (port, LV2_CORE__InputPort);
        if (portIs (port, LV2_CORE__AudioPort))
        {
            audio.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, audio.back().data());
            (input ? audioInputPorts : audioOutputPorts).push_back ((uint32_t) audio.size() - 1);
        }
        else if (portIs (port, LV2_ATOM__AtomPort))
        {
            lilv_instance_connect_port (instance, i, input ? eventsIn : eventsOut);
        }
        else if (portIs (port, LV2_CORE__ControlPort) && input)
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else
        {
            ADD_FAILURE() << "port " << i << " is required but neither audio, events nor a control input";
        }
    }
    EXPECT_FALSE (unconnected.empty()) << "the latency, free-wheeling and enabled ports are optional";

    lilv_instance_activate (instance);
    auto noise = host::makeNoise ((int) audioInputPorts.size(), blockSize, 0.5f, 3);
    for (int block = 0; block < 40; ++block)
    {
        for (size_t channel = 0; channel < audioInputPorts.size(); ++channel)
            std::copy (noise.getReadPointer ((int) channel), noise.getReadPointer ((int) channel) + blockSize,
                       audio[audioInputPorts[channel]].begin());

        sequenceIn->atom.type = UridMap::map (&urids, LV2_ATOM__Sequence);
        sequenceIn->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequenceOut->atom.type = UridMap::map (&urids, LV2_ATOM__Chunk);
        sequenceOut->atom.size = sizeof (eventsOut) - sizeof (LV2_Atom);

        lilv_instance_run (instance, (uint32_t) (block % 2 == 0 ? blockSize : blockSize / 2 + 1));

        for (auto index : audioOutputPorts)
            for (auto sample : audio[index])
                ASSERT_TRUE (std::isfinite (sample)) << "block " << block;
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

namespace
{
    // An instance driven through the bare LV2 interface: every required port connected, the parameters' ports at
    // their defaults until the test sets them, and the state saved and restored through the state interface.
    class BareInstance
    {
    public:
        BareInstance (const LilvPlugin* pluginIn, LilvWorld* world, UridMap& urids)
            : plugin (pluginIn), map (urids)
        {
            intType = UridMap::map (&map, LV2_ATOM__Int);
            options[0] = { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&map, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLength };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
            instance = lilv_plugin_instantiate (plugin, 48000.0, features);
            if (instance == nullptr)
                return;

            const Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
            const Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
            const Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
            const Node optional (lilv_new_uri (world, LV2_CORE__connectionOptional));
            const auto count = lilv_plugin_get_num_ports (plugin);
            audio.resize (count, std::vector<float> ((size_t) blockLength, 0.0f));
            controls.resize (count, 0.0f);

            for (uint32_t i = 0; i < count; ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                if (lilv_port_has_property (plugin, port, optional.get()))
                    lilv_instance_connect_port (instance, i, nullptr);
                else if (lilv_port_is_a (plugin, port, audioClass.get()))
                    lilv_instance_connect_port (instance, i, audio[i].data());
                else if (lilv_port_is_a (plugin, port, atomClass.get()))
                    lilv_instance_connect_port (instance, i, lilv_port_is_a (plugin, port, inputClass.get()) ? eventsIn : eventsOut);
                else
                {
                    LilvNode* defaultValue = nullptr;
                    lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                    controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                    lilv_node_free (defaultValue);
                    lilv_instance_connect_port (instance, i, &controls[i]);
                }
            }

            lilv_instance_activate (instance);
        }

        ~BareInstance()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
        }

        bool isValid() const { return instance != nullptr; }

        void setControl (const char* symbol, float value, LilvWorld* world)
        {
            const Node name (lilv_new_string (world, symbol));
            controls[lilv_port_get_index (plugin, lilv_plugin_get_port_by_symbol (plugin, name.get()))] = value;
        }

        // The host sets a parameter through its patch property (as Ardour plays an earlier release's lane), in the
        // next block.
        void setProperty (const char* id, float value)
        {
            pendingProperties.emplace_back (std::string (JucePlugin_LV2URI_forTests) + ":" + id, value);
        }

        void run()
        {
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut);
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &map.feature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn), sizeof (eventsIn));
            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            for (const auto& [property, value] : pendingProperties)
            {
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, UridMap::map (&map, LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, UridMap::map (&map, LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, UridMap::map (&map, property.c_str()));
                lv2_atom_forge_key (&forge, UridMap::map (&map, LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
            lv2_atom_forge_pop (&forge, &sequenceFrame);
            pendingProperties.clear();
            out->atom.type = UridMap::map (&map, LV2_ATOM__Chunk);
            out->atom.size = sizeof (eventsOut) - sizeof (LV2_Atom);
            lilv_instance_run (instance, (uint32_t) blockLength);
        }

        // Every value the state interface stores, by key, as a host saves them.
        using Saved = std::map<LV2_URID, std::string>;

        Saved saveAll()
        {
            const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
            stored.clear();
            state->save (lilv_instance_get_handle (instance), [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                                                  uint32_t, uint32_t) -> LV2_State_Status
            {
                static_cast<BareInstance*> (handle)->stored[key].assign (static_cast<const char*> (value), size);
                return LV2_STATE_SUCCESS;
            }, this, 0, nullptr);
            return stored;
        }

        void restoreAll (const Saved& saved)
        {
            const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
            stored = saved;
            state->restore (lilv_instance_get_handle (instance), [] (LV2_State_Handle handle, uint32_t key, size_t* size,
                                                                     uint32_t* type, uint32_t* flags) -> const void*
            {
                auto* self = static_cast<BareInstance*> (handle);
                const auto it = self->stored.find (key);
                if (it == self->stored.end())
                    return nullptr;
                *size = it->second.size();
                *type = UridMap::map (&self->map, LV2_ATOM__String);
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return it->second.data();
            }, this, 0, nullptr);
        }

        // The plug-in's own state (its state property's value), saved and restored alone as earlier releases did.
        std::string save() { return saveAll()[stateKey()]; }
        void restore (const std::string& text) { restoreAll ({ { stateKey(), text } }); }

        // An attribute of a saved state's root (who the instance is: instanceLinkId, instanceLinkName, ...).
        static juce::String savedAttribute (const std::string& saved, const char* name)
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (juce::String (saved.c_str()));
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
        }

        // The saved state with attributes of its root set.
        static std::string withAttributes (const std::string& saved, std::initializer_list<std::pair<const char*, juce::String>> attributes)
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (juce::String (saved.c_str()));
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            if (xml == nullptr)
                return {};
            for (const auto& [name, value] : attributes)
                xml->setAttribute (name, value);
            juce::MemoryBlock edited;
            juce::AudioProcessor::copyXmlToBinary (*xml, edited);
            return edited.toBase64Encoding().toStdString();
        }

        // A parameter's value in a saved state.
        static float savedValue (const std::string& saved, const juce::String& id)
        {
            juce::MemoryBlock block;
            block.fromBase64Encoding (juce::String (saved.c_str()));
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            if (xml != nullptr)
                for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                    if (param->getStringAttribute ("id") == id)
                        return (float) param->getDoubleAttribute ("value");
            return std::numeric_limits<float>::quiet_NaN();
        }

    private:
        LV2_URID stateKey() { return UridMap::map (&map, JucePlugin_LV2URI_forTests ":StateString"); }

        const LilvPlugin* plugin;
        UridMap& map;
        LV2_URID intType = 0;
        int32_t blockLength = 256;
        LV2_Options_Option options[2] {};
        LV2_Feature mapFeature { LV2_URID__map, &map.feature };
        LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[4] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        LilvInstance* instance = nullptr;
        std::vector<std::vector<float>> audio;
        std::vector<float> controls;
        std::vector<std::pair<std::string, float>> pendingProperties;
        alignas (LV2_Atom_Sequence) char eventsIn[4096] {};
        alignas (LV2_Atom_Sequence) char eventsOut[65536] {};
        Saved stored;
    };

    // The state another instance saves once its port set Mix (a preset of that instance); empty when it cannot run.
    std::string stateOfAnInstanceWithMix (const LilvPlugin* plugin, LilvWorld* world, UridMap& urids, float mix)
    {
        BareInstance other (plugin, world, urids);
        if (! other.isValid())
            return {};
        other.setControl ("mix", mix, world);
        other.run();
        return other.save();
    }
}

// A control port is the host's value of its parameter: applied when the host changes it, not again while it stays.
TEST_F (Lv2Description, PortsTheHostChangesAreApplied)
{
    UridMap urids;
    BareInstance instance (plugin, world.get(), urids);
    ASSERT_TRUE (instance.isValid());
    instance.setControl ("mix", 0.25f, world.get());
    instance.setControl ("liveMode", 1.0f, world.get());
    instance.run();
    const auto saved = instance.save();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (saved, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (BareInstance::savedValue (saved, "liveMode"), 1.0f);

    instance.run();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), 0.25f);
    instance.setControl ("mix", 0.5f, world.get());
    instance.run();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), 0.5f);
}

// A state the plug-in takes is what plays until the host changes a port, whatever the ports held: a project's ports
// set before its state (Ardour's order at open), ports a project never saved (earlier releases' projects), a preset
// that holds only the state, loaded while the ports show other values. A state the plug-in refuses, or none, leaves
// the host's values playing.
TEST_F (Lv2Description, ATakenStatePlaysOverThePortsUntilTheHostChangesOne)
{
    UridMap urids;
    std::string saved;
    {
        BareInstance first (plugin, world.get(), urids);
        ASSERT_TRUE (first.isValid());
        first.setControl ("mix", 0.25f, world.get());
        first.setControl ("liveMode", 1.0f, world.get());
        first.run();
        saved = first.save();
    }

    struct Case
    {
        const char* name;
        float mixPort;          // the host's port when the state comes
        bool ranBefore;         // the instance ran with that port before the state came (a state loaded later)
        const char* state;      // nullptr: none
        float expectedMix, expectedLiveMode;
    };

    const std::string refused = "12.AAAAAAAAAAAAAAAA";
    const Case cases[] {
        { "ports at their defaults", 1.0f, false, saved.c_str(), 0.25f, 1.0f },
        { "a port the host set before the state", 0.6f, false, saved.c_str(), 0.25f, 1.0f },
        { "a state loaded while the port plays another value", 0.6f, true, saved.c_str(), 0.25f, 1.0f },
        { "a refused state", 0.6f, false, refused.c_str(), 0.6f, 0.0f },
        { "a refused state loaded later", 0.6f, true, refused.c_str(), 0.6f, 0.0f },
        { "no state", 0.6f, false, nullptr, 0.6f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BareInstance second (plugin, world.get(), urids);
        ASSERT_TRUE (second.isValid());
        second.setControl ("mix", c.mixPort, world.get());
        if (c.ranBefore)
            second.run();
        if (c.state != nullptr)
            second.restore (c.state);

        for (int block = 0; block < 3; ++block)
            second.run();

        auto state = second.save();
        EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "mix"), c.expectedMix);
        EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "liveMode"), c.expectedLiveMode);

        // The host's next change of a port plays; the other ports stay as they were.
        second.setControl ("mix", 0.3f, world.get());
        second.run();
        state = second.save();
        EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "mix"), 0.3f);
        EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "liveMode"), c.expectedLiveMode);
    }
}

// Earlier releases' lanes are on the parameters' patch properties: a value the host sets there plays over a port
// that does not change, until the host changes the port.
TEST_F (Lv2Description, AValueSetThroughTheParametersPropertyPlaysUntilThePortChanges)
{
    UridMap urids;
    BareInstance instance (plugin, world.get(), urids);
    ASSERT_TRUE (instance.isValid());
    instance.run();

    instance.setProperty ("mix", 0.1f);
    instance.setProperty ("output", -7.2f);
    instance.run();
    instance.run();
    auto state = instance.save();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "mix"), 0.1f);
    EXPECT_NEAR (BareInstance::savedValue (state, "output"), -7.2f, 1.0e-4f);

    instance.setProperty ("mix", 0.2f);
    instance.run();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), 0.2f);

    instance.setControl ("mix", 0.7f, world.get());
    instance.run();
    state = instance.save();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (state, "mix"), 0.7f);
    EXPECT_NEAR (BareInstance::savedValue (state, "output"), -7.2f, 1.0e-4f);
}

// A host sends a playing lane's value at every cycle, also where the lane is flat (Ardour does so with properties,
// and writes a port every cycle): a value sent again is no change, so the lane that moves plays, whichever kind it
// is, and a taken state stands over flat lanes of both kinds.
TEST_F (Lv2Description, AFlatLaneLeavesTheLaneThatMovesPlaying)
{
    UridMap urids;
    BareInstance instance (plugin, world.get(), urids);
    ASSERT_TRUE (instance.isValid());
    instance.run();

    struct Step
    {
        const char* what;
        float property, port, expected;
    };

    const Step steps[] {
        { "an earlier lane starts", 0.1f, 1.0f, 0.1f },
        { "an earlier lane flat", 0.1f, 1.0f, 0.1f },
        { "the port lane moves under the flat earlier lane", 0.1f, 0.7f, 0.7f },
        { "and again", 0.1f, 0.6f, 0.6f },
        { "both flat", 0.1f, 0.6f, 0.6f },
        { "the port lane moves on", 0.1f, 0.4f, 0.4f },
        { "the earlier lane moves while the port lane is flat", 0.2f, 0.4f, 0.2f },
        { "and again", 0.3f, 0.4f, 0.3f },
        { "both flat again", 0.3f, 0.4f, 0.3f },
        { "the port lane moves", 0.3f, 0.9f, 0.9f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        instance.setProperty ("mix", step.property);
        instance.setControl ("mix", step.port, world.get());
        instance.run();
        EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), step.expected);
    }

    // A state taken (a preset loaded) while both lanes are flat plays until one of them moves.
    const auto state = stateOfAnInstanceWithMix (plugin, world.get(), urids, 0.55f);
    ASSERT_FALSE (state.empty());

    instance.restore (state);

    for (int block = 0; block < 3; ++block)
    {
        instance.setProperty ("mix", 0.3f);
        instance.run();
        EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), 0.55f) << "block " << block;
    }

    instance.setProperty ("mix", 0.35f);
    instance.run();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), 0.35f);
}

// Ardour sends a flat lane's value again at the first cycle after a project opens: what each property last sent is
// saved with the state, so that value is no change after a reopen and what played when the project was saved plays.
// A state of an earlier release holds no such memory (its lane's value plays, as before), and a preset loaded while a
// lane plays keeps what that lane sent.
TEST_F (Lv2Description, AFlatLaneIsNoChangeAfterAReopen)
{
    UridMap urids;
    const auto stateKey = UridMap::map (&urids, JucePlugin_LV2URI_forTests ":StateString");

    // A preset of another instance: Mix 0.55.
    const auto preset = stateOfAnInstanceWithMix (plugin, world.get(), urids, 0.55f);
    ASSERT_FALSE (preset.empty());

    struct Case
    {
        const char* what;
        float portMovedTo;       // NaN: the port stays
        bool presetLoaded, earlierState;
        float laneAfterReopen, expected;
    };

    constexpr auto stays = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "the port moved by hand", 0.7f, false, false, 0.1f, 0.7f },
        { "a preset loaded", stays, true, false, 0.1f, 0.55f },
        { "a state saved by an earlier release", 0.7f, false, true, 0.1f, 0.1f },
        { "the lane moves after the reopen", 0.7f, false, false, 0.2f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BareInstance::Saved saved;
        float port = 1.0f;
        {
            // An earlier release's lane on the property, flat at 0.1.
            BareInstance before (plugin, world.get(), urids);
            ASSERT_TRUE (before.isValid());
            before.setControl ("mix", port, world.get());
            for (int block = 0; block < 2; ++block)
            {
                before.setProperty ("mix", 0.1f);
                before.run();
            }

            if (! std::isnan (c.portMovedTo))
                before.setControl ("mix", port = c.portMovedTo, world.get());
            if (c.presetLoaded)
                before.restore (preset);

            before.setProperty ("mix", 0.1f);
            before.run();
            saved = before.saveAll();
            EXPECT_FLOAT_EQ (BareInstance::savedValue (saved[stateKey], "mix"), c.presetLoaded ? 0.55f : port);
        }

        // Reopened: the host sets its port as saved, restores the state, and the lane sends its value again.
        BareInstance after (plugin, world.get(), urids);
        ASSERT_TRUE (after.isValid());
        after.setControl ("mix", port, world.get());
        if (c.earlierState)
            after.restore (saved[stateKey]);
        else
            after.restoreAll (saved);

        for (int block = 0; block < 3; ++block)
        {
            after.setProperty ("mix", c.laneAfterReopen);
            after.run();
            EXPECT_FLOAT_EQ (BareInstance::savedValue (after.save(), "mix"), c.expected) << "block " << block;
        }
    }

    // A preset loaded while an earlier lane plays (flat at 0.3) keeps what that lane sent: the preset plays.
    BareInstance::Saved saved;
    {
        BareInstance before (plugin, world.get(), urids);
        ASSERT_TRUE (before.isValid());
        before.setProperty ("mix", 0.1f);
        before.run();
        before.setControl ("mix", 0.7f, world.get());
        before.run();
        saved = before.saveAll();
    }

    // The instance took its own project's state as it opened, so the one loaded later is a preset.
    BareInstance playing (plugin, world.get(), urids);
    ASSERT_TRUE (playing.isValid());
    playing.restore (BareInstance::withAttributes (playing.save(), { { "instanceLinkName", "Snare Top" } }));
    playing.setProperty ("mix", 0.3f);
    playing.run();
    playing.restoreAll (saved);
    playing.setProperty ("mix", 0.3f);
    playing.run();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (playing.save(), "mix"), 0.7f);
}

// Ardour sends a lane on a property at every cycle while it plays, and nothing once it is set to Manual or gone: when
// an earlier lane that played stops sending, the value it gave (or a taken state holding the value it sends: the
// project's own, saved while the lane played, or a preset) gives way to the port's from that cycle, also where the
// port holds one value (a flat lane of its own). A preset holding another value stands, and so does a value a host
// sends once (a host that sends changes only).
TEST_F (Lv2Description, AnEarlierLaneThatStopsPlayingLeavesThePortsValuePlaying)
{
    UridMap urids;

    enum class Then { nothing, reopened, presetLoaded };

    struct Case
    {
        const char* what;
        std::vector<float> lane;        // what the earlier lane sends at each block, the port holding 0.7
        Then then;
        float presetMix;                // the Mix of another instance's preset, when one is loaded
        std::vector<float> laneAfter;   // and at each block after the reopen or the preset
        float whilePlaying, afterItStops;
    };

    constexpr auto noPreset = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "two flat lanes", { 0.1f, 0.1f, 0.1f }, Then::nothing, noPreset, {}, 0.1f, 0.7f },
        { "an earlier lane that moves", { 0.1f, 0.1f, 0.2f, 0.3f, 0.4f }, Then::nothing, noPreset, {}, 0.4f, 0.7f },
        { "two flat lanes, reopened", { 0.1f, 0.1f }, Then::reopened, noPreset, { 0.1f, 0.1f }, 0.1f, 0.7f },
        { "a preset loaded while the earlier lane plays", { 0.3f, 0.3f }, Then::presetLoaded, 0.55f, { 0.3f, 0.3f }, 0.55f, 0.55f },
        { "a preset holding the value the earlier lane plays", { 0.3f, 0.3f }, Then::presetLoaded, 0.3f, { 0.3f, 0.3f }, 0.3f, 0.7f },
        { "a value sent once", { 0.1f }, Then::nothing, noPreset, {}, 0.1f, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto preset = c.then == Then::presetLoaded ? stateOfAnInstanceWithMix (plugin, world.get(), urids, c.presetMix)
                                                         : std::string();
        ASSERT_EQ (preset.empty(), c.then != Then::presetLoaded);

        std::optional<BareInstance> first;
        first.emplace (plugin, world.get(), urids);
        ASSERT_TRUE (first->isValid());

        // An instance that took its own project's state as it opened: a state loaded later is a preset.
        if (c.then == Then::presetLoaded)
            first->restore (BareInstance::withAttributes (first->save(), { { "instanceLinkName", "Snare Top" } }));

        first->setControl ("mix", 0.7f, world.get());
        for (const auto value : c.lane)
        {
            first->setProperty ("mix", value);
            first->run();
        }

        // Reopened: the project closes, then the host sets its port as saved, restores the state (the instance's
        // own: no other instance holds who it is) and the lane sends its value again.
        std::optional<BareInstance> second;
        if (c.then == Then::reopened)
        {
            auto saved = first->saveAll();
            first.reset();
            second.emplace (plugin, world.get(), urids);
            ASSERT_TRUE (second->isValid());
            second->setControl ("mix", 0.7f, world.get());
            second->restoreAll (saved);
            const auto stateKey = UridMap::map (&urids, JucePlugin_LV2URI_forTests ":StateString");
            ASSERT_EQ (BareInstance::savedAttribute (second->save(), "instanceLinkId"),
                       BareInstance::savedAttribute (saved[stateKey], "instanceLinkId"));
        }
        else if (c.then == Then::presetLoaded)
        {
            first->restore (preset);
        }

        auto& instance = second.has_value() ? *second : *first;
        for (const auto value : c.laneAfter)
        {
            instance.setProperty ("mix", value);
            instance.run();
        }
        EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), c.whilePlaying);

        for (int block = 0; block < 3; ++block)
        {
            instance.run();
            EXPECT_FLOAT_EQ (BareInstance::savedValue (instance.save(), "mix"), c.afterItStops) << "block " << block;
        }
    }
}

// LV2 has one restore for a project's state and a preset: the instance's own state is the first a new instance takes,
// whether or not it ran before (Ardour 7 restores an instance saved deactivated after it has run); a state restored
// into an instance that holds one is a preset, which changes the sound, never who the instance is (its link id, name
// and links).
TEST_F (Lv2Description, APresetKeepsWhoTheInstanceIsAProjectsStateRestoresIt)
{
    UridMap urids;
    BareInstance other (plugin, world.get(), urids);
    ASSERT_TRUE (other.isValid());
    other.setControl ("mix", 0.3f, world.get());
    other.run();
    const auto preset = BareInstance::withAttributes (other.save(), { { "instanceLinkName", "Kick In" }, { "selectedInstanceLinkIds", "A1" } });
    ASSERT_FALSE (preset.empty());

    BareInstance loading (plugin, world.get(), urids);
    ASSERT_TRUE (loading.isValid());
    const auto ownId = BareInstance::savedAttribute (loading.save(), "instanceLinkId");
    const auto otherId = BareInstance::savedAttribute (preset, "instanceLinkId");
    ASSERT_NE (ownId, otherId);

    // A project's state, restored after the instance ran: its name and links are taken.
    loading.run();
    loading.restore (BareInstance::withAttributes (loading.save(), { { "instanceLinkName", "Snare Top" }, { "selectedInstanceLinkIds", otherId } }));
    loading.run();
    auto saved = loading.save();
    EXPECT_EQ (BareInstance::savedAttribute (saved, "instanceLinkName"), "Snare Top");
    EXPECT_EQ (BareInstance::savedAttribute (saved, "selectedInstanceLinkIds"), otherId);

    // The other instance's preset, loaded while it runs: the sound changes, who it is does not.
    loading.restore (preset);
    loading.run();
    saved = loading.save();
    EXPECT_FLOAT_EQ (BareInstance::savedValue (saved, "mix"), 0.3f);
    EXPECT_EQ (BareInstance::savedAttribute (saved, "instanceLinkId"), ownId);
    EXPECT_EQ (BareInstance::savedAttribute (saved, "instanceLinkName"), "Snare Top");
    EXPECT_EQ (BareInstance::savedAttribute (saved, "selectedInstanceLinkIds"), otherId);
}
