/*
 * Tests the onset tracker alone, with no detector in front of it. The first test checks that
 * prepare turns a sample rate into spans counted in samples, and that a rate of zero or less
 * leaves the last spans in place. The second test writes a made-up detector history into the
 * look-ahead rings one sample at a time. For each sample it builds a matching DetectorSample,
 * advances the accepted-hit age and then calls process. It records each accepted onset as the
 * acceptance sample minus the placed offset, and at the end checks what reset clears.
 */
#include "engine/OnsetTracker.h"
#include "RealtimeGuard.h"
#include "TrackerHistoryRings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The onset tracker alone, prepared for its rate and fed by the test instead of a detector.

TEST (OnsetTrackerStage, PrepareComputesItsSpansFromTheRateAndKeepsThemForNoRate)
{
    struct Case
    {
        double rate;
        OnsetTracker::Spans spans;
    };
    // 0.5, 1, 5, 10 and 10 ms, the release e(20 ms), then 1 and 8 ms: each at least one sample.
    const Case cases[] {
        { 48000.0, { 24, 48, 240, 480, 480, std::exp (-1.0f / 960.0f), 48, 384 } },
        { 44100.0, { 22, 44, 220, 441, 441, std::exp (-1.0f / 882.0f), 44, 353 } },
        { 96000.0, { 48, 96, 480, 960, 960, std::exp (-1.0f / 1920.0f), 96, 768 } },
        { 500.0, { 1, 1, 2, 5, 5, std::exp (-1.0f / 10.0f), 1, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OnsetTracker::Spans spans;
        {
            auto tracker = std::make_unique<OnsetTracker>();
            tracker->prepare (c.rate);
            spans = tracker->getSpans();

            // A rate that is not positive keeps the last spans.
            tracker->prepare (0.0);
            tracker->prepare (-1.0);
            // memcmp compares the whole struct byte for byte, so the float release must also be
            // unchanged bit for bit.
            EXPECT_EQ (std::memcmp (&tracker->getSpans(), &spans, sizeof (spans)), 0);
        }
        const int got[] { spans.attackJumpSamples, spans.attackMarginSamples, spans.attackGrowthSamples,
                          spans.attackSuppressedSamples, spans.attackWarmupSamples, spans.preOnsetSamples,
                          spans.postOnsetSamples };
        const int want[] { c.spans.attackJumpSamples, c.spans.attackMarginSamples, c.spans.attackGrowthSamples,
                           c.spans.attackSuppressedSamples, c.spans.attackWarmupSamples, c.spans.preOnsetSamples,
                           c.spans.postOnsetSamples };
        for (size_t k = 0; k < std::size (got); ++k)
            EXPECT_EQ (got[k], want[k]) << "span " << k;
        // This is an exact float comparison, so the tracker's release must equal std::exp of the
        // same float argument.
        EXPECT_EQ (spans.attackLevelRelease, c.spans.attackLevelRelease);
    }
}

// On a detector stream written here: three fronts over a quiet floor, the second within "retrigger" of the first.
TEST (OnsetTrackerStage, AcceptsFrontsOnTheirAttackAndHoldsRetriggerBetweenThem)
{
    // The ring length sets the look-ahead, and validCount is capped at it below.
    constexpr int latency = 1162;
    constexpr int length = 7000;
    // The second front is 200 samples after the first, which is inside holdSamples (720), so it is
    // expected to be rejected. The third front is 2000 samples on, past the hold.
    const std::int64_t fronts[] { 2000, 2200, 4000 }; // the look-ahead's history is full by the first

    OnsetTracker::BlockSettings settings;
    settings.thresholdAmp = 0.1f;
    settings.effThreshold = 0.1f;
    settings.levelFactor = 1.0f;
    settings.maxWait = 384;
    settings.holdSamples = 720;
    settings.fiveMsSamples = 240;
    settings.twentyMsSamples = 960;
    settings.quietFloor = 5.0e-5f;

    TrackerHistoryRings detectorHistory (latency);
    auto& rings = detectorHistory.rings;
    auto& history = detectorHistory.history;

    auto tracker = std::make_unique<OnsetTracker>();
    tracker->prepare (48000.0);
    tracker->reset();
    std::vector<std::int64_t> accepted;
    int rejected = 0;

    for (std::int64_t now = 0; now < length; ++now)
    {
        // Each front: the input jumps from the floor and decays; the detector's novelty rises 20 samples later.
        std::int64_t age = -1;
        // The fronts are in ascending order, so the age ends up measured from the latest front
        // already reached.
        for (const auto front : fronts)
            if (now >= front)
                age = now - front;
        const auto level = age >= 0 ? 0.5f * std::exp (-(float) age / 2000.0f) : 0.0f;
        // The detector channels are raised for 40 samples, ages 20 to 59, after each front.
        const auto excited = age >= 20 && age < 60;

        // Ring 0 is the input level. At age 0 it is 0.001 + 0.5, which is the 0.501 strength
        // expected below.
        rings[0][(size_t) history.writePosition] = 0.001f + level;
        // Ring 1 spikes only on the front's own sample, marking the attack the onset should be
        // placed on.
        rings[1][(size_t) history.writePosition] = age == 0 ? 0.5f : 0.0005f;
        rings[2][(size_t) history.writePosition] = excited ? 0.5f : 0.0f;
        rings[3][(size_t) history.writePosition] = excited ? 0.4f : 0.0f;
        rings[4][(size_t) history.writePosition] = excited ? 0.02f : 0.0f;
        history.validCount = std::min (history.validCount + 1, latency);

        OnsetTracker::DetectorSample sample;
        sample.normalizedTimingNovelty = excited ? 0.5f : 0.0f;
        sample.frontRise = excited ? 0.02f : 0.0f;
        sample.frontRatio = excited ? 1.5f : 1.0f;
        sample.bandsOk = excited;
        sample.bandMask = excited ? 3 : 0;
        sample.triggerSignal = level;
        sample.timingNovelty = sample.normalizedTimingNovelty;
        sample.frontSlowEnv = level;

        // The hit age is advanced before process on every sample, with the hold taken from the
        // settings.
        tracker->advanceAcceptedHitAge (settings.holdSamples);
        OnsetTracker::PlacedOnset placed;
        bool wasAccepted = false;
        RealtimeGuard::expectRealtimeSafe ([&] { wasAccepted = tracker->process (settings, sample, history, now, -1, placed); },
                                           "tracker sample");
        if (wasAccepted)
        {
            // The placed offset counts back from the accepting sample to the attack.
            accepted.push_back (now - placed.offset);
            EXPECT_TRUE (tracker->decision.accepted);
            EXPECT_EQ (tracker->lastCandidateOnset, now - placed.offset);
            EXPECT_EQ (tracker->samplesSinceAcceptedHit, 0);
            EXPECT_NEAR (placed.strength, 0.501f, 0.001f);
        }
        // Rejections are summed over the whole run, and the second front should supply at least
        // one.
        rejected += tracker->decision.candidateRejected ? 1 : 0;

        // The write position wraps at the ring length, so the history stays circular.
        if (++history.writePosition >= latency)
            history.writePosition = 0;
    }

    // The first and third fronts, each on its attack; the second came within "retrigger" and played nothing.
    ASSERT_EQ (accepted.size(), 2u);
    EXPECT_EQ (accepted[0], fronts[0]);
    EXPECT_EQ (accepted[1], fronts[2]);
    EXPECT_GE (rejected, 1);

    // Reset returns the candidate, age and pre-onset times to -1 and stops front tracking.
    tracker->reset();
    EXPECT_FALSE (tracker->frontTracker.active);
    EXPECT_EQ (tracker->lastCandidateOnset, -1);
    EXPECT_EQ (tracker->samplesSinceAcceptedHit, -1);
    EXPECT_EQ (tracker->preOnsetTime, -1);
}
