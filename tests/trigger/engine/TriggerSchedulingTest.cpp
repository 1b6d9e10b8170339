#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "PluginProcessor.h"
#include "ProcessorRunner.h"
#include "RealtimeGuard.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

// The trigger stage between the onset tracker and the voices. The rig below runs the trigger stage's calls of
// the sample loop in the loop's order, writes each sample's input peak into the peak history (the detector's
// job) and hands over accepted hits at chosen samples, so that onset times, ages and levels are exact.
namespace
{
    using Processor = NewProjectAudioProcessor;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int studioLatency48k = 1114;
    constexpr std::int64_t timelineStart = 480000;

    // A drum hit as one instance hears it: a flat-topped peak envelope that decays after its first 64 samples.
    struct Hit
    {
        std::int64_t onset;       // sample of the run (detectorClock; the timeline adds timelineStart)
        int acceptDelay;          // the tracker accepts it this many samples after the onset
        float level;              // its largest peak
        float candidateStrength;  // what the tracker measured
        float confidence = 0.5f;
    };

    void setParameter (Processor& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    class TriggerRig
    {
    public:
        TriggerRig()
        {
            // Low thresholds, so that the weaker linked hits still count.
            setParameter (processor, "detail", 1.0f);
            processor.prepareToPlay (rate, blockSize);
            removedAt.reserve (256); // recorded inside the guarded loop: no allocation there
        }

        Processor processor;
        std::vector<Hit> hits;
        std::map<std::int64_t, float> extraPeaks; // single peaks placed by a test
        bool hasTimeline = true;
        bool anySlotPlayable = true;
        int samplesPerBlock = blockSize;

        // Observations
        std::vector<std::int64_t> removedAt; // samples at which the pending queue shrank

        std::int64_t now() const { return processor.inputStage.detectorClock; }
        Processor::InstanceLinkSlot& ownSlot() { return Processor::getSharedInstanceLinkBus().slots[processor.instanceLinkSlotIndex.load()]; }

        float peakAt (std::int64_t sample) const
        {
            const auto extra = extraPeaks.find (sample);
            auto peak = extra != extraPeaks.end() ? extra->second : 0.0f;
            for (const auto& hit : hits)
            {
                const auto age = sample - hit.onset;
                if (age >= 0 && age < 64)
                    peak = std::max (peak, hit.level);
                else if (age >= 64 && age < 4000)
                    peak = std::max (peak, hit.level * std::exp (-(float) (age - 64) / 300.0f));
            }
            return peak;
        }

        void runBlock (int numSamples = 0)
        {
            auto& p = processor;
            Processor::BlockValues block;
            block.numSamples = numSamples > 0 ? numSamples : samplesPerBlock;
            block.hasTimeline = hasTimeline;
            block.timelineStart = hasTimeline ? timelineStart + p.inputStage.streamSampleCount : -1;
            p.readBlockParameters (block);
            block.anySlotPlayable = anySlotPlayable;

            // The trigger stage runs on the audio thread: no allocation, lock or wait.
            RealtimeGuard::Scope guard ("trigger stage block");

            ++p.processedBlockCount;
            p.prepareTriggerBlock (block);

            for (int i = 0; i < block.numSamples; ++i)
            {
                Processor::SampleFrame frame;
                frame.index = i;

                p.hostTimelineSample = block.hasTimeline ? block.timelineStart + i : -1;
                p.dropStaleOnsetCandidates();

                frame.peak = peakAt (p.inputStage.detectorClock);
                p.onsetDetector.peakHistory[(size_t) p.inputStage.writePosition] = frame.peak;

                p.advanceLinkPublishCooldown();
                p.advanceLookaheadCounts();

                const auto before = p.pendingTriggerCount;
                p.processPendingTriggers (block, frame);
                if (p.pendingTriggerCount < before)
                    removedAt.push_back (p.inputStage.detectorClock);

                p.retryPendingTriggerScheduling (block);

                for (const auto& hit : hits)
                    if (hit.onset + hit.acceptDelay == p.inputStage.detectorClock)
                        accept (block, hit);

                p.advanceSampleClocks();
            }

            guard.end();
        }

        // Stops exactly at `sample` (the last block may be shorter).
        void runUntil (std::int64_t sample)
        {
            while (processor.inputStage.detectorClock < sample)
                runBlock ((int) std::min ((std::int64_t) samplesPerBlock, sample - processor.inputStage.detectorClock));
        }

    private:
        // What the onset tracker does with an accepted hit: a fresh ring holding the new candidate, then the
        // trigger stage.
        void accept (const Processor::BlockValues& block, const Hit& hit)
        {
            auto& p = processor;
            p.onsetCandidateRead = p.onsetCandidateWrite;
            if (hit.onset > p.lastOnsetCandidateTime)
            {
                p.onsetCandidates[(size_t) p.onsetCandidateWrite] = { hit.onset, hit.candidateStrength, hit.confidence };
                p.onsetCandidateWrite = (p.onsetCandidateWrite + 1) % Processor::onsetCandidateCapacity;
                p.lastOnsetCandidateTime = hit.onset;
            }
            p.publishAndScheduleAcceptedHit (block, hit.onset, hit.candidateStrength);
        }
    };

    // Runs two linked instances block by block, as a host does with two tracks.
    void runTogether (TriggerRig& a, TriggerRig& b, std::int64_t until)
    {
        while (a.now() < until || b.now() < until)
        {
            a.runBlock();
            b.runBlock();
        }
    }

    void listenTo (TriggerRig& listener, const TriggerRig& source)
    {
        setParameter (listener.processor, "instanceLinkMode", 0.0f); // "Hard"
        listener.processor.setSelectedInstanceLinkIds ({ source.processor.instanceLinkId.load() });
    }

    std::int32_t stateOfHit (TriggerRig& rig, std::int32_t hitNumber)
    {
        const auto& event = rig.ownSlot().events[(hitNumber - 1) % Processor::instanceLinkEventCount];
        EXPECT_EQ (event.slotSequence.load(), hitNumber);
        return event.state.load();
    }

    constexpr std::int32_t published = 1, fired = 1 | 2, suppressed = 1 | 4;

    class TriggerSchedulingTest : public ::testing::Test
    {
    protected:
        fixtures::ScopedTempHome home;
    };
}

//==============================================================================
TEST_F (TriggerSchedulingTest, VelocityCurveBendsThePosition)
{
    const struct { float position, curve, expected; } cases[] {
        { 0.5f, 1.0f, 0.96875f },   // 1 - 0.5^5
        { 0.5f, -1.0f, 0.03125f },  // 0.5^5
        { 0.5f, 0.5f, 0.875f },     // 1 - 0.5^3
        { 0.5f, -0.5f, 0.125f },
        { 0.5f, 0.0001f, 0.5f },    // too small to bend
        { 0.5f, -0.0001f, 0.5f },
        { 0.0f, 1.0f, 0.0f },
        { 1.0f, -1.0f, 1.0f },
        { 0.3f, 0.25f, 1.0f - std::pow (0.7f, 2.0f) },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Processor::applyVelocityCurve (c.position, c.curve), c.expected, 1.0e-6f)
            << c.position << " curve " << c.curve;
}

TEST_F (TriggerSchedulingTest, WithoutLevelingTheStrengthIsTheVelocity)
{
    const struct { float peak, gain, position; } cases[] {
        { 0.25f, 0.25f, 0.25f },
        { 1.0f, 1.0f, 1.0f },
        { 1.4f, 1.2f, 1.0f },  // the gain stops at 1.2, the position at 1
        { 2.0f, 1.2f, 1.0f },  // the strength itself stops at 1.5
        { -0.1f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Processor::HitLevelMemory memory;
        const auto velocity = Processor::shapeTriggerVelocity (c.peak, 0.0f, 0.0f, memory);
        EXPECT_FLOAT_EQ (velocity.voiceGain, c.gain) << c.peak;
        EXPECT_FLOAT_EQ (velocity.velocityPosition, c.position) << c.peak;
        EXPECT_FLOAT_EQ (velocity.level, juce::jlimit (0.0f, 1.5f, c.peak)) << c.peak;
        // The memory learns even while leveling is off.
        EXPECT_TRUE (memory.levelingMemoryValid);
        EXPECT_FLOAT_EQ (memory.levelingMemory, juce::jlimit (0.0f, 1.5f, c.peak));
    }
}

TEST_F (TriggerSchedulingTest, FullLevelingPlaysEveryHitAtTheTop)
{
    Processor::HitLevelMemory memory;
    for (const auto peak : { 0.05f, 0.9f, 0.3f, 1.3f, 0.0f })
    {
        const auto velocity = Processor::shapeTriggerVelocity (peak, 1.0f, 0.0f, memory);
        EXPECT_FLOAT_EQ (velocity.velocityPosition, 1.0f) << peak;
        EXPECT_FLOAT_EQ (velocity.voiceGain, 1.0f) << peak;
        memory.previousHitLevel = velocity.level;
        memory.previousHitGain = velocity.voiceGain;
        memory.previousHitValid = true;
    }
}

TEST_F (TriggerSchedulingTest, HalfLevelingFollowsTheMemoryAndKeepsGainsConsistent)
{
    Processor::HitLevelMemory memory;

    const auto first = Processor::shapeTriggerVelocity (0.5f, 0.5f, 0.0f, memory);
    EXPECT_FLOAT_EQ (first.level, 0.5f);
    EXPECT_NEAR (first.voiceGain, 0.5f * 0.70794576f + (1.0f - 0.5f * 0.70794576f) * 0.5f, 1.0e-6f); // ~0.677
    EXPECT_NEAR (first.voiceGain, 0.677f, 0.001f);
    EXPECT_FLOAT_EQ (first.velocityPosition, 0.75f);
    EXPECT_FLOAT_EQ (memory.levelingMemory, 0.5f);

    // The first voice played with a column level factor of 1.
    memory.previousHitLevel = first.level;
    memory.previousHitGain = first.voiceGain;
    memory.previousHitValid = true;

    const auto second = Processor::shapeTriggerVelocity (0.52f, 0.5f, 0.0f, memory);
    EXPECT_NEAR (second.level, 0.51f, 1.0e-6f);
    // Level ratio 1.02: the -3 dB gain of 0.361 is raised to 0.96 x 0.677.
    const auto held = 0.96f * first.voiceGain;
    EXPECT_NEAR (second.voiceGain, held + (1.0f - held) * 0.5f, 1.0e-6f);
    EXPECT_NEAR (second.voiceGain, 0.825f, 0.001f);
    EXPECT_NEAR (memory.levelingMemory, 0.5f + 0.02f * 0.28f, 1.0e-6f); // rises fast

    // A much softer hit is not held to the previous gain, and the memory falls slowly.
    memory.previousHitLevel = second.level;
    memory.previousHitGain = second.voiceGain;
    const auto memoryBefore = memory.levelingMemory;
    const auto soft = Processor::shapeTriggerVelocity (0.1f, 0.5f, 0.0f, memory);
    const auto softLevel = 0.1f + (memoryBefore - 0.1f) * 0.5f;
    EXPECT_NEAR (soft.level, softLevel, 1.0e-6f);
    const auto softGain = softLevel * 0.70794576f;
    EXPECT_NEAR (soft.voiceGain, softGain + (1.0f - softGain) * 0.5f, 1.0e-6f);
    EXPECT_NEAR (memory.levelingMemory, memoryBefore + (0.1f - memoryBefore) * 0.08f, 1.0e-6f);
}

TEST_F (TriggerSchedulingTest, GainConsistencyOnlyNearThePreviousLevel)
{
    // previous hit: level 0.5 played at gain 0.4; leveling 0.25; the memory equals each new strength.
    const struct { float level; bool held; } cases[] {
        { 0.5f * 0.87f, false }, { 0.5f * 0.89f, true }, { 0.5f, true }, { 0.5f * 1.13f, true }, { 0.5f * 1.15f, false },
    };

    for (const auto& c : cases)
    {
        Processor::HitLevelMemory memory;
        memory.levelingMemory = c.level;
        memory.levelingMemoryValid = true;
        memory.previousHitLevel = 0.5f;
        memory.previousHitGain = 0.4f;
        memory.previousHitValid = true;

        const auto velocity = Processor::shapeTriggerVelocity (c.level, 0.25f, 0.0f, memory);
        auto gain = c.level * 0.70794576f;
        if (c.held)
            gain = juce::jlimit (0.96f * 0.4f, 1.04f * 0.4f, gain);
        EXPECT_NEAR (velocity.voiceGain, gain + (1.0f - gain) * 0.25f, 1.0e-6f) << c.level;
    }
}

TEST_F (TriggerSchedulingTest, CurveAppliesAfterLeveling)
{
    Processor::HitLevelMemory memory;
    const auto velocity = Processor::shapeTriggerVelocity (0.5f, 0.2f, -1.0f, memory);
    EXPECT_NEAR (velocity.velocityPosition, std::pow (0.5f * 0.8f + 0.2f, 5.0f), 1.0e-6f);
}

//==============================================================================
TEST_F (TriggerSchedulingTest, FiresOneLookaheadAfterItsOnsetWithTheStrengthOfItsSpan)
{
    // Studio mode at 48 kHz: a hit accepted 300 samples after its onset waits 814 more samples, so it fires
    // exactly when the delayed dry signal reaches the onset. Its strength is the largest peak from 48 samples
    // (1 ms) before the onset until that moment.
    constexpr std::int64_t onset = 5000;
    const struct { const char* name; std::vector<std::pair<std::int64_t, float>> peaks; float candidate; float expected; } cases[] {
        { "the hit itself", {}, 0.2f, 0.3f },
        { "the candidate's own measure", {}, 0.7f, 0.7f },
        { "1 ms before the onset counts", { { onset - 48, 0.8f } }, 0.2f, 0.8f },
        { "earlier does not", { { onset - 49, 0.8f } }, 0.2f, 0.3f },
        { "the firing sample counts", { { onset + studioLatency48k, 0.9f } }, 0.2f, 0.9f },
        { "later does not", { { onset + studioLatency48k + 1, 0.9f } }, 0.2f, 0.3f },
        { "after acceptance, while waiting", { { onset + 700, 0.6f } }, 0.2f, 0.6f },
        { "between onset and acceptance", { { onset + 299, 0.5f } }, 0.2f, 0.5f },
    };

    for (const auto& c : cases)
    {
        TriggerRig rig;
        ASSERT_EQ (rig.processor.latencySamples, studioLatency48k);
        rig.hits.push_back ({ onset, 300, 0.3f, c.candidate });
        for (const auto& [sample, level] : c.peaks)
            rig.extraPeaks[sample] = level;

        rig.runUntil (onset + 301);
        ASSERT_EQ (rig.processor.pendingTriggerCount, 1) << c.name;
        const auto& trigger = rig.processor.pendingTriggers[(size_t) rig.processor.pendingTriggerRead];
        EXPECT_EQ (trigger.candidateTime, onset) << c.name;
        EXPECT_EQ (trigger.dueTime, onset + studioLatency48k) << c.name;
        EXPECT_EQ (trigger.linkTime, timelineStart + onset) << c.name;
        EXPECT_EQ (trigger.linkSequence, 1) << c.name;

        rig.runUntil (onset + studioLatency48k + 600);
        ASSERT_EQ (rig.removedAt, (std::vector<std::int64_t> { onset + studioLatency48k })) << c.name;
        // The first fired hit seeds the leveling memory with its strength.
        EXPECT_TRUE (rig.processor.hitLevelMemory.levelingMemoryValid) << c.name;
        EXPECT_FLOAT_EQ (rig.processor.hitLevelMemory.levelingMemory, c.expected) << c.name;
        EXPECT_EQ (stateOfHit (rig, 1), fired) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, PublishesTheHitAndRaisesItsStrengthWhileWaiting)
{
    TriggerRig rig;
    const auto sequenceBefore = Processor::getSharedInstanceLinkBus().eventSequence.load();
    rig.hits.push_back ({ 6000, 200, 0.4f, 0.1f });
    rig.extraPeaks[6000 + 900] = 0.65f;
    rig.extraPeaks[6000 + studioLatency48k + 1] = 0.9f; // after it fired

    rig.runUntil (6000 + 201);
    auto& slot = rig.ownSlot();
    ASSERT_EQ (slot.eventCount.load(), 1u);
    const auto& event = slot.events[0];
    EXPECT_EQ (event.sampleTime.load(), timelineStart + 6000);
    EXPECT_FLOAT_EQ (event.strength.load(), 0.4f); // the span's peak, not only the candidate's 0.1
    EXPECT_EQ (event.state.load(), published);
    EXPECT_EQ (event.sequence.load(), sequenceBefore + 1);
    EXPECT_NE (event.timeMs.load(), 0u);

    rig.runUntil (6000 + 1000);
    EXPECT_FLOAT_EQ (event.strength.load(), 0.65f);
    EXPECT_EQ (event.state.load(), published);

    rig.runUntil (6000 + studioLatency48k + 100);
    EXPECT_FLOAT_EQ (event.strength.load(), 0.65f);
    EXPECT_EQ (event.state.load(), fired);
}

TEST_F (TriggerSchedulingTest, PublishCooldownSkipsAHitRightAfterAnother)
{
    TriggerRig rig;
    // n(1.2 ms) = 58 samples at 48 kHz; the cool-down starts with the first hit's acceptance.
    rig.hits.push_back ({ 8000, 100, 0.5f, 0.5f });
    rig.hits.push_back ({ 8030, 127, 0.5f, 0.5f }); // accepted 57 samples later: not published
    rig.hits.push_back ({ 8100, 58, 0.5f, 0.5f });  // accepted 58 samples after the second: published

    rig.runUntil (8300);
    auto& slot = rig.ownSlot();
    ASSERT_EQ (slot.eventCount.load(), 2u);
    EXPECT_EQ (slot.events[0].sampleTime.load(), timelineStart + 8000);
    EXPECT_EQ (slot.events[1].sampleTime.load(), timelineStart + 8100);
}

TEST_F (TriggerSchedulingTest, WithoutTimelineNothingIsPublishedButHitsStillFire)
{
    TriggerRig rig;
    rig.hasTimeline = false;
    rig.hits.push_back ({ 4000, 100, 0.5f, 0.5f });
    rig.runUntil (4000 + studioLatency48k + 10);

    EXPECT_EQ (rig.ownSlot().eventCount.load(), 0u);
    EXPECT_EQ (rig.removedAt, (std::vector<std::int64_t> { 4000 + studioLatency48k }));
    EXPECT_TRUE (rig.processor.hitLevelMemory.levelingMemoryValid);
}

TEST_F (TriggerSchedulingTest, WithoutPlayableSamplesHitsArePublishedButNotScheduled)
{
    TriggerRig rig;
    rig.anySlotPlayable = false;
    rig.hits.push_back ({ 4000, 100, 0.5f, 0.5f });
    rig.runUntil (4000 + studioLatency48k + 10);

    EXPECT_EQ (rig.ownSlot().eventCount.load(), 1u);
    EXPECT_EQ (stateOfHit (rig, 1), published);
    EXPECT_TRUE (rig.removedAt.empty());
    EXPECT_FALSE (rig.processor.scheduleRetryPending);
}

TEST_F (TriggerSchedulingTest, CandidatesTooOldOrUnsureAreNotScheduled)
{
    // The look-ahead has filled, so the oldest usable onset lies latencySamples - 1 back.
    const struct { const char* name; int acceptDelay; float confidence; bool scheduled; } cases[] {
        { "usable", 100, 0.5f, true },
        { "at the age limit", studioLatency48k - 1, 0.5f, true },
        { "older than the look-ahead", studioLatency48k, 0.5f, false },
        { "confidence just enough", 100, 0.00025f, true },
        { "confidence too low", 100, 0.0002f, false },
    };

    for (const auto& c : cases)
    {
        TriggerRig rig;
        rig.hits.push_back ({ 3000, c.acceptDelay, 0.5f, 0.5f, c.confidence });
        rig.runUntil (3000 + c.acceptDelay + 1);
        EXPECT_EQ (rig.processor.pendingTriggerCount, c.scheduled ? 1 : 0) << c.name;
        EXPECT_EQ (rig.processor.scheduleRetryPending, ! c.scheduled) << c.name;

        // An unusable candidate is given up after latencySamples retries.
        rig.runUntil (3000 + c.acceptDelay + 1 + studioLatency48k + 10);
        EXPECT_FALSE (rig.processor.scheduleRetryPending) << c.name;
        EXPECT_EQ (rig.processor.onsetCandidateRead, rig.processor.onsetCandidateWrite) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, AFullQueueRetriesUntilAPlaceIsFree)
{
    TriggerRig rig;
    // 17 hits 60 samples apart, each accepted 20 samples after its onset: the 17th finds 16 waiting.
    for (int i = 0; i < 17; ++i)
        rig.hits.push_back ({ 4000 + 60 * i, 20, 0.2f, 0.2f });

    const std::int64_t lastAccept = 4000 + 60 * 16 + 20;
    rig.runUntil (lastAccept + 1);
    EXPECT_EQ (rig.processor.pendingTriggerCount, 16);
    EXPECT_TRUE (rig.processor.scheduleRetryPending);

    // The first trigger fires at its due time and the waiting one takes its place in the same sample.
    rig.runUntil (4000 + studioLatency48k + 1);
    EXPECT_FALSE (rig.processor.scheduleRetryPending);
    EXPECT_EQ (rig.processor.pendingTriggerCount, 16);

    rig.runUntil (lastAccept + 2 * studioLatency48k);
    ASSERT_EQ (rig.removedAt.size(), 17u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (rig.removedAt[(size_t) i], 4000 + 60 * i + studioLatency48k) << i;
}

TEST_F (TriggerSchedulingTest, AnOnsetIsNeverPlayedTwice)
{
    TriggerRig rig;
    // As if a voice had already started for an onset at 6000.
    rig.processor.lastFiredOnset = 6000;
    rig.hits.push_back ({ 5500, 100, 0.3f, 0.3f });
    rig.runUntil (5500 + studioLatency48k + 10);

    EXPECT_EQ (rig.removedAt, (std::vector<std::int64_t> { 5500 + studioLatency48k }));
    EXPECT_FALSE (rig.processor.hitLevelMemory.levelingMemoryValid); // dropped before any velocity work
    EXPECT_EQ (stateOfHit (rig, 1), published);                      // neither fired nor suppressed

    rig.hits.push_back ({ 6700, 100, 0.3f, 0.3f });
    rig.runUntil (6700 + studioLatency48k + 10);
    EXPECT_TRUE (rig.processor.hitLevelMemory.levelingMemoryValid);
    EXPECT_EQ (stateOfHit (rig, 2), fired);
}

TEST_F (TriggerSchedulingTest, ResetEmptiesTheQueuesAndMemories)
{
    TriggerRig rig;
    rig.hits.push_back ({ 4000, 100, 0.3f, 0.3f });
    rig.hits.push_back ({ 6000, 100, 0.3f, 0.3f });
    rig.runUntil (6000 + 101);
    ASSERT_EQ (rig.processor.pendingTriggerCount, 1);
    ASSERT_GE (rig.processor.lastOnsetCandidateTime, 0);

    rig.processor.resetDetectionRuntime();
    EXPECT_EQ (rig.processor.pendingTriggerCount, 0);
    EXPECT_EQ (rig.processor.onsetCandidateRead, rig.processor.onsetCandidateWrite);
    EXPECT_EQ (rig.processor.lastOnsetCandidateTime, -1);
    EXPECT_EQ (rig.processor.lastFiredOnset, -1);
    EXPECT_FALSE (rig.processor.hitLevelMemory.levelingMemoryValid);
    EXPECT_FALSE (rig.processor.hitLevelMemory.previousHitValid);
    EXPECT_EQ (rig.ownSlot().eventCount.load(), 0u);
    EXPECT_EQ (rig.processor.linkResetSequence, Processor::getSharedInstanceLinkBus().eventSequence.load());

    // The clocks restart at 0 and the next onset is taken again.
    rig.hits = { { 1500, 100, 0.3f, 0.3f } };
    rig.removedAt.clear();
    rig.runUntil (1500 + studioLatency48k + 10);
    EXPECT_EQ (rig.removedAt, (std::vector<std::int64_t> { 1500 + studioLatency48k }));
}

//==============================================================================
TEST_F (TriggerSchedulingTest, TheQuieterOfTwoLinkedInstancesIsSuppressed)
{
    // A hears the stroke at -6 dB, B at -20 dB, 1 ms later; both listen to each other.
    TriggerRig a, b;
    listenTo (a, b);
    listenTo (b, a);
    a.hits.push_back ({ 5000, 200, 0.5f, 0.5f });
    b.hits.push_back ({ 5048, 200, 0.1f, 0.1f });

    runTogether (a, b, 5048 + studioLatency48k + 2 * blockSize);

    EXPECT_EQ (stateOfHit (a, 1), fired);
    EXPECT_EQ (stateOfHit (b, 1), suppressed);
    EXPECT_TRUE (a.processor.hitLevelMemory.levelingMemoryValid);
    EXPECT_FALSE (b.processor.hitLevelMemory.levelingMemoryValid); // nothing fired
    EXPECT_EQ (a.removedAt.size(), 1u);
    EXPECT_EQ (b.removedAt.size(), 1u);
}

TEST_F (TriggerSchedulingTest, BleedNeedsTheOtherToBeSelectedAndListening)
{
    const struct { const char* name; bool bSelectsA; bool bHard; bool aSelectsB; int expectedB; } cases[] {
        { "B listens to A", true, true, false, suppressed },
        { "B does not select A", false, true, false, fired },
        { "B is Off", true, false, false, fired },
        { "only A listens (to B's weaker hit)", false, true, true, fired },
    };

    for (const auto& c : cases)
    {
        TriggerRig a, b;
        if (c.bSelectsA)
            b.processor.setSelectedInstanceLinkIds ({ a.processor.instanceLinkId.load() });
        setParameter (b.processor, "instanceLinkMode", c.bHard ? 0.0f : 1.0f);
        if (c.aSelectsB)
            listenTo (a, b);

        a.hits.push_back ({ 5000, 200, 0.5f, 0.5f });
        b.hits.push_back ({ 5048, 200, 0.1f, 0.1f });
        runTogether (a, b, 5048 + studioLatency48k + 2 * blockSize);

        EXPECT_EQ (stateOfHit (b, 1), c.expectedB) << c.name;
        EXPECT_EQ (stateOfHit (a, 1), fired) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, AnInstanceSetToOffStillPublishesForOthers)
{
    // B does not listen, but A listens to B, which heard the stroke much louder.
    TriggerRig a, b;
    listenTo (a, b);
    a.hits.push_back ({ 5000, 200, 0.1f, 0.1f });
    b.hits.push_back ({ 5000, 200, 0.6f, 0.6f });
    runTogether (a, b, 5000 + studioLatency48k + 2 * blockSize);

    EXPECT_EQ (b.ownSlot().eventCount.load(), 1u);
    EXPECT_EQ (stateOfHit (b, 1), fired);
    EXPECT_EQ (stateOfHit (a, 1), suppressed);
}

TEST_F (TriggerSchedulingTest, WindowsAndRatiosDecideBleed)
{
    // A's hit at 0.5; B's onset follows by `offset` samples at 48 kHz (n(3.5 ms) = 168).
    const struct { const char* name; int offset; float windowMs; float bLevel; int expectedB; } cases[] {
        { "close, below 0.42 of A", 48, 14.0f, 0.2f, suppressed },
        { "close, at 0.42 of A", 48, 14.0f, 0.21f, fired },
        { "close, B first", -48, 14.0f, 0.2f, suppressed },
        { "close edge (3.5 ms) keeps the close ratio", 168, 14.0f, 0.2f, suppressed },
        { "10 ms later, below 0.75 of A", 480, 14.0f, 0.3f, suppressed },
        { "10 ms later, above 0.75 of A", 480, 14.0f, 0.4f, fired },
        { "10 ms later, 5 ms window", 480, 5.0f, 0.3f, fired },
        { "at the 14 ms window edge", 672, 14.0f, 0.3f, suppressed },
        { "just beyond the 14 ms window", 673, 14.0f, 0.3f, fired },
        { "A 4 ms later than B: beyond the close window", -192, 14.0f, 0.05f, fired },
        { "window below 2 ms counts as 2 ms", 97, 1.0f, 0.1f, fired },
        { "window of 2 ms", 96, 2.0f, 0.1f, suppressed },
        { "a 40 ms window reaches 39.6 ms", 1900, 40.0f, 0.3f, suppressed },
    };

    for (const auto& c : cases)
    {
        TriggerRig a, b;
        listenTo (b, a);
        setParameter (b.processor, "instanceLinkWindowMs", c.windowMs);

        a.hits.push_back ({ 5000, 200, 0.5f, 0.5f });
        b.hits.push_back ({ 5000 + c.offset, 200, c.bLevel, c.bLevel });
        runTogether (a, b, 5000 + std::max (0, c.offset) + studioLatency48k + 2 * blockSize);

        EXPECT_EQ (stateOfHit (b, 1), c.expectedB) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, WeakLinkedHitsNeverSuppress)
{
    // The strength floor is the larger of -39.7 dB and 1.3 x the threshold.
    const struct { const char* name; float detail; float aLevel; float bLevel; int expectedB; } cases[] {
        { "below -39.7 dB", 1.0f, 0.0103f, 0.001f, fired },
        { "at -39.7 dB", 1.0f, 0.0104f, 0.001f, suppressed },
        { "below 1.3 x a -19 dB threshold", 0.5f, 0.14f, 0.01f, fired },
        { "above 1.3 x a -19 dB threshold", 0.5f, 0.15f, 0.01f, suppressed },
    };

    for (const auto& c : cases)
    {
        TriggerRig a, b;
        listenTo (b, a);
        setParameter (b.processor, "detail", c.detail);
        a.hits.push_back ({ 5000, 200, c.aLevel, c.aLevel });
        b.hits.push_back ({ 5000, 200, c.bLevel, c.bLevel });
        runTogether (a, b, 5000 + studioLatency48k + 2 * blockSize);
        EXPECT_EQ (stateOfHit (b, 1), c.expectedB) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, TheStrongestMatchDecides)
{
    // B listens to two instances: one barely louder nearby, one much louder 6 ms away.
    TriggerRig a, c, b;
    setParameter (b.processor, "instanceLinkMode", 0.0f);
    b.processor.setSelectedInstanceLinkIds ({ a.processor.instanceLinkId.load(), c.processor.instanceLinkId.load() });

    a.hits.push_back ({ 5000, 200, 0.25f, 0.25f });
    c.hits.push_back ({ 5000 - 288, 200, 0.5f, 0.5f });
    b.hits.push_back ({ 5000, 200, 0.2f, 0.2f });

    // Against c alone: 0.2 < 0.75 x 0.5. Against a alone, 0.2 >= 0.42 x 0.25 would fire.
    while (b.now() < 5000 + studioLatency48k + 2 * blockSize)
    {
        a.runBlock();
        c.runBlock();
        b.runBlock();
    }
    EXPECT_EQ (stateOfHit (b, 1), suppressed);
}

TEST_F (TriggerSchedulingTest, ALinkedTriggerNeverFiresInTheBlockThatScheduledIt)
{
    // Blocks longer than the look-ahead: the hit falls due inside its own block.
    const struct { bool linked; std::int64_t expectedFire; } cases[] {
        { false, 4100 + studioLatency48k },
        { true, 6144 }, // the first sample of the next block
    };

    for (const auto& c : cases)
    {
        TriggerRig rig, other;
        rig.samplesPerBlock = 2048;
        if (c.linked)
            listenTo (rig, other);

        rig.hits.push_back ({ 4100, 20, 0.5f, 0.5f });
        rig.runUntil (4100 + 3 * studioLatency48k);
        EXPECT_EQ (rig.removedAt, (std::vector<std::int64_t> { c.expectedFire })) << c.linked;
    }
}

TEST_F (TriggerSchedulingTest, LinkResetForgetsEarlierHits)
{
    TriggerRig a, b;
    listenTo (b, a);
    a.hits.push_back ({ 5000, 100, 0.6f, 0.6f });
    b.hits.push_back ({ 5000, 600, 0.1f, 0.1f });

    // A publishes; then B's host loops back before B's hit is accepted.
    runTogether (a, b, 5000 + 200);
    ASSERT_EQ (a.ownSlot().eventCount.load(), 1u);
    b.processor.resetInstanceLinkRuntime();
    EXPECT_EQ (b.processor.linkResetSequence, a.ownSlot().events[0].sequence.load());

    runTogether (a, b, 5000 + 600 + studioLatency48k + 2 * blockSize);
    EXPECT_EQ (stateOfHit (b, 1), fired);
}

TEST_F (TriggerSchedulingTest, WaitingTriggersLoseTheirEventsAtALinkReset)
{
    TriggerRig rig;
    rig.hits.push_back ({ 5000, 100, 0.3f, 0.3f });
    rig.runUntil (5000 + 101);
    ASSERT_EQ (rig.processor.pendingTriggerCount, 1);

    rig.processor.resetInstanceLinkRuntime();
    // A new hit reuses number 1 in the emptied ring; the old trigger must not touch it.
    rig.hits.push_back ({ 5300, 10, 0.05f, 0.05f });
    rig.runUntil (5000 + studioLatency48k + 10);
    EXPECT_EQ (rig.ownSlot().eventCount.load(), 1u);
    EXPECT_EQ (rig.ownSlot().events[0].sampleTime.load(), timelineStart + 5300);
    EXPECT_EQ (rig.ownSlot().events[0].state.load(), published); // the first trigger fired, unmarked
    EXPECT_LT (rig.ownSlot().events[0].strength.load(), 0.25f);     // not raised to the first hit's 0.3
}

TEST_F (TriggerSchedulingTest, AnInstanceWithoutABusSlotNeitherPublishesNorCompares)
{
    std::vector<std::unique_ptr<TriggerRig>> rigs;
    for (int i = 0; i < 33; ++i)
        rigs.push_back (std::make_unique<TriggerRig>());

    auto& loud = *rigs[0];
    auto& unslotted = *rigs[32];
    ASSERT_EQ (unslotted.processor.instanceLinkSlotIndex.load(), -1);
    listenTo (unslotted, loud);

    const auto sequenceBefore = Processor::getSharedInstanceLinkBus().eventSequence.load();
    loud.hits.push_back ({ 5000, 200, 0.8f, 0.8f });
    unslotted.hits.push_back ({ 5000, 200, 0.05f, 0.05f });
    runTogether (loud, unslotted, 5000 + studioLatency48k + 2 * blockSize);

    // The quiet hit fires: without a slot there is no comparison.
    EXPECT_EQ (unslotted.removedAt.size(), 1u);
    EXPECT_TRUE (unslotted.processor.hitLevelMemory.levelingMemoryValid);
    // Only the loud one published.
    EXPECT_EQ (Processor::getSharedInstanceLinkBus().eventSequence.load(), sequenceBefore + 1);
}

//==============================================================================
// The same through the whole block pipeline: real detection of generated drum hits, a playing host timeline
// and a loaded slot, two instances processed block by block as a host does with two tracks.
namespace
{
    class PlayingTimeline : public juce::AudioPlayHead
    {
    public:
        std::int64_t position = timelineStart;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            return info;
        }
    };

    struct StrokeAt
    {
        int position; // sample of the run
        float level;  // the burst is clipped at this level, so its peak is exact
    };

    struct LinkedInstance
    {
        LinkedInstance (float hitLevel, int hitOffset) : LinkedInstance (std::vector<StrokeAt> { { hitStart + hitOffset, hitLevel } }) {}

        explicit LinkedInstance (const std::vector<StrokeAt>& strokes)
        {
            EXPECT_TRUE (ProcessorRunner::setMainLayout (*processor, juce::AudioChannelSet::stereo(),
                                                         juce::AudioChannelSet::stereo()));
            setParameter (*processor, "detail", 1.0f);
            processor->setPlayHead (&timeline);
            ProcessorRunner::prepare (*processor, rate, blockSize);
            processor->commitMatrixState (0, Processor::MatrixMappingMode::manual, playableMatrix());

            // The strokes as this instance hears them.
            buffer.setSize (2, blockSize);
            output.setSize (2, totalLength);
            output.clear();
            input.setSize (2, totalLength);
            input.clear();
            for (const auto& stroke : strokes)
            {
                auto hit = fixtures::makeDecayingNoiseBurst (1, 4800, rate, 1.0f, 0.03, 7);
                hit.applyGain (2.0f * stroke.level / hit.getMagnitude (0, 0, hit.getNumSamples()));
                auto* samples = hit.getWritePointer (0);
                for (int i = 0; i < hit.getNumSamples(); ++i)
                    samples[i] = juce::jlimit (-stroke.level, stroke.level, samples[i]);
                for (int channel = 0; channel < 2; ++channel)
                    input.addFrom (channel, stroke.position, hit, 0, 0, hit.getNumSamples());
            }
        }

        static Processor::MatrixState playableMatrix()
        {
            auto layer = std::make_shared<Processor::SampleLayer>();
            layer->audio.setSize (1, 64);
            layer->audio.clear();
            layer->audio.setSample (0, 0, 0.5f);
            layer->sampleRate = rate;
            layer->file = juce::File ("/generated/click.wav");
            layer->peak = 0.5f;
            layer->channels = 1;
            layer->lengthSamples = 64;
            layer->lengthSeconds = 64.0 / rate;

            Processor::MatrixCell cell;
            cell.file = layer->file;
            cell.occupied = true;
            cell.enabled = true;
            cell.source = Processor::MatrixMappingSource::manual;
            cell.peak = layer->peak;
            cell.sampleRate = layer->sampleRate;
            cell.channels = 1;
            cell.lengthSamples = layer->lengthSamples;
            cell.lengthSeconds = layer->lengthSeconds;
            cell.layer = layer;

            Processor::MatrixState state;
            state.at (0, 0) = cell;
            return state;
        }

        void processNextBlock()
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, input, channel, processed, blockSize);

            timeline.position = timelineStart + processed;
            juce::MidiBuffer midi;
            RealtimeGuard::expectRealtimeSafe ([&] { processor->processBlock (buffer, midi); }, "processBlock");
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, processed, buffer, channel, 0, blockSize);
            processed += blockSize;
        }

        Processor::InstanceLinkSlot& slot() const
        {
            return Processor::getSharedInstanceLinkBus().slots[processor->instanceLinkSlotIndex.load()];
        }

        static constexpr int hitStart = 9600;
        static constexpr int totalLength = 48 * blockSize * 2;

        std::unique_ptr<Processor> processor = std::make_unique<Processor>();
        PlayingTimeline timeline;
        juce::AudioBuffer<float> input, buffer, output;
        int processed = 0;
    };

    void processTogether (LinkedInstance& a, LinkedInstance& b)
    {
        while (a.processed + blockSize <= LinkedInstance::totalLength)
        {
            a.processNextBlock();
            b.processNextBlock();
        }
    }
}

TEST_F (TriggerSchedulingTest, LinkedInstancesHearingOneStrokeThroughTheWholePipeline)
{
    // A hears the stroke at -6 dB, B at -20 dB and 1 ms later.
    const struct { const char* name; bool bListens; bool aListens; int expectedA; int expectedB; } cases[] {
        { "B listens to A", true, false, fired, suppressed },
        { "both listen", true, true, fired, suppressed },
        { "B set to Off", false, true, fired, fired },
    };

    for (const auto& c : cases)
    {
        LinkedInstance a (0.5f, 0), b (0.1f, 48);
        setParameter (*b.processor, "instanceLinkMode", c.bListens ? 0.0f : 1.0f);
        b.processor->setSelectedInstanceLinkIds ({ a.processor->instanceLinkId.load() });
        setParameter (*a.processor, "instanceLinkMode", c.aListens ? 0.0f : 1.0f);
        a.processor->setSelectedInstanceLinkIds ({ b.processor->instanceLinkId.load() });

        processTogether (a, b);

        // Each instance detected the stroke once and published it at its own onset.
        ASSERT_EQ (a.slot().eventCount.load(), 1u) << c.name;
        ASSERT_EQ (b.slot().eventCount.load(), 1u) << c.name;
        const auto& eventA = a.slot().events[0];
        const auto& eventB = b.slot().events[0];
        EXPECT_NEAR ((double) (eventB.sampleTime.load() - eventA.sampleTime.load()), 48.0, 8.0) << c.name;
        EXPECT_NEAR (eventA.strength.load(), 0.5f, 0.02f) << c.name;
        EXPECT_NEAR (eventB.strength.load(), 0.1f, 0.01f) << c.name;

        EXPECT_EQ (eventA.state.load(), c.expectedA) << c.name;
        EXPECT_EQ (eventB.state.load(), c.expectedB) << c.name;
        EXPECT_EQ (b.processor->pendingTriggerCount, 0) << c.name;
        EXPECT_EQ (b.processor->hitLevelMemory.levelingMemoryValid, c.expectedB == fired) << c.name;

        // At "mix" 1 only the voices sound: a suppressed hit leaves its instance silent.
        EXPECT_GT (a.output.getMagnitude (0, LinkedInstance::totalLength), 0.0f) << c.name;
        EXPECT_EQ (b.output.getMagnitude (0, LinkedInstance::totalLength) > 0.0f, c.expectedB == fired) << c.name;
    }
}

TEST_F (TriggerSchedulingTest, AFiredHitStartsItsVoiceWhenTheDelayedDrySignalReachesItsOnset)
{
    // Leveling 0.5 and one slot whose column level factor is 1: a first hit of strength 0.5 plays at
    // 0.354 + 0.646 x 0.5, a second one of 0.52, 200 ms later, is held near that gain.
    constexpr int first = 9600, second = 19200;
    LinkedInstance instance ({ { first, 0.5f }, { second, 0.52f } });
    auto& processor = *instance.processor;
    setParameter (processor, "leveling", 0.5f);
    setParameter (processor, "velocityCurve", 0.0f);
    setParameter (processor, "mix", 1.0f); // only the voices sound
    const auto latency = processor.latencySamples;
    ASSERT_EQ (latency, studioLatency48k);

    std::vector<std::pair<std::int64_t, float>> fired; // onset and gain of every hit that started a voice
    while (instance.processed + blockSize <= LinkedInstance::totalLength)
    {
        const auto before = processor.lastFiredOnset;
        instance.processNextBlock();
        if (processor.lastFiredOnset != before)
            fired.emplace_back (processor.lastFiredOnset, processor.hitLevelMemory.previousHitGain);
    }

    ASSERT_EQ (fired.size(), 2u);
    EXPECT_NEAR ((double) fired[0].first, first, 24.0);
    EXPECT_NEAR ((double) fired[1].first, second, 24.0);

    const auto firstGain = 0.5f * 0.70794576f + (1.0f - 0.5f * 0.70794576f) * 0.5f;
    EXPECT_NEAR (fired[0].second, firstGain, 1.0e-5f);
    EXPECT_NEAR (fired[0].second, 0.677f, 0.001f);
    const auto held = 0.96f * firstGain;
    EXPECT_NEAR (fired[1].second, held + (1.0f - held) * 0.5f, 1.0e-5f);
    EXPECT_NEAR (fired[1].second, 0.825f, 0.001f);
    EXPECT_FLOAT_EQ (processor.displayHitLevels[0], 0.52f);
    EXPECT_NEAR (processor.displayHitLevels[1], 0.51f, 1.0e-6f);

    // The click of each voice sounds exactly one look-ahead after the hit's onset, where the delayed dry
    // onset is (the dry signal is muted by "mix" 1).
    for (const auto& [onset, gain] : fired)
    {
        const auto at = (int) (onset + latency);
        EXPECT_FLOAT_EQ (instance.output.getSample (0, at), 0.5f * gain) << onset;
        EXPECT_FLOAT_EQ (instance.output.getSample (1, at), 0.5f * gain) << onset;
        EXPECT_EQ (instance.output.getMagnitude (at - 200, 200), 0.0f) << onset;
        EXPECT_EQ (instance.output.getMagnitude (at + 1, 200), 0.0f) << onset;
    }
}

TEST_F (TriggerSchedulingTest, HitsWaitingWhileTheBlockCounterWrapsStillFireAndLetLaterHitsThrough)
{
    // The 32-bit block counter wraps after days of small blocks. Wherever it wraps around the first hit (before,
    // during or after its wait), both hits fire, also with the extra block the link waits.
    constexpr int first = 9600, second = 19200;
    for (const auto linked : { false, true })
    {
        for (int wrapBlock = 34; wrapBlock <= 46; ++wrapBlock)
        {
            LinkedInstance instance ({ { first, 0.5f }, { second, 0.5f } });
            auto& processor = *instance.processor;
            setParameter (processor, "instanceLinkMode", linked ? 0.0f : 1.0f);
            processor.setSelectedInstanceLinkIds (linked ? std::vector<std::uint64_t> { 0x5eed } : std::vector<std::uint64_t> {});
            // Block b (from 0) counts as 2^32 - wrapBlock + b: block wrapBlock is block 0 again.
            processor.processedBlockCount = (std::uint32_t) (0u - (std::uint32_t) wrapBlock - 1u);

            std::vector<std::int64_t> fired;
            while (instance.processed + blockSize <= LinkedInstance::totalLength)
            {
                const auto before = processor.lastFiredOnset;
                instance.processNextBlock();
                if (processor.lastFiredOnset != before)
                    fired.push_back (processor.lastFiredOnset);
            }

            ASSERT_EQ (fired.size(), 2u) << "wrap at block " << wrapBlock << (linked ? ", linked" : "");
            EXPECT_NEAR ((double) fired[0], first, 24.0) << wrapBlock;
            EXPECT_NEAR ((double) fired[1], second, 24.0) << wrapBlock;
            EXPECT_EQ (processor.pendingTriggerCount, 0) << wrapBlock;
        }
    }
}
