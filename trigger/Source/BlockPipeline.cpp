#include "PluginProcessor.h"

void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
}

void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Until the engine stages are in place the dry input passes through unchanged.
    const auto inputChannels = getTotalNumInputChannels();
    for (auto channel = inputChannels; channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
