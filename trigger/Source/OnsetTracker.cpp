/*
 * Decides, sample by sample, when a rising front in the detector's signals is accepted as a hit,
 * and where in the held history its onset lies. runOnsetTracker opens a FrontTracker when the gate
 * opens. It also follows a second tracker for any newer front, and updates both through
 * updateFrontTracker until the followed front passes all gates or gives up. An accepted hit goes
 * to acceptOnset, which places the onset with placeOnset (refined from the novelty history once
 * the lookahead is full) and queues it in the candidate ring. preOnsetTime, lastCandidateOnset and
 * the hold countdown carry the state between samples, and resetOnsetTracker clears them.
 */
#include "PluginProcessor.h"
#include "RealtimeMath.h"

// Onset tracker: acceptance of hits and placement of their onsets.

namespace
{
    constexpr float minus68Db = 0.00039810710586607456f;
    constexpr float minus48Db = 0.003981071058660746f;

    constexpr float gateNovelty = 0.055f;
    constexpr float probeNovelty = 0.02475f;
    constexpr float minimumFrontRise = 0.0025f;
    constexpr float minimumPeakNovelty = 0.13f;

    // Counts only the low three bits, so the result is 0 to 3; for example 0b101 gives 2, and
    // higher bits are ignored.
    int countBits (std::uint8_t mask) noexcept { return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1); }
}

//==============================================================================
void NewProjectAudioProcessor::resetOnsetTracker()
{
    // A time of -1 means unset; the code below tests for >= 0 before using any of these times.
    frontTracker = {};
    laterFrontTracker = {};
    gateWasOpen = false;
    preOnsetTime = -1;
    acceptHoldCountdown = 0;
    lastCandidateOnset = -1;
    samplesSinceAcceptedHit = -1;
    trackerSample = {};

    // Read equal to write means the candidate ring is empty.
    onsetCandidates.fill ({});
    onsetCandidateRead = 0;
    onsetCandidateWrite = 0;
    lastOnsetCandidateTime = -1;
}

void NewProjectAudioProcessor::startFrontTracker (FrontTracker& tracker, std::int64_t onset) const noexcept
{
    // Clearing first keeps counters and evidence from an earlier front from carrying over; the
    // peak starts at the current sample and trigger signal.
    tracker = {};
    tracker.active = true;
    tracker.start = detectorClock;
    tracker.onset = onset;
    tracker.peakTime = detectorClock;
    tracker.peakSignal = triggerSignal;
}

void NewProjectAudioProcessor::updateFrontTracker (FrontTracker& tracker, bool gateOrProbe) const noexcept
{
    const auto& v = detectorSample;

    tracker.peakSignal = std::max (tracker.peakSignal, triggerSignal);
    // Only samples where gate or probe holds count toward the duration, and completion needs at
    // least 2 of them.
    if (gateOrProbe)
        ++tracker.durationSamples;
    if (v.normalizedTimingNovelty > tracker.peakNovelty)
    {
        tracker.peakNovelty = v.normalizedTimingNovelty;
        tracker.peakTime = detectorClock;
    }
    // The evidence keeps the largest front rise and the largest raw timing novelty seen over the
    // front's life.
    tracker.frontRiseEvidence[0] = std::max (tracker.frontRiseEvidence[0], v.frontRise);
    tracker.frontRiseEvidence[1] = std::max (tracker.frontRiseEvidence[1], timingNovelty);
    tracker.bandAccum = (std::uint8_t) (tracker.bandAccum | v.bandMask);
    // Once set, the flag stays set. It is set by one sample with bandsOk, or by the gathered mask
    // covering two bands; for example masks 0b001 then 0b100 give bandAccum 0b101, count 2.
    tracker.bandConfirmed = tracker.bandConfirmed || v.bandsOk || countBits (tracker.bandAccum) >= 2;
    // Counts samples in a row without gate or probe; any gate or probe sample resets it, and
    // givesUp ends a tracker at 2.
    tracker.quietSamples = gateOrProbe ? 0 : tracker.quietSamples + 1;
}

void NewProjectAudioProcessor::advanceAcceptedHitAge()
{
    // -1 means no accepted hit is being aged; otherwise the age runs 0 to holdSamples - 1 and then
    // returns to -1.
    if (samplesSinceAcceptedHit < 0)
        return;

    ++samplesSinceAcceptedHit;
    if (samplesSinceAcceptedHit >= detectorBlock.holdSamples)
        samplesSinceAcceptedHit = -1;
}

//==============================================================================
void NewProjectAudioProcessor::runOnsetTracker (const BlockValues& block, SampleFrame&)
{
    const auto& v = detectorSample;
    auto& out = trackerSample;
    // Cleared on every sample, so the flags describe this sample only.
    out = {};

    const auto now = detectorClock;

    if (acceptHoldCountdown > 0)
        --acceptHoldCountdown;

    const auto novelty = v.normalizedTimingNovelty;
    // Settled means the novelty is negligible, or the slow front envelope is low while the front
    // ratio stays close to 1.
    const auto settled = novelty <= minus68Db || (frontSlowEnv <= minus48Db && v.frontRatio <= 1.02f);

    // A pending pre-onset time with no tracker is dropped once it is older than the latency, or
    // once the signal has settled, so a stale time never becomes the next onset.
    if (! frontTracker.active && preOnsetTime >= 0 && (now - preOnsetTime > latencySamples || settled))
        preOnsetTime = -1;

    // The gate needs novelty, front rise and band agreement together. The probe has a lower
    // novelty bar and needs only one of the other two, so it keeps a front alive between gate
    // samples.
    const auto gate = novelty >= gateNovelty && v.frontRise >= minimumFrontRise && v.bandsOk;
    const auto probe = novelty >= probeNovelty && (v.frontRise >= minimumFrontRise || v.bandsOk);
    // True only on the sample where the gate opens, which is what starts the later tracker.
    const auto freshFront = gate && ! gateWasOpen;
    gateWasOpen = gate;

    // An earlier pending time is kept, so a tracker started later still begins from it.
    if (gate && preOnsetTime < 0)
        preOnsetTime = now;

    if (! frontTracker.active && gate)
    {
        // A new tracker takes any pending pre-onset time as its onset, such as the one left by a
        // given-up attempt.
        startFrontTracker (frontTracker, preOnsetTime >= 0 ? preOnsetTime : now);
        out.candidateStart = true;
    }
    else if (frontTracker.active && freshFront)
    {
        startFrontTracker (laterFrontTracker, now); // the newest front is the one a hit would be arriving on
    }

    if (! frontTracker.active)
        return;

    // A tracker gives up after two quiet samples in a row, or once it is older than block.maxWait
    // samples.
    const auto givesUp = [&] (const FrontTracker& tracker)
    { return tracker.quietSamples >= 2 || now - tracker.start > block.maxWait; };

    updateFrontTracker (frontTracker, gate || probe);
    if (laterFrontTracker.active)
    {
        updateFrontTracker (laterFrontTracker, gate || probe);
        if (givesUp (laterFrontTracker))
            laterFrontTracker = {};
    }

    const auto& tracker = frontTracker;
    const auto peak = tracker.peakSignal;
    // The peak must reach both thresholdAmp and effThreshold, and its ratio to thresholdAmp must
    // reach levelFactor; the 1e-6 floor keeps the ratio finite. For example, peak 0.3 over
    // threshold 0.1 gives 3, which passes a levelFactor of 2.
    out.thresholdGatePassed = peak >= block.thresholdAmp && peak >= block.effThreshold
                              && peak / std::max (1.0e-6f, block.thresholdAmp) >= block.levelFactor;
    out.noveltyGatePassed = tracker.peakNovelty >= minimumPeakNovelty;
    out.frontGatePassed = tracker.frontRiseEvidence[0] >= minimumFrontRise;
    out.bandGatePassed = tracker.bandConfirmed;

    const auto complete = out.thresholdGatePassed && out.noveltyGatePassed && out.frontGatePassed
                          && tracker.durationSamples >= 2 && out.bandGatePassed;

    if (complete)
    {
        // Prefers the tracker's onset, then its novelty peak time, then its start time.
        const auto estimate = tracker.onset >= 0 ? tracker.onset
                            : tracker.peakTime >= 0 ? tracker.peakTime
                                                    : tracker.start;
        preOnsetTime = estimate;

        const auto holdSamples = std::max (1, block.holdSamples);
        // The hold countdown must have run out and the last fired onset must be before now. The
        // estimate must also lie at least holdSamples after the last candidate. For example, with
        // hold 480, last candidate at 1000 and estimate 1400, it is rejected.
        const auto acceptable = acceptHoldCountdown <= 0
                                && (lastFiredOnset < 0 || lastFiredOnset < now)
                                && (lastCandidateOnset < 0 || estimate - lastCandidateOnset >= holdSamples);

        if (acceptable)
        {
            acceptOnset (block, estimate);
            out.accepted = true;
        }
        else
        {
            out.candidateRejected = true;
        }

        // Both trackers end on any decision, accepted or rejected, so the next gate opening starts
        // fresh.
        frontTracker = {};
        laterFrontTracker = {};
        return;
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
        return;
    }

    // While the front is still being followed, the tracker's onset stays the pending pre-onset
    // time.
    preOnsetTime = frontTracker.onset;
}

//==============================================================================
void NewProjectAudioProcessor::acceptOnset (const BlockValues& block, std::int64_t estimate)
{
    // Blocks further acceptance for at least one sample and restarts the age of the accepted hit.
    acceptHoldCountdown = std::max (1, acceptHoldSamples);
    samplesSinceAcceptedHit = 0;
    onsetCandidateRead = onsetCandidateWrite; // never-scheduled candidates are dropped

    const auto placed = placeOnset (block, estimate);
    // The placed offset counts samples back from the detector clock, so the candidate's time lies
    // that far in the past.
    const auto time = detectorClock - placed.offset;

    // Candidates are queued only in strictly increasing time; a time not later than the last one
    // queued is skipped, but it is still published below.
    if (time > lastOnsetCandidateTime)
    {
        onsetCandidates[(size_t) onsetCandidateWrite] = { time, placed.strength, placed.confidence };
        // The write index wraps at onsetCandidateCapacity.
        onsetCandidateWrite = (onsetCandidateWrite + 1) % onsetCandidateCapacity;
        lastOnsetCandidateTime = time;
        candidateQuietGate = false;
    }

    preOnsetTime = -1;
    // Later hold spacing is measured from the placed time, not from the tracker's estimate.
    lastCandidateOnset = time;

    publishAndScheduleAcceptedHit (block, time, placed.strength);
}

float NewProjectAudioProcessor::historyValue (const HistoryRing& ring, int samplesBack) const noexcept
{
    // Wraps over latencySamples entries, and the double modulo keeps a negative difference in
    // range. For example, length 64, write position 3 and 5 back give ((-2 % 64) + 64) % 64 = 62.
    const auto length = std::max (1, latencySamples);
    return ring[(size_t) (((lookaheadWritePosition - samplesBack) % length + length) % length)];
}

NewProjectAudioProcessor::PlacedOnset NewProjectAudioProcessor::placeOnset (const BlockValues& block,
                                                                               std::int64_t estimate) noexcept
{
    const auto now = detectorClock;
    const auto latency = latencySamples;
    // The furthest back a placement may reach: one less than both the valid lookahead count and
    // the latency, and never below 0.
    const auto maxBack = std::max (0, std::min (lookaheadValidCount - 1, latency - 1));
    const auto preOnset = timingSampleCounts[count1ms];
    const auto postOnset = timingSampleCounts[count8ms];

    const auto largestPeak = [this] (int from, int to)
    {
        auto largest = 0.0f;
        for (int k = from; k <= to; ++k)
            largest = std::max (largest, historyValue (peakHistory, k));
        return largest;
    };

    // Refinement runs only once the history is full and the latency exceeds 2; an offset of -1
    // from it means it gave up, and the fallback below is used instead.
    if (lookaheadValidCount >= latency && latency > 2)
    {
        if (const auto refined = refineOnsetFromHistory (block, estimate); refined.offset >= 0)
            return refined;
    }

    // Without the history to look back over: the tracker's own estimate, never further back than held.
    auto reference = estimate;
    // While the history is still filling, the tracker's peak time (or its start) takes the place
    // of the estimate.
    if (lookaheadValidCount < latency)
        reference = frontTracker.peakTime >= 0 ? frontTracker.peakTime : frontTracker.start;

    PlacedOnset placed;
    // The offset is now minus the reference, clamped to 0..maxBack; for example, now 1000,
    // reference 990 and maxBack 63 give 10.
    placed.offset = (int) std::min ((std::int64_t) maxBack, std::max ((std::int64_t) 0, now - std::max ((std::int64_t) 0, reference)));
    // The strength is the largest held peak from postOnset samples after the onset to preOnset
    // samples before it, kept within maxBack.
    placed.strength = std::max (historyValue (peakHistory, placed.offset),
                                largestPeak (std::max (0, placed.offset - postOnset),
                                             std::min (maxBack, placed.offset + preOnset)));
    // The confidence is the tracker's peak over the threshold, clamped to 0.0005..4.
    placed.confidence = juce::jlimit (0.0005f, 4.0f, frontTracker.peakSignal / std::max (1.0e-6f, block.thresholdAmp));
    return placed;
}

NewProjectAudioProcessor::PlacedOnset NewProjectAudioProcessor::refineOnsetFromHistory (const BlockValues& block,
                                                                                           std::int64_t estimate) noexcept
{
    PlacedOnset gaveUp;
    // An offset of -1 tells placeOnset the refinement gave up.
    gaveUp.offset = -1;

    const auto now = detectorClock;
    const auto latency = latencySamples;

    const auto sinceEstimate = now - estimate;
    // The estimate has an age only when it lies 1 to latency - 1 samples back.
    const auto hasAge = sinceEstimate >= 1 && sinceEstimate <= latency - 1;
    const auto age = hasAge ? (int) sinceEstimate : 0;
    // A previous hit limits the window only when it lies at least 2 samples back.
    const auto previousCounts = lastCandidateOnset >= 0 && now - lastCandidateOnset >= 2;

    // The window never reaches back to the previous hit, and without one it ends at the tracker's estimate.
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
        const auto value = std::max (0.0f, historyValue (noveltyHistory, k));
        onsetScratch[(size_t) k] = value;
        if (value > peakValue)
        {
            peakValue = value;
            peakIndex = k;
        }
    }

    // A flat or empty novelty history gives no hump to place.
    if (peakValue <= 1.0e-6f)
        return gaveUp;

    // Rise start: walk back from the peak; up to two low samples in a row do not end the hump.
    const auto lowLimit = std::max (1.0e-6f, 0.08f * peakValue);
    auto riseStart = peakIndex;
    auto lowRun = 0;
    // Walking further back from the peak, riseStart follows the furthest sample at or above 8 % of
    // the peak; the third low sample in a row ends the walk.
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
    // Searching from the rise start toward the peak, the furthest-back sample at 55 % of the peak
    // becomes upper; the peak itself always qualifies.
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

    // The onset is where area added up from the rise start first reaches 40 %. For example, values
    // 0.1, 0.2, 0.5 give area 0.8, and the running sums 0.1, 0.3, 0.8 first pass 0.32 at the third
    // sample.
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
        maxFrontScore = std::max (maxFrontScore, historyValue (frontScoreHistory, k));
        maxFrontRise = std::max (maxFrontRise, historyValue (frontRiseHistory, k));
    }

    auto confirmed = false;
    // One sample in the span must have novelty of at least 14 % of the peak and a front score of
    // at least 24 % of the span's maximum. It must also have a score of at least 64 %, or a rise
    // of at least 6 % of the span's maximum rise; each bar has a fixed floor.
    for (int k = upper; k <= riseStart && ! confirmed; ++k)
    {
        const auto score = historyValue (frontScoreHistory, k);
        const auto rise = historyValue (frontRiseHistory, k);
        confirmed = onsetScratch[(size_t) k] >= std::max (0.14f * peakValue, 0.01225f)
                    && score >= std::max (0.24f * maxFrontScore, 0.035f)
                    && (score >= 0.64f * maxFrontScore || rise >= 0.06f * maxFrontRise);
    }

    if (! confirmed)
        return gaveUp;

    PlacedOnset placed;
    placed.offset = onset;

    // The strength window runs from 8 ms after the onset to 1 ms before it, clipped to 1..w.
    const auto from = std::max (1, onset - timingSampleCounts[count8ms]);
    const auto to = std::min (w, onset + timingSampleCounts[count1ms]);
    auto strength = 0.0f;
    // Confidence starts at the novelty at upper, clamped to 0.0005..1, and rises to the window's
    // largest clamped novelty.
    auto confidence = juce::jlimit (0.0005f, 1.0f, onsetScratch[(size_t) upper]);
    for (int k = from; k <= to; ++k)
    {
        strength = std::max (strength, historyValue (peakHistory, k));
        confidence = std::max (confidence, juce::jlimit (0.0005f, 1.0f, onsetScratch[(size_t) k]));
    }

    placed.strength = strength;
    placed.confidence = confidence;
    return placed;
}
