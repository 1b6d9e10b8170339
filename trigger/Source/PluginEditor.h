#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class NewProjectAudioProcessor;

// The editor the engine relies on: it keeps the processor's open-editor count and the meter peaks.
// Controls, the matrix view and the browser are built on top of it.
class NewProjectAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::Timer
{
public:
    static constexpr int designWidth = 700;
    static constexpr int designHeight = 400;

    explicit NewProjectAudioProcessorEditor (NewProjectAudioProcessor&);
    ~NewProjectAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    static float scaleForPresetIndex (int index);

private:
    void timerCallback() override;

    NewProjectAudioProcessor& processor;
    int uiScalePresetIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessorEditor)
};
