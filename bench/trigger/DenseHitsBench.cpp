#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

#include <cmath>
#include <memory>

// The whole engine under a dense drum pattern: a hit every 50 ms, four slots of 12 x 5 half-second samples,
// every hit starting a voice in each slot, so the 32-voice pool stays full and keeps stealing.
namespace
{
    using Processor = NewProjectAudioProcessor;

    constexpr double sampleRate = 48000.0;
    constexpr int hitSpacing = 2400;  // 50 ms
    constexpr int sampleFrames = 24000; // 0.5 s

    // A decaying noise burst; quieter columns are softer hits.
    std::shared_ptr<const Processor::SampleLayer> makeSample (float peakLevel, juce::Random& random)
    {
        auto layer = std::make_shared<Processor::SampleLayer>();
        layer->audio.setSize (2, sampleFrames);
        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int i = 0; i < sampleFrames; ++i)
        {
            const auto envelope = peakLevel * std::exp (-(float) i / (0.08f * (float) sampleRate));
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto value = (random.nextFloat() * 2.0f - 1.0f) * envelope;
                layer->audio.setSample (channel, i, value);
                peak = std::max (peak, std::abs (value));
                sumSquares += (double) value * value;
            }
        }
        layer->sampleRate = sampleRate;
        layer->peak = peak;
        layer->rms = (float) std::sqrt (sumSquares / (2.0 * sampleFrames));
        layer->channels = 2;
        layer->lengthSamples = sampleFrames;
        layer->lengthSeconds = sampleFrames / sampleRate;
        return layer;
    }

    void loadFourFullSlots (Processor& processor)
    {
        juce::Random random (11);
        for (int slot = 0; slot < Processor::matrixSlotCount; ++slot)
        {
            Processor::MatrixState state;
            for (int column = 0; column < Processor::matrixVelocityColumns; ++column)
                for (int row = 0; row < Processor::matrixRoundRobinRows; ++row)
                {
                    const auto layer = makeSample (0.1f + 0.075f * (float) column, random);
                    auto& cell = state.at (column, row);
                    cell.file = juce::File ("/bench/slot" + juce::String (slot) + "_v" + juce::String (column + 1)
                                            + "_rr" + juce::String (row + 1) + ".wav");
                    cell.occupied = true;
                    cell.source = Processor::MatrixMappingSource::manual;
                    cell.peak = layer->peak;
                    cell.rms = layer->rms;
                    cell.sampleRate = layer->sampleRate;
                    cell.channels = layer->channels;
                    cell.lengthSamples = layer->lengthSamples;
                    cell.lengthSeconds = layer->lengthSeconds;
                    cell.layer = layer;
                }
            processor.commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
        }
    }

    // Drum hits of changing strength every 50 ms over a quiet floor, two seconds long.
    juce::AudioBuffer<float> densePattern()
    {
        const auto length = (int) (2.0 * sampleRate);
        juce::AudioBuffer<float> audio (2, length);
        juce::Random random (3);
        for (int i = 0; i < length; ++i)
        {
            const auto hit = i / hitSpacing;
            const auto age = i % hitSpacing;
            const auto strength = 0.25f + 0.7f * (float) ((hit * 7) % 10) / 9.0f;
            const auto envelope = strength * std::exp (-(float) age / (0.006f * (float) sampleRate)) + 0.0005f;
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * envelope);
        }
        return audio;
    }

    int activeVoices (const Processor& processor)
    {
        int count = 0;
        for (const auto& voice : processor.voices)
            count += voice.active ? 1 : 0;
        return count;
    }
}

static void runDensePattern (benchmark::State& state, bool withSlots)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    auto processor = std::make_unique<Processor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    if (withSlots)
        loadFourFullSlots (*processor);

    const auto pattern = densePattern();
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
    const auto startCounter = processor->voiceStartCounter;

    // The input copy stays inside the timing (a few hundred bytes per block): pausing the timer per block
    // would cost more than it hides.
    for (auto _ : state)
    {
        nextBlock();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));

        voiceSum += activeVoices (*processor);
        ++blocks;
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    // Processing time per second of audio: below 0.005 is under 1/200 of real time on one core.
    state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["activeVoices"] = blocks > 0 ? (double) voiceSum / (double) blocks : 0.0;
    state.counters["voiceStartsPerSecond"] = audioSeconds > 0.0 ? (double) (processor->voiceStartCounter - startCounter) / audioSeconds : 0.0;
    state.SetItemsProcessed (state.iterations() * blockSize);
}

static void denseHitsFourFullSlotsAt48k (benchmark::State& state) { runDensePattern (state, true); }
BENCHMARK (denseHitsFourFullSlotsAt48k)->Arg (64)->Arg (512);

// The same input with nothing loaded: detection and scheduling alone, the reference for what the voices add.
static void denseHitsNoSamplesAt48k (benchmark::State& state) { runDensePattern (state, false); }
BENCHMARK (denseHitsNoSamplesAt48k)->Arg (64)->Arg (512);
