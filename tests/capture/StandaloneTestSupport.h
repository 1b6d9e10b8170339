#pragma once

#include "AudioFixtures.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>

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

    //==============================================================================
    // A device the fake type offers. Channel names may be empty, as some drivers leave them.
    struct FakeDeviceSpec
    {
        juce::String name;
        juce::StringArray inputChannelNames;
        juce::StringArray outputChannelNames { "Out 1", "Out 2" };
        juce::Array<double> sampleRates { 44100.0, 48000.0 };
        juce::Array<int> bufferSizes { 128, 256, 512 };
        // Opening fails with this text while it is not empty (a busy or refusing device).
        juce::String openError;
    };

    // A device with `inputs` named inputs ("In 1", ...).
    FakeDeviceSpec makeFakeDevice (const juce::String& name, int inputs);

    class FakeAudioDeviceType;

    // One open device of the fake type. It runs no thread: a test delivers blocks with renderBlock, on its
    // own thread, as the device's audio thread would.
    class FakeAudioDevice : public juce::AudioIODevice
    {
    public:
        FakeAudioDevice (FakeAudioDeviceType& owner, const juce::String& inputName, const juce::String& outputName);
        ~FakeAudioDevice() override;

        juce::StringArray getOutputChannelNames() override;
        juce::StringArray getInputChannelNames() override;
        juce::Array<double> getAvailableSampleRates() override;
        juce::Array<int> getAvailableBufferSizes() override;
        int getDefaultBufferSize() override;
        juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                           double sampleRate, int bufferSizeSamples) override;
        void close() override;
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return lastError; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 24; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        // One device callback: `deviceInputs` holds one channel per device input (the active ones are passed
        // on, packed, as a driver does); returns the device outputs. Nothing happens while not started.
        juce::AudioBuffer<float> renderBlock (const juce::AudioBuffer<float>& deviceInputs);

    private:
        const FakeDeviceSpec* findSpec (const juce::String& deviceName) const;

        FakeAudioDeviceType& type;
        const juce::String inputDeviceName, outputDeviceName;
        bool opened = false;
        juce::String lastError;
        double sampleRate = 0.0;
        int bufferSize = 0;
        juce::BigInteger activeInputs, activeOutputs;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    // The fake type: a list of devices a test plugs in and unplugs, each with inputs and outputs.
    class FakeAudioDeviceType : public juce::AudioIODeviceType
    {
    public:
        static constexpr const char* typeName = "Fake Audio";

        explicit FakeAudioDeviceType (std::vector<FakeDeviceSpec> devices);

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override;
        int getDefaultDeviceIndex (bool forInput) const override;
        int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
        bool hasSeparateInputsAndOutputs() const override { return separateInputsAndOutputs; }
        juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

        // The device of that name, or null (unplugged).
        FakeDeviceSpec* find (const juce::String& deviceName);
        // Removes a device and tells the device managers, as a driver does when it is pulled out.
        void unplug (const juce::String& deviceName);
        void plugIn (FakeDeviceSpec);

        // The device the manager opened last, or null when it is gone.
        FakeAudioDevice* openDevice() const { return lastCreated; }

        // False: input and output are one device, as with JACK (ALSA keeps them apart).
        bool separateInputsAndOutputs = true;

    private:
        friend class FakeAudioDevice;
        std::vector<FakeDeviceSpec> specs;
        FakeAudioDevice* lastCreated = nullptr;
    };

    // Adds the fake type to a device manager and makes it current (the manager then opens the type's default
    // device, the first of the list); returns it (owned by the manager).
    FakeAudioDeviceType& installFakeAudioDevices (juce::AudioDeviceManager&, std::vector<FakeDeviceSpec>);

    //==============================================================================
    // The application object driven as JUCE's start-up drives it, with no display.
    class HeadlessApplication
    {
    public:
        HeadlessApplication();
        ~HeadlessApplication();

        void initialise();
        void shutdown();

        juce::JUCEApplicationBase& get() { return *app; }

    private:
        std::unique_ptr<juce::JUCEApplicationBase> app;
        bool initialised = false;
    };

    // The first 16 channels of a channel set as "1" (on) and "0" (off), channel 0 first.
    juce::String channelBits (const juce::BigInteger&);

    // The running application's holder and processor; throws when there is none.
    juce::StandalonePluginHolder& standaloneHolder();
    Processor& captureProcessor();

    // A headless application with an editor (the window, which needs a display, is left out), HOME in a
    // temporary folder. With fake devices, the holder runs on them (the first one opened) before the editor
    // is made.
    struct ApplicationWithEditor
    {
        explicit ApplicationWithEditor (std::vector<FakeDeviceSpec> fakeDevices = {});
        ~ApplicationWithEditor();

        juce::AudioDeviceManager& deviceManager();

        fixtures::ScopedTempHome home;
        HeadlessApplication app;
        FakeAudioDeviceType* fakeDevices = nullptr;   // owned by the holder's device manager
        std::unique_ptr<Editor> editor;
    };
}
