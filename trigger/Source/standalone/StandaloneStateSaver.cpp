#include "standalone/StandaloneStateSaver.h"

StandaloneStateSaver::StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave)
    : holder (holderToSave)
{
    startTimer (intervalMs);
}

StandaloneStateSaver::~StandaloneStateSaver()
{
    stopTimer();
}

void StandaloneStateSaver::putIntoSettings()
{
    // The holder's own calls, so the file keeps the format its next start reads ("filterState", "audioSetup",
    // "shouldMuteInput"). Its processor is asked each time: "Reset to default state" makes a new one.
    holder.savePluginState();
    holder.saveAudioDeviceState();
}

void StandaloneStateSaver::timerCallback()
{
    putIntoSettings();
}
