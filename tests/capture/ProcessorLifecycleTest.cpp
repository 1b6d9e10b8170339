/*
 * Checks that the capture processor, prepared at 48 kHz with 128-sample blocks, writes silence to
 * every output channel even when every input sample is 0.5, so device input is never heard.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST (CaptureProcessorLifecycle, NeverPassesTheDeviceInputThrough)
{
    VelmoraautosamplerAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pendrel");

    processor.prepareToPlay (48000.0, 128);
    // At least two channels, so stereo outputs are present even when the processor reports fewer
    // inputs.
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), 2), 128);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < processor.getTotalNumOutputChannels(); ++channel)
        EXPECT_EQ (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.0f) << channel;
}
