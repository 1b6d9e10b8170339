/*
 * Times the voice pool rendering into 48 kHz stereo blocks, in its block form and in its
 * per-sample form. BusyPool fills four stereo pairs with seeded noise and starts one voice per
 * pool slot at staggered positions. Its startNext starts a full-gain voice on the next pair in
 * turn. Both benchmarks use a countdown that carries across blocks, so a voice starts every
 * startSpacing samples whatever the block size. The block form brings its stretch up to the start
 * sample with moveTo before starting the voice. The per-sample form starts the voice before
 * rendering that sample.
 */
#include <benchmark/benchmark.h>

#include "engine/VoicePool.h"

#include <random>
#include <vector>

// The voice pool alone: 32 stereo voices of half-second samples, a new voice every 50 ms stealing the oldest,
// rendered into 48 kHz blocks. The per-sample form is the reference the block form must match.
namespace
{
    constexpr double sampleRate = 48000.0;
    // 24000 frames at 48 kHz is half a second; 2400 samples is 50 ms.
    constexpr int sampleFrames = 24000;
    constexpr int startSpacing = 2400;

    struct BusyPool
    {
        BusyPool()
        {
            // A fixed seed makes the sample data the same on every run.
            std::mt19937 random (5);
            std::uniform_real_distribution<float> value (-0.5f, 0.5f);
            for (auto& channel : audio)
            {
                channel.resize (sampleFrames);
                for (auto& sample : channel)
                    sample = value (random);
            }
            // Start positions are spread evenly through the sample. With 32 voices they sit 750
            // frames apart: 0, 750, … 23250.
            for (int i = 0; i < VoicePool::size; ++i)
                startNext (i * (sampleFrames / VoicePool::size));
        }

        void startNext (int position)
        {
            VoicePool::PlaybackVoice voice;
            voice.length = sampleFrames;
            voice.position = position;
            voice.gain = 0.7f;

            VoicePool::Source source;
            // Successive voices cycle through the four pairs: channels 0–1, 2–3, 4–5, 6–7, then
            // 0–1 again.
            const auto pair = (next++ % 4) * 2;
            source.left = audio[pair].data();
            source.right = audio[pair + 1].data();
            source.frames = sampleFrames;
            source.gain = voice.gain;
            source.found = true;
            pool.start (voice, source);
        }

        std::vector<float> audio[8];
        VoicePool pool;
        int next = 0;
    };

    void reportRealTimeFraction (benchmark::State& state, int blockSize)
    {
        const auto audioSeconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["realTimeFraction"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

static void voicePoolBlockFormAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    BusyPool busy;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    // The countdown lives outside the loop, so starts fall every 2400 samples overall. With
    // 512-sample blocks, the first start is at sample 2399, which is block 4 at i = 351.
    int untilStart = startSpacing;

    for (auto _ : state)
    {
        // Both outputs are cleared at the start of every block, inside the timed region.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        busy.pool.beginStretch (left.data(), right.data());
        for (int i = 0; i < blockSize; ++i)
            if (--untilStart == 0)
            {
                // The stretch is brought up to sample i before the new voice starts there.
                busy.pool.moveTo (i);
                busy.startNext (0);
                untilStart = startSpacing;
            }
        // The stretch is finished to the end of the block once all the starts have been placed.
        busy.pool.finishStretch (blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    reportRealTimeFraction (state, blockSize);
}
BENCHMARK (voicePoolBlockFormAt48k)->Arg (32)->Arg (64)->Arg (512);

static void voicePoolPerSampleAt48k (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    BusyPool busy;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    int untilStart = startSpacing;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            if (--untilStart == 0)
            {
                // In this form the new voice starts before sample i is rendered, at position 0.
                busy.startNext (0);
                untilStart = startSpacing;
            }
            busy.pool.renderSample (left[(size_t) i], right[(size_t) i]);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    reportRealTimeFraction (state, blockSize);
}
BENCHMARK (voicePoolPerSampleAt48k)->Arg (64)->Arg (512);
