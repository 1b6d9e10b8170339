/*
 * Onset candidates are read from one ring and scheduled into a second ring of pending triggers,
 * each carrying a due time in stream samples and a block gate. Every sample,
 * processPendingTriggers raises the peak of all waiting triggers and, through their hit numbers,
 * the strength of the events they published on the shared link bus. Then it removes at most one
 * due trigger, the oldest, tests it against linked instances' events and fires it through
 * shapeTriggerVelocity and the voice start. The later steps read triggerLinkBlock, the per-block
 * copy of link settings that prepareTriggerBlock fills.
 */
#include "PluginProcessor.h"
#include "engine/RealtimeMath.h"

#include <algorithm>

// Trigger scheduling: onset candidates become pending triggers that wait one look-ahead, so that their
// samples start exactly when the delayed dry signal reaches the onset. While they wait their strength is
// measured and they are published to linked instances; when due they face the bleed test and get a velocity.

namespace
{
    using Processor = NewProjectAudioProcessor;

    // schedulePendingTrigger skips candidates below this confidence; the read index passes them
    // only when a later candidate is taken.
    constexpr float minimumCandidateConfidence = 0.00025f;
    constexpr float minimumLinkStrength = 0.010350784f; // -39.7 dB: quieter linked hits never suppress
    // The link floor is the larger of the constant and 1.3 x threshold: a threshold of 0.02 gives
    // 0.026.
    constexpr float linkStrengthOverThreshold = 1.3f;
    constexpr float closeMatchRatio = 0.42f;  // within the close window: suppressed below 1/2.38 of the other
    constexpr float windowMatchRatio = 0.75f; // farther, up to the user window: below 1/1.33 of the other
    // Peaks above 1.5 are clamped before leveling, so a very loud hit can still count as louder
    // than 1.
    constexpr float maximumVelocityStrength = 1.5f;
    constexpr float maximumVoiceGain = 1.2f;
    constexpr float levelingGainTrim = 0.70794576f; // -3 dB
    // The leveling memory closes 28% of the gap to a louder hit and 8% towards a softer one: from
    // 0.5, a hit of 1.0 moves it to 0.64, a hit of 0.2 to 0.476.
    constexpr float levelingRise = 0.28f;
    constexpr float levelingFall = 0.08f;

    // Written to this instance's published event through markHit once the trigger fires or is
    // suppressed as bleed.
    constexpr std::int32_t stateFired = 2;
    constexpr std::int32_t stateSuppressed = 4;

    // Plain modulo wrap; capacity must be positive.
    constexpr int nextIndex (int index, int capacity) noexcept { return (index + 1) % capacity; }
}

//==============================================================================
float NewProjectAudioProcessor::applyVelocityCurve (float position, float velocityCurve)
{
    // Curves this close to 0 keep the position linear.
    if (std::abs (velocityCurve) <= 0.0001f)
        return position;

    // The exponent runs from 1 to 5: a curve of 0.5 gives 3, so position 0.5 becomes 0.875 when
    // positive and 0.125 when negative.
    const auto exponent = 1.0f + 4.0f * std::abs (velocityCurve);
    // Positive curves lift soft hits, negative ones push them down.
    return velocityCurve > 0.0f ? 1.0f - std::pow (1.0f - position, exponent) : std::pow (position, exponent);
}

// Turns a measured peak into a level, a voice gain and a velocity column, and updates the running
// level memory that later hits are pulled towards.
NewProjectAudioProcessor::TriggerVelocity NewProjectAudioProcessor::shapeTriggerVelocity (float peak, float leveling,
                                                                                          float velocityCurve,
                                                                                          HitLevelMemory& memory)
{
    const auto v = juce::jlimit (0.0f, maximumVelocityStrength, peak);
    auto leveled = v;

    // Leveling pulls the hit towards the memory taken before this update: with leveling 0.5,
    // memory 0.8 and v 0.4, leveled is 0.6 and the memory falls to 0.768.
    if (memory.levelingMemoryValid)
    {
        const auto m = memory.levelingMemory;
        if (leveling > 0.0f)
            leveled = v + (m - v) * leveling;
        // The memory follows the unleveled strength: fast up, slow down.
        memory.levelingMemory = m + (v - m) * (v > m ? levelingRise : levelingFall);
    }
    else
    {
        // The first hit after a reset only seeds the memory and keeps its own strength.
        memory.levelingMemory = v;
        memory.levelingMemoryValid = true;
    }

    TriggerVelocity result;
    result.level = juce::jlimit (0.0f, maximumVelocityStrength, leveled);

    if (leveling > 0.0f)
    {
        // A level of 0.6 gives 0.425 after the -3 dB trim; the cap of 1.2 is reached only from
        // levels above about 1.69, which the clamp above rules out.
        auto gain = juce::jlimit (0.0f, maximumVoiceGain, result.level * levelingGainTrim);

        // Hits of nearly the same level keep nearly the same gain: no audible jumps within a steady pattern.
        if (memory.previousHitValid)
        {
            // previousHitGain is the first voice's gain recorded by fireTrigger; within the ratio
            // band the new gain stays within 4% of it.
            const auto ratio = result.level / std::max (1.0e-4f, memory.previousHitLevel);
            if (ratio >= 0.88f && ratio <= 1.14f)
                gain = std::max (0.96f * memory.previousHitGain, std::min (gain, 1.04f * memory.previousHitGain));
        }

        // Full leveling makes every gain 1; leveling 0.5 turns 0.425 into 0.7125.
        result.voiceGain = gain + (1.0f - gain) * leveling;
    }
    else
    {
        // Without leveling the gain follows the level, capped at 1.2 because the level may reach
        // 1.5.
        result.voiceGain = juce::jlimit (0.0f, maximumVoiceGain, result.level);
    }

    // Leveling pulls every hit towards the top column.
    auto position = juce::jlimit (0.0f, 1.0f, result.level);
    // Level 0.4 with leveling 0.5 lands at 0.7; leveling 1 puts every hit at 1 before the curve.
    position = juce::jlimit (0.0f, 1.0f, position * (1.0f - leveling) + leveling);
    result.velocityPosition = applyVelocityCurve (position, velocityCurve);
    return result;
}

//==============================================================================
void NewProjectAudioProcessor::resetPendingTriggers()
{
    onsetCandidates.fill ({});
    onsetCandidateRead = onsetCandidateWrite = 0;
    // detectorClock restarts at 0: a remembered candidate time would block every new onset.
    lastOnsetCandidateTime = -1;

    pendingTriggers.fill ({});
    pendingTriggerRead = pendingTriggerWrite = pendingTriggerCount = 0;
    scheduleRetryPending = false;
    scheduleRetryCountdown = 0;

    lastFiredOnset = -1;
    hitLevelMemory = {};
}

// Unlike resetPendingTriggers, keeps the candidate contents, lastOnsetCandidateTime,
// lastFiredOnset and the level memory; only the unread candidates and the waiting triggers go.
void NewProjectAudioProcessor::dropWaitingHits() noexcept
{
    onsetCandidateRead = onsetCandidateWrite;
    pendingTriggers.fill ({});
    pendingTriggerRead = pendingTriggerWrite = pendingTriggerCount = 0;
    scheduleRetryPending = false;
    scheduleRetryCountdown = 0;
}

void NewProjectAudioProcessor::resetInstanceLinkRuntime()
{
    linkPublishCooldown = 0;

    auto& bus = getSharedInstanceLinkBus();
    // Events with a bus sequence at or below this snapshot count as gone:
    // isBleedFromLinkedInstance stops scanning a slot when it reaches one.
    linkResetSequence = bus.eventSequence.load (std::memory_order_acquire);

    const auto ownSlot = instanceLinkSlotIndex.load (std::memory_order_relaxed);
    if (ownSlot >= 0 && ownSlot < instanceLinkSlotCount)
        bus.slots[ownSlot].clearEvents();

    // The own events are gone: waiting triggers must not mark or raise the new hits that reuse their numbers.
    for (auto& trigger : pendingTriggers)
        trigger.linkSequence = 0;
}

void NewProjectAudioProcessor::prepareTriggerBlock (const BlockValues& block)
{
    auto& link = triggerLinkBlock;

    const auto ownSlot = instanceLinkSlotIndex.load (std::memory_order_relaxed);
    link.ownSlot = (ownSlot >= 0 && ownSlot < instanceLinkSlotCount) ? ownSlot : -1;
    link.bus = link.ownSlot >= 0 ? &getSharedInstanceLinkBus() : nullptr;
    // The millisecond clock is only read when a slot is owned; publishHit receives 0 otherwise,
    // but link.bus is then null and no publish happens.
    link.nowMs = link.ownSlot >= 0 ? juce::Time::getMillisecondCounter() : 0;

    // The message thread may change the selection at any time; one copy per block keeps it steady.
    link.numSelectedIds = juce::jlimit (0, (int) maxSelectedInstanceLinkIds,
                                        numSelectedInstanceLinkIds.load (std::memory_order_acquire));
    for (int i = 0; i < link.numSelectedIds; ++i)
        link.selectedIds[i] = selectedInstanceLinkIds[i].load (std::memory_order_relaxed);

    // Link suppression needs mode 0, at least one selected id and a valid own slot; publishing
    // only needs the slot.
    link.linkActive = block.instanceLinkMode == 0 && link.numSelectedIds > 0 && link.ownSlot >= 0;

    const auto windowMs = block.instanceLinkWindowMs;
    // The window is clamped to 2..40 ms: 10 ms at 48 kHz gives 480 samples, 100 ms gives 1920.
    const auto windowSeconds = windowMs < 2.0f ? 0.002 : (double) std::min (windowMs, 40.0f) * 0.001;
    link.userWindow = std::max (1, realtime::roundHalfEven (windowSeconds * currentSampleRate));
    // The close window never exceeds the user window, so close matches are a subset of window
    // matches.
    link.closeWindow = std::min (link.userWindow, schedulingSpans.linkCloseWindow);
    link.linkMinStrength = std::max (minimumLinkStrength, linkStrengthOverThreshold * block.thresholdAmp);
}

//==============================================================================
void NewProjectAudioProcessor::dropStaleOnsetCandidates()
{
    // Candidates older than the tracker's post-onset span plus the readable history can no longer
    // be measured; the scan stops at the first young one and leaves those after it unchecked.
    const auto validSpan = std::max (0, std::min (inputStage.validCount - 1, latencySamples - 1));
    const auto ageLimit = (std::int64_t) onsetTracker.getSpans().postOnsetSamples + validSpan + 1;

    while (onsetCandidateRead != onsetCandidateWrite)
    {
        const auto& candidate = onsetCandidates[(size_t) onsetCandidateRead];
        if (candidate.time >= 0 && inputStage.detectorClock - candidate.time <= ageLimit)
            break;
        onsetCandidateRead = nextIndex (onsetCandidateRead, onsetCandidateCapacity);
    }
}

// publishAndScheduleAcceptedHit sets the cooldown to linkPublishInterval, so the interval counts
// calls of this method, and only while a slot is owned.
void NewProjectAudioProcessor::advanceLinkPublishCooldown()
{
    if (triggerLinkBlock.ownSlot >= 0 && linkPublishCooldown > 0)
        --linkPublishCooldown;
}

// Returns the largest stored input peak over the tracker's onset window, with both ends clamped to
// the readable history; when the whole window lies beyond it, only the oldest readable sample is
// read.
float NewProjectAudioProcessor::strongestRecentPeak (std::int64_t age) const noexcept
{
    // The tracker's window around the onset (1 ms before to 8 ms after), counted back from the current sample.
    const auto& spans = onsetTracker.getSpans();
    const auto validSpan = (std::int64_t) std::max (0, std::min (inputStage.validCount - 1, latencySamples - 1));
    // With age 100, a post span of 384 and a pre span of 48, newest clamps to 0 and oldest is 148
    // samples back.
    const auto newest = juce::jlimit ((std::int64_t) 0, validSpan, age - spans.postOnsetSamples);
    const auto oldest = juce::jlimit ((std::int64_t) 0, validSpan, age + spans.preOnsetSamples);

    auto strongest = 0.0f;
    for (auto back = newest; back <= oldest; ++back)
    {
        // peakHistory is a ring of latencySamples slots written at inputStage.writePosition.
        const auto position = realtime::ringIndexBack (inputStage.writePosition, (int) back, latencySamples);
        strongest = std::max (strongest, onsetDetector.peakHistory[(size_t) position]);
    }
    return strongest;
}

bool NewProjectAudioProcessor::schedulePendingTrigger (std::int64_t now, std::int64_t streamNow,
                                                       std::int64_t timelineNow, std::int32_t linkSequence,
                                                       std::int64_t& outTime, float& outStrength)
{
    outTime = -1;
    outStrength = 0.0f;

    // A full trigger ring leaves the candidate unread so a retry can take it later.
    if (pendingTriggerCount >= pendingTriggerCapacity)
        return false;

    const auto validSpan = std::max (0, std::min (inputStage.validCount - 1, latencySamples - 1));
    // At most one latency back, and never past the readable history.
    const auto maxAge = (std::int64_t) std::max (0, std::min (std::max (1, latencySamples), validSpan));

    const OnsetCandidate* taken = nullptr;
    std::int64_t age = 0;

    for (auto index = onsetCandidateRead; index != onsetCandidateWrite; index = nextIndex (index, onsetCandidateCapacity))
    {
        const auto& candidate = onsetCandidates[(size_t) index];
        if (candidate.time < 0)
            continue;

        age = now - candidate.time;
        // A candidate time ahead of now aborts the whole search rather than skipping it.
        if (age < 0)
            return false;
        if (age > maxAge || candidate.confidence < minimumCandidateConfidence)
            continue;

        taken = &candidate;
        // The read index jumps past the taken candidate and every skipped one before it.
        onsetCandidateRead = nextIndex (index, onsetCandidateCapacity);
        break;
    }

    if (taken == nullptr)
        return false;

    const auto strength = std::max (taken->strength, strongestRecentPeak (age));

    auto& trigger = pendingTriggers[(size_t) pendingTriggerWrite];
    trigger.candidateTime = taken->time;
    // -1 when the host gives no timeline position; such triggers skip the bleed test.
    trigger.linkTime = timelineNow < 0 ? -1 : timelineNow - age;
    // The onset's stream position plus one latency: stream 10000, latency 256 and age 40 give
    // 10216.
    trigger.dueTime = streamNow + latencySamples - age;
    trigger.peak = strength;
    // While linked, every other instance gets one whole block to publish its own hit of the same stroke.
    trigger.blockGate = processedBlockCount + (triggerLinkBlock.linkActive ? 1u : 0u);
    trigger.linkSequence = linkSequence;

    pendingTriggerWrite = nextIndex (pendingTriggerWrite, pendingTriggerCapacity);
    ++pendingTriggerCount;

    outTime = taken->time;
    outStrength = strength;
    return true;
}

void NewProjectAudioProcessor::publishAndScheduleAcceptedHit (const BlockValues& block, std::int64_t onsetTime,
                                                              float candidateStrength)
{
    if (block.bypassed)
        return;

    auto& link = triggerLinkBlock;
    const auto age = std::max ((std::int64_t) 0, inputStage.detectorClock - onsetTime);
    // Clamped to 1 for publishing, unlike the unclamped strength schedulePendingTrigger stores.
    const auto strength = juce::jlimit (0.0f, 1.0f, std::max (candidateStrength, strongestRecentPeak (age)));
    const auto linkTime = hostTimelineSample < 0 ? (std::int64_t) -1 : hostTimelineSample - age;

    // Published whether or not this instance listens: the others may need it to reject their bleed.
    std::int32_t hitNumber = 0;
    // Hit number 0 marks an unpublished hit: the waiting trigger then neither raises nor marks any
    // event.
    if (link.bus != nullptr && linkTime >= 0 && linkPublishCooldown <= 0)
    {
        hitNumber = link.bus->slots[link.ownSlot].publishHit (link.bus->eventSequence, linkTime, strength, link.nowMs);
        linkPublishCooldown = schedulingSpans.linkPublishInterval;
    }

    // The hit is already published when no slot can play it.
    if (! block.anySlotPlayable)
        return;

    std::int64_t scheduledTime = -1;
    float scheduledStrength = 0.0f;
    if (schedulePendingTrigger (inputStage.detectorClock, inputStage.streamSampleCount, hostTimelineSample, hitNumber,
                                scheduledTime, scheduledStrength))
    {
        scheduleRetryPending = false;
        scheduleRetryCountdown = 0;
    }
    else
    {
        // A failed schedule is retried on later calls for up to one latency before the candidates
        // are dropped.
        scheduleRetryPending = true;
        scheduleRetryCountdown = std::max (1, latencySamples);
    }
}

void NewProjectAudioProcessor::retryPendingTriggerScheduling (const BlockValues&)
{
    if (! scheduleRetryPending)
        return;

    std::int64_t scheduledTime = -1;
    float scheduledStrength = 0.0f;
    // Retries pass hit number 0, so a trigger scheduled late never updates the event published for
    // it.
    if (schedulePendingTrigger (inputStage.detectorClock, inputStage.streamSampleCount, hostTimelineSample, 0,
                                scheduledTime, scheduledStrength))
    {
        scheduleRetryPending = false;
        scheduleRetryCountdown = 0;
        return;
    }

    if (--scheduleRetryCountdown <= 0)
    {
        // When the countdown runs out, every unread candidate is dropped, not only the one that
        // failed.
        onsetCandidateRead = onsetCandidateWrite;
        scheduleRetryPending = false;
        scheduleRetryCountdown = 0;
    }
}

//==============================================================================
void NewProjectAudioProcessor::removeOldestPendingTrigger() noexcept
{
    // The slot is cleared so that resetInstanceLinkRuntime and later reads find no old hit number
    // in it.
    pendingTriggers[(size_t) pendingTriggerRead] = {};
    pendingTriggerRead = nextIndex (pendingTriggerRead, pendingTriggerCapacity);
    --pendingTriggerCount;
}

// Finds the strongest event from a selected linked instance near the trigger's timeline time, the
// nearer one on equal strength, and calls the trigger bleed if its own peak is below a share of
// that strength.
bool NewProjectAudioProcessor::isBleedFromLinkedInstance (const PendingTrigger& trigger) const noexcept
{
    const auto& link = triggerLinkBlock;
    const auto* selectedEnd = link.selectedIds + link.numSelectedIds;

    auto found = false;
    auto bestStrength = 0.0f;
    std::int64_t bestDistance = 0;

    for (int slotIndex = 0; slotIndex < instanceLinkSlotCount; ++slotIndex)
    {
        if (slotIndex == link.ownSlot)
            continue;

        const auto& slot = link.bus->slots[slotIndex];
        if (! slot.active.load (std::memory_order_acquire))
            continue;

        const auto id = slot.id.load (std::memory_order_relaxed);
        if (id == 0 || std::find (link.selectedIds, selectedEnd, id) == selectedEnd)
            continue;

        const auto count = slot.eventCount.load (std::memory_order_acquire);
        const auto readable = std::min (count, (std::uint32_t) instanceLinkEventCount);

        // Newest first: once the events lie farther back than the window, all older ones do too.
        for (std::uint32_t step = 0; step < readable; ++step)
        {
            // Hit numbers start at 1: with 8 events and a count of 10, steps read hits 10 down to
            // 3 at indices 1, 0, 7 and so on to 2.
            const auto hitNumber = (std::int32_t) (count - step);
            const auto& event = slot.events[(std::uint32_t) (hitNumber - 1) % (std::uint32_t) instanceLinkEventCount];

            // A slot whose stored number differs holds an older or newer hit than the one
            // expected.
            if (event.slotSequence.load (std::memory_order_acquire) != hitNumber)
                continue; // being rewritten by its owner

            const auto sequence = event.sequence.load (std::memory_order_relaxed);
            if (sequence == 0 || sequence <= linkResetSequence)
                break;

            const auto sampleTime = event.sampleTime.load (std::memory_order_relaxed);
            // Events without a time, without a timeline position or without bit 1 in their state
            // are passed over.
            if (event.timeMs.load (std::memory_order_relaxed) == 0 || sampleTime < 0
                || (event.state.load (std::memory_order_relaxed) & 1) == 0)
                continue;

            // Positive distance means the linked event came first; events more than the close
            // window after the trigger are ignored.
            const auto distance = trigger.linkTime - sampleTime;
            if (distance < -(std::int64_t) link.closeWindow)
                continue;
            if (distance > (std::int64_t) link.userWindow)
                break;

            const auto strength = juce::jlimit (0.0f, 1.0f, event.strength.load (std::memory_order_relaxed));
            const auto absDistance = std::abs (distance);
            if (! found || strength > bestStrength || (strength == bestStrength && absDistance < bestDistance))
            {
                found = true;
                bestStrength = strength;
                bestDistance = absDistance;
            }
        }
    }

    // Matches weaker than the floor from prepareTriggerBlock never suppress.
    if (! found || bestStrength < link.linkMinStrength)
        return false;

    const auto ratio = bestDistance <= (std::int64_t) link.closeWindow ? closeMatchRatio : windowMatchRatio;
    // Example: a linked event of 0.8 within the close window suppresses any trigger below 0.336;
    // farther away, below 0.6.
    return juce::jlimit (0.0f, 1.0f, trigger.peak) < bestStrength * ratio;
}

void NewProjectAudioProcessor::fireTrigger (const BlockValues& block, const PendingTrigger& trigger)
{
    // A trigger without a candidate time counts as an onset at the current detector clock.
    const auto onset = trigger.candidateTime < 0 ? inputStage.detectorClock : trigger.candidateTime;

    // A hit is never played twice; such a duplicate keeps its published state.
    if (lastFiredOnset >= 0 && onset <= lastFiredOnset)
        return;

    if (triggerLinkBlock.bus != nullptr && trigger.linkSequence != 0)
        triggerLinkBlock.bus->slots[triggerLinkBlock.ownSlot].markHit (trigger.linkSequence, stateFired);

    const auto velocity = shapeTriggerVelocity (trigger.peak, block.leveling, block.velocityCurve, hitLevelMemory);
    const auto firstVoice = startTriggerVoices (velocity.velocityPosition, velocity.voiceGain);
    // Without a started voice, neither the level memory nor lastFiredOnset changes.
    if (! firstVoice.started)
        return;

    hitLevelMemory.previousHitLevel = velocity.level;
    // The voice's gain, not the shaped one, is what the next hit's steadiness check compares
    // against.
    hitLevelMemory.previousHitGain = firstVoice.gain;
    hitLevelMemory.previousHitValid = true;
    lastFiredOnset = onset;
    recordTriggerHitDisplay (trigger.candidateTime, firstVoice, juce::jlimit (0.0f, 1.0f, trigger.peak),
                             juce::jlimit (0.0f, 1.0f, velocity.level));
}

// Runs once per input sample: grows every waiting trigger's peak, then fires or suppresses at most
// one due trigger.
void NewProjectAudioProcessor::processPendingTriggers (const BlockValues& block, const SampleFrame& frame)
{
    if (pendingTriggerCount <= 0)
        return;

    auto* ownSlot = triggerLinkBlock.bus != nullptr ? &triggerLinkBlock.bus->slots[triggerLinkBlock.ownSlot] : nullptr;

    // A hit's strength is the largest input peak from just before its onset until it fires.
    for (int i = 0, index = pendingTriggerRead; i < pendingTriggerCount; ++i, index = nextIndex (index, pendingTriggerCapacity))
    {
        auto& waiting = pendingTriggers[(size_t) index];
        waiting.peak = std::max (waiting.peak, frame.peak);
        if (ownSlot != nullptr && waiting.linkSequence != 0)
            ownSlot->raiseHitStrength (waiting.linkSequence, waiting.peak);
    }

    // A copy, because removeOldestPendingTrigger clears the slot before the trigger is used.
    const auto oldest = pendingTriggers[(size_t) pendingTriggerRead];
    // The block counter wraps (days of small blocks): its gate is compared by difference.
    const auto due = oldest.dueTime >= 0 && oldest.dueTime <= inputStage.streamSampleCount
                     && (std::int32_t) (processedBlockCount - oldest.blockGate) >= 0;
    if (! due)
        return;

    // A due trigger is removed even when nothing can play it or it turns out to be bleed.
    removeOldestPendingTrigger();

    if (! block.anySlotPlayable)
        return;

    // Only triggers with a timeline time face the bleed test; the others always fire.
    if (triggerLinkBlock.linkActive && oldest.linkTime >= 0 && ownSlot != nullptr
        && isBleedFromLinkedInstance (oldest))
    {
        if (oldest.linkSequence != 0)
            ownSlot->markHit (oldest.linkSequence, stateSuppressed);
        return;
    }

    fireTrigger (block, oldest);
}
