#include "standalone/StandaloneStateSaver.h"

StandaloneStateSaver::StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave)
    : holder (holderToSave)
{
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

    // "Reset to default state" removes the saved state together with the processor it replaces.
    auto* settings = holder.settings.get();
    const auto processorReplaced = settings != nullptr && ! settings->containsKey ("filterState");

    if (changeTold.exchange (false) || processorReplaced || ++ticksSinceWholeLook >= ticksBetweenWholeLooks)
        putPluginState();
}

void StandaloneStateSaver::putIntoSettings()
{
    holder.saveAudioDeviceState();
    putPluginState();
}

void StandaloneStateSaver::putPluginState()
{
    ticksSinceWholeLook = 0;

    // A processor made by "Reset to default state" may lie where the old one lay: listened to again whenever the
    // state is taken (adding a listener twice adds it once).
    if (auto* processor = holder.processor.get())
        processor->addListener (this);

    holder.savePluginState();
}
