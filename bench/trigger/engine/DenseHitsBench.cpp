#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "DenseDrumKit.h"

#include <cmath>
#include <memory>

// The whole engine under a dense drum pattern: a hit every 50 ms, four slots of 12 x 5 half-second samples,
// every hit starting a voice in each slot, so the 32-voice pool stays full and keeps stealing.
namespace
{
    using Processor = NewProjectAudioProcessor;
}

static void runDensePattern (benchmark::State& state, double sampleRate, bool withSlots)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    auto processor = std::make_unique<Processor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    if (withSlots)
        densekit::loadFourFullSlots (*processor, sampleRate);

    const auto pattern = densekit::densePattern (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    auto nextBlock = [&] {
        if (position + blockSize > pattern.getNumSamples())
            position = 0;
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, pattern, channel, position, blockSize);
        position += blockSize;
    };

    // One second first, so the pool is full when timing starts.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
    {
        nextBlock();
        processor->processBlock (buffer, midi);
    }

    std::int64_t voiceSum = 0;
    std::int64_t blocks = 0;
    const auto startCounter = processor->voicePool.startCounter;

    // The input copy stays inside the timing (a few hundred bytes per block): pausing the timer per block
    // would cost more than it hides.
    for (auto _ : state)
    {
        nextBlock();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        voiceSum += densekit::activeVoices (*processor);
        ++blocks;
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    // Processing time per second of audio: below 0.005 is under 1/200 of real time on one core.
    state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["activeVoices"] = blocks > 0 ? (double) voiceSum / (double) blocks : 0.0;
    const auto starts = (double) (processor->voicePool.startCounter - startCounter);
    state.counters["voiceStartsPerSecond"] = audioSeconds > 0.0 ? starts / audioSeconds : 0.0;
    state.SetItemsProcessed (state.iterations() * blockSize);
}

static void denseHitsFourFullSlotsAt48k (benchmark::State& state) { runDensePattern (state, 48000.0, true); }
BENCHMARK (denseHitsFourFullSlotsAt48k)->Arg (64)->Arg (512)->Arg (32);

// The same input with nothing loaded: detection and scheduling alone, the reference for what the voices add.
static void denseHitsNoSamplesAt48k (benchmark::State& state) { runDensePattern (state, 48000.0, false); }
BENCHMARK (denseHitsNoSamplesAt48k)->Arg (64)->Arg (512)->Arg (32);

// At 96 kHz every stage runs twice as often per second of audio, the samples are twice as long.
static void denseHitsFourFullSlotsAt96k (benchmark::State& state) { runDensePattern (state, 96000.0, true); }
BENCHMARK (denseHitsFourFullSlotsAt96k)->Arg (32)->Arg (64)->Arg (512);

static void denseHitsNoSamplesAt96k (benchmark::State& state) { runDensePattern (state, 96000.0, false); }
BENCHMARK (denseHitsNoSamplesAt96k)->Arg (32)->Arg (64)->Arg (512);
