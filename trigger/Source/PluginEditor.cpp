#include "PluginEditor.h"
#include "PluginProcessor.h"

NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    // The first editor to open starts the meters from silence.
    if (processor.openEditorCount.fetch_add (1) == 0)
    {
        processor.inputMeterPeak.store (0.0f);
        processor.outputMeterPeak.store (0.0f);
    }

    uiScalePresetIndex = juce::jlimit (0, 2, NewProjectAudioProcessor::getSharedUiScalePresetIndex().load());
    const auto scale = scaleForPresetIndex (uiScalePresetIndex);
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));

    startTimer (16);
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor()
{
    stopTimer();

    // Never below zero, whatever order hosts destroy editors in.
    if (processor.openEditorCount.fetch_sub (1) <= 1)
        processor.openEditorCount.store (0);
}

float NewProjectAudioProcessorEditor::scaleForPresetIndex (int index)
{
    static constexpr float scales[] { 1.0f, 1.5f, 2.0f };
    return scales[juce::jlimit (0, 2, index)];
}

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181c));
}

void NewProjectAudioProcessorEditor::timerCallback() {}
