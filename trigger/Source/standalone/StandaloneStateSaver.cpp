#include "standalone/StandaloneStateSaver.h"

StandaloneStateSaver::StandaloneStateSaver (juce::StandalonePluginHolder& holderToSave)
    : holder (holderToSave)
{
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

    // "Reset to default state" removes the saved state together with the processor it replaces (an untouched
    // window on a first use holds none: the next look at the whole state finds the new processor's).
    auto* settings = holder.settings.get();
    const auto processorReplaced = (touched || untouchedWasSaved) && settings != nullptr && ! settings->containsKey ("filterState");

    if (changeTold.exchange (false) || processorReplaced || ++ticksSinceWholeLook >= ticksBetweenWholeLooks)
        putPluginState();
}

void StandaloneStateSaver::putIntoSettings()
{
    holder.saveAudioDeviceState();
    putPluginState();
}

void StandaloneStateSaver::takeUntouchedState()
{
    untouchedState = takeState();
    untouchedWasSaved = holder.settings != nullptr && holder.settings->containsKey ("filterState");
    touched = false;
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
    ticksSinceWholeLook = 0;

    auto* processor = holder.processor.get();
    auto* settings = holder.settings.get();

    if (processor == nullptr || settings == nullptr)
        return;

    // A processor made by "Reset to default state" may lie where the old one lay: listened to again whenever the
    // state is taken (adding a listener twice adds it once).
    processor->addListener (this);

    // As the holder saves it (savePluginState), once the window has changed it.
    const auto state = takeState();
    touched = touched || state != untouchedState;

    if (touched)
        settings->setValue ("filterState", state);
}
