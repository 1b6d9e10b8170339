#pragma once

#include "AudioFixtures.h"
#include "FakeAudioDevice.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
    class StandalonePluginHolder;
}

// The capture application in a test program: the application object driven as JUCE's start-up drives it
// (no display), its editor, a fake audio device type for the holder's device manager, and processors made as
// the standalone wrapper's.
namespace standalonetest
{
    using Processor = VelmoraautosamplerAudioProcessor;
    using Editor = VelmoraautosamplerAudioProcessorEditor;

    //==============================================================================
    // Processors made while it lives run as the standalone application's (SETTINGS and presets shown), without
    // a holder: device steps are skipped.
    struct ScopedStandaloneWrapper
    {
        ScopedStandaloneWrapper();
        ~ScopedStandaloneWrapper();
    };

    // The fake audio device type (tests/support/FakeAudioDevice.h) under this namespace's names too.
    using namespace fakeaudio;

    //==============================================================================
    // The application object driven as JUCE's start-up drives it, with no display; with `keepDisplay` (a test
    // on an X server) it opens its main window as the shipped program does.
    class HeadlessApplication
    {
    public:
        explicit HeadlessApplication (bool keepDisplay = false);
        ~HeadlessApplication();

        void initialise();
        void shutdown();

        juce::JUCEApplicationBase& get() { return *app; }

    private:
        std::unique_ptr<juce::JUCEApplicationBase> app;
        bool initialised = false;
    };

    // Writes the presets file as a save of an earlier run left it: `presets` as the whole list (entries with a blank
    // name or no state too), or added at its end. The editor then offers what the file holds.
    void writePresetList (Editor&, std::vector<Editor::UserPreset> presets);
    void appendPresetToFile (Editor&, Editor::UserPreset preset);

    // The first 16 channels of a channel set as "1" (on) and "0" (off), channel 0 first.
    juce::String channelBits (const juce::BigInteger&);

    // The running application's holder and processor; throws when there is none.
    juce::StandalonePluginHolder& standaloneHolder();
    Processor& captureProcessor();

    // A headless application with an editor (the window, which needs a display, is left out), HOME in a
    // temporary folder, which `prepareHome` may fill before the application starts (an .asoundrc). With fake
    // devices, the holder runs on them (the first one opened) before the editor is made.
    struct ApplicationWithEditor
    {
        explicit ApplicationWithEditor (std::vector<FakeDeviceSpec> fakeDevices = {},
                                        const std::function<void (const juce::File& home)>& prepareHome = {});
        ~ApplicationWithEditor();

        juce::AudioDeviceManager& deviceManager();

        fixtures::ScopedTempHome home;
        HeadlessApplication app;
        FakeAudioDeviceType* fakeDevices = nullptr;   // owned by the holder's device manager
        std::unique_ptr<Editor> editor;
    };
}
