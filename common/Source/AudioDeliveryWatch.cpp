#include "AudioDeliveryWatch.h"

namespace
{
    AudioDeliveryWatch* installedWatch = nullptr;

    juce::StringArray namesOf (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
    {
        juce::StringArray names;

        for (const auto& name : { setup.inputDeviceName, setup.outputDeviceName })
            if (name.isNotEmpty())
                names.addIfNotAlreadyThere (name);

        return names;
    }
}

AudioDeliveryWatch::AudioDeliveryWatch (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
    deviceManager.addAudioCallback (this);
    installedWatch = this;
}

AudioDeliveryWatch::~AudioDeliveryWatch()
{
    if (installedWatch == this)
        installedWatch = nullptr;

    deviceManager.removeAudioCallback (this);
}

AudioDeliveryWatch* AudioDeliveryWatch::getInstalled()
{
    return installedWatch;
}

void AudioDeliveryWatch::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                           int numOutputChannels, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (auto* output = outputChannelData[channel])
            juce::FloatVectorOperations::clear (output, numSamples);

    blocks.fetch_add (1, std::memory_order_relaxed);
}

void AudioDeliveryWatch::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    starts.fetch_add (1, std::memory_order_relaxed);
}

juce::StringArray AudioDeliveryWatch::findSilentDevice (double nowMs)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isPlaying())
    {
        looking = false;
        return {};
    }

    const auto blocksNow = blocks.load (std::memory_order_relaxed);
    const auto startsNow = starts.load (std::memory_order_relaxed);
    const auto names = namesOf (deviceManager.getAudioDeviceSetup());

    if (! looking || blocksNow != blocksSeen || startsNow != startsSeen || names != deviceSeen)
    {
        looking = true;
        blocksSeen = blocksNow;
        startsSeen = startsNow;
        deviceSeen = names;
        quietSinceMs = nowMs;
        return {};
    }

    return nowMs - quietSinceMs >= silentAfterMs ? names : juce::StringArray();
}

juce::String AudioDeliveryWatch::describe (const juce::StringArray& silentDevice)
{
    if (silentDevice.size() > 1)
        return "The audio devices \"" + silentDevice[0] + "\" and \"" + silentDevice[1] + "\" deliver no audio";

    return "The audio device \"" + silentDevice[0] + "\" delivers no audio";
}
