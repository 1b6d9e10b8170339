// Vastrin against a peer in one run: a small LV2 host (lilv) that loads Vastrin's built LV2 bundle and, when
// Debian's lsp-plugins-lv2 is installed, its "LSP Trigger Stereo" as a speed baseline, feeds both the same
// dense drum pattern on every audio input, and prints the audio thread's CPU time per second of audio.
//
//   vastrin_peer_bench [--bundle <Vastrin.lv2>] [--rounds N] [--seconds S]
//
// Thread CPU time, not wall time: other work on a shared machine does not count. Every case runs in each of
// N rounds (the cases interleaved) and the smallest figure is kept.

#include <juce_events/juce_events.h>

#include "DenseDrumKit.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef VASTRIN_LV2_BUNDLE
 // An empty default resolves below to the working directory itself, which then has to be the
 // bundle unless --bundle names one.
 #define VASTRIN_LV2_BUNDLE ""
#endif

namespace
{
    // Used as the instantiation rate, the sampleRate option and to turn block counts into seconds
    // of audio.
    constexpr double sampleRate = 48000.0;
    constexpr const char* vastrinUri = "https://velmora.org/plugins/vastrin";
    constexpr const char* peerUri = "http://lsp-plug.in/plugins/lv2/trigger_stereo";
    // Bytes per atom port buffer, held as 8192 64-bit words.
    constexpr int atomCapacity = 65536;

    // CPU time of the calling thread only, in seconds; measure reads it before and after a pass on
    // the same thread.
    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    // The URID feature: every URI gets the next number, for the lifetime of the host.
    struct UridMap
    {
        // The mutex lets plug-in threads map while the host does; a URI seen before returns its
        // earlier number.
        LV2_URID map (const char* uri)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            uris.emplace_back (uri);
            // Numbers start at 1 and equal the URI's position plus one, which unmap relies on; 0
            // is never handed out.
            return ids[uri] = (LV2_URID) uris.size();
        }

        const char* unmap (LV2_URID id)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Anything outside 1..count, including 0, unmaps to null.
            return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
        }

        std::mutex mutex;
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;

        // Each C callback casts its handle back to this object, so a UridMap must outlive every
        // instance given these features.
        LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
        LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };
    };

    // One plug-in instance with every port connected: audio inputs to the pattern (even inputs the left
    // channel, odd ones the right), audio outputs to scratch, controls at their defaults, atom ports to an
    // empty input sequence and an output buffer the host resets before every run.
    class HostedPlugin
    {
    public:
        // If instantiation fails the instance stays null, no port is connected and isValid reports
        // false instead of anything being thrown.
        HostedPlugin (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, int samplesPerBlock)
            : blockSize (samplesPerBlock)
        {
            // The option values are members, so the pointers placed in options stay valid as long
            // as the instance; min stays 1, max and nominal equal the block.
            maxBlockValue = samplesPerBlock;
            nominalBlockValue = samplesPerBlock;
            const auto intType = urids.map (LV2_ATOM__Int);
            // The all-zero last entry ends the option list, as LV2 requires.
            options = {
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockValue },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockValue },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominalBlockValue },
                { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_CORE__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &rateValue },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
            };

            // Both vectors are filled before instantiate and never grown afterwards, so the
            // pointers in features stay valid; boundedBlockLength carries no data and tells the
            // plug-in no run exceeds maxBlockLength.
            featureList = { { LV2_URID__map, &urids.mapFeature },
                            { LV2_URID__unmap, &urids.unmapFeature },
                            { LV2_OPTIONS__options, options.data() },
                            { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
            for (auto& feature : featureList)
                features.push_back (&feature);
            // The null entry terminates the feature array handed to lilv.
            features.push_back (nullptr);

            instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
            if (instance == nullptr)
                return;

            // Only resetAtomPorts uses these, to rewrite the atom headers before every run.
            sequenceType = urids.map (LV2_ATOM__Sequence);
            chunkType = urids.map (LV2_ATOM__Chunk);

            auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
            auto* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
            auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
            auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

            // defaults is indexed by port index; lilv writes NaN for a port without a default,
            // which fails the self-comparison below and falls back to 0.
            const auto portCount = lilv_plugin_get_num_ports (plugin);
            std::vector<float> defaults (portCount, 0.0f);
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
            // Sized once to the port count and never resized, so every connected &controls[index]
            // stays valid.
            controls.resize (portCount, 0.0f);
            int audioInputs = 0;

            for (uint32_t index = 0; index < portCount; ++index)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, index);
                const auto isInput = lilv_port_is_a (plugin, port, inputClass);

                if (lilv_port_is_a (plugin, port, audioClass))
                {
                    // One scratch buffer of blockSize floats per audio port, read or written by
                    // the plug-in in place.
                    audio.emplace_back ((size_t) blockSize, 0.0f);
                    // Inputs alternate channels by their order among audio inputs: the first gets
                    // the pattern's left, the second its right, the third left again.
                    if (isInput)
                        audioInputPorts.push_back ({ audio.size() - 1, audioInputs++ % 2 });
                    else
                        audioOutputPorts.push_back (audio.size() - 1);
                    // When audio grows later its inner vectors are moved, which keeps their
                    // storage, so this pointer survives further emplace_back calls.
                    lilv_instance_connect_port (instance, index, audio.back().data());
                }
                else if (lilv_port_is_a (plugin, port, atomClass))
                {
                    // 8192 zeroed words give 65536 bytes aligned to 8, as atoms require.
                    atoms.emplace_back (atomCapacity / sizeof (std::uint64_t), 0);
                    (isInput ? atomInputs : atomOutputs).push_back (atoms.size() - 1);
                    lilv_instance_connect_port (instance, index, atoms.back().data());
                }
                else
                {
                    // Control ports (and anything else) get a value of their own; inputs start at their default.
                    controls[index] = isInput && lilv_port_is_a (plugin, port, controlClass) && defaults[index] == defaults[index]
                                          ? defaults[index] : 0.0f;
                    // Each port has its own element, so a value the plug-in writes never lands on
                    // another port's value.
                    lilv_instance_connect_port (instance, index, &controls[index]);
                }
            }

            lilv_node_free (audioClass);
            lilv_node_free (controlClass);
            lilv_node_free (atomClass);
            lilv_node_free (inputClass);
            // Gives the atom ports valid headers before any run or state call.
            resetAtomPorts();
        }

        ~HostedPlugin()
        {
            if (instance != nullptr)
            {
                // Deactivation is paired with an earlier activate; free follows either way.
                if (active)
                    lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
        }

        bool isValid() const { return instance != nullptr; }

        // Sets the plug-in's state from a JUCE state block through the state interface (Vastrin only).
        bool restoreJuceState (UridMap& urids, const juce::MemoryBlock& block)
        {
            // Without the state extension or its restore function nothing is restored and the call
            // reports false.
            const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
            if (interface == nullptr || interface->restore == nullptr)
                return false;

            // Carries the one key, its type and the state text into the C retrieve callback
            // through the handle pointer.
            struct Retrieval
            {
                LV2_URID key;
                LV2_URID stringType;
                std::string text;
            } retrieval { urids.map ((std::string (vastrinUri) + ":StateString").c_str()), urids.map (LV2_ATOM__String),
                          block.toBase64Encoding().toStdString() };

            // A captureless lambda converts to the plain function pointer LV2 expects; any key but
            // the state string gets null, which the plug-in sees as no value.
            const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                      uint32_t* flags) -> const void* {
                const auto* r = static_cast<const Retrieval*> (handle);
                if (key != r->key)
                    return nullptr;
                *size = r->text.size() + 1;
                *type = r->stringType;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                // The size counts the terminating NUL; the pointer refers into retrieval, so it is
                // valid only during the restore call below.
                return r->text.c_str();
            };

            // restore gets an empty, null-terminated feature list and flags 0.
            const LV2_Feature* const noFeatures[] { nullptr };
            return interface->restore (lilv_instance_get_handle (instance), retrieve, &retrieval, 0, noFeatures)
                   == LV2_STATE_SUCCESS;
        }

        void activate()
        {
            // main restores state on the inactive instance first, then activates here before the
            // first run.
            lilv_instance_activate (instance);
            active = true;
        }

        // Copies the next block of the looped pattern into every audio input and runs one block.
        void runBlock (const juce::AudioBuffer<float>& pattern, int& position)
        {
            // Wraps when the next block would pass the end: with 96000 frames at block 512,
            // position 95744 would need frames up to 96256, so it goes to 0 and the last 256
            // frames are skipped each loop.
            if (position + blockSize > pattern.getNumSamples())
                position = 0;
            for (const auto& input : audioInputPorts)
                std::memcpy (audio[input.buffer].data(), pattern.getReadPointer (input.channel, position),
                             sizeof (float) * (size_t) blockSize);
            position += blockSize;

            // Done before every run because the plug-in may have written into the output atom and
            // changed its size.
            resetAtomPorts();
            lilv_instance_run (instance, (uint32_t) blockSize);
        }

        // The output buffers hold only the most recently run block, so this is that block's sum of
        // squares.
        double outputEnergy() const
        {
            double sum = 0.0;
            for (const auto index : audioOutputPorts)
                for (const auto value : audio[index])
                    sum += (double) value * value;
            return sum;
        }

        const int blockSize;

    private:
        // An input sequence whose size is just its body is an empty event list; an output atom's
        // size announces the free space, the capacity minus its 8-byte header.
        void resetAtomPorts()
        {
            for (const auto index : atomInputs)
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[index].data());
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                sequence->atom.type = sequenceType;
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
            for (const auto index : atomOutputs)
            {
                auto* atom = reinterpret_cast<LV2_Atom*> (atoms[index].data());
                atom->size = atomCapacity - sizeof (LV2_Atom);
                atom->type = chunkType;
            }
        }

        struct AudioInput
        {
            size_t buffer;
            int channel;
        };

        LilvInstance* instance = nullptr;
        bool active = false;
        // minBlockValue stays 1; the constructor sets the other two to the block size.
        int32_t minBlockValue = 1, maxBlockValue = 1, nominalBlockValue = 1;
        float rateValue = (float) sampleRate;
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> featureList;
        std::vector<const LV2_Feature*> features;
        std::vector<std::vector<float>> audio;
        std::vector<AudioInput> audioInputPorts;
        std::vector<size_t> audioOutputPorts;
        std::vector<std::vector<std::uint64_t>> atoms; // 64-bit words: atoms are 8-byte aligned
        std::vector<size_t> atomInputs, atomOutputs;
        std::vector<float> controls;
        LV2_URID sequenceType = 0, chunkType = 0;
    };

    // One result row: an instance at one block size with its own loop position, so cases read the
    // pattern independently.
    struct Case
    {
        std::string name;
        std::unique_ptr<HostedPlugin> plugin;
        int position = 0;
        bool mustSound = false; // a case with samples must play them
        double best = 0.0;      // CPU seconds per second of audio, the smallest of the rounds
        // Set by measure from the last block only; used to flag a case that should sound but
        // stayed silent.
        double energy = 0.0;
    };

    // One measured pass: `seconds` of audio in blocks, timed on this thread's CPU clock.
    double measure (Case& c, const juce::AudioBuffer<float>& pattern, double seconds)
    {
        // Whole blocks only: 2 s at block 512 gives 187 blocks, 95744 frames.
        const auto blocks = (int) (seconds * sampleRate / c.plugin->blockSize);
        c.energy = 0.0;
        const auto start = threadCpuSeconds();
        for (int block = 0; block < blocks; ++block)
            c.plugin->runBlock (pattern, c.position);
        const auto used = threadCpuSeconds() - start;
        // Read after the clock stops, so summing outputs is not counted.
        c.energy = c.plugin->outputEnergy();
        // Divides by the audio actually run, 95744 frames being about 1.995 s, so the figure stays
        // CPU seconds per second of audio.
        return used / ((double) blocks * c.plugin->blockSize / sampleRate);
    }

    const LilvPlugin* findPlugin (LilvWorld* world, const char* uri)
    {
        auto* node = lilv_new_uri (world, uri);
        // The plugin belongs to the world and is null when no loaded bundle has this URI; only the
        // query node is freed here.
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return plugin;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    std::string bundle = VASTRIN_LV2_BUNDLE;
    int rounds = 20;
    double seconds = 2.0;
    // Options come in pairs and a last argument without a value is ignored; rounds is at least 1
    // and seconds at least 0.1.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--bundle")
            bundle = argv[i + 1];
        else if (option == "--rounds")
            rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (option == "--seconds")
            seconds = std::max (0.1, std::atof (argv[i + 1]));
        else
        {
            std::fprintf (stderr, "usage: %s [--bundle <Vastrin.lv2>] [--rounds N] [--seconds S]\n", argv[0]);
            return 2;
        }
    }

    // The system's plug-in folders and the bundle asked for, nothing from the user's folders: an installed
    // Vastrin (~/.lv2) has the same URI and would mix its files into the build being measured.
    auto* world = lilv_world_new();
    // Set before load_all, so only these two folders are scanned.
    auto* systemPath = lilv_new_string (world, "/usr/local/lib/lv2:/usr/lib/lv2");
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, systemPath);
    lilv_node_free (systemPath);
    lilv_world_load_all (world);
    const auto bundlePath = juce::File::getCurrentWorkingDirectory().getChildFile (bundle);
    // lilv expects a bundle URI to end in a slash, hence the appended one.
    auto* bundleNode = lilv_new_file_uri (world, nullptr, (bundlePath.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (world, bundleNode);

    const auto* vastrin = findPlugin (world, vastrinUri);
    // Requiring the binary's URI to start with the bundle's makes the requested build, not a
    // same-URI plug-in from the system folders, the one measured.
    const auto fromBundle = vastrin != nullptr
                            && juce::String (lilv_node_as_uri (lilv_plugin_get_library_uri (vastrin)))
                                   .startsWith (lilv_node_as_uri (bundleNode));
    lilv_node_free (bundleNode);
    if (! fromBundle)
    {
        std::fprintf (stderr, "No Vastrin LV2 bundle at %s (build the target Vastrin_LV2 or pass --bundle).\n",
                      bundlePath.getFullPathName().toRawUTF8());
        lilv_world_free (world);
        return 1;
    }

    const auto* peer = findPlugin (world, peerUri);
    if (peer == nullptr)
        std::printf ("LSP Trigger (Debian package lsp-plugins-lv2) is not installed: measuring Vastrin alone.\n");

    // Prints which binary each found plug-in loads from, skipping a missing peer.
    for (const auto* plugin : { vastrin, peer })
        if (plugin != nullptr)
            std::printf ("Loading %s\n", lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)));

    // Four full slots reach the LV2 instance the way a host restores them: a saved state naming sample files.
    struct ScopedFolder
    {
        // Removes the generated sample files when main returns by any later path.
        ~ScopedFolder() { folder.deleteRecursively(); }
        juce::File folder;
    } samples { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vastrin-peer-bench", {}) };
    const auto& sampleFolder = samples.folder;
    // The files must exist until the state is restored into each instance, since the state names
    // them.
    sampleFolder.createDirectory();
    juce::MemoryBlock fullSlotsState;
    {
        // This processor only builds the state and is destroyed at the end of the block, leaving
        // only the saved state behind.
        NewProjectAudioProcessor processor;
        processor.prepareToPlay (sampleRate, 512);
        densekit::loadFourFullSlots (processor, sampleRate, sampleFolder);
        processor.getStateInformation (fullSlotsState);
    }

    UridMap urids;
    // One pattern shared by every case, so each plug-in gets the same input.
    const auto pattern = densekit::densePattern (sampleRate);
    std::vector<Case> cases;

    // Each block size gets its own instances, the peer first so it leads its group in the report.
    for (const auto blockSize : { 64, 512 })
    {
        const auto suffix = " @" + std::to_string (blockSize);
        if (peer != nullptr)
            cases.push_back ({ "LSP Trigger Stereo" + suffix, std::make_unique<HostedPlugin> (world, peer, urids, blockSize) });
        cases.push_back ({ "Vastrin, nothing loaded" + suffix, std::make_unique<HostedPlugin> (world, vastrin, urids, blockSize) });
        // Only this case sets mustSound; the other two leave it false in the aggregate.
        cases.push_back ({ "Vastrin, four full slots" + suffix, std::make_unique<HostedPlugin> (world, vastrin, urids, blockSize), true });

        auto& full = cases.back();
        // The state is restored before activation; if that fails the run ends with status 1.
        if (! full.plugin->isValid() || ! full.plugin->restoreJuceState (urids, fullSlotsState))
        {
            std::fprintf (stderr, "Vastrin's LV2 could not be instantiated with its samples.\n");
            return 1;
        }
    }

    // Every instance is checked here too, which catches a peer that failed to instantiate.
    for (auto& c : cases)
    {
        if (! c.plugin->isValid())
        {
            std::fprintf (stderr, "%s could not be instantiated.\n", c.name.c_str());
            return 1;
        }
        c.plugin->activate();
        // Its figure is discarded; only its effect on the instance matters.
        measure (c, pattern, 1.0); // warm-up: filled look-ahead, busy voice pool
    }

    // Each round runs every case in turn, so a slow period on the machine falls on all cases
    // instead of one.
    for (int round = 0; round < rounds; ++round)
        for (auto& c : cases)
        {
            const auto cost = measure (c, pattern, seconds);
            // Keeps the smallest cost, the least disturbed pass.
            c.best = round == 0 ? cost : std::min (c.best, cost);
        }

    std::printf ("Thread CPU seconds per second of audio at %.0f Hz, stereo dense drums, best of %d rounds of %.1f s:\n",
                 sampleRate, rounds, seconds);
    for (const auto blockSize : { 64, 512 })
    {
        // The peer's case at this block size, found by its name prefix, is the baseline if
        // present.
        const Case* baseline = nullptr;
        for (const auto& c : cases)
            if (c.plugin->blockSize == blockSize && c.name.rfind ("LSP", 0) == 0)
                baseline = &c;

        for (const auto& c : cases)
        {
            if (c.plugin->blockSize != blockSize)
                continue;
            std::printf ("  %-34s %.5f", c.name.c_str(), c.best);
            // Ratios are printed only beside other cases and only when the baseline's figure is
            // positive.
            if (baseline != nullptr && &c != baseline && baseline->best > 0.0)
                std::printf ("   %.2fx LSP", c.best / baseline->best);
            // The negated comparison also flags an energy of NaN.
            std::printf ("%s\n", c.mustSound && ! (c.energy > 0.0) ? "   (its samples did not play)" : "");
        }
    }

    // Instances are freed, deactivating active ones, before the world they came from.
    cases.clear();
    lilv_world_free (world);
    return 0;
}
