#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

class VelmoraautosamplerAudioProcessor;

// The standalone holder's audio device as the capture application uses it: which inputs are open, which inputs
// the slots need, and a fingerprint that tells when the device changed. Message thread only.

// The open device's active inputs; with no device open, the inputs the setup asks for (none when it leaves
// them to the device's defaults).
juce::BigInteger getActiveStandaloneInputChannels (juce::AudioDeviceManager&);

// Sets the setup's inputs to the block 0 .. highest slot channel (at most 16 channels, none without a routed
// slot): a contiguous block keeps every slot's channels open and the processed-channel map dense.
void assignStandaloneInputMaskForSlots (const VelmoraautosamplerAudioProcessor&,
                                        juce::AudioDeviceManager::AudioDeviceSetup&);

// Input device, output device, rate, buffer size and the sixteen input bits ("1" active) joined by "|":
// any change of device, rate, buffer size or active inputs changes it.
juce::String makeStandaloneDeviceSignature (const juce::AudioDeviceManager::AudioDeviceSetup&,
                                            const juce::BigInteger& activeInputs);
