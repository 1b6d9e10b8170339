/*
 * Measures what one call of the whole processor's processBlock costs at 48 kHz, for several host
 * block sizes, using Google Benchmark. The first benchmark feeds fresh low-level noise into each
 * block. The other two use runBlocks, which slices a two-second generated drum loop into the same
 * reused buffer and can run a per-block hook first. The slicing and the hook run with timing
 * paused, so only processBlock is measured. Each benchmark initialises JUCE and calls
 * prepareToPlay before the first block, then reports samples per channel as items.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

#include <cmath>
#include <functional>

// The cost of one block of the whole engine at a typical host setting.
static void processBlockAt48k (benchmark::State& state)
{
    // Declared before the processor, so JUCE stays initialised for the processor's whole life:
    // locals are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives every run the same noise sequence.
    juce::Random random (1);

    for (auto _ : state)
    {
        // The buffer is refilled each iteration because processBlock works on it in place. The
        // refill is inside the timed region. nextFloat lies in [0, 1), so the input lies in [0,
        // 0.1).
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 0.1f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // One item is one sample per channel, so real time is 48000 items per second.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

BENCHMARK (processBlockAt48k)->Arg (64)->Arg (512)->Arg (4096);

namespace
{
    void setParameter (NewProjectAudioProcessor& processor, const char* id, float plainValue)
    {
        // setValueNotifyingHost takes a normalised value, so the plain value is first mapped
        // through the parameter's own range.
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Drum-like input: a decaying burst every 250 ms over quiet noise, so stages that react to hits run too.
    juce::AudioBuffer<float> drumLoop (int channels, int length, double sampleRate)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (7);
        // With 48 kHz this is 12000 samples between bursts.
        const auto spacing = (int) (0.25 * sampleRate);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const auto age = i % spacing;
                // The decay constant is 0.03 × 48000 = 1440 samples. At age 1440 the envelope is
                // 0.8 × e⁻¹ ≈ 0.29.
                const auto envelope = 0.8f * std::exp (-(float) age / (float) (0.03 * sampleRate));
                // Bipolar noise in [-1, 1) is scaled by the envelope. The 0.001 floor keeps quiet
                // noise between the bursts.
                audio.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * (envelope + 0.001f));
            }
        return audio;
    }

    void runBlocks (benchmark::State& state, NewProjectAudioProcessor& processor, int blockSize,
                    const std::function<void (int)>& beforeBlock)
    {
        // This is 96000 samples, eight bursts per channel. It is built once, before the timed
        // loop.
        const auto loop = drumLoop (2, 48000 * 2, 48000.0);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        int block = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            // The loop wraps when the next block would run past the end. For 4096: 23 blocks reach
            // 94208, the next would end at 98304 > 96000, so the last 1792 samples are never
            // played.
            if (position + blockSize > loop.getNumSamples())
                position = 0;
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, loop, channel, position, blockSize);
            // An empty std::function skips the hook.
            if (beforeBlock)
                beforeBlock (block);
            state.ResumeTiming();

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            position += blockSize;
            ++block;
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

// Live Mode: the shortest look-ahead a host block allows.
static void processBlockLiveModeAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    NewProjectAudioProcessor processor;
    // Live mode is set before prepareToPlay, so the preparation already runs with it on.
    setParameter (processor, VastrinParameters::liveMode, 1.0f);
    processor.prepareToPlay (48000.0, blockSize);
    runBlocks (state, processor, blockSize, {});
}

BENCHMARK (processBlockLiveModeAt48k)->Arg (64)->Arg (512);

// Automation sweeping both input filter cut-offs: every block rewrites the coefficients of four filter pairs.
static void processBlockWithMovingInputFiltersAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    // The hook runs while timing is paused. Setting the parameters is not timed; what processBlock
    // does with the new values is.
    runBlocks (state, processor, blockSize, [&] (int block) {
        // The phase ramps from 0 to 63/64 over 64 blocks, then jumps back. The high-pass goes from
        // 40 to 433.75 Hz and the low-pass from 19000 down to 7187.5 Hz.
        const auto phase = (float) (block % 64) / 64.0f;
        setParameter (processor, VastrinParameters::inputHPF, 40.0f + 400.0f * phase);
        setParameter (processor, VastrinParameters::inputLPF, 19000.0f - 12000.0f * phase);
    });
}

BENCHMARK (processBlockWithMovingInputFiltersAt48k)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
