#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "PluginProcessor.h"

// The capture application: JUCE's standalone holder around the processor, in a window when a display is
// attached and without one otherwise.
class StandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);

        juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
        channels.add ({ 16, 2 });
        holder = std::make_unique<juce::StandalonePluginHolder> (settings.getUserSettings(), false,
                                                                 juce::String(), nullptr, channels, false);
    }

    void shutdown() override { holder = nullptr; }

    void systemRequestedQuit() override { quit(); }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
};

juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
