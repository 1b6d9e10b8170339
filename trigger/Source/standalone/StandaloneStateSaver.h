#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "samples/StateChanges.h"

#include <atomic>
#include <cstdint>
#include <optional>

// JUCE's standalone holder puts the plug-in's state, the device setup and the input mute into its settings only at
// quit, when a failed write has no window left to say it and a crash or a kill loses the whole session. This puts
// them there while the program runs, as the holder would at quit; a value equal to the one there is no change. The
// settings (settingsfiles::SettingsFile) write a change a few seconds later, as they write every other, and note a
// failure, which the editor holds over the matrix.
//
// Once a second it looks at the device setup and the input mute, and puts the plug-in's state there after the
// processor told of a change as it tells a host (a parameter, or what else its state holds). Message thread only,
// except the processor's notices, which only raise flags; the state is taken as a host takes it
// (getStateInformation), never on the audio thread.
//
// Two windows on one home share the file, so a window puts its state there only once its user changed it: a knob
// moved (a parameter changed inside its gesture), the kit, the instance's name or its links edited (the processor's
// counts, statechanges::Record), a state loaded or the window reset. What the window works out itself is no change:
// a first start's own name, an earlier version's state in this version's form, a sample whose drive went away, the
// UI scale or the slot shown. Beside the state it notes what the user changed ("filterStateEdits"), so another
// window that would replace it can say so.
class StandaloneStateSaver final : private juce::Timer,
                                   private juce::AudioProcessorListener
{
public:
    static constexpr int intervalMs = 1000;
    // The settings' key of the note beside "filterState", saved together with it.
    static constexpr const char* editsKey = "filterStateEdits";

    // What the user changed since the window opened or last took its untouched state.
    struct Edits
    {
        bool kit = false, knobs = false, name = false, links = false;

        bool any() const noexcept { return kit || knobs || name || links; }
        static Edits all() noexcept { return { true, true, true, true }; }
        bool operator!= (const Edits& o) const noexcept { return kit != o.kit || knobs != o.knobs || name != o.name || links != o.links; }

        // As a sentence says them: "the kit and the knobs".
        juce::String describe() const;
    };

    explicit StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave);
    ~StandaloneStateSaver() override;

    // One tick of its timer (public so a test drives it).
    void timerCallback() override;

    // Everything the holder would save at quit, into its settings now.
    void putIntoSettings();

    // The state the processor gives now is its untouched one again (the other window's state was just loaded).
    void takeUntouchedState();

    bool isTouched() const noexcept { return edits.any(); }
    const Edits& getEdits() const noexcept { return edits; }

    // The note beside `state`: the edits, and a hash of the state they describe, so a note left beside a state that
    // another program (an earlier version) wrote later reads as unknown. "kit,knobs@1f2e..."; unknown words and
    // anything after the hash (a later version's) are skipped when read.
    static juce::String formatNote (const Edits&, const juce::String& state);
    // The edits a note holds, when it describes `state`; none otherwise.
    static std::optional<Edits> readNote (const juce::String& note, const juce::String& state);

    // The question asked before this window's state replaces the one another window saved (`otherState`, with
    // `otherNote` beside it): what each window changed.
    static juce::String describeConflict (const Edits& here, const juce::String& otherNote, const juce::String& otherState);

private:
    void takeEdits();
    void putPluginState();
    juce::String takeState() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { changeTold = true; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::StandalonePluginHolder& holder;
    std::atomic<bool> changeTold { false };
    std::atomic<std::uint64_t> gesturesOpen { 0 };   // bit i: parameter i is being moved by the user
    std::atomic<bool> knobMoved { false };
    statechanges::Counts countsSeen;   // the processor's counts as last taken
    Edits edits;
    bool untouchedWasSaved = false;   // the settings held a state then

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateSaver)
};
