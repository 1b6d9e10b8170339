#include "StandaloneTestSupport.h"
#include "MessageQueue.h"
#include "StandaloneApp.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>
#include <stdexcept>

// The application's factory, as JUCE's start-up calls it.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace standalonetest
{
    ScopedStandaloneWrapper::ScopedStandaloneWrapper()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    }

    ScopedStandaloneWrapper::~ScopedStandaloneWrapper()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    //==============================================================================
    FakeDeviceSpec makeFakeDevice (const juce::String& name, int inputs)
    {
        FakeDeviceSpec spec;
        spec.name = name;

        for (int channel = 0; channel < inputs; ++channel)
            spec.inputChannelNames.add ("In " + juce::String (channel + 1));

        return spec;
    }

    FakeAudioDevice::FakeAudioDevice (FakeAudioDeviceType& owner, const juce::String& inputName, const juce::String& outputName)
        : juce::AudioIODevice (inputName.isNotEmpty() ? inputName : outputName, FakeAudioDeviceType::typeName),
          type (owner),
          inputDeviceName (inputName),
          outputDeviceName (outputName)
    {
    }

    FakeAudioDevice::~FakeAudioDevice()
    {
        close();

        if (type.lastCreated == this)
            type.lastCreated = nullptr;
    }

    const FakeDeviceSpec* FakeAudioDevice::findSpec (const juce::String& deviceName) const
    {
        return deviceName.isEmpty() ? nullptr : type.find (deviceName);
    }

    juce::StringArray FakeAudioDevice::getOutputChannelNames()
    {
        const auto* spec = findSpec (outputDeviceName);
        return spec != nullptr ? spec->outputChannelNames : juce::StringArray();
    }

    juce::StringArray FakeAudioDevice::getInputChannelNames()
    {
        const auto* spec = findSpec (inputDeviceName);
        return spec != nullptr ? spec->inputChannelNames : juce::StringArray();
    }

    juce::Array<double> FakeAudioDevice::getAvailableSampleRates()
    {
        const auto* spec = findSpec (getName());
        return spec != nullptr ? spec->sampleRates : juce::Array<double>();
    }

    juce::Array<int> FakeAudioDevice::getAvailableBufferSizes()
    {
        const auto* spec = findSpec (getName());
        return spec != nullptr ? spec->bufferSizes : juce::Array<int>();
    }

    int FakeAudioDevice::getDefaultBufferSize()
    {
        const auto sizes = getAvailableBufferSizes();
        return sizes.isEmpty() ? 512 : sizes.getLast();
    }

    juce::String FakeAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                        double requestedRate, int requestedBufferSize)
    {
        close();
        const auto* spec = findSpec (getName());

        if (spec == nullptr)
            lastError = "The device is gone";
        else
            lastError = spec->openError;

        if (lastError.isNotEmpty())
            return lastError;

        // Like a driver: only channels the device has, a rate and size from its lists.
        activeInputs = inputChannels;
        activeInputs.setRange (getInputChannelNames().size(), juce::jmax (0, activeInputs.getHighestBit() + 1), false);
        activeOutputs = outputChannels;
        activeOutputs.setRange (getOutputChannelNames().size(), juce::jmax (0, activeOutputs.getHighestBit() + 1), false);
        sampleRate = spec->sampleRates.contains (requestedRate) ? requestedRate : spec->sampleRates.getFirst();
        bufferSize = spec->bufferSizes.contains (requestedBufferSize) ? requestedBufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void FakeAudioDevice::close()
    {
        stop();
        opened = false;
    }

    void FakeAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
    {
        if (! opened || newCallback == nullptr || newCallback == callback)
            return;

        stop();
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void FakeAudioDevice::stop()
    {
        if (auto* previous = std::exchange (callback, nullptr))
            previous->audioDeviceStopped();
    }

    juce::AudioBuffer<float> FakeAudioDevice::renderBlock (const juce::AudioBuffer<float>& deviceInputs)
    {
        const auto numSamples = deviceInputs.getNumSamples();
        const auto numOutputs = getOutputChannelNames().size();
        juce::AudioBuffer<float> outputs (juce::jmax (1, numOutputs), numSamples);
        outputs.clear();

        if (callback == nullptr)
            return outputs;

        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;

        for (int channel = 0; channel < deviceInputs.getNumChannels(); ++channel)
            if (activeInputs[channel])
                inputPointers.push_back (deviceInputs.getReadPointer (channel));

        for (int channel = 0; channel < numOutputs; ++channel)
            if (activeOutputs[channel])
                outputPointers.push_back (outputs.getWritePointer (channel));

        callback->audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputPointers.size(),
                                                    outputPointers.data(), (int) outputPointers.size(), numSamples, {});
        return outputs;
    }

    //==============================================================================
    FakeAudioDeviceType::FakeAudioDeviceType (std::vector<FakeDeviceSpec> devices)
        : juce::AudioIODeviceType (typeName), specs (std::move (devices))
    {
    }

    juce::StringArray FakeAudioDeviceType::getDeviceNames (bool wantInputNames) const
    {
        juce::StringArray names;

        for (const auto& spec : specs)
            if ((wantInputNames ? spec.inputChannelNames : spec.outputChannelNames).size() > 0)
                names.add (spec.name);

        return names;
    }

    int FakeAudioDeviceType::getDefaultDeviceIndex (bool) const
    {
        return 0;
    }

    int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
    {
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }

    juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                            const juce::String& inputDeviceName)
    {
        if ((inputDeviceName.isNotEmpty() && find (inputDeviceName) == nullptr)
            || (outputDeviceName.isNotEmpty() && find (outputDeviceName) == nullptr)
            || (inputDeviceName.isEmpty() && outputDeviceName.isEmpty()))
            return nullptr;

        lastCreated = new FakeAudioDevice (*this, inputDeviceName, outputDeviceName);
        return lastCreated;
    }

    FakeDeviceSpec* FakeAudioDeviceType::find (const juce::String& deviceName)
    {
        for (auto& spec : specs)
            if (spec.name == deviceName)
                return &spec;

        return nullptr;
    }

    void FakeAudioDeviceType::unplug (const juce::String& deviceName)
    {
        specs.erase (std::remove_if (specs.begin(), specs.end(), [&] (const auto& spec) { return spec.name == deviceName; }),
                     specs.end());
        callDeviceChangeListeners();
    }

    void FakeAudioDeviceType::plugIn (FakeDeviceSpec spec)
    {
        specs.push_back (std::move (spec));
        callDeviceChangeListeners();
    }

    FakeAudioDeviceType& installFakeAudioDevices (juce::AudioDeviceManager& deviceManager, std::vector<FakeDeviceSpec> devices)
    {
        auto type = std::make_unique<FakeAudioDeviceType> (std::move (devices));
        auto& installed = *type;

        // Closed first: switching types with a device open makes JUCE wait 1.5 s for the driver.
        deviceManager.closeAudioDevice();
        deviceManager.addAudioDeviceType (std::move (type));
        deviceManager.setCurrentAudioDeviceType (FakeAudioDeviceType::typeName, true);
        return installed;
    }

    //==============================================================================
    HeadlessApplication::HeadlessApplication()
    {
        unsetenv ("DISPLAY");
        unsetenv ("WAYLAND_DISPLAY");
        juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
        app.reset (juce_CreateApplication());
    }

    HeadlessApplication::~HeadlessApplication()
    {
        shutdown();
        app = nullptr;
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    void HeadlessApplication::initialise()
    {
        app->initialise ({});
        initialised = true;
    }

    void HeadlessApplication::shutdown()
    {
        if (initialised)
            app->shutdown();

        initialised = false;
    }

    juce::String channelBits (const juce::BigInteger& channels)
    {
        juce::String text;

        for (int channel = 0; channel < 16; ++channel)
            text << (channels[channel] ? "1" : "0");

        return text;
    }

    juce::StandalonePluginHolder& standaloneHolder()
    {
        if (auto* holder = getCurrentStandaloneHolder())
            return *holder;

        throw std::runtime_error ("no standalone holder");
    }

    Processor& captureProcessor()
    {
        if (auto* processor = dynamic_cast<Processor*> (standaloneHolder().processor.get()))
            return *processor;

        throw std::runtime_error ("no capture processor");
    }

    ApplicationWithEditor::ApplicationWithEditor (std::vector<FakeDeviceSpec> devices)
    {
        app.initialise();

        if (! devices.empty())
            fakeDevices = &installFakeAudioDevices (deviceManager(), std::move (devices));

        editor.reset (dynamic_cast<Editor*> (captureProcessor().createEditorIfNeeded()));

        if (editor == nullptr)
            throw std::runtime_error ("no capture editor");

        // The holder hears of the input mute the editor switched off through an asynchronous value change.
        messagequeue::runPendingMessages();
    }

    ApplicationWithEditor::~ApplicationWithEditor()
    {
        editor = nullptr;
        app.shutdown();
    }

    juce::AudioDeviceManager& ApplicationWithEditor::deviceManager()
    {
        return standaloneHolder().deviceManager;
    }
}
