/*
 * Counts the user's edits by kind and tells the host that non-parameter state changed;
 * getStateChangeCounts copies each counter and the restore count into one snapshot.
 */
#include "PluginProcessor.h"

void NewProjectAudioProcessor::stateChanged (statechanges::Kind kind)
{
    // A restore's own changes are neither counted nor reported to the host.
    if (stateRestoreInProgress.load())
        return;

    if (kind != statechanges::Kind::view)
        ++userEditCounts[(size_t) kind];

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

statechanges::Counts NewProjectAudioProcessor::getStateChangeCounts() const noexcept
{
    statechanges::Counts counts;

    for (size_t kind = 0; kind < userEditCounts.size(); ++kind)
        counts.edits[kind] = userEditCounts[kind].load();

    counts.restores = restoreCount.load();
    return counts;
}
