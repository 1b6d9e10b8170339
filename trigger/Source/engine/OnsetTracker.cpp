#include "engine/OnsetTracker.h"
#include "engine/RealtimeMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

// Onset tracker: acceptance of hits and placement of their onsets.

namespace
{
    constexpr float probeNovelty = 0.02475f;
    constexpr float minimumPeakNovelty = 0.13f;

    int countBits (std::uint8_t mask) noexcept { return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1); }
}

//==============================================================================
void OnsetTracker::prepare (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    spans.attackJumpSamples = realtime::sampleCount (0.0005f, sampleRate);
    spans.attackMarginSamples = realtime::sampleCount (0.001f, sampleRate);
    spans.attackGrowthSamples = realtime::sampleCount (0.005f, sampleRate);
    spans.attackSuppressedSamples = realtime::sampleCount (0.010f, sampleRate);
    spans.attackWarmupSamples = realtime::sampleCount (0.010f, sampleRate);
    spans.attackLevelRelease = realtime::decayFactor (20.0f, sampleRate);
    spans.preOnsetSamples = realtime::sampleCount (0.001f, sampleRate);
    spans.postOnsetSamples = realtime::sampleCount (0.008f, sampleRate);
}

void OnsetTracker::reset() noexcept
{
    frontTracker = {};
    laterFrontTracker = {};
    gateWasOpen = false;
    preOnsetTime = -1;
    acceptHoldCountdown = 0;
    lastCandidateOnset = -1;
    lastAcceptedEstimate = -1;
    samplesSinceAcceptedHit = -1;
    decision = {};
}

void OnsetTracker::startFrontTracker (FrontTracker& tracker, std::int64_t onset, float triggerSignal) const noexcept
{
    tracker = {};
    tracker.active = true;
    tracker.start = now;
    tracker.onset = onset;
    tracker.peakTime = now;
    tracker.peakSignal = triggerSignal;
    tracker.newestFront = now;
}

void OnsetTracker::updateFrontTracker (FrontTracker& tracker, const DetectorSample& v, bool gateOrProbe) const noexcept
{
    tracker.peakSignal = std::max (tracker.peakSignal, v.triggerSignal);
    if (gateOrProbe)
        ++tracker.durationSamples;
    if (v.normalizedTimingNovelty > tracker.peakNovelty)
    {
        tracker.peakNovelty = v.normalizedTimingNovelty;
        tracker.peakTime = now;
    }
    tracker.frontRiseEvidence[0] = std::max (tracker.frontRiseEvidence[0], v.frontRise);
    tracker.frontRiseEvidence[1] = std::max (tracker.frontRiseEvidence[1], v.timingNovelty);
    tracker.bandAccum = (std::uint8_t) (tracker.bandAccum | v.bandMask);
    tracker.bandConfirmed = tracker.bandConfirmed || v.bandsOk || countBits (tracker.bandAccum) >= 2;
    tracker.quietSamples = gateOrProbe ? 0 : tracker.quietSamples + 1;
}

void OnsetTracker::advanceAcceptedHitAge (int holdSamples) noexcept
{
    if (samplesSinceAcceptedHit < 0)
        return;

    ++samplesSinceAcceptedHit;
    if (samplesSinceAcceptedHit >= holdSamples)
        samplesSinceAcceptedHit = -1;
}

//==============================================================================
bool OnsetTracker::process (const BlockSettings& block, const DetectorSample& v, const History& historyNow,
                            std::int64_t clock, std::int64_t lastFiredOnset, PlacedOnset& accepted) noexcept
{
    if (passIdleSample (v, clock, historyNow.latency))
        return false;

    auto& out = decision;
    out = {};

    now = clock;
    history = historyNow;
    const auto latencySamples = history.latency;

    if (acceptHoldCountdown > 0)
        --acceptHoldCountdown;

    const auto novelty = v.normalizedTimingNovelty;
    if (! frontTracker.active && preOnsetTime >= 0 && (now - preOnsetTime > latencySamples || settled (v)))
        preOnsetTime = -1;

    const auto gate = opensGate (v);
    const auto probe = novelty >= probeNovelty && (v.frontRise >= minimumFrontRise || v.bandsOk);
    const auto freshFront = gate && ! gateWasOpen;
    gateWasOpen = gate;

    if (gate && preOnsetTime < 0)
        preOnsetTime = now;

    if (! frontTracker.active && gate)
    {
        startFrontTracker (frontTracker, preOnsetTime >= 0 ? preOnsetTime : now, v.triggerSignal);
        out.candidateStart = true;
    }
    else if (frontTracker.active && freshFront)
    {
        startFrontTracker (laterFrontTracker, now, v.triggerSignal); // the newest front is the one a hit would be arriving on
        frontTracker.newestFront = now;
    }

    if (! frontTracker.active)
        return false;

    const auto givesUp = [&] (const FrontTracker& tracker)
    { return tracker.quietSamples >= 2 || now - tracker.start > block.maxWait; };

    updateFrontTracker (frontTracker, v, gate || probe);
    if (laterFrontTracker.active)
    {
        updateFrontTracker (laterFrontTracker, v, gate || probe);
        if (givesUp (laterFrontTracker))
            laterFrontTracker = {};
    }

    const auto& tracker = frontTracker;
    const auto peak = tracker.peakSignal;
    out.thresholdGatePassed = peak >= block.thresholdAmp && peak >= block.effThreshold
                              && peak / std::max (1.0e-6f, block.thresholdAmp) >= block.levelFactor;
    out.noveltyGatePassed = tracker.peakNovelty >= minimumPeakNovelty;
    out.frontGatePassed = tracker.frontRiseEvidence[0] >= minimumFrontRise;
    out.bandGatePassed = tracker.bandConfirmed;

    const auto complete = out.thresholdGatePassed && out.noveltyGatePassed && out.frontGatePassed
                          && tracker.durationSamples >= 2 && out.bandGatePassed;

    if (complete)
    {
        const auto estimate = tracker.onset >= 0 ? tracker.onset
                            : tracker.peakTime >= 0 ? tracker.peakTime
                                                    : tracker.start;
        preOnsetTime = estimate;

        const auto holdSamples = std::max (1, block.holdSamples);
        const auto spaced = [holdSamples] (std::int64_t time, std::int64_t previous)
        { return previous < 0 || time - previous >= holdSamples; };

        auto acceptable = acceptHoldCountdown <= 0 && (lastFiredOnset < 0 || lastFiredOnset < now)
                          && spaced (estimate, lastCandidateOnset);

        // The hit is placed on its attack, which may lie well before the tracker's estimate, so "retrigger" holds
        // between the placed onsets too (an attack found again just after the previous hit plays nothing) and
        // between the estimates (the attempts that follow one placed far back do not play either).
        PlacedOnset placed;
        if (acceptable)
        {
            placed = placeOnset (block);
            acceptable = spaced (now - placed.offset, lastCandidateOnset) && spaced (estimate, lastAcceptedEstimate);
        }

        if (acceptable)
        {
            acceptHoldCountdown = std::max (1, acceptHoldSamples);
            samplesSinceAcceptedHit = 0;
            preOnsetTime = -1;
            lastCandidateOnset = now - placed.offset;
            lastAcceptedEstimate = estimate;
            out.accepted = true;
            accepted = placed;
        }
        else
        {
            out.candidateRejected = true;
        }

        frontTracker = {};
        laterFrontTracker = {};
        return acceptable;
    }

    if (givesUp (frontTracker))
    {
        // A given-up attempt leaves its onset for the next start. Out of time while a newer front is being
        // followed, the tracker carries on with that front, as a tracker started there would have, so a hit
        // arriving on a failing attempt is not lost.
        const auto onset = frontTracker.onset;
        frontTracker = laterFrontTracker;
        laterFrontTracker = {};
        if (frontTracker.active)
            frontTracker.onset = onset;
        preOnsetTime = onset;
        return false;
    }

    preOnsetTime = frontTracker.onset;
    return false;
}

//==============================================================================
float OnsetTracker::historyValue (const float* ring, int samplesBack) const noexcept
{
    return ring[(size_t) realtime::ringIndexBack (history.writePosition, samplesBack, history.latency)];
}

OnsetTracker::PlacedOnset OnsetTracker::placeOnset (const BlockSettings& block) noexcept
{
    // The tracker's own first front, not an onset it took over from an attempt that gave up before it (a front
    // opened on a room's tail or on bleed a few ms earlier): that one would pull the onset before the attack.
    const auto reference = frontTracker.start;
    const auto latency = history.latency;
    const auto lookaheadValidCount = history.validCount;
    const auto maxBack = std::max (0, std::min (lookaheadValidCount - 1, latency - 1));
    const auto preOnset = spans.preOnsetSamples;
    const auto postOnset = spans.postOnsetSamples;

    const auto largestPeak = [this] (int from, int to)
    {
        auto largest = 0.0f;
        for (int k = from; k <= to; ++k)
            largest = std::max (largest, historyValue (history.peak, k));
        return largest;
    };

    const auto trackerConfidence = juce::jlimit (0.0005f, 4.0f, frontTracker.peakSignal / std::max (1.0e-6f, block.thresholdAmp));

    if (lookaheadValidCount >= latency && latency > 2)
    {
        const auto hump = refineOnsetFromHistory (block, reference);

        // The attack itself, on the input's own peaks, which the sustain suppressor never scales: where the
        // novelty hump lies depends on when the suppressor let the new attack through.
        auto window = std::min (latency - 1, block.twentyMsSamples);
        if (lastCandidateOnset >= 0 && now - lastCandidateOnset >= 2)
            window = (int) std::min ((std::int64_t) window, now - lastCandidateOnset - 1);

        const auto age = [now = now, window] (std::int64_t time) { return (int) std::min ((std::int64_t) window, now - std::max (time, (std::int64_t) 0)); };
        if (const auto attack = findAttackInHistory (block, window, age (frontTracker.newestFront), age (frontTracker.onset)); attack > 0)
        {
            PlacedOnset placed;
            placed.offset = attack;
            placed.strength = largestPeak (std::max (1, attack - postOnset), std::min (window, attack + preOnset));
            placed.confidence = hump.offset >= 0 ? hump.confidence : trackerConfidence;
            return placed;
        }

        if (hump.offset >= 0)
            return hump;
    }

    // Without the history to look back over: the tracker's peak time, never further back than held; otherwise
    // its first front.
    const auto fallback = lookaheadValidCount < latency ? (frontTracker.peakTime >= 0 ? frontTracker.peakTime : frontTracker.start)
                                                        : reference;

    PlacedOnset placed;
    placed.offset = (int) std::min ((std::int64_t) maxBack, std::max ((std::int64_t) 0, now - std::max ((std::int64_t) 0, fallback)));
    placed.strength = std::max (historyValue (history.peak, placed.offset),
                                largestPeak (std::max (0, placed.offset - postOnset),
                                             std::min (maxBack, placed.offset + preOnset)));
    placed.confidence = trackerConfidence;
    return placed;
}

OnsetTracker::PlacedOnset OnsetTracker::refineOnsetFromHistory (const BlockSettings& block, std::int64_t reference) noexcept
{
    PlacedOnset gaveUp;
    gaveUp.offset = -1;

    const auto latency = history.latency;

    const auto sinceReference = now - reference;
    const auto hasAge = sinceReference >= 1 && sinceReference <= latency - 1;
    const auto age = hasAge ? (int) sinceReference : 0;
    const auto previousCounts = lastCandidateOnset >= 0 && now - lastCandidateOnset >= 2;

    // The window never reaches back to the previous hit, and without one it ends at the tracker's first front.
    std::int64_t window = std::min (latency - 1, block.twentyMsSamples);
    if (previousCounts)
    {
        window = std::min (window, now - lastCandidateOnset - 1);
        if (hasAge)
            window = std::min (window, (std::int64_t) age + block.fiveMsSamples);
    }
    else if (hasAge)
    {
        window = std::min (window, (std::int64_t) age);
    }

    const auto w = (int) window;
    if (w < 1)
        return gaveUp;

    // onsetScratch[k] holds the novelty k samples back (k = 1..w).
    auto peakIndex = 1;
    auto peakValue = -1.0f;
    for (int k = 1; k <= w; ++k)
    {
        const auto value = std::max (0.0f, historyValue (history.novelty, k));
        onsetScratch[(size_t) k] = value;
        if (value > peakValue)
        {
            peakValue = value;
            peakIndex = k;
        }
    }

    if (peakValue <= 1.0e-6f)
        return gaveUp;

    // Rise start: walk back from the peak; up to two low samples in a row do not end the hump.
    const auto lowLimit = std::max (1.0e-6f, 0.08f * peakValue);
    auto riseStart = peakIndex;
    auto lowRun = 0;
    for (int k = peakIndex + 1; k <= w; ++k)
    {
        if (onsetScratch[(size_t) k] < lowLimit)
        {
            if (++lowRun >= 3)
                break;
        }
        else
        {
            lowRun = 0;
            riseStart = k;
        }
    }

    // The 55 % point between the rise start and the peak.
    auto upper = peakIndex;
    for (int k = riseStart; k >= peakIndex; --k)
    {
        if (onsetScratch[(size_t) k] >= 0.55f * peakValue)
        {
            upper = k;
            break;
        }
    }

    auto area = 0.0f;
    for (int k = upper; k <= riseStart; ++k)
        area += std::max (0.0f, onsetScratch[(size_t) k] - 1.0e-6f);

    auto onset = upper;
    if (area > 1.0e-6f)
    {
        auto running = 0.0f;
        for (int k = riseStart; k >= upper; --k)
        {
            running += std::max (0.0f, onsetScratch[(size_t) k] - 1.0e-6f);
            if (running >= 0.4f * area)
            {
                onset = k;
                break;
            }
        }
    }

    // The hump stands only where the front history saw an attack too.
    auto maxFrontScore = 0.0f;
    auto maxFrontRise = 0.0f;
    for (int k = upper; k <= riseStart; ++k)
    {
        maxFrontScore = std::max (maxFrontScore, historyValue (history.frontScore, k));
        maxFrontRise = std::max (maxFrontRise, historyValue (history.frontRise, k));
    }

    auto confirmed = false;
    for (int k = upper; k <= riseStart && ! confirmed; ++k)
    {
        const auto score = historyValue (history.frontScore, k);
        const auto rise = historyValue (history.frontRise, k);
        confirmed = onsetScratch[(size_t) k] >= std::max (0.14f * peakValue, 0.01225f)
                    && score >= std::max (0.24f * maxFrontScore, 0.035f)
                    && (score >= 0.64f * maxFrontScore || rise >= 0.06f * maxFrontRise);
    }

    if (! confirmed)
        return gaveUp;

    PlacedOnset placed;
    placed.offset = onset;

    const auto from = std::max (1, onset - spans.postOnsetSamples);
    const auto to = std::min (w, onset + spans.preOnsetSamples);
    auto strength = 0.0f;
    auto confidence = juce::jlimit (0.0005f, 1.0f, onsetScratch[(size_t) upper]);
    for (int k = from; k <= to; ++k)
    {
        strength = std::max (strength, historyValue (history.peak, k));
        confidence = std::max (confidence, juce::jlimit (0.0005f, 1.0f, onsetScratch[(size_t) k]));
    }

    placed.strength = strength;
    placed.confidence = confidence;
    return placed;
}

int OnsetTracker::findAttackInHistory (const BlockSettings& block, int window, int newestFrontAge,
                                       int earliestFrontAge) noexcept
{
    const auto& d = spans;
    const auto floor = block.quietFloor;
    const auto held = std::max (0, std::min (history.validCount - 1, history.latency - 1));
    // At least 2 ms of older history set the level before the oldest place searched.
    window = std::min (window, held - 2 * d.attackMarginSamples);
    const auto oldest = std::min (held, window + d.attackWarmupSamples);
    if (window < 2)
        return -1;

    // attackScratch[k]: the input's peak and change k samples back, with their level envelopes (each value held
    // and released over 20 ms, so that the dips of a low drum's cycles do not count as quiet). The change shows
    // a stick on a head that still rings low, where the peak hardly moves.
    auto* back = attackScratch.data();
    for (int k = oldest; k >= 1; --k)
    {
        back[k].peak = std::max (0.0f, historyValue (history.peak, k));
        back[k].change = std::max (0.0f, historyValue (history.change, k));
    }

    // What sounded before the oldest sample is unknown: the envelopes start from the loudest of the history
    // older than the search, so the far end of a short history (Live Mode) never looks quiet.
    auto peakLevel = 0.0f;
    auto changeLevel = 0.0f;
    for (int k = oldest; k > window; --k)
    {
        peakLevel = std::max (peakLevel, back[k].peak);
        changeLevel = std::max (changeLevel, back[k].change);
    }
    for (int k = oldest; k >= 1; --k)
    {
        auto& sample = back[k];
        peakLevel = std::max (sample.peak, peakLevel * d.attackLevelRelease);
        changeLevel = std::max (sample.change, changeLevel * d.attackLevelRelease);
        sample.peakLevel = peakLevel;
        sample.changeLevel = changeLevel;
    }

    // How far the next 0.5 ms rise above the level sounding before sample k, on either signal.
    const auto jumpRatio = [back, floor, span = d.attackJumpSamples] (int k)
    {
        auto peak = 0.0f;
        auto change = 0.0f;
        for (int j = std::max (1, k - span + 1); j <= k; ++j)
        {
            peak = std::max (peak, back[j].peak);
            change = std::max (change, back[j].change);
        }
        return std::max (peak / std::max (floor, back[k + 1].peakLevel), change / std::max (floor, back[k + 1].changeLevel));
    };

    // A jump: the next 0.5 ms louder than the level that was sounding by half again (quiet is judged against
    // what sounded just before, not against silence), or by twice more than 10 ms before the newest front,
    // where only a suppressed attack can lie; it reaches back as long as the level keeps rising by a quarter, and
    // its steepest place counts. Walking back stops where the level has climbed to twice the quietest it passed:
    // that is an older, louder sound, and no attack after it lies there.
    struct Jump
    {
        int at = -1;
        float steepness = 0.0f;
        int end = 0; // where the rise stopped, walking back
    };
    const auto searchStart = juce::jlimit (1, window - 1, newestFrontAge - d.attackMarginSamples);
    const auto clearJumpFrom = newestFrontAge + d.attackSuppressedSamples;
    const auto firstJump = [&jumpRatio, back, floor, clearJumpFrom] (int from, int to)
    {
        Jump found;
        auto quietest = std::numeric_limits<float>::max();
        for (int k = from; k <= to; ++k)
        {
            found.end = k;
            const auto before = std::max (floor, back[k + 1].peakLevel);
            quietest = std::min (quietest, before);
            const auto ratio = jumpRatio (k);
            const auto needed = found.at >= 0 ? 1.25f : k > clearJumpFrom ? 2.0f : 1.5f;
            if (ratio < needed)
            {
                if (found.at > 0 || before > 2.0f * quietest)
                    break;
                continue;
            }
            if (ratio > found.steepness)
            {
                found.steepness = ratio;
                found.at = k;
            }
        }
        return found;
    };
    const auto loudest = [back] (int from, int to)
    {
        auto value = 0.0f;
        for (int k = from; k <= to; ++k)
            value = std::max (value, back[k].peak);
        return value;
    };

    // Walking back from just after the newest front, the first jump.
    auto jump = firstJump (searchStart, window - 1);

    // None: a hit about as loud as the one before it, arriving on its tail (a roll, a fill), rises less than half
    // again above the level held from that one. Its attack is the steepest place where both its peak and its
    // change rise by a fifth, within the 10 ms before the newest front, where the suppressor may have held it back.
    const auto bothRatio = [back, floor, span = d.attackJumpSamples] (int k)
    {
        auto peak = 0.0f, change = 0.0f;
        for (int j = std::max (1, k - span + 1); j <= k; ++j)
        {
            peak = std::max (peak, back[j].peak);
            change = std::max (change, back[j].change);
        }
        return std::min (peak / std::max (floor, back[k + 1].peakLevel), change / std::max (floor, back[k + 1].changeLevel));
    };
    if (jump.at < 0)
    {
        for (int k = searchStart; k <= std::min (window - 1, clearJumpFrom); ++k)
            if (const auto ratio = bothRatio (k); ratio >= 1.2f && ratio > jump.steepness)
            {
                jump.steepness = ratio;
                jump.at = k;
                jump.end = k;
            }
        if (jump.at < 0)
            return -1;
    }

    // A hit that grows in steps (a low drum's first cycles, a click before the head) began at a steeper jump
    // before: up to 5 ms before when what sounded in between stayed within 12 dB of it, or back to where the
    // tracker's earlier attempts on it began when it stayed within 6 dB (and 1 ms more: an attempt starts a little
    // after the attack it rises on). Something quieter before it (bleed, a grace note, a lead-in) is not it.
    const auto growthEnd = std::min (window - 1, std::max (jump.end + d.attackGrowthSamples,
                                                           earliestFrontAge + d.attackMarginSamples));
    for (auto from = jump.end + 1; from <= growthEnd;)
    {
        const auto older = firstJump (from, growthEnd);
        if (older.at < 0)
            break;
        from = older.end + 1;
        const auto share = older.at - jump.end <= d.attackGrowthSamples ? 0.25f : 0.5f;
        if (older.steepness > jump.steepness && loudest (jump.at + 1, older.at) >= share * loudest (1, jump.at))
        {
            jump = older;
        }
    }
    const auto jumpAt = jump.at;

    // The attack's first sample: from the jump on, the first sample clearly above the level sounding before it
    // (by half again, as the jump itself; a tail's own next peak can exceed its envelope) on either signal, and
    // within 40 dB of the hit's peak so far.
    auto hitPeak = 0.0f;
    auto hitChange = 0.0f;
    for (int k = 1; k <= jumpAt; ++k)
    {
        hitPeak = std::max (hitPeak, back[k].peak);
        hitChange = std::max (hitChange, back[k].change);
    }
    const auto& before = back[jumpAt + 1];
    const auto above = jump.steepness >= 1.5f ? 1.5f : 0.5f * (1.0f + jump.steepness); // halfway up a smaller one
    const auto peakThreshold = std::max ({ above * before.peakLevel, 0.01f * hitPeak, floor });
    const auto changeThreshold = std::max ({ above * before.changeLevel, 0.01f * hitChange, floor });

    for (int k = jumpAt; k >= std::max (1, jumpAt - d.attackJumpSamples + 1); --k)
        if (back[k].peak > peakThreshold || back[k].change > changeThreshold)
            return k;
    return -1;
}
