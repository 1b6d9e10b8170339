#include "PluginProcessor.h"

std::atomic<int>& NewProjectAudioProcessor::sharedUiScalePresetIndex()
{
    static std::atomic<int> index { 0 };
    return index;
}

void NewProjectAudioProcessor::loadUiSettings()
{
    // The newest instance's setting becomes the one every editor follows.
    sharedUiScalePresetIndex().store (juce::jlimit (0, 2, uiScalePresetIndex));
}
