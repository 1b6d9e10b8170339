#include <benchmark/benchmark.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "AudioFixtures.h"
#include "DenseDrumKit.h"
#include "SettingsFiles.h"
#include "standalone/StandaloneStateSaver.h"

#include <functional>

// What the standalone's message thread spends once a second to keep its settings current, with four slots full of
// samples named by their files and nothing changed (the common tick: nothing is written). The whole state taken
// and compared costs milliseconds, so the tick takes it only after the processor told of a change, and every few
// ticks regardless.
namespace
{
    void withAFullKit (benchmark::State& state, const std::function<void (StandaloneStateSaver&)>& step)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const fixtures::ScopedTempHome home;
        const fixtures::TempFolder samples;

        settingsfiles::SettingsFile settings (settingsfiles::standaloneOptions ("Vastrin"));
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        juce::StandalonePluginHolder holder (&settings, false);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        densekit::loadFourFullSlots (*dynamic_cast<NewProjectAudioProcessor*> (holder.processor.get()), 48000.0, samples.get());

        StandaloneStateSaver saver (holder);
        saver.putIntoSettings();
        settings.saveIfChanged();

        for (auto _ : state)
            step (saver);

        if (settings.needsToBeSaved())
            state.SkipWithError ("an unchanged state was taken for a change");

        state.SetLabel (juce::String (settings.getValue ("filterState").length() >> 10).toStdString() + " kB of state in base64");
    }
}

// The tick as the timer runs it: on average over the ticks between two looks at the whole state.
static void standaloneSaverTickOfAFullKit (benchmark::State& state)
{
    withAFullKit (state, [] (StandaloneStateSaver& saver) { saver.timerCallback(); });
}
BENCHMARK (standaloneSaverTickOfAFullKit)->Unit (benchmark::kMillisecond);

// One look at the whole state (after a change the processor told of, and every few ticks).
static void standaloneSaverWholeLookOfAFullKit (benchmark::State& state)
{
    withAFullKit (state, [] (StandaloneStateSaver& saver) { saver.putIntoSettings(); });
}
BENCHMARK (standaloneSaverWholeLookOfAFullKit)->Unit (benchmark::kMillisecond);
