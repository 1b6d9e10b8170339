/*
 * Counts the device's blocks and starts on the audio thread in relaxed atomics. On the message
 * thread, findSilentDevice compares those counts and the device names with what its last look saw.
 * It restarts its wait on any change and reports silence only once nothing changed for
 * silentAfterMs. The audio callbacks also publish the running device with release/acquire, so
 * countInputLosses can read it inside a callback. findUnopenedDevice covers the not-open case that
 * findSilentDevice leaves empty, and describe turns either answer into text.
 */
#include "AudioDeliveryWatch.h"
#include "platform/InputLoss.h"
#include "platform/StalledSide.h"

namespace
{
    // The latest constructed watch, until it is destroyed.
    AudioDeliveryWatch* installedWatch = nullptr;

    juce::StringArray namesOf (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
    {
        juce::StringArray names;

        // Input first, and a device used for both sides is named once: input "A" with output "A"
        // gives one name, "A" with "B" gives two.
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
    // Checked so that destroying an older watch leaves a newer one installed.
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
    // A null channel pointer is skipped.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (auto* output = outputChannelData[channel])
            juce::FloatVectorOperations::clear (output, numSamples);

    // Relaxed is enough: the message thread only compares this count with the one it saw last and
    // reads nothing else through it.
    blocks.fetch_add (1, std::memory_order_relaxed);
}

void AudioDeliveryWatch::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Release pairs with the acquire in countInputLosses, so a reader that sees the pointer sees
    // the started device.
    runningDevice.store (device, std::memory_order_release);
    // A restart changes this count even when no block arrives, which restarts findSilentDevice's
    // wait.
    starts.fetch_add (1, std::memory_order_relaxed);
}

void AudioDeliveryWatch::audioDeviceStopped()
{
    runningDevice.store (nullptr, std::memory_order_release);
}

std::uint64_t AudioDeliveryWatch::countInputLosses() const noexcept
{
    // Null between audioDeviceStopped and the next start, which gives 0.
    if (auto* device = runningDevice.load (std::memory_order_acquire))
        return platform::countInputLosses (*device);

    return 0;
}

juce::StringArray AudioDeliveryWatch::findUnopenedDevice() const
{
    // A device without a single channel (one whose sound server does not run, as ALSA lists it) is made but never
    // opened.
    if (auto* device = deviceManager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
        return {};

    // The setup's names come first; the type's default devices are the fallback only when the
    // setup names none.
    const auto setup = deviceManager.getAudioDeviceSetup();

    for (const auto& name : { setup.inputDeviceName, setup.outputDeviceName })
        if (name.isNotEmpty())
            return juce::StringArray (name);

    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        for (const auto input : { true, false })
        {
            const auto names = type->getDeviceNames (input);

            // A negative default index is clamped to 0, the first listed name; an empty list gives
            // an empty name, and the loop goes on to the output side.
            if (const auto name = names[juce::jmax (0, type->getDefaultDeviceIndex (input))]; name.isNotEmpty())
                return juce::StringArray (name);
        }
    }

    // One empty name rather than an empty array, so a caller can tell "nothing to name" from "a
    // device is open"; describe turns it into "No audio device opens".
    return juce::StringArray (juce::String());
}

juce::StringArray AudioDeliveryWatch::findSilentDevice (double nowMs)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // Clearing `looking` resets the wait, so a device that starts playing later gets a full
    // silentAfterMs from its first look.
    if (device == nullptr || ! device->isPlaying())
    {
        looking = false;
        return {};
    }

    const auto blocksNow = blocks.load (std::memory_order_relaxed);
    const auto startsNow = starts.load (std::memory_order_relaxed);
    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto names = namesOf (setup);

    // A capture device named but opened without a single input (ALSA's file plugin whose input file is gone opens
    // for its output only) delivers no audio either, whatever blocks its output takes.
    const auto inputless = setup.inputDeviceName.isNotEmpty() && device->getInputChannelNames().isEmpty();

    // The first look, any new block, any restart or any change of names restarts the wait at
    // nowMs. For an inputless device new blocks are ignored, so it is reported even while its
    // output runs. Example: blocks seen 40 and still 40, starts and names unchanged, quiet since
    // 1000, now 4100: 3100 >= 3000, so the device is reported.
    if (! looking || (blocksNow != blocksSeen && ! inputless) || startsNow != startsSeen || names != deviceSeen)
    {
        looking = true;
        blocksSeen = blocksNow;
        startsSeen = startsNow;
        deviceSeen = names;
        quietSinceMs = nowMs;
        return {};
    }

    // Because the first look only records, a silent device is reported at the earliest on a look
    // silentAfterMs after it.
    if (nowMs - quietSinceMs < silentAfterMs)
        return {};

    if (inputless)
        return juce::StringArray (setup.inputDeviceName);

    // An input and an output that are two devices: only the one the audio thread waits for is named.
    if (names.size() > 1)
    {
        // Asked only when the two sides are separate devices; an unknown answer falls through and
        // names both.
        switch (platform::findStalledSide (*device))
        {
            case platform::StalledSide::input:  return juce::StringArray (setup.inputDeviceName);
            case platform::StalledSide::output: return juce::StringArray (setup.outputDeviceName);
            case platform::StalledSide::unknown: break;
        }
    }

    return names;
}

juce::String AudioDeliveryWatch::describe (const juce::StringArray& silentDevice, bool opened)
{
    // An empty first name is what findUnopenedDevice returns when the type lists no device.
    if (! opened)
        return silentDevice[0].isEmpty() ? juce::String ("No audio device opens")
                                         : "The audio device \"" + silentDevice[0] + "\" does not open";

    // Only the first two names are used; namesOf gives at most two.
    if (silentDevice.size() > 1)
        return "The audio devices \"" + silentDevice[0] + "\" and \"" + silentDevice[1] + "\" deliver no audio";

    return "The audio device \"" + silentDevice[0] + "\" delivers no audio";
}
