/*
 * Drives the Processor through the support helpers and checks its voice logic end to end. Covered
 * are: velocity-to-column choice inside a slot's range, round-robin modes and their resets, starts
 * and steals in the shared voice pool, refusals, the wet/dry/output mix and polarity, and what
 * playing voices do when the snapshot changes. Most tests fire a trigger between blocks and then
 * read voicePool or the rendered buffer. Processor state set directly, such as counters or the
 * random state, is set after a first fire or block so that a pending publication reset does not
 * clear it. The last tests run a synthetic drum track through detection, and run message-thread
 * edits against a playing audio thread.
 */
#include "VoicesTestSupport.h"

#include "OnsetTestSupport.h"
#include "engine/RealtimeMath.h"

#include <map>
#include <thread>

#include <cmath>
#include <vector>

// Column choice, round robin, starting voices in the pool and the output mix. Triggers are fired between blocks
// the way the trigger stage fires them inside one; every processBlock runs under the real-time guard.

using namespace voicetest;

namespace
{
    // A play head whose reported position the test sets between blocks, so a block can see the
    // transport move from stopped to playing.
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;

        juce::Optional<PositionInfo> getPosition() const override { return position; }

        void set (bool playing, std::int64_t time)
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setTimeInSamples (time);
            position = info;
        }
    };

    // The voice a slot started last.
    const Processor::PlaybackVoice* newestVoiceOfSlot (const Processor& processor, int slot)
    {
        // Picks the active voice of the slot with the highest startOrder, or nullptr when the slot
        // has no active voice.
        const Processor::PlaybackVoice* newest = nullptr;
        for (const auto& voice : processor.voicePool.voices)
            if (voice.active && voice.slot == slot && (newest == nullptr || voice.startOrder > newest->startOrder))
                newest = &voice;
        return newest;
    }

    // The reference generator: one xorshift step, a zero state replaced first.
    std::uint32_t xorshift (std::uint32_t& state)
    {
        // An all-zero xorshift state never leaves zero, so it is swapped for a fixed nonzero one
        // before stepping.
        if (state == 0)
            state = 0x6d2b79f5u;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Maps a 32-bit value onto 0 .. range - 1 by keeping the top 32 bits of range × x. For
    // example, range 5 and x = 2^31 give 2.
    int scaled (std::uint32_t range, std::uint32_t x) { return (int) (((std::uint64_t) range * x) >> 32); }

    // Picks of one column of one slot over successive hits.
    std::vector<int> picksOverHits (Processor& processor, int hits, float velocity = 0.0f, int slot = 0)
    {
        std::vector<int> picks;
        for (int hit = 0; hit < hits; ++hit)
        {
            fire (processor, velocity);
            const auto* voice = newestVoiceOfSlot (processor, slot);
            picks.push_back (voice != nullptr ? voice->sampleIndex : -1);
        }
        return picks;
    }

    // Noise within ±0.01, repeatable by seed.
    juce::AudioBuffer<float> lowNoise (int channels, int length, std::int64_t seed)
    {
        juce::AudioBuffer<float> audio (channels, length);
        juce::Random random (seed);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, random.nextFloat() * 0.02f - 0.01f);
        return audio;
    }

    // Reads the value the processor stores, so expected mixes use the exact float it uses rather
    // than the value the test requested.
    float rawParameter (Processor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }
}

//==============================================================================
struct ColumnCase
{
    // Names the generated test case.
    const char* name;
    // Columns of row 0 that get a sample. Any column not listed stays empty.
    std::vector<int> loadedColumns;
    // Range start and end are fractions of the span from the lowest to the highest loaded column.
    float rangeStart;
    float rangeEnd;
    // Trigger velocity, 0 .. 1.
    float velocity;
    int expectedColumn; // -1: the slot plays nothing
};

class ColumnChoice : public ::testing::TestWithParam<ColumnCase>
{
};

// Velocity picks a target in the slot's allowed range. When that column is empty, the nearest
// loaded column inside the range plays instead. For span 3..7, range 0.2..0.8 and velocity 0.5,
// the target is 3 + 4 × 0.5 = 5.
TEST_P (ColumnChoice, PlaysTheNearestPlayableColumnOfTheAllowedRange)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor();

    Processor::MatrixState state;
    for (auto column : c.loadedColumns)
    {
        SampleSpec spec;
        // Each column gets its own tag, so a wrong column would show in the output.
        spec.left = spec.right = cellTag (0, column, 0);
        state.at (column, 0) = makeCell (spec);
    }
    processor->commitMatrixState (0, Processor::MatrixMappingMode::manual, state);
    processor->slotVelocityRangeStart[0].store (c.rangeStart);
    processor->slotVelocityRangeEnd[0].store (c.rangeEnd);

    const auto result = fire (*processor, c.velocity);

    if (c.expectedColumn < 0)
    {
        EXPECT_FALSE (result.started);
        EXPECT_EQ (activeVoiceCount (*processor), 0);
        return;
    }

    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.velocityColumn, c.expectedColumn);
    ASSERT_EQ (activeVoiceCount (*processor), 1);
    EXPECT_EQ (newestVoice (*processor)->velocityColumn, c.expectedColumn);
}

INSTANTIATE_TEST_SUITE_P (
    Voices, ColumnChoice,
    ::testing::Values (
        ColumnCase { "span3to7_range20to80_velocity0", { 3, 4, 5, 6, 7 }, 0.2f, 0.8f, 0.0f, 4 },
        ColumnCase { "span3to7_range20to80_velocityHalf", { 3, 4, 5, 6, 7 }, 0.2f, 0.8f, 0.5f, 5 },
        ColumnCase { "span3to7_range20to80_velocity1", { 3, 4, 5, 6, 7 }, 0.2f, 0.8f, 1.0f, 6 },
        ColumnCase { "reversedRangeCollapsesToOneColumn_velocity0", { 3, 4, 5, 6, 7 }, 0.9f, 0.1f, 0.0f, 7 },
        ColumnCase { "reversedRangeCollapsesToOneColumn_velocity1", { 3, 4, 5, 6, 7 }, 0.9f, 0.1f, 1.0f, 7 },
        ColumnCase { "emptyTargetLowerNeighbourWinsTie", { 2, 4 }, 0.0f, 1.0f, 0.5f, 2 },
        ColumnCase { "emptyTargetNearerUpperColumnWins", { 1, 10 }, 0.0f, 1.0f, 0.5f, 10 },
        ColumnCase { "firstAllowedEmptyScansUpward", { 0, 5, 9 }, 0.25f, 1.0f, 0.0f, 5 },
        ColumnCase { "lastAllowedLoaded", { 0, 5, 9 }, 0.25f, 1.0f, 1.0f, 9 },
        ColumnCase { "lastAllowedEmptyScansDownward", { 2, 3, 7 }, 0.0f, 0.8f, 1.0f, 3 },
        ColumnCase { "wholeRangeEmptyPlaysNothing", { 0, 9 }, 0.2f, 0.8f, 0.5f, -1 },
        ColumnCase { "targetHalfRoundsToEvenDown", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 0.0f, 1.0f, 0.5f, 4 },
        ColumnCase { "targetHalfRoundsToEvenUp", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 0.0f, 1.0f, 0.5f, 6 },
        ColumnCase { "singleLoadedColumn", { 6 }, 0.0f, 1.0f, 0.9f, 6 },
        ColumnCase { "upperHalfOfRangeCut", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 0.0f, 0.5f, 1.0f, 5 },
        ColumnCase { "rangeOutsideUnitIsClamped", { 4, 5, 6 }, -2.0f, 3.0f, 1.0f, 6 }),
    [] (const ::testing::TestParamInfo<ColumnCase>& testCase) { return std::string (testCase.param.name); });

// Slots 0, 1 and 3 each hold one column and slot 2 holds nothing, so one trigger should start
// exactly three voices.
TEST (Voices, EmptyMutedAndMissingSlotsPlayNothingWhileTheOthersPlay)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 2 });
    loadColumns (*processor, 1, { 5 });
    loadColumns (*processor, 3, { 9 });

    auto result = fire (*processor, 0.5f);
    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.velocityColumn, 2) << "the first voice is the lowest slot's";
    EXPECT_EQ (activeVoiceCount (*processor), 3) << "one voice per playable slot";
    ASSERT_NE (newestVoiceOfSlot (*processor, 1), nullptr);
    EXPECT_EQ (newestVoiceOfSlot (*processor, 1)->velocityColumn, 5);
    EXPECT_EQ (newestVoiceOfSlot (*processor, 2), nullptr);

    processor->toggleSlotMuted (0);
    // Stops the first trigger's voices so the count below holds only the second trigger's voices.
    processor->resetVoices();
    result = fire (*processor, 0.5f);
    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.velocityColumn, 5) << "a muted slot gives way to the next slot";
    EXPECT_EQ (activeVoiceCount (*processor), 2);
    EXPECT_EQ (newestVoiceOfSlot (*processor, 0), nullptr);
}

TEST (Voices, NoVoiceWithoutAnyPlayableSlot)
{
    auto processor = makePreparedProcessor();
    const auto result = fire (*processor, 0.5f);
    EXPECT_FALSE (result.started);
    EXPECT_EQ (activeVoiceCount (*processor), 0);
}

//==============================================================================
struct LevelCase
{
    const char* name;
    float leveling;
    float velocity;
    float voiceGain;
    int expectedColumn;
    float expectedGain;
};

class ColumnLevelFactor : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (ColumnLevelFactor, ScalesTheVoiceGain)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor();

    // Columns 0, 4 and 9 span the slot: mean RMS 0.25, 0.5 and 0 (levels 0.5, 1 and 0), peaks 1, 0.25 and
    // 0.005 relative to the loudest column.
    auto spec = [] (float tag, float peak, float rms) {
        SampleSpec s;
        s.left = s.right = tag;
        s.peak = peak;
        s.rms = rms;
        return s;
    };
    loadSamples (*processor, 0, { { 0, 0, spec (0.1f, 1.0f, 0.25f) },
                                  { 4, 0, spec (0.2f, 0.25f, 0.5f) },
                                  { 9, 0, spec (0.3f, 0.005f, 0.0f) } });
    // Leveling 0 uses the peak raise. The 0.5 cases show that leveling replaces it: column 9 keeps
    // gain 0.6 there, even though its peak would raise it.
    setParameter (*processor, VastrinParameters::leveling, c.leveling);

    // The third argument is the voice gain that the column's level factor multiplies.
    const auto result = fire (*processor, c.velocity, c.voiceGain);
    ASSERT_TRUE (result.started);
    EXPECT_EQ (result.velocityColumn, c.expectedColumn);
    EXPECT_FLOAT_EQ (result.gain, c.expectedGain);
    EXPECT_FLOAT_EQ (newestVoice (*processor)->gain, c.expectedGain);
}

INSTANTIATE_TEST_SUITE_P (
    Voices, ColumnLevelFactor,
    ::testing::Values (
        // Without leveling every column is brought to the loudest column's peak, within 0.5 .. 16.
        LevelCase { "peakOfLoudestColumn", 0.0f, 0.0f, 0.5f, 0, 0.5f },
        LevelCase { "quieterColumnRaised", 0.0f, 4.0f / 9.0f, 0.5f, 4, 2.0f },
        LevelCase { "raiseLimitedTo16", 0.0f, 1.0f, 0.5f, 9, 8.0f },
        // With leveling the velocity's place between the columns' levels relative to the chosen column.
        LevelCase { "levelAtOwnColumn", 0.5f, 0.0f, 0.8f, 0, 0.8f },
        LevelCase { "positionBetweenLoadedAndEmptyColumnHalves", 0.5f, 0.5f, 1.0f, 4, 0.5f },
        LevelCase { "ratioHeldAtLeast035", 0.5f, 4.9f / 9.0f, 1.0f, 4, 0.35f },
        LevelCase { "columnWithoutLevelKeepsTheGain", 0.5f, 1.0f, 0.6f, 9, 0.6f }),
    [] (const ::testing::TestParamInfo<LevelCase>& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST (RoundRobin, CycleCountsPerSlotAndColumn)
{
    // Slot 0 holds columns 0 and 11 and slot 1 holds column 0, each with three samples. Counters
    // are kept per slot and column.
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0, 11 }, 3);
    loadColumns (*processor, 1, { 0 }, 3);

    // Velocity 0 plays column 0 of both slots; velocity 1 column 11 of slot 0 and column 0 of slot 1.
    const std::vector<float> velocities { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f };
    // Column 0 of slot 0 is hit at hits 0, 1, 3 and 5, which gives 0, 1, 2, 0. Column 11 is hit at
    // hits 2 and 4, which gives 0, 1.
    const std::vector<int> slotZero { 0, 1, 0, 2, 1, 0 };
    const std::vector<int> slotZeroColumns { 0, 0, 11, 0, 11, 0 };
    // Slot 1 has only column 0, so all six hits advance one counter.
    const std::vector<int> slotOne { 0, 1, 2, 0, 1, 2 };

    for (size_t hit = 0; hit < velocities.size(); ++hit)
    {
        fire (*processor, velocities[hit]);
        const auto* zero = newestVoiceOfSlot (*processor, 0);
        const auto* one = newestVoiceOfSlot (*processor, 1);
        ASSERT_NE (zero, nullptr);
        ASSERT_NE (one, nullptr);
        EXPECT_EQ (zero->velocityColumn, slotZeroColumns[hit]) << "hit " << hit;
        EXPECT_EQ (zero->sampleIndex, slotZero[hit]) << "hit " << hit;
        // loadColumns fills rows from 0, so the row matches the sample index here.
        EXPECT_EQ (zero->roundRobinRow, slotZero[hit]) << "hit " << hit;
        EXPECT_EQ (one->sampleIndex, slotOne[hit]) << "hit " << hit;
    }

    EXPECT_EQ (processor->lastRoundRobinPicks[0][11], 1);
    // The counter holds the raw hit count of 6, and the pick is taken modulo the three samples.
    EXPECT_EQ (processor->roundRobinCounters[1][0], 6);
}

TEST (RoundRobin, CycleCounterWrapsAsUnsigned)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 4);
    fire (*processor, 0.0f); // takes the publication's reset

    // As an unsigned count this is 2^32 - 1. Picks are (2^32 - 1) % 4 = 3 and then 0 after the
    // wrap. A signed -1 would not give 3.
    processor->roundRobinCounters[0][0] = -1; // 2^32 - 1
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 3, 0 }));
}

TEST (RoundRobin, RowOfThePickFollowsTheSnapshotsRows)
{
    auto processor = makePreparedProcessor();
    SampleSpec spec;
    // Column 0 holds samples only in rows 1 and 3. Index 0 maps to row 1 and index 1 to row 3.
    loadSamples (*processor, 0, { { 0, 1, spec }, { 0, 3, spec } });

    const auto first = fire (*processor, 0.0f);
    EXPECT_EQ (first.roundRobinRow, 1);
    const auto second = fire (*processor, 0.0f);
    EXPECT_EQ (second.roundRobinRow, 3);
    EXPECT_EQ (newestVoice (*processor)->sampleIndex, 1);
}

TEST (RoundRobin, RandomDrawsFromTheXorshiftGenerator)
{
    auto processor = makePreparedProcessor();
    // Mode 1 is the plain random mode.
    setParameter (*processor, VastrinParameters::rrMode, 1.0f);
    loadColumns (*processor, 0, { 0 }, 5);
    // Lets the publication's pending reset happen before the test sets the random state.
    fire (*processor, 0.0f);

    processor->roundRobinRandomState = 0x12345678u;
    std::uint32_t reference = 0x12345678u;
    std::vector<int> expected;
    for (int hit = 0; hit < 64; ++hit)
        expected.push_back (scaled (5, xorshift (reference)));

    // Each hit takes one xorshift step and scales it onto the five samples.
    EXPECT_EQ (picksOverHits (*processor, 64), expected);
    // The processor's state must end where the reference ends, one step per hit.
    EXPECT_EQ (processor->roundRobinRandomState, reference);

    // A zero state is replaced before the step.
    processor->roundRobinRandomState = 0;
    reference = 0;
    const auto x = xorshift (reference);
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { scaled (5, x) }));
    EXPECT_EQ (processor->roundRobinRandomState, reference);
}

TEST (RoundRobin, SingleSampleColumnsDrawNothing)
{
    // Modes 1 and 2 are the two random modes.
    for (auto mode : { 1.0f, 2.0f })
    {
        auto processor = makePreparedProcessor();
        setParameter (*processor, VastrinParameters::rrMode, mode);
        loadColumns (*processor, 0, { 0 }, 1);

        processor->roundRobinRandomState = 99u;
        EXPECT_EQ (picksOverHits (*processor, 5), (std::vector<int> (5, 0))) << "mode " << mode;
        // A one-sample column plays index 0 without stepping the generator.
        EXPECT_EQ (processor->roundRobinRandomState, 99u) << "mode " << mode;
    }
}

TEST (RoundRobin, RandomNoRepeatSkipsTheLastPick)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::rrMode, 2.0f);
    loadColumns (*processor, 0, { 0 }, 4);
    fire (*processor, 1.0f); // takes the publication's reset
    // Clears the last pick left by the previous fire, so the first hit below has no pick to avoid.
    processor->resetRoundRobinState();

    processor->roundRobinRandomState = 0xdeadbeefu;
    std::uint32_t reference = 0xdeadbeefu;
    std::vector<int> expected;
    int last = -1;
    for (int hit = 0; hit < 100; ++hit)
    {
        int pick;
        if (last < 0)
        {
            pick = scaled (4, xorshift (reference));
        }
        else
        {
            // Draws among the other three samples and shifts past the last pick. For example, with
            // last = 2, draws 0, 1, 2 give 0, 1, 3.
            const auto r = scaled (3, xorshift (reference));
            pick = r < last ? r : r + 1;
        }
        expected.push_back (pick);
        last = pick;
    }

    const auto picks = picksOverHits (*processor, 100);
    EXPECT_EQ (picks, expected);
    for (size_t i = 1; i < picks.size(); ++i)
        EXPECT_NE (picks[i], picks[i - 1]) << "hit " << i;
}

// With two samples, no-repeat must alternate, so only the first hit needs a draw.
TEST (RoundRobin, RandomNoRepeatAlternatesTwoSamplesWithoutDrawing)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::rrMode, 2.0f);
    loadColumns (*processor, 0, { 0 }, 2);
    fire (*processor, 0.0f);
    processor->resetRoundRobinState();

    processor->roundRobinRandomState = 7u;
    std::uint32_t reference = 7u;
    const auto first = scaled (2, xorshift (reference)); // no last pick yet: drawn like "Random"

    const auto picks = picksOverHits (*processor, 9);
    for (size_t i = 0; i < picks.size(); ++i)
        EXPECT_EQ (picks[i], (first + (int) i) % 2) << "hit " << i;
    EXPECT_EQ (processor->roundRobinRandomState, reference) << "only the first hit drew";
}

TEST (RoundRobin, EveryModeRecordsTheLastPick)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 2);
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 0 })); // Cycle
    EXPECT_EQ (processor->lastRoundRobinPicks[0][0], 0);

    setParameter (*processor, VastrinParameters::rrMode, 2.0f);
    // Cycle recorded pick 0, so no-repeat must play 1 when it takes over.
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 1 })) << "No-Repeat avoids Cycle's last pick";
}

//==============================================================================
TEST (RoundRobin, MatrixPublicationResetsTheCycleAndStopsTheVoices)
{
    auto processor = makePreparedProcessor();
    // The fifth argument is the sample length in frames. At 100000, the voices outlast the test.
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (activeVoiceCount (*processor), 2);

    // The message thread only raises flags; the arrays change when the audio thread takes them.
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (processor->roundRobinCounters[0][0], 2);
    EXPECT_TRUE (processor->roundRobinResetPending.load());
    EXPECT_TRUE (processor->playbackRuntimeResetPending.load());

    // The next block takes the flags: voices stop, counters go to 0, last picks go to -1, and the
    // next pick is 0 again.
    process (*processor, silence (2, 64));
    EXPECT_EQ (activeVoiceCount (*processor), 0);
    EXPECT_EQ (processor->roundRobinCounters[0][0], 0);
    EXPECT_EQ (processor->lastRoundRobinPicks[0][0], -1);
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 0 }));
}

TEST (RoundRobin, ResetRequestTakesEffectBeforeTheNextTrigger)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 0, 1 }));

    processor->requestPreviewVoiceForCell (0, 0, 0);
    // Takes effect at the next block start, which is before the next trigger. It also drops the
    // cell preview requested just before.
    processor->resetMatrixPlaybackRuntime();
    EXPECT_FALSE (processor->previewRequestPending.load()) << "a waiting cell preview is dropped";

    // The next block start takes the request before anything can fire.
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 0 }));
    // The two old voices are gone, so only the new hit plays.
    EXPECT_EQ (activeVoiceCount (*processor), 1);
}

TEST (RoundRobin, VoiceStopRequestAloneKeepsTheCycle)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 0, 1 }));

    // Raises only the voice-stop flag, without the round-robin reset.
    processor->playbackRuntimeResetPending.store (true);
    process (*processor, silence (2, 32));
    EXPECT_EQ (activeVoiceCount (*processor), 0);
    // The cycle continues from 0 and 1 to 2.
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 2 }));
}

TEST (RoundRobin, PrepareStartsEveryCycleAgainAndStopsTheVoices)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 0, 1 }));

    ProcessorRunner::prepare (*processor, 48000.0, 512);
    EXPECT_EQ (activeVoiceCount (*processor), 0);
    EXPECT_EQ (processor->samplesSinceLastTrigger, 0);
    for (int slot = 0; slot < Processor::playbackSlotCount; ++slot)
        for (int column = 0; column < Processor::playbackColumnCount; ++column)
        {
            EXPECT_EQ (processor->roundRobinCounters[(size_t) slot][(size_t) column], 0);
            EXPECT_EQ (processor->lastRoundRobinPicks[(size_t) slot][(size_t) column], -1);
        }
}

struct TransportCase
{
    // Round-robin reset mode: 0 off, 1 host transport, 2 timeout.
    float rrReset;
    // Pick after playback starts: 0 when the cycle reset, 2 when it continued.
    int expectedPickAfterStart;
};

class RoundRobinTransport : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P (RoundRobinTransport, PlaybackStartResetsOnlyInHostTransportMode)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::rrReset, GetParam().rrReset);
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);

    // The transport is stopped while the first two hits play, so the next block sees it start.
    playHead.set (false, 0);
    loadColumns (*processor, 0, { 0 }, 3, 100000);
    EXPECT_EQ (picksOverHits (*processor, 2), (std::vector<int> { 0, 1 }));

    playHead.set (true, 0);
    process (*processor, silence (2, 64));
    EXPECT_EQ (activeVoiceCount (*processor), 0) << "a transport start stops the voices in every mode";
    // Only host-transport mode (1) starts the cycle again at 0. The other modes continue at 2.
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { GetParam().expectedPickAfterStart }));

    processor->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Voices, RoundRobinTransport,
                          ::testing::Values (TransportCase { 0.0f, 2 }, TransportCase { 1.0f, 0 },
                                             TransportCase { 2.0f, 2 }),
                          [] (const ::testing::TestParamInfo<TransportCase>& testCase) {
                              return testCase.param.rrReset == 0.0f ? std::string ("resetOff")
                                                                    : (testCase.param.rrReset == 1.0f ? std::string ("resetHostTransport")
                                                                                                      : std::string ("resetThresholdTimeout"));
                          });

struct TimeoutCase
{
    double sampleRate;
    float rrReset;
    int samplesBetweenHits;
    int expectedSecondPick;
};

class RoundRobinTimeout : public ::testing::TestWithParam<TimeoutCase>
{
};

// In timeout mode (2), 0.45 s of blocks between hits starts the cycle again. At 48000 Hz, 21599
// samples keep the cycle and 21600 reset it. At 44100 Hz the edge is 19845.
TEST_P (RoundRobinTimeout, CycleStartsAgainAfterTheTimeout)
{
    const auto& c = GetParam();
    auto processor = std::make_unique<Processor>();
    ASSERT_TRUE (ProcessorRunner::setMainLayout (*processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    // Set before prepare, like the layout above.
    setParameter (*processor, VastrinParameters::detail, 0.0f);
    setParameter (*processor, VastrinParameters::rrReset, c.rrReset);
    ProcessorRunner::prepare (*processor, c.sampleRate, 512);
    loadColumns (*processor, 0, { 0 }, 3);

    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 0 }));
    process (*processor, silence (2, c.samplesBetweenHits));
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { c.expectedSecondPick }))
        << c.samplesBetweenHits << " samples at " << c.sampleRate << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Voices, RoundRobinTimeout,
                          ::testing::Values (TimeoutCase { 48000.0, 2.0f, 21599, 1 },
                                             TimeoutCase { 48000.0, 2.0f, 21600, 0 },
                                             TimeoutCase { 44100.0, 2.0f, 19844, 1 },
                                             TimeoutCase { 44100.0, 2.0f, 19845, 0 },
                                             TimeoutCase { 48000.0, 0.0f, 48000, 1 },
                                             TimeoutCase { 48000.0, 1.0f, 48000, 1 }),
                          [] (const ::testing::TestParamInfo<TimeoutCase>& testCase) {
                              return "mode" + std::to_string ((int) testCase.param.rrReset) + "_"
                                     + std::to_string ((int) testCase.param.sampleRate) + "Hz_"
                                     + std::to_string (testCase.param.samplesBetweenHits) + "samples";
                          });

// Each gap of 20000 samples stays under the 21600-sample timeout at 48000 Hz, although together
// they exceed it.
TEST (RoundRobin, AnyVoiceStartRestartsTheTimeout)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::rrReset, 2.0f);
    loadColumns (*processor, 0, { 0 }, 3);

    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 0 }));
    process (*processor, silence (2, 20000));
    processor->requestPreviewVoiceForCell (0, 0, 2); // a cell preview counts as a voice start
    process (*processor, silence (2, 20000));
    // The preview restarted the count, so the cycle continues at 1.
    EXPECT_EQ (picksOverHits (*processor, 1), (std::vector<int> { 1 }));
    // A trigger's own start sets the count back to 0.
    EXPECT_EQ (processor->samplesSinceLastTrigger, 0);
}

//==============================================================================
TEST (Voices, TheThirtyThirdTriggerStealsTheOldestVoiceAndEndedVoicesAreReused)
{
    // Velocity 1 plays column 11 (long) and velocity 0 plays column 0 (16 frames), so only pool
    // index 10 ends early.
    auto processor = makePreparedProcessor();
    // Column 0 holds a short sample, column 11 a long one.
    SampleSpec shortSample, longSample;
    shortSample.frames = 16;
    longSample.frames = 1000000;
    loadSamples (*processor, 0, { { 0, 0, shortSample }, { 11, 0, longSample } });

    for (int i = 0; i < 10; ++i)
        fire (*processor, 1.0f);
    fire (*processor, 0.0f); // pool index 10 plays the short sample
    for (int i = 0; i < 21; ++i)
        fire (*processor, 1.0f);
    // The 32 starts fill the whole pool.
    ASSERT_EQ (activeVoiceCount (*processor), 32);

    const auto firstOrder = processor->voicePool.voices[0].startOrder;
    for (int i = 1; i < VoicePool::size; ++i)
        EXPECT_EQ (processor->voicePool.voices[(size_t) i].startOrder, firstOrder + i);

    // The short voice ends; its place is taken before anything is stolen.
    process (*processor, silence (2, 32));
    EXPECT_FALSE (processor->voicePool.voices[10].active);
    fire (*processor, 1.0f);
    EXPECT_TRUE (processor->voicePool.voices[10].active);
    EXPECT_EQ (processor->voicePool.voices[10].startOrder, firstOrder + 32);
    // Voice 0 was not stolen because the ended voice was reused first.
    EXPECT_EQ (processor->voicePool.voices[0].startOrder, firstOrder);

    // Full again: the oldest voice is cut for the next start.
    fire (*processor, 1.0f);
    // With the pool full, voice 0, the oldest, is cut and restarted from its beginning.
    EXPECT_EQ (processor->voicePool.voices[0].startOrder, firstOrder + 33);
    EXPECT_EQ (processor->voicePool.voices[0].position, 0);
    fire (*processor, 1.0f);
    EXPECT_EQ (processor->voicePool.voices[1].startOrder, firstOrder + 34);
    EXPECT_EQ (activeVoiceCount (*processor), 32);
}

TEST (Voices, StartVoiceRefusesWhatCannotPlay)
{
    auto processor = makePreparedProcessor();
    SampleSpec empty;
    empty.frames = 0;
    SampleSpec normal;
    loadSamples (*processor, 0, { { 0, 0, normal }, { 3, 0, empty } });
    loadSamples (*processor, 1, { { 0, 0, normal } });

    // With a VoiceBlock in scope, blockLayerSets[0] holds slot 0's set, as the assertion checks.
    VoiceBlock block (*processor);
    const auto* set = processor->blockLayerSets[0];
    ASSERT_NE (set, nullptr);
    const auto before = processor->voicePool.startCounter;

    bool results[4] {};
    // startVoice takes slot, set, column, sample index and gain. All four calls must pass the
    // real-time check.
    RealtimeGuard::expectRealtimeSafe ([&] {
        results[0] = processor->startVoice (0, nullptr, 0, 0, 1.0f);
        results[1] = processor->startVoice (0, set, 5, 0, 1.0f);  // empty column
        results[2] = processor->startVoice (0, set, 3, 0, 1.0f);  // sample without frames
        // Column 0 has one sample, so index 7 becomes 0 and the start succeeds.
        results[3] = processor->startVoice (0, set, 0, 7, 1.0f);  // index limited to the column
    });

    EXPECT_FALSE (results[0]);
    EXPECT_FALSE (results[1]);
    EXPECT_FALSE (results[2]);
    EXPECT_TRUE (results[3]);
    // Only the successful start counts.
    EXPECT_EQ (processor->voicePool.startCounter, before + 1);
    ASSERT_EQ (activeVoiceCount (*processor), 1);
    EXPECT_EQ (newestVoice (*processor)->sampleIndex, 0);
}

TEST (Voices, VoiceStartsAtTheSamplesStartOffset)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::mix, 1.0f);
    SampleSpec spec;
    spec.frames = 100;
    spec.left = spec.right = 0.0f;
    // Frame f carries f / 128, which is exact in float.
    spec.slope = 1.0f / 128.0f;
    // Starting at frame 90 of 100 leaves 10 frames.
    spec.startOffset = 90;
    loadSamples (*processor, 0, { { 0, 0, spec } });

    fire (*processor, 0.0f);
    const auto out = process (*processor, silence (2, 16));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out.getSample (0, i), (float) (90 + i) / 128.0f) << i;
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ (out.getSample (0, i), 0.0f) << i;
    // The voice ended within the 16 rendered samples.
    EXPECT_EQ (activeVoiceCount (*processor), 0);
}

//==============================================================================
TEST (OutputMix, MixZeroPassesTheDelayedDryInputBitExactWhateverOutputSays)
{
    // At mix 0 the output must equal the input delayed by the latency, exactly, at every output
    // level.
    for (auto outputDb : { -24.0f, 0.0f, 12.0f })
    {
        auto processor = makePreparedProcessor();
        setParameter (*processor, VastrinParameters::mix, 0.0f);
        setParameter (*processor, VastrinParameters::output, outputDb);
        loadColumns (*processor, 0, { 0 }, 1, 100000);
        process (*processor, silence (2, 16));
        fire (*processor, 0.0f);

        const auto input = lowNoise (2, 4096, 3);
        // Uneven block sizes check that the delay lines carry over between blocks.
        const auto out = process (*processor, input, { 512, 100, 64 });
        const auto latency = processor->latencySamples;
        ASSERT_EQ (latency, 1114);

        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < input.getNumSamples(); ++n)
            {
                const auto expected = n >= latency ? input.getSample (channel, n - latency) : 0.0f;
                ASSERT_EQ (out.getSample (channel, n), expected) << "output " << outputDb << " dB, channel " << channel
                                                                 << ", sample " << n;
            }

        EXPECT_EQ (activeVoiceCount (*processor), 1) << "the voice keeps running unheard";
        // The voice kept counting through all 4096 samples while it went unheard.
        EXPECT_EQ (processor->voicePool.voices[0].position, 4096);
    }
}

// Wet is the cell's tag at gain 1. The output must equal (wet × m + dry × (1 - m)) × gain exactly,
// so the processor computes in this order. At 6 dB the gain is about 1.995.
TEST (OutputMix, MixAndOutputGainFollowTheFormula)
{
    for (auto mix : { 1.0f, 0.5f, 0.25f })
    {
        auto processor = makePreparedProcessor();
        setParameter (*processor, VastrinParameters::mix, mix);
        setParameter (*processor, VastrinParameters::output, 6.0f);
        loadColumns (*processor, 0, { 0 }, 1, 100000);
        fire (*processor, 0.0f);

        const auto input = lowNoise (2, 2048, 5);
        const auto out = process (*processor, input);
        const auto m = rawParameter (*processor, VastrinParameters::mix);
        const auto gain = realtime::decibelsToGain (rawParameter (*processor, VastrinParameters::output));
        const auto wet = cellTag (0, 0, 0);
        const auto latency = processor->latencySamples;

        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < input.getNumSamples(); ++n)
            {
                const auto dry = n >= latency ? input.getSample (channel, n - latency) : 0.0f;
                ASSERT_EQ (out.getSample (channel, n), (wet * m + dry * (1.0f - m)) * gain)
                    << "mix " << mix << ", channel " << channel << ", sample " << n;
            }
    }
}

struct PolarityCase
{
    bool phaseInvert;
    bool sampleInverted;
    float wetSign;
};

class OutputPolarity : public ::testing::TestWithParam<PolarityCase>
{
};

// The phase switch and the sample's own inversion each flip the wet signal, so both together
// cancel. The dry input is never flipped.
TEST_P (OutputPolarity, PhaseInvertFlipsTheSamplesOnly)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::mix, 0.5f);
    setParameter (*processor, VastrinParameters::phaseInvert, c.phaseInvert ? 1.0f : 0.0f);

    SampleSpec spec;
    spec.frames = 100000;
    spec.channels = 2;
    spec.left = 0.25f;
    spec.right = -0.125f;
    spec.invertPolarity = c.sampleInverted;
    loadSamples (*processor, 0, { { 0, 0, spec } });
    fire (*processor, 0.0f);

    const auto input = lowNoise (2, 2048, 9);
    const auto out = process (*processor, input);
    const auto m = rawParameter (*processor, VastrinParameters::mix);
    const auto latency = processor->latencySamples;
    const float wet[2] { spec.left * c.wetSign, spec.right * c.wetSign };

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const auto dry = n >= latency ? input.getSample (channel, n - latency) : 0.0f;
            ASSERT_EQ (out.getSample (channel, n), wet[channel] * m + dry * (1.0f - m)) << "channel " << channel << ", sample " << n;
        }
}

INSTANTIATE_TEST_SUITE_P (Voices, OutputPolarity,
                          ::testing::Values (PolarityCase { false, false, 1.0f }, PolarityCase { true, false, -1.0f },
                                             PolarityCase { false, true, -1.0f }, PolarityCase { true, true, 1.0f }),
                          [] (const ::testing::TestParamInfo<PolarityCase>& testCase) {
                              return std::string (testCase.param.phaseInvert ? "phaseInvert" : "phaseNormal")
                                     + (testCase.param.sampleInverted ? "_sampleInverted" : "_sampleNormal");
                          });

TEST (OutputMix, MonoSampleSoundsOnBothSidesAndStereoKeepsItsSides)
{
    auto processor = makePreparedProcessor();
    SampleSpec mono;
    mono.frames = 50;
    mono.left = 0.25f;
    SampleSpec stereo;
    stereo.frames = 50;
    stereo.channels = 2;
    stereo.left = 0.5f;
    stereo.right = -0.0625f;
    SampleSpec surround = stereo;
    surround.channels = 3; // the third channel is ignored
    loadSamples (*processor, 0, { { 0, 0, mono } });
    loadSamples (*processor, 1, { { 0, 0, stereo } });
    loadSamples (*processor, 2, { { 0, 0, surround } });

    // One trigger starts all three slots, whose sides add in the output.
    fire (*processor, 0.0f);
    const auto out = process (*processor, silence (2, 64));
    for (int i = 0; i < 50; ++i)
    {
        // Left: 0.25 (mono) + 0.5 (stereo) + 0.5 (3-channel). Right: 0.25 - 0.0625 - 0.0625.
        ASSERT_EQ (out.getSample (0, i), 0.25f + 0.5f + 0.5f) << i;
        ASSERT_EQ (out.getSample (1, i), 0.25f - 0.0625f - 0.0625f) << i;
    }
    // All three samples are 50 frames long, so frame 50 is silent.
    EXPECT_EQ (out.getSample (0, 50), 0.0f);
}

TEST (OutputMix, MonoOutputCarriesTheLeftSum)
{
    auto processor = makePreparedProcessor (512, juce::AudioChannelSet::mono());
    SampleSpec stereo;
    stereo.frames = 50;
    stereo.channels = 2;
    stereo.left = 0.5f;
    stereo.right = -0.25f;
    loadSamples (*processor, 0, { { 0, 0, stereo } });

    fire (*processor, 0.0f);
    const auto out = process (*processor, silence (1, 64));
    ASSERT_EQ (out.getNumChannels(), 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
}

TEST (OutputMix, MonoLayoutPassesTheDelayedDryInput)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::mix, 0.0f);
    // Switching to mono and preparing again must keep the 1114-sample delay.
    ASSERT_TRUE (ProcessorRunner::setMainLayout (*processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    ProcessorRunner::prepare (*processor, 48000.0, 512);

    const auto input = lowNoise (1, 2048, 4);
    const auto out = process (*processor, input);
    for (int n = 1114; n < 2048; ++n)
        ASSERT_EQ (out.getSample (0, n), input.getSample (0, n - 1114)) << n;
}

//==============================================================================
TEST (VoiceLifetime, VoicesStopAtTheNextSampleWhenNoSlotIsPlayable)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 1, 100000);
    fire (*processor, 0.0f);

    // Published without the reset request: the voices find nothing to play.
    processor->slotLayerSets[0].store (nullptr);
    const auto out = process (*processor, silence (2, 64));
    EXPECT_EQ (activeVoiceCount (*processor), 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
}

TEST (VoiceLifetime, MutingStopsNewVoicesButLetsRingingOnesFinish)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 1, 100);
    fire (*processor, 0.0f);
    processor->toggleSlotMuted (0);

    // Muting refuses the new start but keeps the voice that is already playing.
    EXPECT_FALSE (fire (*processor, 0.0f).started);
    const auto out = process (*processor, silence (2, 128));
    EXPECT_EQ (out.getSample (0, 0), cellTag (0, 0, 0));
    EXPECT_EQ (out.getSample (0, 99), cellTag (0, 0, 0));
    // That voice plays its 100 frames and then stops.
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
}

TEST (VoiceLifetime, ShorterReplacementSampleIsNeverReadPastItsEnd)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 1, 1000);
    fire (*processor, 0.0f);

    // A new snapshot whose sample in the voice's place has only 10 frames, seen before the stop request.
    SampleSpec shortSpec;
    shortSpec.frames = 10;
    shortSpec.left = shortSpec.right = 0.5f;
    auto set = std::make_shared<Processor::LayerSet>();
    // A 10-frame sample sits in the playing voice's place, column 0 row 0.
    set->layers[0].samples.push_back (*makeLayer (shortSpec));
    set->layers[0].roundRobinRows.push_back (0);
    set->columnLevels[0] = 1.0f;
    set->columnPeaks[0] = 1.0f;
    processor->slotLayerSets[0].store (set);

    const auto out = process (*processor, silence (2, 64));
    // The voice reads the replacement for its 10 frames and then stays silent instead of reading
    // past them.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.5f) << i;
    for (int i = 10; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    // It still counts down its own 1000 frames, so it stays active after 64 samples.
    EXPECT_EQ (activeVoiceCount (*processor), 1) << "it runs silently to its own length";
}

TEST (VoiceLifetime, SampleWithoutChannelsPlaysSilenceUntilItsLength)
{
    auto processor = makePreparedProcessor();
    SampleSpec spec;
    spec.channels = 0;
    spec.frames = 40;
    loadSamples (*processor, 0, { { 0, 0, spec } });

    ASSERT_TRUE (fire (*processor, 0.0f).started);
    auto out = process (*processor, silence (2, 40));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    // At position 40 of 40 the voice is still active.
    EXPECT_EQ (activeVoiceCount (*processor), 1);
    EXPECT_EQ (processor->voicePool.voices[0].position, 40);

    process (*processor, silence (2, 1));
    // It ends on the next sample.
    EXPECT_EQ (activeVoiceCount (*processor), 0);
}

TEST (OutputMix, PolarityAndMixChangesTakeEffectAtTheNextBlockForPlayingVoices)
{
    auto processor = makePreparedProcessor();
    loadColumns (*processor, 0, { 0 }, 1, 100000);
    fire (*processor, 0.0f);
    const auto tag = cellTag (0, 0, 0);

    auto out = process (*processor, silence (2, 64));
    EXPECT_EQ (out.getSample (0, 63), tag);

    setParameter (*processor, VastrinParameters::phaseInvert, 1.0f);
    out = process (*processor, silence (2, 64));
    // The change shows at the first sample of the next block, even though the voice started
    // earlier.
    EXPECT_EQ (out.getSample (0, 0), -tag);
    EXPECT_EQ (out.getSample (1, 63), -tag);

    setParameter (*processor, VastrinParameters::phaseInvert, 0.0f);
    setParameter (*processor, VastrinParameters::mix, 0.5f);
    out = process (*processor, silence (2, 64));
    const auto mix = rawParameter (*processor, VastrinParameters::mix);
    // Mix 0.5 on silent input leaves only tag × mix.
    EXPECT_EQ (out.getSample (0, 0), tag * mix);
}

//==============================================================================
// The whole road of a hit: a synthetic drum track in, four slots of generated samples, and at every hit,
// one latency after its attack, each slot's sample of the column its velocity range picks, in cycle order.
TEST (EndToEnd, EveryHitPlaysEachSlotsRightSampleOneLatencyLater)
{
    auto processor = makePreparedProcessor();
    setParameter (*processor, VastrinParameters::detail, 0.5f);
    setParameter (*processor, VastrinParameters::mix, 1.0f);
    // Timeout reset is off, so the 150 ms gaps never restart a cycle.
    setParameter (*processor, VastrinParameters::rrReset, 0.0f);

    // Slot s's sample of cell (c, r): the left channel carries the cell's tag only in frames s x 64 .. s x 64 + 63,
    // the right channel 0.5 throughout, so left / right names the sample whatever the hit's gain. Equal peaks
    // keep every column's level factor at 1.
    constexpr int sampleLength = 256;
    // Rows per slot: 1, 2, 3 and 5. Each hit's row is its count in that slot and column modulo
    // these.
    const int rowsOfSlot[4] { 1, 2, 3, 5 };
    for (int slot = 0; slot < 4; ++slot)
    {
        std::vector<PlacedSample> cells;
        const auto firstColumn = slot == 3 ? 4 : 0; // slot 3 holds columns 4..7 only
        const auto lastColumn = slot == 3 ? 7 : 11;
        for (int column = firstColumn; column <= lastColumn; ++column)
            for (int row = 0; row < rowsOfSlot[slot]; ++row)
            {
                PlacedSample placed { column, row, {} };
                placed.spec.frames = sampleLength;
                placed.spec.channels = 2;
                placed.spec.left = 0.0f;
                placed.spec.right = 0.5f;
                placed.spec.peak = 0.5f;
                cells.push_back (placed);
            }
        Processor::MatrixState state;
        for (const auto& placed : cells)
        {
            auto cell = makeCell (placed.spec);
            auto layer = std::make_shared<Processor::SampleLayer> (*cell.layer);
            // Slot s writes its tag only into left frames s × 64 .. s × 64 + 63. The 64-frame
            // windows of the four slots never overlap.
            for (int i = slot * 64; i < slot * 64 + 64; ++i)
                layer->audio.setSample (0, i, cellTag (slot, placed.column, placed.row));
            cell.layer = layer;
            state.at (placed.column, placed.row) = cell;
        }
        processor->commitMatrixState (slot, Processor::MatrixMappingMode::manual, state);
    }

    // Hits 150 ms apart once the look-ahead history has filled, at strengths between the columns.
    const std::vector<float> strengths { 0.3f, 0.55f, 0.9f, 0.3f, 0.55f, 0.3f, 0.9f, 0.3f };
    std::vector<int> attacks;
    for (size_t k = 0; k < strengths.size(); ++k)
        attacks.push_back (onsettest::ms (100.0 + 150.0 * (double) k));
    const auto input = onsettest::pattern (onsettest::ms (100.0 + 150.0 * (double) strengths.size()), attacks, [&] (int k) {
        return onsettest::makeHit (onsettest::Band::full, strengths[(size_t) k], 0.03, onsettest::ms (120), k + 1);
    });

    const auto out = process (*processor, input, { 512, 300, 64 });
    const auto latency = processor->latencySamples;
    ASSERT_EQ (latency, 1114);

    // The column a strength picks: all twelve columns in slots 0..2, the span 4..7 in slot 3.
    auto columnOf = [] (int slot, float strength) {
        const auto first = slot == 3 ? 4 : 0;
        const auto last = slot == 3 ? 7 : 11;
        // For strength 0.55: slots 0..2 give 11 × 0.55 = 6.05, column 6; slot 3 gives 4 + 3 × 0.55
        // = 5.65, column 6. For 0.3 the columns are 3 and 5. For 0.9 they are 10 and 7.
        return juce::jlimit (first, last, realtime::roundHalfEven ((float) first + (float) (last - first) * strength));
    };

    std::map<std::pair<int, int>, int> cycle;
    int searchFrom = 0;
    for (size_t k = 0; k < strengths.size(); ++k)
    {
        SCOPED_TRACE ("hit " + std::to_string (k));
        const auto expectedStart = attacks[k] + latency;

        int start = -1;
        // The right channel is 0.5 in every sample, so its first nonzero value marks the start.
        for (int t = searchFrom; t < out.getNumSamples() && start < 0; ++t)
            if (out.getSample (1, t) != 0.0f)
                start = t;
        ASSERT_GE (start, 0) << "no sample played";
        // The detector places the onset where the burst's first samples rise out of silence (within 1 ms).
        EXPECT_NEAR (start, expectedStart, onsettest::ms (1.0)) << "one latency after the attack";
        EXPECT_GE (start, expectedStart) << "never before the delayed dry attack";

        // The four voices start together: right = 4 x 0.5 x gain, the gain being the hit's strength.
        const auto right = out.getSample (1, start + 10);
        EXPECT_NEAR (right, 2.0f * strengths[k], 1.0e-5f);

        for (int slot = 0; slot < 4; ++slot)
        {
            const auto column = columnOf (slot, strengths[k]);
            // The first use of a slot and column reads 0 from the map and then increments it.
            const auto row = cycle[{ slot, column }]++ % rowsOfSlot[slot];
            const auto left = out.getSample (0, start + slot * 64 + 32);
            // In slot s's window only its left tag is present, while right = 4 × 0.5 × gain. So 2
            // × left / right recovers the tag whatever the gain.
            EXPECT_NEAR (2.0f * left / out.getSample (1, start + slot * 64 + 32), cellTag (slot, column, row), 1.0e-6f)
                << "slot " << slot << ": expected column " << column << ", row " << row;
        }

        // Nothing sounds once the samples have ended, until the next hit.
        for (int t = start + sampleLength; t < std::min (out.getNumSamples(), start + onsettest::ms (100)); ++t)
            ASSERT_EQ (out.getSample (1, t), 0.0f) << "sample " << t;
        // The next search begins after this hit's samples end.
        searchFrom = start + sampleLength;
    }
}

TEST (OutputMix, FullyWetOutputStaysFiniteWhateverTheInputHolds)
{
    auto processor = makePreparedProcessor();
    // At mix 1 the dry weight is 0. In float, 0 × NaN and 0 × infinity are still NaN, so a finite
    // output means the non-finite input never reaches it.
    setParameter (*processor, VastrinParameters::mix, 1.0f);

    auto input = lowNoise (2, 4096, 5);
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 200, std::numeric_limits<float>::infinity());
    input.setSample (0, 300, -std::numeric_limits<float>::infinity());

    const auto out = process (*processor, input, { 512 });
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < out.getNumSamples(); ++n)
            ASSERT_TRUE (std::isfinite (out.getSample (channel, n))) << "channel " << channel << ", sample " << n;
}

// The message thread's side of the voices while audio runs: cell and browser previews, mute, velocity
// ranges, round-robin resets and snapshot publication. Checks that the audio thread stays within bounds and
// real-time safe; under ThreadSanitizer it also checks the hand-over of every shared value.
TEST (VoiceThreading, MessageThreadEditsWhileTheAudioThreadPlays)
{
    // Blocks of 128 samples, with samples of 2000 frames in slot 0 (3 columns) and slot 1 (2
    // columns).
    auto processor = makePreparedProcessor (128);
    loadColumns (*processor, 0, { 0, 4, 8 }, 3, 2000);
    loadColumns (*processor, 1, { 2, 11 }, 2, 2000);
    setParameter (*processor, VastrinParameters::rrMode, 2.0f);
    setParameter (*processor, VastrinParameters::rrReset, 2.0f);

    std::atomic<bool> stop { false };
    // Rotates through six edits, one every 200 µs, until the audio loop ends.
    std::thread messageThread ([&] {
        juce::Random random (5);
        for (int step = 0; ! stop.load(); ++step)
        {
            switch (step % 6)
            {
                case 0: processor->requestPreviewVoiceForCell (random.nextInt (4), random.nextInt (12), random.nextInt (5)); break;
                case 1:
                    processor->previewBuffer.store (std::make_shared<const juce::AudioBuffer<float>> (silence (2, 500)));
                    processor->previewStartPending.store (true);
                    break;
                case 2: processor->toggleSlotMuted (random.nextInt (2)); break;
                case 3:
                    processor->slotVelocityRangeStart[1].store (random.nextFloat());
                    processor->slotVelocityRangeEnd[1].store (random.nextFloat());
                    break;
                case 4: processor->resetMatrixPlaybackRuntime(); break;
                default:
                    // Slot 1 is republished once every 60 steps.
                    if (step % 60 == 5)
                        loadColumns (*processor, 1, { random.nextInt (12) }, 1 + random.nextInt (5), 2000);
                    processor->previewPlaying.store (false);
                    break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Triggers fired between blocks stand in for detected hits.
    for (int block = 0; block < 1500; ++block)
    {
        if (block % 3 == 0)
            fire (*processor, (float) (block % 7) / 6.0f, 0.8f);
        process (*processor, silence (2, 128), { 128 });
    }

    stop.store (true);
    messageThread.join();

    for (const auto& voice : processor->voicePool.voices)
        if (voice.active)
        {
            // However the edits interleaved, every active voice stays within its length and within
            // a valid column.
            EXPECT_LE (voice.position, voice.length);
            EXPECT_GE (voice.velocityColumn, 0);
            EXPECT_LT (voice.velocityColumn, Processor::playbackColumnCount);
        }
}
