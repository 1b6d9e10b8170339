#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>

namespace
{
    // The bundles the build made, unless the environment points at installed ones.
    juce::String bundlePath (const char* variable, const char* built)
    {
        const auto* value = std::getenv (variable);
        return value != nullptr ? juce::String (value) : juce::String (built);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& formatName, const juce::String& path,
                                                           juce::String& error)
    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();

        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            if (formatName == "LV2")
            {
                // JUCE's LV2 hosting knows plug-ins by URI once their folder has been searched.
                format->searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()),
                                             false, false);
                format->findAllTypesForFile (found, JucePlugin_LV2URI_forTests);
            }
            else
            {
                format->findAllTypesForFile (found, path);
            }
            if (found.isEmpty())
            {
                error = "no plug-in found in " + path;
                return nullptr;
            }

            return formats.createPluginInstance (*found[0], 48000.0, 512, error);
        }

        error = "format not available: " + formatName;
        return nullptr;
    }

    struct HostedParameter
    {
        const char* id;
        const char* name;
        const char* defaultText;
    };

    const HostedParameter expectedParameters[] {
        { "detail", "Threshold", "50" },
        { "sensitivity", "Sensitivity", "50" },
        { "retrigger", "ReTrigger", "15 ms" },
        { "leveling", "Leveling", "0 %" },
        { "mix", "Mix", "100 %" },
        { "output", "Output", "0.0 dB" },
        { "phaseInvert", "Phase Invert", nullptr },
        { "bypass", "Bypass", nullptr },
        { "liveMode", "Live Mode", nullptr },
        { "velocityCurve", "Velocity Curve", "0" },
        { "velocityRangeStart", "Velocity Range Start", nullptr },
        { "velocityRangeEnd", "Velocity Range End", nullptr },
        { "rrMode", "RR Mode", "Cycle" },
        { "rrReset", "RR Reset", "Host Transport" },
        { "inputHPF", "Input HPF", "58Hz" },
        { "inputLPF", "Input LPF", "20.0kHz" },
        { "sidechainGate", "Sidechain Gate", "0 %" },
        { "instanceLinkEnable", "Instance Link Enable", nullptr },
        { "instanceLinkWindowMs", "Instance Link Window", "14.0 ms" },
        { "instanceLinkMode", "Instance Link Mode", "Off" },
        { "inputGain", "Input Gain", "0.0 dB" },
    };

    class HostedPlugin : public ::testing::TestWithParam<const char*>
    {
    protected:
        void SetUp() override
        {
            const juce::String format = GetParam();
            const auto path = format == "VST3" ? bundlePath ("VASTRIN_VST3_BUNDLE", VASTRIN_VST3_BUNDLE)
                                                : bundlePath ("VASTRIN_LV2_BUNDLE", VASTRIN_LV2_BUNDLE);
            ASSERT_TRUE (path.isNotEmpty()) << "bundle path not set for " << format;

            juce::String error;
            plugin = loadPlugin (format, path, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        juce::AudioProcessorParameter* findParameter (const juce::String& id)
        {
            // Formats list parameters in different orders: look them up by ID. VST3 shows the ID's hash,
            // LV2 a designation URI ending in the ID.
            const auto vst3Id = juce::String ((int) (id.hashCode() & 0x7fffffff));
            const auto lv2Id = "des:" + juce::String (JucePlugin_LV2URI_forTests) + ":" + id;
            for (auto* parameter : plugin->getParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    if (const auto hostedId = withId->getParameterID(); hostedId == vst3Id || hostedId == lv2Id)
                        return parameter;
            return nullptr;
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_P (HostedPlugin, ShowsItsNameAndTwentyOneParametersAtTheirDefaults)
{
    EXPECT_EQ (plugin->getName(), "Vastrin");

    // Both wrappers add their own bypass switch to the 21 parameters.
    EXPECT_EQ (plugin->getParameters().size(), 22);

    for (const auto& expected : expectedParameters)
    {
        auto* parameter = findParameter (expected.id);
        ASSERT_NE (parameter, nullptr) << expected.id;
        EXPECT_EQ (parameter->getName (100), expected.name) << expected.id;
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-4f) << expected.id;
        // LV2 carries plain values only; VST3 hosts show the plug-in's own texts.
        if (expected.defaultText != nullptr && juce::String (GetParam()) == "VST3")
            EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText) << expected.id;
    }
}

TEST_P (HostedPlugin, ProcessesAStereoBlock)
{
    plugin->enableAllBuses(); // JUCE's LV2 client reads every input port it has
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (plugin->getTotalNumInputChannels(),
                                                 plugin->getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        EXPECT_EQ (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"));
