#pragma once

#include "PluginProcessor.h"

// The dense drum case the engine benchmarks share: four slots full of samples and a drum pattern that keeps
// the 32-voice pool busy.
namespace densekit
{
    // A hit every 50 ms, of changing strength, over a quiet floor: two seconds of stereo at `sampleRate`.
    juce::AudioBuffer<float> densePattern (double sampleRate);

    // Fills every cell of the four slots with a half-second stereo decaying noise burst at `sampleRate`, louder
    // by column, so every hit starts a voice in each slot and the pool stays full and keeps stealing. With a
    // `folder`, each sample is also written there as a 32-bit float WAV file and its cell names that file (a
    // state saved afterwards restores the same slots elsewhere).
    void loadFourFullSlots (NewProjectAudioProcessor& processor, double sampleRate, const juce::File& folder = {});

    int activeVoices (const NewProjectAudioProcessor& processor);
}
