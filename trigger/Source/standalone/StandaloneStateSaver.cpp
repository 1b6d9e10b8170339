#include "standalone/StandaloneStateSaver.h"

#include "SettingsFiles.h"

namespace
{
    constexpr int maxGestureParameters = 64;

    statechanges::Counts countsOf (juce::AudioProcessor* processor)
    {
        if (auto* record = dynamic_cast<const statechanges::Record*> (processor))
            return record->getStateChangeCounts();

        return {};
    }

    juce::String hashOf (const juce::String& state) { return juce::String::toHexString ((juce::int64) state.hashCode64()); }

    struct Word
    {
        const char* word;
        bool StandaloneStateSaver::Edits::* flag;
        const char* phrase;
    };

    const Word words[] {
        { "kit", &StandaloneStateSaver::Edits::kit, "the kit" },
        { "knobs", &StandaloneStateSaver::Edits::knobs, "the knobs" },
        { "name", &StandaloneStateSaver::Edits::name, "the instance's name" },
        { "links", &StandaloneStateSaver::Edits::links, "the links" },
    };
}

juce::String StandaloneStateSaver::Edits::describe() const
{
    juce::StringArray phrases;

    for (const auto& w : words)
        if (this->*w.flag)
            phrases.add (w.phrase);

    if (phrases.size() < 2)
        return phrases.joinIntoString ({});

    const auto last = phrases[phrases.size() - 1];
    phrases.remove (phrases.size() - 1);
    return phrases.joinIntoString (", ") + " and " + last;
}

StandaloneStateSaver::StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave)
    : holder (holderToSave)
{
    // The note goes with the state it describes: a conflict on one holds both.
    if (auto* file = dynamic_cast<settingsfiles::SettingsFile*> (holder.settings.get()))
        file->keysSavedTogether.push_back ({ "filterState", editsKey });

    takeUntouchedState();
    startTimer (intervalMs);
}

StandaloneStateSaver::~StandaloneStateSaver()
{
    stopTimer();

    // The holder outlives this; its processor now is the one listened to, or one that never had this listener.
    if (auto* processor = holder.processor.get())
        processor->removeListener (this);
}

void StandaloneStateSaver::timerCallback()
{
    // The holder's own call, so the file keeps what its next start reads ("audioSetup", "shouldMuteInput").
    holder.saveAudioDeviceState();

    const auto before = edits;
    takeEdits();

    if (changeTold.exchange (false) || edits != before)
        putPluginState();
}

void StandaloneStateSaver::putIntoSettings()
{
    holder.saveAudioDeviceState();
    takeEdits();
    putPluginState();
}

void StandaloneStateSaver::takeUntouchedState()
{
    if (auto* processor = holder.processor.get())
        processor->addListener (this);

    countsSeen = countsOf (holder.processor.get());
    untouchedWasSaved = holder.settings != nullptr && holder.settings->containsKey ("filterState");
    knobMoved = false;
    edits = {};
}

void StandaloneStateSaver::takeEdits()
{
    auto* processor = holder.processor.get();
    auto* settings = holder.settings.get();

    // A processor made by "Reset to default state" may lie where the old one lay: listened to again at every look
    // (adding a listener twice adds it once).
    if (processor != nullptr)
        processor->addListener (this);

    const auto counts = countsOf (processor);

    // "Reset to default state" removes the saved state together with the processor it replaces, and the new one
    // counts from nothing: the user asked for the defaults. A load ("Load a saved state...") replaces everything.
    const auto stateRemoved = (edits.any() || untouchedWasSaved) && settings != nullptr && ! settings->containsKey ("filterState");
    auto countsRestarted = counts.restores < countsSeen.restores;

    for (size_t kind = 0; kind < counts.edits.size(); ++kind)
        countsRestarted = countsRestarted || counts.edits[kind] < countsSeen.edits[kind];

    if (stateRemoved || countsRestarted || counts.restores != countsSeen.restores)
    {
        edits = Edits::all();
    }
    else
    {
        using statechanges::Kind;
        const auto changed = [&] (Kind kind) { return counts.edits[(size_t) kind] != countsSeen.edits[(size_t) kind]; };
        edits.kit = edits.kit || changed (Kind::kit);
        edits.name = edits.name || changed (Kind::name);
        edits.links = edits.links || changed (Kind::links);
    }

    edits.knobs = edits.knobs || knobMoved.load();
    countsSeen = counts;
}

juce::String StandaloneStateSaver::takeState() const
{
    juce::MemoryBlock data;

    if (auto* processor = holder.processor.get())
        processor->getStateInformation (data);

    return data.toBase64Encoding();
}

void StandaloneStateSaver::putPluginState()
{
    auto* settings = holder.settings.get();

    if (holder.processor == nullptr || settings == nullptr || ! edits.any())
        return;

    // As the holder saves it (savePluginState), with the note of what the user changed.
    const auto state = takeState();
    settings->setValue ("filterState", state);
    settings->setValue (editsKey, formatNote (edits, state));
}

void StandaloneStateSaver::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    // Inside its gesture a change is the user's (a knob, a button, a drag in the editor); a restored state's is not.
    if (index >= 0 && index < maxGestureParameters && (gesturesOpen.load() & (std::uint64_t (1) << index)) != 0)
        knobMoved = true;

    changeTold = true;
}

void StandaloneStateSaver::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < maxGestureParameters)
        gesturesOpen.fetch_or (std::uint64_t (1) << index);
}

void StandaloneStateSaver::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < maxGestureParameters)
        gesturesOpen.fetch_and (~(std::uint64_t (1) << index));
}

juce::String StandaloneStateSaver::formatNote (const Edits& edits, const juce::String& state)
{
    juce::StringArray said;

    for (const auto& w : words)
        if (edits.*w.flag)
            said.add (w.word);

    return said.joinIntoString (",") + "@" + hashOf (state);
}

std::optional<StandaloneStateSaver::Edits> StandaloneStateSaver::readNote (const juce::String& note, const juce::String& state)
{
    const auto at = note.lastIndexOfChar ('@');

    if (at < 0 || note.substring (at + 1).initialSectionContainingOnly ("0123456789abcdefABCDEF") != hashOf (state))
        return std::nullopt;

    Edits edits;

    for (const auto& word : juce::StringArray::fromTokens (note.substring (0, at), ",", {}))
        for (const auto& w : words)
            if (word.trim() == w.word)
                edits.*w.flag = true;

    return edits;
}

juce::String StandaloneStateSaver::describeConflict (const Edits& here, const juce::String& otherNote, const juce::String& otherState)
{
    juce::String text ("Another Vastrin window has saved its kit, knobs and names since this window read them");

    if (const auto there = readNote (otherNote, otherState); there.has_value() && there->any())
        text << "; it changed " << there->describe();

    text << ".\nThis window changed " << (here.any() ? here.describe() : juce::String ("nothing")) << ".\n\n"
         << "Replace them with this window's? Or keep the other window's and load them here?";
    return text;
}
