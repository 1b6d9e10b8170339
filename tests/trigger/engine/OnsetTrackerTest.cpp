#include "DrumTracks.h"
#include "OnsetTestSupport.h"
#include "RealtimeGuard.h"

#include <algorithm>
#include <limits>

// The onset tracker, acceptance with the retrigger spacing and the placement of each accepted onset, driven
// through the processor with generated drum fixtures. Onset times are detectorClock positions, which equal
// sample positions in the fixtures (the clock starts at 0 with prepareToPlay).

using namespace onsettest;

namespace
{
    // A hit starting at its full level with a smooth decay: a low drum (a cosine starting at its peak, so the
    // attack is the first sample) or a noise burst, full-band or high-passed.
    juce::AudioBuffer<float> lowHit (float peak, double sampleRate = rate)
    {
        const auto length = ms (120, sampleRate);
        juce::AudioBuffer<float> hit (1, length);
        for (int i = 0; i < length; ++i)
            hit.setSample (0, i, peak * (float) (std::exp (-(double) i / (0.05 * sampleRate))
                                                 * std::cos (2.0 * juce::MathConstants<double>::pi * 90.0 * (double) i
                                                             / sampleRate)));
        return hit;
    }

    juce::AudioBuffer<float> hitOf (Band band, float peak, int seed, double sampleRate = rate)
    {
        if (band == Band::low)
            return lowHit (peak, sampleRate);
        return makeHit (band, peak, 0.03, ms (120, sampleRate), seed, sampleRate);
    }

    float largestPeak (const juce::AudioBuffer<float>& input, int from, int to)
    {
        auto largest = 0.0f;
        for (int i = std::max (0, from); i <= to && i < input.getNumSamples(); ++i)
            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                largest = std::max (largest, std::abs (input.getSample (channel, i)));
        return largest;
    }

    const char* bandName (Band band)
    {
        return band == Band::low ? "low" : band == Band::high ? "high" : "full";
    }

    std::string listOf (const std::vector<std::int64_t>& onsets)
    {
        std::string list = "onsets:";
        for (const auto onset : onsets)
            list += " " + std::to_string (onset);
        return list;
    }

    bool hasOnsetOn (const std::vector<std::int64_t>& onsets, std::int64_t attack)
    {
        return std::any_of (onsets.begin(), onsets.end(), [attack] (std::int64_t onset)
                            { return std::abs (onset - attack) <= ms (1.0); });
    }

    // Every onset lies within 1 ms of the attack nearest to it, or more than 10 ms after it (a tail taken for a
    // hit), or more than 25 ms before it: a hit is played on its attack or not at all, never before the drum.
    void expectFoundHitsOnTheirAttacks (const std::vector<std::int64_t>& onsets, const std::vector<int>& attacks)
    {
        for (const auto onset : onsets)
        {
            auto nearest = std::numeric_limits<std::int64_t>::max();
            for (const auto attack : attacks)
                if (std::abs (onset - attack) < std::abs (onset - nearest))
                    nearest = attack;
            if (nearest == std::numeric_limits<std::int64_t>::max())
                continue;

            EXPECT_FALSE (onset > nearest + ms (1.0) && onset <= nearest + ms (10.0) && ! hasOnsetOn (onsets, nearest))
                << "onset " << onset << " late for the attack at " << nearest << ", " << listOf (onsets);
            EXPECT_FALSE (onset < nearest - ms (1.0) && onset > nearest - ms (25.0))
                << "onset " << onset << " before the attack at " << nearest << ", " << listOf (onsets);
        }
    }

    // As above, and every attack of `attacks` has an onset within 1 ms of it.
    void expectHitsOnTheirAttacks (const std::vector<std::int64_t>& onsets, const std::vector<int>& attacks)
    {
        for (const auto attack : attacks)
            EXPECT_TRUE (hasOnsetOn (onsets, attack)) << "no onset within 1 ms of the attack at " << attack << ", "
                                                      << listOf (onsets);
        expectFoundHitsOnTheirAttacks (onsets, attacks);
    }

    // Every expected attack has exactly one onset at or shortly after it, and there is no other onset.
    void expectOnsetsAt (const Observation& seen, const std::vector<int>& attacks, int lateBy)
    {
        ASSERT_EQ (seen.onsets.size(), attacks.size()) << describe (seen);
        for (size_t k = 0; k < attacks.size(); ++k)
        {
            EXPECT_GE (seen.onsets[k].time, attacks[k]) << "hit " << k << ", " << describe (seen);
            EXPECT_LE (seen.onsets[k].time, attacks[k] + lateBy) << "hit " << k << ", " << describe (seen);
        }
    }
}

TEST (OnsetTracker, SilenceNeverGivesAnOnset)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto processor = makeProcessor (sampleRate);
        const auto seen = run (*processor, silence (ms (300, sampleRate)));

        EXPECT_TRUE (seen.onsets.empty()) << describe (seen);
        EXPECT_EQ (processor->onsetCandidateRead, processor->onsetCandidateWrite);
        EXPECT_EQ (processor->onsetTracker.lastCandidateOnset, -1);
        EXPECT_FALSE (processor->onsetTracker.frontTracker.active);
        EXPECT_EQ (processor->onsetTracker.preOnsetTime, -1);
    }
}

TEST (OnsetTracker, IsolatedHitsAreAcceptedOnceOnTheirAttack)
{
    struct Case
    {
        Band band;
        float peak;
        double sampleRate;
        bool liveMode;
    };
    const Case cases[] {
        { Band::full, 0.8f, 48000.0, false }, { Band::full, 0.3f, 48000.0, false }, { Band::low, 0.8f, 48000.0, false },
        { Band::low, 0.5f, 48000.0, false },  { Band::high, 0.8f, 48000.0, false }, { Band::high, 0.5f, 48000.0, false },
        { Band::full, 0.5f, 44100.0, false }, { Band::low, 0.5f, 96000.0, false },  { Band::high, 0.8f, 96000.0, false },
        // Live Mode: a look-ahead of one block plus 3.5 ms (680 samples here) bounds the history.
        { Band::full, 0.8f, 48000.0, true },  { Band::high, 0.8f, 48000.0, true },  { Band::low, 0.5f, 44100.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (bandName (c.band)) + " " + std::to_string (c.peak) + " at "
                      + std::to_string (c.sampleRate) + (c.liveMode ? ", live" : ""));
        const auto sr = c.sampleRate;
        // The first hit comes after the look-ahead history has filled; the others follow 150 ms apart.
        const std::vector<int> attacks { ms (100, sr), ms (250, sr), ms (400, sr) };
        auto processor = makeProcessor (sr, [&] (Processor& p)
                                        { setParameter (p, VastrinParameters::liveMode, c.liveMode ? 1.0f : 0.0f); });
        EXPECT_EQ (processor->liveModeActive, c.liveMode);
        const auto input = pattern (ms (550, sr), attacks, [&] (int k) { return hitOf (c.band, c.peak, k + 1, sr); });
        const auto seen = run (*processor, input);

        expectOnsetsAt (seen, attacks, ms (0.5, sr));

        for (size_t k = 0; k < seen.onsets.size(); ++k)
        {
            // The strength is the largest input peak the history holds from the attack up to the sample
            // before the acceptance (the trigger queue keeps raising it while the hit waits).
            const auto& onset = seen.onsets[k];
            const auto last = (int) std::min (onset.acceptedAt - 1, onset.time + ms (8.0, sr));
            EXPECT_FLOAT_EQ (onset.strength, largestPeak (input, attacks[k], last));
            if (c.band != Band::high)
            {
                EXPECT_FLOAT_EQ (onset.strength, c.peak); // these fixtures start at their peak
            }
            EXPECT_GE (onset.confidence, 0.0005f);
            EXPECT_LE (onset.confidence, 4.0f);
            EXPECT_GT (onset.acceptedAt, onset.time - 1);
            EXPECT_LE (onset.acceptedAt - onset.time, processor->latencySamples);
        }
    }
}

TEST (OnsetTracker, DensePatternsTriggerEveryHit)
{
    struct Case
    {
        const char* name;
        int spacingMs;
        int count;
    };
    const Case cases[] {
        { "alternating low and high, 60 ms", 60, 12 },
        { "alternating low and high, 100 ms", 100, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> attacks;
        for (int k = 0; k < c.count; ++k)
            attacks.push_back (ms (100) + k * ms (c.spacingMs));

        auto processor = makeProcessor();
        const auto input = pattern (attacks.back() + ms (150), attacks, [] (int k)
                                    { return k % 2 == 0 ? lowHit (0.7f) : hitOf (Band::high, 0.9f, k); });
        const auto seen = run (*processor, input);

        expectOnsetsAt (seen, attacks, ms (1.0));
    }
}

TEST (OnsetTracker, RetriggerIsTheLeastSpacingOfAcceptedOnsets)
{
    struct Case
    {
        float retriggerMs;
        int gapMs;
        int expectedOnsets;
    };
    // Two equal hits: the second one counts only when it lies at least "retrigger" after the first.
    const Case cases[] {
        { 15.0f, 3, 1 },  { 15.0f, 8, 1 },  { 15.0f, 12, 1 }, { 15.0f, 45, 2 },
        { 60.0f, 45, 1 }, { 60.0f, 80, 2 }, { 250.0f, 200, 1 }, { 8.0f, 45, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("retrigger " + std::to_string (c.retriggerMs) + " ms, gap " + std::to_string (c.gapMs) + " ms");
        auto processor = makeProcessor (rate, [&] (Processor& p) { setParameter (p, VastrinParameters::retrigger, c.retriggerMs); });
        const std::vector<int> attacks { ms (100), ms (100) + ms (c.gapMs) };
        const auto input = pattern (ms (450), attacks, [] (int k) { return hitOf (Band::full, 0.6f, k + 5); });
        const auto seen = run (*processor, input);

        ASSERT_EQ ((int) seen.onsets.size(), c.expectedOnsets) << describe (seen);
        EXPECT_GE (seen.onsets[0].time, attacks[0]);
        EXPECT_LE (seen.onsets[0].time, attacks[0] + ms (0.5));

        if (c.expectedOnsets == 2)
        {
            const auto holdSamples = ms (c.retriggerMs);
            EXPECT_GE (seen.onsets[1].time - seen.onsets[0].time, holdSamples);
            EXPECT_GE (seen.onsets[1].time, attacks[1]);
            EXPECT_LE (seen.onsets[1].time, attacks[1] + ms (2.0));
        }
    }
}

TEST (OnsetTracker, ARingingSustainDoesNotTriggerAgain)
{
    struct Case
    {
        const char* name;
        double ringHz;
        float ringLevel;
        double ringDecay;
    };
    const Case cases[] {
        { "tom shell at 180 Hz", 180.0, 0.6f, 0.3 },
        { "floor tom at 90 Hz", 90.0, 0.7f, 0.5 },
        { "snare ring at 330 Hz", 330.0, 0.5f, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        auto input = silence (ms (800));
        fixtures::mixInto (input, hitOf (Band::full, 0.9f, 3), ms (100));
        fixtures::mixInto (input, makeRing (c.ringHz, c.ringLevel, c.ringDecay, ms (700)), ms (100));

        const auto seen = run (*processor, input);

        expectOnsetsAt (seen, { ms (100) }, ms (0.5));
        // The tail was held down by the suppressor, which stayed within its limits.
        EXPECT_TRUE (seen.suppressorInRange);
        EXPECT_FLOAT_EQ (seen.largestSuppressionDb, 24.0f);
    }
}

TEST (OnsetTracker, HitsUnderAConstantHumKeepTheirPlaces)
{
    for (const auto humHz : { 50.0, 60.0 })
    {
        SCOPED_TRACE (humHz);
        auto input = silence (ms (900));
        // The hum fades in, so it has no attack of its own, and then stays at -54 dB.
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto fade = std::min (1.0f, (float) i / (float) ms (150));
            const auto hum = 0.002f * fade * (float) std::sin (2.0 * juce::MathConstants<double>::pi * humHz * i / rate);
            for (int channel = 0; channel < 2; ++channel)
                input.addSample (channel, i, hum);
        }

        const std::vector<int> attacks { ms (250), ms (400), ms (550), ms (700) };
        for (size_t k = 0; k < attacks.size(); ++k)
            fixtures::mixInto (input, hitOf (Band::full, 0.5f, (int) k + 10), attacks[k]);

        auto processor = makeProcessor();
        const auto seen = run (*processor, input);

        expectOnsetsAt (seen, attacks, ms (0.5));
    }
}

TEST (OnsetTracker, DetailAndSensitivitySetTheLevelAHitMustReach)
{
    struct Case
    {
        float detail;
        float sensitivity;
        float hitPeak;
        bool accepted;
    };
    // The trigger signal of a full-band burst peaks at roughly 0.7 of its level; a hit is accepted when that
    // peak reaches the threshold of "detail" times the level factor of "sensitivity".
    const Case cases[] {
        { 0.5f, 0.8f, 0.3f, true },    // -19 dB, level factor 1
        { 0.5f, 0.8f, 0.1f, false },
        { 0.0f, 0.8f, 0.3f, false },   // -8.5 dB
        { 0.0f, 0.8f, 0.8f, true },
        { 1.0f, 0.8f, 0.03f, true },   // -46 dB
        { 1.0f, 0.8f, 0.004f, false },
        { 0.5f, 0.8f, 0.18f, true },   // s = 1: the threshold itself
        { 0.5f, 0.0f, 0.18f, false },  // s = 0.22: about 1.517 x the threshold
        { 0.5f, 0.0f, 0.35f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("detail " + std::to_string (c.detail) + ", sensitivity " + std::to_string (c.sensitivity)
                      + ", hit " + std::to_string (c.hitPeak));
        auto processor = makeProcessor (rate, [&] (Processor& p)
        {
            setParameter (p, VastrinParameters::detail, c.detail);
            setParameter (p, VastrinParameters::sensitivity, c.sensitivity);
        });

        const std::vector<int> attacks { ms (100), ms (250) };
        const auto input = pattern (ms (400), attacks, [&] (int k) { return hitOf (Band::full, c.hitPeak, k + 20); });
        const auto seen = run (*processor, input);

        if (c.accepted)
            expectOnsetsAt (seen, attacks, ms (0.5));
        else
            EXPECT_TRUE (seen.onsets.empty()) << describe (seen);
    }
}

TEST (OnsetTracker, BeforeTheHistoryFillsTheOnsetStaysWithinWhatIsHeld)
{
    // Hits right after preparation: the look-ahead history is not yet full, so the onset is the tracker's peak
    // time, never further back than the samples already held.
    for (const auto attack : { 20, 200, 600 })
    {
        SCOPED_TRACE (attack);
        auto processor = makeProcessor();
        auto input = silence (ms (200));
        fixtures::mixInto (input, hitOf (Band::full, 0.8f, 7), attack);

        const auto seen = run (*processor, input);

        ASSERT_EQ (seen.onsets.size(), 1u) << describe (seen);
        const auto& onset = seen.onsets.front();
        EXPECT_LT (onset.acceptedAt, processor->latencySamples);
        EXPECT_GE (onset.time, attack);
        EXPECT_LE (onset.time, onset.acceptedAt);
        EXPECT_LE (onset.time, attack + ms (1.0));
    }
}

TEST (OnsetTracker, AfterADetectionResetHitsAreFoundAgain)
{
    auto processor = makeProcessor();
    const auto first = run (*processor, pattern (ms (300), { ms (100) }, [] (int) { return hitOf (Band::full, 0.8f, 2); }));
    ASSERT_EQ (first.onsets.size(), 1u) << describe (first);

    // A reset (as when host playback starts) restarts the clock; the candidate memory starts over with it.
    processor->resetDetectionRuntime();
    EXPECT_TRUE (processor->onsetDetector.candidateQuietGate);
    EXPECT_EQ (processor->lastOnsetCandidateTime, -1);
    EXPECT_EQ (processor->onsetTracker.lastCandidateOnset, -1);
    EXPECT_EQ (processor->onsetTracker.samplesSinceAcceptedHit, -1);
    EXPECT_EQ (processor->onsetCandidateRead, processor->onsetCandidateWrite);

    const auto second = run (*processor, pattern (ms (300), { ms (100) }, [] (int) { return hitOf (Band::full, 0.8f, 3); }));
    expectOnsetsAt (second, { ms (100) }, ms (0.5));
    // The first written candidate opens the quiet gate again.
    EXPECT_FALSE (processor->onsetDetector.candidateQuietGate);
}

TEST (OnsetTracker, AcceptanceArmsTheHoldAndCountsTheRetriggerTime)
{
    auto processor = makeProcessor();
    std::int64_t acceptedAt = -1;
    std::vector<int> ages;
    const auto input = pattern (ms (200), { ms (100) }, [] (int) { return hitOf (Band::full, 0.8f, 4); });
    run (*processor, input, [&] (Processor& p, std::int64_t sample)
    {
        if (p.onsetTracker.decision.accepted)
        {
            acceptedAt = sample;
            EXPECT_EQ (p.onsetTracker.acceptHoldCountdown, 1);
            EXPECT_EQ (p.onsetTracker.preOnsetTime, -1);
            EXPECT_EQ (p.onsetTracker.lastCandidateOnset, p.lastOnsetCandidateTime);
        }
        if (acceptedAt >= 0)
            ages.push_back (p.onsetTracker.samplesSinceAcceptedHit);
    });

    ASSERT_GE (acceptedAt, 0);
    // 0 at the accepting sample, then one more per sample until the retrigger time (15 ms) has passed.
    const auto holdSamples = ms (15);
    ASSERT_GT ((int) ages.size(), holdSamples + 1);
    for (int k = 0; k < holdSamples; ++k)
        ASSERT_EQ (ages[(size_t) k], k);
    EXPECT_EQ (ages[(size_t) holdSamples], -1);
    EXPECT_EQ (ages.back(), -1);
}

TEST (OnsetTracker, SecondHitsOfPairsLandOnTheirAttacks)
{
    // The second of two equal hits arrives while the sustain suppressor holds the first one's tail down, so the
    // detector sees it only when the suppressor reopens, milliseconds later: it is placed on its attack anyway.
    // At 15 and 20 ms (the retrigger time and just over it) the suppressor may hold a second hit off entirely;
    // one that is played is played on its attack.
    for (const auto gapMs : { 15, 20, 30, 40, 60, 100 })
    {
        SCOPED_TRACE ("gap " + std::to_string (gapMs) + " ms");
        const auto track = drumtracks::identicalPairs (gapMs);
        auto processor = makeProcessor();
        const auto onsets = candidateTimes (*processor, track.audio);
        if (gapMs >= 30)
        {
            expectHitsOnTheirAttacks (onsets, track.attacks);
            continue;
        }

        expectFoundHitsOnTheirAttacks (onsets, track.attacks);
        for (size_t k = 0; k < track.attacks.size(); k += 2)
            EXPECT_TRUE (hasOnsetOn (onsets, track.attacks[k])) << "first hit at " << track.attacks[k];
    }
}

TEST (OnsetTracker, StrokesOfARollLandOnTheirAttacks)
{
    // Each stroke of a roll arrives on the last one's tail, about as loud: the suppressor holds it back and its
    // rise hardly stands above the level held from the stroke before. The strokes played are played on their
    // attacks (a roll's quiet start stays under the threshold; a few strokes in the fastest part go unplayed).
    const auto track = drumtracks::snareRolls();
    auto processor = makeProcessor();
    const auto onsets = candidateTimes (*processor, track.audio);

    auto played = 0, onTheirAttacks = 0;
    std::vector<double> errors;
    for (const auto attack : track.attacks)
    {
        auto nearest = std::numeric_limits<std::int64_t>::max();
        for (const auto onset : onsets)
            if (std::abs (onset - attack) < std::abs (nearest - attack))
                nearest = onset;
        if (nearest == std::numeric_limits<std::int64_t>::max() || std::abs (nearest - attack) > ms (10.0))
            continue;
        ++played;
        onTheirAttacks += std::abs (nearest - attack) <= ms (1.0) ? 1 : 0;
        errors.push_back (std::abs ((double) (nearest - attack)));
    }

    ASSERT_GE (played, (int) track.attacks.size() / 3);
    EXPECT_GE (onTheirAttacks, played * 85 / 100) << onTheirAttacks << " of " << played << ", " << listOf (onsets);
    std::sort (errors.begin(), errors.end());
    EXPECT_LE (errors[errors.size() / 2], ms (0.5));
}

TEST (OnsetTracker, ASofterSecondHitOverARingingTomLandsOnItsAttack)
{
    // 6 dB softer than the first and no louder than the first's ring 200 ms on, a tom's second hit shows as a
    // beat in the ring before its own stick: the attack the tracker's first attempt on it began at is found.
    const auto track = drumtracks::softerPairs (6.0f);
    auto processor = makeProcessor();
    const auto onsets = candidateTimes (*processor, track.audio);
    expectFoundHitsOnTheirAttacks (onsets, track.attacks);

    // The pairs from 40 ms apart on are all played.
    const auto& gaps = drumtracks::pairGapsMs();
    ASSERT_EQ (track.attacks.size(), 2 * gaps.size());
    for (size_t k = 0; k < gaps.size(); ++k)
        if (gaps[k] >= 40)
        {
            EXPECT_TRUE (hasOnsetOn (onsets, track.attacks[2 * k])) << "gap " << gaps[k] << " ms, first hit";
            EXPECT_TRUE (hasOnsetOn (onsets, track.attacks[2 * k + 1])) << "gap " << gaps[k] << " ms, second hit";
        }
}

TEST (OnsetTracker, HitsInARoomLandOnTheirAttacks)
{
    // Reflections, a 0.6 s reverberation and a hum and noise floor keep the detector busy between the hits; a
    // hit is never placed before its direct sound, nor after it.
    const auto track = drumtracks::roomSnares();
    auto processor = makeProcessor();
    expectHitsOnTheirAttacks (candidateTimes (*processor, track.audio), track.attacks);

    // Pairs in the same room, 15 to 500 ms apart: every hit played lands on its attack.
    const auto pairs = drumtracks::roomPairs();
    auto another = makeProcessor();
    expectFoundHitsOnTheirAttacks (candidateTimes (*another, pairs.audio), pairs.attacks);
}

TEST (OnsetTracker, ALoudHitArrivingOnAFailingAttemptIsPlayed)
{
    // The hiss after a soft kick keeps starting attempts that give up 8 ms later; the loud kick that arrives on
    // the last of them is followed as a front of its own and played on its attack.
    struct Case
    {
        std::uint32_t seed;
        bool bleed;
    };
    std::vector<Case> cases;
    for (const auto seed : drumtracks::lostKickSeeds())
        cases.push_back ({ seed, true });
    cases.push_back ({ drumtracks::lostKickSeeds().front(), false });

    for (const auto& c : cases)
    {
        const auto track = drumtracks::lostKick (c.bleed, c.seed);
        SCOPED_TRACE (track.name);
        auto processor = makeProcessor();
        const auto onsets = candidateTimes (*processor, track.audio);

        // The soft kick's slow rise never reaches the threshold; the loud one is played, on its attack.
        ASSERT_EQ (track.attacks.size(), 2u);
        expectHitsOnTheirAttacks (onsets, { track.attacks[1] });
    }
}

TEST (OnsetTracker, WhereAHitIsPlacedDoesNotDependOnTheSuppressor)
{
    // The same pairs with the suppressor at full strength and at its weakest: the second hits, found late or
    // early by the detector, land on the same samples.
    for (const auto gapMs : { 30, 60 })
    {
        SCOPED_TRACE ("gap " + std::to_string (gapMs) + " ms");
        const auto track = drumtracks::identicalPairs (gapMs);

        auto suppressing = makeProcessor();
        auto open = makeProcessor (rate, [] (Processor& p) { p.onsetDetector.suppressionTuning.maxSuppressionDb = 1.0f; });
        const auto withSuppression = candidateTimes (*suppressing, track.audio);
        const auto withoutSuppression = candidateTimes (*open, track.audio);

        // Hits that both found (without suppression the detector may take a tail for a hit or miss another).
        auto compared = 0;
        for (const auto attack : track.attacks)
        {
            const auto near = [attack] (const std::vector<std::int64_t>& onsets)
            {
                for (const auto onset : onsets)
                    if (std::abs (onset - attack) <= ms (5.0))
                        return onset;
                return (std::int64_t) -1;
            };
            const auto suppressed = near (withSuppression);
            const auto unsuppressed = near (withoutSuppression);
            if (suppressed < 0 || unsuppressed < 0)
                continue;
            EXPECT_EQ (suppressed, unsuppressed) << "attack at " << attack;
            ++compared;
        }
        EXPECT_GE (compared, (int) track.attacks.size() - 2);
    }
}
