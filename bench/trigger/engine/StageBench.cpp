/*
 * Times single engine stages without the rest of the processor and expresses each as a fraction of
 * real time. PatternBlocks steps through the dense pattern block by block and moves a gain target,
 * and runInputStage drives a StereoInputStage with it. recordDetector runs the full processor once
 * per process through its per-sample services. It keeps each sample's detector values and ring
 * writes, plus the block settings, filters and latency. The tracker benchmark replays that
 * recording into its own rings. The detector benchmark reuses its settings and filters on the live
 * pattern.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "DenseDrumKit.h"
#include "engine/DetectionFilters.h"
#include "engine/InputStage.h"
#include "engine/OnsetDetector.h"
#include "engine/OnsetTracker.h"
#include "TrackerHistoryRings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Engine stages alone, on the dense drum pattern at 48 kHz: the input stage (gain and look-ahead) over each
// block in its chunk form and sample by sample, the onset detector on the pattern, and the onset tracker on the
// detector's values of the pattern.
namespace
{
    using Processor = NewProjectAudioProcessor;
    constexpr double sampleRate = 48000.0;
    constexpr int studioLatency = 1162; // about 24 ms at 48 kHz

    void reportRealTimeFraction (benchmark::State& state, int blockSize)
    {
        // The elapsed audio time is blockSize samples per iteration, divided by the rate.
        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        // kIsRate divides the value by elapsed time, and kInvert turns it over, so the counter
        // reads as processing seconds per audio second. For example, 0.02 means 2% of real time.
        state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    // The pattern's blocks in turn, the gain target moving once a second (the smoothing runs, then settles).
    struct PatternBlocks
    {
        // The pattern is generated when PatternBlocks is constructed, outside any timed loop.
        juce::AudioBuffer<float> pattern = densekit::densePattern (sampleRate);
        int position = 0;
        int blocks = 0;

        // These point into pattern, so they are only valid while this object lives.
        const float* input[2] {};
        float target = 1.0f;

        void next (int blockSize)
        {
            // A tail shorter than one block is skipped and reading starts again at 0.
            if (position + blockSize > pattern.getNumSamples())
                position = 0;
            input[0] = pattern.getReadPointer (0, position);
            input[1] = pattern.getReadPointer (1, position);
            position += blockSize;
            // ++blocks × blockSize ÷ 48000 counts whole seconds elapsed: even seconds give 1.0,
            // odd seconds 1.4. With 512-sample blocks, block 94 reaches 48128 samples (1 s), so
            // the target becomes 1.4.
            target = (++blocks * blockSize / (int) sampleRate) % 2 == 0 ? 1.0f : 1.4f;
        }
    };

    // A stereo input stage at the rate, at rest.
    struct StereoInputStage : InputStage
    {
        StereoInputStage()
        {
            // The stage is prepared for the rate, its delay is set to two channels, and then it is
            // reset, so every benchmark starts from the same state.
            prepare (sampleRate);
            prepareDelay (2);
            reset();
        }
    };
}

namespace
{
    // A stereo input stage over the pattern's blocks; `runBlock` steps it over one block.
    template <typename RunBlock>
    void runInputStage (benchmark::State& state, RunBlock&& runBlock)
    {
        const auto blockSize = (int) state.range (0);
        // The pattern and the stage are built before the timed loop. Only next() and the block
        // itself are timed.
        PatternBlocks blocks;
        StereoInputStage stage;

        for (auto _ : state)
        {
            blocks.next (blockSize);
            runBlock (stage, blocks, blockSize);
        }

        reportRealTimeFraction (state, blockSize);
    }
}

static void inputStageChunksAt48k (benchmark::State& state)
{
    runInputStage (state, [] (StereoInputStage& stage, const PatternBlocks& blocks, int blockSize)
    {
        // The block is cut into chunks of at most maxChunkLength. The last chunk takes whatever is
        // left, blockSize − start.
        for (int start = 0; start < blockSize; start += InputStage::maxChunkLength)
        {
            const auto length = std::min (InputStage::maxChunkLength, blockSize - start);
            stage.processGain (blocks.input, 2, start, length, blocks.target);
            stage.exchangeChunk (2, length, studioLatency);
            // Even in chunk form, counts and clocks advance once per sample, with the same latency
            // as the exchange.
            for (int k = 0; k < length; ++k)
            {
                stage.advanceCounts (studioLatency);
                stage.advanceClocks (studioLatency);
            }
        }
        benchmark::DoNotOptimize (stage.chunk.dry[0].data());
    });
}
BENCHMARK (inputStageChunksAt48k)->Arg (64)->Arg (512);

static void inputStagePerSampleAt48k (benchmark::State& state)
{
    runInputStage (state, [] (StereoInputStage& stage, const PatternBlocks& blocks, int blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // This is the per-sample path over the same blocks, for comparison with the chunk
            // form.
            InputStage::GainedSample gained;
            stage.gainSample (blocks.input, 2, i, blocks.target, gained);
            float dry[2];
            stage.exchangeSample (gained.input, 2, dry);
            stage.advanceCounts (studioLatency);
            stage.advanceClocks (studioLatency);
            benchmark::DoNotOptimize (dry);
        }
    });
}
BENCHMARK (inputStagePerSampleAt48k)->Arg (64)->Arg (512);

//==============================================================================
namespace
{
    // The detector's values and history writes of every sample of the dense pattern, recorded once through
    // the processor's per-sample detection services, with the detector's block settings and filters.
    struct DetectorRecording
    {
        std::vector<OnsetTracker::DetectorSample> samples;
        std::vector<std::array<float, 5>> historyWrites; // peak, change, novelty, front score, front rise
        OnsetTracker::BlockSettings settings;
        OnsetDetector::BlockSettings detectorSettings;
        DetectionFilters filters;
        // The 1 holds only until recordDetector stores the processor's latency. That value sizes
        // every ring the benchmarks use.
        int latency = 1;
    };

    const DetectorRecording& recordDetector()
    {
        // A function-local static is initialised once per process on first use. Every benchmark
        // and repeat shares it, and it is called before any timed loop.
        static const auto recording = [] {
            juce::ScopedJuceInitialiser_GUI juce;
            constexpr int blockSize = 512;
            auto p = std::make_unique<Processor>();
            // The rate and buffer size are set on the processor before prepareToPlay.
            p->setRateAndBufferSizeDetails (sampleRate, blockSize);
            p->prepareToPlay (sampleRate, blockSize);

            const auto pattern = densekit::densePattern (sampleRate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            DetectorRecording r;

            // Only whole 512-sample blocks are recorded. A shorter tail is dropped, so the
            // recording's length is a multiple of 512.
            for (int position = 0; position + blockSize <= pattern.getNumSamples(); position += blockSize)
            {
                for (int channel = 0; channel < 2; ++channel)
                    buffer.copyFrom (channel, 0, pattern, channel, position, blockSize);

                Processor::BlockValues block;
                auto channels = p->beginBlock (buffer, block);
                for (int i = 0; i < block.numSamples; ++i)
                {
                    Processor::SampleFrame frame;
                    frame.index = i;
                    p->applyInputStage (block, frame, channels.input, i);
                    p->runSustainSuppressor (block, frame);
                    p->runSidechainGate (block, frame);
                    p->runDetectionFilters (block, frame);
                    p->exchangeLookaheadSamples (block, frame);
                    p->advanceLookaheadCounts();
                    // Each sample goes through these services in this order. The values below are
                    // read after computeDetectorSignals and before advanceSampleClocks moves the
                    // clocks on.
                    p->computeDetectorSignals (block, frame);

                    const auto& d = p->onsetDetector;
                    const auto& v = d.sample;
                    r.samples.push_back ({ { v.normalizedTimingNovelty, v.frontRise, v.frontRatio, d.frontSlowEnv, v.bandsOk },
                                           v.bandMask, d.triggerSignal, d.timingNovelty });
                    // Each ring is read at the input stage's write position, to capture what the
                    // detector wrote there for this sample.
                    const auto at = (size_t) p->inputStage.writePosition;
                    r.historyWrites.push_back ({ d.peakHistory[at], d.changeHistory[at], d.noveltyHistory[at],
                                                 d.frontScoreHistory[at], d.frontRiseHistory[at] });
                    p->advanceSampleClocks();
                }
                // These are overwritten every block, so the settings of the last block are kept.
                r.settings = p->trackerBlock;
                r.detectorSettings = p->onsetDetector.block;
                p->endBlock (block, channels);
            }

            // The latency is read after the run, once the processor has settled it.
            r.latency = p->latencySamples;
            r.filters = p->inputFilters;
            return r;
        }();
        return recording;
    }
}

// The tracker sample by sample over the recording, the detector's history writes replayed into its rings.
static void onsetTrackerAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto& recording = recordDetector();
    const auto length = (int) recording.samples.size();

    auto tracker = std::make_unique<OnsetTracker>();
    tracker->prepare (sampleRate);
    // The rings are one look-ahead long, the same length the recording used.
    TrackerHistoryRings detectorHistory (recording.latency);
    auto& rings = detectorHistory.rings;
    auto& history = detectorHistory.history;

    std::int64_t clock = 0;
    std::int64_t accepted = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, ++clock)
        {
            // The recording loops: once clock reaches its length, replay starts again at sample 0.
            const auto index = (size_t) (clock % length);
            // The five values written to the rings this sample are replayed before process reads
            // them.
            for (size_t ring = 0; ring < 5; ++ring)
                rings[ring][(size_t) history.writePosition] = recording.historyWrites[index][ring];
            // validCount grows by one per sample until it reaches the ring length, then stays
            // there.
            history.validCount = std::min (history.validCount + 1, recording.latency);

            tracker->advanceAcceptedHitAge (recording.settings.holdSamples);
            OnsetTracker::PlacedOnset placed;
            accepted += tracker->process (recording.settings, recording.samples[index], history, clock, -1, placed) ? 1 : 0;

            // The write position wraps at the latency, matching the ring length.
            if (++history.writePosition >= recording.latency)
                history.writePosition = 0;
        }
    }

    reportRealTimeFraction (state, blockSize);
    // Accepted hits are scaled to hits per second of audio. The max with 1 avoids dividing by zero
    // if no sample has run.
    state.counters["acceptedPerSecond"] = benchmark::Counter ((double) accepted * sampleRate / (double) std::max<std::int64_t> (1, clock));
}
BENCHMARK (onsetTrackerAt48k)->Arg (64)->Arg (512);

// The detector alone over the pattern's blocks, with the processor's block settings and filters as recorded
// (no side-chain), its rings a look-ahead long; every hit counts as after the first one.
static void onsetDetectorAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto& recording = recordDetector();

    PatternBlocks blocks;
    auto detector = std::make_unique<OnsetDetector>();
    detector->prepare (sampleRate);
    detector->reset (false);
    auto filters = recording.filters;
    int writePosition = 0;

    // Denormals are flushed for the whole timed loop, so decaying filter values stay on the fast
    // path.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        blocks.next (blockSize);
        detector->prepareBlock (recording.detectorSettings);
        for (int i = 0; i < blockSize; ++i)
        {
            const float input[2] { blocks.input[0][i], blocks.input[1][i] };
            // The suppressor gets the larger absolute value of the two channels. For 0.3 and −0.5
            // it gets 0.5.
            detector->runSuppressor (std::max (std::abs (input[0]), std::abs (input[1])), true);
            detector->runSidechainGate (nullptr, filters);
            detector->runFilters (input, filters, writePosition);
            detector->computeSignals (writePosition);
            // The write position wraps at the recorded latency, the same ring length the processor
            // used.
            if (++writePosition >= recording.latency)
                writePosition = 0;
        }
        benchmark::DoNotOptimize (detector->triggerSignal);
    }

    reportRealTimeFraction (state, blockSize);
}
BENCHMARK (onsetDetectorAt48k)->Arg (64)->Arg (512);
