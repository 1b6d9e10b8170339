#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>

// JUCE's standalone holder puts the plug-in's state, the device setup and the input mute into its settings only at
// quit, when a failed write has no window left to say it and a crash or a kill loses the whole session. This puts
// them there while the program runs, as the holder would at quit; a value equal to the one there is no change. The
// settings (settingsfiles::SettingsFile) write a change a few seconds later, as they write every other, and note a
// failure, which the editor holds over the matrix.
//
// Once a second it looks at the device setup and the input mute, and at the plug-in's state after the processor
// told of a change as it tells a host (a parameter, the samples or the matrix). Taking the whole state costs
// milliseconds with a full kit and looks at every sample file, so it is not taken every second regardless; the
// changes the processor tells no host of (the instance's name, its link selection, the slot shown or muted, a
// slot's velocity range) are found by a look at the whole state every few seconds. Message thread only, except the
// processor's notices, which only raise a flag; the state is taken as a host takes it (getStateInformation), never
// on the audio thread.
//
// A window nobody has changed yet puts no state there: the state it gives as it opens differs from the one the file
// holds without anyone having done anything (a first start makes a name of its own, an earlier version's state comes
// out in this version's form), and another window sharing the file must not see that as a change of this one's.
// From the first state that differs from the one it gave as it opened, every state is put there.
class StandaloneStateSaver final : private juce::Timer,
                                   private juce::AudioProcessorListener
{
public:
    static constexpr int intervalMs = 1000;
    // Ticks between looks at the whole state when the processor told of nothing.
    static constexpr int ticksBetweenWholeLooks = 5;

    explicit StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave);
    ~StandaloneStateSaver() override;

    // One tick of its timer (public so a test drives it).
    void timerCallback() override;

    // Everything the holder would save at quit, into its settings now.
    void putIntoSettings();

    // The state the processor gives now is its untouched one again (the other window's state was just loaded).
    void takeUntouchedState();

    // Whether the plug-in's state has changed since the window opened or last took its untouched state.
    bool isTouched() const noexcept { return touched; }

private:
    void putPluginState();
    juce::String takeState() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { changeTold = true; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { changeTold = true; }

    juce::StandalonePluginHolder& holder;
    std::atomic<bool> changeTold { true };
    int ticksSinceWholeLook = 0;
    juce::String untouchedState;   // as the settings hold a state (base64)
    bool untouchedWasSaved = false;   // the settings held a state then
    bool touched = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateSaver)
};
