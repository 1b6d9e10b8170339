/*
 * Runs two InputStage objects side by side on the same noisy stereo signal: one takes whole chunks
 * through processGain and then exchangeChunk, and the other goes sample by sample through
 * gainSample and then exchangeSample. Every gained input, peak, signed peak, dry sample and the
 * gain after each chunk must match bit for bit. Both stages advance their counts and clocks after
 * each sample, so the final write position and counters come from those calls. Two plain tests
 * cover how prepare derives the smoothing coefficient from the rate, and what prepareDelay
 * allocates and reset clears.
 */
#include <gtest/gtest.h>

#include "engine/InputStage.h"
#include "RealtimeGuard.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The input stage's chunk forms against its per-sample services: the same gains, peaks and delayed samples,
// bit for bit, for every channel count, look-ahead length and chunk split, while the gain moves and once it
// has settled.
namespace
{
    // One parameter set. chunkLengths is cycled, and each entry is clipped by the samples left and
    // by InputStage::maxChunkLength.
    struct ChunkCase
    {
        const char* name;
        int channels;
        int latency;
        std::vector<int> chunkLengths;
        float firstTarget, secondTarget; // the target changes after a third of the run
    };

    // Lets gtest print a case by its name instead of dumping the struct's bytes.
    void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.name; }

    // Compares the bit patterns, so NaNs must match, and +0 and -0 count as different, where ==
    // would fail on NaN and treat the two zeros as equal.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    class InputStageChunks : public ::testing::TestWithParam<ChunkCase>
    {
    };
}

TEST_P (InputStageChunks, GiveTheSameSamplesAsThePerSampleServices)
{
    const auto& c = GetParam();
    constexpr int length = 6000;
    constexpr float coefficient = 0.01f; // settles within a few thousand samples

    // Noise with zeros of both signs, ties between the channels and a NaN.
    std::vector<float> signal[2] { std::vector<float> (length), std::vector<float> (length) };
    // A fixed seed keeps the signal, and so the index printed on a failure, the same from run to
    // run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    for (int i = 0; i < length; ++i)
    {
        signal[0][(size_t) i] = uniform (random);
        // Every eleventh sample on channel 1 is the negation of channel 0, giving equal magnitudes
        // with opposite signs for the signed peak to choose between.
        signal[1][(size_t) i] = i % 11 == 0 ? -signal[0][(size_t) i] : uniform (random);
    }
    // Only channel i % 2 is overwritten. For example, 100 puts +0 on channel 0, 101 puts +0 on
    // channel 1, and 102 and 103 put -0 on each.
    for (int i = 100; i < 140; ++i)
        signal[i % 2][(size_t) i] = i % 4 < 2 ? 0.0f : -0.0f;
    signal[0][200] = std::numeric_limits<float>::quiet_NaN();
    const float* input[2] { signal[0].data(), signal[1].data() };

    // Both stages are prepared identically and start at gain 0.5, so the first samples are still
    // moving toward the target.
    InputStage stages[2];
    for (auto& stage : stages)
    {
        stage.prepareDelay (c.channels);
        stage.reset();
        stage.gainSmoothing = coefficient;
        stage.gain = 0.5f;
    }
    auto& chunked = stages[0];
    auto& reference = stages[1];

    int chunkIndex = 0;
    for (int start = 0; start < length; ++chunkIndex)
    {
        // For the 512, 13, 1, 300 case, one cycle is 826 samples. Seven cycles reach 5782, so the
        // next 512 is clipped to the 218 samples left.
        const auto chunkLength = std::min ({ c.chunkLengths[(size_t) chunkIndex % c.chunkLengths.size()], length - start,
                                             InputStage::maxChunkLength });
        // The target is chosen once per chunk, so it switches at the first chunk that starts at or
        // after sample 2000. Both stages see that same switch.
        const auto target = start < length / 3 ? c.firstTarget : c.secondTarget;

        // Only the chunked calls run under the realtime guard; the per-sample reference is not
        // checked.
        RealtimeGuard::expectRealtimeSafe ([&] {
            chunked.processGain (input, c.channels, start, chunkLength, target);
            chunked.exchangeChunk (c.channels, chunkLength, c.latency);
        }, "input stage chunk");

        for (int k = 0; k < chunkLength; ++k)
        {
            const auto i = start + k;
            InputStage::GainedSample gained;
            reference.gainSample (input, c.channels, i, target, gained);
            float dry[2] {};
            // dry always has room for two channels, and both entries are compared even for mono
            // and zero-channel cases.
            reference.exchangeSample (gained.input, c.channels, dry);

            for (int channel = 0; channel < c.channels; ++channel)
                ASSERT_TRUE (sameBits (chunked.chunk.input[channel][(size_t) k], gained.input[channel])) << i;
            ASSERT_TRUE (sameBits (chunked.chunk.peak[(size_t) k], gained.peak)) << i;
            ASSERT_TRUE (sameBits (chunked.chunk.signedPeak[(size_t) k], gained.signedPeak)) << i;
            ASSERT_TRUE (sameBits (chunked.chunk.dry[0][(size_t) k], dry[0])) << i;
            ASSERT_TRUE (sameBits (chunked.chunk.dry[1][(size_t) k], dry[1])) << i;

            // Stepping happens here for the chunked stage too. The write position, valid count and
            // stream count checked after the loop result from these per-sample calls.
            for (auto* stage : { &chunked, &reference })
            {
                stage->advanceCounts (c.latency);
                stage->advanceClocks (c.latency);
            }
        }

        ASSERT_TRUE (sameBits (chunked.gain, reference.gain)) << "after the chunk at " << start;
        start += chunkLength;
    }

    // For a latency of 1162, 6000 % 1162 gives a write position of 190, and the valid count stops
    // at 1162.
    EXPECT_EQ (chunked.writePosition, length % c.latency);
    EXPECT_EQ (chunked.validCount, std::min (length, c.latency));
    EXPECT_EQ (chunked.streamSampleCount, length);
    // The gain settled near its last target: a further step no longer moves it (the chunks took it as fixed).
    EXPECT_NEAR (chunked.gain, c.secondTarget, 1.0e-4f * c.secondTarget);
    EXPECT_EQ (chunked.gain + (c.secondTarget - chunked.gain) * coefficient, chunked.gain);
}

// The cases cover a latency shorter than a chunk, a one-sample latency, the longest look-ahead and
// zero channels. In the mono one-sample case, both targets equal the starting gain of 0.5, so the
// gain never moves.
INSTANTIATE_TEST_SUITE_P (
    Engine, InputStageChunks,
    ::testing::Values (
        ChunkCase { "StereoStudioLatency", 2, 1162, { 64 }, 0.5f, 2.0f },
        ChunkCase { "StereoLatencyShorterThanAChunk", 2, 37, { 512, 13, 1, 300 }, 1.0f, 0.25f },
        ChunkCase { "MonoOneSampleLatency", 1, 1, { 7, 512 }, 0.5f, 0.5f },
        ChunkCase { "MonoLongestLatency", 1, InputStage::maxLookaheadSamples, { 512 }, 3.0f, 1.0f },
        ChunkCase { "NoMainChannel", 0, 64, { 100 }, 0.5f, 1.0f }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (InputStage, PrepareSetsTheGainSmoothingOfTheRateAndKeepsItForNoRate)
{
    InputStage stage;
    // At 48 kHz, 8 ms is 384 samples. At 96 kHz it is 768, and a rate of 0 leaves the previous
    // coefficient in place.
    stage.prepare (48000.0);
    // 8 ms: 1 - exp(-1 / 384).
    EXPECT_EQ (stage.gainSmoothing, 1.0f - std::exp (-1.0f / 384.0f));
    EXPECT_NEAR (stage.gainSmoothing, 0.0026008f, 1e-7f);
    stage.prepare (0.0);
    EXPECT_EQ (stage.gainSmoothing, 1.0f - std::exp (-1.0f / 384.0f));
    stage.prepare (96000.0);
    EXPECT_EQ (stage.gainSmoothing, 1.0f - std::exp (-1.0f / 768.0f));
}

TEST (InputStage, PrepareDelayAllocatesOnlyForANewChannelCountAndResetClearsTheDelayAndCounts)
{
    InputStage stage;
    // Even with no channels, the delay gets one channel of maxLookaheadSamples.
    stage.prepareDelay (0);
    EXPECT_EQ (stage.delay.getNumChannels(), 1);
    EXPECT_EQ (stage.delay.getNumSamples(), InputStage::maxLookaheadSamples);

    stage.prepareDelay (2);
    const auto* storage = stage.delay.getReadPointer (0);
    // The read pointer is unchanged after a second call with the same count, which shows no
    // reallocation.
    stage.prepareDelay (2);
    EXPECT_EQ (stage.delay.getReadPointer (0), storage);

    const float one = 1.0f;
    const float* input[2] { &one, &one };
    InputStage::GainedSample gained;
    // A coefficient of 1 moves the gain straight to the target. Together with the following calls,
    // this leaves nonzero delay contents and counters for reset to clear.
    stage.gainSmoothing = 1.0f;
    stage.gainSample (input, 2, 0, 1.0f, gained);
    float dry[2] {};
    stage.exchangeSample (gained.input, 2, dry);
    stage.advanceCounts (4);
    stage.advanceClocks (4);
    stage.detectorClock = 9;

    stage.reset();
    EXPECT_TRUE (stage.delay.hasBeenCleared());
    EXPECT_EQ (stage.delay.getSample (0, 0), 0.0f);
    EXPECT_EQ (stage.writePosition, 0);
    EXPECT_EQ (stage.fillCount, 0);
    EXPECT_EQ (stage.validCount, 0);
    EXPECT_EQ (stage.streamSampleCount, 0);
    EXPECT_EQ (stage.detectorClock, 9); // the detection's owner resets it with the rest of the detection
}
