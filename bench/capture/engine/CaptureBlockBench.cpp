/*
 * Times the capture engine's block callback at 48 kHz with a 16-in, 2-out layout, at 128 and 512
 * samples per block. One benchmark feeds silence to the idle engine; the other routes every slot
 * in stereo, stores a learned -70 dB floor per slot, arms capture and feeds fresh quiet noise each
 * block.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

namespace
{
    void prepareWithSixteenInputs (VelmoraautosamplerAudioProcessor& processor, int blockSize)
    {
        // The bus layout is set first so that prepareToPlay sees sixteen inputs and two outputs.
        processor.setPlayConfigDetails (16, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    void fillWithQuietNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() - 0.5f) * 0.002f);
    }
}

// The cost of one device block of the capture engine with all sixteen inputs, listening.
static void captureBlockAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    VelmoraautosamplerAudioProcessor processor;
    prepareWithSixteenInputs (processor, blockSize);

    juce::AudioBuffer<float> buffer (16, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Armed with all five slots routed in stereo (the widest frame): frame assembly, detection gate and pre-roll.
static void armedWideFrameAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    VelmoraautosamplerAudioProcessor processor;
    prepareWithSixteenInputs (processor, blockSize);

    for (int slot = 0; slot < VelmoraautosamplerAudioProcessor::numCaptureSlots; ++slot)
    {
        // Each slot starts at input slot * 2, so the five stereo slots start at inputs 0, 2, 4, 6
        // and 8.
        processor.setCaptureSlotInput (slot, slot * 2, true);
        processor.slotNoiseFloorDb[(size_t) slot].store (-70.0f);
        processor.slotNoiseFloorLearned[(size_t) slot].store (true);
    }

    processor.captureArmed.store (true);

    juce::AudioBuffer<float> buffer (16, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (auto _ : state)
    {
        // The refill is kept out of the timing, and fresh noise each block keeps the input from
        // being whatever processBlock left in the buffer.
        state.PauseTiming();
        fillWithQuietNoise (buffer, random);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (captureBlockAt48k)->Arg (128)->Arg (512);
BENCHMARK (armedWideFrameAt48k)->Arg (128)->Arg (512);

BENCHMARK_MAIN();
