/*
 * Reads the standalone device manager's input state: the inputs that are open, the contiguous
 * input block the processor's capture slots need, and a text fingerprint of a setup. Callers can
 * compare fingerprints to notice device changes.
 */
#include "StandaloneDevice.h"
#include "PluginProcessor.h"

using Processor = VelmoraautosamplerAudioProcessor;

juce::BigInteger getActiveStandaloneInputChannels (juce::AudioDeviceManager& deviceManager)
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveInputChannels();

    const auto setup = deviceManager.getAudioDeviceSetup();
    // With no open device and default inputs chosen, an empty mask comes back.
    return setup.useDefaultInputChannels ? juce::BigInteger() : setup.inputChannels;
}

void assignStandaloneInputMaskForSlots (const Processor& processor, juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    int highest = -1;

    for (int slot = 0; slot < Processor::numCaptureSlots; ++slot)
    {
        const auto info = processor.getCaptureSlotInfo (slot);

        if (info.hasInput)
            highest = juce::jmax (highest, info.stereo ? info.input + 1 : info.input);
    }

    setup.inputChannels.clear();

    if (highest >= 0)
        setup.inputChannels.setRange (0, juce::jmin (highest, Processor::maxDeviceInputs - 1) + 1, true);

    setup.useDefaultInputChannels = false;
}

juce::String makeStandaloneDeviceSignature (const juce::AudioDeviceManager::AudioDeviceSetup& setup,
                                            const juce::BigInteger& activeInputs)
{
    juce::String signature;
    signature << setup.inputDeviceName << "|" << setup.outputDeviceName << "|" << juce::String (setup.sampleRate)
              << "|" << juce::String (setup.bufferSize) << "|";

    // Only the first maxDeviceInputs bits appear, so active inputs above them never change the
    // signature.
    for (int channel = 0; channel < Processor::maxDeviceInputs; ++channel)
        signature << (activeInputs[channel] ? "1" : "0");

    return signature;
}
