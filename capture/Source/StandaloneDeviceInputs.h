#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// JUCE 7.0.5's ALSA device opens at least the device's minimum number of input channels (two on an ordinary
// onboard card) and reports them all active, but hands its callback a pointer only for each input that was asked
// for. JUCE's standalone holder sizes its input array by the active inputs, so it reads pointers the device never
// delivered (a null one, once the input is unmuted) and the program dies. These keep the asked-for inputs equal to
// the active ones: the device is opened with the holder's input muted, and when it turns out to have opened more
// inputs than asked, opened again with those asked for too. Message thread only.

// Sets `setup` on the holder's device manager (as AudioDeviceManager::setAudioDeviceSetup, a chosen device) and
// returns its error text.
juce::String setStandaloneAudioDeviceSetup (juce::StandalonePluginHolder&,
                                            const juce::AudioDeviceManager::AudioDeviceSetup&);

// The same for the device as the holder opened it from the saved settings, before anything unmutes the input.
void keepStandaloneInputsWhole (juce::StandalonePluginHolder&);
