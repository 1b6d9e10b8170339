/*
 * Times one processBlock call of the processor, prepared at 48 kHz, on a cleared 16-channel buffer
 * at block sizes of 128 and 512 samples.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

// The cost of one device block of the capture engine with all sixteen inputs.
static void captureBlockAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    VelmoraautosamplerAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (16, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Items are samples, so the reported rate is samples per second and the two block sizes
    // compare directly.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (captureBlockAt48k)->Arg (128)->Arg (512);

BENCHMARK_MAIN();
