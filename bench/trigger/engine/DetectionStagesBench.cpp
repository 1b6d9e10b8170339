/*
 * Times two slices of the detection path on the dense pattern: the detection filters one stereo
 * sample per iteration, and the detector's per-sample services one 64-sample block per iteration.
 * Both read the pattern in a cycle, wrapping at its 96000-frame end. Both report realTimeFraction
 * from the number of samples processed, not from the iteration count.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "DenseDrumKit.h"
#include "engine/DetectionFilters.h"
#include "PluginProcessor.h"

// The detection front's stages alone over the dense drum pattern at 48 kHz: the inline filters, and the
// detector's per-sample services (suppressor, side-chain gate, filters, signals) without tracker, voices or mix.
namespace
{
    constexpr double rate = 48000.0;

    // Takes a sample count because the two benchmarks process 1 and 64 samples per iteration.
    void reportRealTimeFraction (benchmark::State& state, std::int64_t samples)
    {
        const auto audioSeconds = (double) samples / rate;
        state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed (samples);
    }
}

static void detectionFiltersStereoAt48k (benchmark::State& state)
{
    using Factory = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto pattern = densekit::densePattern (rate);
    const auto length = pattern.getNumSamples();

    DetectionFilters filters;
    // High-pass (true) or low-pass (false) cutoffs in Hz, one per filter pair. The loop reads
    // numInputFilterPairs entries from this array.
    const std::pair<bool, float> pairs[] { { true, 58.0f }, { false, 20000.0f }, { true, 28.0f }, { true, 58.0f },
                                           { false, 20000.0f }, { false, 180.0f }, { true, 140.0f },
                                           { false, 2200.0f }, { true, 1800.0f } };
    for (int pair = 0; pair < DetectionFilters::numInputFilterPairs; ++pair)
        filters.setCoefficients (pair, pairs[pair].first ? Factory::makeHighPass (rate, pairs[pair].second)
                                                         : Factory::makeLowPass (rate, pairs[pair].second));

    // Flushes denormals to zero while filter states decay over the quiet floor, keeping denormal
    // arithmetic out of the timing.
    const juce::ScopedNoDenormals noDenormals;
    int position = 0;
    for (auto _ : state)
    {
        // One stereo frame per iteration, passed with a gain of 1.0.
        const float x[2] { pattern.getSample (0, position), pattern.getSample (1, position) };
        benchmark::DoNotOptimize (filters.processDetectionPath (x, 2, 1.0f));
        if (++position == length)
            position = 0;
    }
    reportRealTimeFraction (state, state.iterations());
}
BENCHMARK (detectionFiltersStereoAt48k);

static void onsetDetectorServicesAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int blockSize = 64;
    const auto pattern = densekit::densePattern (rate);
    const auto length = pattern.getNumSamples();

    NewProjectAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    // One silent block goes through processBlock before the services are called on their own.
    juce::AudioBuffer<float> warmUp (2, blockSize);
    warmUp.clear();
    juce::MidiBuffer midi;
    processor.processBlock (warmUp, midi);

    // Block values are set by hand, with size, channel count and parameters, because beginBlock is
    // never called here.
    NewProjectAudioProcessor::BlockValues block;
    block.numSamples = blockSize;
    block.numMainChannels = 2;
    processor.readBlockParameters (block);

    const juce::ScopedNoDenormals noDenormals;
    int position = 0;
    for (auto _ : state)
    {
        processor.prepareDetectorBlock (block);
        for (int i = 0; i < blockSize; ++i)
        {
            NewProjectAudioProcessor::SampleFrame frame;
            frame.index = i;
            // The frame's input comes straight from the pattern, skipping the input stage. Peak is
            // the larger absolute value of the two channels.
            for (int channel = 0; channel < 2; ++channel)
            {
                frame.input[channel] = pattern.getSample (channel, position);
                frame.peak = std::max (frame.peak, std::abs (frame.input[channel]));
            }

            processor.runSustainSuppressor (block, frame);
            processor.runSidechainGate (block, frame);
            processor.runDetectionFilters (block, frame);
            processor.computeDetectorSignals (block, frame);
            // Clocks advance once per sample, as processing does after the detector signals.
            processor.advanceSampleClocks();
            if (++position == length)
                position = 0;
        }
        // The trigger signal is kept observable so the services' work is not removed.
        benchmark::DoNotOptimize (processor.onsetDetector.triggerSignal);
    }
    reportRealTimeFraction (state, state.iterations() * blockSize);
}
BENCHMARK (onsetDetectorServicesAt48k);
