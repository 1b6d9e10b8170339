/*
 * Times parts of the engine apart from processBlock. Two benchmarks drive an InputStage directly
 * over the dense pattern's blocks, once in chunks and once sample by sample. PatternBlocks feeds
 * both of them read pointers into the pattern and a gain target. A third benchmark replays, into
 * an OnsetTracker, what a real processor's detector produced once for the same pattern.
 * recordDetector builds that recording on first use and keeps it in a function-local static. All
 * three report realTimeFraction through reportRealTimeFraction.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "DenseDrumKit.h"
#include "InputStage.h"
#include "OnsetTracker.h"

#include <memory>
#include <vector>

// Engine stages alone, on the dense drum pattern at 48 kHz: the input stage (gain and look-ahead) over each
// block in its chunk form and sample by sample, and the onset tracker on the detector's values of the pattern.
namespace
{
    using Processor = NewProjectAudioProcessor;
    constexpr double sampleRate = 48000.0;
    // 1162 / 48000 is about 24.2 ms. Both input-stage benchmarks pass this value to every exchange
    // and advance call, so their results stay comparable.
    constexpr int studioLatency = 1162; // about 24 ms at 48 kHz

    // kIsRate divides the audio seconds by the elapsed time, and kInvert turns that into elapsed
    // time per second of audio. If one second of audio costs 10 ms, the counter reads 0.01.
    void reportRealTimeFraction (benchmark::State& state, int blockSize)
    {
        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    // The pattern's blocks in turn, the gain target moving once a second (the smoothing runs, then settles).
    struct PatternBlocks
    {
        // Two seconds at 48 kHz gives 96000 frames.
        juce::AudioBuffer<float> pattern = densekit::densePattern (sampleRate);
        int position = 0;
        int blocks = 0;

        const float* input[2] {};
        float target = 1.0f;

        void next (int blockSize)
        {
            // A block that would run past the end restarts at 0, so both pointers always cover
            // blockSize frames. With 512, 187 blocks use 95744 frames and the last 256 are never
            // read. With 64, the pattern divides exactly.
            if (position + blockSize > pattern.getNumSamples())
                position = 0;
            input[0] = pattern.getReadPointer (0, position);
            input[1] = pattern.getReadPointer (1, position);
            position += blockSize;
            // The count is incremented first, and blocks * blockSize / 48000 counts whole seconds
            // fed so far. Even seconds give 1.0 and odd seconds give 1.4. With 512, block 93 is at
            // 47616 / 48000 = 0, so 1.0, and block 94 is at 48128 / 48000 = 1, so 1.4.
            target = (++blocks * blockSize / (int) sampleRate) % 2 == 0 ? 1.0f : 1.4f;
        }
    };

    // A stereo input stage at rest.
    struct StereoInputStage : InputStage
    {
        StereoInputStage()
        {
            // Sized for two channels and then cleared, the state both input-stage benchmarks start
            // from.
            prepare (2);
            clear();
        }
    };
}

static void inputStageChunksAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    PatternBlocks blocks;
    StereoInputStage stage;

    for (auto _ : state)
    {
        blocks.next (blockSize);
        // Gain and the look-ahead exchange run once per piece of at most maxChunkLength samples.
        // Counts and clocks still advance once per sample, as in the per-sample path.
        for (int start = 0; start < blockSize; start += InputStage::maxChunkLength)
        {
            const auto length = std::min (InputStage::maxChunkLength, blockSize - start);
            // The same target and 0.0026 as the per-sample benchmark, so the two forms do the same
            // work.
            stage.processGain (blocks.input, 2, start, length, blocks.target, 0.0026f);
            stage.exchangeChunk (2, length, studioLatency);
            for (int k = 0; k < length; ++k)
            {
                stage.advanceCounts (studioLatency);
                stage.advanceClocks (studioLatency);
            }
        }
        benchmark::DoNotOptimize (stage.chunk.dry[0].data());
    }

    reportRealTimeFraction (state, blockSize);
}
BENCHMARK (inputStageChunksAt48k)->Arg (64)->Arg (512);

static void inputStagePerSampleAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    PatternBlocks blocks;
    StereoInputStage stage;

    for (auto _ : state)
    {
        blocks.next (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            // gainSample fills `gained`, whose input feeds exchangeSample, which writes this
            // sample's dry frame.
            InputStage::GainedSample gained;
            stage.gainSample (blocks.input, 2, i, blocks.target, 0.0026f, gained);
            float dry[2];
            stage.exchangeSample (gained.input, 2, dry);
            stage.advanceCounts (studioLatency);
            stage.advanceClocks (studioLatency);
            benchmark::DoNotOptimize (dry);
        }
    }

    reportRealTimeFraction (state, blockSize);
}
BENCHMARK (inputStagePerSampleAt48k)->Arg (64)->Arg (512);

//==============================================================================
namespace
{
    // The detector's values and history writes of every sample of the dense pattern, recorded once through
    // the processor's per-sample detection services.
    struct DetectorRecording
    {
        std::vector<OnsetTracker::DetectorSample> samples;
        std::vector<std::array<float, 5>> historyWrites; // peak, change, novelty, front score, front rise
        OnsetTracker::BlockSettings settings;
        // Replaced by the processor's latencySamples once recording ends. It sizes the replay
        // rings and the history.
        int latency = 1;
    };

    const DetectorRecording& recordDetector()
    {
        // The lambda runs only on the first call, so every Arg of the tracker benchmark shares one
        // recording. The JUCE initialiser and the processor live only while it is built.
        static const auto recording = [] {
            juce::ScopedJuceInitialiser_GUI juce;
            constexpr int blockSize = 512;
            auto p = std::make_unique<Processor>();
            p->setRateAndBufferSizeDetails (sampleRate, blockSize);
            p->prepareToPlay (sampleRate, blockSize);

            const auto pattern = densekit::densePattern (sampleRate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            DetectorRecording r;

            // Only whole blocks are recorded: 96000 / 512 leaves 187 blocks, which is 95744
            // samples.
            for (int position = 0; position + blockSize <= pattern.getNumSamples(); position += blockSize)
            {
                for (int channel = 0; channel < 2; ++channel)
                    buffer.copyFrom (channel, 0, pattern, channel, position, blockSize);

                Processor::BlockValues block;
                auto channels = p->beginBlock (buffer, block);
                // The processor's per-sample services are called in order and stop after
                // computeDetectorSignals, so no tracker or voice runs while recording.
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
                    p->computeDetectorSignals (block, frame);

                    const auto& d = p->onsetDetector;
                    const auto& v = d.sample;
                    r.samples.push_back ({ v.normalizedTimingNovelty, v.frontRise, v.frontRatio, v.bandsOk, v.bandMask,
                                           d.triggerSignal, d.timingNovelty, d.frontSlowEnv });
                    // Read before advanceSampleClocks, at the write position this sample used,
                    // giving the five values the detector stored for it.
                    const auto at = (size_t) p->lookaheadWritePosition;
                    r.historyWrites.push_back ({ d.peakHistory[at], d.changeHistory[at], d.noveltyHistory[at],
                                                 d.frontScoreHistory[at], d.frontRiseHistory[at] });
                    p->advanceSampleClocks();
                }
                // Overwritten every block; the replay uses the settings of the last block.
                r.settings = p->trackerBlock;
                p->endBlock (block, channels);
            }

            r.latency = p->latencySamples;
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
    // One ring per history array, each latency long and zeroed, with `history` pointing into them.
    std::vector<float> rings[5];
    for (auto& ring : rings)
        ring.assign ((size_t) recording.latency, 0.0f);

    OnsetTracker::History history;
    history.peak = rings[0].data();
    history.change = rings[1].data();
    history.novelty = rings[2].data();
    history.frontScore = rings[3].data();
    history.frontRise = rings[4].data();
    history.latency = recording.latency;

    std::int64_t clock = 0;
    std::int64_t accepted = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, ++clock)
        {
            // The clock wraps over the recording, and samples and historyWrites share the same
            // index.
            const auto index = (size_t) (clock % length);
            for (size_t ring = 0; ring < 5; ++ring)
                rings[ring][(size_t) history.writePosition] = recording.historyWrites[index][ring];
            // Grows by one per sample until it reaches latency, then stays there.
            history.validCount = std::min (history.validCount + 1, recording.latency);

            tracker->advanceAcceptedHitAge (recording.settings.holdSamples);
            OnsetTracker::PlacedOnset placed;
            accepted += tracker->process (recording.settings, recording.samples[index], history, clock, -1, placed) ? 1 : 0;

            // The write position wraps at latency, matching the ring size.
            if (++history.writePosition >= recording.latency)
                history.writePosition = 0;
        }
    }

    reportRealTimeFraction (state, blockSize);
    // Accepted onsets per second of replayed audio. For example, 40 accepted over a clock of 96000
    // gives 40 * 48000 / 96000 = 20. The max with 1 avoids dividing by zero when no sample ran.
    state.counters["acceptedPerSecond"] = benchmark::Counter ((double) accepted * sampleRate / (double) std::max<std::int64_t> (1, clock));
}
BENCHMARK (onsetTrackerAt48k)->Arg (64)->Arg (512);
