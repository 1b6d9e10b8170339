/*
 * Times one processBlock call of the whole engine at 48 kHz on stereo noise, for blocks of 64, 512
 * and 4096 samples, with nothing loaded and an empty MIDI buffer.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

// The cost of one block of the whole engine at a typical host setting.
static void processBlockAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (auto _ : state)
    {
        // The input is refilled with noise in [0, 0.1) inside the timed loop, so the reported time
        // includes this fill.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 0.1f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (processBlockAt48k)->Arg (64)->Arg (512)->Arg (4096);

BENCHMARK_MAIN();
