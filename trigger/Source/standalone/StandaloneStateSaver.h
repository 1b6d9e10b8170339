#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// JUCE's standalone holder puts the plug-in's state, the device setup and the input mute into its settings only at
// quit, when a failed write has no window left to say it and a crash or a kill loses the whole session. This puts
// them there once a second while the program runs, as the holder would at quit; a value equal to the one there is
// no change. The settings (settingsfiles::SettingsFile) write a change a few seconds later, as they write every
// other, and note a failure, which the editor holds over the matrix. Message thread only; the state is taken as a
// host takes it (getStateInformation), never from the audio thread.
class StandaloneStateSaver final : private juce::Timer
{
public:
    static constexpr int intervalMs = 1000;

    explicit StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave);
    ~StandaloneStateSaver() override;

    // What the timer does: the holder's values as it would save them at quit, into its settings.
    void putIntoSettings();

private:
    void timerCallback() override;

    juce::StandalonePluginHolder& holder;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateSaver)
};
